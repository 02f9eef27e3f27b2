#include "app/check_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
// g++ 12 warns inside libstdc++'s own regex (a std::function it thinks may be uninitialised);
// the warning is about the library, not this test.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#include <sstream>

#include "build_config.h"
#include "support/asset_copy.h"
#include "support/temp_dir.h"

namespace {

// A copy of the game's assets with one change, checked like the shipped ones.
class CheckData : public ::testing::Test {
protected:
    test::TempDir dir;
    test::AssetCopy copy{dir.path() / "assets"};
    const std::filesystem::path& root = copy.root();

    void SetUp() override { fresh(); }
    void fresh() { copy.fresh(); }
    void replaceIn(const std::string& file, const std::string& from, const std::string& to) {
        copy.replaceIn(file, from, to);
    }
    std::vector<std::string> faults() {
        eng::Assets assets(root);
        return app::checkData(assets);
    }
    static bool has(const std::vector<std::string>& faults, const std::string& part) {
        return std::any_of(faults.begin(), faults.end(),
                           [&](const std::string& f) { return f.find(part) != std::string::npos; });
    }
};

TEST_F(CheckData, NamesTheFileKeyAndFieldOfEachFault) {
    const auto before = faults();
    struct Case {
        const char* file;
        const char* from;
        const char* to;
        const char* fault;
    };
    const Case cases[] = {
        {"config/const.json", "\"card\"", "\"cardz\"",
         "field \"voicePool\": no sound or music file for \"cardz\""},
        {"config/selfSkill.json", "\"skillFireball\"", "\"skillFirebal\"",
         "field \"icon\": no sprite \"skillFirebal\""},
        {"prefab/tips.json", "\"sprite\": \"tip\"", "\"sprite\": \"tipz\"",
         "prefab/tips.json: node \"\": no sprite \"tipz\""},
        {"rig/soldier.json", "\"sprite\": \"head\"", "\"sprite\": \"heda\"",
         "no sprite \"heda\" in Rigmo/move/rigmo"},
        {"config/local.json", "\"talentDes0\"", "\"talentDez0\"",
         "config/talent.json: key \"0\": no text \"talentDes0\""},
        {"prefab/fire/Fire_02.json", "\"fireBurst3\"", "\"fireBurst9\"",
         "prefab/fire/Fire_02.json: node \"\", SpriteAnimation: no sprite \"fireBurst9\" in "
         "image/skill/skill"},
        {"art/ui/curse_icons.txt", "sprite hard3\n", "sprite hardThree\n",
         "config/curse.json: key \"3\": no sprite \"hard3\" in image/ui/ui"},
        // What templates, rigs and the code hand to a rig: a list entry it lacks, a sprite its
        // atlas lacks.
        {"Rigmo/Rigmo_Units/soldier_archer.json", "\"helmetGold\"", "\"helmetGolf\"",
         "Rigmo/Rigmo_Units/soldier_archer.json: node \"\", Rig, field \"partSprites\": "
         "\"hair\"[1]: no sprite "
         "\"helmetGolf\" in Rigmo/move/rigmo"},
        {"Rigmo/Rigmo_Units/soldier_archer.json", "\"armor\": [\"torsoGold\"]",
         "\"armor\": [\"torsoGold\", null, null, \"torsoGold\"]",
         "Rigmo/Rigmo_Units/soldier_archer.json: node \"\", Rig, field \"partSprites\": "
         "\"armor\"[3]: no entry 3 in "
         "the part list \"armor\" of rig/soldier.json (it has 3)"},
        {"rig/soldier.json", "{ \"time\": 0.6, \"offset\": [0, -0.6] }",
         "{ \"time\": 0.6, \"offset\": [0, -0.6], \"sprite\": \"torsoo\" }",
         "rig/soldier.json: state \"idle\", part \"torso\", key sprite: no sprite \"torsoo\""},
        {"rig/soldier.json", "\"hair\": [\"hair\", \"helmet\", \"beard\", \"mouth\"]",
         "\"hair\": [\"hair\", \"helmet\"]",
         "config/enemy.json: key \"0\", field \"prefab\": enemy blessing 7 dresses \"hair\"[3]: no "
         "entry 3 in the part "
         "list \"hair\" of rig/soldier.json (it has 2)"},
        {"art/rigmo/blessings.txt", "alias Orc_Mouse_03\n", "alias Orc_Mouth_03\n",
         "the game's code: enemy blessing 7's look: no sprite \"Orc_Mouse_03\" in "
         "Rigmo/move/rigmo"},
    };
    for (const auto& c : cases) {
        fresh();
        replaceIn(c.file, c.from, c.to);
        const auto after = faults();
        EXPECT_TRUE(has(after, c.fault)) << c.file << ": wanted " << c.fault;
        EXPECT_GT(after.size(), before.size()) << c.file;
    }
}

// What the game loads whether or not a table names it: its scene, the templates its code
// names, and every number read as the type it is given.
TEST_F(CheckData, MissingStartFilesAndOutOfRangeNumbersAreFaults) {
    const auto before = faults();
    EXPECT_TRUE(before.empty()) << (before.empty() ? "" : before.front());
    struct Case {
        const char* file;     // removed when `from` is empty
        const char* from;
        const char* to;
        const char* fault;
    };
    const Case cases[] = {
        {"scene/main.json", "", "", "the game's start: no template \"scene/main\""},
        {"prefab/bloodBar.json", "", "", "the game's code: no template \"prefab/bloodBar\""},
        {"prefab/blessIcon.json", "", "", "no template \"prefab/blessIcon\""},
        {"prefab/chooseSkill.json", "", "", "no template \"prefab/chooseSkill\""},
        {"prefab/chooseWeather.json", "", "", "no template \"prefab/chooseWeather\""},
        {"prefab/circleWarning.json", "", "", "no template \"prefab/circleWarning\""},
        {"config/wave.json", "\"rushNum\": 10,", "\"rushNum\": 18446744073709551615,",
         "config/wave.json: key \"1\", field \"rushNum\": integer out of range"},
        {"config/wave.json", "\"rushNum\": 10,", "\"rushNum\": 2147483647,",
         "config/wave.json: key \"1\", field \"rushNum\": must be 0..1000"},
        {"config/wave.json", "\"rushTime\": 30,", "\"rushTime\": 1e300,",
         "config/wave.json: key \"1\", field \"rushTime\": number out of range"},
        {"config/curse.json", "\"maxLevel\": 5", "\"maxLevel\": 2147483647",
         "config/curse.json: key \"0\", field \"maxLevel\": must be 1..100"},
        // Sound files are read by the game's own loader, not only looked for.
        {"sound/click.json", "{", "{\"sampleRate\": 18446744073709551615, ",
         "sound/click.json: /sampleRate: must be from 0 to 1000000"},
    };
    for (const auto& c : cases) {
        fresh();
        if (*c.from)
            replaceIn(c.file, c.from, c.to);
        else
            std::filesystem::remove(root / c.file);
        EXPECT_TRUE(has(faults(), c.fault)) << c.file << ": wanted " << c.fault;
    }
}

// A mechanic the rules can play and no data uses is reported, each by the one record that
// carries it in the shipped tables (docs/content.md).
TEST_F(CheckData, AMechanicNoDataUsesIsAFault) {
    EXPECT_FALSE(has(faults(), "unused mechanic"));
    struct Case {
        const char* file;
        const char* from;
        const char* to;
        const char* fault;
    };
    const Case cases[] = {
        {"config/selfSkill.json", "[[0, 1, 16, 2, -1, 800]]", "[[0, 1, 18, 2, -1, 800]]",
         "unused mechanic: player effect kind 16: no skill a player can get uses it"},
        // A skill outside the pools plays nothing, unless a pooled skill casts it.
        {"config/const.json", "3015, 3016, 3017]", "3015, 3017]",
         "unused mechanic: projectile kind 6: no skill a player can get uses it"},
        {"config/selfSkill.json", "\"target\": 8,", "\"target\": 4,",
         "unused mechanic: target mode 8: no skill a player can get uses it"},
        {"config/enemy.json", "\"aiType\": 2,", "\"aiType\": 0,",
         "unused mechanic: wanderer (aiType 2): no enemy uses it"},
        {"config/enemy.json", "\"passiveSkillSet\": [512]", "\"passiveSkillSet\": []",
         "unused mechanic: start passive code 12: no enemy uses it"},
        {"config/enemy.json", "\"passiveSkillSet\": [600]", "\"passiveSkillSet\": []",
         "unused mechanic: aura kind 0: no enemy uses it"},
        {"config/enemy.json", "\"skillSet\": [4, 121]", "\"skillSet\": [4]",
         "unused mechanic: enemy skill kind 2: no enemy uses it"},
    };
    for (const auto& c : cases) {
        fresh();
        replaceIn(c.file, c.from, c.to);
        EXPECT_TRUE(has(faults(), c.fault)) << c.file << ": wanted " << c.fault;
    }
}

// Every sprite row would be a fault of its own without the palette: the one fault says it all.
TEST_F(CheckData, AMissingPaletteIsOneFault) {
    std::filesystem::remove(root / "art/palette.txt");
    const auto found = faults();
    ASSERT_EQ(found.size(), 1u) << found.size() << " faults, the first: " << (found.empty() ? "" : found.front());
    EXPECT_EQ(found.front(), "art/palette.txt: the palette is missing");
}

// A template name written in the game's code but not in the check's list would go unchecked
// until a player reached it.
TEST(CheckDataList, HoldsEveryTemplateTheCodeLoadsByName) {
    namespace fs = std::filesystem;
    const auto listed = app::codeTemplates();
    const std::regex call(R"re((loadPrefab|loadResource)\("([^"]+)"\))re");
    int calls = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(build::assetsDir).parent_path() / "game")) {
        if (entry.path().extension() != ".cpp") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it) {
            ++calls;
            const std::string path = (*it)[1] == "loadPrefab" ? "prefab/" + (*it)[2].str() : (*it)[2].str();
            EXPECT_NE(std::find(listed.begin(), listed.end(), path), listed.end())
                << entry.path().filename().string() << " loads " << path;
        }
    }
    EXPECT_GT(calls, 20);  // the pattern still matches how the code loads templates
}

}  // namespace
