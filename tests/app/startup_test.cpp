// Starting the game on a copy of its resources with one table broken: the start is refused
// with the fault named by file, key and field, never an abort. And starting it on a save it
// cannot keep: the player is told, once, in their language.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>

#include "app/app.h"
#include "build_config.h"
#include "engine/core/log.h"
#include "engine/store/save_dir.h"
#include "engine/store/store.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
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

// A start on a save this game cannot keep: the notice stands over the home screen in the
// player's language with one answer, the game is paused until it is closed, and a change of
// language (which builds the scene again) does not bring it back.
class SaveNotice : public ::testing::Test {
protected:
    test::TempDir dir;
    const fs::path data = dir.path() / "data";
    std::unique_ptr<app::App> game;

    void startGame() {
        game.reset();
        app::Options o;
        o.headless = true;
        o.seed = 1;
        o.dataDir = data.string();
        game = std::make_unique<app::App>(o);
        ASSERT_TRUE(game->init());
        frames(2);  // the home controller starts up on its first frame
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) game->frame(app::App::kHeadlessFrameTime);
    }
    game::Tools& hub() { return *game::Tools::tools; }
    eng::Node* notice() { return game->scene().find("commonCanvas/saveNotice"); }
    static std::string textOf(eng::Node* n) {
        auto* label = n ? n->getComponentInChildren<eng::Label>(true) : nullptr;
        return label ? label->text : "<no label>";
    }
    static std::string bytesOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // A profile of this build, in `language`, as a first start leaves it.
    void playedBefore(const std::string& language) {
        startGame();
        game->store().save("language", std::string_view(language));
        game.reset();
    }
    void changeLanguage(int entry) {
        auto* sc = game->scene().find("startGame")->getComponent<game::startControl>();
        eng::Node* panel = sc->showSetting(*sc->UIParent, false, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(panel, nullptr);
        panel->find("settingGroup/languageGroup/languageDrop")->getComponent<eng::Dropdown>()->setValue(entry);
        frames(2);
    }
};

TEST_F(SaveNotice, IsShownOncePerStartInThePlayersLanguage) {
    std::optional<eng::savedir::DirLock> otherGame;
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* key;       // the notice's text, none for a save this start keeps
        const char* language;  // the player's, when the save can be read
    };
    const Case cases[] = {
        {"a save this start keeps", [&] { playedBefore("tch"); }, nullptr, "tch"},
        {"another game on the same save",
         [&] {
             playedBefore("en");
             otherGame = eng::savedir::DirLock::take(data / "profile.sav.lock");
             ASSERT_EQ(otherGame->state(), eng::savedir::DirLock::State::held);
         },
         "saveInUse", "en"},
        {"a save under another build's password",
         [&] {
             eng::Store other;
             other.open({data, "another-build-2718"});
             ASSERT_TRUE(other.save("stoneNum", std::int32_t{500}));
         },
         "saveCannotRead", "sch"},
        {"both files damaged",
         [&] {
             playedBefore("jp");
             dir.write("data/profile.sav", "not a save at all");
             dir.write("data/profile.sav.bak", "nor this");
         },
         "saveDamaged", "sch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data);
        otherGame.reset();
        c.prepare();
        const std::string before = bytesOf(data / "profile.sav");
        startGame();
        EXPECT_EQ(hub().language, c.language);
        if (!c.key) {
            EXPECT_EQ(notice(), nullptr);
            EXPECT_FLOAT_EQ(hub().pauseNum, 0);
            continue;
        }
        ASSERT_NE(notice(), nullptr);
        EXPECT_EQ(textOf(notice()->find("des")), hub().getLocalString(c.key));
        EXPECT_EQ(textOf(notice()->find("yes")), hub().getLocalString("saveNoticeOk"));
        EXPECT_FALSE(notice()->find("no")->activeSelf()) << "one answer: it is only to be read";
        EXPECT_GE(hub().pauseNum, 1);
        EXPECT_FLOAT_EQ(game->scene().clock().timeScale(), 0);

        notice()->find("yes")->getComponent<eng::Button>()->onClick.invoke();
        frames(1);
        EXPECT_EQ(notice(), nullptr);
        EXPECT_FLOAT_EQ(hub().pauseNum, 0);
        EXPECT_FLOAT_EQ(game->scene().clock().timeScale(), 1);

        changeLanguage(3);
        EXPECT_EQ(hub().language, "jp");
        EXPECT_EQ(notice(), nullptr) << "shown again after the scene was built anew";
        EXPECT_FLOAT_EQ(hub().pauseNum, 0);
        if (std::string_view(c.key) == "saveCannotRead") {
            EXPECT_EQ(bytesOf(data / "profile.sav"), before) << "a save another build can read is not written over";
        }
        game.reset();
        startGame();  // a later start is told again, if the save still cannot be kept
        if (std::string_view(c.key) != "saveDamaged") {
            EXPECT_NE(notice(), nullptr);
        } else {
            EXPECT_EQ(notice(), nullptr) << "the new profile is this start's own";
        }
        game.reset();
    }
}

}  // namespace
