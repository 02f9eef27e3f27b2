// Starting the game on a copy of its resources with one table broken: the start is refused
// with the fault named by file, key and field, never an abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/app.h"
#include "build_config.h"
#include "engine/core/log.h"
#include "support/asset_copy.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class BrokenData : public ::testing::Test {
protected:
    test::TempDir dir;
    test::AssetCopy copy{dir.path() / "assets"};
    const fs::path& assets = copy.root();
    std::vector<std::string> errors;

    void freshAssets() { copy.fresh(); }
    void replaceIn(const std::string& file, const std::string& from, const std::string& to) {
        copy.replaceIn(file, from, to);
    }
    // The game started as a player starts it, on `assets`; the errors it logged are kept.
    bool start() {
        errors.clear();
        app::Options o;
        o.headless = true;
        o.seed = 1;
        o.assetsDir = assets.string();
        o.dataDir = (dir.path() / "data").string();
        auto previous = eng::log::setSink([this](eng::log::Level level, std::string_view line) {
            if (level >= eng::log::Level::error) errors.emplace_back(line);
        });
        app::App game(o);
        const bool started = game.init();
        eng::log::setSink(previous);
        return started;
    }
    bool logged(const std::string& part) const {
        return std::any_of(errors.begin(), errors.end(),
                           [&](const std::string& e) { return e.find(part) != std::string::npos; });
    }
};

TEST_F(BrokenData, ABrokenTableStopsTheStartAndNamesItsFault) {
    struct Case {
        const char* what;
        std::function<void()> breakIt;
        const char* fault;
    };
    const Case cases[] = {
        {"a field of the wrong type",
         [&] { replaceIn("config/talent.json", "\"cost\": [", "\"cost\": \"x\", \"c\": ["); },
         "config/talent.json: key \"0\", field \"cost\": expected an array"},
        {"a missing file", [&] { fs::remove(assets / "config/wave.json"); },
         "config/wave.json: the file is missing"},
        {"a file that is not JSON",
         [&] { std::ofstream(assets / "config/curse.json") << "{\"0\": {\"id\": 0,"; },
         "config/curse.json: not valid JSON"},
        {"a key the game looks up", [&] { replaceIn("config/guide.json", "\"609\"", "\"6090\""); },
         "config/guide.json: key \"609\": missing"},
        {"a text of the wrong type",
         [&] { replaceIn("config/local.json", "\"en\": \"Not enough coins.\"", "\"en\": 5"); },
         "config/local.json: key \"noCoin\", field \"en\": expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshAssets();
        c.breakIt();
        EXPECT_FALSE(start());
        EXPECT_TRUE(logged(c.fault)) << "wanted " << c.fault;
    }
    freshAssets();
    EXPECT_TRUE(start()) << "the copy itself is sound";
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
