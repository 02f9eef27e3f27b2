#include "game/units/run_npc_control.h"

#include <string>

#include "engine/platform/input.h"
#include "engine/render/camera.h"
#include "engine/rig/rig.h"
#include "engine/scene/fields.h"
#include "engine/scene/scene.h"
#include "engine/time/tween.h"
#include "engine/ui/canvas.h"
#include "game/core/tools.h"
#include "game/home/walker_pairs.h"

namespace game {

namespace {

constexpr float kArrived = 0.1f;
constexpr float kStrongTalkAfter = 3;
constexpr float kWeakTalkAfter = 4;
constexpr float kStrongBubbleFor = 2.5f;
constexpr float kWeakBubbleFor = 1.5f;
constexpr float kBubbleShrink = 0.3f;
const eng::Vec3 kBubbleAbove{0, 1, 0};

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
    const eng::Vec2 at = here + way / length * (kSpeed * dt);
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
    eng::Node* parent = sc ? walkerBubbleContainer(*sc) : nullptr;
    if (!tools || !parent) return;
    const std::string key = (strong ? "runNPCTalkBubbleStrong" : "runNPCTalkBubbleWeak") + std::to_string(talkGroup);
    // The tail of the bubble points back at the speaker, who runs on ahead of it.
    const bool mirror = strong ? _goalPos.x > 0 : _goalPos.x < 0;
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

void runNPCControl::bubbleFollowsWalker() {
    eng::Node* b = bubble.get();
    if (!b) return;
    const auto* input = scene().service<eng::Input>();
    const auto* camera = scene().service<eng::Camera>();
    const auto* ui = b->getComponent<eng::UiBehaviour>();
    const eng::Canvas* canvas = ui ? ui->canvas() : nullptr;
    if (!input || !camera || !canvas) return;
    const eng::Vec2 screen = input->screenSize();
    const eng::Vec3 point = camera->worldToScreen(node().position() + kBubbleAbove, screen);
    // The bubble container fills the screen, so the bubble's anchor is the screen's middle.
    b->setAnchoredPosition(canvas->screenToCanvas(point.xy()) - canvas->screenToCanvas(screen / 2));
}

}  // namespace game
