// Draws the frame's lists with OpenGL ES 2 (WebGL 1 in the browser): one shader, one dynamic
// vertex buffer, batches broken only by a change of texture or clip rectangle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/draw_list.h"
#include "engine/render/pixel_grid.h"
#include "engine/render/texture_store.h"

namespace eng {

struct RenderStats {
    int quads = 0;
    int drawCalls = 0;
};

class GlRenderer {
public:
    explicit GlRenderer(TextureStore& textures) : textures_(textures) {}
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Needs a current GL context. False, with the reason logged, when the shaders fail.
    bool init();

    // Clears the whole drawable to black (the letterbox bars), then draws the lists, in order,
    // into the viewport cleared to `background`. Every corner lands on a whole pixel.
    void draw(const std::vector<const DrawList*>& lists, const Rect& viewport, Vec2 drawable,
              Color background);
    // A frame on the pixel grid: the world's lists (in art pixels, the target's size) drawn
    // into a target of one texel per art pixel and shown at the grid's whole scale, so every
    // art pixel of every sprite, rotated, scaled or moving, covers the same square of the
    // screen; then the interface's lists (in picture pixels) straight onto the picture.
    void drawOnGrid(const std::vector<const DrawList*>& world,
                    const std::vector<const DrawList*>& interface, const PixelGrid& grid,
                    Vec2 drawable, Color background);
    const RenderStats& stats() const { return stats_; }

    // The viewport's pixels as RGBA rows from the top. Read before presenting.
    bool readPixels(const Rect& viewport, int& width, int& height, std::vector<std::uint8_t>& rgba);

private:
    struct GpuTexture {
        unsigned id = 0;
        std::uint32_t version = 0;
        int width = 0, height = 0;
    };
    const GpuTexture* bindTexture(TextureId id);
    void flush();
    void clearDrawable(Vec2 drawable);
    // Sets the viewport, its scissor and the shader's screen size; clears it to `background`.
    void beginTarget(const Rect& viewport, Color background);
    void drawLists(const std::vector<const DrawList*>& lists, const Rect& viewport);
    // The art target's texture and framebuffer, made or resized for that size.
    bool prepareArtTarget(int width, int height);
    void showArtTarget(const PixelGrid& grid, Vec2 target);

    TextureStore& textures_;
    std::vector<GpuTexture> gpu_;
    unsigned program_ = 0, vbo_ = 0, ibo_ = 0;
    unsigned artFramebuffer_ = 0, artTexture_ = 0;
    int artWidth_ = 0, artHeight_ = 0;
    bool artTargetFailed_ = false;
    int attrPosition_ = -1, attrUv_ = -1, attrColor_ = -1, attrFlash_ = -1, uniScreen_ = -1, uniTexture_ = -1;
    std::vector<float> vertices_;  // x, y, u, v, r, g, b, a per vertex
    int batchQuads_ = 0;
    RenderStats stats_;
    static constexpr int kMaxBatchQuads = 4096;  // 16-bit indices: 4 vertices per quad
    static constexpr int kVertexFloats = 9;      // position 2, uv 2, colour 4, flash 1
};

// Writes RGBA rows (from the top) as a PNG file.
bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba);

}  // namespace eng
