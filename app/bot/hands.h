// The bot's fingers: gestures played as pointer events into the game's input, a frame at a
// time, exactly as a mouse or a touch screen would deliver them. Each finger (pointer) plays its
// own gestures in turn; two fingers move at once (the stick held while the attack is tapped).
#pragma once

#include <deque>
#include <map>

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
    int moveFrames = 0;      // a drag reaches `to` after this many frames (0: at its release)
    int delay = 0;           // frames the finger waits before it goes down

    static Gesture tap(eng::Vec2 at) { return {Kind::tap, at, at, 1, 0, 0, 0}; }
    static Gesture hold(eng::Vec2 at, int frames) { return {Kind::hold, at, at, frames, 0, 0, 0}; }
    static Gesture drag(eng::Vec2 from, eng::Vec2 to, int frames) { return {Kind::drag, from, to, frames, 0, 0, 0}; }
    Gesture& withPointer(int p) { pointer = p; return *this; }
    Gesture& after(int frames_) { delay = frames_; return *this; }
    // A drag that reaches `to` after `frames_` frames and stays there until its release.
    Gesture& arriving(int frames_) { moveFrames = frames_; return *this; }
};

class Hands {
public:
    void play(const Gesture& g) { fingers_[g.pointer].queue.push_back(g); }
    // A gesture is under way or waiting.
    bool busy() const;
    // A finger is on the screen now.
    bool pressing() const;
    // This frame's events of every finger's current gesture.
    void step(eng::Input& input);
    // Lets go of everything at once (the run ended under the finger).
    void release(eng::Input& input);

private:
    struct Finger {
        std::deque<Gesture> queue;
        int step = 0;    // frames since the current gesture's press; 0 before it
        int waited = 0;  // frames waited of its delay
    };
    void stepFinger(Finger& f, eng::Input& input);
    std::map<int, Finger> fingers_;
};

}  // namespace bot
