// The ally offer between waves, through the real battle: which figures come, what they cost,
// what buying does, the hell group and the way back, selection by taps, and the next wave.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/render/sprite_renderer.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/units/npc_obj.h"
#include "support/battle.h"

namespace {

using game::npcObj;

// Brings a battle to the pause between two waves and reads the figures offered there. Tests
// usually begin with clearWave(), then inspect group(), or redraw with dropGroup() followed by
// setNPCGroup(false) for the normal group or setNPCGroup(true) for the hell group. The draw is
// random, so tests wanting a certain figure redraw until it comes, within a limit.
class Allies : public test::BattleTest {
protected:
    // A story or endless run whose wave `wave` has just been cleared; `before` sets the
    // battle up as the wave ends.
    game::gameControl& clearWave(int wave, int mode = 0,
                                 const std::function<void(game::gameControl&)>& before = {}) {
        // The setup runs after the wave number is set and before endWave(), because the draw
        // depends on the state at that moment: full weathers or a curse level set later would not
        // change the figures already standing there.
        auto& b = start(mode);
        b.closeNewWaveTips();
        b.waveNum = wave;
        if (before) before(b);
        b.endWave();
        frames(1);
        skipChoices();  // the wave's skill choice comes first
        return b;
    }
    // Closes every open skill choice by its skip button.
    void skipChoices() {
        // Each round presses the last open skip button and runs a frame so that the choice can go,
        // or another can open. Five rounds are the limit, so a choice that refuses to close cannot
        // hang the test.
        for (int guard = 0; guard < 5; ++guard) {
            eng::Button* skip = nullptr;
            for (const auto& c : gc->chooseSkillParent->children())
                if (!c->destroyPending())
                    if (eng::Node* jump = c->find("jump")) skip = jump->getComponent<eng::Button>();
            if (!skip) return;
            skip->onClick.invoke();
            frames(1);
        }
    }

    // Gives null for an empty slot and also for a figure that is already marked for destruction,
    // so a figure counts as gone before the frame that removes it.
    static npcObj* figure(const eng::Handle<eng::Node>& slot) {
        eng::Node* n = slot.get();
        return n && !n->destroyPending() ? n->getComponent<npcObj>() : nullptr;
    }
    // Empty slots are left out, so a position in the result matches the slot number just while the
    // group is complete. Tests that index into it therefore assert a size of 3 first.
    std::vector<npcObj*> group(bool hell = false) const {
        std::vector<npcObj*> out;
        for (const auto& slot : hell ? gc->hellNpc : gc->npc)
            if (npcObj* f = figure(slot)) out.push_back(f);
        return out;
    }
    std::vector<int> ids(bool hell = false) const {
        std::vector<int> out;
        for (npcObj* f : group(hell)) out.push_back(f->id);
        return out;
    }
    npcObj* withId(int id, bool hell = false) const {
        for (npcObj* f : group(hell))
            if (f->id == id) return f;
        return nullptr;
    }
    // Drops the current group without leaving it, so a new one can be drawn.
    void dropGroup() {
        // Both groups are cleared, whichever is showing. Wave number, coins and statue stay as
        // they are, so the next draw depends on nothing but what the test changes in between.
        for (auto* slots : {&gc->npc, &gc->hellNpc})
            for (const auto& slot : *slots)
                if (eng::Node* n = slot.get()) scene().destroy(*n);
        // The corner buttons go with the figures, otherwise cornerButton() could still find one
        // that belonged to the dropped group.
        for (const auto& c : gc->npcParent->children())
            if (c->name() == "npcButton") scene().destroy(*c);
        frames(1);
    }
    // The corner button on top: the last one placed.
    eng::Button* cornerButton() const {
        // Several corner buttons can share this exact position. The loop keeps overwriting its
        // find, so the last child wins, which is the one a finger would hit; hidden and dying
        // buttons do not count.
        eng::Button* top = nullptr;
        for (const auto& c : gc->npcParent->children())
            if (c->name() == "npcButton" && c->activeSelf() && !c->destroyPending() &&
                c->rect().anchoredPosition == eng::Vec2{450, -220})
                top = c->getComponent<eng::Button>();
        return top;
    }
    static std::string labelText(eng::Node* n) {
        // A missing node or label gives an empty text, so a comparison fails with a message
        // instead of a crash.
        auto* label = n ? n->getComponentInChildren<eng::Label>(true) : nullptr;
        return label ? label->text : "";
    }
    std::string lastTip() const {
        // Tips are children of the common canvas and the newest is the last one, so later finds
        // replace earlier ones. Without a tip the result is empty.
        std::string text;
        for (const auto& c : hub->commonCanvas->children())
            if (c->name() == "tips" && !c->destroyPending()) text = labelText(c.get());
        return text;
    }
    void talk(npcObj& f) {
        // A fatal assertion in a helper leaves the helper alone; the calling test goes on after
        // it.
        ASSERT_TRUE(f.buttonNode);
        f.buttonNode->getComponent<eng::Button>()->onClick.invoke();
    }
    void fullPacks() {
        // Entries are pairs of skill id and level. With five skills at level 2 in both packs and
        // the whole blessing pool at level 2, nothing is left to add or upgrade; a test that needs
        // an upgradable skill puts a single entry at level 0 instead.
        gc->handSkillPack = {{1001, 2}, {1002, 2}, {1003, 2}, {1004, 2}, {1005, 2}};
        gc->statueSkillPack = {{2001, 2}, {2002, 2}, {2003, 2}, {2004, 2}, {2005, 2}};
        gc->blessSkillPack.clear();
        for (int id : hub->constConfig.at(0).blessSkillPool) gc->blessSkillPack.push_back({id, 2});
    }
};

TEST_F(Allies, AClearedWaveOffersThreeFiguresAndTheCornerButtonStartsTheNextWave) {
    auto& b = clearWave(3);
    const auto figures = group();
    ASSERT_EQ(figures.size(), 3u);
    // The first slot draws from the ids 0 to 3, the other two from 4 to 9 without repeating each
    // other.
    EXPECT_GE(figures[0]->id, 0);
    EXPECT_LT(figures[0]->id, 4);
    for (int i : {1, 2}) {
        EXPECT_GE(figures[i]->id, 4);
        EXPECT_LT(figures[i]->id, 10);
    }
    EXPECT_NE(figures[1]->id, figures[2]->id);
    for (std::size_t i = 0; i < figures.size(); ++i) {
        EXPECT_EQ(figures[i]->index, static_cast<int>(i));
        EXPECT_NE(figures[i]->_prefabs.get(), nullptr)
            << "kind " << figures[i]->id << " has its figure";
        EXPECT_EQ(labelText(figures[i]->nameNode.get()),
                  hub->getLocalString("npcName" + std::to_string(figures[i]->id)));
        ASSERT_TRUE(figures[i]->buttonNode);
        EXPECT_FALSE(figures[i]->buttonNode->activeSelf())
            << "the talk button waits for a selection";
    }
    EXPECT_FALSE(statue().bloodBar->activeSelf());
    eng::Button* corner = cornerButton();
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(labelText(&corner->node()), hub->getLocalString("nextWave"));

    frames(300);  // the figures stroll meanwhile; nothing starts by itself
    EXPECT_EQ(b.waveNum, 3);
    // Both presses arrive before a frame has passed, so the button still exists for the second
    // one. The wave number must go from 3 to 4, not to 5.
    corner->onClick.invoke();
    corner->onClick.invoke();  // a second finger in the same frame
    frames(1);
    EXPECT_EQ(b.waveNum, 4) << "the next wave is announced, once";
    EXPECT_TRUE(group().empty());
    EXPECT_TRUE(statue().bloodBar->activeSelf());
    EXPECT_EQ(cornerButton(), nullptr);
    for (const auto& c : b.npcParent->children())
        EXPECT_TRUE(c->destroyPending() || c->name() != "npcNameText")
            << "no name label is left behind";
}

TEST_F(Allies, BeforeTheLastStoryWaveTheGroupHealsOrGuidesAndRefillsOrForetells) {
    // Before wave 21 the second and third slots are not random but follow the state: a whole
    // statue gives 8 and a hurt one 4, full weathers give 7 and a lacking one 9.
    clearWave(20, 0, [](game::gameControl& b) { b.weatherEnergy = {1000, 1000, 1000}; });
    auto got = ids();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_LT(got[0], 4);
    EXPECT_EQ(got[1], 8) << "the hell guide, the statue being whole";
    EXPECT_EQ(got[2], 7) << "the seer, every weather being full";
    // Ten health less and a single weather at half are enough to switch both slots at the next
    // draw.
    statue().bloodNow -= 10;
    gc->weatherEnergy[1] = 500;
    dropGroup();
    gc->setNPCGroup(false);
    got = ids();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], 4);
    EXPECT_EQ(got[2], 9);
}

TEST_F(Allies, AfterABossWaveTheGiversCome) {
    // This wave merely provides a running battle; mode and wave number are overwritten for each
    // case before drawing.
    auto& b = clearWave(5);
    struct Case {
        int mode, wave;
    };
    for (const Case c : {Case{0, 5}, Case{0, 15}, Case{1, 20}, Case{1, 35}}) {
        SCOPED_TRACE(c.wave);
        b.gameMode = c.mode;
        b.waveNum = c.wave;
        std::set<std::vector<int>> seen;
        // The pair in slots 1 and 2 is random. If both pairs are equally likely, 20 draws miss one
        // of them about once in 524288 runs (2 / 2^20).
        for (int i = 0; i < 20; ++i) {
            dropGroup();
            b.setNPCGroup(false);
            const auto got = ids();
            ASSERT_EQ(got.size(), 3u);
            EXPECT_EQ(got[0], 200);
            EXPECT_TRUE((got[1] == 201 && got[2] == 204) || (got[1] == 202 && got[2] == 203))
                << got[1] << got[2];
            seen.insert(got);
        }
        EXPECT_EQ(seen.size(), 2u) << "both pairs come up";
    }
}

TEST_F(Allies, OffersWithNothingToGiveAreNotDrawn) {
    clearWave(2, 0, [](game::gameControl& b) { b.weatherEnergy = {1000, 1000, 1000}; });
    fullPacks();
    statue().bloodNow = statue().bloodMax;
    // A wrong figure may be absent from a single draw by luck, so the same state is drawn 30 times
    // for each group.
    for (int i = 0; i < 30; ++i) {
        dropGroup();
        gc->setNPCGroup(false);
        const auto got = ids();
        ASSERT_EQ(got.size(), 3u);
        // With full packs 0 and 2 must stay away, while 1 and 3 can still come.
        EXPECT_TRUE(got[0] == 1 || got[0] == 3) << "no angel with a full pack: " << got[0];
        for (int id : {got[1], got[2]}) {
            EXPECT_NE(id, 4) << "the statue is whole";
            EXPECT_NE(id, 6) << "nothing to upgrade";
            EXPECT_NE(id, 9) << "the weathers are full";
        }
        dropGroup();
        gc->setNPCGroup(true);
        const auto hell = ids(true);
        ASSERT_EQ(hell.size(), 3u);
        // A set drops duplicates, so a size of 3 means three different figures. Between 100 and
        // 106, without 102 and 106, five ids are left for the three slots.
        EXPECT_EQ(std::set<int>(hell.begin(), hell.end()).size(), 3u);
        for (int id : hell) {
            EXPECT_GE(id, 100);
            EXPECT_LT(id, 107);
            EXPECT_NE(id, 102);
            EXPECT_NE(id, 106);
        }
    }
}

TEST_F(Allies, PricesFollowTheAllyCurse) {
    // Sets the curse's step itself, so the expected prices do not hang on the game's table: level
    // 2 x 0.25 adds 0.5, which makes the price factor 1.5.
    hub->curseConfig.at(6).dataEveryLevel = 0.25f;
    clearWave(20, 0, [](game::gameControl& b) {
        b.battleScullLevel.assign(12, 0);
        b.battleScullLevel[6] = 2;
        b.weatherEnergy = {1000, 1000, 1000};
    });
    const npcObj* guide = withId(8);
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->costData, 75) << "truncate(1.5 x 50)";
    const npcObj* seer = withId(7);
    ASSERT_NE(seer, nullptr);
    EXPECT_EQ(seer->costData, 75);
    // The mentor comes only when something can be upgraded: draw until he does.
    gc->handSkillPack = {{1001, 0}};
    for (int i = 0; i < 200 && !withId(6); ++i) {
        // Wave 20 would give the fixed figures again, so the redraws take place after wave 3,
        // where the slots are random.
        gc->waveNum = 3;
        dropGroup();
        gc->setNPCGroup(false);
    }
    ASSERT_NE(withId(6), nullptr);
    EXPECT_EQ(withId(6)->costData, 180) << "truncate(1.5 x 120)";
}

TEST_F(Allies, BuyingPaysFirstAndRetiresTheFigure) {
    auto& b = clearWave(20, 0, [](game::gameControl& b) { b.weatherEnergy = {1000, 1000, 1000}; });
    // Ten coins short of the price of 50: the press must show the tip and leave coins and
    // experience alone.
    b.coinNum = 40;
    npcObj* seer = withId(7);
    ASSERT_NE(seer, nullptr);
    const int exp = b.expNum;
    talk(*seer);
    EXPECT_EQ(lastTip(), hub->getLocalString("noCoin"));
    EXPECT_EQ(b.coinNum, 40);
    EXPECT_EQ(b.expNum, exp);
    // A figure that has served is gone after 40 frames, so 60 are enough to show that this one was
    // not retired by the refused purchase.
    frames(60);
    ASSERT_EQ(withId(7), seer) << "an unaffordable offer stays";

    // 120 - 50 = 70 after one payment; a second payment would leave 20.
    b.coinNum = 120;
    eng::Button* button = seer->buttonNode->getComponent<eng::Button>();
    button->onClick.invoke();
    button->onClick.invoke();  // twice before the button goes: paid once
    EXPECT_EQ(b.coinNum, 70);
    EXPECT_EQ(b.expNum, exp + 50);
    frames(40);
    EXPECT_EQ(withId(7), nullptr) << "the seer is gone after his service";
    EXPECT_EQ(group().size(), 2u);

    // The builder heals; bought with the statue hurt.
    statue().bloodNow = statue().bloodMax - 150;
    dropGroup();
    b.setNPCGroup(false);
    npcObj* builder = withId(4);
    ASSERT_NE(builder, nullptr);
    talk(*builder);
    EXPECT_EQ(b.coinNum, 20);
    frames(2);
    EXPECT_EQ(statue().bloodNow, statue().bloodMax - 50);
}

TEST_F(Allies, AnOfferWithNothingToSellShowsItsTipAndStays) {
    auto& b = clearWave(2);
    fullPacks();
    b.coinNum = 1000;
    // Draw until Gabriel is asked for, then make his pack full after the draw.
    struct Case {
        int id;
        const char* tip;
    };
    for (const Case& c : {Case{0, "noStatueSkillCanUp"}, Case{1, "noBlessSkillCanUp"},
                          Case{2, "noHandSkillCanUp"}}) {
        SCOPED_TRACE(c.id);
        // The previous case left the packs full, which would keep some of these figures from being
        // drawn. One skill at level 0 in each pack makes them possible again.
        b.handSkillPack = {{1001, 0}};
        b.statueSkillPack = {{2001, 0}};
        for (int i = 0; i < 200 && !withId(c.id); ++i) {
            dropGroup();
            b.setNPCGroup(false);
        }
        npcObj* angel = withId(c.id);
        ASSERT_NE(angel, nullptr);
        // Filling the packs after the draw leaves a figure whose offer has become void, so the
        // check at the purchase is tested and not the one at the draw.
        fullPacks();
        talk(*angel);
        EXPECT_EQ(lastTip(), hub->getLocalString(c.tip));
        EXPECT_EQ(b.coinNum, 1000);
        frames(40);
        // Compares the pointer, so a new figure with the same id would not pass for the one that
        // stayed.
        EXPECT_EQ(withId(c.id), angel);
    }
}

TEST_F(Allies, TheHellGuideOpensTheHellGroupAndTheWayBack) {
    auto& b = clearWave(20, 0, [](game::gameControl& b) { b.weatherEnergy = {1000, 1000, 1000}; });
    npcObj* guide = withId(8);
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->costData, 50);

    // The guide is paid in statue health, and the statue must survive the payment: 50 - 50 would
    // leave 0, so the offer is refused, while 300 leaves 250.
    statue().bloodNow = 50;
    talk(*guide);
    EXPECT_EQ(lastTip(), hub->getLocalString("noBlood")) << "50 health cannot pay 50";
    EXPECT_EQ(statue().bloodNow, 50);
    EXPECT_TRUE(group(true).empty());

    statue().bloodNow = 300;
    talk(*guide);
    EXPECT_EQ(statue().bloodNow, 250);
    // No frame has run since the press: the hell group, the hidden normal group and the red field
    // are there as soon as the payment is made.
    const auto hell = group(true);
    ASSERT_EQ(hell.size(), 3u);
    for (npcObj* f : group())
        EXPECT_FALSE(f->node().activeSelf()) << "the normal group waits hidden";
    auto* seat = statue().node().getComponent<eng::SpriteRenderer>();
    EXPECT_EQ(seat->color, (eng::Color{1, 0, 0, 1}));
    auto* tile = b.groundParent->getComponentInChildren<eng::SpriteRenderer>();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->color, (eng::Color{1, 0, 0, 1}));
    // Looks for the topmost button, since the one for the next wave may lie at the same position.
    eng::Button* back = cornerButton();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(labelText(&back->node()), hub->getLocalString("backToWall"));

    frames(40);
    back->onClick.invoke();
    frames(1);
    EXPECT_TRUE(group(true).empty());
    EXPECT_EQ(withId(8), nullptr) << "the guide has served";
    // Two of the three figures are left because the guide is used up; returning does not draw a
    // new group.
    ASSERT_EQ(group().size(), 2u);
    for (npcObj* f : group()) {
        EXPECT_TRUE(f->node().activeSelf());
        EXPECT_TRUE(f->nameNode->activeSelf());
    }
    EXPECT_EQ(seat->color, (eng::Color{1, 1, 1, 1}));
    EXPECT_EQ(tile->color, (eng::Color{1, 1, 1, 1}));
    // The way back must not start a wave. That takes a separate press on the button that is on top
    // again afterwards.
    EXPECT_EQ(b.waveNum, 20);
    eng::Button* next = cornerButton();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(labelText(&next->node()), hub->getLocalString("nextWave"));
    next->onClick.invoke();
    EXPECT_EQ(b.waveNum, 21);
}

TEST_F(Allies, FreeOffersCostNothing) {
    auto& b = clearWave(2, 0, [](game::gameControl& b) { b.weatherEnergy = {1000, 1000, 1000}; });
    b.handSkillPack = {{1001, 0}};
    for (int i = 0; i < 200 && !withId(5); ++i) {
        dropGroup();
        b.setNPCGroup(false);
    }
    npcObj* merchant = withId(5);
    ASSERT_NE(merchant, nullptr);
    EXPECT_EQ(merchant->costData, 0);
    const int coins = b.coinNum;
    // The press opens a skill choice as the sale. Its closing, not the press, sends the merchant
    // away, so skipChoices() stands for the player finishing the sale.
    talk(*merchant);
    EXPECT_EQ(b.coinNum, coins);
    frames(40);
    EXPECT_EQ(withId(5), merchant) << "the merchant waits for the sale to close";
    skipChoices();
    frames(40);
    EXPECT_EQ(withId(5), nullptr) << "the sale closed and the merchant left";

    // After a boss wave: the builder restores half the statue for free.
    b.waveNum = 10;
    statue().bloodNow = 10;
    dropGroup();
    b.setNPCGroup(false);
    npcObj* giver = withId(200);
    ASSERT_NE(giver, nullptr);
    talk(*giver);
    frames(2);
    // Half of the maximum is added and the sum is capped at the maximum: with 500 the statue ends
    // at 260, with 16 it ends at 16 and not 18.
    EXPECT_EQ(statue().bloodNow, std::min(statue().bloodMax, 10 + statue().bloodMax / 2));
    EXPECT_EQ(b.coinNum, coins);
}

TEST_F(Allies, TapsSelectOneFigureAtATime) {
    auto& b = clearWave(3);
    const auto figures = group();
    ASSERT_EQ(figures.size(), 3u);
    auto tapOn = [&](const npcObj& f) {
        const eng::Vec3 at = f.node().position();
        // Touches are given in world coordinates here. A figure's position is not where it is
        // tapped: the finger lands 1.5 units higher.
        b.touchEvent({at.x, at.y + 1.5f});
    };
    tapOn(*figures[0]);
    EXPECT_TRUE(figures[0]->pointed);
    ASSERT_TRUE(figures[0]->touchBubble);
    EXPECT_TRUE(figures[0]->buttonNode->activeSelf());
    // The bubble's text carries a {cost} placeholder, so the expected string is built with the
    // price of the very figure that was drawn.
    const std::vector<std::string> keys{"{cost}"}, values{std::to_string(figures[0]->costData)};
    EXPECT_EQ(
        labelText(figures[0]->touchBubble.get()),
        hub->getLocalString("npcTouchBubble" + std::to_string(figures[0]->id), &keys, &values));

    tapOn(*figures[2]);
    EXPECT_TRUE(figures[2]->pointed);
    EXPECT_FALSE(figures[0]->pointed) << "selecting one closes the other";
    // Checked without a frame in between: bubble and button of the old selection go together with
    // the new tap.
    EXPECT_FALSE(figures[0]->touchBubble);
    EXPECT_FALSE(figures[0]->buttonNode->activeSelf());

    tapOn(*figures[2]);
    EXPECT_TRUE(figures[2]->pointed) << "a second tap keeps it selected";

    b.touchEvent({0, -11});  // the bare field below everything
    for (npcObj* f : figures) EXPECT_FALSE(f->pointed);
}

}  // namespace

namespace {

// The field and the statue belong to the home screen too: a battle left from the hell group
// must not leave them red.
TEST_F(Allies, LeavingTheBattleFromHellGivesTheFieldItsColourBack) {
    auto& b = clearWave(20, 0, [](game::gameControl& b) { b.weatherEnergy = {1000, 1000, 1000}; });
    npcObj* guide = withId(8);
    ASSERT_NE(guide, nullptr);
    talk(*guide);
    // Seat and tile are looked up before the battle goes because both outlive it; the reference b
    // must not be used after the battle's node is destroyed.
    eng::Node* seat = scene().find("seat");
    auto* tile = b.groundParent->getComponentInChildren<eng::SpriteRenderer>();
    ASSERT_EQ(seat->getComponent<eng::SpriteRenderer>()->color, (eng::Color{1, 0, 0, 1}));
    scene().destroy(b.node());
    frames(2);
    EXPECT_EQ(seat->getComponent<eng::SpriteRenderer>()->color, (eng::Color{1, 1, 1, 1}));
    EXPECT_EQ(tile->color, (eng::Color{1, 1, 1, 1}));
}

}  // namespace
