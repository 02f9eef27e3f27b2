// The skill choice between waves and the skill cards it draws: offers from the pools, picks,
// sales, rerolls and skips through the real screen, the descriptions' placeholders, and the
// card a long press on the skill bar shows.
#include <set>

#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/core/level_colors.h"
#include "game/powers/button_event.h"
#include "support/battle.h"

namespace {

using Card = std::array<int, 2>;
using Offer = std::array<Card, 3>;
// First number is the skill id, second the level the card stands for. Negative ids are fillers:
// this one pads a short pool and, when picked, gives experience.
constexpr Card kExp{-1, 0};
// Fills the places an upgrade or sale offer cannot use; the screen hides such a card, whereas an
// experience card stays visible and can be picked.
constexpr Card kNone{-2, 0};
// Tests write a skill of their own into the live configuration under this id, and under the next
// one for a skill that it calls.
constexpr int kFixture = 9901;

// Drives the choice in two ways: drawSkillOffer checks the draw alone, while open and press go
// through the real screen and its buttons. Tests narrow the pools or fill the skill packs first,
// so that a random draw has a known outcome.
class SkillChoice : public test::BattleTest {
protected:
    // Counts runs of the callback given to the screen, so a missing or a doubled call shows up as
    // a wrong number.
    int closes = 0;

    // Starts a battle with the given {id, level} skills. Both counts are zeroed before the seven
    // frames run, so those frames already see them at zero.
    game::gameControl& quietBattle(const std::vector<std::array<int, 2>>& skills = {}) {
        auto& battle = start(0, skills);
        battle.shuaNumCount = 0;
        battle.rewardEnemyNum = 0;
        frames(7);
        return battle;
    }
    // A reference to the live configuration row: assigning a pool here changes what the next draw
    // can offer.
    game::constMeta& constants() { return hub->constConfig.at(0); }
    // Finds the screen by name alone. Unlike openScreens and press it does not check for pending
    // destruction, so run a frame after a close before relying on it.
    eng::Node* screen() { return gc->chooseSkillParent->child("chooseSkill"); }
    // A closed screen can still be among the children until the frame's destruction is carried
    // out, so pending ones are left out of the count.
    int openScreens() {
        int n = 0;
        for (const auto& c : gc->chooseSkillParent->children())
            if (c->name() == "chooseSkill" && !c->destroyPending()) ++n;
        return n;
    }
    // The assertion needs a screen to exist, so this helper does not suit a type that closes at
    // once. Being fatal, it leaves only this function, not the calling test.
    void open(int type) {
        gc->setChooseSkillNode(type, [this] { ++closes; });
        ASSERT_NE(screen(), nullptr);
    }
    void press(const std::string& path) {
        eng::Node* live = nullptr;
        // The loop does not stop at the first match: with two screens open, the last one in child
        // order gets the press. Screens already closing are skipped, so two presses in the same
        // frame reach two different screens.
        for (const auto& c : gc->chooseSkillParent->children())
            if (c->name() == "chooseSkill" && !c->destroyPending()) live = c.get();
        ASSERT_NE(live, nullptr);
        eng::Node* n = live->find(path);
        ASSERT_NE(n, nullptr) << path;
        n->getComponent<eng::Button>()->onClick.invoke();
    }
    // A missing node yields a marked string instead of a null access, so the comparison fails with
    // the path in its message. A node that is found must carry a label.
    static std::string text(eng::Node& parent, const std::string& path) {
        eng::Node* n = parent.find(path);
        return n ? n->getComponent<eng::Label>()->text : "<missing " + path + ">";
    }
    float pause() const { return hub->pauseNum; }
};

// The pools' edge cases: a full, maxed bar; fewer candidates than cards; enough for three.
TEST_F(SkillChoice, APoolOffersNewSkillsUpgradesOrExperience) {
    auto& battle = quietBattle();
    // Level 2 is the highest, so five skills at 2 leave neither a free slot nor an upgrade, and
    // all three cards fall back to experience.
    battle.handSkillPack = {{3001, 2}, {3002, 2}, {3003, 2}, {3004, 2}, {3005, 2}};
    EXPECT_EQ(battle.drawSkillOffer(1), (Offer{kExp, kExp, kExp})) << "a full bar of maxed skills";

    // The card carries the level it would give, not the one owned: 3002 is held at 1 and offered
    // at 2.
    battle.handSkillPack = {{3001, 2}, {3002, 1}, {3003, 2}, {3004, 2}, {3005, 2}};
    EXPECT_EQ(battle.drawSkillOffer(1), (Offer{Card{3002, 2}, kExp, kExp})) << "a full bar upgrades only its own";

    battle.handSkillPack.clear();
    constants().handSkillPool = {3001, 3002};
    // Collecting many draws shows that both orders occur and that the filler stays last. If the
    // two orders are equally likely, 40 draws miss one of them about once in 2^39 runs.
    std::set<Offer> seen;
    for (int i = 0; i < 40; ++i) seen.insert(battle.drawSkillOffer(1));
    EXPECT_EQ(seen, (std::set<Offer>{{Card{3001, 0}, Card{3002, 0}, kExp}, {Card{3002, 0}, Card{3001, 0}, kExp}}));

    // With free slots, owned and new skills mix: 1001 may come only as its upgrade to 2, 1002 is
    // at its limit, and anything else must come at level 0.
    battle.statueSkillPack = {{1001, 1}, {1002, 2}};
    for (int i = 0; i < 20; ++i) {
        const Offer o = battle.drawSkillOffer(2);
        EXPECT_TRUE(o[0] != o[1] && o[1] != o[2] && o[0] != o[2]);
        for (const Card& c : o) {
            EXPECT_NE(c[0], 1002) << "a maxed skill is never offered";
            if (c[0] == 1001) EXPECT_EQ(c[1], 2);
            else EXPECT_EQ(c[1], 0);
        }
    }
}

TEST_F(SkillChoice, TheMixedOfferTakesOneCardOfEachPoolAndTheTutorialTeachesItsHandSkill) {
    auto& battle = quietBattle();
    // One candidate per pool makes the draw certain, so the order of the cards can be checked too:
    // statue, hand, blessing.
    constants().statueSkillPool = {1003};
    constants().handSkillPool = {3004};
    constants().blessSkillPool = {2005};
    EXPECT_EQ(battle.drawSkillOffer(0), (Offer{Card{1003, 0}, Card{3004, 0}, Card{2005, 0}}));
    sc->guideStep = 1;
    // The tutorial card replaces the middle one although the hand pool holds only 3004, and it
    // comes at level 1 instead of 0.
    EXPECT_EQ(battle.drawSkillOffer(0)[1], (Card{3009, 1}));
}

TEST_F(SkillChoice, UpgradeAndSaleOffersHoldOwnedSkillsAndEmptyPlaces) {
    auto& battle = quietBattle();
    EXPECT_EQ(battle.drawSkillOffer(6), (Offer{kNone, kNone, kNone}));
    battle.statueSkillPack = {{1001, 1}, {1002, 2}};
    // 1001 appears with its next level; 1002 is already at 2 and drops out. The places left over
    // are empty here, not experience cards.
    EXPECT_EQ(battle.drawSkillOffer(6), (Offer{Card{1001, 2}, kNone, kNone}));
    const Offer sale = battle.drawSkillOffer(7);
    // A sale shows the levels actually owned, and its order is not fixed, hence the sets. Three
    // cards giving a set of three also proves that none is repeated.
    EXPECT_EQ(std::set<Card>(sale.begin(), sale.end()), (std::set<Card>{{1001, 1}, {1002, 2}, kNone}));
}

// The screen: paused while open with the bar in its information mode; a pick gains the card
// and closes it, releasing the pause and running the callback once.
TEST_F(SkillChoice, PickingACardGainsItAndClosesTheScreen) {
    auto& battle = quietBattle();
    battle.inBattle = false;
    battle.ringNum = 4;
    // A pool of one puts 1003 on the first card and leaves experience for the others, which is why
    // the second card's name key ends in -1.
    constants().statueSkillPool = {1003};
    open(2);
    eng::Node& s = *screen();
    EXPECT_EQ(pause(), 1);
    EXPECT_EQ(text(s, "dice/num"), "4");
    EXPECT_EQ(text(s, "name"), hub->getLocalString("chooseGetSkill"));
    EXPECT_EQ(text(s, "skill0/name"), hub->getLocalString("skillName1003"));
    EXPECT_EQ(text(s, "skill1/name"), hub->getLocalString("skillName-1"));
    frames(2);
    // The button is kept by reference because press skips a closing screen and could not deliver
    // the second click. No frame runs between the clicks, so the button still exists.
    eng::Button& pick = *s.find("skill0")->getComponent<eng::Button>();
    pick.onClick.invoke();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(pause(), 0);
    EXPECT_EQ(battle.statueSkillPack, (std::vector<std::array<int, 2>>{{1003, 0}}));
    pick.onClick.invoke();  // the same frame: the closing screen takes no second pick
    EXPECT_EQ(closes, 1);
    frames(30);
    EXPECT_EQ(openScreens(), 0);
    EXPECT_TRUE(battle.statueSkillButtonNode[0]->activeSelf()) << "the bar shows the new skill";
}

TEST_F(SkillChoice, TakingAnUpgradeRaisesTheLevelUntilItIsNoLongerOffered) {
    auto& battle = quietBattle();
    // The only skill owned and not yet at its limit, so it must be on the first card and the other
    // two places are empty.
    battle.statueSkillPack = {{1001, 1}};
    open(6);
    EXPECT_FALSE(screen()->child("skill1")->activeSelf()) << "an empty place hides its card";
    // The name shows the level being bought, +2, while the pack still holds level 1.
    EXPECT_EQ(text(*screen(), "skill0/name"), hub->getLocalString("skillName1001") + "+2");
    press("skill0");
    EXPECT_EQ(battle.statueSkillPack[0][1], 2);
    EXPECT_EQ(battle.drawSkillOffer(6), (Offer{kNone, kNone, kNone}));
}

TEST_F(SkillChoice, SellingASkillRemovesItAndRefundsByLevel) {
    auto& battle = quietBattle();
    battle.statueSkillPack = {{1001, 1}};
    // Starting from zero makes the final count the refund itself: 160 for a skill at level 1.
    battle.coinNum = 0;
    open(7);
    press("skill0");
    EXPECT_TRUE(battle.statueSkillPack.empty());
    EXPECT_EQ(battle.coinNum, 160);
}

// Selling the first of two hand skills between waves: the second moves into the first slot
// with its own charge, and the slot left empty shows no lamps.
TEST_F(SkillChoice, ASoldHandSkillsLampsGoWithIt) {
    auto& battle = quietBattle({{3001, 0}, {3002, 0}});
    // A full charge is 1000 units, and the slot starts with one: 1000 + 500 gives the one and a
    // half charges that must follow 3002 when it moves.
    battle.changeSkillTimes(1, 500);  // the second slot holds one and a half charges
    battle.endWave();
    press("jump");  // the wave's own choice skipped; the sale comes from an ally
    // Lets the skipped screen go before the sale opens, so that screen() finds the sale and not
    // the closing choice.
    frames(1);
    open(7);
    std::string sold;
    // The sale's order is not fixed, so the card for 3001 is looked up by its name instead of
    // assuming a place.
    for (const char* card : {"skill0", "skill1", "skill2"})
        if (text(*screen(), std::string(card) + "/name") == hub->getLocalString("skillName3001"))
            sold = card;
    ASSERT_FALSE(sold.empty()) << "the sale offers 3001";
    press(sold);
    frames(1);
    ASSERT_EQ(battle.handSkillPack, (std::vector<std::array<int, 2>>{{3002, 0}}));
    // May return null, which the check of the emptied slot allows for; fill below does not, so use
    // it only where lamps must exist.
    auto lamp = [&](std::size_t slot, const char* path) {
        return battle.handSkillButtonBack[slot]->find(path);
    };
    auto fill = [&](std::size_t slot, const char* path) {
        return lamp(slot, path)->getComponent<eng::Image>()->fillAmount;
    };
    // 1500 units show as one full lamp and one at half. Had the charge stayed with its old slot,
    // the first slot would not show this.
    EXPECT_FLOAT_EQ(fill(0, "timesLight0/light"), 1);
    EXPECT_NEAR(fill(0, "timesLight1/light"), 0.5f, 0.01f);
    for (const char* path : {"timesLight0", "timesLight1"}) {
        // Either outcome counts as no lamps: the node is gone, or it is still there but hidden.
        eng::Node* left = lamp(1, path);
        EXPECT_TRUE(left == nullptr || !left->activeInHierarchy()) << path;
    }
    EXPECT_FALSE(battle.handSkillButtonNode[1]->activeSelf());
}

TEST_F(SkillChoice, TheExperienceCardGivesExperience) {
    auto& battle = quietBattle();
    // A full bar at the highest level turns all three cards into experience, so any of them could
    // be pressed.
    battle.handSkillPack = {{3001, 2}, {3002, 2}, {3003, 2}, {3004, 2}, {3005, 2}};
    battle.expNum = 0;
    open(1);
    press("skill2");
    EXPECT_EQ(battle.expNum, 100);
}

// A reroll costs a ring and keeps exactly one pause open; without rings it only shows the tip.
TEST_F(SkillChoice, RerollingSpendsARingAndDrawsAgain) {
    auto& battle = quietBattle();
    battle.ringNum = 1;
    open(0);
    press("reRoll");
    EXPECT_EQ(battle.ringNum, 0);
    // Counted with no frame in between: the old screen is closing and left out, the new one is
    // already there. The pause must read 1, not 2, so the old screen has to release its own.
    EXPECT_EQ(openScreens(), 1);
    EXPECT_EQ(pause(), 1);
    frames(1);
    press("reRoll");
    EXPECT_EQ(openScreens(), 1) << "no ring: the screen stays";
    EXPECT_EQ(pause(), 1);
    bool tip = false;
    // Not every child of the canvas has a text node or a label on it, so both are tested before
    // the text is compared.
    for (const auto& c : hub->commonCanvas->children())
        if (eng::Node* t = c->find("text"))
            if (auto* l = t->getComponent<eng::Label>()) tip |= l->text == hub->getLocalString("noRing");
    EXPECT_TRUE(tip);
    // Neither reroll may run the callback. It passes to the redrawn screen and runs once, when
    // that one is skipped.
    EXPECT_EQ(closes, 0);
    press("jump");
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(pause(), 0);
}

TEST_F(SkillChoice, SkippingRestoresTheBattleFlagAndGainsNothing) {
    auto& battle = quietBattle();
    battle.inBattle = true;
    open(3);
    // Opening the screen clears the flag; skipping must bring back the value it had before, here
    // true.
    EXPECT_FALSE(battle.inBattle);
    press("jump");
    EXPECT_TRUE(battle.inBattle);
    EXPECT_TRUE(battle.blessSkillPack.empty());
    EXPECT_EQ(closes, 1);
}

// A reward's choice may open over the wave's: the battle goes on only once both are closed,
// whichever order they close in.
TEST_F(SkillChoice, TheBattleGoesOnWhenTheLastOfTwoOpenScreensCloses) {
    auto& battle = quietBattle();
    battle.inBattle = true;
    open(3);
    // The second screen opens when the flag is already false. Closing it must not count as the end
    // of the choice while the first is still up.
    open(4);
    ASSERT_EQ(openScreens(), 2);
    press("jump");
    EXPECT_FALSE(battle.inBattle) << "one screen is still open";
    press("jump");
    EXPECT_TRUE(battle.inBattle);
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(pause(), 0);
}

// A reward's choice still open when the next wave begins: the wave waits for it, then goes on.
TEST_F(SkillChoice, AWaveBegunUnderAnOpenChoiceGoesOnWhenItCloses) {
    auto& battle = quietBattle();
    battle.inBattle = false;  // between two waves
    open(4);
    battle.waveNum += 1;
    // This is what begins the wave; with the choice open it must not set the flag yet.
    battle.closeNewWaveTips();
    EXPECT_FALSE(battle.inBattle) << "the choice holds the battle";
    press("jump");
    // The flag was false when the screen opened, so merely restoring the old value would leave the
    // new wave standing still.
    EXPECT_TRUE(battle.inBattle);
}

TEST_F(SkillChoice, AnInvalidTypeClosesAtOnce) {
    auto& battle = quietBattle();
    // Called directly because open insists on a screen. The callback still has to run, or a caller
    // waiting for the choice to end would never go on.
    battle.setChooseSkillNode(5, [this] { ++closes; });
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(pause(), 0);
    EXPECT_EQ(openScreens(), 0);
}

TEST_F(SkillChoice, PickingABlessingInBattleAppliesItAtOnce) {
    game::selfSkillMeta& blessing = hub->selfSkillConfig[kFixture];
    // Clears the whole entry first, so only the fields set below differ from their defaults.
    blessing = {};
    blessing.id = kFixture;
    blessing.type = 2;
    blessing.activeRatio = 100;
    // The last number, 0.1, is the one expected to arrive in allDamageRatio.
    blessing.effect = {{0, 0, 9, 18, 0, 0.1f}};
    auto& battle = quietBattle();
    battle.inBattle = true;
    constants().blessSkillPool = {kFixture};
    open(3);
    press("skill0");
    frames(1);
    EXPECT_FLOAT_EQ(battle.allDamageRatio, 0.1f);
}

// A hand skill gained in a fight can be used at once: one charge, and its lamps.
TEST_F(SkillChoice, AHandSkillGainedInBattleHasACharge) {
    auto& battle = quietBattle();
    battle.inBattle = true;
    battle.getASkill(3001, eng::Vec2{640, 360}, 0);
    ASSERT_EQ(battle.handSkillEnergyNow.size(), 1u);
    // One full charge, the same unit in which half a charge is 500.
    EXPECT_EQ(battle.handSkillEnergyNow[0], 1000);
    EXPECT_NE(battle.handSkillButtonBack[0]->find("timesLight1/light"), nullptr);
    EXPECT_NE(battle.UIParent->child("blessIcon"), nullptr) << "the icon flies to the bar";
    frames(30);
    EXPECT_EQ(battle.UIParent->child("blessIcon"), nullptr);
}

// Works on descriptions and cards without the choice screen: a made-up skill and its text go into
// the configuration, and the shared controller turns them into what the player reads.
class SkillCards : public test::BattleTest {
protected:
    // Resets the entry on every call, so a change made to the returned skill does not leak into
    // the next case.
    game::selfSkillMeta& fixture(int upgradeAttr, std::vector<std::vector<float>> effect) {
        game::selfSkillMeta& s = hub->selfSkillConfig[kFixture];
        s = {};
        s.id = kFixture;
        s.type = 1;
        s.upgradeAttr = upgradeAttr;
        s.effect = std::move(effect);
        return s;
    }
    void describe(const std::string& text) {
        // The same text stands in all four places after the first, so the result does not hang on
        // the language in use.
        hub->localConfig["skillDes" + std::to_string(kFixture)] = {"", text, text, text, text};
    }
};

TEST_F(SkillCards, DescriptionsFillTheirPlaceholders) {
    struct Case {
        const char* text;
        int upgradeAttr;
        int level;
        const char* expected;
    };
    // In {n|p}, n picks the value and p = 1 shows it as a percentage. With upgradeAttr 1, level 2
    // triples the 0.05: 0.05 * 3 = 0.15, shown as 15. With 0 it stays 0.05 at any level. With 3
    // the level is added to the count: 3 + 2 = 5 times. A value of -0.3 reads as 30, without its
    // sign, and an unknown n leaves nothing behind.
    const Case cases[] = {
        {"Heals {3|1}% for {5|0} s", 1, 2, "Heals 15% for 4 s"},
        {"{3|0} damage", 0, 2, "0.05 damage"},
        {"{4|1}% slower", 0, 0, "30% slower"},
        {"{0|0}% chance, {1|0} times, {2|0} shots", 2, 1, "25% chance, 3 times, 2 shots"},
        {"{1|0} times", 3, 2, "5 times"},
        {"{6|0} and {8|0}", 0, 0, "7 and 0.5"},
        {"called: {7|1}% {9|0} {10|0}", 1, 1, "called: 40% 2 6"},
        {"unknown {99|1}gone", 0, 0, "unknown gone"},
        {"plain text", 0, 0, "plain text"},
        {"", 0, 0, ""},
    };
    // The skill that the "called" case refers to. Its 0.2 must read as 40% at level 1, doubled
    // just as the caller's own value would be.
    game::selfSkillMeta& called = hub->selfSkillConfig[kFixture + 1];
    called = {};
    called.id = kFixture + 1;
    called.upgradeAttr = 2;
    called.bulletLifeTime = 6;
    called.effect = {{1, 2, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        game::selfSkillMeta& s = fixture(c.upgradeAttr, {{0, 0, 9, 7, 0.5f, 0.05f}, {0, -0.3f}});
        s.activeRatio = 25;
        s.startTimes = 3;
        s.bulletLifeTime = 4;
        // The last number of the first row then holds the id of the called skill instead of an
        // amount.
        if (std::string(c.text).find("called") != std::string::npos) s.effect[0].back() = kFixture + 1;
        describe(c.text);
        EXPECT_EQ(sc->changeSkillDes(kFixture, c.level), c.expected);
    }
}

// An upgrade card tells the player what the level adds: the shipped description of every
// skill reads differently at levels 0, 1 and 2, in every language.
TEST_F(SkillCards, EveryShippedSkillsCardReadsDifferentlyAtEachLevel) {
    for (const char* language : {"sch", "tch", "en", "jp"}) {
        hub->language = language;
        for (const auto& [id, skill] : hub->selfSkillConfig) {
            if (id <= 0) continue;  // the common attack and the experience card have no levels
            // A set drops equal texts, so a size of three means that the three levels all read
            // differently.
            const std::set<std::string> texts = {
                sc->changeSkillDes(id, 0), sc->changeSkillDes(id, 1), sc->changeSkillDes(id, 2)};
            EXPECT_EQ(texts.size(), 3u)
                << language << " skillDes" << id << ": " << sc->changeSkillDes(id, 0);
        }
    }
}

TEST_F(SkillCards, ACardShowsItsLevelTypeAndDescription) {
    fixture(1, {{0, 0, 9, 7, 0.5f, 0.05f}});
    describe("Heals {3|1}%");
    eng::Node& card = *sc->skillTipsNode;
    sc->setSkillCard(card, {kFixture, 2});
    EXPECT_EQ(card.find("name")->getComponent<eng::Label>()->text,
              hub->getLocalString("skillName" + std::to_string(kFixture)) + "+2");
    EXPECT_EQ(card.find("levelBack0")->getComponent<eng::Image>()->color, game::kLevel2Color);
    EXPECT_EQ(card.find("levelBack1")->getComponent<eng::Image>()->color, game::kLevel2Color);
    EXPECT_EQ(card.find("type")->getComponent<eng::Label>()->text, hub->getLocalString("skillType1"));
    EXPECT_EQ(card.find("typeImage")->getComponent<eng::Image>()->sprite, "statueSkill");
    EXPECT_EQ(card.find("des")->getComponent<eng::Label>()->text, "Heals 15%");

    // The same card node is filled again, so the level suffix and colours of the previous skill
    // must be gone.
    sc->setSkillCard(card, {1006, 0});
    EXPECT_EQ(card.find("name")->getComponent<eng::Label>()->text, hub->getLocalString("skillName1006"));
    EXPECT_EQ(card.find("levelBack0")->getComponent<eng::Image>()->color, game::kLevel0Color);
    EXPECT_EQ(card.find("image")->getComponent<eng::Image>()->sprite, hub->selfSkillConfig.at(1006).icon);
}

TEST_F(SkillCards, AnIconShowsTheSkillInItsLevelColour) {
    // Built by hand with the parts the call fills in: the picture on the node itself, the level
    // colour on its child named "back".
    eng::Node& icon = sc->node().addChild(std::make_unique<eng::Node>("icon"));
    auto& picture = icon.addComponent<eng::Image>();
    auto& back = icon.addChild(std::make_unique<eng::Node>("back")).addComponent<eng::Image>();
    sc->renewSkillButton(icon, {1006, 1});
    EXPECT_EQ(picture.atlas, "image/skill/skill");
    EXPECT_EQ(picture.sprite, hub->selfSkillConfig.at(1006).icon);
    EXPECT_EQ(back.color, game::kLevel1Color);
}

// A long press on a hand button shows its card above it; in battle the game slows meanwhile.
TEST_F(SkillCards, LongPressingTheBarShowsTheSharedCard) {
    auto& battle = start(0, {{3001, 1}});
    frames(7);
    battle.inBattle = true;
    // Run after the battle flag is set, with a frame before the button's callbacks are fetched.
    battle.renewSkillShow();
    frames(1);
    auto* press = battle.handSkillButtonNode[0]->getComponent<game::buttonEvent>();
    ASSERT_NE(press, nullptr);
    ASSERT_TRUE(press->longTouchCall);
    // The callbacks are invoked directly, so the time a finger must rest on the button plays no
    // part here.
    press->longTouchCall();
    eng::Node& card = *sc->skillTipsNode;
    EXPECT_TRUE(card.activeSelf());
    EXPECT_EQ(card.find("name")->getComponent<eng::Label>()->text, hub->getLocalString("skillName3001") + "+1");
    EXPECT_NEAR(scene().clock().timeScale(), 0.1f, 1e-6);
    press->longTouchEndCall();
    EXPECT_FALSE(card.activeSelf());
    EXPECT_FLOAT_EQ(scene().clock().timeScale(), 1);
}

// An enemy blessing's card is red with the enemies' mark, and slows the game even between waves.
TEST_F(SkillCards, AnEnemyBlessingsCardIsRedAndAlwaysSlows) {
    auto& battle = start(0);
    frames(7);
    battle.inBattle = false;
    // Set before the bar is renewed, since the icon looked up below is made from it. The number
    // also ends the keys of the card's name and description.
    battle.enemyBless = {3};
    battle.renewSkillShow();
    frames(1);
    eng::Node* icon = battle.enemyBlessSkillParent->find("blessIcon/icon");
    ASSERT_NE(icon, nullptr);
    auto* press = icon->getComponent<game::buttonEvent>();
    press->longTouchCall();
    eng::Node& card = *sc->skillTipsNode;
    EXPECT_EQ(card.find("name")->getComponent<eng::Label>()->text, hub->getLocalString("enemyBlessName3"));
    EXPECT_EQ(card.find("des")->getComponent<eng::Label>()->text, hub->getLocalString("enemyBlessDes3"));
    EXPECT_EQ(card.find("typeImage")->getComponent<eng::Image>()->sprite, "enemyBlessIcon");
    EXPECT_EQ(card.find("levelBack0")->getComponent<eng::Image>()->color, (eng::Color{1, 0, 0, 1}));
    // The same slowdown as for a hand skill in battle, although the battle flag is false here.
    EXPECT_NEAR(scene().clock().timeScale(), 0.1f, 1e-6);
    press->longTouchEndCall();
    EXPECT_FALSE(card.activeSelf());
    EXPECT_FLOAT_EQ(scene().clock().timeScale(), 1);
}

}  // namespace
