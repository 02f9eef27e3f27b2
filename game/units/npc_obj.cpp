/*
 * Runs one friendly figure: its rig, its strolls around a home point and the interface nodes that
 * follow it. initNPC comes first, because it stores the controller and fills the handles that the
 * other methods read. From then on update() sets the depth, moves the interface to the figure's
 * anchors, and either walks towards _goalPos or counts idle time. advanceIdle and doMove hand over
 * to each other through _playerState. The rig and the interface nodes are held by handle and
 * checked at use, so one that is missing or gone is skipped.
 */
#include "game/units/npc_obj.h"

#include <cmath>
#include <map>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/render/sprite_renderer.h"
#include "engine/rig/rig.h"
#include "engine/scene/fields.h"
#include "engine/scene/scene.h"
#include "engine/time/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/core/tools.h"
#include "game/units/enemy_obj.h"

namespace game {

namespace {

constexpr float kFadeSeconds = 0.5f;

// The handle gives null once its node is gone, and a node already waiting for destruction is left
// alone, so a bubble's timer and destroyed() can both ask for the same node.
void destroyIfAlive(const eng::Handle<eng::Node>& n) {
    if (eng::Node* node = n.get(); node && !node->destroyPending()) node->scene()->destroy(*node);
}

// Passes null through, so callers can hand over a looked-up child or a handle's node unchecked.
eng::Label* labelIn(eng::Node* n) {
    return n ? n->getComponentInChildren<eng::Label>(true) : nullptr;
}

// The id also completes the text keys npcName and npcTouchBubble, so a new kind needs those
// strings as well as a row here. The map's ordering puts kinds() in id order.
const std::map<int, const char*> kRigs = {
    {0, "gabriel"},
    {1, "raphael"},
    {2, "michael"},
    {3, "uriel"},
    {4, "architect"},
    {5, "businessman"},
    {6, "teacher"},
    {7, "future"},
    {8, "hellGuider"},
    {9, "weather"},
    {100, "believer_enemy"},
    {101, "architect_enemy"},
    {102, "teacher_enemy"},
    {103, "future_enemy"},
    {104, "transport_enemy"},
    {105, "spy_enemy"},
    {106, "weather_enemy"},
    {200, "architect_kangkai"},
    {201, "believer_kangkai"},
    {202, "transport_kangkai"},
    {203, "believer_linse"},
    {204, "transport_linse"},
};

}  // namespace

std::vector<int> npcObj::kinds() {
    std::vector<int> ids;
    for (const auto& [id, rig] : kRigs) ids.push_back(id);
    return ids;
}

std::string npcObj::rigPath(int id) {
    const auto found = kRigs.find(id);
    return found == kRigs.end() ? std::string{} : std::string("Rigmo/Rigmo_Units/") + found->second;
}

// gc is not visited, so a figure filled through these fields still needs initNPC to get its
// controller.
void npcObj::fields(eng::FieldVisitor& f) {
    f("id", id);
    f("index", index);
    f("_prefabs", _prefabs);
    f("moveSpeed", moveSpeed);
    f("_playerState", _playerState);
    f("_goalPos", _goalPos);
    f("nameNode", nameNode);
    f("buttonNode", buttonNode);
    f("touchBubble", touchBubble);
    f("bubbleNode", bubbleNode);
    f("pointed", pointed);
    f("startPos", startPos);
    f("costData", costData);
    f("idleTime", idleTime);
}

void npcObj::initNPC(int _id, int _index, gameControl* _gc, noFunctionCallBack callBack,
                     int _costData) {
    gc = _gc;
    id = _id;
    index = _index;
    costData = _costData;
    moveSpeed = 2;
    Tools* tools = gc ? gc->tools : nullptr;
    if (!tools) return;

    const std::string rig = rigPath(id);
    // An unknown id is logged and setup goes on: _prefabs stays empty, and the figure still gets
    // its interface.
    if (rig.empty()) eng::log::error("initNPC: no ally of kind ", id);
    if (eng::Node* look = rig.empty() ? nullptr
                                      : tools->setAObject(tools->loadResource(rig), node(),
                                                          node().position().xy()))
        if (auto* r = look->getComponent<eng::Rig>()) _prefabs = r->handleAs<eng::Rig>();
    node().setLocalScale({2, 2, 0});

    if (eng::Node* parent = gc->npcParent.get()) {
        if (eng::Node* label =
                tools->setAObject(tools->loadPrefab("npcNameText"), *parent, {0, 0})) {
            if (eng::Label* text = labelIn(label))
                text->setText(tools->getLocalString("npcName" + std::to_string(id)));
            nameNode = label->handle();
        }
        if (eng::Node* button =
                tools->setAObject(tools->loadPrefab("npcButton"), *parent, {0, 0})) {
            if (eng::Label* text = labelIn(button->child("text")))
                text->setText(tools->getLocalString("communication"));
            // The listener holds copies of tools and callBack and not the figure itself, so a
            // click does not reach into the component.
            if (auto* b = button->getComponent<eng::Button>())
                b->addListener([tools, callBack] {
                    tools->playAudio("click");
                    if (callBack) callBack();
                });
            button->setLocalScale({0.8f, 0.8f, 0});
            button->setActive(false);
            buttonNode = button->handle();
        }
    }
    followInterface();
    changePointed(false);
    // Strolls are measured from here, so the node must stand at its home before initNPC is called.
    startPos = node().position().xy();
    // A random start of about 1 to 3 seconds keeps figures made together from strolling in step.
    // With the 4 to 6 second threshold, the first stroll comes roughly 1 to 5 seconds from now.
    idleTime = static_cast<float>(scene().random().range(100, 300)) / 100;
}

void npcObj::changePointed(bool p) {
    pointed = p;
    if (p) {
        Tools* tools = gc ? gc->tools : nullptr;
        eng::Node* parent = gc ? gc->npcParent.get() : nullptr;
        // Selecting a figure that is already selected keeps its bubble; a second one would
        // overwrite the handle and leave the first on screen.
        if (tools && parent && !touchBubble) {
            const std::vector<std::string> keys{"{cost}"};
            const std::vector<std::string> values{std::to_string(costData)};
            const std::string offer =
                tools->getLocalString("npcTouchBubble" + std::to_string(id), &keys, &values);
            if (eng::Node* b = tools->showBubble(offer, *parent, false)) touchBubble = b->handle();
        }
        if (eng::Node* button = buttonNode.get()) button->setActive(true);
        followInterface();
    } else {
        destroyIfAlive(touchBubble);
        // Emptied at once, because the guard above tests this handle and the next selection has to
        // make a new bubble.
        touchBubble.reset();
        if (eng::Node* button = buttonNode.get()) button->setActive(false);
    }
}

// Only the looks fade: no node is destroyed here, and the offer's bubble and button are left to
// changePointed(false).
void npcObj::fadeAll() {
    if (eng::Rig* rig = _prefabs.get()) eng::tween::fade(*rig, 0, kFadeSeconds);
    // The ring under the feet is not one of the rig's posed parts, so it fades on its own.
    for (auto* sprite : node().getComponentsInChildren<eng::SpriteRenderer>(true))
        if (sprite->node().name() == "circle") eng::tween::fade(*sprite, 0, kFadeSeconds);
    if (eng::Label* name = labelIn(nameNode.get())) eng::tween::fade(*name, 0, kFadeSeconds);
    for (const auto& b : bubbleNode) {
        eng::Node* bubble = b.get();
        if (!bubble) continue;
        auto* group = bubble->getComponent<eng::CanvasGroup>();
        if (!group) group = &bubble->addComponent<eng::CanvasGroup>();
        eng::tween::fade(*group, 0, kFadeSeconds);
    }
}

void npcObj::setABubbleNode(const std::string& dialog, float time) {
    Tools* tools = gc ? gc->tools : nullptr;
    eng::Node* parent = gc ? gc->npcParent.get() : nullptr;
    eng::Node* bubble = tools && parent ? tools->showBubble(dialog, *parent, false) : nullptr;
    if (!bubble) return;
    bubbleNode.push_back(bubble->handle());
    // Placed now, so the bubble does not wait for the next update to reach the figure's head.
    placeAt(bubble, "node_bubble");
    startRoutine(dropBubbleAfter(bubble->handle(), time));
}

// Takes the handle by value, as the bubble may be destroyed with the figure's interface before the
// wait ends.
eng::Routine npcObj::dropBubbleAfter(eng::Handle<eng::Node> bubble, float time) {
    co_await eng::wait(time);
    destroyIfAlive(bubble);
}

void npcObj::update() {
    const eng::Vec3 p = node().position();
    node().setPosition({p.x, p.y, node().localPosition().y * 0.01f});
    // The world pass sorts by order, so the figure is given one from its height as enemies are.
    if (auto* group = node().getComponentInChildren<eng::SortingGroup>(true))
        group->sortingOrder =
            kDepthOrderBase - static_cast<int>(std::lround(p.y * kDepthOrderPerUnit));
    followInterface();
    if (_playerState == PlayerState::move)
        doMove();
    else
        advanceIdle(deltaTime());
}

void npcObj::advanceIdle(float dt) {
    idleTime += dt;
    eng::Rng& random = scene().random();
    // Drawn anew on every call, so the wait is a growing chance and not a fixed time: under 4 s
    // never, at 4.2 s about one draw in ten, past 6 s certain.
    const float threshold = static_cast<float>(random.range(400, 600)) / 100;
    if (idleTime < threshold) return;
    idleTime = 0;
    const float i = static_cast<float>(random.range(-200, 200)) / 100;
    const float j = static_cast<float>(random.range(-100, 100)) / 100;
    // The offset is added to the home point, not to the present position, so repeated strolls stay
    // within about 2 units sideways and 1 up or down of home.
    setMovePos(startPos + eng::Vec2{i, j}, moveSpeed);
}

// Takes a walking step but leaves the idle clock alone. update() takes the same step, so calling
// both in one frame moves the figure twice.
void npcObj::AI() {
    if (_playerState == PlayerState::move) doMove();
}

void npcObj::doMove() {
    const eng::Vec3 at = node().position();
    const eng::Vec2 to{_goalPos.x - at.x, _goalPos.y - at.y};
    const float distance = std::sqrt(to.x * to.x + to.y * to.y);
    // The tolerance ends the walk without an exact hit, and returning here keeps the division
    // below away from zero. At speed 2 and 60 frames a second a step is about 0.033, well inside
    // it.
    if (distance <= 0.1f) {
        if (eng::Rig* rig = _prefabs.get()) rig->play("idle");
        _playerState = PlayerState::idle;
        return;
    }
    const float step = moveSpeed * deltaTime();
    const eng::Vec2 d{to.x / distance, to.y / distance};
    node().setPosition({at.x + d.x * step, at.y + d.y * step, at.z});
    // A purely vertical walk keeps the last facing.
    if (eng::Rig* rig = _prefabs.get(); rig && d.x != 0) rig->setFacingRight(d.x > 0);
}

// Replaces a walk in progress. The speed is kept too: later strolls reuse it, since advanceIdle
// passes moveSpeed back in.
void npcObj::setMovePos(eng::Vec2 _pos, float _moveSpeed) {
    moveSpeed = _moveSpeed;
    _goalPos = {_pos.x, _pos.y, 0};
    _playerState = PlayerState::move;
    if (eng::Rig* rig = _prefabs.get()) rig->play("run");
}

void npcObj::placeAt(eng::Node* ui, const char* anchor) {
    if (ui) ui->setAnchoredPosition(worldToInterface(node(), anchorOf(node(), anchor)));
}

void npcObj::followInterface() {
    placeAt(nameNode.get(), "node_name");
    placeAt(buttonNode.get(), "node_button");
    // Bubbles whose time ran out leave dead handles behind; they are dropped here so the list does
    // not grow with each line spoken.
    std::erase_if(bubbleNode, [](const eng::Handle<eng::Node>& b) { return !b; });
    for (const auto& b : bubbleNode) placeAt(b.get(), "node_bubble");
    placeAt(touchBubble.get(), "node_bubble");
}

void npcObj::destroyed() {
    for (const auto* n : {&nameNode, &buttonNode, &touchBubble}) destroyIfAlive(*n);
    for (const auto& b : bubbleNode) destroyIfAlive(b);
}

}  // namespace game
