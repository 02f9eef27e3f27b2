// Every texture of the game as CPU pixels (RGBA8), by id. The GL renderer uploads a texture
// when it first draws it and again after it changed; headless runs never need GL for them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/draw_list.h"

namespace eng {

struct Texture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // rows from the top
    std::uint32_t version = 1;       // bumped by every change
};

class TextureStore {
public:
    TextureStore();  // id 0 is a 1x1 white pixel
    TextureId add(int width, int height, std::vector<std::uint8_t> rgba);
    void replace(TextureId id, int width, int height, std::vector<std::uint8_t> rgba);
    const Texture* get(TextureId id) const;
    Texture* edit(TextureId id);  // remember to bump version after editing pixels
    std::size_t size() const { return textures_.size(); }

private:
    std::vector<Texture> textures_;
};

}  // namespace eng
