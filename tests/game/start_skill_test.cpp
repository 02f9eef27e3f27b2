// The start-skill screen in the real scene: draws paid with stones fill the deck, the deck is
// laid out by kind, two cards can be equipped, and only a started run uses them up.
#include <gtest/gtest.h>

#include <map>

#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/pointer.h"
#include "engine/ui/widgets.h"
#include "game/powers/button_event.h"
#include "support/battle.h"

namespace {

using Deck = std::vector<std::vector<int>>;
using Skills = std::vector<std::array<int, 2>>;

class StartSkill : public test::BattleTest {
protected:
    eng::Node* screen = nullptr;
    std::optional<Skills> started;  // what "start" handed over, once pressed

    void open(int stones, const Deck& deck = {}) {
        sc->stoneNum = stones;
        sc->startSkillPack = deck;
        sc->UIParent->setActive(true);
        sc->showChooseStartSkill([this](const Skills& ss) { started = ss; });
        screen = sc->UIParent->child("chooseStartSkillNode");
        ASSERT_NE(screen, nullptr);
    }
    eng::Node* panel(const std::string& path) {
        eng::Node* n = screen->find("panel/" + path);
        EXPECT_NE(n, nullptr) << path;
        return n;
    }
    eng::Button* button(eng::Node* n) { return n->getComponent<eng::Button>(); }
    void click(eng::Node* n) {
        ASSERT_NE(n, nullptr);
        button(n)->onClick.invoke();
    }
    // The deck icons of one panel, living ones only (a refresh destroys the old ones at the end
    // of the frame).
    std::vector<eng::Node*> icons(int pack) {
        std::vector<eng::Node*> out;
        for (const auto& c :
             panel("skill" + std::to_string(pack) + "/viewport/content")->children())
            if (!c->destroyPending()) out.push_back(c.get());
        return out;
    }
    std::string text(eng::Node* n) { return n->getComponent<eng::Label>()->text; }
    std::string name(int id) { return hub->getLocalString("skillName" + std::to_string(id)); }
    // Equips the deck icon `index` of `pack` through its detail popup.
    void equip(int pack, std::size_t index) {
        click(icons(pack).at(index));
        eng::Node* popup = nullptr;
        for (const auto& c : sc->shareParent->children())
            if (!c->destroyPending()) popup = c.get();
        ASSERT_NE(popup, nullptr);
        click(popup->find("skill/equip"));
    }
    std::string tip() {
        std::string t;
        for (const auto& c : scene().find("commonCanvas")->children())
            if (c->name() == "tips") t = c->getComponentInChildren<eng::Label>(true)->text;
        return t;
    }
    Deck storedDeck() {
        Deck d;
        for (const auto& e : game->store().load<eng::IntArrayList>("startSkillPack").values)
            d.emplace_back(e.begin(), e.end());
        return d;
    }
    eng::Node* drawResult() {
        eng::Node* last = nullptr;
        for (const auto& c : sc->UIParent->children())
            if (c->name() == "getNode" && !c->destroyPending()) last = c.get();
        return last;
    }
};

// An id listed twice in the pools comes twice as often; draws add level-0 cards, one entry per
// skill, and each card costs a stone.
TEST_F(StartSkill, DrawsFollowThePoolAndFillTheDeck) {
    auto& pools = hub->constConfig.at(0);
    pools.handSkillPool = {3009};
    pools.statueSkillPool = {1006, 1006};
    pools.blessSkillPool = {};
    open(600, {{1006, 2, 1, 0}});
    for (int n = 0; n < 60; ++n) click(panel("drawTen"));
    EXPECT_EQ(sc->stoneNum, 0);
    EXPECT_EQ(game->store().load<std::int32_t>("stoneNum"), 0);
    ASSERT_EQ(sc->startSkillPack.size(), 2u);
    const auto& arrows = sc->startSkillPack[0];
    const auto& bolts = sc->startSkillPack[1];
    EXPECT_EQ(arrows[0], 1006);
    EXPECT_EQ(arrows[2], 1);  // the level-1 card stays as it was
    EXPECT_EQ(bolts[0], 3009);
    EXPECT_EQ(arrows[1] - 2 + bolts[1], 600);
    EXPECT_NEAR(arrows[1] - 2, 400, 40);  // two chances in three
    EXPECT_EQ(storedDeck(), sc->startSkillPack);
    EXPECT_FALSE(button(panel("drawTen"))->interactable);
    EXPECT_FALSE(button(panel("drawOne"))->interactable);
}

// A draw of ten shows the ten cards with their names; a single draw shows its own place.
TEST_F(StartSkill, TheDrawResultShowsEveryCard) {
    open(11);
    click(panel("drawTen"));
    eng::Node* result = drawResult();
    ASSERT_NE(result, nullptr);
    std::map<int, int> shown;
    for (int n = 0; n < 10; ++n) {
        eng::Node* icon = result->child("skillIcon" + std::to_string(n));
        ASSERT_TRUE(icon->activeSelf());
        EXPECT_FALSE(icon->child("numBack")->activeSelf());
        for (const auto& entry : sc->startSkillPack)
            if (text(icon->child("name")) == name(entry[0])) ++shown[entry[0]];
    }
    for (const auto& entry : sc->startSkillPack) EXPECT_EQ(shown[entry[0]], entry[1]) << entry[0];
    EXPECT_FALSE(result->child("skillIcon-1")->activeSelf());
    // Holding a drawn card shows its skill card until it is let go.
    auto* hold = result->child("skillIcon0")->getComponent<game::buttonEvent>();
    eng::PointerEventData e;
    hold->onPointerDown(e);
    ASSERT_TRUE(sc->skillTipsNode->activeSelf());
    EXPECT_EQ(text(sc->skillTipsNode->child("name")), text(result->find("skillIcon0/name")));
    hold->onPointerUp(e);
    EXPECT_FALSE(sc->skillTipsNode->activeSelf());
    EXPECT_EQ(text(panel("icon/stoneNum")), "1/100");

    click(result);  // a press closes it
    click(panel("drawOne"));
    EXPECT_TRUE(drawResult()->child("skillIcon-1")->activeSelf());
    EXPECT_FALSE(drawResult()->child("skillIcon0")->activeSelf());
    EXPECT_EQ(sc->stoneNum, 0);
}

TEST_F(StartSkill, DrawButtonsNeedTheirStones) {
    struct Case {
        int stones;
        bool ten, one;
    };
    for (const Case c : {Case{0, false, false}, Case{1, false, true}, Case{9, false, true},
                         Case{10, true, true}}) {
        open(c.stones);
        EXPECT_EQ(button(panel("drawTen"))->interactable, c.ten) << c.stones;
        EXPECT_EQ(button(panel("drawOne"))->interactable, c.one) << c.stones;
        EXPECT_EQ(text(panel("icon/stoneNum")), std::to_string(c.stones) + "/100");
        click(panel("close"));
        frames(1);
    }
}

// Each kind has its panel, three icons a row; the content grows by rows of 130.
TEST_F(StartSkill, TheDeckIsLaidOutByKind) {
    open(0, {{3001, 1, 0, 0}, {1006, 2, 0, 0}, {3002, 0, 1, 1}, {2003, 1, 0, 0}, {3003, 4, 0, 0}});
    const auto hand = icons(0);
    ASSERT_EQ(hand.size(), 4u);  // 3001, 3002 at levels 1 and 2, 3003
    EXPECT_EQ(panel("skill0/viewport/content")->rect().size.y, 260);
    EXPECT_EQ(hand[3]->rect().anchoredPosition, (eng::Vec2{-100, -180}));
    EXPECT_EQ(hand[1]->rect().anchoredPosition, (eng::Vec2{0, -50}));
    EXPECT_EQ(text(hand[3]->find("numBack/num")), "4");
    EXPECT_EQ(text(hand[2]->child("name")), name(3002));
    EXPECT_EQ(hand[2]->child("back")->getComponent<eng::Image>()->color,
              (eng::Color{1, 154.0f / 255, 0, 1}));
    EXPECT_EQ(icons(1).size(), 1u);
    EXPECT_EQ(panel("skill1/viewport/content")->rect().size.y, 130);
    EXPECT_EQ(icons(2).size(), 1u);
    EXPECT_FALSE(hand[0]->getComponent<game::buttonEvent>()->enabled());
}

// The edge cases of equipping: the equipped card no longer counts on its icon, another level
// of the same skill is refused, and a third card too.
TEST_F(StartSkill, EquippingTwoCards) {
    open(0, {{1006, 2, 0, 0}, {1007, 1, 0, 0}, {3001, 1, 0, 0}, {3002, 0, 3, 0}});
    equip(1, 0);  // {1006, 0}
    frames(1);
    EXPECT_EQ(text(icons(1)[0]->find("numBack/num")), "1");
    EXPECT_FALSE(panel("skillSet0/text")->activeSelf());
    EXPECT_TRUE(panel("skillSet1/text")->activeSelf());
    EXPECT_TRUE(button(panel("skillSet0"))->enabled());
    EXPECT_FALSE(button(panel("skillSet1"))->enabled());

    equip(1, 0);  // the same card again
    EXPECT_EQ(tip(), hub->getLocalString("haveEquiped"));
    equip(0, 1);  // {3002, 1}
    frames(1);
    EXPECT_EQ(text(icons(0)[1]->find("numBack/num")), "2");
    equip(0, 0);  // a third card
    EXPECT_EQ(tip(), hub->getLocalString("cantEquip"));
    frames(1);
    EXPECT_EQ(sc->startSkillPack[0], (std::vector<int>{1006, 2, 0, 0}));  // nothing is used up yet

    click(panel("start"));
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(*started, (Skills{{1006, 0}, {3002, 1}}));
}

TEST_F(StartSkill, ALevelOneCardOfAnEquippedSkillIsRefused) {
    open(0, {{1006, 1, 2, 0}});
    equip(1, 0);
    frames(1);
    ASSERT_EQ(icons(1).size(), 2u);
    EXPECT_EQ(text(icons(1)[1]->find("numBack/num")),
              "2");  // the level-1 icon keeps its full count
    equip(1, 1);
    EXPECT_EQ(tip(), hub->getLocalString("haveEquiped"));
}

// A tap on a filled slot takes the card off again; a long press shows its card.
TEST_F(StartSkill, ASlotTapUnequips) {
    open(0, {{3001, 1, 0, 0}});
    equip(0, 0);
    frames(1);
    eng::Node* slot = panel("skillSet0");
    auto* press = slot->getComponent<game::buttonEvent>();
    ASSERT_TRUE(press->enabled());
    eng::PointerEventData e;
    press->onPointerDown(e);
    frames(40);  // held past the long press
    EXPECT_TRUE(sc->skillTipsNode->activeSelf());
    press->onPointerUp(e);
    EXPECT_FALSE(sc->skillTipsNode->activeSelf());
    click(slot);  // the release of a long press is no tap
    EXPECT_FALSE(panel("skillSet0/text")->activeSelf());

    press->onPointerDown(e);
    press->onPointerUp(e);
    click(slot);
    frames(1);
    EXPECT_TRUE(panel("skillSet0/text")->activeSelf());
    EXPECT_EQ(slot->getComponent<eng::Image>()->sprite, "emptySkill");
    EXPECT_EQ(text(icons(0)[0]->find("numBack/num")), "1");
    click(panel("start"));
    EXPECT_EQ(*started, Skills{});
}

// The stone button: free stones once a day, then videos, then nothing until tomorrow.
TEST_F(StartSkill, TheStoneButtonFollowsTheDay) {
    sc->adsStoneTimes = 0;
    sc->lastDate = eng::DateTime::now();
    open(3);
    EXPECT_EQ(text(panel("adv2Stone/text")), hub->getLocalString("dailyGetStone"));
    click(panel("adv2Stone"));
    EXPECT_EQ(sc->stoneNum, 8);
    EXPECT_EQ(game->store().load<std::int32_t>("stoneNum"), 8);
    EXPECT_EQ(game->store().load<std::int32_t>("adsStoneTimes"), 1);
    EXPECT_EQ(text(panel("adv2Stone/text")), hub->getLocalString("advGetStone"));
    EXPECT_EQ(text(panel("icon/stoneNum")), "8/100");
    // Then a watched video pays one stone and counts.
    click(panel("adv2Stone"));
    EXPECT_EQ(sc->stoneNum, 8);
    frames(static_cast<int>(game::startControl::kVideoSeconds * 60) + 1);
    EXPECT_EQ(sc->stoneNum, 9);
    EXPECT_EQ(sc->adsStoneTimes, 2);
    EXPECT_EQ(game->store().load<std::int32_t>("adsStoneTimes"), 2);
    EXPECT_EQ(text(panel("icon/stoneNum")), "9/100");
    click(panel("close"));
    frames(1);

    sc->adsStoneTimes = 11;  // a later opening the same day keeps the count
    open(8);
    EXPECT_EQ(text(panel("adv2Stone/text")), hub->getLocalString("advFull"));
    EXPECT_FALSE(button(panel("adv2Stone"))->interactable);
    click(panel("close"));
    frames(1);

    struct Case {
        int dayShift;
        int timesAfter;
    };
    for (const Case c :
         {Case{-1, 0}, Case{1, 11}}) {  // yesterday: a new day; tomorrow: a clock set back
        eng::DateTime d = eng::DateTime::now();
        d.year += c.dayShift;  // a year away is always another calendar day
        sc->lastDate = d;
        sc->adsStoneTimes = 11;
        open(8);
        EXPECT_EQ(sc->adsStoneTimes, c.timesAfter) << c.dayShift;
        EXPECT_TRUE(game->store().exists("saveState"));  // the profile is never lost over it
        click(panel("close"));
        frames(1);
    }
}

// "start" uses the equipped cards up and starts the run with them; "close" starts nothing.
TEST_F(StartSkill, TheStartButtonUsesTheCardsUp) {
    sc->startSkillPack = {{1006, 2, 0, 0}, {3001, 0, 1, 0}};
    sc->UIParent->setActive(true);
    sc->startGame();
    screen = sc->UIParent->child("chooseStartSkillNode");
    ASSERT_NE(screen, nullptr);
    click(panel("close"));
    frames(40);
    EXPECT_EQ(scene().find("gameParent")->childCount(), 0u);
    EXPECT_EQ(sc->startSkillPack[0], (std::vector<int>{1006, 2, 0, 0}));

    sc->startGame();
    frames(1);
    screen = sc->UIParent->child("chooseStartSkillNode");
    ASSERT_NE(screen, nullptr);
    equip(1, 0);
    equip(0, 0);
    click(panel("start"));
    EXPECT_EQ(sc->startSkillPack, (Deck{{1006, 1, 0, 0}, {3001, 0, 0, 0}}));
    EXPECT_EQ(storedDeck(), sc->startSkillPack);
    frames(31);  // behind the fade
    eng::Node* battle = scene().find("gameParent/mainGame");
    ASSERT_NE(battle, nullptr);
    auto* run = battle->getComponent<game::gameControl>();
    EXPECT_EQ(run->statueSkillPack, (Skills{{1006, 0}}));
    EXPECT_EQ(run->handSkillPack, (Skills{{3001, 1}}));
}

}  // namespace
