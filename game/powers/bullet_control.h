// A projectile: flies from where it was placed and reports what it touches to its creator.
#pragma once

#include <functional>
#include <string>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace game {

class gameControl;

class bulletControl : public eng::Component {
public:
    static constexpr const char* kTypeName = "bulletControl";
    // (unit node, contact kind, touch): a contact when touch is true, a pulse otherwise.
    using call = std::function<void(eng::Node&, int, bool)>;

    void initBullet(gameControl* gc, const std::string& tag, int type, eng::Vec2 targetPos, float moveSpeed,
                    float lifeTime, float tick, call touchCall, eng::Node* target);
};

}  // namespace game
