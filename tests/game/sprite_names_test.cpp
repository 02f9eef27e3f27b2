#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_config.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/render/atlas.h"
#include "game/core/config_tables.h"

namespace {

const char* const kUi = "image/ui/ui";
const char* const kSkill = "image/skill/skill";

// The real atlases and tables, built once: the names below are set on images at run time, so
// a missing one shows as a blank picture only when that screen finally opens.
class CodeNamedSprites : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto quiet = eng::log::setSink([](eng::log::Level, std::string_view) {});
        const eng::Assets assets(build::assetsDir);
        library = new eng::AtlasLibrary(assets);
        tables = new game::ConfigTables;
        game::loadAllJson(assets, *tables);
        eng::log::setSink(std::move(quiet));
    }
    static void TearDownTestSuite() {
        delete library;
        delete tables;
        library = nullptr;
        tables = nullptr;
    }
    static void expectSprite(const std::string& atlas, const std::string& name, const std::string& why) {
        EXPECT_NE(library->frame(atlas, name), nullptr) << atlas << ": no sprite \"" << name << "\" (" << why << ")";
    }
    static inline eng::AtlasLibrary* library = nullptr;
    static inline game::ConfigTables* tables = nullptr;
};

std::vector<std::string> numbered(const std::string& prefix, std::vector<int> ids, const std::string& suffix = "") {
    std::vector<std::string> names;
    for (int id : ids) names.push_back(prefix + std::to_string(id) + suffix);
    return names;
}

TEST_F(CodeNamedSprites, ResolveInTheirAtlas) {
    struct Case {
        const char* atlas;
        const char* why;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {kUi, "the wave counter's cup in endless mode", {"cup_endless"}},
        {kUi, "mission logos and the new wave's mode icon", {"mission0", "mission1", "mission2", "missionEnd"}},
        {kUi, "weather buttons, off", numbered("weather", {0, 1, 2}, "0")},
        {kUi, "weather buttons, on", numbered("weather", {0, 1, 2}, "1")},
        {kUi, "talk-box heads", {"pastSoldier", "god", "angel0", "angel1", "angel2", "angel3"}},
        {kUi, "skill card type marks", {"statueSkill", "blessIcon", "mission0", "enemyBlessIcon"}},
        {kUi, "an empty start-skill slot", {"emptySkill"}},
        {kUi, "achievement and gift rewards", {"cup", "stone"}},
        {kSkill, "enemy blessing icons and cards", numbered("enemyBless", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 100})},
    };
    for (const Case& c : cases)
        for (const std::string& name : c.names) expectSprite(c.atlas, name, c.why);
}

// Rows that the screens walk by id: a new talent, curse or skill needs its picture too.
TEST_F(CodeNamedSprites, EveryTableRowHasItsIcon) {
    ASSERT_FALSE(tables->talentConfig.empty());
    ASSERT_FALSE(tables->curseConfig.empty());
    ASSERT_FALSE(tables->selfSkillConfig.empty());
    for (const auto& [id, talent] : tables->talentConfig)
        expectSprite(kUi, "talentIcon" + std::to_string(id), "talent " + std::to_string(id));
    for (const auto& [id, curse] : tables->curseConfig)
        expectSprite(kUi, "hard" + std::to_string(id), "curse " + std::to_string(id));
    for (const auto& [id, skill] : tables->selfSkillConfig)
        expectSprite(kSkill, skill.icon, "skill " + std::to_string(id) + "'s icon");
}

// Each is drawn for the place that shows it, at the one pixel scale: a head fills the talk box's
// 96 x 96 image, an enemy blessing sits where a skill icon would, a type mark beside a label.
TEST_F(CodeNamedSprites, KeepTheSizesOfTheirPlaces) {
    struct Case {
        const char* atlas;
        std::vector<std::string> names;
        int width, height;
    };
    const Case cases[] = {
        {kUi, {"pastSoldier", "god", "angel0", "angel1", "angel2", "angel3"}, 32, 32},
        {kSkill, numbered("enemyBless", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 100}), 16, 16},
        {kUi, {"mission0", "mission1", "mission2", "missionEnd", "emptySkill"}, 16, 16},
        {kUi, {"weather00", "weather01", "weather10", "weather11", "weather20", "weather21"}, 16, 16},
        {kUi, {"statueSkill", "blessIcon", "enemyBlessIcon"}, 12, 12},
    };
    for (const Case& c : cases)
        for (const std::string& name : c.names) {
            const eng::SpriteFrame* f = library->frame(c.atlas, name);
            if (!f) continue;  // ResolveInTheirAtlas reports it
            EXPECT_EQ(f->width, c.width) << name;
            EXPECT_EQ(f->height, c.height) << name;
        }
}

}  // namespace
