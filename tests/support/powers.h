// A quiet battle to fire the player's and the enemies' powers in: wave 1 of a story run with
// nothing left to spawn, enemies that stand where they are put, and what projectiles and zones
// report, recorded.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/node.h"
#include "game/powers/bullet_control.h"
#include "game/powers/circle_control.h"
#include "game/units/enemy_obj.h"
#include "support/battle.h"

namespace test {

// One report of a projectile or a zone.
struct Report {
    eng::Node* unit;
    int kind;
    bool touch;
};

class PowersTest : public BattleTest {
protected:
    std::vector<Report> reports;

    void SetUp() override {
        BattleTest::SetUp();
        auto& battle = start(0);
        battle.shuaNumCount = 0;
        battle.rewardEnemyNum = 0;
        frames(7);  // past the wave's fresh charges
    }

    eng::Node& bullets() { return *gc->node().child("bulletParent"); }

    // An enemy soldier standing still at (x, y), its feet there.
    game::enemyObj& enemyAt(float x, float y) {
        gc->setAEnemy(0, {x, y, 0});
        game::enemyObj& e = *gc->enemyNow.back();
        e.moveSpeed = 0;
        return e;
    }

    eng::Node& place(const std::string& name, eng::Vec2 at) {
        eng::Node* n = hub->setAObject(hub->loadPrefab(name), bullets(), at);
        EXPECT_NE(n, nullptr) << name;
        return *n;
    }

    // A projectile of `name` launched from `from` toward `to`, reporting into `reports`.
    game::bulletControl& launch(const std::string& name, eng::Vec2 from, const std::string& tag, int type,
                                eng::Vec2 to, float speed, float life, float tick = 0, eng::Node* target = nullptr) {
        auto* bullet = place(name, from).getComponent<game::bulletControl>();
        EXPECT_NE(bullet, nullptr) << name << " is no projectile";
        bullet->initBullet(gc, tag, type, to, speed, life, tick,
                           [this](eng::Node& unit, int kind, bool touch) { reports.push_back({&unit, kind, touch}); },
                           target);
        return *bullet;
    }

    // A zone of `name` at `at`, reporting into `reports` (with touch true).
    game::circleControl& openZone(const std::string& name, eng::Vec2 at, const std::string& tag, int areaType,
                                  float angle, float factor, float time, float tick) {
        auto* zone = place(name, at).getComponent<game::circleControl>();
        EXPECT_NE(zone, nullptr) << name << " is no zone";
        zone->initCircle(tag, areaType, angle, factor, time, tick,
                         [this](eng::Node& unit, int kind) { reports.push_back({&unit, kind, true}); }, nullptr);
        return *zone;
    }

    int reportsOf(const eng::Node& unit) const {
        int n = 0;
        for (const Report& r : reports)
            if (r.unit == &unit) ++n;
        return n;
    }
    // Whether a projectile or zone still exists (destroys take effect at the end of a frame).
    static bool alive(const eng::Handle<eng::Node>& n) { return n && !n->destroyPending(); }
};

}  // namespace test
