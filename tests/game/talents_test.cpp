/*
 * Plays the home's talent and curse screens as a player would: a test sets prices or skull steps,
 * then levels and currency on sc, opens a screen, invokes a button's onClick and reads back
 * labels, levels and saved values. Prices and steps are overwritten in hub's tables, so those
 * expectations do not depend on the shipped numbers. State has to be set before showTalent or
 * showCurse, because the labels and the difficulty are worked out from it there. The bonus text
 * alone is checked as a plain function, with no scene.
 */
#include <gtest/gtest.h>

#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "support/battle.h"
#include "support/taps.h"

namespace {

using test::BattleTest;

// The talent and curse screens of the home, through the real scene, tables and save.
class Meta : public BattleTest {
protected:
    // Looked up by name at each call, so a screen destroyed and opened again is found afresh; null
    // while it is not open.
    eng::Node* screen(const char* name) {
        eng::Node* s = sc->UIParent->child(name);
        return s ? s->child("panel") : nullptr;
    }
    // The screen's rows, in its scrolled list.
    eng::Node* rows(const char* name) {
        eng::Node* panel = screen(name);
        return panel ? panel->find("list/content") : nullptr;
    }
    std::string text(eng::Node* root, const std::string& path) {
        eng::Node* n = root ? root->find(path) : nullptr;
        auto* label = n ? n->getComponent<eng::Label>() : nullptr;
        return label ? label->text : "<none>";
    }
    // Null when the path or its Button is missing. The tests use the result at once, so the screen
    // must be open and the row present.
    eng::Button* button(eng::Node* root, const std::string& path) {
        eng::Node* n = root ? root->find(path) : nullptr;
        return n ? n->getComponent<eng::Button>() : nullptr;
    }
    // The entry at the current level is the price of the next one, and a talent is full when its
    // list runs out: talent 0 goes from level 2 to 3 for 400 and stops there, the others have a
    // single level for 50.
    void setUpTalents() {
        for (auto& [id, t] : hub->talentConfig) t.cost = {50};
        hub->talentConfig.at(0).cost = {100, 200, 400};
        std::fill(sc->talentLevel.begin(), sc->talentLevel.end(), 0);
    }
    // The steps are running totals, not amounts per level: with {5, 10, 20}, 5 skulls give hard 1,
    // 10 give hard 2 and 20 give hard 3. The total in scullNum is held apart from the levels, so
    // both are cleared.
    void setUpCurses(std::vector<int> steps) {
        hub->constConfig.at(0).hardScullStep = std::move(steps);
        std::fill(sc->scullLevel.begin(), sc->scullLevel.end(), 0);
        sc->scullNum = 0;
    }
};

// The total is perLevel times level, shown as a percentage when showType is 1: 0.05 * 3 gives
// "+15%". At level 0 a positive step still prints its plus, while a negative one, whose product is
// minus zero, prints a bare "0%".
TEST(BonusText, PrintsSignPercentAndShortDigits) {
    struct Case {
        float perLevel;
        int level, showType;
        const char* shown;
    };
    for (const Case c : {Case{0.05f, 3, 1, "+15%"}, Case{-2, 2, 0, "-4"}, Case{0.1f, 0, 1, "+0%"}, Case{0.3f, 3, 0, "+0.9"}, Case{-0.1f, 0, 1, "0%"}})
        EXPECT_EQ(game::startControl::bonusText(c.perLevel, c.level, c.showType), c.shown);
}

TEST_F(Meta, BuyingTalentsUntilTheyAreFull) {
    setUpTalents();
    sc->talentLevel.at(0) = 2;
    sc->expNum = 450;
    sc->showTalent();
    eng::Node* panel = rows("talentNode");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(text(panel, "talent0/add/num"), "400");
    button(panel, "talent0/add")->onClick.invoke();
    EXPECT_EQ(sc->talentLevel.at(0), 3);
    EXPECT_EQ(sc->expNum, 50);
    EXPECT_EQ(text(panel, "talent0/add/num"), hub->getLocalString("levelFull"));
    EXPECT_FALSE(button(panel, "talent0/add")->interactable);
    // The test never saves, so this holds only if buying writes the levels to the store itself.
    EXPECT_EQ(game->store().load<eng::IntList>("talentLevel").values.at(0), 3);
    button(panel, "talent1/add")->onClick.invoke();  // 50 left: just enough
    button(panel, "talent2/add")->onClick.invoke();  // nothing left: refused
    EXPECT_EQ(sc->talentLevel.at(1), 1);
    EXPECT_EQ(sc->talentLevel.at(2), 0);
    EXPECT_EQ(sc->expNum, 0);
}

// The talent button shows all the experience, owned and held in talents; a reset refunds it all.
TEST_F(Meta, AResetRefundsEveryLevel) {
    setUpTalents();
    // Talent 0 holds 100 + 200, talent 1 holds 50 and 150 are unspent: 500, both on the button and
    // in hand after the reset.
    hub->talentConfig.at(0).cost = {100, 200};
    sc->talentLevel.at(0) = 2;
    sc->talentLevel.at(1) = 1;
    sc->expNum = 150;
    sc->hardSetNow = 3;  // refunds never get the difficulty's bonus
    sc->resetTalentButton();
    eng::Node* talentButton = sc->UIParent->find("talentButton");
    EXPECT_EQ(text(talentButton, "text"), "500");
    sc->showTalent();
    button(screen("talentNode"), "reset")->onClick.invoke();
    EXPECT_EQ(sc->expNum, 500);
    EXPECT_EQ(sc->talentLevel.at(0), 0);
    EXPECT_EQ(sc->talentLevel.at(1), 0);
    EXPECT_EQ(text(talentButton, "text"), "500");
}

TEST_F(Meta, SkullsReachOnlyOneLevelAboveTheBestWon) {
    setUpCurses({5, 10, 20});
    struct Case {
        int best, skulls;
        bool added;
        std::string tip;
    };
    // The level already reached must have been won before another skull goes in, and the tip names
    // that level counted from 1. This check comes before the one for the maximum: 20 skulls with
    // best 2 ask for level 4, and only best 3 gets the "max" tip.
    const Case cases[] = {
        {-1, 0, false, "1"},  // before the first victory no skull can be added
        {0, 4, true, ""},
        {0, 5, false, "2"},   // 5 skulls reach level 2, one above the best won
        {3, 20, false, "max"},
        {2, 20, false, "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "best " << c.best << ", skulls " << c.skulls);
        sc->hardCompleteNow = c.best;
        sc->scullNum = c.skulls;
        // An earlier case may have added a skull here, and the check below expects exactly 1 after
        // a successful click.
        sc->scullLevel.at(1) = 0;
        sc->showCurse();
        eng::Node* panel = rows("curseNode");
        ASSERT_NE(panel, nullptr);
        button(panel, "hard1/add")->onClick.invoke();
        EXPECT_EQ(sc->scullLevel.at(1) == 1, c.added);
        eng::Node* tips = scene().find("commonCanvas")->child("tips");
        if (!c.added) {
            ASSERT_NE(tips, nullptr);
            const std::string expected = c.tip == "max" ? hub->getLocalString("maxHard")
                                                        : hub->getLocalString("addHardFail0") + c.tip +
                                                              hub->getLocalString("addHardFail1");
            EXPECT_NE(tips->getComponentInChildren<eng::Label>(true)->text.find(expected), std::string::npos);
        }
        // Both are found by name, so a screen or tip left over could be read in place of the next
        // case's.
        scene().destroy(*sc->UIParent->child("curseNode"));
        if (tips) scene().destroy(*tips);
        frames(1);
    }
}

TEST_F(Meta, TheSkullBarShowsTheCurrentLevelsSpan) {
    setUpCurses({5, 10, 20});
    struct Case {
        int skulls, hard;
        const char* count;
        std::size_t ticks;
        float share;
    };
    // The bar covers only the span between two steps, while the count shows the total against the
    // next step. 7 skulls lie between 5 and 10: the share is (7 - 5) / 5 = 0.4, and five skulls
    // need 4 marks between them. At 20 the last span, 10 to 20, stays full.
    for (const Case c : {Case{7, 1, "7/10", 4, 0.4f}, Case{20, 3, "20/20", 9, 1}, Case{0, 0, "0/5", 4, 0}}) {
        SCOPED_TRACE(c.skulls);
        sc->scullNum = c.skulls;
        sc->showCurse();
        eng::Node* panel = screen("curseNode");
        EXPECT_EQ(sc->hardSetNow, c.hard);
        EXPECT_EQ(text(panel, "scullNum"), c.count);
        EXPECT_EQ(text(panel, "hardText"), hub->getLocalString("hard") + std::to_string(c.hard + 1));
        EXPECT_EQ(panel->find("hardBar/line")->childCount(), c.ticks);
        // Laid out on the desktop's 300-unit bar: the fill and the marks at their shares of it
        // (the home is shown for that: the profile alone does not show it).
        for (eng::Node* up = panel; up; up = up->parent()) up->setActive(true);
        const eng::Rect bar = test::onScreen(*game, *panel->find("hardBar"));
        EXPECT_NEAR(bar.width, 300, 1e-3);
        const eng::Rect fill = test::onScreen(*game, *panel->find("hardBar/progress"));
        EXPECT_NEAR(fill.x, bar.x, 1e-3);
        EXPECT_NEAR(fill.width, 300 * c.share, 1e-3);
        const eng::Node& line = *panel->find("hardBar/line");
        for (std::size_t j = 0; j < line.childCount(); ++j) {
            const eng::Rect mark = test::onScreen(*game, *line.child(j));
            // One more than the marks, as n marks cut the bar into n + 1 parts.
            const float ticks = static_cast<float>(c.ticks + 1);
            // Offsets are taken from the bar's centre: with 4 marks the first sits at 1 * 300 / 5
            // - 150 = -90.
            EXPECT_NEAR(mark.x + mark.width / 2 - (bar.x + bar.width / 2),
                        static_cast<float>(j + 1) * 300 / ticks - 150, 1e-3) << "mark " << j + 1;
        }
        scene().destroy(*sc->UIParent->child("curseNode"));
        frames(1);
    }
}

TEST_F(Meta, LoweringACurseLowersTheDifficultyAtOnce) {
    setUpCurses({5, 10, 20});
    sc->hardCompleteNow = 2;
    // The total and the level of curse 0 are set to agree, since showCurse takes the difficulty
    // from the total alone. At 5 the first step is just met, so a single skull less drops hard
    // from 1 to 0.
    sc->scullNum = 5;
    sc->scullLevel.at(0) = 5;
    sc->showCurse();
    EXPECT_EQ(sc->hardSetNow, 1);
    button(rows("curseNode"), "hard0/min")->onClick.invoke();
    EXPECT_EQ(sc->scullNum, 4);
    EXPECT_EQ(sc->hardSetNow, 0);
    EXPECT_EQ(sc->hardCompleteNow, 2);
    EXPECT_EQ(game->store().load<std::int32_t>("hardSetNow"), 0);
    // Curse 0 is at 4 and may rise again; curse 1 is at 0, with nothing to take away.
    EXPECT_TRUE(button(rows("curseNode"), "hard0/add")->interactable);
    EXPECT_FALSE(button(rows("curseNode"), "hard1/min")->interactable);
}

}  // namespace
