// The command line of the game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
    bool headless = false;
    int width = 1280, height = 720;      // the window's or the headless picture's size
    float pixelRatio = 1;                // device pixels per CSS pixel, as a phone's page says
    bool compact = false;                // the phone's arrangement of the interface at any size
    std::optional<long> frames;          // stop after this many frames
    std::optional<std::uint32_t> seed;   // fixed random source; the clock otherwise
    std::string dataDir;                 // where the save lives; the user's data dir if empty
    std::string assetsDir;               // the packaged resources; found by itself if empty
    std::string screenshot;              // write the last frame here as a PNG
    std::string scene = "main";          // which scene to open: "main", "gallery" or "units"
    std::string exportArt;               // write the atlases and contact sheets here, then stop
    std::string exportSounds;            // write every sound as a WAV file here, then stop
    std::string startBattle;             // "story" or "endless": go straight into a new run
    std::string autoplay;                // "story", "endless" or "campaign": the bot plays
    int runs = 1;                        // runs the bot's campaign plays
    bool stick = false;                  // the bot plays with the on-screen stick
    int difficulty = 1;                  // the run's difficulty level
    int talents = 0;                     // every talent bought up to this level for the run
    int simulate = 0;                    // bot runs the simulator plays
    std::vector<std::uint32_t> seeds;    // the simulator's seeds, when given one by one
    int jobs = 0;                        // the simulator's runs at once (0: one per core)
    std::string mode = "story";          // the simulator's game mode
    std::string report;                  // the simulator's report
    std::string result;                  // what one bot run came to, as JSON
    int waves = 0;                       // the bot's run ends once this wave begins (0: at its end)
    std::string record;                  // write the run's replay here
    std::string replay;                  // play this replay back
    std::string inspect;                 // print this node's components as JSON at the end
    bool storeDump = false;              // print the save's keys, types and values, then stop
    bool withPlayerId = false;           // the dump shows "playerId" too
    bool checkData = false;              // cross-check every table and asset, then stop
    bool help = false;
    bool version = false;
    // The player's system's locales, most preferred first (not from the command line): a first
    // start speaks the first of them the game knows. Empty: it starts in "sch", as every test,
    // bot run and replay does whatever the machine's locale.
    std::vector<std::string> systemLocales;
};

// Whether a run of these options is a person's game, the one kind that follows the system's
// language: not headless, not the bot's, not a replay or a simulation.
bool followsSystemLanguage(const Options& options);

struct ParseResult {
    Options options;
    std::string error;  // empty when the line was understood
};

ParseResult parseOptions(const std::vector<std::string>& args);
// The data directory of the command line made ready: an error when it names something that is
// not a directory, or one that cannot be made. Empty when all is well.
std::string prepareDataDir(const std::string& dataDir);
std::string usage();

}  // namespace app
