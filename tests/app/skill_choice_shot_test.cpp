// Pictures of the skill choice and of the skill card a long press shows, over a real battle
// (kept with IDOLGUARD_KEEP_SHOTS=DIR for looking at).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "app/app.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "game/powers/button_event.h"
#include "support/shots.h"
#include "support/temp_dir.h"

namespace {

struct Shot {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    int count(std::uint32_t rgb, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
                n += ((std::uint32_t{rgba[i]} << 16) | (std::uint32_t{rgba[i + 1]} << 8) | rgba[i + 2]) == rgb;
            }
        return n;
    }
};

class ChoiceShots : public ::testing::Test {
protected:
    test::TempDir dir;
    std::unique_ptr<app::App> game;
    game::gameControl* gc = nullptr;

    void SetUp() override {
        app::Options o;
        o.headless = true;
        o.seed = 5;
        o.dataDir = (dir.path() / "data").string();
        o.screenshot = (dir.path() / "unused.png").string();
        o.startBattle = "story";
        game = std::make_unique<app::App>(o);
        ASSERT_TRUE(game->init());
        if (!game->hasPicture()) GTEST_SKIP() << "no GL on this machine";
        gc = game->scene().find("gameParent/mainGame")->getComponent<game::gameControl>();
        ASSERT_NE(gc, nullptr);
        frames(10);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) game->frame(app::App::kHeadlessFrameTime);
    }
    Shot take(const std::string& name) {
        const auto path = dir.path() / (name + ".png");
        Shot s;
        EXPECT_TRUE(game->writeScreenshot(path.string()));
        EXPECT_TRUE(game->readPicture(s.width, s.height, s.rgba));
        test::keep(path);
        return s;
    }
};

// Three cards in their level colours on the panel, with the title, rings, reroll and skip.
TEST_F(ChoiceShots, TheChoiceShowsThreeCardsInTheirLevelColours) {
    if (!gc) return;
    gc->statueSkillPack = {{1001, 1}};
    gc->ringNum = 2;
    auto& pool = game::Tools::tools->constConfig.at(0);
    pool.statueSkillPool = {1001};
    pool.handSkillPool = {3002};
    pool.blessSkillPool = {2003};
    gc->setChooseSkillNode(0, [] {});
    frames(3);
    const Shot s = take("skill_choice");
    ASSERT_EQ(s.width, 1280);
    // Card 0 is an upgrade to level 2 (orange rim), cards 1 and 2 new skills (blue rims).
    EXPECT_GT(s.count(0xff9a00, 200, 190, 500, 530), 500);
    EXPECT_GT(s.count(0x4dbdff, 500, 190, 1080, 530), 1000);
}

// The sale in English: owned skills at their levels, the longest texts inside their cards.
TEST_F(ChoiceShots, TheSaleShowsOwnedSkillsInEnglish) {
    if (!gc) return;
    game::Tools::tools->language = "en";
    gc->statueSkillPack = {{1008, 2}, {1001, 0}};
    gc->blessSkillPack = {{2001, 1}};
    gc->setChooseSkillNode(7, [] {});
    frames(3);
    const Shot s = take("skill_sale_en");
    EXPECT_GT(s.count(0xd732f9, 0, 0, 1280, 720) + s.count(0xff9a00, 0, 0, 1280, 720), 500);
}

// The tutorial's first choice: its highlight frames the three cards, the hand card teaches
// Spear of Light at level 1 (purple).
TEST_F(ChoiceShots, TheTutorialsChoiceIsHighlighted) {
    if (!gc) return;
    gc->sc->guideStep = 1;
    gc->setChooseSkillNode(0, [] {});
    game::Tools::tools->goGuide(400);
    frames(3);
    take("skill_choice_guide");
    eng::Node* screen = gc->chooseSkillParent->child("chooseSkill");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->find("skill1/name")->getComponent<eng::Label>()->text,
              game::Tools::tools->getLocalString("skillName3009") + "+1");
    game::Tools::tools->goGuide(401);
    frames(3);
    take("skill_choice_guide_reroll");
}

// Cards of the second set of skills, one of each kind, in English and in Japanese: each names
// its skill and says what it does (no raw text key, nothing empty), over its rim.
TEST_F(ChoiceShots, NewSkillsCardsNameAndDescribeTheirSkills) {
    if (!gc) return;
    auto& pool = game::Tools::tools->constConfig.at(0);
    pool.statueSkillPool = {1017};
    pool.handSkillPool = {3013};
    pool.blessSkillPool = {2010};
    for (const char* language : {"en", "jp"}) {
        game::Tools::tools->language = language;
        gc->setChooseSkillNode(0, [] {});
        frames(3);
        const Shot s = take(std::string("skill_choice_new_") + language);
        EXPECT_GT(s.count(0x4dbdff, 200, 190, 1080, 530), 1500) << "three blue rims of new skills";
        eng::Node* screen = gc->chooseSkillParent->child("chooseSkill");
        ASSERT_NE(screen, nullptr);
        for (const char* card : {"skill0", "skill1", "skill2"}) {
            for (const char* part : {"name", "des"}) {
                eng::Node* node = screen->find(std::string(card) + "/" + part);
                ASSERT_NE(node, nullptr) << card << "/" << part;
                const std::string& text = node->getComponent<eng::Label>()->text;
                EXPECT_FALSE(text.empty()) << language << " " << card << "/" << part;
                EXPECT_EQ(text.find("skillName"), std::string::npos) << text;
                EXPECT_EQ(text.find("skillDes"), std::string::npos) << text;
            }
        }
        // Skipped as a player would, so the next language opens a choice of its own.
        screen->find("jump")->getComponent<eng::Button>()->onClick.invoke();
        frames(2);
    }
}

// A long press on a statue skill shows its card beside the bar, whole on the screen.
TEST_F(ChoiceShots, ALongPressShowsTheSkillCard) {
    if (!gc) return;
    gc->statueSkillPack = {{1006, 2}};
    gc->renewSkillShow();
    frames(2);
    auto* press = gc->statueSkillButtonNode[0]->getComponent<game::buttonEvent>();
    ASSERT_NE(press, nullptr);
    press->longTouchCall();
    frames(2);
    const Shot s = take("skill_card");
    EXPECT_GT(s.count(0xff9a00, 0, 0, 1280, 720), 500) << "the card's orange rim";
    press->longTouchEndCall();
}

}  // namespace
