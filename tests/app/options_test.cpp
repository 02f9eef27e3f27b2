#include <gtest/gtest.h>

#include "app/options.h"

namespace {

TEST(Options, UnderstandsTheCommandLine) {
    const auto r = app::parseOptions(
        {"--headless", "--frames", "120", "--seed", "4294967295", "--data-dir", "/tmp/x", "--assets", "a"});
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.options.headless);
    EXPECT_EQ(r.options.frames, 120);
    EXPECT_EQ(r.options.seed, 4294967295u);
    EXPECT_EQ(r.options.dataDir, "/tmp/x");
    EXPECT_EQ(r.options.assetsDir, "a");
    EXPECT_FALSE(app::parseOptions({}).options.headless);
    for (const char* scene : {"main", "gallery", "units", "allies"})
        EXPECT_EQ(app::parseOptions({"--scene", scene}).options.scene, scene);
}

TEST(Options, RefusesBadInputWithAClearMessage) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--frames"}, "--frames needs a number of frames"},
        {{"--frames", "ten"}, "--frames needs a whole number of 0 or more, got 'ten'"},
        {{"--frames", "-3"}, "got '-3'"},
        {{"--frames", "12x"}, "got '12x'"},
        {{"--seed", "4294967296"}, "--seed needs a whole number from 0 to 4294967295"},
        {{"--data-dir"}, "--data-dir needs a directory"},
        {{"--fullscreen"}, "unknown option '--fullscreen'"},
    };
    for (const auto& c : cases) {
        const auto r = app::parseOptions(c.args);
        EXPECT_NE(r.error.find(c.message), std::string::npos) << c.args[0] << ": " << r.error;
    }
}

}  // namespace
