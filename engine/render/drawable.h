// Components that draw themselves into the world pass (particle effects and the like), sorted
// with the world's sprites by layer and order.
#pragma once

#include "engine/render/camera.h"
#include "engine/render/draw_list.h"
#include "engine/render/sprite_lookup.h"

namespace eng {

struct DrawContext {
    const SpriteLookup* sprites = nullptr;  // may be null in tests
    const Camera* camera = nullptr;
    Vec2 screen{1280, 720};  // the picture's size in pixels
};

class WorldDrawable {
public:
    virtual ~WorldDrawable() = default;
    virtual int drawLayer() const = 0;
    virtual int drawOrder() const = 0;
    // Adds quads in world units to `list` (its toScreen is the camera's).
    virtual void drawWorld(DrawList& list, const DrawContext& context) = 0;
};

// A component whose node's world sprites something else draws (an interface portrait of a
// rig): the world pass leaves that node's whole subtree alone.
class DrawsSpritesBelow {
public:
    virtual ~DrawsSpritesBelow() = default;
};

}  // namespace eng
