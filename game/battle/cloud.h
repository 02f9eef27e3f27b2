// A cloud of the sky: it drifts slowly one way and back again, at a height drawn once.
#pragma once

#include "engine/scene/component.h"

namespace game {

class cloud : public eng::Component {
public:
    static constexpr const char* kTypeName = "cloud";

    // World units per second.
    static constexpr float kDrift = 0.2f;

    bool side = true;  // drifting right
    float randomTime = 0;
    float randomTimeCount = 0;

    void fields(eng::FieldVisitor& f) override;
    void created() override;
    void update() override;
};

}  // namespace game
