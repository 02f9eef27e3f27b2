// The bot's fingers: gestures played as pointer events into the game's input, a frame at a
// time, exactly as a mouse or a touch screen would deliver them.
#pragma once

#include <deque>

#include "engine/core/math.h"

namespace eng {
class Input;
}

namespace bot {

struct Gesture {
    enum class Kind { tap, hold, drag };
    Kind kind = Kind::tap;
    eng::Vec2 from{}, to{};  // screen pixels; a tap or hold stays at `from`
    int frames = 1;          // from the press to the release
    int pointer = 0;

    static Gesture tap(eng::Vec2 at) { return {Kind::tap, at, at, 1, 0}; }
    static Gesture hold(eng::Vec2 at, int frames) { return {Kind::hold, at, at, frames, 0}; }
    static Gesture drag(eng::Vec2 from, eng::Vec2 to, int frames) { return {Kind::drag, from, to, frames, 0}; }
};

class Hands {
public:
    void play(const Gesture& g) { queue_.push_back(g); }
    // A gesture is under way or waiting.
    bool busy() const { return !queue_.empty(); }
    // A finger is on the screen now.
    bool pressing() const { return step_ > 0; }
    // This frame's events of the current gesture.
    void step(eng::Input& input);
    // Lets go of everything at once (the run ended under the finger).
    void release(eng::Input& input);

private:
    std::deque<Gesture> queue_;
    int step_ = 0;  // frames since the current gesture's press; 0 before it
};

}  // namespace bot
