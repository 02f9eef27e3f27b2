/*
 * Turns the command line into an Options value and holds the help text. parseOptions walks the
 * arguments once from left to right, storing each value as it is read, and stops at the first one
 * it cannot accept, with the reason in the result's error. Once the walk is over it checks the
 * options against each other, since they may come in any order. The options may be half filled
 * when an error is set, so the error has to be looked at first. prepareDataDir is a separate step
 * that touches the disk, which parsing does not.
 */
#include "app/options.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace app {
namespace {

// "844x390": two whole numbers of at least 1 with an x between.
bool parseSize(const std::string& text, int& width, int& height) {
    // Splits at the first x; in "844x390x2" the second part is "390x2", which fails below because
    // the number does not reach the end of the text.
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const std::string w = text.substr(0, x), h = text.substr(x + 1);
    int pw = 0, ph = 0;
    // from_chars skips no blanks and takes no plus sign, and ptr must reach the end, so " 844",
    // "+844" and "844px" are all refused.
    auto whole = [](const std::string& t, int& out) {
        const char* end = t.data() + t.size();
        auto [ptr, ec] = std::from_chars(t.data(), end, out);
        return !t.empty() && ec == std::errc() && ptr == end;
    };
    // width and height are written only after both parts pass, so a refused size leaves the
    // caller's values as they were.
    if (!whole(w, pw) || !whole(h, ph) || pw < 1 || ph < 1 || pw > 8192 || ph > 8192) return false;
    width = pw;
    height = ph;
    return true;
}

// The type of out sets the range: for a 32-bit unsigned target, "4294967296" is out of range and
// "-1" does not parse. Text such as "12ab" stores 12 in out before the end check fails, so out
// means something only when the result is true.
template <class T>
bool parseWhole(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && ptr == end;
}

}  // namespace

// The option names here are typed by hand and nothing ties them to the chain of comparisons in
// parseOptions: an option added, renamed or given another range has to be changed in both places.
std::string usage() {
    return "Usage: idolguard [options]\n"
           "  (no options)          open the game\n"
           "  --headless            run without a window, sound or input (fixed frame time)\n"
           "  --frames N            stop after N frames\n"
           "  --size WxH            the window's or the headless picture's size (default 1280x720)\n"
           "  --pixel-ratio R       device pixels per CSS pixel, as a phone's page reports it (1 to 4):\n"
           "                        the window gets WxH times R pixels; a screen whose shorter\n"
           "                        side is at most 500 CSS pixels gets the phone's interface\n"
           "  --compact             the phone's larger interface at any size\n"
           "  --seed S              fix the random source (a whole number 0..4294967295)\n"
           "  --data-dir DIR        where the save lives (default $XDG_DATA_HOME/idolguard)\n"
           "  --assets DIR          where the game's resources are\n"
           "  --screenshot FILE     write the last frame to a PNG (works headless)\n"
           "  --scene NAME          open another scene: gallery (the engine's showcase) or\n"
           "                        units (every unit's template, its states in turn) or\n"
           "                        allies (the figures between waves, at the battle's scale)\n"
           "  --start-battle MODE   go straight into a new run: story or endless\n"
           "  --export-art DIR      write the sprite atlases and contact sheets as PNG, then stop\n"
           "  --export-sounds DIR   write every sound and music track as WAV, then stop\n"
           "  --autoplay MODE       the bot plays: story or endless (one new run), or campaign\n"
           "                        (from the first launch on, --runs runs in a row); exits 1\n"
           "                        when a rule of the game broke, saying which\n"
           "  --runs N              runs the campaign plays (default 1)\n"
           "  --difficulty D        the run's difficulty level (1 and up), its curses raised\n"
           "                        as a player who won the level below would\n"
           "  --stick               the bot switches the on-screen stick on and aims with it\n"
           "  --talents L           every talent bought up to level L for the run (a veteran)\n"
           "  --result FILE         write what the bot's run came to as JSON\n"
           "  --simulate N          N bot runs on every core (--jobs J), each on a new profile,\n"
           "                        in --mode story|endless; the report goes to --report FILE\n"
           "  --seeds S1,S2,...     the simulator plays these seeds (one run each), not N from --seed\n"
           "  --waves N             the bot's run ends once wave N begins\n"
           "  --record FILE         write the run's input and fingerprints to FILE (a replay)\n"
           "  --replay FILE         play a recorded run back on a new profile; exits 1 at the\n"
           "                        first frame that differs from the recording, naming it\n"
           "  --inspect NODE_PATH   at the end, print the fields of that node's components as JSON\n"
           "                        (\"gameParent/mainGame\", the battle; \"/\" is the scene root)\n"
           "  --store-dump          print the save's keys, types and values as JSON, without\n"
           "                        the player identifier (it holds a machine id and a\n"
           "                        hardware address) unless --with-player-id is given\n"
           "  --check-data          check every table, template, sprite, sound and text key\n"
           "  --help                show this text\n"
           "  --version             print the version\n";
}

std::string prepareDataDir(const std::string& dataDir) {
    namespace fs = std::filesystem;
    // An empty name stands for the user's own data directory, so there is nothing to check or make
    // here.
    if (dataDir.empty()) return {};
    std::error_code ec;
    // status follows links, so a link to a directory passes. With an error code it does not throw:
    // a path whose status cannot be read goes on to create_directories like a missing one, and the
    // message comes from there.
    const auto status = fs::status(dataDir, ec);
    if (status.type() != fs::file_type::not_found && !ec) {
        return fs::is_directory(status) ? std::string() : "--data-dir " + dataDir + " is not a directory";
    }
    // Makes the missing parents too, so "a/b/c" works when only "a" exists.
    fs::create_directories(dataDir, ec);
    if (ec) return "--data-dir " + dataDir + " cannot be made: " + ec.message();
    return {};
}

// An option given twice generally keeps its last value, because each one simply assigns its field.
// Every failure returns r with error set, and a caller must not act on the options in that case.
ParseResult parseOptions(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the value and moves i past it, so the loop does not read it
        // as an option. The value is taken whatever it looks like, which lets "--frames -5" reach
        // the range check and get its own message. The name a still refers to the option itself
        // after i moves on, so the messages name the right one.
        auto value = [&](const char* what) -> const std::string* {
            if (i + 1 >= args.size()) {
                r.error = a + " needs " + what;
                return nullptr;
            }
            return &args[++i];
        };
        // A whole number of at least `least` for this option; false with the error set.
        auto number = [&](int& target, int least, const char* what) {
            const std::string* v = value(what);
            if (!v) return false;
            // The number is parsed straight into the option's field, so "--runs 0" leaves 0 there
            // and returns the error "--runs needs a whole number of 1 or more, got '0'".
            if (!parseWhole(*v, target) || target < least) {
                r.error = a + " needs " + what + " of " + std::to_string(least) + " or more, got '" + *v + "'";
                return false;
            }
            return true;
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--frames") {
            const std::string* v = value("a number of frames");
            if (!v) return r;
            // Zero is allowed and differs from leaving the option out, since o.frames is an
            // optional that stays empty then.
            long n = 0;
            if (!parseWhole(*v, n) || n < 0) {
                r.error = "--frames needs a whole number of 0 or more, got '" + *v + "'";
                return r;
            }
            o.frames = n;
        } else if (a == "--size") {
            const std::string* v = value("a size such as 844x390");
            if (!v) return r;
            if (!parseSize(*v, o.width, o.height)) {
                r.error = "--size needs a width and a height from 1 to 8192 such as 844x390, got '" + *v + "'";
                return r;
            }
        } else if (a == "--compact") {
            o.compact = true;
        } else if (a == "--pixel-ratio") {
            const std::string* v = value("a ratio");
            if (!v) return r;
            char* end = nullptr;
            const float ratio = std::strtof(v->c_str(), &end);
            // The empty check is needed because strtof converts nothing from "" and end then
            // equals the end of the text. The range is written as a negated "inside" test so that
            // "nan", which strtof accepts, is refused: each comparison with it is false.
            if (v->empty() || end != v->c_str() + v->size() || !(ratio >= 1 && ratio <= 4)) {
                r.error = "--pixel-ratio needs a number from 1 to 4, got '" + *v + "'";
                return r;
            }
            o.pixelRatio = ratio;
        } else if (a == "--seed") {
            const std::string* v = value("a seed");
            if (!v) return r;
            std::uint32_t s = 0;
            if (!parseWhole(*v, s)) {
                r.error = "--seed needs a whole number from 0 to 4294967295, got '" + *v + "'";
                return r;
            }
            o.seed = s;
        } else if (a == "--seeds") {
            const std::string* v = value("a list of seeds");
            if (!v) return r;
            o.seeds.clear();
            // The condition is <= so that a trailing comma is caught: for "7," the second pass
            // starts at 2, the length, and the empty piece fails to parse. An empty list fails the
            // same way. For "7,8" from goes 0, 2, 4 and the loop ends.
            for (std::size_t from = 0; from <= v->size();) {
                // find gives npos when no comma is left; the minimum turns that into the end of
                // the text, which makes the last piece end there and from + 1 step past the
                // length.
                const std::size_t comma = std::min(v->find(',', from), v->size());
                std::uint32_t s = 0;
                if (!parseWhole(v->substr(from, comma - from), s)) {
                    r.error = "--seeds needs whole numbers from 0 to 4294967295 with commas between, got '" + *v + "'";
                    return r;
                }
                o.seeds.push_back(s);
                from = comma + 1;
            }
            // The list implies the number of runs, so "--seeds 3,4,5" alone simulates 3. A count
            // already given is kept and compared with the list after the loop.
            if (o.simulate == 0) o.simulate = static_cast<int>(o.seeds.size());
        } else if (a == "--data-dir") {
            const std::string* v = value("a directory");
            if (!v) return r;
            // An empty name would mean the player's own save: a test or a tool never wants that.
            if (v->empty()) {
                r.error = "--data-dir needs a directory, got an empty name";
                return r;
            }
            o.dataDir = *v;
        } else if (a == "--screenshot") {
            const std::string* v = value("a file name");
            if (!v) return r;
            if (v->empty()) {
                r.error = "--screenshot needs a file name, got an empty one";
                return r;
            }
            o.screenshot = *v;
        } else if (a == "--scene") {
            const std::string* v = value("a scene name");
            if (!v) return r;
            // "main" is the default of o.scene, so naming it changes nothing unless another
            // --scene came before.
            if (*v != "main" && *v != "gallery" && *v != "units" && *v != "allies") {
                r.error = "--scene knows main, gallery, units and allies, not '" + *v + "'";
                return r;
            }
            o.scene = *v;
        } else if (a == "--store-dump") {
            o.storeDump = true;
        } else if (a == "--with-player-id") {
            o.withPlayerId = true;
        } else if (a == "--check-data") {
            o.checkData = true;
        } else if (a == "--start-battle") {
            const std::string* v = value("a game mode");
            if (!v) return r;
            if (*v != "story" && *v != "endless") {
                r.error = "--start-battle knows story and endless, not '" + *v + "'";
                return r;
            }
            o.startBattle = *v;
        } else if (a == "--autoplay") {
            const std::string* v = value("a game mode");
            if (!v) return r;
            if (*v != "story" && *v != "endless" && *v != "campaign") {
                r.error = "--autoplay knows story, endless and campaign, not '" + *v + "'";
                return r;
            }
            o.autoplay = *v;
        } else if (a == "--runs") {
            if (!number(o.runs, 1, "a whole number")) return r;
        } else if (a == "--stick") {
            o.stick = true;
        } else if (a == "--talents") {
            // Level 0 is accepted and equals the default, no talents bought.
            if (!number(o.talents, 0, "a level")) return r;
        } else if (a == "--difficulty" || a == "--simulate" || a == "--jobs") {
            // The least value is 1 for all three, so the 0 that means "no simulation" or "one job
            // per core" can only be had by leaving the option out.
            int& target = a == "--difficulty" ? o.difficulty : a == "--simulate" ? o.simulate : o.jobs;
            if (!number(target, 1, "a whole number")) return r;
        } else if (a == "--mode") {
            const std::string* v = value("a game mode");
            if (!v) return r;
            if (*v != "story" && *v != "endless") {
                r.error = "--mode knows story and endless, not '" + *v + "'";
                return r;
            }
            o.mode = *v;
        } else if (a == "--report" || a == "--result") {
            // An empty name is stored as it is. For --report it then counts as not given, and the
            // check after the loop refuses it when a simulation is asked for.
            const std::string* v = value("a file name");
            if (!v) return r;
            (a == "--report" ? o.report : o.result) = *v;
        } else if (a == "--waves") {
            if (!number(o.waves, 1, "a wave number")) return r;
        } else if (a == "--record" || a == "--replay") {
            // An empty string in either field is how the checks below tell that the option was not
            // given.
            const std::string* v = value("a file name");
            if (!v) return r;
            (a == "--record" ? o.record : o.replay) = *v;
        } else if (a == "--inspect") {
            const std::string* v = value("a node path");
            if (!v) return r;
            o.inspect = *v;
        } else if (a == "--export-art" || a == "--export-sounds") {
            const std::string* v = value("a directory");
            if (!v) return r;
            (a == "--export-art" ? o.exportArt : o.exportSounds) = *v;
        } else if (a == "--assets") {
            const std::string* v = value("a directory");
            if (!v) return r;
            o.assetsDir = *v;
        } else {
            r.error = "unknown option '" + a + "'";
            return r;
        }
    }
    // Catches a count that does not match the list, whichever of the two options came first:
    // "--seeds 1,2,3 --simulate 5" ends here with 3 runs against 5. Without --seeds the list is
    // empty and any count goes.
    if (!o.seeds.empty() && o.simulate != static_cast<int>(o.seeds.size())) {
        r.error = "--seeds names " + std::to_string(o.seeds.size()) + " runs but --simulate asks for " +
                  std::to_string(o.simulate);
        return r;
    }
    // Tested after the loop so that the two flags may stand in either order.
    if (o.withPlayerId && !o.storeDump) {
        r.error = "--with-player-id only goes with --store-dump";
        return r;
    }
    // This holds for --seeds on its own as well, because it sets the number of runs.
    if (o.simulate > 0 && o.report.empty()) {
        r.error = "--simulate needs --report FILE";
        return r;
    }
    // The recording carries its own autoplay and startBattle values, so giving them here could
    // contradict it. Recording while replaying is refused too.
    if (!o.replay.empty() && (!o.autoplay.empty() || !o.record.empty() || !o.startBattle.empty())) {
        r.error = "--replay takes its options from the recording";
        return r;
    }
    // The bot's story or endless mode also names the battle to start, so "--autoplay endless"
    // alone leaves startBattle as "endless". Giving the same mode twice is fine, while two
    // different ones are an error. A campaign is left out because it is not a battle mode, and
    // startBattle stays as given.
    if (!o.autoplay.empty() && o.autoplay != "campaign") {
        if (!o.startBattle.empty() && o.startBattle != o.autoplay) {
            r.error = "--autoplay " + o.autoplay + " and --start-battle " + o.startBattle + " disagree";
            return r;
        }
        o.startBattle = o.autoplay;
    }
    return r;
}

// Only these four options decide. A game played under --record or begun with --start-battle still
// follows the system's language, and --seeds counts through the number of runs it sets.
bool followsSystemLanguage(const Options& options) {
    return !options.headless && options.autoplay.empty() && options.replay.empty() && options.simulate == 0;
}

}  // namespace app
