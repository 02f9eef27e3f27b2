// Pictures of a hit being felt and of the end screen's account of a run, at 1280x720: a soldier
// flashing white and knocked back beside one that was not hit, the view shaken by kill-all, and
// the end screen after a story run won, one lost and an endless run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/camera.h"
#include "engine/ui/label.h"
#include "game/battle/statue_obj.h"
#include "game/home/start_control.h"
#include "support/shots.h"
#include "support/taps.h"

namespace {

using test::keep;

class HitFeedbackShot : public test::BattlePicture {
protected:
    struct Picture {
        int w = 0, h = 0;
        std::vector<std::uint8_t> rgba;
        std::array<int, 3> at(int x, int yFromBottom) const {
            const std::size_t i = (static_cast<std::size_t>(h - 1 - yFromBottom) * static_cast<std::size_t>(w) +
                                   static_cast<std::size_t>(x)) * 4;
            return {rgba[i], rgba[i + 1], rgba[i + 2]};
        }
    };
    Picture shoot(const std::string& name) {
        const auto shot = dir.path() / name;
        EXPECT_TRUE(game->writeScreenshot(shot.string()));
        keep(shot);
        Picture p;
        EXPECT_TRUE(game->readPicture(p.w, p.h, p.rgba));
        return p;
    }
    // Near-white pixels in the box a soldier's figure fills, its feet at the bottom middle.
    int whiteAround(const Picture& p, const game::enemyObj& e) {
        const auto* camera = game->scene().service<eng::Camera>();
        const eng::Vec3 feet = camera->worldToScreen(e.node().position(), {static_cast<float>(p.w), static_cast<float>(p.h)});
        int n = 0;
        for (int y = static_cast<int>(feet.y); y < static_cast<int>(feet.y) + 80; ++y)
            for (int x = static_cast<int>(feet.x) - 30; x < static_cast<int>(feet.x) + 30; ++x) {
                if (x < 0 || y < 0 || x >= p.w || y >= p.h) continue;
                const auto c = p.at(x, y);
                n += c[0] > 240 && c[1] > 240 && c[2] > 240;
            }
        return n;
    }
    std::vector<game::enemyObj*> standingSoldiers(int n) {
        std::vector<game::enemyObj*> units;
        for (int i = 0; i < n; ++i) {
            gc->setAEnemy(0, {-6.0f + 6.0f * static_cast<float>(i), 4, 0});
            units.push_back(gc->enemyNow.back().get());
            units.back()->moveSpeed = 0;
        }
        frames(13);
        gc->enemyReSort();
        return units;
    }
};

// The middle soldier takes a heavy blow: its figure is a white silhouette, drawn knocked away
// from the statue, while its neighbours keep their colours.
TEST_F(HitFeedbackShot, AHitSoldierFlashesWhite) {
    clearField();
    auto units = standingSoldiers(3);
    units[1]->changeBlood(0, units[1]->bloodMax / 2, -1, false);
    game->frame(0);  // drawn in the frame of the hit
    const Picture p = shoot("hit_flash.png");
    EXPECT_GT(whiteAround(p, *units[1]), whiteAround(p, *units[0]) + 150) << "the hit soldier is white";
    EXPECT_GT(whiteAround(p, *units[1]), whiteAround(p, *units[2]) + 150);
}

// A statue's hit moves the picture of the field by whole pixels, the field's own picture
// shifted and nothing else, while the interface over it stays where it was.
TEST_F(HitFeedbackShot, TheStatuesHitShakesTheFieldButNotTheInterface) {
    clearField();
    standingSoldiers(3);
    game->frame(0);
    const Picture still = shoot("shake_before.png");
    gc->statueNow->changeBlood(0, 10, nullptr);
    game->frame(0);  // no time passes: the figures hold their pose, only the view moved
    const Picture shaken = shoot("shake.png");
    const eng::Vec2 off = game->scene().service<eng::Camera>()->shake;
    ASSERT_NE(off, (eng::Vec2{}));
    const float pixelsPerUnit = static_cast<float>(still.h) / 24;
    const int dx = static_cast<int>(std::lround(off.x * pixelsPerUnit));
    const int dy = static_cast<int>(std::lround(off.y * pixelsPerUnit));
    EXPECT_FLOAT_EQ(static_cast<float>(dx), off.x * pixelsPerUnit) << "whole pixels";
    int same = 0, field = 0;
    for (int y = 400; y < 600; y += 2)
        for (int x = 100; x < 1100; x += 2, ++field) same += shaken.at(x, y) == still.at(x + dx, y + dy);
    EXPECT_GT(same, field * 98 / 100) << "the field is the same picture, moved";
    int moved = 0;
    for (int y = 400; y < 600; y += 2)
        for (int x = 100; x < 1100; x += 2) moved += shaken.at(x, y) != still.at(x, y);
    EXPECT_GT(moved, 100);
    for (int y = 670; y < 700; ++y)  // inside the wave box and the coin box of the top bar
        for (int x : {30, 60, 90, 120, 150, 530, 580, 640, 700, 750}) ASSERT_EQ(shaken.at(x, y), still.at(x, y)) << x << ", " << y;
}

// Kill-all shakes harder, under its white burst.
TEST_F(HitFeedbackShot, KillAllShakesTheView) {
    clearField();
    standingSoldiers(3);
    gc->killAllEnemy(true, true);
    frames(2);
    shoot("shake_kill_all.png");
    const eng::Vec2 off = game->scene().service<eng::Camera>()->shake;
    EXPECT_GT(std::hypot(off.x, off.y), game::statueObj::kHitShake);
}

class EndScreenShot : public HitFeedbackShot {
protected:
    void endRun(bool win, int wave) {
        clearField();
        auto units = standingSoldiers(2);
        for (auto* e : units) e->changeBlood(0, 1000000, -1, false);
        gc->waveNum = wave;
        gc->changeCoin(1, 240);
        gc->expNum = 350;
        gc->gameEnd(win, nullptr);
        if (!win) {
            frames(61);
            return;
        }
        frames(80);
        auto* sc = game->scene().find("startGame")->getComponent<game::startControl>();
        for (int line = 0; line < 4; ++line) {
            ASSERT_TRUE(test::tap(*game, *sc->talkNode->child("next"), "the talk's next button"));
            frames(1);
        }
        frames(40);
    }
    void expectResultShown() {
        eng::Node* panel = gc->endDarkBack->child("runResult");
        ASSERT_NE(panel, nullptr);
        const eng::Rect box = test::onScreen(*game, *panel);
        EXPECT_TRUE(test::wholeOnScreen(*game, box));
        for (const char* row : {"waves", "kills", "exp", "coins"}) {
            eng::Node* r = panel->child(row);
            EXPECT_TRUE(test::inside(box, test::onScreen(*game, *r))) << row;
            EXPECT_FALSE(r->child("value")->getComponent<eng::Label>()->text.empty()) << row;
        }
        const eng::Rect button = test::onScreen(*game, *gc->endDarkBack->child("backHome"));
        EXPECT_FALSE(test::overlap(box, button)) << "the result covers the way home";
    }
};

TEST_F(EndScreenShot, AStoryRunWon) {
    endRun(true, 21);
    ASSERT_TRUE(gc->endDarkBack->activeSelf());
    expectResultShown();
    shoot("end_won.png");
}

TEST_F(EndScreenShot, AStoryRunLost) {
    endRun(false, 7);
    ASSERT_TRUE(gc->endDarkBack->activeSelf());
    expectResultShown();
    EXPECT_FALSE(gc->endDarkBack->find("runResult/record")->activeSelf());
    shoot("end_lost.png");
}

}  // namespace

// An endless run, ended by the statue's fall: the record row is there.
namespace {

class EndlessEndScreenShot : public ::testing::Test {
protected:
    test::TempDir dir;
};

TEST_F(EndlessEndScreenShot, AnEndlessRunLostShowsTheRecord) {
    app::Options o = test::pictureOptions(dir.path(), 5);
    o.startBattle = "endless";
    app::App game(o);
    ASSERT_TRUE(game.init());
    if (!game.hasPicture()) GTEST_SKIP() << "no GL on this machine";
    for (int i = 0; i < 10; ++i) game.frame(app::App::kHeadlessFrameTime);
    auto* gc = game.scene().find("gameParent/mainGame")->getComponent<game::gameControl>();
    ASSERT_NE(gc, nullptr);
    gc->waveNum = 12;
    gc->runKills = 96;
    gc->changeCoin(1, 900);
    gc->expNum = 1250;
    gc->sc->haveReborn = true;  // the revival used: the statue's fall ends the run
    gc->statueNow->changeBlood(0, 10000000, nullptr);
    for (int i = 0; i < 90; ++i) game.frame(app::App::kHeadlessFrameTime);
    ASSERT_TRUE(gc->endDarkBack->activeSelf());
    eng::Node* record = gc->endDarkBack->find("runResult/record");
    ASSERT_TRUE(record->activeInHierarchy());
    EXPECT_EQ(record->child("value")->getComponent<eng::Label>()->text, "1250");
    const auto shot = dir.path() / "end_endless.png";
    ASSERT_TRUE(game.writeScreenshot(shot.string()));
    keep(shot);
}

}  // namespace
