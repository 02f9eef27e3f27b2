/*
 * Registers each atlas page with the texture store once, then answers lookups by joining a frame's
 * atlas data to the TextureId kept at the same atlas and page index.
 */
#include "engine/render/atlas_sprites.h"

namespace eng {

AtlasSprites::AtlasSprites(const AtlasLibrary& atlases, TextureStore& textures) : atlases_(atlases) {
    for (const SpriteAtlas& atlas : atlases_.atlases()) {
        std::vector<TextureId> pages;
        for (const Bitmap& page : atlas.pages()) pages.push_back(textures.add(page.width(), page.height(), page.rgba()));
        // An atlas without pages still gets an entry, so an index means the same atlas here and in
        // atlases_, whose order must not change afterwards.
        pageTextures_.push_back(std::move(pages));
    }
}

std::optional<SpriteView> AtlasSprites::find(std::string_view atlas, std::string_view name) const {
    const auto& all = atlases_.atlases();
    for (std::size_t a = 0; a < all.size(); ++a) {
        if (all[a].path() != atlas) continue;
        const SpriteFrame* f = all[a].find(name);
        // The first atlas with this path decides: a missing name or a page outside the registered
        // ones ends the search.
        if (!f || f->page < 0 || static_cast<std::size_t>(f->page) >= pageTextures_[a].size()) return std::nullopt;
        SpriteView v;
        v.texture = pageTextures_[a][static_cast<std::size_t>(f->page)];
        v.uv = {f->uv.u0, f->uv.v0, f->uv.u1 - f->uv.u0, f->uv.v1 - f->uv.v0};
        v.size = {static_cast<float>(f->width), static_cast<float>(f->height)};
        v.pivot = f->pivot;
        v.border[0] = static_cast<float>(f->border.left);
        v.border[1] = static_cast<float>(f->border.bottom);
        v.border[2] = static_cast<float>(f->border.right);
        v.border[3] = static_cast<float>(f->border.top);
        return v;
    }
    return std::nullopt;
}

}  // namespace eng
