// A walker of the home screen: a figure that runs across to the far edge, says its one line in
// a speech bubble on the way if it leads its side, and is gone when it gets there.
#pragma once

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/node.h"

namespace game {

class startControl;

class runNPCControl : public eng::Component {
public:
    static constexpr const char* kTypeName = "runNPCControl";

    // Walkers leave at this distance from the middle: the home camera shows 21.3 units either
    // side, and a boss at its chase size is 4.3 units wide to each side of its feet.
    static constexpr float kExitX = 26;
    // World units per second: a crossing takes about nine seconds.
    static constexpr float kSpeed = 6;

    void fields(eng::FieldVisitor& f) override;
    void created() override;
    void update() override;
    void destroyed() override;

    // `_captain` decides whether it speaks; `_talkGroup` which line; `_strong` which line set
    // and how soon. The goal is the far edge at the walker's own height.
    void initNPC(bool _self, bool _strong, startControl* _sc, int _talkGroup, bool _captain);

    bool isSelf() const { return self; }
    bool isStrong() const { return strong; }
    bool isCaptain() const { return captain; }
    int group() const { return talkGroup; }
    eng::Vec3 goal() const { return _goalPos; }
    eng::Node* bubbleNode() const { return bubble.get(); }

private:
    bool self = false;
    bool strong = false;
    bool captain = false;
    eng::Vec3 _goalPos{0, 0, 0};
    startControl* sc = nullptr;
    int talkGroup = 0;

public:
    float talkCount = 0;
    float destroyCount = 0;

private:
    eng::Handle<eng::Node> bubble;
    bool bubbleMirrored = false;

    void runTowardsGoal(float dt);
    // True once the line has been spoken; a walker that does not speak never gets there.
    bool talk(float dt);
    void shrinkBubbleLater(float dt);
    void sayLine();
    void bubbleFollowsWalker();
    eng::Vec3 bubbleAnchor() const;
};

}  // namespace game
