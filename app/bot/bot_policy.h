// How the bot plays: what it presses, given what is on the screen. A few knobs tune it; the
// rules are the ones a plain but attentive player follows:
//  - the tutorial, talk boxes, dialogs and announcements: the button that moves on;
//  - the field: the common attack whenever its bar holds an attack, at the densest group of
//    soldiers, the ones near the statue counted double (beside them when a button lies over
//    them); a charged hand skill at the same group
//    once enough soldiers are there (its preview dragged onto them); a weather switched on when the field is crowded and its bar
//    is full, off again when the field is nearly empty;
//  - a skill choice: the first card of the kind it likes best (knob `cardKinds`), experience
//    last; never a reroll, a skip only when no card can be taken;
//  - an ally offer: once per offer, each figure is looked at and bought if the game lets it,
//    then on to the next wave;
//  - the revival offer: yes; a video: watched to the end;
//  - home: the cheapest talent it can afford, again and again, then the start button;
//  - with `useStick`: the stick switched on in the settings once, and the common attack aimed by
//    holding the stick toward the group while a second finger taps the attack button.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/bot/hands.h"
#include "app/bot/screen_view.h"
#include "engine/core/random.h"

namespace bot {

struct BotKnobs {
    int reactionFrames = 6;          // frames between two looks at the screen (0.1 s)
    float groupRadius = 120;         // screen pixels: soldiers this close count as one group
    float guardRadius = 360;         // screen pixels around the statue where soldiers count double
    float attackFill = 0.1f;         // the attack bar's fill that holds one attack
    int handSkillCrowd = 3;          // soldiers in the group before a hand skill is spent on it
    int markedWeight = 3;            // a named soldier (elite, boss) counts as this many
    // Hand skills that look after the statue (known by their icons) are kept until its health
    // bar is under this share; the others go at the soldiers.
    std::array<std::string, 2> statueCareIcons{"skillHeal", "skillShield"};
    float statueCareBelow = 0.6f;
    int weatherCrowd = 8;            // soldiers on the field before a weather is switched on
    int weatherCalm = 1;             // at most this many left and a weather goes off again
                                     // (a named soldier on the field keeps weathers on)
    float aimJitter = 12;            // screen pixels a tap lands off the aimed point
    int aimFrames = 8;               // frames a hand skill's preview is dragged onto its group
    // Card kinds by their type mark, most liked first.
    std::array<std::string, 4> cardKinds{"statueSkill", "mission0", "blessIcon", "cup"};
    bool buyTalents = true;
    bool buyAllies = true;           // look at every figure of an offer and buy what the game allows
    // Play with the on-screen stick: switched on in the settings, the common attack aimed by
    // holding the stick toward the group and fired with the attack button by a second finger.
    bool useStick = false;
    int stickFrames = 12;            // frames the stick is held for one attack
    int stickAimFrames = 5;          // frames the knob takes to reach its aim
};

class BotPolicy {
public:
    BotPolicy(BotKnobs knobs, std::uint32_t seed);

    // The next gestures (a second finger's with the first, or none when there is nothing worth
    // doing now).
    std::vector<Gesture> decide(const ScreenView& view);
    const BotKnobs& knobs() const { return knobs_; }

private:
    std::optional<Gesture> decideOne(const ScreenView& view);
    std::optional<Gesture> answerModal(const ScreenView& view);
    std::optional<Gesture> setUpStick(const ScreenView& view);
    std::optional<Gesture> attackWithStick(const ScreenView& view, eng::Vec2 target);
    std::optional<Gesture> playHome(const ScreenView& view);
    std::optional<Gesture> pickCard(const ScreenView& view);
    std::optional<Gesture> visitAllies(const ScreenView& view);
    std::optional<Gesture> buyTalent(const ScreenView& view);
    std::optional<Gesture> fight(const ScreenView& view);
    std::optional<Gesture> useHandSkill(const ScreenView& view, int groupWeight) const;
    bool caresForTheStatue(const Pressable& skill) const;
    std::optional<Gesture> switchWeather(const ScreenView& view);
    // The densest group's centre and its weight (soldiers, near ones double).
    std::optional<std::pair<eng::Vec2, int>> densestGroup(const ScreenView& view) const;
    Gesture tapNear(const ScreenView& view, eng::Vec2 at);
    // The point itself, or the nearest beside it that a tap reaches the field from.
    eng::Vec2 onTheField(const ScreenView& view, eng::Vec2 at) const;

    BotKnobs knobs_;
    eng::Rng random_;
    bool talentsDone_ = false;     // this visit home
    bool talentsOpened_ = false;
    bool handSkillArmed_ = false;
    int allyStep_ = 0;             // figures looked at in this offer
    bool offerOpen_ = false;
    bool stickSetUp_ = false;
    std::optional<Gesture> secondFinger_;  // played with the gesture decided with it
};

}  // namespace bot
