/*
 * Draws lists of textured quads with OpenGL ES 2 in list order, joining neighbours that share a
 * texture and clip into one draw call. After init() succeeds, a frame goes through draw(), or
 * through drawOnGrid(), which can render the world into an art-pixel texture and enlarge it before
 * the interface goes on top. Both clear the drawable, set up a target with beginTarget() and feed
 * drawLists(), which fills vertices_ and hands batches to flush(). They share GL state, so
 * texture, scissor and blending may change only while the batch is empty. GlRenderer needs its GL
 * context current, even in its destructor.
 */
#include "engine/render/gl_renderer.h"

#include <GLES2/gl2.h>
#include <stb_image_write.h>

#include <cmath>

#include "engine/core/log.h"

namespace eng {
namespace {

// The nearest whole pixel, with halves going down. Two quads that meet often meet on a half
// pixel, each edge computed its own way and a rounding error apart (87.49999 and 87.50001):
// rounding at exactly .5 could send one edge down and the other up and leave a one-pixel gap of
// background between them. A threshold a little past .5 sends both the same way.
float snapToPixel(float x) {
    // The constant is 1/128 short of a half: 87.49999 and 87.50001 both give 87, while 87.51 gives
    // 88.
    return std::floor(x + 0.4921875f);
}

// Positions arrive in pixels from the viewport's bottom-left corner and leave in clip space: on a
// viewport 1280 wide, x = 0, 640 and 1280 give -1, 0 and 1. Y is not turned over, as both sides
// count upwards.
const char* const kVertexShader = R"(
attribute vec2 aPosition;
attribute vec2 aUv;
attribute vec4 aColor;
attribute float aFlash;
uniform vec2 uScreen;
varying vec2 vUv;
varying vec4 vColor;
varying float vFlash;
void main() {
    vUv = aUv;
    vColor = aColor;
    vFlash = aFlash;
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The flash is mixed in after the tint and leaves alpha alone, so at vFlash = 1 a sprite becomes a
// white shape with its own outline.
const char* const kFragmentShader = R"(
precision mediump float;
uniform sampler2D uTexture;
varying vec2 vUv;
varying vec4 vColor;
varying float vFlash;
void main() {
    vec4 c = texture2D(uTexture, vUv) * vColor;
    gl_FragColor = vec4(mix(c.rgb, vec3(1.0), vFlash), c.a);
}
)";

GLuint compile(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // GL never hands out 0 as a shader name, so returning it marks the failure that init() tests
    // for. A compile log longer than 1023 characters is cut.
    if (!ok) {
        char text[1024] = {};
        glGetShaderInfoLog(shader, sizeof text, nullptr, text);
        log::error("shader does not compile: ", text);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

GlRenderer::~GlRenderer() {
    for (const auto& t : gpu_)
        if (t.id) glDeleteTextures(1, &t.id);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ibo_) glDeleteBuffers(1, &ibo_);
    if (program_) glDeleteProgram(program_);
    if (artFramebuffer_) glDeleteFramebuffers(1, &artFramebuffer_);
    if (artTexture_) glDeleteTextures(1, &artTexture_);
}

bool GlRenderer::init() {
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vs || !fs) return false;
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    // Shaders still attached are only marked for deletion here; GL frees them together with the
    // program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        log::error("shader program does not link");
        return false;
    }
    attrPosition_ = glGetAttribLocation(program_, "aPosition");
    attrUv_ = glGetAttribLocation(program_, "aUv");
    attrColor_ = glGetAttribLocation(program_, "aColor");
    attrFlash_ = glGetAttribLocation(program_, "aFlash");
    uniScreen_ = glGetUniformLocation(program_, "uScreen");
    uniTexture_ = glGetUniformLocation(program_, "uTexture");

    std::vector<GLushort> indices(kMaxBatchQuads * 6);
    // Each quad is two triangles over its four corners, so quad 1 gets 4, 5, 6 and 4, 6, 7. The
    // pattern is the same for every batch, which is why one static buffer serves them all. Indices
    // are 16 bits wide, so kMaxBatchQuads must not pass 16384 (65536 vertices).
    for (int q = 0; q < kMaxBatchQuads; ++q) {
        const auto base = static_cast<GLushort>(q * 4);
        const GLushort quad[6] = {base, static_cast<GLushort>(base + 1), static_cast<GLushort>(base + 2),
                                  base, static_cast<GLushort>(base + 2), static_cast<GLushort>(base + 3)};
        for (int i = 0; i < 6; ++i) indices[static_cast<std::size_t>(q * 6 + i)] = quad[i];
    }
    glGenBuffers(1, &ibo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
                 indices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &vbo_);
    // Room for a full batch; flush() clears the vector without giving the memory back, so later
    // frames fill it without allocating.
    vertices_.reserve(static_cast<std::size_t>(kMaxBatchQuads) * 4 * kVertexFloats);
    log::info("renderer: ", reinterpret_cast<const char*>(glGetString(GL_RENDERER)), ", ",
              reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    return true;
}

// Creates the GL texture on first use and leaves it bound. The returned pointer holds only until
// the next call, since growing gpu_ may move its entries.
const GlRenderer::GpuTexture* GlRenderer::bindTexture(TextureId id) {
    const Texture* t = textures_.get(id);
    // An id the store does not know is drawn with the white texture, so the quad shows as plain
    // colour. The store must therefore hold kWhiteTexture.
    if (!t) t = textures_.get(kWhiteTexture), id = kWhiteTexture;
    if (gpu_.size() <= id) gpu_.resize(id + 1);
    GpuTexture& g = gpu_[id];
    if (!g.id) {
        glGenTextures(1, &g.id);
        glBindTexture(GL_TEXTURE_2D, g.id);
        // Nearest sampling keeps every art pixel a crisp square at any scale.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        glBindTexture(GL_TEXTURE_2D, g.id);
    }
    // New pixels in the store reach GL only when the version changes with them. glTexImage2D sets
    // the size again as well, so a texture may change its dimensions under the same id.
    if (g.version != t->version) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     t->rgba.data());
        g.version = t->version;
        g.width = t->width;
        g.height = t->height;
    }
    return &g;
}

// Draws the waiting quads with whatever program, texture, scissor and blending are set now, which
// is why callers flush before they change any of these. An empty batch costs nothing and is not
// counted.
void GlRenderer::flush() {
    if (batchQuads_ == 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(float)), vertices_.data(),
                 GL_STREAM_DRAW);
    // One vertex is nine floats: position at 0, uv at 2, colour at 4, flash at 8. kVertexFloats,
    // these offsets and the pushes in drawLists() and showArtTarget() must change together.
    constexpr GLsizei stride = kVertexFloats * sizeof(float);
    glEnableVertexAttribArray(static_cast<GLuint>(attrPosition_));
    glVertexAttribPointer(static_cast<GLuint>(attrPosition_), 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(attrUv_));
    glVertexAttribPointer(static_cast<GLuint>(attrUv_), 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(static_cast<GLuint>(attrColor_));
    glVertexAttribPointer(static_cast<GLuint>(attrColor_), 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(4 * sizeof(float)));
    glEnableVertexAttribArray(static_cast<GLuint>(attrFlash_));
    glVertexAttribPointer(static_cast<GLuint>(attrFlash_), 1, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(8 * sizeof(float)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glDrawElements(GL_TRIANGLES, batchQuads_ * 6, GL_UNSIGNED_SHORT, nullptr);
    ++stats_.drawCalls;
    vertices_.clear();
    batchQuads_ = 0;
}

void GlRenderer::clearDrawable(Vec2 drawable) {
    // glClear obeys the scissor but not the viewport, so the scissor has to be off for the black
    // to reach the bars around the picture.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, static_cast<GLsizei>(drawable.x), static_cast<GLsizei>(drawable.y));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GlRenderer::beginTarget(const Rect& viewport, Color background) {
    const auto vx = static_cast<GLint>(viewport.x), vy = static_cast<GLint>(viewport.y);
    const auto vw = static_cast<GLsizei>(viewport.width), vh = static_cast<GLsizei>(viewport.height);
    glViewport(vx, vy, vw, vh);
    // The scissor goes on before the clear, which keeps the background colour inside the viewport
    // and leaves the bars black.
    glEnable(GL_SCISSOR_TEST);
    glScissor(vx, vy, vw, vh);
    glClearColor(background.r, background.g, background.b, background.a);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_);
    // With the viewport's own size here, list positions count from its corner, wherever it lies on
    // the drawable.
    glUniform2f(uniScreen_, viewport.width, viewport.height);
    glUniform1i(uniTexture_, 0);
    glActiveTexture(GL_TEXTURE0);
}

void GlRenderer::drawLists(const std::vector<const DrawList*>& lists, const Rect& viewport) {
    const auto vx = static_cast<GLint>(viewport.x), vy = static_cast<GLint>(viewport.y);
    const auto vw = static_cast<GLsizei>(viewport.width), vh = static_cast<GLsizei>(viewport.height);
    // No texture counts as bound at the start, so the first quad binds its own. This matters
    // because prepareArtTarget() and showArtTarget() bind artTexture_ between calls.
    TextureId boundTexture = static_cast<TextureId>(-1);
    const Rect* boundClip = nullptr;
    for (const DrawList* list : lists) {
        for (const DrawQuad& q : list->quads()) {
            const Rect* clip = q.clip >= 0 ? &list->clips()[static_cast<std::size_t>(q.clip)] : nullptr;
            // The clip is compared by address, so equal rectangles pushed separately still split a
            // batch. The flush must come before the binding and scissor below, or waiting quads
            // would be drawn with the next quad's state. A full batch flushes without rebinding.
            if (q.texture != boundTexture || clip != boundClip || batchQuads_ == kMaxBatchQuads) {
                flush();
                if (q.texture != boundTexture) {
                    bindTexture(q.texture);
                    boundTexture = q.texture;
                }
                if (clip != boundClip) {
                    // Clips count from the viewport's corner and glScissor from the framebuffer's,
                    // hence the added vx and vy: a clip at x = 10 in a viewport at 160 starts at
                    // 170.
                    if (clip)
                        glScissor(vx + static_cast<GLint>(std::lround(clip->x)),
                                  vy + static_cast<GLint>(std::lround(clip->y)),
                                  static_cast<GLsizei>(std::lround(clip->width)),
                                  static_cast<GLsizei>(std::lround(clip->height)));
                    else
                        glScissor(vx, vy, vw, vh);
                    boundClip = clip;
                }
            }
            for (const DrawVertex& v : q.v) {
                // Corners on whole pixels: a texel never straddles two pixels' worth of
                // screen, so nearest sampling gives every one the same width.
                const Vec2 p = list->toScreen.apply(v.position);
                // Corners go in as pixels, already through their list's toScreen, so quads from
                // different lists can share a batch.
                vertices_.insert(vertices_.end(), {snapToPixel(p.x), snapToPixel(p.y), v.uv.x, v.uv.y,
                                                   v.color.r, v.color.g, v.color.b, v.color.a, v.flash});
            }
            ++batchQuads_;
            ++stats_.quads;
        }
    }
    flush();
}

void GlRenderer::draw(const std::vector<const DrawList*>& lists, const Rect& viewport, Vec2 drawable,
                      Color background) {
    stats_ = {};
    clearDrawable(drawable);
    beginTarget(viewport, background);
    drawLists(lists, viewport);
    // Left on, the scissor would also cut whatever is cleared or drawn after this frame.
    glDisable(GL_SCISSOR_TEST);
}

bool GlRenderer::prepareArtTarget(int width, int height) {
    // One failure is remembered for good: later frames go straight to the other path instead of
    // trying, and logging, again.
    if (artTargetFailed_ || width <= 0 || height <= 0) return false;
    if (artFramebuffer_ && width == artWidth_ && height == artHeight_) return true;
    if (!artTexture_) glGenTextures(1, &artTexture_);
    glBindTexture(GL_TEXTURE_2D, artTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // OpenGL ES 2 samples a texture whose sides are not powers of two only with clamped edges and
    // no mipmaps, and the target can have any size.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // No pixels are passed, so the contents are undefined until beginTarget() clears them.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (!artFramebuffer_) glGenFramebuffers(1, &artFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, artFramebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, artTexture_, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        log::error("no art-pixel target: the world is drawn straight onto the screen");
        artTargetFailed_ = true;
        return false;
    }
    artWidth_ = width;
    artHeight_ = height;
    return true;
}

void GlRenderer::showArtTarget(const PixelGrid& grid, Vec2 target) {
    // The target at the grid's scale, centred on the picture (half a target's pixel at most
    // falls outside it, where the width in art pixels is not whole).
    const float w = target.x * grid.scale, h = target.y * grid.scale;
    // Rounding down keeps the corner on a whole pixel, so every art pixel covers the same number
    // of screen pixels. A target 427 wide at scale 3 is 1281, and in a picture 1280 wide it starts
    // at floor(-0.5) = -1.
    const float x = std::floor((grid.picture.width - w) / 2), y = std::floor((grid.picture.height - h) / 2);
    // Rows of a rendered texture run from the bottom, so v = 0 belongs to the lower edge, the
    // reverse of the stored pictures that DrawList::rect draws.
    const float quad[4][4] = {{x, y, 0, 0}, {x + w, y, 1, 0}, {x + w, y + h, 1, 1}, {x, y + h, 0, 1}};
    for (const auto& c : quad) vertices_.insert(vertices_.end(), {c[0], c[1], c[2], c[3], 1, 1, 1, 1, 0});
    batchQuads_ = 1;
    glBindTexture(GL_TEXTURE_2D, artTexture_);
    // Translucent sprites can leave alpha below 1 in the target: alpha 0.5 over 1 stores 0.5 * 0.5
    // + 1 * 0.5 = 0.75. Blending would mix such pixels with the background a second time, so the
    // target is copied as it is.
    glDisable(GL_BLEND);
    flush();
    glEnable(GL_BLEND);
}

void GlRenderer::drawOnGrid(const std::vector<const DrawList*>& world,
                            const std::vector<const DrawList*>& interface, const PixelGrid& grid,
                            Vec2 drawable, Color background) {
    stats_ = {};
    const Vec2 target = grid.artTarget();
    const int tw = static_cast<int>(target.x), th = static_cast<int>(target.y);
    clearDrawable(drawable);
    // World lists must map to the art target's pixels, interface lists to the picture's. The
    // target is used only at a whole scale and only if GL accepts it.
    if (grid.whole() && prepareArtTarget(tw, th)) {
        glBindFramebuffer(GL_FRAMEBUFFER, artFramebuffer_);
        beginTarget({0, 0, target.x, target.y}, background);
        drawLists(world, {0, 0, target.x, target.y});
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Viewport, scissor and uScreen still have the target's size, and GL does not keep them
        // per framebuffer, so they are set again for the picture.
        beginTarget(grid.picture, background);
        showArtTarget(grid, target);
    } else {
        // Without the target: the world's lists scaled onto the picture as they are.
        beginTarget(grid.picture, background);
        // Picture pixels per target pixel: a picture 720 high over a target 240 high gives 3.
        const float s = grid.picture.height / target.y;
        std::vector<DrawList> scaled;
        // lists points into scaled, so the reserve is needed: growing the vector would move the
        // copies and leave those pointers dangling.
        scaled.reserve(world.size());
        std::vector<const DrawList*> lists;
        for (const DrawList* l : world) {
            scaled.push_back(*l);
            scaled.back().toScreen = Affine2{s, 0, 0, s, 0, 0} * l->toScreen;
            lists.push_back(&scaled.back());
        }
        drawLists(lists, grid.picture);
    }
    // The interface goes on after the world, at the picture's full resolution, and so stays on top
    // and out of the art-pixel scaling.
    drawLists(interface, grid.picture);
    glDisable(GL_SCISSOR_TEST);
}

// Reads the framebuffer bound at the time, which after drawOnGrid() is the default one. On false,
// rgba keeps its old contents, though width and height are already set.
bool GlRenderer::readPixels(const Rect& viewport, int& width, int& height, std::vector<std::uint8_t>& rgba) {
    width = static_cast<int>(viewport.width);
    height = static_cast<int>(viewport.height);
    if (width <= 0 || height <= 0) return false;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y), width, height, GL_RGBA,
                 GL_UNSIGNED_BYTE, raw.data());
    if (glGetError() != GL_NO_ERROR) return false;
    // GL rows start at the bottom; files start at the top.
    rgba.resize(raw.size());
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    // Row y goes to height - 1 - y: of three rows, 0 lands on 2, 1 stays and 2 lands on 0.
    for (int y = 0; y < height; ++y)
        std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * row), row,
                    rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(height - 1 - y) * row));
    return true;
}

bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba) {
    // stb reads width * height * 4 bytes without knowing the buffer's length, so a shorter one is
    // refused here; extra bytes at the end are ignored.
    if (rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) return false;
    // stb's deflate at its default level spends longer than drawing the picture took; pixel art
    // in flat colours packs nearly as small at a low level, several times faster.
    stbi_write_png_compression_level = 2;
    // The level set above is a global of stb, so it also holds for later PNG writes elsewhere,
    // Bitmap::savePng among them.
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

}  // namespace eng
