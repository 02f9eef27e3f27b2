// Pictures of the art for people to look at: atlas pages and contact sheets as PNG files.
#pragma once

#include <filesystem>
#include <vector>

#include "engine/render/atlas.h"
#include "engine/render/bitmap.h"

namespace eng {

// Every frame of the atlas scaled up by `scale` on a dark checker, in name order, each with
// its name and size below it. Pink ticks outside the sprite mark its pivot, cyan ticks its
// 9-slice border.
Bitmap contactSheet(const SpriteAtlas& atlas, int scale = 4);

// Writes each atlas's pages ("ui-page0.png", as uploaded) and contact sheet ("ui-sheet.png")
// into `folder`, creating it. Returns the files written; failures are logged.
std::vector<std::filesystem::path> writeArtPreview(const AtlasLibrary& library,
                                                   const std::filesystem::path& folder,
                                                   int scale = 4);
std::vector<std::filesystem::path> writeArtPreview(const SpriteAtlas& atlas,
                                                   const std::filesystem::path& folder,
                                                   int scale = 4);

}  // namespace eng
