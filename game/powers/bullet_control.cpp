#include "game/powers/bullet_control.h"

#include <cmath>

#include "engine/physics/collider.h"
#include "engine/platform/input.h"
#include "engine/render/camera.h"
#include "engine/scene/fields.h"
#include "engine/scene/scene.h"
#include "game/battle/game_control.h"
#include "game/powers/contact_kind.h"

namespace game {

namespace {

// Kinds that point their picture along the flight.
bool facesFlight(int type) { return type == 1 || type == 3 || type == 5 || type == 6; }
// Kinds that only pulse and burst: their touches are left to the zones they open.
bool ignoresContacts(int type) { return type == 3 || type == 4 || type == 7; }

}  // namespace

void bulletControl::fields(eng::FieldVisitor& f) {
    // `type` is not among them: in a template "type" names the component itself, and the kind
    // only ever comes from the launch.
    f("moveSpeed", moveSpeed);
    f("lifeTime", lifeTime);
    f("startPos", startPos);
    f("targetPos", targetPos);
    f("angle", angle);
    f("startDis", startDis);
    f("tick", tick);
    f("tickTime", tickTime);
    f("target", target);
    f("disNow", disNow);
    f("haveShow", haveShow);
}

void bulletControl::initBullet(gameControl* _gc, const std::string& tag, int _type, eng::Vec2 _targetPos,
                               float _moveSpeed, float _lifeTime, float _tick, call _touchCall, eng::Node* _target) {
    gc = _gc;
    node().setTag(tag);
    type = _type;
    startPos = node().position().xy();
    targetPos = _targetPos;
    angle = std::atan2(targetPos.y - startPos.y, targetPos.x - startPos.x);
    if (facesFlight(type)) {
        // The picture points up; a template turned in the editor keeps a trace of its turn,
        // the z of its rotation as a quaternion.
        const float quaternionZ = std::sin(node().rotation() * eng::kDegToRad / 2);
        node().setRotation(angle * eng::kRadToDeg - 90 + quaternionZ);
    }
    moveSpeed = _moveSpeed;
    lifeTime = _lifeTime;
    if (type == 3) {
        // Arrives exactly as its life ends, however far the target is.
        if (_moveSpeed == 0) moveSpeed = 0;
        else if (_lifeTime > 0) moveSpeed = eng::distance(startPos, targetPos) / _lifeTime;
    } else {
        lifeTime = _lifeTime * (1 + (gc ? gc->containEffectTimeRatio : 0.0f));
    }
    if (type == 6) {
        // The beam's length runs along its local y.
        const float d = eng::distance(targetPos, node().position().xy());
        node().setLocalScale({d / 3, d, 0});
    }
    tick = _tick;
    touchCall = _touchCall ? std::make_shared<const call>(std::move(_touchCall)) : nullptr;
    target = _target ? _target->handle() : eng::Handle<eng::Node>();
}

void bulletControl::update() {
    const float dt = deltaTime();
    move(dt);
    pulse(dt);
    age(dt);
}

void bulletControl::move(float dt) {
    switch (type) {
        case 1:
        case 3:
            flyStraight(dt);
            break;
        case 2:
        case 7:
            orbit(dt);
            break;
        case 4:
            // A rider whose unit is gone stays where it is.
            if (eng::Node* unit = target.get()) node().setPosition(unit->position());
            break;
        case 5:
            flyStraight(dt);
            bounceOffScreenEdges();
            break;
        default:
            break;
    }
}

void bulletControl::flyStraight(float dt) {
    const eng::Vec2 step = eng::Vec2{std::cos(angle), std::sin(angle)} * (moveSpeed * dt);
    const eng::Vec2 at = node().position().xy() + step;
    node().setPosition({at.x, at.y, 0});
}

void bulletControl::orbit(float dt) {
    // Back onto the circle of radius 1 round the target point, then along it.
    const eng::Vec3 here = node().position();
    const eng::Vec2 out = here.xy() - targetPos;
    const float length = out.length();
    const eng::Vec2 onCircle = length > 0 ? out / length : eng::Vec2{};
    const eng::Vec2 at = targetPos + eng::rotated(onCircle, moveSpeed * dt);
    node().setPosition({at.x, at.y, here.z});
}

void bulletControl::bounceOffScreenEdges() {
    const auto* input = scene().service<eng::Input>();
    const auto* camera = scene().service<eng::Camera>();
    if (!input || !camera) return;
    const eng::Vec2 screen = input->screenSize();
    const eng::Vec3 p = camera->worldToScreen(node().position(), screen);
    if (!haveShow) {
        // Launched from off screen, it flies straight until it is fully in.
        haveShow = p.x > 0 && p.x < screen.x && p.y > 0 && p.y < screen.y;
        return;
    }
    if (p.x > screen.x || p.x < 0) angle = eng::kPi - angle;
    if (p.y > screen.y || p.y < 0) angle = -angle;
}

void bulletControl::pulse(float dt) {
    if (tick <= 0) return;
    tickTime -= dt;
    if (tickTime >= 0) return;
    report(node(), 0, false);
    tickTime = tick;
}

void bulletControl::age(float dt) {
    if (lifeTime <= 0) return;
    lifeTime -= dt;
    if (lifeTime > 0) return;
    if (type == 3) report(node(), 0, false);  // the burst on arrival
    scene().destroy(node());
}

void bulletControl::onTriggerEnter(eng::Collider& other) {
    if (ignoresContacts(type)) return;
    const int kind = contactKind(other.node().tag(), node().tag());
    if (kind >= 0) report(other.node(), kind, true);
}

void bulletControl::report(eng::Node& unit, int kind, bool touch) {
    // Held for the call: the creator may replace or drop the callback from inside it.
    if (const std::shared_ptr<const call> c = touchCall) (*c)(unit, kind, touch);
}

}  // namespace game
