/*
 * Runs timed interpolations as entries in one list, each with a callback that gets eased progress
 * every tick and exactly 1 at the end. A caller holds only an id, looked up again on each call, so
 * a call on an ended tween does nothing. During a tick, ended entries are only flagged and then
 * erased after the loop, which lets callbacks add or stop tweens meanwhile. The typed builders at
 * the end read a start value once and write a blend towards the target at each step.
 */
#include "engine/time/tween.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "engine/scene/tintable.h"

namespace eng {

// The input is clamped to 0..1 but the result is not: inBack at 0.5 gives 0.25 * (1.35079 -
// 1.70158), about -0.088, and outBack at 0.5 about 1.088. Apply callbacks must accept values
// slightly outside the range.
float applyEase(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    constexpr float kBack = 1.70158f;
    switch (ease) {
        case Ease::linear: return t;
        case Ease::inQuad: return t * t;
        case Ease::outQuad: return t * (2 - t);
        case Ease::inOutQuad: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
        case Ease::outCubic: {
            const float u = t - 1;
            return u * u * u + 1;
        }
        case Ease::inBack: return t * t * ((kBack + 1) * t - kBack);
        case Ease::outBack: {
            const float u = t - 1;
            return u * u * ((kBack + 1) * u + kBack) + 1;
        }
        // Four parabolas that meet at height 1, where the value touches the target and bounces
        // off. At t = 1/d the first gives 7.5625 / 7.5625 = 1, and the second gives 0.25 + 0.75 =
        // 1, so there is no jump between branches.
        case Ease::outBounce: {
            constexpr float n = 7.5625f, d = 2.75f;
            if (t < 1 / d) return n * t * t;
            if (t < 2 / d) { t -= 1.5f / d; return n * t * t + 0.75f; }
            if (t < 2.5f / d) { t -= 2.25f / d; return n * t * t + 0.9375f; }
            t -= 2.625f / d;
            return n * t * t + 0.984375f;
        }
    }
    return t;
}

// Progress is recomputed from the elapsed time each tick, so changing the curve of a tween already
// under way makes its value jump at the next tick.
Tween& Tween::ease(Ease e) {
    if (auto* entry = system_ ? system_->find(id_) : nullptr) entry->ease = e;
    return *this;
}
// Replaces any delay still left. On a tween already under way it pauses it where it is, since the
// elapsed time is kept while the delay runs down.
Tween& Tween::delay(float seconds) {
    if (auto* entry = system_ ? system_->find(id_) : nullptr) entry->delay = seconds;
    return *this;
}
Tween& Tween::unscaled() {
    if (auto* entry = system_ ? system_->find(id_) : nullptr) entry->scaled = false;
    return *this;
}
Tween& Tween::onComplete(std::function<void()> action) {
    if (auto* entry = system_ ? system_->find(id_) : nullptr) entry->complete = std::move(action);
    return *this;
}
// Completing needs a live target; otherwise the entry is only flagged. The flag hides it from find
// at once, and the end of the next tick frees it.
void Tween::kill(bool complete) {
    auto* entry = system_ ? system_->find(id_) : nullptr;
    if (!entry) return;
    if (complete && entry->target) system_->finish(*entry);
    entry->done = true;
}
bool Tween::active() const { return system_ && system_->find(id_); }

// Does not call apply, so the node stays as it is until the first tick that advances the entry.
// With frame_ at 10, the tick for frame 10 skips it and the one for 11 is its first.
Tween TweenSystem::add(Node& target, float duration, std::function<void(float)> apply) {
    auto entry = std::make_unique<Entry>();
    entry->id = nextId_++;
    entry->target = target.handle();
    entry->targetAddress = &target;
    entry->duration = duration;
    entry->apply = std::move(apply);
    entry->createdFrame = frame_;
    const TweenId id = entry->id;
    entries_.push_back(std::move(entry));
    return Tween(this, id);
}

TweenSystem::Entry* TweenSystem::find(TweenId id) {
    for (auto& e : entries_)
        if (e->id == id && !e->done) return e.get();
    return nullptr;
}

// The flag is set before the callbacks run, so one that kills or completes this same tween finds
// no entry and cannot finish it twice. Progress is passed as a literal 1, which lands on the
// target whatever rounding the elapsed time gathered.
void TweenSystem::finish(Entry& e) {
    e.done = true;
    e.apply(1.0f);
    if (e.complete) {
        auto action = std::move(e.complete);
        action();
    }
}

void TweenSystem::tick(float scaledDelta, float unscaledDelta, std::uint64_t frame) {
    frame_ = frame;
    ++ticking_;
    // Index loop: on-complete actions may add tweens; they start with the next frame.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = *entries_[i];
        if (e.done || e.createdFrame >= frame) continue;
        // The node is gone: the entry ends without a last apply and without its on-complete
        // action.
        if (!e.target) {
            e.done = true;
            continue;
        }
        float dt = e.scaled ? scaledDelta : unscaledDelta;
        if (e.delay > 0) {
            e.delay -= dt;
            if (e.delay > 1e-6f) continue;
            // Time left over from the delay counts towards the tween. A delay of 0.25 under ticks
            // of 0.1 ends at -0.05 on the third, so 0.05 goes into elapsed.
            dt = -e.delay;
            e.delay = 0;
        }
        e.elapsed += dt;
        // A duration of zero or less finishes here before it could be a divisor below.
        if (e.duration <= 0 || e.elapsed >= e.duration - 1e-6f) {
            finish(e);
        } else {
            e.apply(applyEase(e.ease, e.elapsed / e.duration));
        }
    }
    --ticking_;
    std::erase_if(entries_, [](const auto& e) { return e->done; });
}

void TweenSystem::killAll(const Node& target, bool complete) {
    for (auto& e : entries_) {
        // The address alone is not enough: a new node may reuse the memory of a destroyed one,
        // whose old entries are told apart by their dead handle.
        if (e->done || e->targetAddress != &target || !e->target) continue;
        if (complete) finish(*e);
        e->done = true;
    }
}

void TweenSystem::killAll() {
    for (auto& e : entries_) e->done = true;
    // While a tick walks the list the entries are only flagged, and that tick erases them. No
    // on-complete action runs either way.
    if (ticking_ == 0) entries_.clear();
}

std::size_t TweenSystem::count() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->done; }));
}

namespace tween {
namespace {

TweenSystem& systemOf(Node& n) { return n.scene()->tweens(); }

// Every typed tween captures its node by handle, so a tween outliving its node does nothing.
template <class Get, class Set, class Value>
Tween property(Node& n, Value to, float seconds, Get get, Set set) {
    // Read when the tween is built, not when its delay ends: changes made to the property in
    // between are overwritten from this older value.
    const Value from = get(n);
    Handle<Node> h = n.handle();
    return systemOf(n).add(n, seconds, [h, from, to, set](float t) {
        if (Node* node = h.get()) set(*node, lerp(from, to, t));
    });
}

Tintable* tintableOf(Component& c) {
    auto* t = dynamic_cast<Tintable*>(&c);
    if (!t) log::once(log::Level::error, log::concat("tween: component ", c.typeName(),
                                                     " on ", c.node().path(), " has no colour"));
    return t;
}

}  // namespace

Tween move(Node& n, Vec3 to, float s) {
    return property(n, to, s, [](Node& m) { return m.position(); },
                    [](Node& m, Vec3 v) { m.setPosition(v); });
}
// Reads the whole position at every step and replaces one part, so moveX and moveY can run
// together on one node.
Tween moveX(Node& n, float x, float s) {
    return property(n, x, s, [](Node& m) { return m.position().x; }, [](Node& m, float v) {
        Vec3 p = m.position();
        p.x = v;
        m.setPosition(p);
    });
}
Tween moveY(Node& n, float y, float s) {
    return property(n, y, s, [](Node& m) { return m.position().y; }, [](Node& m, float v) {
        Vec3 p = m.position();
        p.y = v;
        m.setPosition(p);
    });
}
Tween localMove(Node& n, Vec3 to, float s) {
    return property(n, to, s, [](Node& m) { return m.localPosition(); },
                    [](Node& m, Vec3 v) { m.setLocalPosition(v); });
}
Tween localMoveX(Node& n, float x, float s) {
    return property(n, x, s, [](Node& m) { return m.localPosition().x; }, [](Node& m, float v) {
        Vec3 p = m.localPosition();
        p.x = v;
        m.setLocalPosition(p);
    });
}
Tween localMoveY(Node& n, float y, float s) {
    return property(n, y, s, [](Node& m) { return m.localPosition().y; }, [](Node& m, float v) {
        Vec3 p = m.localPosition();
        p.y = v;
        m.setLocalPosition(p);
    });
}
Tween anchorPos(Node& n, Vec2 to, float s) {
    return property(n, to, s, [](Node& m) { return m.rect().anchoredPosition; },
                    [](Node& m, Vec2 v) { m.setAnchoredPosition(v); });
}
Tween scale(Node& n, Vec3 to, float s) {
    return property(n, to, s, [](Node& m) { return m.localScale(); },
                    [](Node& m, Vec3 v) { m.setLocalScale(v); });
}
// The angle is blended as a plain number, not along the shorter way round: from 350 to 10 passes
// through 180.
Tween rotate(Node& n, float to, float s) {
    return property(n, to, s, [](Node& m) { return m.localRotation(); },
                    [](Node& m, float v) { m.setLocalRotation(v); });
}

// The system watches the node, while the callback watches the component. If only the component
// goes, the tween runs on without effect and its on-complete action still fires.
Tween color(Component& c, Color to, float s) {
    Tintable* t = tintableOf(c);
    if (!t) return {};
    const Color from = t->tint();
    Handle<Component> h = c.handle();
    return systemOf(c.node()).add(c.node(), s, [h, from, to](float k) {
        if (auto* target = dynamic_cast<Tintable*>(h.get())) target->setTint(lerp(from, to, k));
    });
}

// Takes the current tint at each step and changes only its alpha, so colour set elsewhere
// meanwhile is kept.
Tween fade(Component& c, float alpha, float s) {
    Tintable* t = tintableOf(c);
    if (!t) return {};
    const float from = t->tint().a;
    Handle<Component> h = c.handle();
    return systemOf(c.node()).add(c.node(), s, [h, from, alpha](float k) {
        if (auto* target = dynamic_cast<Tintable*>(h.get())) {
            Color col = target->tint();
            col.a = lerp(from, alpha, k);
            target->setTint(col);
        }
    });
}

}  // namespace tween
}  // namespace eng
