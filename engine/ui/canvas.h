// Interface canvases: the root of a tree of interface nodes, laid out in canvas units from a
// 1280x720 reference scaled by the screen's height (a phone's is shorter: interface_scale.h), and drawn into a DrawList in tree order
// (later children on top).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/draw_list.h"
#include "engine/scene/component.h"
#include "engine/scene/node.h"
#include "engine/scene/tintable.h"

namespace eng {

class Canvas;
class Font;
class Scene;
class SpriteLookup;
class TextureStore;

// Canvas units per art pixel: art is drawn 3x3 screen pixels at the reference size.
inline constexpr float kUiArtScale = 3.0f;

// Where the last layout put a node.
struct UiPlacement {
    Rect rect;             // in the node's own space, before its rotation and scale
    Affine2 toCanvas{};    // that space to canvas units (rotation, scale, pressed nudges)
    Rect clip{};           // canvas units; only when clipped
    bool clipped = false;  // inside a clipping ancestor
    float alpha = 1;       // the product of the opacity groups above it, its own included
    bool blocksRaycasts = true;
    bool interactable = true;  // no opacity group above it says otherwise
};

// What a graphic draws with: the canvas's list, the node's placement and the services.
struct UiDrawContext {
    DrawList& list;
    const Canvas& canvas;
    const UiPlacement& at;
    TextureStore* textures = nullptr;
    SpriteLookup* sprites = nullptr;
    Font* font = nullptr;

    // `r` and the corners are in the node's own space (as at.rect); uv as for DrawList::rect.
    void rect(TextureId texture, const Rect& r, const Rect& uv, Color color) const;
    void solid(const Rect& r, Color color) const { rect(kWhiteTexture, r, {0, 0, 1, 1}, color); }
    void quad(TextureId texture, const Vec2 (&corners)[4], const Vec2 (&uvs)[4], Color color) const;
    void pushClip(const Rect& r) const;
    void popClip() const { list.popClip(); }
    // The colour with the opacity groups' alpha applied.
    Color faded(Color c) const {
        c.a *= at.alpha;
        return c;
    }
};

// Base of every interface component that draws, takes pointers or shapes its children.
class UiBehaviour : public Component {
public:
    // Drawing: under the node's children, and over them.
    virtual void draw(UiDrawContext&) {}
    virtual void drawOver(UiDrawContext&) {}
    // Whether the node takes part in hit tests because of this component.
    virtual bool raycastTarget() const { return false; }
    // Whether the node's children are clipped to its rectangle.
    virtual bool clipsChildren() const { return false; }
    // A shift of every child, in canvas units (a held button's content moves down).
    virtual Vec2 childOffset() const { return {}; }

    // The nearest canvas above (or on) this node.
    Canvas* canvas() const;
    // Where the last layout put this node; before any layout, where it would go.
    UiPlacement placement() const;
    // A screen point in this node's own space (as placement().rect).
    Vec2 screenToLocal(Vec2 screen) const;
    // No opacity group above says non-interactable.
    bool groupsAllowInteraction() const;
};

enum class CanvasMode {
    overlay,  // over everything, after the world
    camera,   // drawn with the world, sorted among its sprites by layer and order
};

class Canvas : public Component {
public:
    static constexpr const char* kTypeName = "Canvas";
    static constexpr float kReferenceWidth = 1280;
    static constexpr float kReferenceHeight = 720;

    Canvas();
    ~Canvas() override;

    CanvasMode mode = CanvasMode::overlay;
    int sortingLayer = 0;  // camera mode: the world sprites' layer it is drawn at
    int sortingOrder = 0;  // higher draws later (on top) and is hit first

    // Lays out every active descendant with a rectangle for a screen of that size (pixels).
    void layout(Vec2 screen);
    // Lays out, then fills the draw list (canvas units, toScreen set).
    const DrawList& build(Vec2 screen);
    const DrawList& drawList() const { return list_; }

    // Screen pixels per canvas unit, and the canvas's own rectangle (the whole screen).
    float scale() const { return scale_; }
    const Rect& rect() const { return rect_; }
    // Laid out in the phone arrangement (engine/ui/interface_scale.h): CompactRects apply.
    bool compact() const { return compact_; }
    Vec2 screenToCanvas(Vec2 screen) const { return screen / scale_; }
    Vec2 canvasToScreen(Vec2 canvas) const { return canvas * scale_; }

    // The last layout's placement of a node, or nothing when it was not laid out.
    const UiPlacement* placementOf(const Node& n) const;
    // The topmost node under a screen point that takes part in hit tests, or nothing. With a
    // TouchTargets service asking for a minimum size, a small control also takes the points
    // within that size around its centre (engine/ui/touch_targets.h).
    Node* raycast(Vec2 screen) const;

    void fields(FieldVisitor& f) override;

private:
    struct Entry {
        Node* node;
        UiPlacement at;
        std::size_t end;  // one past its last descendant
        bool clips;
    };
    void visit(Node& n, const Rect& parentRect, const Affine2& parentMatrix,
               const UiPlacement& parent);
    // Whether the control a hit node belongs to is smaller than `minimum` units on a side.
    bool smallControlAround(const Node& hit, float minimum) const;

    float scale_ = 1;
    bool compact_ = false;
    Rect rect_{0, 0, kReferenceWidth, kReferenceHeight};
    std::vector<Entry> entries_;
    std::unordered_map<const Node*, std::size_t> index_;
    DrawList list_;
};

// Opacity and interaction for a whole subtree; its alpha multiplies everything below it.
class CanvasGroup : public Component, public Tintable {
public:
    static constexpr const char* kTypeName = "CanvasGroup";
    float alpha = 1;
    bool interactable = true;    // false: widgets below it ignore the pointer (and look disabled)
    bool blocksRaycasts = true;  // false: the pointer passes through everything below it

    Color tint() const override { return {1, 1, 1, alpha}; }
    void setTint(Color c) override { alpha = c.a; }
    void fields(FieldVisitor& f) override;
};

// Clips its node's children to the node's rectangle.
class RectMask : public UiBehaviour {
public:
    static constexpr const char* kTypeName = "RectMask";
    bool clipsChildren() const override { return true; }
};

// Every canvas of the scene whose node is active in the hierarchy (enabled or not), in tree
// order: what a walk of the shown tree would meet, without the walk.
std::vector<Canvas*> canvasesInTree(Scene& scene);

// Every active canvas of the scene, in hit order: overlay canvases by descending sorting
// order, then camera canvases by descending layer and order (at a tie, the later in the tree
// first).
std::vector<Canvas*> canvasesInHitOrder(Scene& scene);

// One canvas's list, for the frame's drawing.
struct CanvasDrawList {
    const DrawList* list = nullptr;
    const Canvas* canvas = nullptr;
    CanvasMode mode = CanvasMode::overlay;
    int sortingLayer = 0;
    int sortingOrder = 0;
};

// Builds every active canvas's list for the screen size, in draw order: camera canvases first
// (by layer, then order: merge them with the world's sprites by the same keys), then overlay
// canvases by ascending order, so the last in the vector is drawn on top.
std::vector<CanvasDrawList> buildCanvasDrawLists(Scene& scene, Vec2 screen);
// Lays every shown canvas out for a screen, as drawing does, without drawing: for a picture
// that is drawn only when read, so what reads a placement meanwhile sees this frame's.
void layoutCanvases(Scene& scene, Vec2 screen);

}  // namespace eng
