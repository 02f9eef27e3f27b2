// The event system's keys and controller buttons: they press controls through the same pointer
// path a finger takes (a key's own pointer goes down at the control and up when the key is let
// go), steer a stick's knob, and walk a focus frame over the controls a tap could reach.
#include <algorithm>
#include <cmath>

#include "engine/scene/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/key_binding.h"
#include "engine/ui/widgets.h"

namespace eng {

namespace {

constexpr int kStickPointer = EventSystem::kKeyPointers;
constexpr float kStickDeadZone = 0.25f;
// A control larger than this share of the screen each way is a layer (the battlefield's touch
// layer, a dropdown's blocker), not something the frame stops on.
constexpr float kLayerShare = 0.6f;
// The frame: a bright line of one art pixel, a little outside the control.
constexpr float kFrameWidth = 3, kFrameGap = 3;
constexpr Color kFrameColor{1.0f, 0.80f, 0.46f, 1};
constexpr float kSliderStep = 0.1f;
// Screen pixels within which two controls count as one row (or column) for the frame's walk.
constexpr float kRowTolerance = 12;

bool isControllerButton(Key k) { return k >= Key::padA && k <= Key::padRight; }
bool isBack(Key k) { return k == Key::escape || k == Key::padB; }
bool isConfirm(Key k) { return k == Key::enter || k == Key::padA; }

// The direction keys that steer a stick: the arrows and WASD.
std::optional<Vec2> stickDirection(Key k) {
    switch (k) {
        case Key::up: case Key::w: return Vec2{0, 1};
        case Key::down: case Key::s: return Vec2{0, -1};
        case Key::left: case Key::a: return Vec2{-1, 0};
        case Key::right: case Key::d: return Vec2{1, 0};
        default: return std::nullopt;
    }
}

// The keys that walk the focus frame: the arrows and the d-pad.
std::optional<Vec2> focusDirection(Key k) {
    switch (k) {
        case Key::up: case Key::padUp: return Vec2{0, 1};
        case Key::down: case Key::padDown: return Vec2{0, -1};
        case Key::left: case Key::padLeft: return Vec2{-1, 0};
        case Key::right: case Key::padRight: return Vec2{1, 0};
        default: return std::nullopt;
    }
}

int keyPointer(Key k) { return EventSystem::kKeyPointers + static_cast<int>(k); }

bool takesPresses(const Node& n) {
    for (const auto& c : n.components()) {
        const auto* h = componentCast<PointerHandler>(c.get());
        if (!h || !c->isActiveAndEnabled()) continue;
        if ((h->pointerEvents() & (pointer_events::down | pointer_events::click)) == 0) continue;
        if (const auto* s = componentCast<Selectable>(c.get()); s && !s->isInteractable()) continue;
        return true;
    }
    return false;
}

// Every active node under `root` in drawing order (a later one is drawn over an earlier one).
void inDrawOrder(Node& root, std::vector<Node*>& out) {
    if (!root.activeSelf()) return;
    out.push_back(&root);
    for (const auto& c : root.children()) inDrawOrder(*c, out);
}

}  // namespace

std::optional<Rect> EventSystem::screenRect(const Node& n) const {
    const auto* canvas = n.getComponentInParent<Canvas>();
    const UiPlacement* at = canvas && n.activeInHierarchy() ? canvas->placementOf(n) : nullptr;
    if (!at) return std::nullopt;
    const Vec2 centre = canvas->canvasToScreen(at->toCanvas.apply(at->rect.center()));
    const Vec2 size = canvas->canvasToScreen({at->rect.width, at->rect.height});
    return Rect{centre.x - size.x / 2, centre.y - size.y / 2, size.x, size.y};
}

bool EventSystem::reaches(const Node& n, Vec2 at, const std::vector<Canvas*>& canvases) {
    const Hit hit = hitTest(at, canvases);
    const Node* h = hit.world ? nullptr : hit.node.get();
    return h && (h == &n || n.isAncestorOf(*h));
}

void EventSystem::keyDown(Key key, const std::string& text) {
    if (isControllerButton(key)) noteController(true);
    // Typing goes to the field being typed in; escape ends the typing.
    if (InputField* f = focused(); f && f->isActiveAndEnabled()) {
        if (isBack(key))
            back();
        else
            f->key(key, text);
        return;
    }
    if (keyPresses_.count(key) || stickKeys_.count(key)) return;  // the key repeats while held
    if (isBack(key) && back()) return;
    if (stickDirection(key)) {
        stickKeys_.insert(key);
        if (steerStick()) return;
        stickKeys_.erase(key);
    }
    if (isConfirm(key)) {
        if (Node* control = keyFocus()) {
            if (const auto r = screenRect(*control)) {
                pointerDown(keyPointer(key), r->center());
                keyPresses_[key] = r->center();
            }
            return;
        }
    }
    if (pressBound(key)) return;
    if (const auto d = focusDirection(key)) {
        Node* control = keyFocus();
        auto* slider = control ? control->getComponent<Slider>() : nullptr;
        if (slider && d->y == 0) {
            slider->setValue(std::clamp(slider->value() + d->x * kSliderStep, 0.0f, 1.0f));
            return;
        }
        moveKeyFocus(*d);
        return;
    }
    // A confirm with no frame shown yet shows it, on the first control.
    if (isConfirm(key)) moveKeyFocus({0, 0});
}

void EventSystem::keyUp(Key key) {
    if (stickKeys_.erase(key)) steerStick();
    auto it = keyPresses_.find(key);
    if (it == keyPresses_.end()) return;
    const Vec2 at = it->second;
    keyPresses_.erase(it);
    pointerUp(keyPointer(key), at, false);
}

void EventSystem::padAxis(PadAxis axis, float value) {
    if (axis == PadAxis::leftX) stickAxes_.x = value;
    if (axis == PadAxis::leftY) stickAxes_.y = value;
    // Told before the stick is steered: a screen that shows its stick for the controller
    // shows it now, and this very move already drags it.
    if (stickAxes_.length() > kStickDeadZone) noteController(true);
    if (axis == PadAxis::leftX || axis == PadAxis::leftY) steerStick();
}

void EventSystem::windowFocus(bool has) {
    if (has == windowFocused_) return;
    windowFocused_ = has;
    if (!has) {
        cancelAll();
        keyPresses_.clear();
        stickKeys_.clear();
        stickAxes_ = {};
        stickHeld_ = false;
    }
    onWindowFocus.invoke(has);
}

void EventSystem::noteController(bool inUse) {
    if (inUse == controllerInUse_) return;
    controllerInUse_ = inUse;
    onControllerInUse.invoke(inUse);
}

bool EventSystem::pressBound(Key key) {
    const std::vector<Canvas*> canvases = layoutCanvases();
    for (Canvas* canvas : canvases) {
        std::vector<Node*> nodes;
        inDrawOrder(canvas->node(), nodes);
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            const auto* binding = (*it)->getComponent<KeyBinding>();
            if (!binding || binding->stick || !binding->isActiveAndEnabled() || !binding->binds(key)) continue;
            const auto r = screenRect(**it);
            if (!r) continue;
            const Vec2 at = binding->atPointer ? mouse_ : r->center();
            if (!reaches(**it, at, canvases)) continue;
            keyPresses_[key] = at;
            pointerDown(keyPointer(key), at);
            return true;
        }
    }
    return false;
}

KeyBinding* EventSystem::reachableStick(const std::vector<Canvas*>& canvases) {
    for (Canvas* canvas : canvases) {
        std::vector<Node*> nodes;
        inDrawOrder(canvas->node(), nodes);
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            auto* binding = (*it)->getComponent<KeyBinding>();
            if (!binding || !binding->stick || !binding->isActiveAndEnabled()) continue;
            const auto r = screenRect(**it);
            if (r && reaches(**it, r->center(), canvases)) return binding;
        }
    }
    return nullptr;
}

bool EventSystem::steerStick() {
    Vec2 direction{};
    for (const Key k : stickKeys_) direction = direction + *stickDirection(k);
    if (direction.length() > 1) direction = direction / direction.length();
    if (stickAxes_.length() > kStickDeadZone) direction = direction + stickAxes_;
    if (direction.length() > 1) direction = direction / direction.length();

    if (direction == Vec2{}) {
        if (stickHeld_) pointerUp(kStickPointer, stickAt_, false);
        stickHeld_ = false;
        return true;
    }
    if (!stickHeld_) {
        const std::vector<Canvas*> canvases = layoutCanvases();
        KeyBinding* stick = reachableStick(canvases);
        const Node* pad = stick ? stick->node().parent() : nullptr;
        const auto knob = stick ? screenRect(stick->node()) : std::nullopt;
        const auto area = pad ? screenRect(*pad) : std::nullopt;
        if (!knob || !area) return false;
        stickCentre_ = stickAt_ = knob->center();
        stickReach_ = std::min(area->width, area->height) / 2;
        stickHeld_ = true;
        pointerDown(kStickPointer, stickCentre_);
    }
    stickAt_ = stickCentre_ + direction * stickReach_;
    pointerMove(kStickPointer, stickAt_);
    return true;
}

std::vector<Node*> EventSystem::focusCandidates(const std::vector<Canvas*>& canvases) {
    const Vec2 screen = screenSize();
    std::vector<Node*> out;
    for (Canvas* canvas : canvases) {
        std::vector<Node*> nodes;
        inDrawOrder(canvas->node(), nodes);
        for (Node* n : nodes) {
            if (!takesPresses(*n)) continue;
            const auto r = screenRect(*n);
            if (!r || r->width >= screen.x * kLayerShare || r->height >= screen.y * kLayerShare) continue;
            if (reaches(*n, r->center(), canvases)) out.push_back(n);
        }
    }
    return out;
}

void EventSystem::moveKeyFocus(Vec2 direction) {
    const std::vector<Node*> candidates = focusCandidates(layoutCanvases());
    if (candidates.empty()) return;
    Node* current = keyFocus();
    const auto from = current ? screenRect(*current) : std::nullopt;
    if (!from || direction == Vec2{}) {
        // Nothing framed yet: the first control in reading order, top left.
        Node* first = *std::min_element(candidates.begin(), candidates.end(), [this](Node* a, Node* b) {
            const Vec2 p = screenRect(*a)->center(), q = screenRect(*b)->center();
            return p.y != q.y ? p.y > q.y : p.x < q.x;
        });
        setKeyFocus(first);
        return;
    }
    // The next row (or column) that way, then the control in it nearest across: a panel's
    // controls are walked row by row, whatever their sideways offsets.
    struct Step {
        Node* node;
        float along, across;
    };
    std::vector<Step> ahead;
    for (Node* n : candidates) {
        if (n == current) continue;
        const Vec2 v = screenRect(*n)->center() - from->center();
        const float along = v.x * direction.x + v.y * direction.y;
        if (along > kRowTolerance) ahead.push_back({n, along, std::fabs(v.x * direction.y - v.y * direction.x)});
    }
    if (ahead.empty()) return;
    const float nearest =
        std::min_element(ahead.begin(), ahead.end(), [](const Step& a, const Step& b) { return a.along < b.along; })
            ->along;
    const Step* best = nullptr;
    for (const Step& s : ahead)
        if (s.along <= nearest + kRowTolerance * 2 && (!best || s.across < best->across)) best = &s;
    setKeyFocus(best->node);
}

void EventSystem::dropUnreachableKeyFocus() {
    Node* control = keyFocus();
    const std::vector<Canvas*> canvases = layoutCanvases();
    const auto r = control ? screenRect(*control) : std::nullopt;
    if (!r || !takesPresses(*control) || !reaches(*control, r->center(), canvases)) setKeyFocus(nullptr);
}

void EventSystem::setKeyFocus(Node* control) {
    if (control == keyFocus_.get() && (control == nullptr || focusFrame_)) return;
    if (Node* frame = focusFrame_.get()) scene_.destroy(*frame);
    focusFrame_.reset();
    keyFocus_ = control ? control->handle() : Handle<Node>();
    if (control) showFocusFrame();
}

void EventSystem::showFocusFrame() {
    Node* control = keyFocus();
    if (!control) return;
    Node& frame = control->createChild("focusFrame");
    RectLayout whole;
    whole.anchorMin = {0, 0};
    whole.anchorMax = {1, 1};
    whole.size = {kFrameGap * 2, kFrameGap * 2};
    frame.setRect(whole);
    // Four bars along the edges, drawn over the control and its children.
    struct Edge {
        Vec2 anchorMin, anchorMax, size;
    };
    const Edge edges[] = {
        {{0, 1}, {1, 1}, {0, kFrameWidth}}, {{0, 0}, {1, 0}, {0, kFrameWidth}},
        {{0, 0}, {0, 1}, {kFrameWidth, 0}}, {{1, 0}, {1, 1}, {kFrameWidth, 0}},
    };
    for (const Edge& e : edges) {
        Node& bar = frame.createChild("edge");
        RectLayout r;
        r.anchorMin = e.anchorMin;
        r.anchorMax = e.anchorMax;
        r.pivot = {e.anchorMin.x == e.anchorMax.x ? e.anchorMin.x : 0.5f,
                   e.anchorMin.y == e.anchorMax.y ? e.anchorMin.y : 0.5f};
        r.size = e.size;
        bar.setRect(r);
        Image& look = bar.addComponent<Image>();
        look.color = kFrameColor;
        look.raycast = false;
    }
    focusFrame_ = frame.handle();
}

}  // namespace eng
