// What gets drawn in one frame, as textured quads in order. The world and each interface
// canvas fill their own list; the renderer draws them back to front, batching quads that
// share a texture and a clip rectangle. Headless runs fill the lists too, so tests can check
// what would be on screen without any GL.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/node.h"

namespace eng {

using TextureId = std::uint32_t;
inline constexpr TextureId kWhiteTexture = 0;  // a 1x1 white pixel: solid colour quads

struct DrawVertex {
    Vec2 position;  // in the list's own coordinates
    Vec2 uv;
    Color color;
    float flash = 0;  // share of white laid over the tinted texel, keeping its alpha (hit flashes)
};

struct DrawQuad {
    TextureId texture = kWhiteTexture;
    DrawVertex v[4];  // bottom-left, bottom-right, top-right, top-left
    int clip = -1;    // index into DrawList::clips(), -1 for none
};

class DrawList {
public:
    // Maps the list's coordinates to screen pixels (origin bottom-left, y up).
    Affine2 toScreen{};

    void quad(TextureId texture, const Vec2 (&corners)[4], const Vec2 (&uvs)[4], Color color, float flash = 0);
    // An axis-aligned rectangle. `uv` is in texture space, whose rows run from the top as the
    // pixels are stored: x, y of the image's top-left corner, then its size.
    void rect(TextureId texture, const Rect& r, const Rect& uv, Color color);
    void solid(const Rect& r, Color color) { rect(kWhiteTexture, r, {0, 0, 1, 1}, color); }

    // Clipping to a rectangle in the list's coordinates (scroll views); nests by intersection.
    void pushClip(const Rect& r);
    void popClip();

    const std::vector<DrawQuad>& quads() const { return quads_; }
    // Clip rectangles in screen pixels.
    const std::vector<Rect>& clips() const { return clips_; }
    void clear();

private:
    std::vector<DrawQuad> quads_;
    std::vector<Rect> clips_;
    std::vector<int> clipStack_;
};

}  // namespace eng
