// Input as the game sees it: pointers (the mouse is pointer 0, each finger its own id), keys
// and a game controller's buttons, its sticks, typed text, and the window's focus. Positions are
// in screen pixels of the game's 16:9 picture, origin at the bottom left, y up; a window's
// letterbox bars are outside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng {

// Keys of the keyboard and buttons of a game controller (pad...: A, B, X, Y as on an Xbox pad;
// the triggers count as buttons once pulled half way). Replays store these by number: new ones
// go at the end.
enum class Key {
    none, escape, enter, backspace, del, left, right, home, end, tab, f11, paste, other,
    up, down, space,
    n0, n1, n2, n3, n4, n5, n6, n7, n8, n9,
    a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
    padA, padB, padX, padY, padBack, padStart, padLeftShoulder, padRightShoulder,
    padLeftTrigger, padRightTrigger, padUp, padDown, padLeft, padRight,
};

// A controller's sticks, -1..1 each way (y up).
enum class PadAxis { leftX, leftY, rightX, rightY };

// The names bindings and the settings use: "a".."z", "0".."9", "space", "enter", "escape",
// "up", "down", "left", "right", "tab", and "padA", "padB", "padStart", "padRightTrigger", ...
const char* keyName(Key key);
Key keyNamed(const std::string& name);

struct InputEvent {
    enum class Kind { pointerDown, pointerUp, pointerMove, key, text, padAxis, focus };
    Kind kind = Kind::pointerMove;
    int pointer = 0;          // pointer events
    Vec2 position{};          // pointer events
    Key key = Key::none;      // key events
    bool pressed = false;     // key events: down (true) or up; focus: the window has it (true) or lost it
    std::string text;         // text events (UTF-8) and pasted text
    PadAxis axis = PadAxis::leftX;  // stick events
    float value = 0;                // stick events: the axis's position, -1..1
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
    void keyPress(Key k) { pushKey(k, true); }
    void keyRelease(Key k) { pushKey(k, false); }
    void padAxis(PadAxis axis, float value) {
        InputEvent e;
        e.kind = InputEvent::Kind::padAxis;
        e.axis = axis;
        e.value = value;
        push(e);
    }
    // The window or page lost the player's attention (another window, minimised, hidden) or
    // got it back.
    void focus(bool has) {
        InputEvent e;
        e.kind = InputEvent::Kind::focus;
        e.pressed = has;
        push(e);
    }
    void typeText(std::string utf8) {
        InputEvent e;
        e.kind = InputEvent::Kind::text;
        e.text = std::move(utf8);
        push(e);
    }

private:
    void pushKey(Key k, bool pressed) {
        InputEvent e;
        e.kind = InputEvent::Kind::key;
        e.key = k;
        e.pressed = pressed;
        push(e);
    }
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
