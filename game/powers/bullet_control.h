// A projectile, for the player's side and the enemies' alike: it moves in one of seven ways,
// pulses at a fixed period, tells its creator whom it touched and ends after its lifetime. It
// never applies an effect itself.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/node.h"

namespace game {

class gameControl;

class bulletControl : public eng::Component {
public:
    static constexpr const char* kTypeName = "bulletControl";

    // (the touched unit, or the projectile itself for a pulse; the contact kind; true for a
    // touch, false for a pulse or the burst at the end).
    using call = std::function<void(eng::Node&, int, bool)>;

    // 1 straight, 2 and 7 orbit the target point, 3 straight arriving as its life ends, 4 rides
    // on a unit, 5 straight and bouncing off the screen's edges, 6 a beam that does not move.
    int type = 0;
    // Units per second; degrees per second for the orbits.
    float moveSpeed = 0;
    // Seconds left; 0 or less lives on.
    float lifeTime = 0;
    // Shared, so a report holds the callback alive by a count instead of copying it (a
    // volley through a crowd reports tens of thousands of touches in a frame).
    std::shared_ptr<const call> touchCall;
    eng::Vec2 startPos{};
    eng::Vec2 targetPos{};
    // Flight direction, radians.
    float angle = 0;
    gameControl* gc = nullptr;
    float startDis = 0;
    // Seconds between pulses; 0 pulses never.
    float tick = 0;
    float tickTime = 0;
    eng::Handle<eng::Node> target;
    float disNow = 0;
    // A bouncing projectile only bounces once it has been inside the screen.
    bool haveShow = false;

    void fields(eng::FieldVisitor& f) override;

    // Right after the projectile was placed at its launch point.
    void initBullet(gameControl* _gc, const std::string& tag, int _type, eng::Vec2 _targetPos, float _moveSpeed,
                    float _lifeTime, float _tick, call _touchCall, eng::Node* _target);

    void update() override;
    void onTriggerEnter(eng::Collider& other) override;

private:
    void move(float dt);
    void flyStraight(float dt);
    void orbit(float dt);
    void bounceOffScreenEdges();
    void pulse(float dt);
    void age(float dt);
    void report(eng::Node& unit, int kind, bool touch);
};

}  // namespace game
