// A sprite in the world: one frame of an atlas, tinted, flipped, sorted.
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/tintable.h"

namespace eng {

// How many art pixels make one world unit. With the battle camera's 24-unit-high view this
// draws every art pixel as 3x3 screen pixels at 1280x720.
inline constexpr float kArtPixelsPerUnit = 10.0f;

class SpriteRenderer : public Component, public Tintable {
public:
    static constexpr const char* kTypeName = "SpriteRenderer";

    std::string atlas = "image/ui/ui";  // the atlas's resource path
    std::string sprite;                 // the frame's name in it; empty draws nothing
    Color color{1, 1, 1, 1};
    int sortingLayer = 0;  // drawn in ascending layer, then ascending order
    int sortingOrder = 0;
    bool flipX = false;
    bool flipY = false;
    // Hit feedback, drawn only: neither is a field of the template nor moves the node, so the
    // battle's state (and what a replay compares) does not see them.
    float flash = 0;    // share of white over the sprite, 0 none to 1 a white silhouette
    Vec2 drawShift{};   // drawn this far from the node, in world units (a knock on a heavy hit)

    void setSprite(std::string atlasPath, std::string name) {
        atlas = std::move(atlasPath);
        sprite = std::move(name);
    }
    void clearSprite() { sprite.clear(); }

    Color tint() const override { return color; }
    void setTint(Color c) override { color = c; }
    void fields(FieldVisitor& f) override;
};

// Sorts everything under its node as one unit at its own layer and order: a character rig's
// parts stay together in front of or behind other units.
class SortingGroup : public Component {
public:
    static constexpr const char* kTypeName = "SortingGroup";
    int sortingLayer = 0;
    int sortingOrder = 0;
    void fields(FieldVisitor& f) override;
};

}  // namespace eng
