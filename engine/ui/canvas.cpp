/*
 * Lays out a tree of UI nodes, finds the node under a pointer and records draw commands. Layout
 * flattens the tree depth first into a list whose entries hold a node's placement and the index
 * just past its subtree. Drawing makes a fresh layout and walks the list forwards; hit testing
 * walks the list of the last layout backwards, so what was drawn last is hit first. The free
 * functions at the end collect a scene's canvases and order them for hits and drawing.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/render/sprite_lookup.h"
#include "engine/render/texture_store.h"
#include "engine/scene/scene.h"
#include "engine/text/font.h"
#include "engine/ui/compact_rect.h"
#include "engine/ui/interface_scale.h"
#include "engine/ui/pointer.h"
#include "engine/ui/touch_targets.h"
#include "engine/ui/ui_fields.h"

namespace eng {

namespace {

// Mirrored axes fail this test too, so a node with a negative scale is drawn as a quad.
bool axisAligned(const Affine2& m) {
    return m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0;
}

Affine2 translation(Vec2 t) {
    return {1, 0, 0, 1, t.x, t.y};
}

// The upright box around the transformed rectangle, larger than the shape once it is rotated: a
// square of side 10 turned by 45 degrees gives a box about 14.1 wide.
Rect bounds(const Affine2& m, const Rect& r) {
    const Vec2 p[4] = {m.apply({r.x, r.y}), m.apply({r.x + r.width, r.y}),
                       m.apply({r.x + r.width, r.y + r.height}), m.apply({r.x, r.y + r.height})};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Vec2& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width);
    const float y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

template <class F>
void forEachUi(Node& n, F&& f) {
    for (const auto& c : n.components())
        if (auto* b = componentCast<UiBehaviour>(c.get()); b && b->isActiveAndEnabled()) f(*b);
}

// Where a node would be laid out, without its transforms, for nodes the last layout missed.
Rect rectWithout(const Node& n, const Canvas* canvas) {
    // The climb ends at the canvas, whose rectangle comes from its last layout. Without a canvas
    // it goes on to the topmost node and starts from the reference size.
    if (canvas && &canvas->node() == &n) return canvas->rect();
    const Rect parent = n.parent() ? rectWithout(*n.parent(), canvas)
                                   : Rect{0, 0, Canvas::kReferenceWidth, Canvas::kReferenceHeight};
    return n.hasRect() ? layoutRect(parent, rectLayoutFor(n, canvas && canvas->compact())) : parent;
}

}  // namespace

// --- UiDrawContext ---------------------------------------------------------------------------

void UiDrawContext::rect(TextureId texture, const Rect& r, const Rect& uv, Color color) const {
    const Affine2& m = at.toCanvas;
    if (axisAligned(m)) {
        list.rect(texture, {m.a * r.x + m.tx, m.d * r.y + m.ty, m.a * r.width, m.d * r.height}, uv,
                  color);
        return;
    }
    const Vec2 corners[4] = {
        {r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    // The texture's vertical axis runs against the rectangle's: the corners at r.y take the far
    // end of the uv height.
    const Vec2 uvs[4] = {{uv.x, uv.y + uv.height},
                         {uv.x + uv.width, uv.y + uv.height},
                         {uv.x + uv.width, uv.y},
                         {uv.x, uv.y}};
    quad(texture, corners, uvs, color);
}

void UiDrawContext::quad(TextureId texture, const Vec2 (&corners)[4], const Vec2 (&uvs)[4],
                         Color color) const {
    const Affine2& m = at.toCanvas;
    const Vec2 mapped[4] = {m.apply(corners[0]), m.apply(corners[1]), m.apply(corners[2]),
                            m.apply(corners[3])};
    list.quad(texture, mapped, uvs, color);
}

void UiDrawContext::pushClip(const Rect& r) const {
    // A clip is upright in canvas space, so a rotated rectangle clips to its surrounding box.
    // visit computes the clip used for hit tests with the same function, which keeps drawing and
    // hits in agreement.
    list.pushClip(bounds(at.toCanvas, r));
}

// --- UiBehaviour -----------------------------------------------------------------------------

Canvas* UiBehaviour::canvas() const {
    return node().getComponentInParent<Canvas>();
}

// Returned by value because the stored placements are discarded by the next layout. The fallback
// has only a rectangle; its transform, alpha and group flags stay at their defaults, whatever the
// parents say.
UiPlacement UiBehaviour::placement() const {
    const Canvas* c = canvas();
    if (c)
        if (const UiPlacement* p = c->placementOf(node())) return *p;
    UiPlacement p;
    p.rect = rectWithout(node(), c);
    return p;
}

// The inverse undoes the rotations, scales and child offsets above the node, so the result can be
// compared with its untransformed rectangle.
Vec2 UiBehaviour::screenToLocal(Vec2 screen) const {
    const Canvas* c = canvas();
    const Vec2 p = c ? c->screenToCanvas(screen) : screen;
    return placement().toCanvas.inverse().apply(p);
}

// Walks the live tree instead of the stored placements, so a changed group counts before the next
// layout. Groups on the canvas's own node are still asked; those above it are not.
bool UiBehaviour::groupsAllowInteraction() const {
    for (const Node* n = &node(); n; n = n->parent()) {
        for (const auto& c : n->components())
            if (auto* g = componentCast<CanvasGroup>(c.get());
                g && g->enabled() && !g->interactable)
                return false;
        if (n->getComponent<Canvas>()) break;
    }
    return true;
}

// --- Canvas ----------------------------------------------------------------------------------

namespace {

// Every canvas alive, of every scene, in no order. A scene holds a handful among a thousand
// nodes, and the event system asks for them at every press and release and every raycast;
// finding them by walking the whole tree was most of that work. Never freed: canvases of
// scenes destroyed during exit still leave it.
std::vector<Canvas*>& liveCanvases() {
    static auto* all = new std::vector<Canvas*>;
    return *all;
}

}  // namespace

// Listed from construction on, with or without a node, so code that walks the list must test
// hasNode first.
Canvas::Canvas() { liveCanvases().push_back(this); }

Canvas::~Canvas() { std::erase(liveCanvases(), this); }

void Canvas::fields(FieldVisitor& f) {
    f("mode", mode);
    f("sortingLayer", sortingLayer);
    f("sortingOrder", sortingOrder);
}

// The height in canvas units is fixed and the width follows the screen's shape. With a reference
// height of 720, a 2560 x 1440 screen gives scale 2 and a canvas of 1280 x 720. A screen size of
// zero falls back to scale 1 or the reference proportions, which avoids dividing by zero.
void Canvas::layout(Vec2 screen) {
    const InterfaceScale* size = hasNode() ? scene().service<InterfaceScale>() : nullptr;
    compact_ = size && size->compact;
    const float height = size && size->referenceHeight > 0 ? size->referenceHeight : kReferenceHeight;
    scale_ = screen.y > 0 ? screen.y / height : 1.0f;
    rect_ = {0, 0, screen.x > 0 ? screen.x / scale_ : height * kReferenceWidth / kReferenceHeight, height};
    // Every pointer obtained from placementOf ends here.
    entries_.clear();
    index_.clear();
    UiPlacement root;
    root.rect = rect_;
    visit(node(), rect_, Affine2{}, root);
}

// Records a node before its children, so parents are drawn below them. The canvas's own node takes
// the canvas rectangle and ignores its own layout and transform.
void Canvas::visit(Node& n, const Rect& parentRect, const Affine2& parentMatrix,
                   const UiPlacement& parent) {
    const bool isRoot = &n == &node();
    UiPlacement at = parent;
    at.rect = isRoot ? rect_ : (n.hasRect() ? layoutRect(parentRect, rectLayoutFor(n, compact_)) : parentRect);
    Affine2 m = parentMatrix;
    if (!isRoot) {
        // The node's own rotation and scale turn it about its pivot (a bubble mirrored by a
        // scale of -1 stays where it is).
        const float rotation = n.localRotation();
        const Vec3 s = n.localScale();
        if (rotation != 0 || s.x != 1 || s.y != 1) {
            const Vec2 pivot = n.hasRect() ? n.rect().pivot : Vec2{0.5f, 0.5f};
            const Vec2 p{at.rect.x + at.rect.width * pivot.x, at.rect.y + at.rect.height * pivot.y};
            // Applied from right to left: the pivot moves to the origin, the node is scaled and
            // turned, and the pivot moves back. With the pivot at x = 50 and a scale of -1, a
            // point at 40 goes to -10, then 10, then 60.
            m = m * translation(p) * Affine2::trs({}, rotation, {s.x, s.y}) * translation(-p);
        }
    }
    at.toCanvas = m;
    for (const auto& c : n.components())
        if (auto* g = componentCast<CanvasGroup>(c.get()); g && g->enabled()) {
            // Groups combine down the tree: alpha 0.5 inside 0.5 gives 0.25, and a flag switched
            // off above cannot be switched on again below.
            at.alpha *= g->alpha;
            at.blocksRaycasts = at.blocksRaycasts && g->blocksRaycasts;
            at.interactable = at.interactable && g->interactable;
        }
    bool clips = false;
    Vec2 offset{};
    forEachUi(n, [&](UiBehaviour& b) {
        clips = clips || b.clipsChildren();
        offset += b.childOffset();
    });
    // Kept as an index because the recursion below may reallocate entries_ and would leave a
    // reference dangling.
    const std::size_t self = entries_.size();
    entries_.push_back({&n, at, 0, clips});
    index_[&n] = self;

    // Clipping and child offsets reach only the children; the node's own entry keeps the clip it
    // inherited.
    UiPlacement inner = at;
    if (clips) {
        const Rect box = bounds(m, at.rect);
        inner.clip = at.clipped ? intersect(at.clip, box) : box;
        inner.clipped = true;
    }
    const Affine2 childMatrix = offset == Vec2{} ? m : m * translation(offset);
    // Index loop, and a copy of the rectangle: visiting may grow entries_.
    const Rect rect = at.rect;
    for (std::size_t i = 0; i < n.childCount(); ++i) {
        Node& child = *n.child(i);
        // A nested canvas is left out together with its whole subtree. It is gathered separately
        // and laid out as a root of its own.
        if (!child.activeInHierarchy() || child.destroyPending() || child.getComponent<Canvas>())
            continue;
        visit(child, rect, childMatrix, inner);
    }
    // One past the last descendant: a leaf at index 7 gets 8. build relies on this to know when a
    // subtree is finished.
    entries_[self].end = entries_.size();
}

// Null for a node the last layout did not reach, such as an inactive one or one below a nested
// canvas.
const UiPlacement* Canvas::placementOf(const Node& n) const {
    auto it = index_.find(&n);
    return it == index_.end() ? nullptr : &entries_[it->second].at;
}

namespace {

bool takesPointer(const Node& n) {
    for (const auto& c : n.components())
        if (c->enabled() && dynamic_cast<const PointerHandler*>(c.get())) return true;
    return false;
}

}  // namespace

// The size that counts is that of the control, not of the node hit: a tiny icon on a large button
// is not small. `minimum` is in canvas units.
bool Canvas::smallControlAround(const Node& hit, float minimum) const {
    // The control a hit belongs to: the node itself or the nearest one above it that takes
    // the pointer (a button's icon belongs to the button).
    for (const Node* n = &hit; n; n = n->parent()) {
        if (takesPointer(*n)) {
            const UiPlacement* at = placementOf(*n);
            if (!at) return false;
            const Rect box = bounds(at->toCanvas, at->rect);
            return box.width < minimum || box.height < minimum;
        }
        if (n == &node()) break;
    }
    return false;
}

Node* Canvas::raycast(Vec2 screen) const {
    const Vec2 p = screenToCanvas(screen);
    const TouchTargets* touch = hasNode() ? scene().service<TouchTargets>() : nullptr;
    // Pixels become canvas units: 44 pixels at scale 2 are 22 units. Without the service the
    // minimum is 0, no box is smaller than that, and only exact hits remain.
    const float minimum = touch && scale_ > 0 ? touch->minimumPixels / scale_ : 0;
    // A small control the finger came near, above everything hit so far: it wins over a
    // large target (a panel, the battlefield's touch layer) hit exactly below it, not over a
    // small one hit exactly.
    Node* near = nullptr;
    float nearDistance = 0;
    for (std::size_t i = entries_.size(); i-- > 0;) {
        const Entry& e = entries_[i];
        // The active state is asked again because it may have changed since the layout.
        if (!e.at.blocksRaycasts || !e.node->activeInHierarchy()) continue;
        if (e.at.clipped && !e.at.clip.contains(p)) continue;
        bool target = false;
        forEachUi(*e.node, [&](UiBehaviour& b) { target = target || b.raycastTarget(); });
        if (!target) continue;
        const Rect box = bounds(e.at.toCanvas, e.at.rect);
        const bool small = box.width < minimum || box.height < minimum;
        // Tested in the node's own space, so a rotated node is hit by its true shape and not by
        // its surrounding box.
        if (e.at.rect.contains(e.at.toCanvas.inverse().apply(p))) {
            // `near` was found earlier in the walk and so lies above this exact hit. It gives way
            // only when the hit belongs to a small control itself.
            if (near && !smallControlAround(*e.node, minimum)) return near;
            return e.node;
        }
        if (!small || !takesPointer(*e.node)) continue;
        const Vec2 centre = box.center();
        // Only the sides below the minimum grow. With a minimum of 22, a control 10 wide and 40
        // high reacts up to 11 units sideways from its centre and still 20 up and down.
        const Vec2 half{std::max(box.width, minimum) / 2, std::max(box.height, minimum) / 2};
        if (std::abs(p.x - centre.x) > half.x || std::abs(p.y - centre.y) > half.y) continue;
        const float distance = (p - centre).length();
        // Among several near controls the closest centre wins; at equal distance the upper one
        // stays, since it was met first.
        if (!near || distance < nearDistance) {
            near = e.node;
            nearDistance = distance;
        }
    }
    return near;
}

// The returned list belongs to the canvas and is refilled by its next build, so it must be used
// before then.
const DrawList& Canvas::build(Vec2 screen) {
    layout(screen);
    list_.clear();
    list_.toScreen = {scale_, 0, 0, scale_, 0, 0};
    Scene& s = scene();
    auto* textures = s.service<TextureStore>();
    auto* sprites = s.service<SpriteLookup>();
    auto* font = s.service<Font>();
    // Runs once a node's subtree is drawn. drawOver comes before the clip is popped, so it is
    // clipped to the node's box, while the node's own draw is not.
    auto leave = [&](std::size_t i) {
        const Entry& e = entries_[i];
        UiDrawContext ctx{list_, *this, e.at, textures, sprites, font};
        forEachUi(*e.node, [&](UiBehaviour& b) { b.drawOver(ctx); });
        if (e.clips) list_.popClip();
    };
    // The entries whose subtrees are still being drawn, innermost last. For a parent 0 with leaves
    // 1 and 2, entry 1 is left before 2 is drawn, then 2 and 0 are left after the loop. This order
    // keeps clip pushes and pops properly nested.
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        while (!open.empty() && entries_[open.back()].end <= i) {
            leave(open.back());
            open.pop_back();
        }
        const Entry& e = entries_[i];
        UiDrawContext ctx{list_, *this, e.at, textures, sprites, font};
        forEachUi(*e.node, [&](UiBehaviour& b) { b.draw(ctx); });
        if (e.clips) ctx.pushClip(e.at.rect);
        open.push_back(i);
    }
    while (!open.empty()) {
        leave(open.back());
        open.pop_back();
    }
    return list_;
}

// --- CanvasGroup -----------------------------------------------------------------------------

void CanvasGroup::fields(FieldVisitor& f) {
    f("alpha", alpha);
    f("interactable", interactable);
    f("blocksRaycasts", blocksRaycasts);
}

// --- Gathering -------------------------------------------------------------------------------

namespace {

// Drops canvases that are switched off themselves; canvasesInTree checks only that their nodes are
// shown.
std::vector<Canvas*> activeCanvases(Scene& scene) {
    std::vector<Canvas*> out = canvasesInTree(scene);
    std::erase_if(out, [](const Canvas* c) { return !c->isActiveAndEnabled(); });
    return out;
}

}  // namespace

std::vector<Canvas*> canvasesInTree(Scene& scene) {
    // Where a walk of the shown tree from the root meets each one: the child index at every
    // level, then its place among its node's components.
    struct Found {
        std::vector<std::size_t> at;
        Canvas* canvas;
    };
    std::vector<Found> found;
    for (Canvas* canvas : liveCanvases()) {
        if (!canvas->hasNode()) continue;
        // Collected from the canvas upwards and reversed afterwards. The second component of the
        // root's third child ends up as {2, 1}.
        std::vector<std::size_t> at;
        const Node* n = &canvas->node();
        const auto& own = n->components();
        std::size_t slot = 0;
        while (slot < own.size() && own[slot].get() != canvas) ++slot;
        at.push_back(slot);
        bool shown = true;
        for (; n->parent(); n = n->parent()) {
            shown = shown && n->activeInHierarchy();
            at.push_back(static_cast<std::size_t>(n->siblingIndex()));
        }
        // The climb ends at a topmost node. If that is not this scene's root, the canvas belongs
        // to another scene or a detached tree. The root's own active state is asked here because
        // the loop stops before it.
        if (!shown || n != &scene.root() || !n->activeInHierarchy()) continue;
        std::reverse(at.begin(), at.end());
        found.push_back({std::move(at), canvas});
    }
    // The last index is the component's; a node's components come before its children's.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        // The component's place is left out of the level-by-level comparison. {2, 1} and {2, 0, 0}
        // share the node path 2, so the shorter comes first; comparing 1 with 0 would mix a
        // component's place with a child index.
        const std::size_t na = a.at.size() - 1, nb = b.at.size() - 1;
        for (std::size_t i = 0; i < std::min(na, nb); ++i)
            if (a.at[i] != b.at[i]) return a.at[i] < b.at[i];
        if (na != nb) return na < nb;
        return a.at[na] < b.at[nb];
    });
    std::vector<Canvas*> out;
    out.reserve(found.size());
    for (const Found& f : found) out.push_back(f.canvas);
    return out;
}

// Overlays come first, then higher layers, then higher orders; between two overlays the layer is
// ignored. The sort must be stable to keep the reversed tree order at ties.
std::vector<Canvas*> canvasesInHitOrder(Scene& scene) {
    std::vector<Canvas*> out = activeCanvases(scene);
    std::reverse(out.begin(), out.end());  // later in the tree first at a tie
    std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
        const bool ao = a->mode == CanvasMode::overlay, bo = b->mode == CanvasMode::overlay;
        if (ao != bo) return ao;
        if (!ao && a->sortingLayer != b->sortingLayer) return a->sortingLayer > b->sortingLayer;
        return a->sortingOrder > b->sortingOrder;
    });
    return out;
}

void layoutCanvases(Scene& scene, Vec2 screen) {
    for (Canvas* c : activeCanvases(scene)) c->layout(screen);
}

std::vector<CanvasDrawList> buildCanvasDrawLists(Scene& scene, Vec2 screen) {
    std::vector<Canvas*> canvases = activeCanvases(scene);
    // The mirror image of the hit order: overlays come last and later canvases in the tree follow
    // earlier ones, so what is drawn on top is also asked first for hits. The two comparisons must
    // change together.
    std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
        const bool ao = a->mode == CanvasMode::overlay, bo = b->mode == CanvasMode::overlay;
        if (ao != bo) return bo;
        if (!ao && a->sortingLayer != b->sortingLayer) return a->sortingLayer < b->sortingLayer;
        return a->sortingOrder < b->sortingOrder;
    });
    const Font* font = scene.service<Font>();
    // Taken before any canvas is built, so growth caused by the first of them is noticed too.
    const std::uint64_t grown = font ? font->pageGrowths() : 0;
    std::vector<CanvasDrawList> out;
    out.reserve(canvases.size());
    for (Canvas* c : canvases)
        out.push_back({&c->build(screen), c, c->mode, c->sortingLayer, c->sortingOrder});
    // Text first drawn here may have doubled its atlas page's height, and the glyphs drawn
    // before it in this picture would sample the page at its old height (a panel's first
    // picture showed a missing title and garbled labels). Every glyph is in the atlas now:
    // drawn again, they all find theirs.
    if (font && font->pageGrowths() != grown) {
        // The entries point at the canvases' own lists, which the second build refills, so the
        // first results must go.
        out.clear();
        for (Canvas* c : canvases)
            out.push_back({&c->build(screen), c, c->mode, c->sortingLayer, c->sortingOrder});
    }
    return out;
}

}  // namespace eng
