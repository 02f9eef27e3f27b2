/*
 * Collects a frame's quads in drawing order, each tagged with the clip in force when it was added.
 * Quads stay in the list's coordinates while clips go through toScreen at once, so toScreen must
 * be set before pushClip. clear() empties the clip stack too but leaves toScreen alone.
 */
#include "engine/render/draw_list.h"

#include <algorithm>

namespace eng {

void DrawList::quad(TextureId texture, const Vec2 (&corners)[4], const Vec2 (&uvs)[4], Color color, float flash) {
    DrawQuad q;
    q.texture = texture;
    for (int i = 0; i < 4; ++i) q.v[i] = {corners[i], uvs[i], color, flash};
    q.clip = clipStack_.empty() ? -1 : clipStack_.back();
    quads_.push_back(q);
}

void DrawList::rect(TextureId texture, const Rect& r, const Rect& uv, Color color) {
    const Vec2 corners[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    const Vec2 uvs[4] = {{uv.x, uv.y + uv.height}, {uv.x + uv.width, uv.y + uv.height}, {uv.x + uv.width, uv.y}, {uv.x, uv.y}};
    quad(texture, corners, uvs, color);
}

void DrawList::pushClip(const Rect& r) {
    // To screen pixels: the bounding box of the mapped corners.
    const Vec2 a = toScreen.apply({r.x, r.y}), b = toScreen.apply({r.x + r.width, r.y + r.height});
    Rect s{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
    if (!clipStack_.empty()) {
        const Rect& outer = clips_[static_cast<std::size_t>(clipStack_.back())];
        const float x0 = std::max(s.x, outer.x), y0 = std::max(s.y, outer.y);
        const float x1 = std::min(s.x + s.width, outer.x + outer.width);
        const float y1 = std::min(s.y + s.height, outer.y + outer.height);
        // Rectangles that do not meet give size 0, not a negative one: x from 0 to 50 against 80
        // to 100 starts at 80 with width 0.
        s = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    clips_.push_back(s);
    clipStack_.push_back(static_cast<int>(clips_.size()) - 1);
}

void DrawList::popClip() {
    // Only the stack shrinks, because quads already added still index clips_.
    if (!clipStack_.empty()) clipStack_.pop_back();
}

void DrawList::clear() {
    quads_.clear();
    clips_.clear();
    clipStack_.clear();
}

}  // namespace eng
