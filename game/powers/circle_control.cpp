#include "game/powers/circle_control.h"

#include "engine/physics/collider.h"
#include "engine/scene/fields.h"
#include "engine/scene/scene.h"
#include "game/powers/contact_kind.h"

namespace game {

namespace {

// A single hit still needs the trigger on long enough for the physics to see who is inside.
constexpr float kSingleHitLife = 0.1f;

}  // namespace

void circleControl::fields(eng::FieldVisitor& f) {
    f("areaType", areaType);
    f("areafactor", areafactor);
    f("time", time);
    f("tick", tick);
    f("tickTime", tickTime);
    f("target", target);
    f("angle", angle);
}

void circleControl::initCircle(const std::string& tag, int _areaType, float _angle, float _areafactor, float _time,
                               float _tick, call _touchCall, eng::Node* _target) {
    node().setTag(tag);
    touchCall = _touchCall ? std::make_shared<const call>(std::move(_touchCall)) : nullptr;
    areaType = _areaType;
    angle = _angle;
    areafactor = _areafactor;
    time = _time;
    tick = _tick;
    if (tick == 0) time = kSingleHitLife;
    tickTime = 0;
    target = _target ? _target->handle() : eng::Handle<eng::Node>();

    if (areaType == 1) {
        node().setLocalScale({areafactor, areafactor, areafactor});
    } else {
        const eng::Vec3 own = node().localScale();
        node().setLocalScale({own.x * areafactor, own.y * areafactor, 1});
        node().setRotation(angle);
    }
}

void circleControl::update() {
    const float dt = deltaTime();
    pulse(dt);
    if (time < 0) return;
    time -= dt;
    if (time <= 0) scene().destroy(node());
}

void circleControl::pulse(float dt) {
    if (tick <= 0) return;
    if (pulseOpen_) {
        // The physics step after the opening has reported everyone inside.
        setTriggerEnabled(false);
        pulseOpen_ = false;
        tickTime = tick;
    }
    tickTime -= dt;
    if (tickTime >= 0) return;
    setTriggerEnabled(true);
    pulseOpen_ = true;
}

void circleControl::setTriggerEnabled(bool on) {
    for (eng::Collider* trigger : node().getComponents<eng::Collider>()) trigger->setEnabled(on);
}

void circleControl::onTriggerEnter(eng::Collider& other) {
    const int kind = contactKind(other.node().tag(), node().tag());
    if (kind < 0) return;
    // Held for the call: the creator may replace or drop the callback from inside it.
    if (const std::shared_ptr<const call> c = touchCall) (*c)(other.node(), kind);
}

}  // namespace game
