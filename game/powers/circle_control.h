// An area zone (circle, rectangle or sector): it tells its creator about every unit inside it,
// once while it lasts or once per pulse, and ends after its lifetime. A pulse switches its
// trigger on for a single physics step, so the trigger world itself picks who is inside.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/handle.h"
#include "engine/scene/component.h"
#include "engine/scene/node.h"

namespace game {

class circleControl : public eng::Component {
public:
    static constexpr const char* kTypeName = "circleControl";

    // (the unit inside, the contact kind).
    using call = std::function<void(eng::Node&, int)>;

    // Shared, so a touch holds the callback alive by a count instead of copying it.
    std::shared_ptr<const call> touchCall;
    // 1 circle, 2 rectangle, 3 sector.
    int areaType = 1;
    float areafactor = 1;
    // Seconds left; below 0 lives on. A zone nobody set up (the gallery's) lives on.
    float time = -1;
    // Seconds between pulses; 0 hits once.
    float tick = 0;
    float tickTime = 0;
    eng::Handle<eng::Node> target;
    // Degrees about the view axis.
    float angle = 0;

    void fields(eng::FieldVisitor& f) override;

    // Right after the zone was placed at its centre.
    void initCircle(const std::string& tag, int _areaType, float _angle, float _areafactor, float _time, float _tick,
                    call _touchCall, eng::Node* _target);

    void update() override;
    void onTriggerEnter(eng::Collider& other) override;

private:
    // The trigger is on for this pulse; it goes off at the next frame, after the physics step.
    bool pulseOpen_ = false;

    void pulse(float dt);
    void setTriggerEnabled(bool on);
};

}  // namespace game
