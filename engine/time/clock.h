// Game time: one global time scale, scaled and unscaled frame time.
#pragma once

#include <cstdint>

namespace eng {

class Clock {
public:
    // Starts a frame that lasted `realSeconds`. A stall (a dragged window, a breakpoint) is
    // clamped to maxFrameTime so the battle never fast-forwards.
    void beginFrame(float realSeconds);

    float timeScale() const { return timeScale_; }
    void setTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
    float deltaTime() const { return unscaledDelta_ * timeScale_; }
    float unscaledDeltaTime() const { return unscaledDelta_; }
    double time() const { return time_; }
    double unscaledTime() const { return unscaledTime_; }
    std::uint64_t frame() const { return frame_; }

    float maxFrameTime() const { return maxFrameTime_; }
    void setMaxFrameTime(float seconds) { maxFrameTime_ = seconds; }

private:
    float timeScale_ = 1;
    float unscaledDelta_ = 0;
    float maxFrameTime_ = 0.1f;
    double time_ = 0;
    double unscaledTime_ = 0;
    std::uint64_t frame_ = 0;
};

inline void Clock::beginFrame(float realSeconds) {
    if (!(realSeconds > 0)) realSeconds = 0;  // also catches NaN
    if (realSeconds > maxFrameTime_) realSeconds = maxFrameTime_;
    unscaledDelta_ = realSeconds;
    time_ += deltaTime();
    unscaledTime_ += realSeconds;
    ++frame_;
}

}  // namespace eng
