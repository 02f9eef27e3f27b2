/*
 * Ids are positions in one growing vector from which nothing is removed, so an id stays valid,
 * while a pointer from get or edit may dangle after the next add.
 */
#include "engine/render/texture_store.h"

namespace eng {

TextureStore::TextureStore() { add(1, 1, {255, 255, 255, 255}); }

TextureId TextureStore::add(int width, int height, std::vector<std::uint8_t> rgba) {
    textures_.push_back(Texture{width, height, std::move(rgba), 1});
    return static_cast<TextureId>(textures_.size() - 1);
}

void TextureStore::replace(TextureId id, int width, int height, std::vector<std::uint8_t> rgba) {
    Texture* t = edit(id);
    // An unknown id changes nothing.
    if (!t) return;
    t->width = width;
    t->height = height;
    t->rgba = std::move(rgba);
    ++t->version;
}

const Texture* TextureStore::get(TextureId id) const {
    return id < textures_.size() ? &textures_[id] : nullptr;
}

Texture* TextureStore::edit(TextureId id) { return id < textures_.size() ? &textures_[id] : nullptr; }

}  // namespace eng
