// What a hit feels like in a real battle: the hit unit flashes white for two frames, a heavy hit
// knocks the drawn figure back without moving the unit, the statue's hits and kill-all shake the
// view, and every kind of hit has its own sound.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/rig/rig.h"
#include "game/units/hit_feedback.h"
#include "support/powers.h"

namespace {

using test::PowersTest;

class HitFeedback : public PowersTest {
protected:
    eng::Camera& camera() { return *scene().service<eng::Camera>(); }

    // The sprites of the figure's parts: under the rig, but not its ground circle.
    static std::vector<eng::SpriteRenderer*> figure(game::enemyObj& e) {
        std::vector<eng::SpriteRenderer*> parts;
        auto* rig = e.node().getComponentInChildren<eng::Rig>(true);
        if (!rig) return parts;
        const eng::Node* circle = rig->circle().get();
        rig->node().forEach(
            [&](eng::Node& n) {
                for (const eng::Node* up = &n; up; up = up->parent())
                    if (up == circle) return;
                if (auto* s = n.getComponent<eng::SpriteRenderer>()) parts.push_back(s);
            },
            true);
        return parts;
    }
    static bool allWhite(game::enemyObj& e, float share) {
        const auto parts = figure(e);
        return !parts.empty() &&
               std::all_of(parts.begin(), parts.end(), [share](auto* s) { return s->flash == share; });
    }
    static eng::Vec2 drawnShift(game::enemyObj& e) {
        const auto parts = figure(e);
        return parts.empty() ? eng::Vec2{} : parts.front()->drawShift;
    }
    eng::SpriteRenderer& statueSprite() { return *statue().node().getComponent<eng::SpriteRenderer>(); }
    // Lets every sound's 0.1 s hold run out, so the next hit's sound is its own.
    void quiet() {
        frames(7);
        for (auto& [name, playing] : hub->audioPlaying) playing = false;
    }
    std::vector<std::string> playing() const {
        std::vector<std::string> out;
        for (const auto& [name, on] : hub->audioPlaying)
            if (on) out.push_back(name);
        return out;
    }
};

// The rain's lightning, a real strike of the frame loop, whitens the figure it hits for two
// frames and no longer; its ground circle is no part of the flash.
TEST_F(HitFeedback, ARainStrikeFlashesTheHitFigureForTwoFrames) {
    game::enemyObj& hit = enemyAt(6, 2);
    frames(13);  // a new enemy cannot be hurt for its first 0.2 s
    ASSERT_TRUE(allWhite(hit, 0));
    gc->weatherNow[0] = true;
    frames(1);
    ASSERT_LT(hit.bloodNow, hit.bloodMax);
    gc->weatherNow[0] = false;
    EXPECT_TRUE(allWhite(hit, 1));
    if (auto* rig = hit.node().getComponentInChildren<eng::Rig>(true))
        if (eng::Node* circle = rig->circle().get())
            if (auto* shadow = circle->getComponent<eng::SpriteRenderer>()) {
                EXPECT_EQ(shadow->flash, 0);
            }
    frames(1);
    EXPECT_TRUE(allWhite(hit, 1)) << "a flash lasts two frames";
    frames(1);
    EXPECT_TRUE(allWhite(hit, 0));
}

// A hit that takes a quarter of the health or more knocks the drawn figure away from the
// statue by whole art pixels and lets it settle; a lighter one only flashes. Neither moves the
// unit or any node of its figure: where it walks, what it touches and the replays' fingerprint
// are the same as without the knock.
TEST_F(HitFeedback, OnlyAHeavyHitKnocksTheFigureAndNeverTheUnit) {
    struct Case {
        const char* what;
        float share;
        bool knocked;
    };
    for (const Case c : {Case{"a heavy hit", 0.3f, true}, Case{"a light hit", 0.1f, false}}) {
        SCOPED_TRACE(c.what);
        game::enemyObj& e = enemyAt(6, 4);
        e.armorNow = e.armorMax = 0;
        e.shieldTimesNow = e.shieldTimesMax = 0;
        frames(13);
        gc->enemyReSort();  // tells who is on the screen, where hits land
        std::vector<eng::Vec3> placed;
        e.node().forEach([&](eng::Node& n) { placed.push_back(n.position()); }, true);

        e.changeBlood(0, static_cast<int>(c.share * static_cast<float>(e.bloodMax)) + 1, -1, false);
        std::vector<eng::Vec3> after;
        e.node().forEach([&](eng::Node& n) { after.push_back(n.position()); }, true);
        EXPECT_EQ(after, placed);

        const eng::Vec2 shift = drawnShift(e);
        if (!c.knocked) {
            EXPECT_EQ(shift, (eng::Vec2{}));
            continue;
        }
        const eng::Vec2 away = e.node().position().xy() - statue().node().position().xy();
        EXPECT_GT(shift.x * away.x + shift.y * away.y, 0) << "pushed away from the statue";
        EXPECT_NEAR(std::hypot(shift.x, shift.y), game::hitFeedback::kKnockDistance, 0.08f);
        for (float u : {shift.x, shift.y}) EXPECT_NEAR(u * 10, std::round(u * 10), 1e-4f) << "whole art pixels";
        frames(static_cast<int>(game::hitFeedback::kKnockSeconds * 60) + 2);
        EXPECT_EQ(drawnShift(e), (eng::Vec2{}));
        scene().destroy(e.node());
        frames(1);
    }
}

// Each kind of hit is heard as its own sound: flesh by the element that struck it, and a hit that
// armour, a shield charge or an immunity stopped as a clank.
TEST_F(HitFeedback, EveryKindOfHitHasItsSound) {
    struct Case {
        const char* what;
        int element;
        bool armour, shield, immune;
        const char* sound;
    };
    const Case cases[] = {
        {"a plain blow", -1, false, false, false, "hitBlow"},
        {"fire", 0, false, false, false, "hitFire"},
        {"lightning", 1, false, false, false, "hitShock"},
        {"ice", 2, false, false, false, "hitIce"},
        {"armour takes it", -1, true, false, false, "hitGuard"},
        {"a shield charge takes it", 0, false, true, false, "hitGuard"},
        {"immune to ice", 2, false, false, true, "hitGuard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game::enemyObj& e = enemyAt(5, 3);
        e.armorNow = e.armorMax = c.armour ? 100000 : 0;
        e.shieldTimesNow = e.shieldTimesMax = c.shield ? 2 : 0;
        e.shockDamage = 0;
        e.immuneElementDamage = {false, false, c.immune};
        frames(13);
        gc->enemyReSort();
        quiet();
        e.changeBlood(0, 10, c.element, false);
        EXPECT_EQ(playing(), std::vector<std::string>{c.sound});
        scene().destroy(e.node());
        frames(1);
    }
}

// A soldier that reaches the statue and strikes it: the statue flashes, the view shakes (the
// camera itself, and so every touch, stays put) and settles, and the blow is heard as the
// statue's own sound.
TEST_F(HitFeedback, TheStatuesHitsFlashItAndShakeTheView) {
    const eng::Vec2 at = statue().node().position().xy();
    gc->setAEnemy(0, {at.x + 2.5f, at.y + 1, 0});
    const eng::Vec3 cameraAt = camera().position;
    const int before = statue().bloodNow + statue().armorNow;
    int waited = 0;
    while (statue().bloodNow + statue().armorNow == before && waited++ < 600) frames(1);
    ASSERT_LT(statue().bloodNow + statue().armorNow, before) << "the soldier never struck";
    EXPECT_EQ(statueSprite().flash, 1);
    EXPECT_NE(camera().shake, (eng::Vec2{}));
    EXPECT_EQ(camera().position, cameraAt);
    EXPECT_TRUE(hub->audioPlaying["statueHit"]);
    frames(2);
    EXPECT_EQ(statueSprite().flash, 0);
    frames(static_cast<int>(game::statueObj::kHitShakeSeconds * 60) + 2);
    EXPECT_EQ(camera().shake, (eng::Vec2{}));
}

// Kill-all shakes the view harder than a statue's hit; a battle left in the middle of a shake
// gives the view back where it belongs.
TEST_F(HitFeedback, KillAllShakesAndTheShakeEndsWithTheBattle) {
    for (float x : {-4.0f, 0.0f, 4.0f}) enemyAt(x, 5);
    frames(13);
    gc->killAllEnemy(true, true);
    float largest = 0;
    for (int i = 0; i < 6; ++i) {
        largest = std::max(largest, std::hypot(camera().shake.x, camera().shake.y));
        frames(1);
    }
    EXPECT_GT(largest, game::statueObj::kHitShake);
    ASSERT_NE(camera().shake, (eng::Vec2{}));
    scene().destroy(gc->node());
    frames(1);
    EXPECT_EQ(camera().shake, (eng::Vec2{}));
}

}  // namespace
