// Every enemy kind of the shipped enemy table, spawned from its own `prefab` through the real
// template, rig and atlas libraries: what the enemy code relies on when it creates a unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/components.h"
#include "build_config.h"
#include "engine/core/log.h"
#include "engine/render/atlas.h"
#include "engine/render/sprite_renderer.h"
#include "engine/rig/rig.h"
#include "engine/scene/prefab.h"
#include "engine/scene/scene.h"
#include "game/core/config_tables.h"
#include "support/recorder.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The anchors a unit's blood bar, name label and speech bubbles follow.
const char* const kAnchors[] = {"node_blood", "node_name", "node_bubble"};

class UnitTemplates : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared = new Shared;
        ASSERT_TRUE(game::loadAllJson(shared->assets, shared->tables));
        app::registerAllComponents(shared->registry);
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }

    struct Shared {
        eng::Assets assets{build::assetsDir};
        game::ConfigTables tables;
        eng::ComponentRegistry registry;
        eng::PrefabLibrary prefabs{assets, registry};
        eng::RigLibrary rigs{assets};
        eng::AtlasLibrary atlases{assets};
    };
    static inline Shared* shared = nullptr;

    // The states the enemy code plays on every unit, and the motions of this kind's skills.
    static std::set<std::string> statesPlayed(const game::enemyMeta& enemy) {
        std::set<std::string> states{"idle", "run", "death", "debuff_stun"};
        for (int skill : enemy.skillSet) {
            const auto& motion = shared->tables.enemySkillConfig.at(skill).motion;
            if (!motion.empty()) states.insert(motion);
        }
        return states;
    }

    static bool resolves(const std::string& sprite) {
        return sprite.empty() || shared->atlases.frame(eng::kRigAtlas, sprite) != nullptr;
    }

    // A fresh scene per unit, so one kind's faults never leak into the next.
    struct Spawned {
        std::unique_ptr<eng::Scene> scene = std::make_unique<eng::Scene>();
        eng::Node* unit = nullptr;
        eng::Rig* rig = nullptr;
    };
    static Spawned spawn(const std::string& prefab) {
        Spawned s;
        s.scene->setService(&shared->rigs);
        eng::PrefabRef p = shared->prefabs.load(prefab);
        if (!p) return s;
        s.unit = &p->instantiate(s.scene->root());
        s.rig = s.unit->getComponent<eng::Rig>();
        return s;
    }
};

struct LogCapture {
    std::vector<std::string> lines;
    eng::log::Sink previous;
    LogCapture() {
        previous = eng::log::setSink([this](eng::log::Level level, std::string_view line) {
            if (level >= eng::log::Level::warning) lines.emplace_back(line);
        });
    }
    ~LogCapture() { eng::log::setSink(previous); }
};

TEST_F(UnitTemplates, EveryEnemyKindSpawnsWithARigThatPlaysWhatTheGameAsksOfIt) {
    ASSERT_FALSE(shared->tables.enemyConfig.empty());
    const auto soldierRig = shared->rigs.load("rig/soldier");
    ASSERT_TRUE(soldierRig);
    for (const auto& [id, enemy] : shared->tables.enemyConfig) {
        SCOPED_TRACE("enemy " + std::to_string(id) + " " + enemy.prefab);
        LogCapture log;
        Spawned s = spawn(enemy.prefab);
        ASSERT_NE(s.unit, nullptr) << "no template";
        EXPECT_NE(s.unit->getComponent<eng::SortingGroup>(), nullptr);
        ASSERT_NE(s.rig, nullptr);
        ASSERT_TRUE(s.rig->built());
        ASSERT_TRUE(s.rig->circle()) << "the ring under the feet the game hides";
        const eng::RigDefinition& def = *s.rig->definition();

        // Every rig offers what the soldier's does, so any state may be played on any unit.
        for (const auto& state : soldierRig->states) EXPECT_TRUE(def.state(state.name)) << state.name;

        // The anchors hang above the body, where bars and bubbles will not cover it.
        float highestJoint = 0;
        for (const auto& part : def.parts)
            highestJoint = std::max(highestJoint, s.rig->part(part.name)->position().y);
        for (const char* anchor : kAnchors) {
            const eng::Node* node = s.unit->find(anchor);
            ASSERT_NE(node, nullptr) << anchor;
            EXPECT_GT(node->position().y, highestJoint) << anchor;
        }

        const auto circle = s.rig->circle()->getComponent<eng::SpriteRenderer>();
        ASSERT_NE(circle, nullptr);
        EXPECT_TRUE(resolves(circle->sprite)) << circle->sprite;

        std::set<std::string> missing;  // "part: sprite", however often it shows
        for (const std::string& name : statesPlayed(enemy)) {
            SCOPED_TRACE("state " + name);
            const eng::RigState* state = def.state(name);
            ASSERT_NE(state, nullptr) << "the game plays it";
            // It moves: some part leaves its rest pose at some point of the state.
            std::vector<eng::PartPose> rest;
            eng::restPose(def, rest);
            bool moves = false;
            for (int step = 1; step <= 8 && !moves; ++step) {
                const auto pose = eng::sampleState(def, *state, state->duration * step / 8);
                for (std::size_t i = 0; i < pose.size() && !moves; ++i)
                    moves = std::fabs(pose[i].rotation - rest[i].rotation) > 1 ||
                            std::hypot(pose[i].offset.x - rest[i].offset.x, pose[i].offset.y - rest[i].offset.y) > 0.4f ||
                            std::fabs(pose[i].scale.x - rest[i].scale.x) > 0.03f ||
                            std::fabs(pose[i].color.a - rest[i].color.a) > 0.1f;
            }
            EXPECT_TRUE(moves) << "a state that stands still";

            int ended = 0;
            s.rig->onFinished = [&](eng::Rig&, const std::string&) { ++ended; };
            ASSERT_TRUE(s.rig->play(name, true));
            for (int frame = 0; frame * kFrame < state->duration * 1.5f + 0.1f; ++frame) {
                s.scene->frame(kFrame);
                if (frame % 10) continue;
                for (const auto& part : def.parts) {
                    const auto renderer = s.rig->partRenderer(part.name);
                    ASSERT_TRUE(renderer) << part.name;
                    if (!resolves(renderer->sprite)) missing.insert(part.name + ": " + renderer->sprite);
                    const auto at = s.rig->part(part.name)->position();
                    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y)) << part.name;
                }
            }
            EXPECT_EQ(ended, state->loop ? 0 : 1);
            s.rig->onFinished = nullptr;
        }
        for (const auto& m : missing) ADD_FAILURE() << "no sprite in the rig atlas for " << m;
        EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    }
}

// How high a figure's head sits, in art pixels above its feet: the measure of its build.
TEST_F(UnitTemplates, ElitesStandTallerThanSoldiersAndBossesTallerThanElites) {
    std::map<int, std::vector<std::pair<float, std::string>>> headsByRank;
    for (const auto& [id, enemy] : shared->tables.enemyConfig) {
        Spawned s = spawn(enemy.prefab);
        ASSERT_TRUE(s.rig && s.rig->built()) << enemy.prefab;
        const auto head = s.rig->part("head");
        if (!head) continue;  // banners and bombs have none
        headsByRank[enemy.type].emplace_back(head->position().y * eng::kArtPixelsPerUnit, enemy.prefab);
    }
    const auto lowest = [&](int rank) { return *std::min_element(headsByRank[rank].begin(), headsByRank[rank].end()); };
    const auto highest = [&](int rank) { return *std::max_element(headsByRank[rank].begin(), headsByRank[rank].end()); };
    for (int rank : {0, 2, 3, 4}) ASSERT_FALSE(headsByRank[rank].empty()) << "rank " << rank;
    EXPECT_GT(lowest(2).first, highest(0).first) << lowest(2).second << " against " << highest(0).second;
    for (int boss : {3, 4})
        EXPECT_GT(lowest(boss).first, highest(2).first) << lowest(boss).second << " against " << highest(2).second;
}

}  // namespace
