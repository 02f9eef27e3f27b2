// The browser's entry point. The page's URL parameters are the command line (?scene=gallery is
// --scene gallery, ?headless is --headless), the save is read from the browser's storage before
// the game starts, and the browser's animation frames drive frame().
#include <emscripten.h>
#include <emscripten/console.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app.h"
#include "build_config.h"
#include "engine/core/log.h"
#include "engine/platform/locale.h"
#include "game/core/tools.h"

namespace {

// Where the page packages the game's resources (--preload-file in app/CMakeLists.txt).
constexpr const char* kPackagedAssets = "/assets";

// "?a=b&c" as ["--a", "b", "--c"], the way the desktop's command line would say it.
EM_JS(char*, idolguard_url_arguments, (), {
    var args = [];
    new URLSearchParams(location.search).forEach(function(value, name) {
        args.push("--" + name);
        if (value !== "") args.push(value);
    });
    var text = JSON.stringify(args);
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

// Tells the page (and the browser test) how the start went: "running", or why it did not.
EM_JS(void, idolguard_page_state, (const char* state), {
    if (Module.onGameState) Module.onGameState(UTF8ToString(state));
});

// Tells the page the game's language, so that its own notices (turn the phone sideways) speak it.
EM_JS(void, idolguard_page_language, (const char* code), {
    if (Module.onGameLanguage) Module.onGameLanguage(UTF8ToString(code));
});

std::vector<std::string> urlArguments() {
    char* text = idolguard_url_arguments();
    std::vector<std::string> args = nlohmann::json::parse(text).get<std::vector<std::string>>();
    std::free(text);
    return args;
}

// Errors reach the console as errors, so the page's developer tools (and the browser test) see
// them as such.
void logToConsole(eng::log::Level level, std::string_view line) {
    const std::string text(line);
    switch (level) {
        case eng::log::Level::error: emscripten_console_error(text.c_str()); break;
        case eng::log::Level::warning: emscripten_console_warn(text.c_str()); break;
        default: emscripten_console_log(text.c_str()); break;
    }
}

// The game the page runs (a name of its own: "game" is the game's namespace).
app::App* runningGame = nullptr;
double lastFrame = 0;

std::string toldLanguage;

// The language the player chose (read from the save at the start, changed in the settings).
void tellLanguage() {
    const game::Tools* hub = game::Tools::tools;
    if (!hub || hub->language == toldLanguage) return;
    toldLanguage = hub->language;
    idolguard_page_language(toldLanguage.c_str());
}

EM_BOOL runFrame(double now, void*) {
    const double seconds = lastFrame > 0 ? (now - lastFrame) / 1000.0 : app::App::kHeadlessFrameTime;
    lastFrame = now;
    runningGame->frame(static_cast<float>(seconds));
    tellLanguage();
    if (!runningGame->finished()) return true;
    idolguard_page_state("finished");
    return false;
}

void fail(const std::string& why) {
    eng::log::error(why);
    idolguard_page_state(("failed: " + why).c_str());
}

}  // namespace

// The developer's tools of the desktop's --inspect and --store-dump, for the page's console and
// the browser test (Module.idolguard in the page). The answer lives until the next call.
extern "C" {
EMSCRIPTEN_KEEPALIVE const char* idolguard_inspect(const char* path) {
    static std::string json;
    json.clear();
    if (!runningGame || !runningGame->inspect(path, json)) json = "null";
    return json.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* idolguard_store_dump() {
    static std::string json;
    json = runningGame ? runningGame->store().dump().dump() : "null";
    return json.c_str();
}

// Frames run so far, so a test can wait for the game rather than for the clock.
EMSCRIPTEN_KEEPALIVE long idolguard_frames_run() { return runningGame ? runningGame->framesRun() : 0; }

// Saves a text value through the game's own store, as the game would (a developer's hook: the
// browser test keeps a value across a reload with it).
EMSCRIPTEN_KEEPALIVE int idolguard_store_save_text(const char* key, const char* text) {
    try {
        return runningGame && runningGame->store().save(key, std::string_view(text)) ? 1 : 0;
    } catch (const std::exception& e) {
        eng::log::error(e.what());
        return 0;
    }
}
}

int main() {
    eng::log::setSink(logToConsole);
    std::vector<std::string> args = urlArguments();
    const app::ParseResult parsed = app::parseOptions(args);
    if (!parsed.error.empty()) {
        fail(parsed.error);
        return 0;
    }
    app::Options options = parsed.options;
    if (options.help || options.version) {
        eng::log::info(options.help ? app::usage() : std::string("idolguard ") + build::version);
        idolguard_page_state("finished");
        return 0;
    }
    if (options.assetsDir.empty()) options.assetsDir = kPackagedAssets;
    if (app::followsSystemLanguage(options)) options.systemLocales = eng::systemLocales();

    // The page lives as long as the game: never deleted.
    runningGame = new app::App(options);
    runningGame->initThen([](bool ok) {
        if (!ok) return fail("the game could not start");
        idolguard_page_state("running");
        emscripten_request_animation_frame_loop(runFrame, nullptr);
    });
    // Returning keeps the page's runtime alive (EXIT_RUNTIME is off): the frames go on.
    return 0;
}
