// The world's share of a frame: every active sprite and world drawable, sorted by sorting
// group, layer, order and then tree order, as quads in world units under the camera.
#pragma once

#include <vector>

#include "engine/render/drawable.h"
#include "engine/scene/scene.h"

namespace eng {

class WorldPass {
public:
    // Fills `list` (cleared first) with the scene's world quads; toScreen becomes the camera's.
    void build(Scene& scene, const DrawContext& context, DrawList& list);
    int spritesDrawn() const { return spritesDrawn_; }

private:
    struct Item {
        int outerLayer, outerOrder, unit, innerLayer, innerOrder, tree;
        Component* component;
        bool operator<(const Item& o) const;
    };
    std::vector<Item> items_;
    int spritesDrawn_ = 0;
};

}  // namespace eng
