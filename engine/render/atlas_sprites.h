// The game's atlases as a SpriteLookup: their pages become textures once, at start.
#pragma once

#include <vector>

#include "engine/render/atlas.h"
#include "engine/render/sprite_lookup.h"
#include "engine/render/texture_store.h"

namespace eng {

class AtlasSprites final : public SpriteLookup {
public:
    AtlasSprites(const AtlasLibrary& atlases, TextureStore& textures);
    std::optional<SpriteView> find(std::string_view atlas, std::string_view name) const override;

private:
    const AtlasLibrary& atlases_;
    std::vector<std::vector<TextureId>> pageTextures_;  // per atlas, per page
};

}  // namespace eng
