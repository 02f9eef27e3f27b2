// World sprites shown inside the interface: the sprites below this node (a rig's parts, say)
// are drawn by the canvas, in their sorting order, with their local origin at the bottom centre
// of the node's rectangle and `unitScale` canvas units per local unit. The world pass leaves
// them alone, so a unit's picture can stand in a panel over the battlefield.
#pragma once

#include <array>
#include <vector>

#include "engine/render/drawable.h"
#include "engine/render/sprite_lookup.h"
#include "engine/ui/canvas.h"

namespace eng {

class SpriteRenderer;

class SpritePortrait : public UiBehaviour, public DrawsSpritesBelow {
public:
    static constexpr const char* kTypeName = "SpritePortrait";

    float unitScale = 10;

    // One sprite as the portrait draws it: its corners in the node's own space (as its
    // placement's rect), lower-left first, counter-clockwise.
    struct Placed {
        const SpriteRenderer* sprite = nullptr;
        SpriteView view;
        std::array<Vec2, 4> corners;
    };
    // Every sprite below the node, in drawing order, placed in `rect` (the node's own rect).
    std::vector<Placed> place(const SpriteLookup& sprites, const Rect& rect) const;
    // Where the last layout puts each sprite on the canvas, as bounding boxes in canvas units:
    // what the portrait covers of the interface around it.
    std::vector<Rect> coveredOnCanvas(const SpriteLookup& sprites) const;

    void draw(UiDrawContext& ctx) override;
    void fields(FieldVisitor& f) override;
};

}  // namespace eng
