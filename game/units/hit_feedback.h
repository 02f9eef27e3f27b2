// How a unit shows that a hit landed, without a number: its figure flashes white for two
// frames, and a heavy hit knocks the drawn figure back a few art pixels before it settles.
// Both are drawn only (SpriteRenderer::flash and drawShift): where the unit stands, its
// collider and the battle's state do not move. Enemies and the statue carry one, made on
// their first hit.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace eng {
class Node;
}

namespace game {

class hitFeedback : public eng::Component {
public:
    static constexpr const char* kTypeName = "hitFeedback";

    static constexpr float kFlashSeconds = 2.0f / 60;  // two frames at 60 a second
    static constexpr float kKnockDistance = 0.3f;      // three art pixels
    static constexpr float kKnockSeconds = 0.15f;      // back in place after this

    // The unit's own, added on first use.
    static hitFeedback& of(eng::Node& unit);

    // White from now for kFlashSeconds; a hit during a flash lengthens it.
    void flash();
    // The figure jumps kKnockDistance along `away` (from the blow to the unit; its length does
    // not matter) and eases back; a knock during a knock starts it again.
    void knock(eng::Vec2 away);

    bool flashing() const { return flashing_; }
    // How far the figure is drawn off its place now.
    eng::Vec2 shift() const { return shift_; }

private:
    eng::Routine whiteFlash();
    eng::Routine knockAndSettle();
    void paintWhite(float share);
    void drawShifted(eng::Vec2 shift);
    double now() const;

    double flashUntil_ = 0;
    bool flashing_ = false;
    double knockFrom_ = 0;
    eng::Vec2 knockAway_{};
    bool knocking_ = false;
    eng::Vec2 shift_{};
};

}  // namespace game
