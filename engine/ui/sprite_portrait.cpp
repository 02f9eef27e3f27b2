#include "engine/ui/sprite_portrait.h"

#include <algorithm>
#include <tuple>

#include "engine/core/log.h"
#include "engine/render/sprite_renderer.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"

namespace eng {

void SpritePortrait::fields(FieldVisitor& f) { f("unitScale", unitScale); }

void SpritePortrait::draw(UiDrawContext& ctx) {
    if (!ctx.sprites) return;
    struct Item {
        int layer, order, tree;
        const SpriteRenderer* sprite;
        bool operator<(const Item& o) const { return std::tie(layer, order, tree) < std::tie(o.layer, o.order, o.tree); }
    };
    std::vector<Item> items;
    int tree = 0;
    for (const SpriteRenderer* s : node().getComponentsInChildren<SpriteRenderer>(false))
        if (s->enabled() && !s->sprite.empty()) items.push_back({s->sortingLayer, s->sortingOrder, tree++, s});
    std::stable_sort(items.begin(), items.end());

    // From a sprite's own space to this node's interface space.
    const Vec2 origin{ctx.at.rect.x + ctx.at.rect.width / 2, ctx.at.rect.y};
    const Affine2 toPortrait = Affine2::trs(origin, 0, {unitScale, unitScale}) * node().worldMatrix().inverse();
    for (const Item& item : items) {
        const SpriteRenderer& s = *item.sprite;
        const auto view = ctx.sprites->find(s.atlas, s.sprite);
        if (!view) {
            log::once(log::Level::error, log::concat("no sprite \"", s.sprite, "\" in atlas \"", s.atlas, "\" (",
                                                     s.node().path(), ")"));
            continue;
        }
        const float w = view->size.x / kArtPixelsPerUnit, h = view->size.y / kArtPixelsPerUnit;
        const float x0 = -view->pivot.x * w, y0 = -view->pivot.y * h;
        const Affine2 m = toPortrait * s.node().worldMatrix();
        const Vec2 corners[4] = {m.apply({x0, y0}), m.apply({x0 + w, y0}), m.apply({x0 + w, y0 + h}),
                                 m.apply({x0, y0 + h})};
        float u0 = view->uv.x, u1 = view->uv.x + view->uv.width;
        float vTop = view->uv.y, vBottom = view->uv.y + view->uv.height;
        if (s.flipX) std::swap(u0, u1);
        if (s.flipY) std::swap(vTop, vBottom);
        const Vec2 uvs[4] = {{u0, vBottom}, {u1, vBottom}, {u1, vTop}, {u0, vTop}};
        ctx.quad(view->texture, corners, uvs, ctx.faded(s.color));
    }
}

}  // namespace eng
