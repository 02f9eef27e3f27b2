#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "engine/physics/collider.h"
#include "support/powers.h"

namespace {

using test::PowersTest;

// Any projectile template: the launch decides how it flies.
constexpr const char* kBall = "fire/Fire_05";

class BulletControl : public PowersTest {
protected:
    std::vector<int> touchKinds(const eng::Node& unit) const {
        std::vector<int> kinds;
        for (const auto& r : reports)
            if (r.unit == &unit && r.touch) kinds.push_back(r.kind);
        return kinds;
    }
};

// Kind 3 arrives exactly as its life ends, whatever the distance, and bursts there once; its
// life is not stretched by the effect-time bonus.
TEST_F(BulletControl, KindThreeBurstsWhereItArrivesAsItsLifeEnds) {
    struct Case {
        float speed, life, distance;
    };
    gc->containEffectTimeRatio = 0.5f;
    for (const Case c : {Case{0, 1, 6}, Case{5, 2, 10}, Case{5, 2, 3}}) {
        SCOPED_TRACE(::testing::Message() << "speed " << c.speed << ", distance " << c.distance);
        reports.clear();
        auto& bullet = launch("fire/Fire_03", {2, 2}, "selfBullet", 3, {2 + c.distance, 2}, c.speed, c.life);
        eng::Node& ball = bullet.node();
        const eng::Handle<eng::Node> handle = ball.handle();
        frames(static_cast<int>(c.life * 60) - 2);
        EXPECT_TRUE(alive(handle));
        EXPECT_TRUE(reports.empty());
        frames(4);
        EXPECT_FALSE(handle);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].kind, 0);
        EXPECT_FALSE(reports[0].touch);
        ASSERT_TRUE(reports[0].unit);
        EXPECT_EQ(reports[0].unit, &ball);
    }
}

// Where the burst happens: checked on the frame of the burst, before the projectile is gone.
TEST_F(BulletControl, KindThreeOfSpeedZeroBurstsAtItsLaunchPoint) {
    std::optional<eng::Vec2> burst;
    auto* bullet = place("fire/Fire_03", {-4, 3}).getComponent<game::bulletControl>();
    bullet->initBullet(gc, "selfBullet", 3, {8, 8}, 0, 0.5f, 0,
                       [&](eng::Node& n, int, bool) { burst = n.position().xy(); }, nullptr);
    frames(40);
    ASSERT_TRUE(burst);
    EXPECT_FLOAT_EQ(burst->x, -4);
    EXPECT_FLOAT_EQ(burst->y, 3);
}

TEST_F(BulletControl, KindThreeAtSpeedFiveCoversTheWholeWayInItsLife) {
    for (const float distance : {3.0f, 10.0f, 17.0f}) {
        SCOPED_TRACE(distance);
        std::optional<eng::Vec2> burst;
        auto* bullet = place("fire/Fire_03", {-8, -2}).getComponent<game::bulletControl>();
        bullet->initBullet(gc, "selfBullet", 3, {-8 + distance, -2}, 5, 2, 0,
                           [&](eng::Node& n, int, bool) { burst = n.position().xy(); }, nullptr);
        EXPECT_FLOAT_EQ(bullet->moveSpeed, distance / 2);
        frames(60);
        EXPECT_NEAR(bullet->node().position().x, -8 + distance / 2, 0.05f * distance);
        frames(62);
        ASSERT_TRUE(burst);
        EXPECT_NEAR(burst->x, -8 + distance, distance / 60 + 1e-3f);
        EXPECT_FLOAT_EQ(burst->y, -2);
    }
}

// Every kind but 3 lives longer by the effect-time bonus; 0 lives on.
TEST_F(BulletControl, LifetimeStretchesWithTheEffectTimeBonus) {
    struct Case {
        int type;
        float life, ratio, livesFor;
    };
    for (const Case c : {Case{1, 2, 0.5f, 3}, Case{1, 2, 0, 2}, Case{6, 1, 1, 2}, Case{3, 2, 0.5f, 2}}) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.type << ", bonus " << c.ratio);
        gc->containEffectTimeRatio = c.ratio;
        auto& bullet = launch(kBall, {0, 5}, "selfBullet", c.type, {0, 5.5f}, 0, c.life);
        const eng::Handle<eng::Node> handle = bullet.node().handle();
        frames(static_cast<int>(c.livesFor * 60) - 3);
        EXPECT_TRUE(alive(handle));
        frames(5);
        EXPECT_FALSE(handle);
    }
    gc->containEffectTimeRatio = 0;
    auto& forever = launch(kBall, {0, 5}, "selfBullet", 1, {0, 6}, 0, 0);
    const eng::Handle<eng::Node> handle = forever.node().handle();
    frames(600);
    EXPECT_TRUE(alive(handle));
}

// Beams are stretched along their local y to the target and turned to point at it.
TEST_F(BulletControl, ABeamReachesItsTarget) {
    struct Case {
        eng::Vec2 from, to;
        eng::Vec3 scale;
        float rotation;
    };
    for (const Case c : {Case{{0, 0}, {6, 0}, {2, 6, 0}, -90}, Case{{1, 1}, {1, 4}, {1, 3, 0}, 0},
                         Case{{2, 0}, {-1, -4}, {5.0f / 3, 5, 0}, std::atan2(-4.0f, -3.0f) * eng::kRadToDeg - 90}}) {
        SCOPED_TRACE(::testing::Message() << "to " << c.to.x << ", " << c.to.y);
        auto& beam = launch(kBall, c.from, "selfBullet", 6, c.to, 0, 1);
        EXPECT_NEAR(beam.node().localScale().x, c.scale.x, 1e-5f);
        EXPECT_NEAR(beam.node().localScale().y, c.scale.y, 1e-5f);
        EXPECT_EQ(beam.node().localScale().z, 0);
        EXPECT_NEAR(beam.node().rotation(), c.rotation, 1e-3f);
        frames(10);
        EXPECT_FLOAT_EQ(beam.node().position().x, c.from.x);  // a beam does not move
    }
}

// How each kind moves in one second.
TEST_F(BulletControl, EachKindMovesItsOwnWay) {
    // Straight along the line to the target at its speed, the picture turned along the flight.
    auto& straight = launch(kBall, {-6, 0}, "selfBullet", 1, {-6, 10}, 3, 5);
    EXPECT_FLOAT_EQ(straight.node().rotation(), 0);
    // Orbits: back onto the unit circle round the target, then 90 degrees a second round it.
    auto& orbit = launch(kBall, {4, 0}, "selfBullet", 2, {0, 0}, 90, 5);
    auto& orbitSeven = launch(kBall, {-10, 5}, "enemyBullet", 7, {-10, 3}, -90, 5);
    // A rider stays on its unit, which has moved.
    game::enemyObj& unit = enemyAt(12, 6);
    auto& rider = launch(kBall, {0, 0}, "selfBullet", 4, {0, 0}, 50, 5, 0, &unit.node());
    frames(60);
    EXPECT_NEAR(straight.node().position().x, -6, 1e-4f);
    EXPECT_NEAR(straight.node().position().y, 3, 0.06f);
    EXPECT_NEAR(orbit.node().position().x, 0, 0.03f);
    EXPECT_NEAR(orbit.node().position().y, 1, 0.03f);
    EXPECT_NEAR((orbitSeven.node().position().xy() - eng::Vec2{-10, 3}).length(), 1, 1e-4f);
    EXPECT_NEAR(orbitSeven.node().position().x, -9, 0.03f);  // a negative speed turns clockwise
    EXPECT_FLOAT_EQ(rider.node().position().x, 12);
    EXPECT_FLOAT_EQ(rider.node().position().y, 6);

    unit.node().setPosition({13, 7, 0});
    frames(1);
    EXPECT_FLOAT_EQ(rider.node().position().x, 13);
    // Its unit gone, it stays where it was and lives out its life.
    scene().destroy(unit.node());
    frames(60);
    EXPECT_FLOAT_EQ(rider.node().position().x, 13);
    EXPECT_FLOAT_EQ(rider.node().position().y, 7);
    const eng::Handle<eng::Node> handle = rider.node().handle();
    frames(190);
    EXPECT_FALSE(handle);
}

// A bouncing projectile launched from off screen flies straight until it is fully inside; from
// then on the screen's edges turn it back.
TEST_F(BulletControl, KindFiveBouncesOnlyOnceItHasBeenInside) {
    const float halfWidth = 12.0f * 1280 / 720, halfHeight = 12, step = 30.0f / 60;
    struct Case {
        eng::Vec2 from, to;
        bool horizontal;
    };
    for (const Case c : {Case{{-30, 2}, {0, 2}, true}, Case{{3, -20}, {3, 0}, false}}) {
        SCOPED_TRACE(c.horizontal ? "across" : "upward");
        auto& bullet = launch(kBall, c.from, "selfBullet", 5, c.to, 30, 10);
        auto along = [&] { return c.horizontal ? bullet.node().position().x : bullet.node().position().y; };
        const float edge = c.horizontal ? halfWidth : halfHeight;
        const float start = bullet.angle;
        float last = along(), lastMove = 0;
        int reversals = 0;
        for (int i = 0; i < 240; ++i) {
            frames(1);
            const float move = along() - last;
            if (!bullet.haveShow) {
                // Beyond an edge, and nothing turns it.
                EXPECT_GT(move, 0);
                EXPECT_FLOAT_EQ(bullet.angle, start);
            } else {
                EXPECT_LE(std::abs(along()), edge + step + 1e-3f);
            }
            if (lastMove != 0 && (move > 0) != (lastMove > 0)) ++reversals;
            lastMove = move;
            last = along();
        }
        EXPECT_TRUE(bullet.haveShow);
        EXPECT_GE(reversals, 2);  // back and forth between two edges
        EXPECT_NEAR(c.horizontal ? bullet.node().position().y : bullet.node().position().x,
                    c.horizontal ? c.from.y : c.from.x, 1e-3f);
        scene().destroy(bullet.node());
        frames(1);
    }
}

// Pulses report the projectile itself, the first one on its first frame.
TEST_F(BulletControl, PulsesComeEveryTickFromTheFirstFrame) {
    auto& bullet = launch(kBall, {0, 8}, "selfBullet", 1, {1, 8}, 0, 1.9f, 0.5f);
    eng::Node& ball = bullet.node();
    frames(1);
    ASSERT_EQ(reports.size(), 1u);
    frames(200);
    ASSERT_EQ(reports.size(), 4u);  // at 0, 0.5, 1 and 1.5 s
    for (const auto& r : reports) {
        EXPECT_EQ(r.unit, &ball);
        EXPECT_EQ(r.kind, 0);
        EXPECT_FALSE(r.touch);
    }
}

// A touch is reported by the pair of tags; kinds 3, 4 and 7 leave touches to the zones they open.
TEST_F(BulletControl, TouchesAreReportedByTheContactKindOfTheTwoTags) {
    game::enemyObj& enemy = enemyAt(10, 5);
    eng::Node& statue = gc->statueNow->node();
    eng::Node& stranger = scene().createNode("stranger", &bullets());
    stranger.setPosition({-10, 5, 0});
    stranger.addComponent<eng::CircleCollider>().radius = 0.5f;
    struct Case {
        const char* tag;
        int type;
        eng::Node* unit;
        eng::Vec2 from;
        std::vector<int> kinds;
    };
    const eng::Vec2 beforeEnemy{5, 5.5f}, beforeStatue{-5, -4}, beforeStranger{-15, 5};
    for (const Case& c : {Case{"selfBullet", 1, &enemy.node(), beforeEnemy, {0}},
                          Case{"enemyBullet", 1, &statue, beforeStatue, {1}},
                          Case{"enemyBullet", 5, &enemy.node(), beforeEnemy, {2}},
                          Case{"selfBullet", 1, &statue, beforeStatue, {3}},
                          Case{"selfBullet", 3, &enemy.node(), beforeEnemy, {}},
                          Case{"selfBullet", 4, &enemy.node(), beforeEnemy, {}},
                          Case{"enemyBullet", 7, &enemy.node(), beforeEnemy, {}},
                          Case{"selfBullet", 1, &stranger, beforeStranger, {}},
                          Case{"", 1, &enemy.node(), beforeEnemy, {}}}) {
        SCOPED_TRACE(::testing::Message() << c.tag << " of kind " << c.type << " at " << c.unit->name());
        reports.clear();
        const eng::Vec2 at = c.unit->position().xy();
        const eng::Vec2 to = c.type == 7 ? at : eng::Vec2{at.x, c.from.y};
        auto& bullet = launch(kBall, c.type == 7 ? at + eng::Vec2{0.5f, 0.5f} : c.from, c.tag, c.type, to, c.type == 7 ? 90 : 10, 1.2f,
                              0, c.type == 4 ? c.unit : nullptr);
        frames(60);
        EXPECT_EQ(touchKinds(*c.unit), c.kinds);
        scene().destroy(bullet.node());
        frames(1);
    }
}

}  // namespace
