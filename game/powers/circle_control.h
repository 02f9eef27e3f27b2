// A zone: a circle, rectangle or sector that reports the units inside it to its creator.
#pragma once

#include <functional>
#include <string>

#include "engine/scene/component.h"

namespace game {

class circleControl : public eng::Component {
public:
    static constexpr const char* kTypeName = "circleControl";
    // (unit node, contact kind).
    using call = std::function<void(eng::Node&, int)>;

    void initCircle(const std::string& tag, int areaType, float angle, float areafactor, float time, float tick,
                    call touchCall, eng::Node* target);
};

}  // namespace game
