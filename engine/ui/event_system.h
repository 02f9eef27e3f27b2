// The interface's event system: at the start of every frame it takes the frame's input, lays
// out the canvases, finds what each pointer is over and sends pointer events to handlers;
// keys and typed text go to the focused input field; escape goes to the back handlers. Keys
// and controller buttons press controls as pointers do (KeyBinding, and the focus frame that
// the arrows and the d-pad walk over a panel's controls).
//
// The rules:
//  - the target is the topmost node under the pointer that takes part in hit tests: overlay
//    canvases by descending sorting order, then camera canvases; within a canvas the
//    last-drawn node first. With no interface node there, a world object: the topmost
//    collider under the pointer (on the ground plane) whose own node has a PointerHandler;
//  - each event goes to the nearest node, from the one hit up the hierarchy, with a handler
//    for that event (world objects: their own node only);
//  - every down gets exactly one up, and a release's up comes before its click;
//  - a click needs the release over the same click handler the press found: sliding off
//    gives none;
//  - a drag starts once the pointer is more than dragThreshold canvas units from its press;
//    from then on it is no click, and a pressed handler that is not the dragged one gets its
//    up at once (a button in a scroll view lets go when the list starts to move);
//  - each pointer (mouse, every finger) is followed on its own.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/platform/input.h"
#include "engine/scene/node.h"
#include "engine/ui/pointer.h"

namespace eng {

class Canvas;
class Input;
class InputField;
class KeyBinding;
class Node;
class Scene;

class EventSystem {
public:
    // Adds its frame-start hook to the scene and sets itself as the scene's EventSystem
    // service. Destroy it before the scene (its hook then does nothing); it must not outlive
    // the scene, whose service it clears as it goes.
    explicit EventSystem(Scene& scene);
    ~EventSystem();
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    float dragThreshold = 10;  // canvas units: 10 screen pixels at 1280x720

    // What the hook runs: the input service's events since the last call, in order.
    void process();

    // Escape: the newest handler first, until one returns true (it dealt with it). Dialogs add
    // one when they open and remove it when they close.
    int addBackHandler(std::function<bool()> handler);
    void removeBackHandler(int id);

    // Keyboard focus; a tap that is not on the focused field ends it.
    InputField* focused() const;
    void setFocus(InputField* field);
    // The platform shows the on-screen keyboard (or starts text input) while this is true.
    bool wantsTextInput() const { return focused() != nullptr; }

    // Whether a pointer is down on an interface node (the game ignores it on the battlefield).
    bool pointerOverInterface(int pointer) const;
    // The topmost interface node under a screen point (canvases laid out first), or nothing.
    Node* raycastInterface(Vec2 screen);
    // The same for many points at once, laying the canvases out once: what a finger at each
    // point would press (a tool that reads a whole screen asks this for every button).
    std::vector<Node*> raycastInterface(const std::vector<Vec2>& screenPoints);

    // Ends every held pointer without clicks (the app lost focus, the scene changes).
    void cancelAll();

    // Pointers that keys press: kKeyPointers + the key's number; the stick's is kKeyPointers.
    static constexpr int kKeyPointers = 1000;
    // The control the focus frame is on (arrows and the d-pad walk it, Enter and A press it),
    // or nothing. A pointer's press takes the frame away.
    Node* keyFocus() const { return keyFocus_.get(); }
    void setKeyFocus(Node* control);
    // The window lost the player (another window in front, minimised, the page hidden: false)
    // or has them back (true). Held pointers and keys end without clicks first.
    Listeners<bool> onWindowFocus;
    bool windowFocused() const { return windowFocused_; }
    // A game controller is being played with: its left stick moved out of the dead zone or one
    // of its buttons was pressed, and the mouse or a finger has not been used since. Listeners
    // hear each change (a screen can show an on-screen stick for the controller's stick to steer).
    bool controllerInUse() const { return controllerInUse_; }
    Listeners<bool> onControllerInUse;

private:
    struct Hit {
        Handle<Node> node;
        bool world = false;
        Vec2 worldPoint{};
    };
    struct PointerState {
        Vec2 position{}, pressPosition{};
        Hit press;
        Handle<Node> downTarget, clickTarget, dragTarget;
        bool dragging = false;
        bool clickable = true;
        bool immediate = false;
    };

    Hit hitTest(Vec2 screen);
    Hit hitTest(Vec2 screen, const std::vector<Canvas*>& canvasesInHitOrder);
    std::vector<Canvas*> layoutCanvases();
    Vec2 screenSize() const;
    float canvasScale() const;
    Node* handlerNode(const Hit& hit, unsigned event) const;
    void send(Node* target, unsigned event, PointerEventData& data);
    PointerEventData eventData(int pointer, const PointerState& s, Vec2 delta,
                               const Hit* current) const;
    void pointerDown(int pointer, Vec2 at);
    void pointerMove(int pointer, Vec2 at);
    void pointerUp(int pointer, Vec2 at, bool cancelled);
    // Escape's first takers: the focused field, then the back handlers. True when one took it.
    bool back();

    // Keys and controller buttons (event_system_keys.cpp).
    void keyDown(Key key, const std::string& text);
    void keyUp(Key key);
    void padAxis(PadAxis axis, float value);
    void windowFocus(bool has);
    void noteController(bool inUse);
    bool pressBound(Key key);
    // The stick follows the held direction keys and the left stick; false when no stick is
    // there to take them.
    bool steerStick();
    KeyBinding* reachableStick(const std::vector<Canvas*>& canvases);
    void moveKeyFocus(Vec2 direction);
    std::vector<Node*> focusCandidates(const std::vector<Canvas*>& canvases);
    void dropUnreachableKeyFocus();
    bool reaches(const Node& n, Vec2 at, const std::vector<Canvas*>& canvases);
    // The node's centre and size in screen pixels, as last laid out.
    std::optional<Rect> screenRect(const Node& n) const;
    void showFocusFrame();

    std::set<Key> stickKeys_;   // direction keys the stick took
    Vec2 stickAxes_{};          // the controller's left stick
    bool stickHeld_ = false;
    Vec2 stickCentre_{};
    float stickReach_ = 0;
    Vec2 stickAt_{};
    std::map<Key, Vec2> keyPresses_;  // keys holding a control down, and where
    Vec2 mouse_{};                    // where the mouse last was
    Handle<Node> keyFocus_, focusFrame_;
    bool windowFocused_ = true;
    bool controllerInUse_ = false;

    Scene& scene_;
    std::shared_ptr<bool> alive_;
    std::map<int, PointerState> pointers_;
    Handle<InputField> focused_;
    struct BackHandler {
        int id;
        std::function<bool()> handler;
    };
    std::vector<BackHandler> backHandlers_;
    int lastBackId_ = 0;
};

}  // namespace eng
