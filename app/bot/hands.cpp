#include "app/bot/hands.h"

#include "engine/platform/input.h"

namespace bot {

void Hands::step(eng::Input& input) {
    if (queue_.empty()) return;
    const Gesture& g = queue_.front();
    if (step_ == 0) {
        input.pointerDown(g.from, g.pointer);
    } else if (step_ < g.frames) {
        if (g.kind == Gesture::Kind::drag) {
            const float t = static_cast<float>(step_) / static_cast<float>(g.frames);
            input.pointerMove(g.from + (g.to - g.from) * t, g.pointer);
        }
    } else {
        if (g.kind == Gesture::Kind::drag) input.pointerMove(g.to, g.pointer);
        input.pointerUp(g.to, g.pointer);
        queue_.pop_front();
        step_ = 0;
        return;
    }
    ++step_;
}

void Hands::release(eng::Input& input) {
    if (!queue_.empty() && step_ > 0) input.pointerUp(queue_.front().to, queue_.front().pointer);
    queue_.clear();
    step_ = 0;
}

}  // namespace bot
