#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "app/app.h"
#include "engine/render/camera.h"
#include "engine/ui/image.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "support/shots.h"
#include "support/taps.h"
#include "support/temp_dir.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// The colour at a screen pixel (origin bottom left, as the camera's), 0 off the picture.
std::uint32_t colourAt(const Picture& p, int x, int y) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return 0;
    const auto row = static_cast<std::size_t>(p.height - 1 - y), column = static_cast<std::size_t>(x);
    const std::size_t i = (row * static_cast<std::size_t>(p.width) + column) * 4;
    return (std::uint32_t{p.rgba[i]} << 16) | (std::uint32_t{p.rgba[i + 1]} << 8) | p.rgba[i + 2];
}

// Runs a scene headless for a while and takes its picture, or skips without GL.
Picture shoot(const std::string& scene, const std::filesystem::path& dataDir, int frames,
              const std::string& startBattle = "") {
    app::Options o;
    o.headless = true;
    o.scene = scene;
    o.startBattle = startBattle;
    o.frames = frames;
    o.seed = 5;
    o.dataDir = dataDir.string();
    o.screenshot = (dataDir / "shot.png").string();
    app::App game(o);
    EXPECT_TRUE(game.init());
    Picture p;
    if (!game.hasPicture()) return p;
    while (!game.finished()) game.frame(app::App::kHeadlessFrameTime);
    EXPECT_TRUE(game.readPicture(p.width, p.height, p.rgba));
    EXPECT_TRUE(std::filesystem::exists(dataDir / "shot.png"));
    return p;
}

// Sprites, widgets and text make many colours; no single colour may fill the picture (a
// battlefield is mostly grass, so it allows more of one colour).
void expectAFullPicture(const Picture& p, std::size_t minColours, double maxShareOfOneColour) {
    ASSERT_EQ(p.width, 1280);
    ASSERT_EQ(p.height, 720);
    std::map<std::uint32_t, int> counts;
    for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4)
        ++counts[(std::uint32_t{p.rgba[i]} << 16) | (std::uint32_t{p.rgba[i + 1]} << 8) | p.rgba[i + 2]];
    int most = 0;
    for (const auto& [colour, n] : counts) most = std::max(most, n);
    EXPECT_GT(counts.size(), minColours);
    EXPECT_LT(most, static_cast<int>(p.width * p.height * maxShareOfOneColour));
}

TEST(Screenshot, GalleryIsDrawnAt1280x720AndIsNotBlank) {
    test::TempDir dir;
    const Picture p = shoot("gallery", dir.path(), 90);
    if (p.rgba.empty()) GTEST_SKIP() << "no GL on this machine";
    expectAFullPicture(p, 40, 0.7);
}

// The second set of skills in the gallery: each skill's icon in the strip by the title (the
// icon its record names), and the projectiles and the light that only they use, each drawn
// where it stands. A picture without them, taken at the same moment (a frame of no time moves
// nothing), tells their pixels from the rain and the sky behind them.
TEST(Screenshot, TheGalleryShowsTheSecondSetOfSkills) {
    test::TempDir dir;
    app::Options o = test::pictureOptions(dir.path(), 5);
    o.scene = "gallery";
    app::App game(o);
    ASSERT_TRUE(game.init());
    if (!game.hasPicture()) GTEST_SKIP() << "no GL on this machine";
    for (int i = 0; i < 60; ++i) game.frame(app::App::kHeadlessFrameTime);

    eng::Node* strip = game.scene().find("canvas/newSkills");
    eng::Node* gfx = game.scene().find("effects/skillGfx");
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(gfx, nullptr);
    // A box in screen pixels (origin bottom left) where something must be drawn.
    struct Shown {
        std::string what;
        int x0, y0, x1, y1;
    };
    std::vector<Shown> shown;
    const eng::Rect screen{0, 0, 1280, 720};
    const eng::Rect stripRect = eng::layoutRect(screen, strip->rect());
    const auto* tables = game.scene().service<game::ConfigTables>();
    ASSERT_NE(tables, nullptr);
    const auto& skills = tables->selfSkillConfig;
    for (int id : {3011, 3012, 3013, 3014, 3015, 3016, 3017, 1009, 1010, 1011, 1015, 1016, 1017,
                   2009, 2010, 4001, 4002}) {
        SCOPED_TRACE(id);
        eng::Node* icon = strip->child("skill" + std::to_string(id));
        ASSERT_NE(icon, nullptr);
        ASSERT_NE(icon->getComponent<eng::Image>(), nullptr);
        EXPECT_EQ(icon->getComponent<eng::Image>()->sprite, skills.at(id).icon);
        const eng::Rect r = eng::layoutRect(stripRect, icon->rect());
        shown.push_back({"icon of " + std::to_string(id), static_cast<int>(r.x),
                         static_cast<int>(r.y), static_cast<int>(r.x + r.width),
                         static_cast<int>(r.y + r.height)});
    }
    const auto* camera = game.scene().service<eng::Camera>();
    ASSERT_NE(camera, nullptr);
    for (const char* name : {"ballLightning", "brand", "fireWheel", "holyBeam", "prism"}) {
        eng::Node* n = gfx->child(name);
        ASSERT_NE(n, nullptr) << name;
        const eng::Vec2 at = camera->worldToScreen(n->position(), {1280, 720}).xy();
        shown.push_back({name, static_cast<int>(at.x) - 24, static_cast<int>(at.y) - 24,
                         static_cast<int>(at.x) + 24, static_cast<int>(at.y) + 40});
    }

    Picture with, without;
    const auto shot = dir.path() / "gallery_skills.png";
    ASSERT_TRUE(game.writeScreenshot(shot.string()));
    test::keep(shot);
    ASSERT_TRUE(game.readPicture(with.width, with.height, with.rgba));
    // Moved out of sight rather than hidden: the gallery brings back whatever under its
    // effects is hidden.
    strip->setActive(false);
    gfx->setPosition({0, 100, 0});
    game.frame(0);
    ASSERT_TRUE(game.readPicture(without.width, without.height, without.rgba));
    ASSERT_EQ(with.rgba.size(), without.rgba.size());
    for (const Shown& s : shown) {
        int changed = 0;
        std::set<std::uint32_t> colours;
        for (int y = s.y0; y < s.y1; ++y)
            for (int x = s.x0; x < s.x1; ++x) {
                if (colourAt(with, x, y) == colourAt(without, x, y)) continue;
                ++changed;
                colours.insert(colourAt(with, x, y));
            }
        EXPECT_GT(changed, 30) << s.what << " is drawn";
        EXPECT_GE(colours.size(), 2u) << s.what << " is more than a block of one colour";
        // An icon fills its cell: most of its 32 x 32 pixels are the icon's own.
        if (s.what.rfind("icon", 0) == 0) {
            EXPECT_GT(changed, 32 * 32 / 2) << s.what;
        }
    }
}

TEST(Screenshot, AStartedBattleShowsTheBattlefieldAndItsInterface) {
    for (const char* mode : {"story", "endless"}) {
        SCOPED_TRACE(mode);
        test::TempDir dir;
        const Picture p = shoot("main", dir.path(), 60, mode);
        if (p.rgba.empty()) GTEST_SKIP() << "no GL on this machine";
        expectAFullPicture(p, 20, 0.92);
    }
}

}  // namespace

namespace {

using test::keep;

// A dialog and a tip over a running battle change the picture where they are drawn.
TEST(Screenshot, DialogsAndTipsDrawOverTheBattle) {
    test::TempDir dir;
    app::Options o = test::pictureOptions(dir.path(), 5);
    o.startBattle = "story";
    app::App game(o);
    ASSERT_TRUE(game.init());
    if (!game.hasPicture()) GTEST_SKIP() << "no GL on this machine";
    for (int i = 0; i < 10; ++i) game.frame(app::App::kHeadlessFrameTime);
    Picture before;
    ASSERT_TRUE(game.writeScreenshot((dir.path() / "battle.png").string()));
    ASSERT_TRUE(game.readPicture(before.width, before.height, before.rgba));

    game::Tools* hub = game::Tools::tools;
    eng::Node* ui = game.scene().find("gameParent/mainGame/battleCanvas/UIParent");
    ASSERT_NE(ui, nullptr);
    ASSERT_NE(hub->setAAsk(*ui, "advDead", {"yes", "no"}, {[](eng::Node&) {}, [](eng::Node&) {}}), nullptr);
    hub->showSmallTips(hub->getLocalString("noCoin"));
    for (int i = 0; i < 10; ++i) game.frame(app::App::kHeadlessFrameTime);
    const auto shot = dir.path() / "dialog_and_tip.png";
    ASSERT_TRUE(game.writeScreenshot(shot.string()));
    Picture after;
    ASSERT_TRUE(game.readPicture(after.width, after.height, after.rgba));
    keep(dir.path() / "battle.png");
    keep(shot);

    // The dialog sits in the middle of the screen: most of the centre's pixels change.
    int changed = 0, total = 0;
    for (int y = 300; y < 420; ++y)
        for (int x = 520; x < 760; ++x, ++total) {
            const std::size_t i = (static_cast<std::size_t>(y) * 1280 + static_cast<std::size_t>(x)) * 4;
            if (before.rgba[i] != after.rgba[i] || before.rgba[i + 1] != after.rgba[i + 1]) ++changed;
        }
    EXPECT_GT(changed, total / 2);
}

}  // namespace

namespace {

// The announcements of a mission, an elite and a boss wave, for looking at (kept with
// IDOLGUARD_KEEP_SHOTS); each shows its panel over the battle.
TEST(Screenshot, WaveAnnouncementsShowTheirPanel) {
    test::TempDir dir;
    app::Options o = test::pictureOptions(dir.path(), 5);
    o.startBattle = "story";
    app::App game(o);
    ASSERT_TRUE(game.init());
    if (!game.hasPicture()) GTEST_SKIP() << "no GL on this machine";
    eng::Node* battle = game.scene().find("gameParent/mainGame");
    ASSERT_NE(battle, nullptr);
    auto* gc = battle->getComponent<game::gameControl>();
    for (int wave : {2, 3, 5}) {
        SCOPED_TRACE(wave);
        gc->inBattle = false;
        gc->waveNum = wave - 1;
        gc->newWave();
        for (int i = 0; i < 5; ++i) game.frame(app::App::kHeadlessFrameTime);
        const auto shot = dir.path() / ("wave" + std::to_string(wave) + ".png");
        ASSERT_TRUE(game.writeScreenshot(shot.string()));
        keep(shot);
        EXPECT_TRUE(gc->newWaveTipsNode->activeSelf());
        gc->closeNewWaveTips();
    }
}

// Every unit's template on the meadow: the kits' colours show, not only the grass.
TEST(Screenshot, UnitsSceneDrawsEveryKitOverTheMeadow) {
    test::TempDir dir;
    const Picture p = shoot("units", dir.path(), 30);
    if (p.rgba.empty()) GTEST_SKIP() << "no GL on this machine";
    std::map<std::uint32_t, int> counts;
    for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4)
        ++counts[(std::uint32_t{p.rgba[i]} << 16) | (std::uint32_t{p.rgba[i + 1]} << 8) | p.rgba[i + 2]];
    const int meadow = counts[0x3e8e5a];
    EXPECT_GT(meadow, p.width * p.height / 2) << "the meadow is the background";
    EXPECT_LT(meadow, p.width * p.height * 95 / 100) << "units cover part of it";
    // Outlines, cloth, skin, steel and the elements' colours all turn up somewhere.
    for (std::uint32_t colour : {0x1a1c2cu, 0x5d275du, 0xb13e53u, 0xef7d57u, 0xffcd75u, 0xa7f070u, 0x38b764u,
                                 0x3b5dc9u, 0x41a6f6u, 0x73eff7u, 0xf4f4f4u, 0x94b0c2u, 0x566c86u, 0x333c57u})
        EXPECT_GT(counts[colour], 100) << std::hex << colour;
}

// The soldiers of the second set stand in the units scene, each drawn over the meadow where
// its node stands.
TEST(Screenshot, TheUnitsSceneShowsTheSecondSetOfSoldiers) {
    test::TempDir dir;
    app::Options o = test::pictureOptions(dir.path(), 5);
    o.scene = "units";
    app::App game(o);
    ASSERT_TRUE(game.init());
    if (!game.hasPicture()) GTEST_SKIP() << "no GL on this machine";
    for (int i = 0; i < 30; ++i) game.frame(app::App::kHeadlessFrameTime);
    Picture p;
    ASSERT_TRUE(game.readPicture(p.width, p.height, p.rgba));
    const auto* camera = game.scene().service<eng::Camera>();
    ASSERT_NE(camera, nullptr);
    for (const char* name : {"recruit", "war_drummer", "warden", "stone_brute", "sapper", "skirmisher", "recruiter"}) {
        eng::Node* unit = game.scene().find(std::string("units/") + name);
        ASSERT_NE(unit, nullptr) << name;
        const eng::Vec2 feet = camera->worldToScreen(unit->position(), {1280, 720}).xy();
        int drawn = 0;
        for (int y = static_cast<int>(feet.y); y < static_cast<int>(feet.y) + 50; ++y)
            for (int x = static_cast<int>(feet.x) - 16; x < static_cast<int>(feet.x) + 16; ++x)
                if (colourAt(p, x, y) != 0x3e8e5a) ++drawn;
        EXPECT_GT(drawn, 300) << name << " stands over its feet";
    }
}

}  // namespace

namespace {

// A returning player's start: the home screen with its title, the start button and the modes.
TEST(Screenshot, TheHomeScreenGreetsAReturningPlayer) {
    test::TempDir dir;
    app::Options o = test::pictureOptions(dir.path(), 5);
    test::returningPlayer(o, [&](eng::Store& store) {
        store.save("guideStep", std::int32_t{3});
    });
    app::App game(o);
    ASSERT_TRUE(game.init());
    if (!game.hasPicture()) GTEST_SKIP() << "no GL on this machine";
    // First the title: its pieces have met and strike sparks; the buttons wait.
    for (int i = 0; i < 40; ++i) game.frame(app::App::kHeadlessFrameTime);
    eng::Node* home = game.scene().find("homeCanvas/UIParent");
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(home->activeInHierarchy());
    EXPECT_TRUE(game.scene().find("titleGroup")->activeInHierarchy());
    EXPECT_TRUE(game.scene().find("titleGroup/pirelo/gfx")->activeInHierarchy());
    const auto title = dir.path() / "title.png";
    ASSERT_TRUE(game.writeScreenshot(title.string()));
    keep(title);
    Picture logo;
    ASSERT_TRUE(game.readPicture(logo.width, logo.height, logo.rgba));
    expectAFullPicture(logo, 12, 0.92);

    // Then the camera glides down and the home screen opens, the logo gone.
    for (int i = 0; i < 4 * 60; ++i) game.frame(app::App::kHeadlessFrameTime);
    EXPECT_EQ(game.scene().find("gameParent")->childCount(), 0u);
    EXPECT_TRUE(home->activeInHierarchy());
    EXPECT_FALSE(game.scene().find("titleGroup")->activeInHierarchy());
    const auto shot = dir.path() / "home.png";
    ASSERT_TRUE(game.writeScreenshot(shot.string()));
    keep(shot);
    Picture p;
    ASSERT_TRUE(game.readPicture(p.width, p.height, p.rgba));
    expectAFullPicture(p, 12, 0.92);
}

}  // namespace

namespace {

// The battle's settings panel and the defeat screen, for looking at.
TEST(Screenshot, TheSettingsPanelAndTheEndScreen) {
    test::TempDir dir;
    app::Options o = test::pictureOptions(dir.path(), 5);
    o.startBattle = "story";
    app::App game(o);
    ASSERT_TRUE(game.init());
    if (!game.hasPicture()) GTEST_SKIP() << "no GL on this machine";
    auto* gc = game.scene().find("gameParent/mainGame")->getComponent<game::gameControl>();
    gc->exitGame();
    for (int i = 0; i < 3; ++i) game.frame(app::App::kHeadlessFrameTime);
    ASSERT_TRUE(game.writeScreenshot((dir.path() / "settings.png").string()));
    keep(dir.path() / "settings.png");
    EXPECT_NE(gc->UIParent->child("settingBattle"), nullptr);
    game.scene().destroy(*gc->UIParent->child("settingBattle"));
    gc->gameEnd(false, nullptr);
    for (int i = 0; i < 70; ++i) game.frame(app::App::kHeadlessFrameTime);
    ASSERT_TRUE(game.writeScreenshot((dir.path() / "defeat.png").string()));
    keep(dir.path() / "defeat.png");
    EXPECT_TRUE(gc->endDarkBack->activeInHierarchy());
}

}  // namespace

namespace {

// The share of the pixels inside `r` (screen pixels, origin bottom-left) that differ between two
// pictures of the same size.
double changedShare(const Picture& before, const Picture& after, const eng::Rect& r) {
    int changed = 0, total = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x, ++total) {
            const int row = after.height - 1 - y;  // pictures start at the top
            const std::size_t i =
                (static_cast<std::size_t>(row) * static_cast<std::size_t>(after.width) +
                 static_cast<std::size_t>(x)) *
                4;
            if (before.rgba[i] != after.rgba[i] || before.rgba[i + 1] != after.rgba[i + 1] ||
                before.rgba[i + 2] != after.rgba[i + 2])
                ++changed;
        }
    return total ? static_cast<double>(changed) / total : 0;
}

// The talent, curse and settings screens of the home, each shot once the title has given way
// to the home screen: the picture shows the screen's panel over the home.
TEST(Screenshot, TheTalentAndCurseScreens) {
    test::TempDir dir;
    app::Options o = test::pictureOptions(dir.path(), 5);
    test::returningPlayer(o, [&](eng::Store& store) {
        store.save("guideStep", std::int32_t{3});
        store.save("expNum", std::int32_t{1234});
    });
    app::App game(o);
    ASSERT_TRUE(game.init());
    if (!game.hasPicture()) GTEST_SKIP() << "no GL on this machine";
    for (int i = 0; i < 4 * 60; ++i) game.frame(app::App::kHeadlessFrameTime);  // past the title
    auto* sc = game.scene().find("startGame")->getComponent<game::startControl>();
    ASSERT_TRUE(sc->UIParent->activeInHierarchy());
    ASSERT_FALSE(game.scene().find("titleGroup")->activeInHierarchy());
    struct Screen {
        std::string name;
        const char* panel;
        std::function<void()> open;
    };
    const Screen screens[] = {{"talentNode", "panel", [sc] { sc->showTalent(); }},
                              {"curseNode", "panel", [sc] { sc->showCurse(); }},
                              {"setting", "settingGroup", [sc] { sc->showSettingButton(); }}};
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.name);
        Picture home;
        ASSERT_TRUE(game.readPicture(home.width, home.height, home.rgba));
        s.open();
        for (int i = 0; i < 3; ++i) game.frame(app::App::kHeadlessFrameTime);
        const auto shot = dir.path() / (s.name + ".png");
        ASSERT_TRUE(game.writeScreenshot(shot.string()));
        keep(shot);
        eng::Node* screen = sc->UIParent->child(s.name);
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(screen->activeInHierarchy());
        Picture p;
        ASSERT_TRUE(game.readPicture(p.width, p.height, p.rgba));
        expectAFullPicture(p, 12, 0.92);
        // The panel covers the home where it is drawn: nearly all of its pixels are new.
        const eng::Rect panel = test::onScreen(game, *screen->find(s.panel));
        ASSERT_TRUE(test::wholeOnScreen(game, panel));
        EXPECT_GT(changedShare(home, p, panel), 0.9);
        game.scene().destroy(*screen);
        for (int i = 0; i < 3; ++i) game.frame(app::App::kHeadlessFrameTime);
    }
}

}  // namespace

namespace {

TEST(Screenshot, TheAchievementScreen) {
    test::TempDir dir;
    app::Options o = test::pictureOptions(dir.path(), 5);
    test::returningPlayer(o, [&](eng::Store& store) {
        store.save("guideStep", std::int32_t{3});
    });
    app::App game(o);
    ASSERT_TRUE(game.init());
    if (!game.hasPicture()) GTEST_SKIP() << "no GL on this machine";
    game.frame(app::App::kHeadlessFrameTime);
    auto* sc = game.scene().find("startGame")->getComponent<game::startControl>();
    sc->checkAchieve(0, {0});  // the first boss fell
    sc->checkAchieve(3, {7, 1234});
    sc->showAchieve();
    for (int i = 0; i < 3; ++i) game.frame(app::App::kHeadlessFrameTime);
    const auto shot = dir.path() / "achievements.png";
    ASSERT_TRUE(game.writeScreenshot(shot.string()));
    keep(shot);
}

}  // namespace

namespace {

// The tutorial's overlay over the tutorial battle, for looking at.
TEST(Screenshot, TheTutorialOverTheBattle) {
    test::TempDir dir;
    app::Options o = test::pictureOptions(dir.path(), 5);
    test::returningPlayer(o, [&](eng::Store& store) {
        store.save("guideStep", std::int32_t{1});
    });
    app::App game(o);
    ASSERT_TRUE(game.init());
    if (!game.hasPicture()) GTEST_SKIP() << "no GL on this machine";
    for (int i = 0; i < 3; ++i) game.frame(app::App::kHeadlessFrameTime);
    ASSERT_TRUE(game.writeScreenshot((dir.path() / "guide_home.png").string()));
    keep(dir.path() / "guide_home.png");
    auto* sc = game.scene().find("startGame")->getComponent<game::startControl>();
    sc->createBattle({}, false);
    for (int i = 0; i < 3; ++i) game.frame(app::App::kHeadlessFrameTime);
    ASSERT_TRUE(game.writeScreenshot((dir.path() / "guide_battle.png").string()));
    keep(dir.path() / "guide_battle.png");
    EXPECT_TRUE(game::Tools::tools->guideNode->activeInHierarchy());
}

// Every step of the tutorial where the game shows it, one picture each (guide_<step>.png), for
// looking at: the home's steps after the tutorial battle, those before it, and the battle's.
TEST(Screenshot, EveryTutorialStep) {
    test::TempDir dir;
    app::Options o = test::pictureOptions(dir.path(), 5);
    test::returningPlayer(o, [&](eng::Store& store) { store.save("guideStep", std::int32_t{2}); });
    app::App game(o);
    ASSERT_TRUE(game.init());
    if (!game.hasPicture()) GTEST_SKIP() << "no GL on this machine";
    game::Tools* hub = game::Tools::tools;
    auto* sc = game.scene().find("startGame")->getComponent<game::startControl>();
    auto shootChain = [&](int entry) {
        if (hub->guideNow() != entry) hub->goGuide(entry);
        for (int step = entry; step != -1;) {
            SCOPED_TRACE("step " + std::to_string(step));
            for (int i = 0; i < 3; ++i) game.frame(app::App::kHeadlessFrameTime);
            const auto shot = dir.path() / ("guide_" + std::to_string(step) + ".png");
            ASSERT_TRUE(game.writeScreenshot(shot.string()));
            keep(shot);
            ASSERT_TRUE(hub->guideNode->activeInHierarchy());
            Picture p;
            ASSERT_TRUE(game.readPicture(p.width, p.height, p.rgba));
            expectAFullPicture(p, 12, 0.92);
            const int next = hub->guideConfig.at(step).next;
            if (step == 104) break;  // its way on is the start button
            hub->guideTalkButton->getComponent<eng::Button>()->onClick.invoke();
            step = next;
        }
    };
    game.frame(app::App::kHeadlessFrameTime);
    shootChain(600);
    shootChain(100);

    sc->guideStep = 1;
    game::gameControl* gc = sc->createBattle({}, false);
    ASSERT_NE(gc, nullptr);
    gc->shuaNumCount = 0;  // a quiet field, so that the pictures show the tutorial
    shootChain(200);
    gc->getASkill(1006, std::nullopt, 0);
    gc->getASkill(3009, std::nullopt, 0);
    shootChain(300);
    gc->setChooseSkillNode(0, [] {});
    shootChain(400);
    game.scene().destroy(*gc->chooseSkillParent->child("chooseSkill"));
    gc->setNPCGroup(false);
    shootChain(500);
}

}  // namespace

namespace {

// The temple's video over a battle, halfway through, for looking at.
TEST(Screenshot, TheRewardedVideoCoversTheGame) {
    test::TempDir dir;
    app::Options o = test::pictureOptions(dir.path(), 5);
    o.startBattle = "story";
    app::App game(o);
    ASSERT_TRUE(game.init());
    if (!game.hasPicture()) GTEST_SKIP() << "no GL on this machine";
    for (int i = 0; i < 10; ++i) game.frame(app::App::kHeadlessFrameTime);
    auto* sc = game.scene().find("startGame")->getComponent<game::startControl>();
    bool paid = false;
    sc->ShowExpressRewardAd([&paid] { paid = true; });
    for (int i = 0; i < 150; ++i) game.frame(app::App::kHeadlessFrameTime);
    EXPECT_FALSE(paid);
    const auto shot = dir.path() / "rewarded_video.png";
    ASSERT_TRUE(game.writeScreenshot(shot.string()));
    test::keep(shot);
    Picture p;
    ASSERT_TRUE(game.readPicture(p.width, p.height, p.rgba));
    expectAFullPicture(p, 12, 0.92);
}

}  // namespace
