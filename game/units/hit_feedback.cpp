#include "game/units/hit_feedback.h"

#include <cmath>

#include "engine/render/sprite_renderer.h"
#include "engine/rig/rig.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"

namespace game {

namespace {

// Whole art pixels: a knocked figure stays as sharp as a standing one.
eng::Vec2 toArtPixels(eng::Vec2 v) {
    return {std::round(v.x * eng::kArtPixelsPerUnit) / eng::kArtPixelsPerUnit,
            std::round(v.y * eng::kArtPixelsPerUnit) / eng::kArtPixelsPerUnit};
}

}  // namespace

hitFeedback& hitFeedback::of(eng::Node& unit) {
    if (auto* mine = unit.getComponent<hitFeedback>()) return *mine;
    return unit.addComponent<hitFeedback>();
}

// Real time: a hit that pauses the battle (the final boss's fall, the statue's) must not hold
// the figure white or knocked through the talk that follows.
double hitFeedback::now() const {
    return scene().clock().unscaledTime();
}

void hitFeedback::flash() {
    flashUntil_ = now() + kFlashSeconds;
    if (flashing_) return;
    flashing_ = true;
    startRoutine(whiteFlash());
}

eng::Routine hitFeedback::whiteFlash() {
    paintWhite(1);
    // A frame's time is added to the clock in steps that need not sum exactly.
    co_await eng::waitUntil([this] { return now() + 1e-6 >= flashUntil_; });
    paintWhite(0);
    flashing_ = false;
}

void hitFeedback::knock(eng::Vec2 away) {
    const float length = std::sqrt(away.x * away.x + away.y * away.y);
    knockAway_ = length > 0 ? eng::Vec2{away.x / length, away.y / length} : eng::Vec2{0, 1};
    knockFrom_ = now();
    if (knocking_) return;
    knocking_ = true;
    startRoutine(knockAndSettle());
}

eng::Routine hitFeedback::knockAndSettle() {
    for (;;) {
        const double t = (now() - knockFrom_) / kKnockSeconds;
        if (t >= 1) break;
        // Out at once, back with an ease: the blow is sudden, the recovery is not.
        const float left = static_cast<float>((1 - t) * (1 - t));
        drawShifted(toArtPixels({knockAway_.x * kKnockDistance * left, knockAway_.y * kKnockDistance * left}));
        co_await eng::nextFrame();
    }
    drawShifted({});
    knocking_ = false;
}

void hitFeedback::paintWhite(float share) {
    if (auto* rig = node().getComponentInChildren<eng::Rig>(true)) {
        rig->setFlash(share);
        return;
    }
    if (auto* sprite = node().getComponentInChildren<eng::SpriteRenderer>(true)) sprite->flash = share;
}

void hitFeedback::drawShifted(eng::Vec2 shift) {
    shift_ = shift;
    if (auto* rig = node().getComponentInChildren<eng::Rig>(true)) {
        rig->setDrawShift(shift);
        return;
    }
    if (auto* sprite = node().getComponentInChildren<eng::SpriteRenderer>(true)) sprite->drawShift = shift;
}

}  // namespace game
