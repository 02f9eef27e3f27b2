/*
 * Turns the frame's input into calls on pointer handlers, the focused field and the back handlers.
 * process() drains the events in order. A press lays the canvases out, hit-tests and stores the
 * handler nodes it finds under the pointer's id; moves then work from that record alone, while the
 * release hit-tests again to decide on a click. Nodes are held as handles and records are looked
 * up again between calls, because a handler may destroy nodes or end the very pointer being
 * served.
 */
#include "engine/ui/event_system.h"

#include <algorithm>

#include "engine/physics/collider.h"
#include "engine/physics/trigger_world.h"
#include "engine/platform/input.h"
#include "engine/render/camera.h"
#include "engine/scene/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/interface_scale.h"
#include "engine/ui/widgets.h"

namespace eng {

namespace {

// The ground plane's depth in front of the battle camera.
constexpr float kGroundDepth = 10;

// `event` may be a mask, where one shared bit is enough. A disabled handler takes nothing, so the
// search for a target can pass on to its parent.
bool takes(const Component& c, unsigned event) {
    const auto* h = componentCast<PointerHandler>(&c);
    return h && c.isActiveAndEnabled() && (h->pointerEvents() & event) != 0;
}

bool nodeTakes(const Node& n, unsigned event) {
    for (const auto& c : n.components())
        if (takes(*c, event)) return true;
    return false;
}

}  // namespace

EventSystem::EventSystem(Scene& scene) : scene_(scene), alive_(std::make_shared<bool>(true)) {
    // The hook holds only a weak reference to the flag: once this object is gone the lock fails
    // and `this` is not touched.
    std::weak_ptr<bool> alive = alive_;
    scene.addFrameStartHook([alive, this] {
        if (auto a = alive.lock(); a && *a) process();
    });
    scene.setService<EventSystem>(this);
}

EventSystem::~EventSystem() {
    *alive_ = false;
    // Another EventSystem may have become the service since; its registration is left alone.
    if (scene_.service<EventSystem>() == this) scene_.setService<EventSystem>(nullptr);
}

Vec2 EventSystem::screenSize() const {
    const Input* in = scene_.service<Input>();
    return in ? in->screenSize() : Vec2{Canvas::kReferenceWidth, Canvas::kReferenceHeight};
}

float EventSystem::canvasScale() const {
    return canvasScaleFor(&scene_, screenSize());
}

void EventSystem::process() {
    Input* in = scene_.service<Input>();
    if (!in) return;
    for (const InputEvent& e : in->drain()) {
        switch (e.kind) {
            case InputEvent::Kind::pointerDown:
                if (e.pointer == 0) mouse_ = e.position;
                setKeyFocus(nullptr);  // the player took the mouse or a finger
                noteController(false);
                pointerDown(e.pointer, e.position);
                break;
            case InputEvent::Kind::pointerMove:
                if (e.pointer == 0) mouse_ = e.position;
                noteController(false);
                pointerMove(e.pointer, e.position);
                break;
            case InputEvent::Kind::pointerUp:
                if (e.pointer == 0) mouse_ = e.position;
                pointerUp(e.pointer, e.position, false);
                break;
            case InputEvent::Kind::key:
                if (e.pressed)
                    keyDown(e.key, e.text);
                else
                    keyUp(e.key);
                break;
            case InputEvent::Kind::text:
                if (InputField* f = focused(); f && f->isActiveAndEnabled()) f->insert(e.text);
                break;
            case InputEvent::Kind::padAxis:
                padAxis(e.axis, e.value);
                break;
            case InputEvent::Kind::focus:
                windowFocus(e.pressed);
                break;
        }
    }
    if (keyFocus_) dropUnreachableKeyFocus();
}

std::vector<Canvas*> EventSystem::layoutCanvases() {
    const Vec2 screen = screenSize();
    std::vector<Canvas*> canvases = canvasesInHitOrder(scene_);
    for (Canvas* c : canvases) c->layout(screen);
    return canvases;
}

Node* EventSystem::raycastInterface(Vec2 screen) {
    const Hit hit = hitTest(screen, layoutCanvases());
    return hit.world ? nullptr : hit.node.get();
}

std::vector<Node*> EventSystem::raycastInterface(const std::vector<Vec2>& screenPoints) {
    const std::vector<Canvas*> canvases = layoutCanvases();
    std::vector<Node*> out;
    out.reserve(screenPoints.size());
    for (const Vec2 p : screenPoints) {
        // The first canvas hit wins; a miss adds null, so results match the points by index.
        Node* hit = nullptr;
        for (Canvas* c : canvases)
            if ((hit = c->raycast(p))) break;
        out.push_back(hit);
    }
    return out;
}

// Lays nothing out: it reads the placements of the last layout, so callers run layoutCanvases()
// first.
EventSystem::Hit EventSystem::hitTest(Vec2 screen) { return hitTest(screen, canvasesInHitOrder(scene_)); }

EventSystem::Hit EventSystem::hitTest(Vec2 screen, const std::vector<Canvas*>& canvases) {
    for (Canvas* c : canvases)
        if (Node* n = c->raycast(screen)) return {n->handle(), false, {}};
    // Reached only when every canvas missed, so the interface hides the world behind it.
    if (const Camera* camera = scene_.service<Camera>()) {
        const Vec3 w = camera->screenToWorld({screen.x, screen.y, kGroundDepth}, screenSize());
        // Range and contact triggers are colliders too: only a node that takes the pointer
        // itself is a target, so a unit's attack range never swallows a tap.
        for (Collider* collider : scene_.physics().queryPoint(w.xy()))
            if (nodeTakes(collider->node(), pointer_events::all))
                return {collider->node().handle(), true, w.xy()};
    }
    return {};
}

Node* EventSystem::handlerNode(const Hit& hit, unsigned event) const {
    for (Node* n = hit.node.get(); n; n = n->parent()) {
        if (nodeTakes(*n, event)) return n;
        // The canvas's own node is still asked, but nothing above it; a world object asks only
        // itself.
        if (hit.world || n->getComponent<Canvas>()) break;
    }
    return nullptr;
}

// The switch compares `event` whole, so pass one event at a time, not a mask.
void EventSystem::send(Node* target, unsigned event, PointerEventData& data) {
    if (!target) return;
    // Handles: a handler may destroy or disable the others.
    std::vector<Handle<Component>> handlers;
    for (const auto& c : target->components())
        if (takes(*c, event)) handlers.push_back(c->handle());
    for (const auto& h : handlers) {
        Component* c = h.get();
        if (!c || !takes(*c, event)) continue;
        auto* p = componentCast<PointerHandler>(c);
        switch (event) {
            case pointer_events::down:
                p->onPointerDown(data);
                break;
            case pointer_events::up:
                p->onPointerUp(data);
                break;
            case pointer_events::click:
                p->onPointerClick(data);
                break;
            case pointer_events::beginDrag:
                p->onBeginDrag(data);
                break;
            case pointer_events::drag:
                p->onDrag(data);
                break;
            case pointer_events::endDrag:
                p->onEndDrag(data);
                break;
            default:
                break;
        }
    }
}

PointerEventData EventSystem::eventData(int pointer, const PointerState& s, Vec2 delta,
                                        const Hit* current) const {
    PointerEventData d;
    d.pointer = pointer;
    d.position = s.position;
    d.pressPosition = s.pressPosition;
    d.delta = delta;
    d.dragging = s.dragging;
    d.pressed = s.press.node;
    if (current) d.current = current->node;
    d.canvasScale = canvasScale();
    // Taken from the press, so a drag begun on a world object stays a world event while over the
    // interface.
    d.world = s.press.world;
    if (const Camera* camera = scene_.service<Camera>())
        d.worldPosition =
            camera->screenToWorld({s.position.x, s.position.y, kGroundDepth}, screenSize()).xy();
    return d;
}

void EventSystem::pointerDown(int pointer, Vec2 at) {
    // Cancelled, so the old press gets its up and, if it was dragging, its endDrag, but no click.
    if (pointers_.count(pointer)) pointerUp(pointer, at, true);  // its release went missing
    layoutCanvases();
    const Hit hit = hitTest(at);
    // Done before the down is sent, so a handler that takes the focus in its down keeps it. A
    // press on the field or its descendants leaves the focus alone.
    if (InputField* f = focused()) {
        const Node* n = hit.node.get();
        if (!n || !(n == &f->node() || f->node().isAncestorOf(*n))) setFocus(nullptr);
    }
    PointerState s;
    s.position = s.pressPosition = at;
    s.press = hit;
    auto handleOf = [](Node* n) { return n ? n->handle() : Handle<Node>(); };
    // Each target is looked up on its own: for a button in a scroll view, down and click can go to
    // the button and the drag to the view.
    s.downTarget = handleOf(handlerNode(hit, pointer_events::down));
    s.clickTarget = handleOf(handlerNode(hit, pointer_events::click));
    Node* dragNode = handlerNode(hit, pointer_events::dragging);
    s.dragTarget = handleOf(dragNode);
    s.immediate = dragNode && nodeTakes(*dragNode, pointer_events::immediateDrag);
    // Stored before the down is sent, so a handler that calls cancelAll() or
    // pointerOverInterface() finds this press.
    pointers_[pointer] = s;
    PointerEventData d = eventData(pointer, s, {}, &hit);
    send(s.downTarget.get(), pointer_events::down, d);
}

void EventSystem::pointerMove(int pointer, Vec2 at) {
    auto it = pointers_.find(pointer);
    if (it == pointers_.end()) return;  // hovering: nothing takes it
    PointerState& s = it->second;
    const Vec2 delta = at - s.position;
    s.position = at;
    if (!s.dragging && s.dragTarget) {
        // Positions are screen pixels, so the threshold is scaled: 10 units at a scale of 1.5 are
        // 15 pixels. An immediate drag starts at the first movement of any size.
        const float threshold = s.immediate ? 0.0f : dragThreshold * canvasScale();
        if (distance(at, s.pressPosition) > threshold) {
            s.dragging = true;
            s.clickable = false;
            // Copied because `s` refers into the map, and a handler may erase its entry.
            const Handle<Node> down = s.downTarget;
            const Handle<Node> dragTarget = s.dragTarget;
            if (down && down.get() != dragTarget.get()) {
                // Cleared before sending, so the release sends no second up.
                s.downTarget.reset();
                PointerEventData d = eventData(pointer, s, delta, nullptr);
                send(down.get(), pointer_events::up, d);
            }
            it = pointers_.find(pointer);  // a handler may have ended the pointer
            if (it == pointers_.end()) return;
            PointerEventData d = eventData(pointer, it->second, delta, nullptr);
            send(dragTarget.get(), pointer_events::beginDrag, d);
        }
    }
    // The move that starts a drag goes on to send its first drag event too, unless a handler ended
    // the pointer.
    it = pointers_.find(pointer);
    if (it == pointers_.end() || !it->second.dragging) return;
    PointerEventData d = eventData(pointer, it->second, delta, nullptr);
    send(it->second.dragTarget.get(), pointer_events::drag, d);
}

void EventSystem::pointerUp(int pointer, Vec2 at, bool cancelled) {
    auto it = pointers_.find(pointer);
    if (it == pointers_.end()) return;
    // Copied and erased before any handler runs, so a handler that ends this pointer again finds
    // nothing and no event goes out twice.
    PointerState s = it->second;
    pointers_.erase(it);
    const Vec2 delta = at - s.position;
    s.position = at;
    Hit hit;
    if (!cancelled) {
        layoutCanvases();
        hit = hitTest(at);
    }
    PointerEventData d = eventData(pointer, s, delta, &hit);
    send(s.downTarget.get(), pointer_events::up, d);
    // Looked up after the up has run: if that destroyed or disabled the click target, the lookup
    // no longer gives it and no click follows.
    if (!cancelled && s.clickable && s.clickTarget &&
        handlerNode(hit, pointer_events::click) == s.clickTarget.get()) {
        PointerEventData c = eventData(pointer, s, delta, &hit);
        send(s.clickTarget.get(), pointer_events::click, c);
    }
    // Sent for cancelled drags too, so the dragged widget can finish either way.
    if (s.dragging) {
        PointerEventData e = eventData(pointer, s, delta, &hit);
        send(s.dragTarget.get(), pointer_events::endDrag, e);
    }
}

void EventSystem::cancelAll() {
    // Ids are copied first because pointerUp erases from the map being walked.
    std::vector<std::pair<int, Vec2>> held;
    for (const auto& [id, s] : pointers_) held.push_back({id, s.position});
    for (const auto& [id, at] : held) pointerUp(id, at, true);
}

bool EventSystem::pointerOverInterface(int pointer) const {
    auto it = pointers_.find(pointer);
    // Judged by where the press began, so sliding off the interface changes nothing.
    return it != pointers_.end() && it->second.press.node && !it->second.press.world;
}

int EventSystem::addBackHandler(std::function<bool()> handler) {
    backHandlers_.push_back({++lastBackId_, std::move(handler)});
    return lastBackId_;
}

void EventSystem::removeBackHandler(int id) {
    backHandlers_.erase(std::remove_if(backHandlers_.begin(), backHandlers_.end(),
                                       [id](const BackHandler& b) { return b.id == id; }),
                        backHandlers_.end());
}

bool EventSystem::back() {
    // Escape first ends typing, as a phone's back key closes its keyboard.
    if (focused()) {
        setFocus(nullptr);
        return true;
    }
    // A copy, since a handler may add or remove handlers (a dialog closing itself); the walk goes
    // on over the list as it stood.
    const auto handlers = backHandlers_;
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
        if (it->handler && it->handler()) return true;
    return false;
}

InputField* EventSystem::focused() const {
    return focused_.get();
}

void EventSystem::setFocus(InputField* field) {
    InputField* old = focused_.get();
    if (old == field) return;
    // Updated before either field is told, so a field that asks focused() from setFocused sees the
    // new state.
    focused_ = field ? field->handleAs<InputField>() : Handle<InputField>();
    if (old) old->setFocused(false);
    if (field) field->setFocused(true);
}

}  // namespace eng
