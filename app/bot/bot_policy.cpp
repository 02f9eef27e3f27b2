/*
 * Turns one look at the screen into the next gestures. decide() asks decideOne(), which lets open
 * panels answer first, then fights if a battle is on and otherwise works through the home screen.
 * Checks run in order and the first gesture found ends the look, so their order is their priority.
 * What must last between looks sits in flags and the ally step counter. A stick attack needs two
 * fingers, so it leaves its tap in secondFinger_, and decide() sends it along with the drag.
 */
#include "app/bot/bot_policy.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "engine/scene/node.h"
#include "engine/ui/image.h"

namespace bot {
namespace {

// A whole number shown by a label ("120"), if it shows one.
std::optional<int> numberShown(const eng::Node* n) {
    const std::string text = ScreenReader::textOf(n);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be the number: "120" gives 120, while "120/200" stops at the slash and
    // gives nothing. Empty text and a value too big for an int set ec and give nothing as well.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

float apart(eng::Vec2 a, eng::Vec2 b) {
    const eng::Vec2 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y);
}

}  // namespace

BotPolicy::BotPolicy(BotKnobs knobs, std::uint32_t seed) : knobs_(std::move(knobs)), random_(seed) {}

std::vector<Gesture> BotPolicy::decide(const ScreenView& view) {
    std::vector<Gesture> out;
    if (auto g = decideOne(view)) out.push_back(*g);
    // exchange empties the slot as it reads it, so the tap is not sent again with the next look's
    // gesture.
    if (secondFinger_) out.push_back(*std::exchange(secondFinger_, std::nullopt));
    return out;
}

std::optional<Gesture> BotPolicy::decideOne(const ScreenView& view) {
    if (auto g = answerModal(view)) return g;
    if (view.battle) {
        talentsDone_ = false;
        talentsOpened_ = false;
        return fight(view);
    }
    return playHome(view);
}

std::optional<Gesture> BotPolicy::answerModal(const ScreenView& view) {
    if (view.guide) {
        if (const Pressable* next = view.find("guideTalkButton")) return Gesture::tap(next->centre);
        if (const Pressable* lit = view.find("guideButton")) return Gesture::tap(lit->centre);
        return std::nullopt;  // a step that waits for the game
    }
    // A video plays to its end by itself; the game waits behind it, and so does the bot.
    if (view.shown("commonCanvas/advVideo")) return std::nullopt;
    if (const Pressable* next = view.find("talkNode", "next")) return Gesture::tap(next->centre);
    if (const Pressable* yes = view.find("askNode", "yes")) return Gesture::tap(yes->centre);
    if (const Pressable* home = view.find("endDarkBack", "backHome")) return Gesture::tap(home->centre);
    if (const Pressable* start = view.find("newWaveTipsNode", "startButton")) return Gesture::tap(start->centre);
    if (view.find("chooseSkill", "skill0") || view.find("chooseSkill", "jump")) return pickCard(view);
    for (const char* weather : {"weather0", "weather1", "weather2"})
        if (const Pressable* w = view.find("chooseWeather", weather)) return Gesture::tap(w->centre);
    if (const Pressable* start = view.find("chooseStartSkillNode", "start")) return Gesture::tap(start->centre);
    if (view.find("npcParent", "npcButton")) return visitAllies(view);
    offerOpen_ = false;
    if (view.find("talentNode", "close")) return buyTalent(view);
    // Has to come before the closing loop below, which would shut the settings before the stick is
    // on. Once stickSetUp_ is true, that loop closes them.
    if (knobs_.useStick && !stickSetUp_ && (view.find("setting", "rocker") || view.find("settingBattle", "rocker")))
        return setUpStick(view);
    // Panels the bot did not mean to open are closed again.
    for (const char* panel : {"achieveNode", "curseNode", "setting", "settingBattle"})
        if (const Pressable* close = view.find(panel, "close")) return Gesture::tap(close->centre);
    return std::nullopt;
}

std::optional<Gesture> BotPolicy::pickCard(const ScreenView& view) {
    // Kind is the outer loop, so liking beats position: with cup on skill0 and mission0 on skill2,
    // skill2 is taken.
    for (const std::string& kind : knobs_.cardKinds)
        for (const char* card : {"skill0", "skill1", "skill2"})
            if (const Pressable* p = view.find("chooseSkill", card))
                if (ScreenReader::spriteOf(p->node ? p->node->find("typeImage") : nullptr) == kind)
                    return Gesture::tap(p->centre);
    for (const char* card : {"skill0", "skill1", "skill2"})
        if (const Pressable* p = view.find("chooseSkill", card)) return Gesture::tap(p->centre);
    if (const Pressable* skip = view.find("chooseSkill", "jump")) return Gesture::tap(skip->centre);
    return std::nullopt;
}

std::optional<Gesture> BotPolicy::visitAllies(const ScreenView& view) {
    if (!offerOpen_) {
        offerOpen_ = true;
        allyStep_ = 0;
    }
    // The offer's way on sits in the lower right corner; a figure's own button floats by it.
    const Pressable* corner = nullptr;
    const Pressable* figureButton = nullptr;
    const eng::Vec2 lowerRight{view.screen.x, 0};
    for (const Pressable& p : view.pressables) {
        if (!p.named("npcButton") || !p.within("npcParent")) continue;
        // A button displaced from the corner becomes the figure's button, so with two of them the
        // result is the same whichever comes first in the list.
        if (!corner || apart(p.centre, lowerRight) < apart(corner->centre, lowerRight)) {
            if (corner) figureButton = corner;
            corner = &p;
        } else {
            figureButton = &p;
        }
    }
    // An even step taps figure allyStep_ / 2, the odd step after it taps that figure's button.
    // With three figures, steps 0, 2 and 4 look and 1, 3 and 5 buy; at 6 the index is 3, so the
    // corner button is tapped. If no figure button shows, the same look goes on to the next figure
    // or the corner.
    if (knobs_.buyAllies) {
        if (allyStep_ % 2 == 1) {
            ++allyStep_;
            if (figureButton) return Gesture::tap(figureButton->centre);
        }
        const std::size_t figure = static_cast<std::size_t>(allyStep_ / 2);
        if (figure < view.allies.size() && figure < 3) {
            ++allyStep_;
            return Gesture::tap(view.allies[figure]);
        }
    }
    return corner ? std::optional<Gesture>(Gesture::tap(corner->centre)) : std::nullopt;
}

std::optional<Gesture> BotPolicy::buyTalent(const ScreenView& view) {
    const Pressable* close = view.find("talentNode", "close");
    const eng::Node* panel = close && close->node ? close->node->parent() : nullptr;
    const std::optional<int> experience = numberShown(panel ? panel->find("expNum") : nullptr);
    const Pressable* cheapest = nullptr;
    int cheapestCost = 0;
    for (const Pressable& p : view.pressables) {
        if (!p.named("add") || !p.within("talentNode")) continue;
        const std::optional<int> cost = numberShown(p.node ? p.node->find("num") : nullptr);
        // A number that can't be read counts as out of reach. With 120 to spend and costs of 150,
        // 80 and 100, the 80 is tapped; of equal costs the first is kept.
        if (!cost || !experience || *cost > *experience) continue;
        if (!cheapest || *cost < cheapestCost) {
            cheapest = &p;
            cheapestCost = *cost;
        }
    }
    if (cheapest) return Gesture::tap(cheapest->centre);
    // Each purchase is followed by a fresh look, so this is reached when nothing more can be paid
    // for.
    talentsDone_ = true;
    return close ? std::optional<Gesture>(Gesture::tap(close->centre)) : std::nullopt;
}

std::optional<Gesture> BotPolicy::setUpStick(const ScreenView& view) {
    const char* panel = view.find("setting", "rocker") ? "setting" : "settingBattle";
    const Pressable* rocker = view.find(panel, "rocker");
    // The tap alone does not set the flag: a later look must find the switch on, so a tap that did
    // not take is repeated.
    if (rocker && !ScreenReader::toggleOn(rocker->node.get())) return Gesture::tap(rocker->centre);
    stickSetUp_ = true;
    const Pressable* close = view.find(panel, "close");
    return close ? std::optional<Gesture>(Gesture::tap(close->centre)) : std::nullopt;
}

std::optional<Gesture> BotPolicy::attackWithStick(const ScreenView& view, eng::Vec2 target) {
    const Pressable* attack = view.find("controlParent", "attackButton");
    if (!view.stickCentre || !attack) return std::nullopt;
    // The knob's offset in its pad is where the marker stands on the screen: the pad's centre
    // aims at the screen's centre, its edges at the screen's edges.
    const eng::Vec2 share{target.x / view.screen.x - 0.5f, target.y / view.screen.y - 0.5f};
    // share runs from -0.5 to 0.5 across the screen, so doubling it gives a part of the pad's half
    // size. A target at three quarters of the width has share 0.25 and moves the knob right by
    // half of stickHalf.x.
    const eng::Vec2 knob{view.stickCentre->x + share.x * 2 * view.stickHalf.x,
                         view.stickCentre->y + share.y * 2 * view.stickHalf.y};
    // With the default knobs the drag arrives at frame 5 and lets go at 12; this tap goes down at
    // 7 and up at 8, while the stick is held. It needs its own pointer, since gestures on one
    // pointer play one after the other.
    secondFinger_ = Gesture::tap(attack->centre).withPointer(1).after(knobs_.stickAimFrames + 2);
    return Gesture::drag(*view.stickCentre, knob, knobs_.stickFrames).arriving(knobs_.stickAimFrames);
}

std::optional<Gesture> BotPolicy::playHome(const ScreenView& view) {
    handSkillArmed_ = false;
    if (knobs_.useStick && !stickSetUp_)
        if (const Pressable* settings = view.find("homeCanvas", "settingButton")) return Gesture::tap(settings->centre);
    if (knobs_.buyTalents && !talentsDone_ && !talentsOpened_)
        if (const Pressable* talents = view.find("talentButton")) {
            // Set together with the tap, so that later looks go on to the start button. While the
            // panel is open, answerModal hands it to buyTalent before playHome is asked.
            talentsOpened_ = true;
            return Gesture::tap(talents->centre);
        }
    if (const Pressable* start = view.find("homeCanvas", "startButton")) return Gesture::tap(start->centre);
    return std::nullopt;
}

std::optional<std::pair<eng::Vec2, int>> BotPolicy::densestGroup(const ScreenView& view) const {
    // Soldiers that rise again while one of them stands (the riders): once one is down, the
    // weakest standing one is finished first, so that the rest follow before the first rises.
    if (view.down > 0 && !view.marked.empty()) {
        // markedHealth must run parallel to marked, as the index of the lowest health picks the
        // position. The weight, 6 by default, passes handSkillCrowd, so a hand skill may go at
        // this one soldier.
        const auto weakest = std::min_element(view.markedHealth.begin(), view.markedHealth.end());
        return std::pair{view.marked[static_cast<std::size_t>(weakest - view.markedHealth.begin())],
                         knobs_.markedWeight * 2};
    }
    std::optional<std::pair<eng::Vec2, int>> best;
    for (const eng::Vec2 centre : view.enemies) {
        int weight = 0;
        eng::Vec2 sum{};
        int members = 0;
        for (const eng::Vec2 other : view.enemies) {
            if (apart(centre, other) > knobs_.groupRadius) continue;
            const bool near = view.statue && apart(other, *view.statue) < knobs_.guardRadius;
            // Matched by exact coordinates, so marked has to hold the very positions that are in
            // enemies.
            const bool named = std::find(view.marked.begin(), view.marked.end(), other) != view.marked.end();
            // The factors multiply: by default a named soldier near the statue weighs 2 * 3 = 6,
            // and two plain ones farther off bring the group to 8. Weight only chooses the group;
            // the aim is the plain average of its members.
            weight += (near ? 2 : 1) * (named ? knobs_.markedWeight : 1);
            sum += other;
            ++members;
        }
        if (!best || weight > best->second)
            best = std::pair{sum * (1.0f / static_cast<float>(members)), weight};
    }
    return best;
}

Gesture BotPolicy::tapNear(const ScreenView& view, eng::Vec2 at) {
    const float j = knobs_.aimJitter;
    return Gesture::tap(onTheField(view, {at.x + random_.range(-j, j), at.y + random_.range(-j, j)}));
}

eng::Vec2 BotPolicy::onTheField(const ScreenView& view, eng::Vec2 at) const {
    if (!view.reachesField || view.reachesField(at)) return at;
    // Under a button or a panel: a person taps beside it, as close as the field allows.
    for (const float r : {40.0f, 80.0f, 120.0f})
        for (int step = 0; step < 8; ++step) {
            // Eight directions, 45 degrees apart, starting on the right. The 40 pixel ring is
            // finished before the wider ones, so the shortest shift wins; if all 24 points fail,
            // the original point is returned.
            const float a = static_cast<float>(step) * 45 * eng::kDegToRad;
            const eng::Vec2 p{at.x + r * std::cos(a), at.y + r * std::sin(a)};
            if (view.reachesField(p)) return p;
        }
    return at;
}

std::optional<Gesture> BotPolicy::fight(const ScreenView& view) {
    // The stick is switched on in the battle's own settings, behind its back button.
    if (knobs_.useStick && !stickSetUp_)
        if (const Pressable* back = view.find("topBar", "backButton")) return Gesture::tap(back->centre);
    const auto group = densestGroup(view);
    // An armed hand skill waits for its tap on the field.
    if (view.shown("handSkillTips")) {
        // Aimed as a person aims: the finger goes down short of the group, the preview is
        // dragged onto it, and the release fires.
        if (group) {
            // The press lands 60% of the way from the statue to the group: 400 and 900 give 700.
            // Without a statue the drag starts and ends on the group.
            const eng::Vec2 from = view.statue ? *view.statue + (group->first - *view.statue) * 0.6f : group->first;
            return Gesture::drag(onTheField(view, from), onTheField(view, group->first), knobs_.aimFrames);
        }
        if (view.statue) return tapNear(view, *view.statue + eng::Vec2{0, 150});
        return std::nullopt;
    }
    // Weather goes first, then hand skills, then the common attack. The first two are tried even
    // without a group, which then weighs 0.
    if (auto g = switchWeather(view)) return g;
    if (auto g = useHandSkill(view, group ? group->second : 0)) return g;
    const eng::Node* bar = view.shown("selfBloodBar/energyBar/progress");
    if (!group || ScreenReader::fillOf(bar) < knobs_.attackFill) return std::nullopt;
    if (knobs_.useStick && view.stickCentre) return attackWithStick(view, group->first);
    return tapNear(view, group->first);
    return std::nullopt;
}

namespace {

// The share of a bar its "progress" fills, by width (how the game draws health); 1 unknown.
float widthShare(const eng::Node* bar) {
    // A missing node or zero width counts as a full bar, so care skills are kept when the health
    // can't be read.
    const eng::Node* progress = bar ? bar->child("progress") : nullptr;
    const float full = bar ? bar->rect().size.x : 0;
    return progress && full > 0 ? progress->rect().size.x / full : 1;
}

// The sprite of the skill icon somewhere on a skill button.
std::string skillIcon(const eng::Node& button) {
    for (const eng::Image* image : button.getComponentsInChildren<eng::Image>(true))
        if (image->atlas == "image/skill/skill") return image->sprite;
    return {};
}

}  // namespace

bool BotPolicy::caresForTheStatue(const Pressable& skill) const {
    if (!skill.node) return false;
    const std::string icon = skillIcon(*skill.node);
    return std::find(knobs_.statueCareIcons.begin(), knobs_.statueCareIcons.end(), icon) != knobs_.statueCareIcons.end();
}

std::optional<Gesture> BotPolicy::useHandSkill(const ScreenView& view, int groupWeight) const {
    const float statueHealth = widthShare(view.shown("selfBloodBar"));
    for (int i = 0; i < 5; ++i) {
        const Pressable* skill = view.find("handSkillButtonParent", "handSkillButton" + std::to_string(i));
        if (!skill) continue;
        // The crowd is a weight, not a head count: two plain soldiers near the statue weigh 4 and
        // pass the default of 3.
        const bool wanted = caresForTheStatue(*skill) ? statueHealth < knobs_.statueCareBelow
                                                      : groupWeight >= knobs_.handSkillCrowd;
        if (wanted) return Gesture::tap(skill->centre);
    }
    return std::nullopt;
}

std::optional<Gesture> BotPolicy::switchWeather(const ScreenView& view) {
    // Named soldiers (elites, bosses) are what weathers are kept for, whatever the crowd.
    const int crowd = view.marked.empty() ? static_cast<int>(view.enemies.size()) : knobs_.weatherCrowd;
    for (int i = 0; i < 3; ++i) {
        static constexpr const char* kNames[] = {"rain", "snow", "wind"};
        const Pressable* button = view.find("weatherParent", kNames[i]);
        if (!button || !button->node) continue;
        const bool on = ScreenReader::spriteOf(button->node->find("icon")) == "weather" + std::to_string(i) + "1";
        const float energy = ScreenReader::fillOf(button->node->find("progress"));
        // The gap between the two limits stops flicker: with 1 and 8, a crowd moving between 2 and
        // 7 switches nothing. A named soldier sets crowd to weatherCrowd, which permits switching
        // on and, with these values, rules out switching off.
        if (!on && crowd >= knobs_.weatherCrowd && energy >= 0.99f) return Gesture::tap(button->centre);
        if (on && crowd <= knobs_.weatherCalm) return Gesture::tap(button->centre);
    }
    return std::nullopt;
}

}  // namespace bot
