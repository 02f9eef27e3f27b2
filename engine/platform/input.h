// Input as the game sees it: pointers (the mouse is pointer 0, each finger its own id), keys
// and typed text. Positions are in screen pixels of the game's 16:9 picture, origin at the
// bottom left, y up; a window's letterbox bars are outside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng {

enum class Key { none, escape, enter, backspace, del, left, right, home, end, tab, f11, paste, other };

struct InputEvent {
    enum class Kind { pointerDown, pointerUp, pointerMove, key, text };
    Kind kind = Kind::pointerMove;
    int pointer = 0;          // pointer events
    Vec2 position{};          // pointer events
    Key key = Key::none;      // key events
    bool pressed = false;     // key events: down (true) or up
    std::string text;         // text events (UTF-8) and pasted text
};

// The frame's input, filled by the platform before the frame and read by the interface's
// event system at the frame's start.
class Input {
public:
    void push(InputEvent e);
    // Takes every event that arrived since the last call.
    std::vector<InputEvent> drain();
    // The events waiting for the next drain (a recorder reads them).
    const std::vector<InputEvent>& pending() const { return events_; }

    // Screen size of the game's picture in pixels.
    Vec2 screenSize() const { return screenSize_; }
    void setScreenSize(Vec2 size) { screenSize_ = size; }

    // Helpers for tests and scripted runs.
    void pointerDown(Vec2 at, int pointer = 0) { pushPointer(InputEvent::Kind::pointerDown, at, pointer); }
    void pointerMove(Vec2 at, int pointer = 0) { pushPointer(InputEvent::Kind::pointerMove, at, pointer); }
    void pointerUp(Vec2 at, int pointer = 0) { pushPointer(InputEvent::Kind::pointerUp, at, pointer); }
    void keyPress(Key k) {
        InputEvent e;
        e.kind = InputEvent::Kind::key;
        e.key = k;
        e.pressed = true;
        push(e);
    }
    void typeText(std::string utf8) {
        InputEvent e;
        e.kind = InputEvent::Kind::text;
        e.text = std::move(utf8);
        push(e);
    }

private:
    void pushPointer(InputEvent::Kind kind, Vec2 at, int pointer) {
        InputEvent e;
        e.kind = kind;
        e.pointer = pointer;
        e.position = at;
        push(std::move(e));
    }
    std::vector<InputEvent> events_;
    Vec2 screenSize_{1280, 720};
};

inline void Input::push(InputEvent e) { events_.push_back(std::move(e)); }
inline std::vector<InputEvent> Input::drain() {
    std::vector<InputEvent> out;
    out.swap(events_);
    return out;
}

}  // namespace eng
