/*
 * Turns the scene into one sorted list of quads. A walk of the active tree gathers Items with
 * their sort keys, a sort puts them in drawing order, and a last loop draws each through
 * drawSprite or its own drawWorld. The items hold plain component pointers, so build refills them
 * on every call and reads them only there.
 */
#include "engine/render/world_pass.h"

#include <algorithm>
#include <tuple>

#include "engine/core/log.h"
#include "engine/render/drawable.h"
#include "engine/render/sprite_renderer.h"

namespace eng {

// Outer keys place a whole unit, inner keys sort within it, and tree settles ties by walk order.
bool WorldPass::Item::operator<(const Item& o) const {
    return std::tie(outerLayer, outerOrder, unit, innerLayer, innerOrder, tree) <
           std::tie(o.outerLayer, o.outerOrder, o.unit, o.innerLayer, o.innerOrder, o.tree);
}

namespace {

void drawSprite(const SpriteRenderer& s, const SpriteLookup& sprites, DrawList& list) {
    auto view = sprites.find(s.atlas, s.sprite);
    if (!view) {
        log::once(log::Level::error,
                  log::concat("no sprite \"", s.sprite, "\" in atlas \"", s.atlas, "\" (", s.node().path(), ")"));
        return;
    }
    const float w = view->size.x / kArtPixelsPerUnit, h = view->size.y / kArtPixelsPerUnit;
    // The pivot lies at the node's origin: a 20x40 sprite with pivot 0.5, 0 spans x -1 to 1 and y
    // 0 to 4.
    const float x0 = -view->pivot.x * w, y0 = -view->pivot.y * h;
    const Affine2& m = s.node().worldMatrix();
    const Vec2 d = s.drawShift;
    const Vec2 corners[4] = {m.apply({x0, y0}) + d, m.apply({x0 + w, y0}) + d, m.apply({x0 + w, y0 + h}) + d,
                             m.apply({x0, y0 + h}) + d};
    float u0 = view->uv.x, u1 = view->uv.x + view->uv.width;
    float vTop = view->uv.y, vBottom = view->uv.y + view->uv.height;
    // Swapping texture edges and leaving the corners mirrors the sprite within its own rectangle.
    if (s.flipX) std::swap(u0, u1);
    if (s.flipY) std::swap(vTop, vBottom);
    const Vec2 uvs[4] = {{u0, vBottom}, {u1, vBottom}, {u1, vTop}, {u0, vTop}};
    list.quad(view->texture, corners, uvs, s.color, s.flash);
}

}  // namespace

void WorldPass::build(Scene& scene, const DrawContext& context, DrawList& list) {
    list.clear();
    if (context.camera) list.toScreen = context.camera->worldToScreenMatrix(context.screen);
    items_.clear();
    int tree = 0;
    // A depth-first walk that remembers the nearest sorting group above each node.
    struct Frame {
        Node* node;
        const SortingGroup* group;
        int groupIndex;
    };
    std::vector<Frame> stack{{&scene.root(), nullptr, 0}};
    while (!stack.empty()) {
        Frame f = stack.back();
        stack.pop_back();
        if (!f.node->activeInHierarchy()) continue;
        if (f.node->getComponent<DrawsSpritesBelow>()) continue;
        const int index = tree++;
        // Groups are looked for before any sprite is queued, so a group also covers sprites on its
        // own node, whatever the component order.
        for (const auto& c : f.node->components()) {
            if (!c->enabled()) continue;
            if (auto* g = dynamic_cast<SortingGroup*>(c.get())) {
                f.group = g;
                f.groupIndex = index;
            }
        }
        for (const auto& c : f.node->components()) {
            if (!c->enabled()) continue;
            int layer = 0, order = 0;
            if (auto* s = dynamic_cast<SpriteRenderer*>(c.get())) {
                if (s->sprite.empty()) continue;
                layer = s->sortingLayer;
                order = s->sortingOrder;
            } else if (auto* d = dynamic_cast<WorldDrawable*>(c.get())) {
                layer = d->drawLayer();
                order = d->drawOrder();
            } else {
                continue;
            }
            // Parts under a group of order 5 at index 3 share that outer key and stay together; a
            // lone sprite of order 5 at index 10 follows them all.
            if (f.group)
                items_.push_back({f.group->sortingLayer, f.group->sortingOrder, f.groupIndex, layer, order, index, c.get()});
            else
                items_.push_back({layer, order, index, 0, 0, index, c.get()});
        }
        const auto& children = f.node->children();
        // Pushed last to first, so the stack pops children in their own order.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({it->get(), f.group, f.groupIndex});
    }
    // Stable, because components of one node can have equal keys and then keep their component
    // order.
    std::stable_sort(items_.begin(), items_.end());
    spritesDrawn_ = 0;
    for (const Item& item : items_) {
        if (auto* s = dynamic_cast<SpriteRenderer*>(item.component)) {
            if (context.sprites) {
                drawSprite(*s, *context.sprites, list);
                ++spritesDrawn_;
            }
        } else if (auto* d = dynamic_cast<WorldDrawable*>(item.component)) {
            d->drawWorld(list, context);
        }
    }
}

}  // namespace eng
