/*
 * Checks how the command line becomes options and how the data directory is prepared. The parser
 * hands back a result holding both the options and an error text, where an empty text means
 * success, so accepted input is tested through the options and refused input through the text. The
 * last test uses the real file system, inside a temporary directory.
 */
#include <gtest/gtest.h>

#include "app/options.h"
#include "support/temp_dir.h"

namespace {

TEST(Options, UnderstandsTheCommandLine) {
    const auto r = app::parseOptions(
        {"--headless", "--frames", "120", "--seed", "4294967295", "--data-dir", "/tmp/x", "--assets", "a"});
    // ASSERT ends the test here on a refusal, so the values below are read only from an accepted
    // parse.
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.options.headless);
    EXPECT_EQ(r.options.frames, 120);
    // The largest value 32 bits hold, 2^32 - 1; one more, 4294967296, is among the refused cases
    // below.
    EXPECT_EQ(r.options.seed, 4294967295u);
    EXPECT_EQ(r.options.dataDir, "/tmp/x");
    EXPECT_EQ(r.options.assetsDir, "a");
    EXPECT_FALSE(app::parseOptions({}).options.headless);
    for (const char* scene : {"main", "gallery", "units", "allies"})
        EXPECT_EQ(app::parseOptions({"--scene", scene}).options.scene, scene);
    const auto sim = app::parseOptions({"--seeds", "134,7,0", "--report", "r.json"});
    ASSERT_EQ(sim.error, "");
    // Order is kept and 0 counts as a seed like any other.
    EXPECT_EQ(sim.options.seeds, (std::vector<std::uint32_t>{134, 7, 0}));
    EXPECT_EQ(sim.options.simulate, 3) << "one run per seed";
    const auto phone = app::parseOptions({"--size", "844x390", "--pixel-ratio", "3"});
    ASSERT_EQ(phone.error, "");
    EXPECT_EQ(phone.options.width, 844);
    EXPECT_EQ(phone.options.height, 390);
    EXPECT_FLOAT_EQ(phone.options.pixelRatio, 3);
    EXPECT_EQ(app::parseOptions({}).options.width, 1280);
    EXPECT_FLOAT_EQ(app::parseOptions({}).options.pixelRatio, 1);
}

TEST(Options, RefusesBadInputWithAClearMessage) {
    // `message` is a fragment looked for anywhere in the error, so a row may give only the part
    // that differs, such as the quoted value.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The `--seeds` rows also pass `--report`, so that a missing report cannot be the reason for
    // the refusal.
    const Case cases[] = {
        {{"--frames"}, "--frames needs a number of frames"},
        {{"--size", "844"}, "--size needs a width and a height from 1 to 8192 such as 844x390, got '844'"},
        {{"--size", "0x390"}, "got '0x390'"},
        {{"--size", "844x390x2"}, "got '844x390x2'"},
        {{"--size", "x390"}, "got 'x390'"},
        {{"--pixel-ratio", "0.5"}, "--pixel-ratio needs a number from 1 to 4, got '0.5'"},
        {{"--pixel-ratio", "3dpi"}, "got '3dpi'"},
        {{"--frames", "ten"}, "--frames needs a whole number of 0 or more, got 'ten'"},
        {{"--frames", "-3"}, "got '-3'"},
        {{"--frames", "12x"}, "got '12x'"},
        {{"--seed", "4294967296"}, "--seed needs a whole number from 0 to 4294967295"},
        {{"--data-dir"}, "--data-dir needs a directory"},
        {{"--fullscreen"}, "unknown option '--fullscreen'"},
        {{"--seeds", "134,,7", "--report", "r"}, "--seeds needs whole numbers from 0 to 4294967295 with commas"},
        {{"--seeds", "1,2", "--simulate", "5", "--report", "r"}, "--seeds names 2 runs but --simulate asks for 5"},
        {{"--simulate", "5"}, "--simulate needs --report FILE"},
        // An empty directory would mean the player's own save.
        {{"--data-dir", ""}, "--data-dir needs a directory, got an empty name"},
        {{"--screenshot", ""}, "--screenshot needs a file name, got an empty one"},
        {{"--with-player-id"}, "--with-player-id only goes with --store-dump"},
    };
    for (const auto& c : cases) {
        const auto r = app::parseOptions(c.args);
        // An accepted parse fails here too: no message is empty, so none is found in an empty
        // error. `args[0]` needs at least one argument in each row.
        EXPECT_NE(r.error.find(c.message), std::string::npos) << c.args[0] << ": " << r.error;
    }
}

TEST(Options, TheDumpShowsThePlayerIdOnlyWhenAsked) {
    EXPECT_FALSE(app::parseOptions({"--store-dump"}).options.withPlayerId);
    const auto r = app::parseOptions({"--store-dump", "--with-player-id"});
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.options.withPlayerId);
}

// The data directory is made when missing; anything else in its place is an error naming it.
TEST(Options, TheDataDirIsADirectoryOrCanBeMade) {
    const test::TempDir dir;
    // A plain file to stand in the way: once as the data directory itself, once as its parent.
    dir.write("a-file", "x");
    const std::string root = dir.path().string();
    struct Case {
        std::string dataDir;
        const char* error;  // "" when all is well
    };
    const Case cases[] = {
        {"", ""},  // none given: the default place
        {root, ""},
        {root + "/new/and/deeper", ""},
        {root + "/a-file", "is not a directory"},
        {root + "/a-file/below", "cannot be made"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataDir);
        const std::string error = app::prepareDataDir(c.dataDir);
        // An empty text is found in any string, so the search below would pass whatever the error;
        // success needs its own exact comparison.
        if (*c.error == '\0') {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_NE(error.find(c.dataDir), std::string::npos) << error;
        }
    }
    // An empty error alone would not show that the missing levels were made.
    EXPECT_TRUE(std::filesystem::is_directory(root + "/new/and/deeper"));
}

}  // namespace
