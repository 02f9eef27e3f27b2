/*
 * Draws the world sprites found under a node as quads of the interface. place() does the shared
 * work: it gathers the enabled sprites, sorts them and carries their corners into the node's
 * interface space. draw() turns that result into textured quads, and coveredOnCanvas() reduces it
 * to bounding boxes. Nothing is kept between calls, so a rig whose parts move is placed in its
 * current pose.
 */
#include "engine/ui/sprite_portrait.h"

#include <algorithm>
#include <tuple>

#include "engine/core/log.h"
#include "engine/render/sprite_renderer.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"

namespace eng {

void SpritePortrait::fields(FieldVisitor& f) {
    f("unitScale", unitScale);
}

std::vector<SpritePortrait::Placed> SpritePortrait::place(const SpriteLookup& sprites,
                                                          const Rect& rect) const {
    struct Item {
        // tree is the sprite's position in the walk below the node and settles ties of layer and
        // order. Layer counts first: layer 0 with order 5 is drawn before layer 1 with order 0.
        int layer, order, tree;
        const SpriteRenderer* sprite;
        bool operator<(const Item& o) const {
            return std::tie(layer, order, tree) < std::tie(o.layer, o.order, o.tree);
        }
    };
    std::vector<Item> items;
    int tree = 0;
    for (const SpriteRenderer* s : node().getComponentsInChildren<SpriteRenderer>(false))
        if (s->enabled() && !s->sprite.empty())
            items.push_back({s->sortingLayer, s->sortingOrder, tree++, s});
    std::stable_sort(items.begin(), items.end());

    // From a sprite's own space to this node's interface space.
    const Vec2 origin{rect.x + rect.width / 2, rect.y};
    // The rightmost factor applies first: the inverse cancels the node's own place in the world,
    // then trs scales and moves. With unitScale 10 and a rectangle at {100, 50}, 80 wide, a point
    // 2 units right and 3 up from the node lands at {160, 80}.
    const Affine2 toPortrait =
        Affine2::trs(origin, 0, {unitScale, unitScale}) * node().worldMatrix().inverse();
    std::vector<Placed> out;
    for (const Item& item : items) {
        const SpriteRenderer& s = *item.sprite;
        const auto view = sprites.find(s.atlas, s.sprite);
        if (!view) {
            log::once(log::Level::error, log::concat("no sprite \"", s.sprite, "\" in atlas \"",
                                                     s.atlas, "\" (", s.node().path(), ")"));
            continue;
        }
        const float w = view->size.x / kArtPixelsPerUnit, h = view->size.y / kArtPixelsPerUnit;
        // The pivot is a fraction of the size, so a pivot of 0.5 puts the left edge half a width
        // left of the sprite's origin.
        const float x0 = -view->pivot.x * w, y0 = -view->pivot.y * h;
        const Affine2 m = toPortrait * s.node().worldMatrix();
        out.push_back({&s,
                       *view,
                       {m.apply({x0, y0}), m.apply({x0 + w, y0}), m.apply({x0 + w, y0 + h}),
                        m.apply({x0, y0 + h})}});
    }
    return out;
}

std::vector<Rect> SpritePortrait::coveredOnCanvas(const SpriteLookup& sprites) const {
    const UiPlacement at = placement();
    std::vector<Rect> out;
    for (const Placed& p : place(sprites, at.rect)) {
        // Starting from a real corner keeps the canvas origin out of the box. A rotated sprite can
        // have its extremes at any corner, so all four are compared.
        Vec2 lo = at.toCanvas.apply(p.corners[0]), hi = lo;
        for (const Vec2& c : p.corners) {
            const Vec2 q = at.toCanvas.apply(c);
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
        }
        out.push_back({lo.x, lo.y, hi.x - lo.x, hi.y - lo.y});
    }
    return out;
}

void SpritePortrait::draw(UiDrawContext& ctx) {
    if (!ctx.sprites) return;
    for (const Placed& p : place(*ctx.sprites, ctx.at.rect)) {
        const SpriteRenderer& s = *p.sprite;
        float u0 = p.view.uv.x, u1 = p.view.uv.x + p.view.uv.width;
        float vTop = p.view.uv.y, vBottom = p.view.uv.y + p.view.uv.height;
        // A flip swaps texture coordinates and leaves the corners alone, so the picture is
        // mirrored within the same quad.
        if (s.flipX) std::swap(u0, u1);
        if (s.flipY) std::swap(vTop, vBottom);
        const Vec2 corners[4] = {p.corners[0], p.corners[1], p.corners[2], p.corners[3]};
        const Vec2 uvs[4] = {{u0, vBottom}, {u1, vBottom}, {u1, vTop}, {u0, vTop}};
        ctx.quad(p.view.texture, corners, uvs, ctx.faded(s.color));
    }
}

}  // namespace eng
