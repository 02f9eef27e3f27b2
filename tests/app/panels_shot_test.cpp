// The panels and talk of the home and the battle in each of the four languages, one picture per
// screen and language (<screen>_<language>.png, kept for looking at with IDOLGUARD_KEEP_SHOTS),
// with the checks a picture alone would leave to the eye: what must be on the screen is, and
// what must not cover another does not.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/app.h"
#include "build_config.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "support/shots.h"
#include "support/taps.h"
#include "support/temp_dir.h"

namespace {

// The build's first stone code as a player types it (tests/CMakeLists.txt passes the build
// settings in; the game holds only digests).
std::string firstStoneCode() {
    const std::string codes = IDOLGUARD_TEST_STONE_CODES;
    return codes.substr(0, codes.find(','));
}

constexpr const char* kLanguages[] = {"sch", "tch", "en", "jp"};

class PanelShots : public ::testing::TestWithParam<const char*> {
protected:
    test::TempDir dir;
    std::unique_ptr<app::App> game;
    game::startControl* sc = nullptr;

    // A returning player of this language, on the home screen once the title has gone.
    void openHome(int guideStep = 3, const std::function<void(eng::Store&)>& prepare = {}) {
        app::Options o = test::pictureOptions(dir.path(), 5);
        test::returningPlayer(o, [&](eng::Store& store) {
            store.save("guideStep", std::int32_t{guideStep});
            store.save("language", std::string_view(GetParam()));
            if (prepare) prepare(store);
        });
        game = std::make_unique<app::App>(o);
        ASSERT_TRUE(game->init());
        if (!game->hasPicture()) GTEST_SKIP() << "no GL on this machine";
        frames(4 * 60);
        sc = game->scene().find("startGame")->getComponent<game::startControl>();
        ASSERT_NE(sc, nullptr);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) game->frame(app::App::kHeadlessFrameTime);
    }
    void shoot(const std::string& screen) {
        frames(3);
        const auto shot = dir.path() / (screen + "_" + GetParam() + ".png");
        ASSERT_TRUE(game->writeScreenshot(shot.string()));
        test::keep(shot);
    }
    eng::Node* home(const char* path) { return sc->UIParent->find(path); }
    void close(const char* path) {
        if (eng::Node* n = home(path)) game->scene().destroy(*n);
        frames(2);
    }
};

TEST_P(PanelShots, TheHomeAndItsPanels) {
    openHome(3, [](eng::Store& store) {
        store.save("stoneNum", std::int32_t{20});
        store.save("expNum", std::int32_t{150});
    });
    sc->changeGameMode(false);
    shoot("home_endless");
    sc->changeGameMode(true);

    sc->showSettingButton();
    shoot("settings");
    // A gift code's reward over the settings: its own panel hides them.
    home("setting/settingGroup/codeGroup/codeInput")->getComponent<eng::InputField>()->setText(firstStoneCode());
    home("setting/settingGroup/codeGroup/match")->getComponent<eng::Button>()->onClick.invoke();
    shoot("gift_reward");
    eng::Node* reward = home("getNode/rewardBack");
    ASSERT_NE(reward, nullptr);
    EXPECT_TRUE(reward->activeInHierarchy());
    EXPECT_TRUE(test::reachable(*game, *home("getNode/close")));
    close("getNode");

    close("setting");
    sc->showTalent();
    shoot("talents");
    close("talentNode");

    sc->showChooseStartSkill([](const auto&) {});
    shoot("start_skill");
    eng::Node* ten = home("chooseStartSkillNode/panel/drawTen");
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten->find("stone/price")->getComponent<eng::Label>()->text, "10");
    ten->getComponent<eng::Button>()->onClick.invoke();
    shoot("draw_ten");
    // Its Close is a button of its own, inside the cards' panel, clear of the buttons below.
    eng::Node* closeButton = home("getNode/close");
    ASSERT_NE(closeButton, nullptr);
    EXPECT_TRUE(test::inside(test::onScreen(*game, *home("getNode/cardBack")), test::onScreen(*game, *closeButton)));
    EXPECT_TRUE(test::reachable(*game, *closeButton));
    test::tap(*game, *closeButton, "the Close of the drawn cards");
    EXPECT_EQ(home("getNode"), nullptr);
}

TEST_P(PanelShots, TheResumeQuestionNamesTheMode) {
    openHome(3, [](eng::Store& store) {
        store.save("haveSaveData", true);
        store.save("gameMode", std::int32_t{1});
    });
    sc->startGame();
    shoot("resume");
    eng::Node* des = home("askNode/des");
    ASSERT_NE(des, nullptr);
    EXPECT_NE(des->getComponent<eng::Label>()->text.find(game::Tools::tools->getLocalString("gameMode1")),
              std::string::npos);
}

TEST_P(PanelShots, TheTutorialOnTheHome) {
    openHome(1);
    game::Tools* hub = game::Tools::tools;
    for (int step : {102, 103}) {
        hub->goGuide(step);
        shoot("guide_" + std::to_string(step));
        EXPECT_FALSE(test::overlap(test::onScreen(*game, *hub->guideTalkNode), test::onScreen(*game, *hub->guideLight)));
    }
}

TEST_P(PanelShots, TheBlessingRowStandsOnItsButton) {
    openHome();
    game::gameControl* gc = sc->createBattle({}, false);
    ASSERT_NE(gc, nullptr);
    gc->shuaNumCount = 0;
    for (int id = 2001; id <= 2008; ++id) gc->getASkill(id, std::nullopt, 0);
    frames(120);  // the gained icons have flown to the bar
    if (!gc->selfBlessSkillParent->activeSelf()) gc->showBlessSkill(true);
    shoot("blessings");
    const eng::Rect button = test::onScreen(*game, *gc->blessPackButton);
    int icons = 0;
    for (const auto& icon : gc->selfBlessSkillParent->children()) {
        if (icon->destroyPending()) continue;
        const eng::Rect r = test::onScreen(*game, *icon);
        EXPECT_TRUE(test::wholeOnScreen(*game, r)) << icon->name();
        EXPECT_GE(r.y, button.y + button.height - 1) << "below the top of its button";
        EXPECT_LT(r.x + r.width, test::screenSize(*game).x / 2) << "out in the field";
        ++icons;
    }
    EXPECT_EQ(icons, 8);
}

// The introduction: the statue falls and the veteran says it is broken; so it looks. Home, the
// talk says it is being recast, and the next battle's statue is whole again.
TEST_P(PanelShots, TheStatueBreaksInTheIntroduction) {
    openHome(0);
    eng::Node* battle = game->scene().find("gameParent/mainGame");
    game::gameControl* gc = battle ? battle->getComponent<game::gameControl>() : sc->createBattle({}, false);
    ASSERT_NE(gc, nullptr);
    frames(3);
    gc->statueNow->changeBlood(0, gc->statueNow->bloodNow + gc->statueNow->armorNow, nullptr);
    frames(3);
    shoot("intro_fallen");
    auto* sprite = game->scene().find("seat")->getComponentInChildren<eng::SpriteRenderer>(true);
    EXPECT_EQ(sprite->sprite, "statueBroken");
}

INSTANTIATE_TEST_SUITE_P(Languages, PanelShots, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
