/*
 * Turns queued gestures into pointer events, one step per finger and frame, so a tap is pressed in
 * one step and released in the next.
 */
#include "app/bot/hands.h"

#include <algorithm>

#include "engine/platform/input.h"

namespace bot {

bool Hands::busy() const {
    return std::any_of(fingers_.begin(), fingers_.end(), [](const auto& f) { return !f.second.queue.empty(); });
}

bool Hands::pressing() const {
    return std::any_of(fingers_.begin(), fingers_.end(), [](const auto& f) { return f.second.step > 0; });
}

void Hands::step(eng::Input& input) {
    for (auto& [pointer, finger] : fingers_) stepFinger(finger, input);
}

void Hands::stepFinger(Finger& f, eng::Input& input) {
    if (f.queue.empty()) return;
    const Gesture& g = f.queue.front();
    if (f.step == 0 && f.waited < g.delay) {
        ++f.waited;
        return;
    }
    if (f.step == 0) {
        input.pointerDown(g.from, g.pointer);
    } else if (f.step < g.frames) {
        if (g.kind == Gesture::Kind::drag) {
            // Without moveFrames the drag is spread over all its frames. With 5 of 12, step 3 is
            // 60% along, and from step 5 the pointer rests at the end.
            const int span = g.moveFrames > 0 ? g.moveFrames : g.frames;
            const float t = std::min(1.0f, static_cast<float>(f.step) / static_cast<float>(span));
            input.pointerMove(g.from + (g.to - g.from) * t, g.pointer);
        }
    } else {
        if (g.kind == Gesture::Kind::drag) input.pointerMove(g.to, g.pointer);
        input.pointerUp(g.to, g.pointer);
        f.queue.pop_front();
        f.step = 0;
        f.waited = 0;
        return;
    }
    ++f.step;
}

void Hands::release(eng::Input& input) {
    for (auto& [pointer, f] : fingers_) {
        // Only a finger that is already down needs a pointer up; a gesture still waiting is
        // dropped without an event.
        if (!f.queue.empty() && f.step > 0) input.pointerUp(f.queue.front().to, pointer);
        f.queue.clear();
        f.step = 0;
        f.waited = 0;
    }
}

}  // namespace bot
