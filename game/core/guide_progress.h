// What the tutorial needs of the player's progress: the home controller, which owns it,
// implements it on the "startGame" node.
#pragma once

namespace game {

class GuideProgress {
public:
    virtual ~GuideProgress() = default;
    // The tutorial reached a step that records progress: store `step` (2 or 3) as done so far.
    virtual void setGuideStep(int step) = 0;
};

}  // namespace game
