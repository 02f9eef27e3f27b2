// World sprites shown inside the interface: the sprites below this node (a rig's parts, say)
// are drawn by the canvas, in their sorting order, with their local origin at the bottom centre
// of the node's rectangle and `unitScale` canvas units per local unit. The world pass leaves
// them alone, so a unit's picture can stand in a panel over the battlefield.
#pragma once

#include "engine/render/drawable.h"
#include "engine/ui/canvas.h"

namespace eng {

class SpritePortrait : public UiBehaviour, public DrawsSpritesBelow {
public:
    static constexpr const char* kTypeName = "SpritePortrait";

    float unitScale = 10;

    void draw(UiDrawContext& ctx) override;
    void fields(FieldVisitor& f) override;
};

}  // namespace eng
