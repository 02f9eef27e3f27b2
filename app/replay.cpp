/*
 * Records a run as input events, frame times and state hashes, writes that as JSON, and plays it
 * back while checking that the game stays the same. The recorder and the player both watch the App
 * frame by frame: input is taken or fed before a frame, and the scene is hashed or compared after
 * it. Both key their data on the App's count of frames run, so the two line up only if playback
 * starts from the same count and state. For that the recording can carry the save it began with,
 * as base64 text.
 */
#include "app/replay.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/scene/scene_hash.h"

namespace app {
namespace {

using nlohmann::json;

// These words are part of the file format: changing one makes recordings that hold it unreadable.
// The return after the switch only serves a value outside the enumeration.
const char* kindName(eng::InputEvent::Kind k) {
    switch (k) {
        case eng::InputEvent::Kind::pointerDown: return "down";
        case eng::InputEvent::Kind::pointerUp: return "up";
        case eng::InputEvent::Kind::pointerMove: return "move";
        case eng::InputEvent::Kind::key: return "key";
        case eng::InputEvent::Kind::text: return "text";
        case eng::InputEvent::Kind::padAxis: return "axis";
        case eng::InputEvent::Kind::focus: return "focus";
    }
    return "move";
}

// Searches kindName's words, so the two cannot disagree about spelling. A new kind must also go
// into this list, or it is written but refused on reading.
std::optional<eng::InputEvent::Kind> kindOf(const std::string& name) {
    for (auto k : {eng::InputEvent::Kind::pointerDown, eng::InputEvent::Kind::pointerUp,
                   eng::InputEvent::Kind::pointerMove, eng::InputEvent::Kind::key, eng::InputEvent::Kind::text,
                   eng::InputEvent::Kind::padAxis, eng::InputEvent::Kind::focus})
        if (name == kindName(k)) return k;
    return std::nullopt;
}

// Pads to 16 digits, so 255 becomes "00000000000000ff". fromText reads it back in base 16.
std::string hex(std::uint64_t v) {
    std::ostringstream out;
    out << std::hex << std::setw(16) << std::setfill('0') << v;
    return out.str();
}

// One event as a short array: [frame, kind, ...]: pointers [frame, "down", pointer, x, y],
// keys and controller buttons [frame, "key", key, pressed], text [frame, "text", "..."],
// a controller's stick [frame, "axis", axis, value], the window's focus [frame, "focus", has].
// Kinds and keys only ever get added, so older recordings read as they always did.
json eventJson(const Replay::Event& e) {
    json j = json::array({e.frame, kindName(e.event.kind)});
    switch (e.event.kind) {
        case eng::InputEvent::Kind::key:
            // The enumerator's number goes into the file, so renumbering eng::Key would make older
            // recordings press other keys. The same goes for eng::PadAxis below.
            j.push_back(static_cast<int>(e.event.key));
            j.push_back(e.event.pressed);
            break;
        case eng::InputEvent::Kind::text: j.push_back(e.event.text); break;
        case eng::InputEvent::Kind::padAxis:
            j.push_back(static_cast<int>(e.event.axis));
            j.push_back(e.event.value);
            break;
        case eng::InputEvent::Kind::focus: j.push_back(e.event.pressed); break;
        // The three pointer kinds share this shape; a new kind without its own case would be
        // written as a pointer too.
        default:
            j.push_back(e.event.pointer);
            j.push_back(e.event.position.x);
            j.push_back(e.event.position.y);
    }
    return j;
}

// The mirror of eventJson: both must agree on the order of the elements. A missing element or one
// of the wrong type throws, and fromText turns that into its error.
Replay::Event eventFrom(const json& j) {
    Replay::Event e;
    e.frame = j.at(0).get<long>();
    const auto kind = kindOf(j.at(1).get<std::string>());
    if (!kind) throw std::invalid_argument("unknown event kind \"" + j.at(1).get<std::string>() + "\"");
    e.event.kind = *kind;
    switch (*kind) {
        case eng::InputEvent::Kind::key:
            e.event.key = static_cast<eng::Key>(j.at(2).get<int>());
            e.event.pressed = j.at(3).get<bool>();
            break;
        case eng::InputEvent::Kind::text: e.event.text = j.at(2).get<std::string>(); break;
        case eng::InputEvent::Kind::padAxis:
            e.event.axis = static_cast<eng::PadAxis>(j.at(2).get<int>());
            e.event.value = j.at(3).get<float>();
            break;
        case eng::InputEvent::Kind::focus: e.event.pressed = j.at(2).get<bool>(); break;
        default:
            e.event.pointer = j.at(2).get<int>();
            e.event.position = {j.at(3).get<float>(), j.at(4).get<float>()};
    }
    return e;
}

// A list written one element a line: a recording stays readable and diffs line by line.
std::string lines(const json& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ",\n " : "\n ") + list[i].dump();
    return out + (list.empty() ? "]" : "\n]");
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Collects bytes in bits and takes six at a time from the top. "A" is 65, or 01000001: the first
// six bits give 16, Q; the two left over are shifted up by 4 to 16, Q again; padding makes it
// "QQ==".
std::string toBase64(const std::string& bytes) {
    std::string out;
    unsigned bits = 0;
    int count = 0;
    // The bytes are read as unsigned so that one above 127 does not spread its sign over the bits
    // already collected.
    for (const unsigned char c : bytes) {
        bits = (bits << 8) | c;
        count += 8;
        while (count >= 6) out += kBase64[(bits >> (count -= 6)) & 63];
    }
    if (count > 0) out += kBase64[(bits << (6 - count)) & 63];
    while (out.size() % 4) out += '=';
    return out;
}

// Undoes toBase64: "QQ==" gives 16 and 16, twelve bits, of which the first eight are 65, "A", and
// the last four are dropped. Any character outside the alphabet, a line break included, gives
// nullopt.
std::optional<std::string> fromBase64(const std::string& text) {
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') break;
        const char* at = std::strchr(kBase64, c);
        // strchr also finds the string's closing zero, so a zero character in the text needs the
        // second test to be refused.
        if (!at || !*at) return std::nullopt;
        bits = (bits << 6) | static_cast<unsigned>(at - kBase64);
        count += 6;
        if (count >= 8) out += static_cast<char>((bits >> (count -= 8)) & 255);
    }
    return out;
}

// Reading and writing the start save both go through here, so they mean the same file. The file
// name is the one in the store's default settings.
std::filesystem::path saveFileIn(const std::string& dataDir) {
    const eng::Store::Settings defaults;
    const std::filesystem::path dir = dataDir.empty() ? eng::defaultDataDir() : std::filesystem::path(dataDir);
    return dir / defaults.fileName;
}

}  // namespace

// Empty when there is no save to read, which writeStartSave takes as nothing to write.
std::string Replay::readStartSave(const std::string& dataDir) {
    std::ifstream in(saveFileIn(dataDir), std::ios::binary);
    if (!in) return {};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return toBase64(bytes.str());
}

// Replaces the save that dataDir holds, if the recording carries one; otherwise it touches nothing
// and succeeds.
bool Replay::writeStartSave(const std::string& dataDir, std::string& error) const {
    if (startSave.empty()) return true;
    // Decoded before the file is opened, so bad text does not cost the save already there.
    const auto bytes = fromBase64(startSave);
    if (!bytes) {
        error = "its start save is not base64";
        return false;
    }
    const std::filesystem::path file = saveFileIn(dataDir);
    std::error_code ec;
    // The error code is not looked at: if the directory could not be made, opening the file fails
    // and the check below reports it.
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << *bytes;
    // Closing flushes what is still buffered, so a write that fails only then is seen by the
    // check.
    out.close();
    if (!out) {
        error = "could not write " + file.string();
        return false;
    }
    return true;
}

std::string Replay::toText() const {
    json events_ = json::array();
    for (const Event& e : events) events_.push_back(eventJson(e));
    json hashes_ = json::array();
    // A braced pair that starts with a number becomes a JSON array, [frame, "hash"].
    for (const auto& [frame, hash] : hashes) hashes_.push_back({frame, hex(hash)});
    const json header = {{"format", kFormat}, {"seed", seed}, {"autoplay", autoplay}, {"startBattle", startBattle},
                         {"runs", runs}, {"difficulty", difficulty}, {"talents", talents},
                         {"freshProfile", freshProfile}, {"startSave", startSave}, {"frames", frames}};
    std::string out = header.dump();
    out.pop_back();  // the object goes on with the long lists
    return out + ",\n\"frameTimes\": " + json(frameTimes).dump() + ",\n\"events\": " + lines(events_) +
           ",\n\"hashes\": " + lines(hashes_) + "\n}";
}

std::optional<Replay> Replay::fromText(const std::string& text, std::string& error) {
    try {
        const json j = json::parse(text);
        // The format is checked before the other fields, so a recording of another format gets
        // this message and not one about a missing key.
        if (j.at("format").get<int>() != kFormat) {
            error = "format " + std::to_string(j.at("format").get<int>()) + ", this build reads format " +
                    std::to_string(kFormat);
            return std::nullopt;
        }
        Replay r;
        r.seed = j.at("seed").get<std::uint32_t>();
        r.autoplay = j.at("autoplay").get<std::string>();
        r.startBattle = j.at("startBattle").get<std::string>();
        r.runs = j.at("runs").get<int>();
        // difficulty, talents and startSave may be absent and then take the values of a plain run;
        // the other keys are required, and at throws without them.
        r.difficulty = j.value("difficulty", 1);
        r.talents = j.value("talents", 0);
        r.freshProfile = j.at("freshProfile").get<bool>();
        r.startSave = j.value("startSave", std::string());
        r.frames = j.at("frames").get<long>();
        r.frameTimes = j.at("frameTimes").get<std::vector<float>>();
        for (const json& e : j.at("events")) r.events.push_back(eventFrom(e));
        for (const json& h : j.at("hashes"))
            r.hashes.emplace_back(h.at(0).get<long>(), std::stoull(h.at(1).get<std::string>(), nullptr, 16));
        // Frame times are either left out altogether or there is one for each frame.
        if (!r.frameTimes.empty() && static_cast<long>(r.frameTimes.size()) != r.frames) {
            error = "it has " + std::to_string(r.frameTimes.size()) + " frame times for " + std::to_string(r.frames) +
                    " frames";
            return std::nullopt;
        }
        return r;
    } catch (const std::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

bool Replay::save(const std::string& path, std::string& error) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << toText() << '\n';
    out.close();
    if (!out) {
        error = "could not write " + path;
        return false;
    }
    return true;
}

std::optional<Replay> Replay::load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "could not read " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto r = fromText(text.str(), error);
    if (!r) error = path + ": " + error;
    return r;
}

// The header brings the run's settings, while the frame count starts from zero here. The game
// keeps a pointer to this object until the destructor takes it back, so the game must outlive the
// recorder.
ReplayRecorder::ReplayRecorder(App& game, Replay header, bool realFrameTimes)
    : game_(game), replay_(std::move(header)), realFrameTimes_(realFrameTimes) {
    replay_.frames = 0;
    game_.addFrameObserver(this);
}

ReplayRecorder::~ReplayRecorder() { game_.removeFrameObserver(this); }

// Copies the waiting input before the frame runs, marked with the count of frames run so far; the
// player compares against the same count at the same point.
void ReplayRecorder::beforeFrame(App& game) {
    for (const eng::InputEvent& e : game.input().pending()) replay_.events.push_back({game.framesRun(), e});
}

void ReplayRecorder::afterFrame(App& game) {
    ++replay_.frames;
    // Without real frame times the list stays empty, and the player falls back on the fixed
    // headless time.
    if (realFrameTimes_) replay_.frameTimes.push_back(game.scene().clock().unscaledDeltaTime());
    if (game.framesRun() % Replay::kHashInterval == 0)
        replay_.hashes.emplace_back(game.framesRun(), eng::hashScene(game.scene()));
}

// Given frame times are switched on only for a recording that has them.
ReplayPlayer::ReplayPlayer(App& game, Replay replay) : game_(game), replay_(std::move(replay)) {
    game_.useGivenFrameTimes(!replay_.frameTimes.empty());
    game_.addFrameObserver(this);
}

ReplayPlayer::~ReplayPlayer() { game_.removeFrameObserver(this); }

// Looks the time up by the frames run so far; past the end of the list, or without one, it is the
// fixed headless time.
float ReplayPlayer::nextFrameTime() const {
    const auto frame = static_cast<std::size_t>(game_.framesRun());
    return frame < replay_.frameTimes.size() ? replay_.frameTimes[frame] : App::kHeadlessFrameTime;
}

// Needs the events in frame order, as the recorder writes them. With events at 3, 3 and 7, the
// first two go in before frame 3 and the last waits.
void ReplayPlayer::beforeFrame(App& game) {
    while (nextEvent_ < replay_.events.size() && replay_.events[nextEvent_].frame <= game.framesRun())
        game.input().push(replay_.events[nextEvent_++].event);
}

// Compares the hashes in order, each on its own frame, and stops after the first difference, so
// the message names the earliest frame found to differ. The real divergence may lie anywhere since
// the hash before it.
void ReplayPlayer::afterFrame(App& game) {
    if (failed() || nextHash_ >= replay_.hashes.size()) return;
    const auto [frame, recorded] = replay_.hashes[nextHash_];
    if (frame != game.framesRun()) return;
    ++nextHash_;
    const std::uint64_t now = eng::hashScene(game.scene());
    if (now != recorded)
        failure_ = "frame " + std::to_string(frame) + ": the game differs from the recording (state " + hex(now) +
                   ", recorded " + hex(recorded) + ")";
}

}  // namespace app
