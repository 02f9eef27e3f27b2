#include "engine/render/camera_shake.h"

#include <algorithm>
#include <cmath>

#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/scene/scene.h"

namespace eng {

namespace {

// Successive jumps turn by the golden angle: the view never steps back along the line it came
// by, so the shake reads as a jolt in every direction, the same every time.
constexpr float kStepTurnDegrees = 137.5f;

// Whole art pixels, so the picture stays as sharp while it shakes.
float toArtPixels(float units) {
    return std::round(units * kArtPixelsPerUnit) / kArtPixelsPerUnit;
}

}  // namespace

double CameraShake::now() const {
    return scene().clock().unscaledTime();
}

float CameraShake::amplitudeNow() const {
    if (!running_ || until_ <= from_) return 0;
    const double left = std::clamp((until_ - now()) / (until_ - from_), 0.0, 1.0);
    return amplitude_ * static_cast<float>(left);
}

void CameraShake::shake(float amplitude, float seconds) {
    if (amplitude <= 0 || seconds <= 0) return;
    const double t = now();
    if (running_) {
        amplitude_ = std::max(amplitude_, amplitudeNow());
        amplitude_ = std::max(amplitude_, amplitude);
        until_ = std::max(until_, t + seconds);
        from_ = t;
        return;
    }
    amplitude_ = amplitude;
    from_ = t;
    until_ = t + seconds;
    running_ = true;
    step_ = 0;
    routine_ = startRoutine(settle());
}

Routine CameraShake::settle() {
    while (now() < until_) {
        const float a = amplitudeNow();
        const float turn = static_cast<float>(step_++) * kStepTurnDegrees * kDegToRad;
        place({toArtPixels(a * std::cos(turn)), toArtPixels(a * std::sin(turn))});
        co_await nextFrame();
    }
    place({});
    running_ = false;
}

void CameraShake::place(Vec2 offset) {
    if (Camera* camera = hasNode() && node().scene() ? scene().service<Camera>() : nullptr) camera->shake = offset;
}

void CameraShake::onDisable() {
    // A shake left half way would hold the view off its place for good.
    if (!running_) return;
    stopRoutine(routine_);
    place({});
    running_ = false;
}

void CameraShake::destroyed() {
    onDisable();
}

}  // namespace eng
