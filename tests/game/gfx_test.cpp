/*
 * Checks the effect, projectile and zone templates against what the config tables and the code
 * demand of them. The fixture folds both skill tables, the code's own name list and the fixed
 * lifetimes into one map keyed by template name. Each test then walks that map and builds every
 * template it concerns afresh, so a name used in several places is held to all its users' demands
 * at once. The tests look in turn at pictures and atlases, at components and tags, at draw layers,
 * and at animation length against lifetime.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/components.h"
#include "build_config.h"
#include "engine/core/assets.h"
#include "engine/physics/collider.h"
#include "engine/render/atlas.h"
#include "engine/render/sprite_animation.h"
#include "engine/render/sprite_renderer.h"
#include "engine/scene/prefab.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "game/core/config_tables.h"
#include "game/core/effect_templates.h"
#include "game/powers/bullet_control.h"
#include "game/powers/circle_control.h"

namespace {

using eng::Node;

// The templates live on the interface (screenGfxParent, getEffectParent), not in the world.
const std::set<std::string> kInterfaceTemplates = {
    "otherGfx/screenKill", "otherGfx/cdReduceAdd", "otherGfx/cantHandSkill", "otherGfx/emptyAttackEnergy",
    "otherGfx/blood",      "otherGfx/coin",        "otherGfx/cup",
};
// These are matched against whole keys of the uses map. A name listed here but absent from that
// map is never built, so adding one here alone tests nothing.
const std::set<std::string> kZoneTemplates = {"circleEffect", "rectangleEffect", "sectorEffect"};

// How long the code keeps the visuals it places by name before it removes them.
const std::map<std::string, float> kCodeLifetimes = {
    {"electric/Electric_15", 0.5f}, {"electric/Electric_16", 0.5f}, {"electric/Electric_01", 0.5f},
    {"iceWater/IceWater_12", 0.5f}, {"iceWater/IceWater_14", 0.5f}, {"iceWater/IceWater_15", 0.5f},
};

// Every effect, projectile and zone template the tables and the code name, built from the real
// files through the game's registry and checked against the real atlases.
class EffectTemplates : public ::testing::Test {
protected:
    // Order matters from here: members are constructed as declared, and prefabs and atlases take
    // assets in their constructors. The registry is still empty when prefabs receives it; SetUp
    // fills it before the first load.
    eng::Assets assets{build::assetsDir};
    eng::ComponentRegistry registry;
    eng::PrefabLibrary prefabs{assets, registry};
    eng::AtlasLibrary atlases{assets};
    game::ConfigTables tables;

    // Who uses a template: its side's projectile tag when it flies, the shortest time its
    // users keep it on screen when it is a visual.
    struct Use {
        // Empty means the template never flies, one tag means one side fires it, two mean both do.
        std::set<std::string> bulletTags;
        // The huge start value marks a visual that no user limits; the lifetime test skips
        // anything above 1e8.
        float shortestLife = 1e9f;
        bool namedByCode = false;
    };
    std::map<std::string, Use> uses;

    void SetUp() override {
        app::registerAllComponents(registry);
        // A fatal failure here makes gtest skip the test body, so no test can pass by looping over
        // a half-filled map.
        ASSERT_TRUE(game::loadAllJson(assets, tables));
        auto visual = [&](const std::string& name, float life) {
            if (name.empty()) return;
            Use& u = uses[name];
            // A lifetime of zero or less sets no limit, yet the line above has already entered the
            // name for the other tests. Users with 0, 2 and 0.5 leave 0.5.
            if (life > 0 && life < u.shortestLife) u.shortestLife = life;
        };
        for (const auto& [id, s] : tables.selfSkillConfig) {
            if (!s.bulletGfx.empty()) uses[s.bulletGfx].bulletTags.insert("selfBullet");
            visual(s.effectGfx, s.effectGfxLifeTime);
        }
        for (const auto& [id, s] : tables.enemySkillConfig) {
            if (!s.bulletGfx.empty()) uses[s.bulletGfx].bulletTags.insert("enemyBullet");
            visual(s.effectGfx, s.effectGfxLifeTime);
        }
        for (const char* name : game::kCodeEffectTemplates) uses[name].namedByCode = true;
        uses["iceWater/IceWater_13"].bulletTags.insert("selfBullet");  // the challenger's ball
        for (const auto& [name, life] : kCodeLifetimes) visual(name, life);
    }

    // Returns null when the template can't be loaded. Faults in one that did load are reported
    // without stopping, and the tree is still built; the caller owns it.
    std::unique_ptr<Node> build(const std::string& name) {
        eng::PrefabRef prefab = prefabs.load("prefab/" + name);
        if (!prefab) return nullptr;
        for (const auto& fault : prefab->faults()) ADD_FAILURE() << fault;
        return prefab->build();
    }
    bool resolves(const std::string& atlas, const std::string& sprite) const {
        return atlases.frame(atlas, sprite) != nullptr;
    }
};

TEST_F(EffectTemplates, EveryNamedTemplateBuildsAndEverySpriteItShowsResolves) {
    // Proves that names from outside the code's own list reached the map.
    ASSERT_GT(uses.size(), std::size(game::kCodeEffectTemplates));
    for (const auto& [name, use] : uses) {
        SCOPED_TRACE(name);
        auto root = build(name);
        // Fatal, because the root is used next: the first missing template ends the test, and
        // later names go unchecked.
        ASSERT_TRUE(root) << "no template prefab/" << name;
        int pictures = 0;
        root->forEach([&](Node& n) {
            if (auto* s = n.getComponent<eng::SpriteRenderer>()) {
                ++pictures;
                EXPECT_TRUE(resolves(s->atlas, s->sprite)) << n.path() << ": " << s->sprite;
                if (auto* a = n.getComponent<eng::SpriteAnimation>()) {
                    EXPECT_FALSE(a->frames.empty()) << n.path();
                    EXPECT_GT(a->framesPerSecond, 0) << n.path();
                    // An animation without an atlas of its own takes its frames from its
                    // renderer's.
                    for (const auto& frame : a->frames)
                        EXPECT_TRUE(resolves(a->atlas.empty() ? s->atlas : a->atlas, frame)) << n.path() << ": " << frame;
                }
            } else {
                EXPECT_EQ(n.getComponent<eng::SpriteAnimation>(), nullptr) << n.path() << ": animates no sprite";
            }
            if (auto* i = n.getComponent<eng::Image>()) {
                ++pictures;
                EXPECT_TRUE(resolves(i->atlas, i->sprite)) << n.path() << ": " << i->sprite;
            }
        });
        EXPECT_GT(pictures, 0) << "shows nothing";
    }
}

TEST_F(EffectTemplates, ProjectilesAndZonesCarryATriggerAndTheTagOfTheSideThatFiresThem) {
    for (const auto& [name, use] : uses) {
        const bool flies = !use.bulletTags.empty();
        if (!flies && !kZoneTemplates.count(name)) continue;
        SCOPED_TRACE(name);
        auto root = build(name);
        ASSERT_TRUE(root);
        // Looks at the root only; a collider on a child does not count.
        EXPECT_NE(root->getComponent<eng::Collider>(), nullptr) << "no trigger on the node the game moves";
        if (flies) {
            EXPECT_NE(root->getComponent<game::bulletControl>(), nullptr) << "launched, but no projectile";
        }
        if (kZoneTemplates.count(name)) {
            EXPECT_NE(root->getComponent<game::circleControl>(), nullptr) << "opened, but no zone";
        }
        // A template both sides fire gets its tag when it is launched; one side's carries it.
        if (use.bulletTags.size() == 1) {
            EXPECT_EQ(root->tag(), *use.bulletTags.begin());
        }
        // Holds whoever fires the zone. If only the enemy table fired one, this and the check
        // above would contradict each other.
        if (kZoneTemplates.count(name)) {
            EXPECT_EQ(root->tag(), "selfBullet");
        }
    }
}

TEST_F(EffectTemplates, WorldVisualsDrawAboveUnitsZonesOnTheGroundAndInterfaceOnesOnTheCanvas) {
    for (const auto& [name, use] : uses) {
        SCOPED_TRACE(name);
        auto root = build(name);
        ASSERT_TRUE(root);
        if (kInterfaceTemplates.count(name)) {
            EXPECT_TRUE(root->hasRect());
            EXPECT_NE(root->getComponent<eng::Image>(), nullptr);
            EXPECT_EQ(root->getComponentInChildren<eng::SpriteRenderer>(), nullptr);
            // Interface templates have no sprite layers to compare, so they stop here.
            continue;
        }
        root->forEach([&](Node& n) {
            auto* s = n.getComponent<eng::SpriteRenderer>();
            if (!s) return;
            if (kZoneTemplates.count(name)) {
                // Layer 0 itself fails in both branches: -1 suits a zone, 1 any other visual.
                EXPECT_LT(s->sortingLayer, 0) << n.path() << ": a zone's outline lies under the units";
                EXPECT_LT(s->color.a, 1) << n.path() << ": a zone's outline stays faint";
            } else {
                EXPECT_GT(s->sortingLayer, 0) << n.path() << ": units draw at layer 0";
            }
        });
    }
}

TEST_F(EffectTemplates, OnceThroughVisualsShowEveryFrameBeforeTheirUsersRemoveThem) {
    for (const auto& [name, use] : uses) {
        if (use.shortestLife > 1e8f) continue;
        SCOPED_TRACE(name);
        auto root = build(name);
        ASSERT_TRUE(root);
        root->forEach([&](Node& n) {
            auto* a = n.getComponent<eng::SpriteAnimation>();
            // A looping animation has no last frame to reach, so any lifetime suits it.
            if (!a || a->loop) return;
            // The small margin absorbs float rounding: 0.5 s of frames passes under a 0.5 s life,
            // 0.6 s fails.
            EXPECT_LE(a->duration(), use.shortestLife + 1e-4f)
                << n.path() << ": " << a->duration() << " s of frames, removed after " << use.shortestLife << " s";
        });
    }
}

}  // namespace
