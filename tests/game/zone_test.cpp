#include <gtest/gtest.h>

#include <vector>

#include "support/powers.h"

namespace {

using test::PowersTest;

class CircleControl : public PowersTest {};

// A single hit (tick 0) lives a tenth of a second whatever its time says, and reports each
// unit inside it once.
TEST_F(CircleControl, ASingleHitZoneLivesATenthOfASecond) {
    game::enemyObj& inside = enemyAt(4, 4);
    game::enemyObj& outside = enemyAt(-8, 4);
    auto& zone = openZone("circleEffect", {4, 4.5f}, "selfBullet", 1, 0, 1, 10, 0);
    EXPECT_FLOAT_EQ(zone.time, 0.1f);
    const eng::Handle<eng::Node> handle = zone.node().handle();
    frames(5);
    EXPECT_TRUE(alive(handle));
    frames(3);
    EXPECT_FALSE(handle);
    EXPECT_EQ(reportsOf(inside.node()), 1);
    EXPECT_EQ(reportsOf(outside.node()), 0);
}

// A zone of time -1 lives on and reports everything inside it once per tick, from its first
// frame; one of time 3 ends after 3 s.
TEST_F(CircleControl, APulsingZoneHitsEveryUnitInsideOncePerTick) {
    game::enemyObj& a = enemyAt(4, 4);
    game::enemyObj& b = enemyAt(5, 3.5f);
    auto& forever = openZone("circleEffect", {4.5f, 4.5f}, "selfBullet", 1, 0, 2, -1, 1);
    const eng::Handle<eng::Node> lasting = forever.node().handle();
    const eng::Handle<eng::Node> timed = openZone("sectorEffect", {-10, 0}, "selfBullet", 3, 0, 1, 3, 1).node().handle();
    frames(1);
    EXPECT_EQ(reportsOf(a.node()), 1);
    EXPECT_EQ(reportsOf(b.node()), 1);
    frames(3 * 60 - 3);
    EXPECT_TRUE(alive(timed));
    frames(5);
    EXPECT_FALSE(timed);
    frames(270 - 3 * 60 - 3);  // 4.5 s in all: pulses at 0, 1, 2, 3 and 4 s
    EXPECT_EQ(reportsOf(a.node()), 5);
    EXPECT_EQ(reportsOf(b.node()), 5);
    EXPECT_TRUE(alive(lasting));
    // A unit that walks in between pulses waits for the next one.
    game::enemyObj& late = enemyAt(4, 4.2f);
    frames(30);
    EXPECT_EQ(reportsOf(late.node()), 0);
    frames(40);
    EXPECT_EQ(reportsOf(late.node()), 1);
    EXPECT_EQ(reportsOf(a.node()), 6);
}

// A circle grows on every axis; rectangles and sectors grow from their own scale and turn.
TEST_F(CircleControl, ShapesAreScaledAndTurnedByTheirType) {
    struct Case {
        const char* name;
        int areaType;
        float angle, factor;
        eng::Vec3 scale;
        float rotation;
    };
    for (const Case c : {Case{"circleEffect", 1, 45, 2, {2, 2, 2}, 0}, Case{"rectangleEffect", 2, 90, 1.5f, {1.5f, 1.5f, 1}, 90},
                         Case{"sectorEffect", 3, 180, 2, {2, 2, 1}, 180}}) {
        SCOPED_TRACE(c.name);
        auto& zone = openZone(c.name, {0, 0}, "selfBullet", c.areaType, c.angle, c.factor, 1, 0);
        EXPECT_EQ(zone.node().localScale(), c.scale);
        EXPECT_FLOAT_EQ(zone.node().rotation(), c.rotation);
    }
}

// The trigger turns with the zone: a rectangle 4 long by 2 set upright catches what stands
// above it and misses what stands beside it.
TEST_F(CircleControl, ATurnedRectangleCatchesAlongItsNewAxis) {
    game::enemyObj& above = enemyAt(0, 6.5f);
    game::enemyObj& beside = enemyAt(1.8f, 4.2f);
    openZone("rectangleEffect", {0, 5}, "selfBullet", 2, 90, 1, 0, 0);
    frames(8);
    EXPECT_EQ(reportsOf(above.node()), 1);
    EXPECT_EQ(reportsOf(beside.node()), 0);
}

TEST_F(CircleControl, ContactsAreReportedByTheContactKindOfTheTwoTags) {
    game::enemyObj& enemy = enemyAt(1, -6);  // next to the statue
    eng::Node& statue = gc->statueNow->node();
    struct Case {
        const char* tag;
        int enemyKind, statueKind;
    };
    for (const Case c : {Case{"selfBullet", 0, 3}, Case{"enemyBullet", 2, 1}}) {
        SCOPED_TRACE(c.tag);
        reports.clear();
        openZone("circleEffect", {0, -6}, c.tag, 1, 0, 2, 0, 0);
        frames(8);
        ASSERT_EQ(reports.size(), 2u);
        for (const auto& r : reports) EXPECT_EQ(r.kind, r.unit == &statue ? c.statueKind : c.enemyKind);
        EXPECT_EQ(reportsOf(enemy.node()), 1);
    }
}

class AreaEffect : public PowersTest {
protected:
    std::vector<eng::Node*> hits;
    game::gameControl::call record() {
        return [this](eng::Node& unit) { hits.push_back(&unit); };
    }
};

// Target 0 reports the statue only; any other target reports enemies only.
TEST_F(AreaEffect, TheTargetChoosesTheSide) {
    game::enemyObj& enemy = enemyAt(1.5f, -7);
    eng::Node& statue = gc->statueNow->node();
    gc->enemyReSort();
    struct Case {
        int target;
        eng::Node* hit;
    };
    for (const Case c : {Case{0, &statue}, Case{1, &enemy.node()}, Case{2, &enemy.node()}}) {
        SCOPED_TRACE(c.target);
        hits.clear();
        gc->areaEffect(-1, c.target, {0, -6}, 1, 0, 3, 0, 0, record());
        frames(8);
        EXPECT_EQ(hits, std::vector<eng::Node*>{c.hit});
    }
}

// What the player cannot see is not hit, however large the zone: the field-wide zone of the
// wind reaches every enemy on screen once.
TEST_F(AreaEffect, EnemiesOutsideTheScreenAreNotHit) {
    game::enemyObj& near = enemyAt(5, 0);
    game::enemyObj& far = enemyAt(-15, 8);
    game::enemyObj& offScreen = enemyAt(30, 0);
    gc->enemyReSort();
    ASSERT_FALSE(offScreen.inScreen);
    gc->areaEffect(-1, 1, gc->statueNow->node().position().xy(), 1, 0, 100, 0, 0, record());
    frames(8);
    EXPECT_EQ(hits, (std::vector<eng::Node*>{&near.node(), &far.node()}));
}

// A lasting zone of a skill whose visual is not shown per hit shows that visual, sized by the
// zone, for the zone's time; a single hit still lives a tenth of a second.
TEST_F(AreaEffect, ALastingZoneShowsItsSkillsVisualForItsTime) {
    game::enemyObj& enemy = enemyAt(3, 3);
    gc->enemyReSort();
    const int meteor = 1007;
    auto& skill = hub->selfSkillConfig.at(meteor);
    const auto visualName = skill.effectGfx.substr(skill.effectGfx.find('/') + 1);
    auto visuals = [&] {
        std::vector<eng::Node*> found;
        for (const auto& child : bullets().children())
            if (child->name() == visualName && !child->destroyPending()) found.push_back(child.get());
        return found;
    };
    struct Case {
        int skillId;
        float gfxLife, time;
        bool shows;
    };
    for (const Case c : {Case{meteor, 0, 5, true}, Case{meteor, 0.8f, 5, false}, Case{meteor, 0, 0, false},
                         Case{-1, 0, 5, false}}) {
        SCOPED_TRACE(::testing::Message() << "skill " << c.skillId << ", visual life " << c.gfxLife << ", time " << c.time);
        hits.clear();
        skill.effectGfxLifeTime = c.gfxLife;
        gc->areaEffect(c.skillId, 1, {3, 4}, 1, 0, 2.5f, c.time, 0, record());
        frames(8);
        EXPECT_EQ(hits, std::vector<eng::Node*>{&enemy.node()});  // once, and the zone is gone
        if (!c.shows) {
            EXPECT_TRUE(visuals().empty());
            continue;
        }
        ASSERT_EQ(visuals().size(), 1u);
        eng::Node& visual = *visuals()[0];
        const float own = hub->loadPrefab(skill.effectGfx)->build()->localScale().x;
        EXPECT_EQ(visual.localScale(), (eng::Vec3{own * 2.5f, own * 2.5f, 0}));
        EXPECT_FLOAT_EQ(visual.position().x, 3 + skill.effectGfxOffset.at(0));
        EXPECT_FLOAT_EQ(visual.position().y, 4 + skill.effectGfxOffset.at(1));
        frames(5 * 60 - 10);
        EXPECT_EQ(visuals().size(), 1u);
        frames(4);
        EXPECT_TRUE(visuals().empty());
    }
}

TEST_F(AreaEffect, AnUnknownAreaTypeOpensNothing) {
    enemyAt(0, 0);
    gc->enemyReSort();
    const std::size_t before = bullets().childCount();
    for (const int areaType : {0, 4, -1}) gc->areaEffect(1007, 1, {0, 0}, areaType, 0, 3, 5, 0, record());
    EXPECT_EQ(bullets().childCount(), before);
    frames(8);
    EXPECT_TRUE(hits.empty());
}

}  // namespace
