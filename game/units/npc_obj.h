// A friendly figure between waves: it stands at its home point, strolls a little, shows its
// name, and while the player has it selected its offer in a bubble and a button to buy it. What
// the offer does is the battle controller's (`gameControl::setNPCGroup`); the figure only holds
// its looks, its interface and the purchase action it was given.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/node.h"
#include "engine/time/routine.h"

namespace eng {
class Rig;
}

namespace game {

class gameControl;
class statueObj;

class npcObj : public eng::Component {
public:
    static constexpr const char* kTypeName = "npcObj";

    enum class PlayerState { idle = 0, move = 1 };
    using noFunctionCallBack = std::function<void()>;

    int id = 0;
    int index = 0;
    gameControl* gc = nullptr;
    eng::Handle<eng::Rig> _prefabs;
    float moveSpeed = 0;
    PlayerState _playerState = PlayerState::idle;
    eng::Vec3 _goalPos{};
    eng::Handle<eng::Node> nameNode;
    eng::Handle<eng::Node> buttonNode;
    eng::Handle<eng::Node> touchBubble;
    std::vector<eng::Handle<eng::Node>> bubbleNode;
    noFunctionCallBack buttonCall;
    bool pointed = false;
    eng::Vec2 startPos{};
    int costData = 0;
    float idleTime = 0;

    void fields(eng::FieldVisitor& f) override;
    void update() override;
    // The figure's interface lives under the battle's interface, not under the figure, so it
    // goes with the figure here: a retired figure leaves no invisible label behind.
    void destroyed() override;

    // Sets the figure up as kind `_id` in slot `_index`: its rig, size, name label and hidden
    // talk button, which runs `callBack`; `_costData` is the price its offer names.
    void initNPC(int _id, int _index, gameControl* _gc, noFunctionCallBack callBack, int _costData);
    // Selected: the offer's bubble and the talk button show; deselected: both go.
    void changePointed(bool p);
    // Fades the figure, its name and its speech bubbles out over 0.5 s.
    void fadeAll();
    // The figure says `dialog` for `time` seconds.
    void setABubbleNode(const std::string& dialog, float time);
    void AI();
    void doMove();
    void setMovePos(eng::Vec2 _pos, float _moveSpeed);

    // The character template of each kind ("Rigmo/Rigmo_Units/..."); empty for an unknown id.
    static std::string rigPath(int id);
    // Every kind the offer can place, in id order.
    static std::vector<int> kinds();

private:
    [[maybe_unused]] statueObj* target = nullptr;

    void followInterface();
    void placeAt(eng::Node* ui, const char* anchor);
    void advanceIdle(float dt);
    eng::Routine dropBubbleAfter(eng::Handle<eng::Node> bubble, float time);
};

}  // namespace game
