// Finding a sprite frame by atlas path and name, for anything that draws sprites (world
// sprites, interface images, rig parts). The app provides one over the game's atlases.
#pragma once

#include <optional>
#include <string_view>

#include "engine/render/draw_list.h"

namespace eng {

struct SpriteView {
    TextureId texture = kWhiteTexture;
    Rect uv{0, 0, 1, 1};       // in texture space: x, y of the top-left corner (rows from the top), size
    Vec2 size{1, 1};           // in art pixels
    Vec2 pivot{0.5f, 0.5f};    // 0..1 from the bottom-left
    float border[4] = {0, 0, 0, 0};  // nine-slice insets in art pixels: left, bottom, right, top
};

class SpriteLookup {
public:
    virtual ~SpriteLookup() = default;
    // Nothing when the atlas or the name is unknown (callers report it once).
    virtual std::optional<SpriteView> find(std::string_view atlas, std::string_view name) const = 0;
};

}  // namespace eng
