#include "game/units/run_npc_control.h"

#include <algorithm>
#include <string>

#include "engine/platform/input.h"
#include "engine/rig/rig.h"
#include "engine/scene/fields.h"
#include "engine/scene/scene.h"
#include "engine/time/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/interface_scale.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "game/units/enemy_obj.h"

namespace game {

namespace {

constexpr float kArrived = 0.1f;
constexpr float kStrongTalkAfter = 3;
constexpr float kWeakTalkAfter = 4;
constexpr float kStrongBubbleFor = 2.5f;
constexpr float kWeakBubbleFor = 1.5f;
constexpr float kBubbleShrink = 0.3f;
// Above the feet, for a figure without its own bubble anchor.
const eng::Vec3 kBubbleAbove{0, 2, 0};
// Interface units from the bubble's edge to the tip of its tail.
constexpr float kTailTip = 6;
constexpr float kScreenMargin = 8;

// Depth first, so a group of riders speaks from its first rider's head.
const eng::Node* findInSubtree(const eng::Node& node, const std::string& name) {
    for (const auto& child : node.children()) {
        if (child->name() == name) return child.get();
        if (const eng::Node* found = findInSubtree(*child, name)) return found;
    }
    return nullptr;
}

// Bubbles stay under the game's title (a boss's line then sits on its own chest), or under the
// top of the screen where the home screen has no title.
float ceilingOfBubbles(const eng::Node& bubble, float halfHeight) {
    const eng::Node* parent = bubble.parent();
    const eng::Node* home = parent ? parent->parent() : nullptr;
    const eng::Node* title = home ? home->child("title") : nullptr;
    const auto* canvas = title ? title->getComponentInParent<eng::Canvas>() : nullptr;
    const eng::UiPlacement* at = canvas && title->activeInHierarchy() ? canvas->placementOf(*title) : nullptr;
    if (!at) return halfHeight;
    const float bottom = at->toCanvas.apply({at->rect.x, at->rect.y}).y - halfHeight;
    return std::min(bottom, halfHeight);
}

}  // namespace

void runNPCControl::fields(eng::FieldVisitor& f) {
    f("talkCount", talkCount);
    f("destroyCount", destroyCount);
}

void runNPCControl::created() {
    // A group (the four riders) has no rig of its own: every rider runs.
    for (eng::Rig* rig : node().getComponentsInChildren<eng::Rig>(true)) rig->play("run");
}

void runNPCControl::initNPC(bool _self, bool _strong, startControl* _sc, int _talkGroup, bool _captain) {
    self = _self;
    strong = _strong;
    sc = _sc;
    talkGroup = _talkGroup;
    captain = _captain;
    const eng::Vec3 here = node().position();
    _goalPos = {here.x > 0 ? -kExitX : kExitX, here.y, 0};
}

void runNPCControl::update() {
    const float dt = deltaTime();
    if (eng::distance(node().position().xy(), _goalPos.xy()) < kArrived) {
        scene().destroy(node());
        return;
    }
    runTowardsGoal(dt);
    if (talk(dt)) shrinkBubbleLater(dt);
    bubbleFollowsWalker();
}

void runNPCControl::destroyed() {
    if (eng::Node* b = bubble.get()) scene().destroy(*b);
}

void runNPCControl::runTowardsGoal(float dt) {
    const eng::Vec2 here = node().position().xy();
    const eng::Vec2 way = _goalPos.xy() - here;
    const float length = way.length();
    if (length <= 0) return;
    // Never past the goal, so a long frame still lands on it.
    const float step = std::min(kSpeed * dt, length);
    const eng::Vec2 at = here + way / length * step;
    node().setPosition({at.x, at.y, node().position().z});
}

bool runNPCControl::talk(float dt) {
    if (talkCount == -1) return true;
    if (!captain) return false;
    talkCount += dt;
    if (talkCount > (strong ? kStrongTalkAfter : kWeakTalkAfter)) {
        talkCount = -1;
        sayLine();
    }
    return false;
}

void runNPCControl::sayLine() {
    Tools* tools = Tools::tools;
    eng::Node* parent = sc ? sc->runNPCBubbleContainer.get() : nullptr;
    if (!tools || !parent) return;
    const std::string key = (strong ? "runNPCTalkBubbleStrong" : "runNPCTalkBubbleWeak") + std::to_string(talkGroup);
    // The tail of the bubble points back at the speaker's side: the chaser shouts forward,
    // the one who flees calls back over a shoulder.
    const bool mirror = strong ? _goalPos.x > 0 : _goalPos.x < 0;
    bubbleMirrored = mirror;
    if (eng::Node* b = tools->showBubble(tools->getLocalString(key), *parent, mirror)) bubble = b->handle();
    bubbleFollowsWalker();
}

void runNPCControl::shrinkBubbleLater(float dt) {
    if (destroyCount == -1) return;
    destroyCount += dt;
    if (destroyCount <= (strong ? kStrongBubbleFor : kWeakBubbleFor)) return;
    destroyCount = -1;
    if (eng::Node* b = bubble.get()) eng::tween::scale(*b, {0, 0, 0}, kBubbleShrink);
}

eng::Vec3 runNPCControl::bubbleAnchor() const {
    // The figure's template knows where its head is (a boss's is far higher than a soldier's).
    // A walker carries neither bar nor name, so its bubble takes the bar's place on the head.
    if (const eng::Node* anchor = findInSubtree(node(), "node_blood")) return anchor->position();
    return node().position() + kBubbleAbove;
}

void runNPCControl::bubbleFollowsWalker() {
    eng::Node* b = bubble.get();
    if (!b) return;
    const eng::Vec2 head = worldToInterface(node(), bubbleAnchor());
    // The bubble's tail sits at its lower left corner (lower right when mirrored): the bubble is
    // moved so the tail points at the head, and its body opens away from the other speaker.
    const eng::Vec2 size = b->rect().size;
    const float side = bubbleMirrored ? -1.0f : 1.0f;
    eng::Vec2 at{head.x + side * (size.x / 2 - kTailTip), head.y};
    // Kept on the screen, so a boss near the top still has its line read.
    const auto* input = scene().service<eng::Input>();
    const eng::Vec2 screen = input ? input->screenSize() : eng::Vec2{1280, 720};
    const float units = eng::canvasScaleFor(&scene(), screen);
    const float halfWidth = screen.x / units / 2;
    const float halfHeight = screen.y / units / 2;
    at.x = std::clamp(at.x, -halfWidth + size.x / 2, halfWidth - size.x / 2);
    at.y = std::min(at.y, ceilingOfBubbles(*b, halfHeight) - size.y - kScreenMargin);
    b->setAnchoredPosition(at);
}

}  // namespace game
