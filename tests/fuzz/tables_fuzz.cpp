// The configuration tables. The input's first byte picks one of the ten tables, the rest is its
// text; the other nine are the shipped ones. Refused tables are refused with faults that each
// name a table file. Tables the game accepts start the game and a story battle, played for ten
// seconds of game time: every value the checks let through must be one the battle can use.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "build_config.h"
#include "engine/core/log.h"
#include "game/core/config_tables.h"
#include "game/home/start_control.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

// The shipped assets with a config folder of copies, one of which each input replaces.
const fs::path& assetsRoot() {
    static const fs::path root = [] {
        const fs::path r = fuzz::scratch() / "assets";
        fs::create_directories(r);
        for (const auto& entry : fs::directory_iterator(build::assetsDir))
            if (entry.path().filename() != "config")
                fs::create_directory_symlink(entry.path(), r / entry.path().filename());
        fs::copy(fs::path(build::assetsDir) / "config", r / "config", fs::copy_options::recursive);
        return r;
    }();
    return root;
}

void restoreTables() {
    for (const char* table : game::kConfigPaths) {
        const std::string file = std::string(table) + ".json";
        fs::copy_file(fs::path(build::assetsDir) / file, assetsRoot() / file,
                      fs::copy_options::overwrite_existing);
    }
}

void playABattle() {
    app::Options o;
    o.headless = true;
    o.seed = 11;
    o.assetsDir = assetsRoot().string();
    o.dataDir = (fuzz::scratch() / "data").string();
    fs::remove_all(o.dataDir);
    app::App game(o);
    fuzz::require(game.init(), "tables the checks accept do not start the game");
    eng::Node* home = game.scene().find("startGame");
    auto* sc = home ? home->getComponent<game::startControl>() : nullptr;
    fuzz::require(sc != nullptr, "the game scene has no home controller");
    sc->startUp(false);
    sc->guideStep = 3;
    sc->gameMode = 0;
    fuzz::require(sc->createBattle({}, false) != nullptr, "accepted tables start no battle");
    for (int frame = 0; frame < 600; ++frame) game.frame(app::App::kHeadlessFrameTime);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::string> errors;
    static const bool listening = [] {
        eng::log::setSink([](eng::log::Level level, std::string_view line) {
            if (level >= eng::log::Level::error) errors.emplace_back(line);
        });
        return true;
    }();
    (void)listening;
    if (size == 0) return 0;
    const char* table = game::kConfigPaths[data[0] % game::kConfigPaths.size()];
    restoreTables();
    fuzz::writeFile(assetsRoot() / (std::string(table) + ".json"),
                    std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

    errors.clear();
    const eng::Assets assets(assetsRoot());
    game::ConfigTables tables;
    if (!game::loadAllJson(assets, tables)) {
        fuzz::require(!errors.empty(), "tables refused without a fault");
        for (const std::string& line : errors)
            fuzz::require(line.rfind("config: config/", 0) == 0, "a table fault names no table file: " + line);
        return 0;
    }
    playABattle();
    return 0;
}
