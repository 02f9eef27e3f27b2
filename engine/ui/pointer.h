// What the event system tells components about pointers (the mouse, each finger), and the
// listener lists widgets call back through.
#pragma once

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"

namespace eng {

class Node;

// The pointer events, as bits: a handler says which ones it takes, and an event goes to the
// nearest node (from the one hit, up the hierarchy) with a handler for that event.
namespace pointer_events {
inline constexpr unsigned down = 1u << 0;
inline constexpr unsigned up = 1u << 1;
inline constexpr unsigned click = 1u << 2;
inline constexpr unsigned beginDrag = 1u << 3;
inline constexpr unsigned drag = 1u << 4;
inline constexpr unsigned endDrag = 1u << 5;
inline constexpr unsigned dragging = beginDrag | drag | endDrag;
inline constexpr unsigned all = down | up | click | dragging;
// Not an event: its drags start on the first move, without the threshold (slider handles,
// sticks), so the first pixels of a drag are not lost.
inline constexpr unsigned immediateDrag = 1u << 8;
}  // namespace pointer_events

struct PointerEventData {
    int pointer = 0;        // 0 the mouse, or a finger's id
    Vec2 position{};        // screen pixels, origin bottom-left
    Vec2 pressPosition{};   // where it went down
    Vec2 delta{};           // moved since the previous event of this pointer
    bool dragging = false;  // a drag has started
    Handle<Node> pressed;   // the node hit when it went down
    Handle<Node> current;   // the node under it now (on down and up)
    float canvasScale = 1;  // screen pixels per canvas unit
    Vec2 worldPosition{};   // on the ground plane, for world targets
    bool world = false;     // the target is a world object, not an interface node

    Vec2 canvasDelta() const { return delta / canvasScale; }
};

// Any component (widgets, and game components such as a long-press button or a stick knob)
// gets pointer events by implementing this. Only enabled components on active nodes get them.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    // The events this handler takes (pointer_events bits); others pass on up the hierarchy.
    virtual unsigned pointerEvents() const { return pointer_events::all; }
    virtual void onPointerDown(PointerEventData&) {}
    virtual void onPointerUp(PointerEventData&) {}
    virtual void onPointerClick(PointerEventData&) {}
    virtual void onBeginDrag(PointerEventData&) {}
    virtual void onDrag(PointerEventData&) {}
    virtual void onEndDrag(PointerEventData&) {}
};

// Callbacks with an id to remove one by. Invoking works on a copy, so a callback may add or
// remove callbacks (its own included).
template <class... Args>
class Listeners {
public:
    using Callback = std::function<void(Args...)>;
    int add(Callback callback) {
        entries_.push_back({++lastId_, std::move(callback)});
        return lastId_;
    }
    void remove(int id) {
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [id](const Entry& e) { return e.id == id; }),
                       entries_.end());
    }
    void removeAll() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }
    void invoke(Args... args) const {
        const auto copy = entries_;
        for (const Entry& e : copy)
            if (e.callback) e.callback(args...);
    }

private:
    struct Entry {
        int id;
        Callback callback;
    };
    std::vector<Entry> entries_;
    int lastId_ = 0;
};

}  // namespace eng
