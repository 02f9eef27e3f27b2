// Tweens: a property of a node eased from its current value to a target over a duration of
// scaled time. A tween ends with its node, without its on-complete action.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"

namespace eng {

class Node;
class Component;
class Tintable;

enum class Ease { linear, inQuad, outQuad, inOutQuad, outCubic, inBack, outBack, outBounce };
float applyEase(Ease ease, float t);

class TweenSystem;
using TweenId = std::uint64_t;

// What a caller keeps of a tween to configure or stop it. Copyable; stale ids are harmless.
class Tween {
public:
    Tween() = default;
    Tween(TweenSystem* system, TweenId id) : system_(system), id_(id) {}

    Tween& ease(Ease e);
    Tween& delay(float seconds);
    Tween& unscaled();
    Tween& onComplete(std::function<void()> action);
    // Stops it where it is; with complete, jumps to the end and runs the action.
    void kill(bool complete = false);
    bool active() const;
    TweenId id() const { return id_; }

private:
    TweenSystem* system_ = nullptr;
    TweenId id_ = 0;
};

class TweenSystem {
public:
    // The general form: `apply` gets the eased progress 0..1 every tick, the last time 1.
    Tween add(Node& target, float duration, std::function<void(float)> apply);
    void tick(float scaledDelta, float unscaledDelta, std::uint64_t frame);
    void killAll(const Node& target, bool complete = false);
    void killAll();
    std::size_t count() const;
    void setFrame(std::uint64_t frame) { frame_ = frame; }

private:
    friend class Tween;
    struct Entry {
        TweenId id = 0;
        Handle<Node> target;
        const Node* targetAddress = nullptr;
        float duration = 0, elapsed = 0, delay = 0;
        Ease ease = Ease::outQuad;
        bool scaled = true;
        bool done = false;
        std::uint64_t createdFrame = 0;
        std::function<void(float)> apply;
        std::function<void()> complete;
    };
    Entry* find(TweenId id);
    void finish(Entry& e);

    std::vector<std::unique_ptr<Entry>> entries_;
    TweenId nextId_ = 1;
    std::uint64_t frame_ = 0;
    int ticking_ = 0;
};

// Typed tweens. Each reads its start value now and eases to `to` over `seconds`.
namespace tween {
Tween move(Node& n, Vec3 worldTo, float seconds);
Tween moveX(Node& n, float worldX, float seconds);
Tween moveY(Node& n, float worldY, float seconds);
Tween localMove(Node& n, Vec3 to, float seconds);
Tween localMoveX(Node& n, float x, float seconds);
Tween localMoveY(Node& n, float y, float seconds);
Tween anchorPos(Node& n, Vec2 to, float seconds);
Tween scale(Node& n, Vec3 to, float seconds);
Tween rotate(Node& n, float localDegrees, float seconds);
// For components that are Tintable (sprites, images, opacity groups).
Tween color(Component& c, Color to, float seconds);
Tween fade(Component& c, float alpha, float seconds);
}  // namespace tween

}  // namespace eng
