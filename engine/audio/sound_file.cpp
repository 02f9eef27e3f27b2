/*
 * Turns the JSON text of an effect or a song into checked structures and hands them to the
 * renderer. parseEffect and parseSong walk the JSON tree through Obj, which carries a pointer to
 * the place being read so that a SoundFileError can name it. Both rely on readVoice, which is told
 * by Use which fields fit. A song is read as channels, then patterns, then order, because note
 * lines need the channels' kits and the order copies parsed patterns. Note text passes through
 * tokenize, expandRepeats and parseNotes, whose std::invalid_argument is given its place in the
 * file by parseSong.
 */
#include "engine/core/json_pointer.h"
#include "engine/audio/sound_file.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <set>

namespace eng::synth {
namespace {

using Json = nlohmann::json;

std::string describe(double v) {
    // to_string gives six decimals, so 0.5 arrives as 0.500000 and leaves as 0.5. The point stops
    // the stripping of zeros, so 10.000000 ends as 10 and not as 1.
    std::string s = std::to_string(v);
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// One JSON object being read, with its pointer for messages. Members it does not know are
// faults: a misspelt field would otherwise be silently ignored.
class Obj {
public:
    // An Obj exists only for a JSON object, so the methods below look up keys without testing the
    // type again.
    Obj(const Json& j, std::string path) : j_(j), path_(std::move(path)) {
        if (!j_.is_object()) throw SoundFileError(path_, "expected an object, got " + kind(j_));
    }

    const std::string& path() const { return path_; }
    std::string path(std::string_view key) const { return path_ + "/" + jsonPointerToken(key); }
    bool has(const char* key) const { return j_.contains(key); }
    const Json& json() const { return j_; }

    // A field called comment passes wherever this is called, so a file can carry remarks.
    void only(std::initializer_list<const char*> names) const {
        for (const auto& [key, value] : j_.items()) {
            if (key == "comment") continue;
            bool known = false;
            for (const char* n : names) known = known || key == n;
            if (!known) throw SoundFileError(path(key), "unknown field");
        }
    }
    void forbid(const char* key, const std::string& why) const {
        if (has(key)) throw SoundFileError(path(key), why);
    }

    // The test comes first because at() alone would throw the JSON library's own exception,
    // without the place in the file.
    const Json& required(const char* key) const {
        if (!has(key)) throw SoundFileError(path(key), "missing field");
        return j_.at(key);
    }

    double number(const char* key, double fallback, double lo, double hi) const {
        if (!has(key)) return fallback;
        return numberAt(key, lo, hi);
    }
    double requiredNumber(const char* key, double lo, double hi) const {
        // Called only for its missing-field fault; numberAt then reads the value.
        required(key);
        return numberAt(key, lo, hi);
    }
    // hi must not be negative, because the first range test casts it to unsigned.
    int integer(const char* key, int fallback, int lo, int hi) const {
        if (!has(key)) return fallback;
        const Json& v = j_.at(key);
        // A number written with a point, such as 2.0, is held as a float by the library and
        // refused here, even though its value is whole.
        if (!v.is_number_integer())
            throw SoundFileError(path(key), "expected an integer, got " + kind(v));
        // Read as signed, an unsigned value past the signed range would wrap to a small one.
        if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(hi))
            throw SoundFileError(path(key), "must be from " + std::to_string(lo) + " to " +
                                                std::to_string(hi) + ", got " + v.dump());
        const auto i = v.get<long long>();
        if (i < lo || i > hi)
            throw SoundFileError(path(key), "must be from " + std::to_string(lo) + " to " +
                                                std::to_string(hi) + ", got " + std::to_string(i));
        return static_cast<int>(i);
    }
    bool boolean(const char* key, bool fallback) const {
        if (!has(key)) return fallback;
        const Json& v = j_.at(key);
        if (!v.is_boolean()) throw SoundFileError(path(key), "expected a boolean, got " + kind(v));
        return v.get<bool>();
    }
    std::string string(const char* key) const {
        const Json& v = required(key);
        if (!v.is_string()) throw SoundFileError(path(key), "expected a string, got " + kind(v));
        return v.get<std::string>();
    }
    Obj object(const char* key) const { return Obj(required(key), path(key)); }
    const Json& array(const char* key) const {
        const Json& v = required(key);
        if (!v.is_array()) throw SoundFileError(path(key), "expected an array, got " + kind(v));
        return v;
    }

    static std::string kind(const Json& v) {
        if (v.is_number()) return "a number";
        if (v.is_string()) return "a string";
        if (v.is_boolean()) return "a boolean";
        if (v.is_array()) return "an array";
        if (v.is_object()) return "an object";
        return "null";
    }

private:
    double numberAt(const char* key, double lo, double hi) const {
        const Json& v = j_.at(key);
        if (!v.is_number()) throw SoundFileError(path(key), "expected a number, got " + kind(v));
        const double d = v.get<double>();
        // Put as a negated test so that a NaN, for which both comparisons are false, is refused as
        // well. Both ends belong to the range.
        if (!(d >= lo && d <= hi))
            throw SoundFileError(path(key), "must be from " + describe(lo) + " to " + describe(hi) +
                                                ", got " + describe(d));
        return d;
    }

    // A reference and not a copy: the JSON value has to outlive the Obj.
    const Json& j_;
    std::string path_;
};

// Where a voice is used decides which fields it needs.
enum class Use { effect, bed, instrument, drum };

// The caller sets the largest depth because it differs by use: 12 for a vibrato, 48 for a filter
// and 1 for a tremolo.
Lfo readLfo(const Obj& o, double maxDepth) {
    o.only({"rate", "depth", "delay", "random"});
    Lfo lfo;
    lfo.rate = o.requiredNumber("rate", 0, 50);
    lfo.depth = o.requiredNumber("depth", 0, maxDepth);
    lfo.delay = o.number("delay", 0, 0, 60);
    lfo.random = o.boolean("random", false);
    return lfo;
}

Filter readFilter(const Obj& o) {
    o.only({"cutoff", "sweep", "resonance", "lfo"});
    Filter f;
    // The filter's presence in the file is what turns it on; there is no field for that.
    f.enabled = true;
    f.cutoff = o.requiredNumber("cutoff", 10, 22000);
    f.sweep = o.number("sweep", 0, -240, 240);
    f.resonance = o.number("resonance", 0, 0, 0.95);
    if (o.has("lfo")) f.lfo = readLfo(o.object("lfo"), 48);
    return f;
}

// The presence of release picks between the two forms, and each has its own list of fields. That
// way sustainLevel without release is an unknown field instead of being quietly dropped.
Envelope readEnvelope(const Obj& o, Use use) {
    Envelope e;
    e.curve = o.number("curve", 1, 0.25, 8);
    if (o.has("release")) {
        // Attack, decay to a level, hold, release.
        o.only({"attack", "decay", "sustainLevel", "sustain", "release", "punch", "curve"});
        e.attack = o.number("attack", 0, 0, 10);
        e.decay = o.number("decay", 0, 0, 10);
        e.sustainLevel = o.number("sustainLevel", 1, 0, 1);
        e.sustain = o.number("sustain", 0, 0, 60);
        e.release = o.requiredNumber("release", 0, 10);
        e.punch = o.number("punch", 0, 0, 2);
    } else {
        // The short form: attack, hold, decay to silence.
        o.only({"attack", "sustain", "decay", "punch", "curve"});
        e.attack = o.number("attack", 0, 0, 10);
        e.sustain = o.number("sustain", 0, 0, 60);
        // The short form's decay is stored as the release, so both forms fill the same structure:
        // a sustain of 0.1 and a decay of 0.3 give sustain 0.1, release 0.3 and no decay stage.
        e.release = o.number("decay", 0, 0, 10);
        e.punch = o.number("punch", 0, 0, 2);
    }
    // An instrument's envelope may have no length of its own, since the notes supply the held
    // part. Any other voice would be empty without one, so it is refused.
    if (use == Use::instrument) {
        o.forbid("sustain", "a channel's notes set how long they are held");
    } else if (e.length() <= 0) {
        throw SoundFileError(o.path(), "the envelope has no length: give attack, sustain or decay");
    }
    return e;
}

Wave readWave(const Obj& o) {
    const std::string name = o.string("wave");
    static const std::map<std::string, Wave, std::less<>> kWaves = {{"square", Wave::square},
                                                                    {"triangle", Wave::triangle},
                                                                    {"saw", Wave::saw},
                                                                    {"sine", Wave::sine},
                                                                    {"noise", Wave::noise}};
    auto it = kWaves.find(name);
    if (it == kWaves.end())
        throw SoundFileError(o.path("wave"), "unknown waveform '" + name +
                                                 "' (square, triangle, saw, sine or noise)");
    return it->second;
}

// Takes the pitch from exactly one of two fields. A note is turned into its frequency here, so the
// rest of the code sees only frequencies: A4 becomes note number 69 and goes through
// midiFrequency.
double readPitch(const Obj& o) {
    if (o.has("note")) {
        o.forbid("frequency", "give either a frequency or a note, not both");
        const std::string name = o.string("note");
        const int midi = noteNumber(name);
        if (midi < 0)
            throw SoundFileError(o.path("note"), "'" + name + "' is not a note (like A4, C#5)");
        return midiFrequency(midi);
    }
    if (!o.has("frequency"))
        throw SoundFileError(o.path("frequency"), "missing field (or give a note)");
    return o.requiredNumber("frequency", 1, 44100);
}

Voice readVoice(const Obj& o, Use use) {
    // This list is every field that some voice may have. The forbid calls below narrow it by wave
    // and by use, so a field in the wrong place is answered with the reason and not just as
    // unknown. A new field has to be added here first.
    o.only({"wave", "noise", "density", "duty", "dutySweep", "frequency", "note", "slide",
            "slideAccel", "vibrato", "arpeggio", "envelope", "lowPass", "highPass", "tremolo",
            "volume", "delay"});
    Voice v;
    v.wave = readWave(o);
    if (v.wave == Wave::noise) {
        // Without this field the mode stays at Voice's own default.
        if (o.has("noise")) {
            const std::string mode = o.string("noise");
            if (mode == "white")
                v.noise = NoiseMode::white;
            else if (mode == "lfsr")
                v.noise = NoiseMode::lfsr;
            else if (mode == "metal")
                v.noise = NoiseMode::metal;
            else
                throw SoundFileError(o.path("noise"),
                                     "unknown noise '" + mode + "' (white, lfsr or metal)");
        }
        v.density = o.number("density", 1, 0.0001, 1);
    } else {
        o.forbid("noise", "only a noise wave has a noise mode");
        o.forbid("density", "only a noise wave has a density");
    }
    if (v.wave == Wave::square) {
        v.duty = o.number("duty", 0.5, 0.02, 0.98);
        v.dutySweep = o.number("dutySweep", 0, -10, 10);
    } else {
        o.forbid("duty", "only a square wave has a duty");
        o.forbid("dutySweep", "only a square wave has a duty");
    }
    if (use == Use::instrument) {
        o.forbid("frequency", "a channel's pitch comes from its notes");
        o.forbid("note", "a channel's pitch comes from its notes");
    } else {
        // This holds for noise voices too: an effect, bed or drum voice of any wave must give a
        // note or a frequency.
        v.frequency = readPitch(o);
    }
    v.slide = o.number("slide", 0, -480, 480);
    v.slideAccel = o.number("slideAccel", 0, -4800, 4800);
    if (o.has("vibrato")) v.vibrato = readLfo(o.object("vibrato"), 12);
    if (o.has("arpeggio")) {
        const Obj a = o.object("arpeggio");
        a.only({"step", "semitones", "loop"});
        v.arpeggio.step = a.requiredNumber("step", 0.001, 10);
        const Json& list = a.array("semitones");
        if (list.empty()) throw SoundFileError(a.path("semitones"), "needs at least one value");
        // The steps may be fractions and have no range of their own. The index goes into the
        // pointer, so a bad third step of the first voice is reported at
        // /voices/0/arpeggio/semitones/2.
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!list[i].is_number())
                throw SoundFileError(a.path("semitones") + "/" + std::to_string(i),
                                     "expected a number, got " + Obj::kind(list[i]));
            v.arpeggio.semitones.push_back(list[i].get<double>());
        }
        v.arpeggio.loop = a.boolean("loop", true);
    }
    if (use == Use::bed) {
        o.forbid("envelope", "a looping sound has no envelope: it plays at one level");
    } else {
        // The envelope is required here, as object() throws when the field is missing.
        v.envelope = readEnvelope(o.object("envelope"), use);
    }
    if (o.has("lowPass")) v.lowPass = readFilter(o.object("lowPass"));
    if (o.has("highPass")) v.highPass = readFilter(o.object("highPass"));
    if (o.has("tremolo")) v.tremolo = readLfo(o.object("tremolo"), 1);
    v.volume = o.number("volume", 1, 0, 4);
    if (use == Use::effect)
        v.delay = o.number("delay", 0, 0, 10);
    else
        o.forbid("delay", "only the voices of an effect start late");
    return v;
}

int readSampleRate(const Obj& o, int fallback) {
    // The range is wide on purpose of the message: 48000 passes it and is then refused by the test
    // below, which names the two rates allowed.
    const int rate = o.integer("sampleRate", fallback, 0, 1000000);
    if (rate != 44100 && rate != 22050)
        throw SoundFileError(o.path("sampleRate"),
                             "must be 44100 or 22050, got " + std::to_string(rate));
    return rate;
}

std::uint32_t readSeed(const Obj& o) {
    // The upper limit is the largest 32-bit int, so the value fits an int and the cast cannot
    // change it.
    return static_cast<std::uint32_t>(o.integer("seed", 1, 0, 2147483647));
}

Json parseText(std::string_view text) {
    // The last argument turns off the library's exceptions. A syntax error then comes back as a
    // discarded value and is reported with an empty pointer, meaning the whole document.
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) throw SoundFileError("", "not valid JSON");
    return j;
}

// "A1", "A1+5", "A1-2": a pattern name with an optional transposition.
std::pair<std::string, int> splitOrderEntry(const std::string& entry) {
    // Only a sign followed by one or two digits at the very end counts as a transposition. Thus
    // A1-2 is A1 lowered by 2, while intro-b and A1+100 are taken whole as names. The search runs
    // from the end, so a name may hold earlier signs: a-b+3 is a-b raised by 3.
    const auto at = entry.find_last_of("+-");
    if (at == std::string::npos || at == 0) return {entry, 0};
    const std::string digits = entry.substr(at + 1);
    if (digits.empty() || digits.size() > 2 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {entry, 0};
    const int amount = std::stoi(digits);
    return {entry.substr(0, at), entry[at] == '-' ? -amount : amount};
}

// Text of a length token in beats, or a negative number when it is not one.
double lengthBeats(std::string_view token) {
    std::size_t digits = 0;
    while (digits < token.size() && token[digits] >= '0' && token[digits] <= '9') ++digits;
    // Two digits at most, which also keeps stoi from overflowing.
    if (digits == 0 || digits > 2) return -1;
    const int value = std::stoi(std::string(token.substr(0, digits)));
    if (value != 1 && value != 2 && value != 4 && value != 8 && value != 16 && value != 32)
        return -1;
    // One beat is a quarter note: 4 gives 1 beat, 16 gives 0.25. A dot and a t may each come once,
    // in either order, so 4. is 1.5 beats and 8t is 0.5 * 2/3, a third of a beat.
    double beats = 4.0 / value;
    bool dotted = false, triplet = false;
    for (std::size_t i = digits; i < token.size(); ++i) {
        if (token[i] == '.' && !dotted)
            dotted = true;
        else if (token[i] == 't' && !triplet)
            triplet = true;
        else
            return -1;
    }
    if (dotted) beats *= 1.5;
    if (triplet) beats *= 2.0 / 3.0;
    return beats;
}

// Bar lines count as spaces, so they are for the reader only and are not checked against the
// beats. Brackets need no space around them: [C4 8]x2 gives the tokens [, C4, 8 and ]x2. No token
// is ever empty, which expandRepeats relies on when it looks at the first character.
std::vector<std::string> tokenize(std::string_view text) {
    std::vector<std::string> tokens;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) tokens.push_back(current);
        current.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '|') {
            flush();
        } else if (c == '[') {
            flush();
            tokens.emplace_back("[");
        } else if (c == ']') {
            flush();
            // Starts a new token instead of adding a finished one, so that the count after the
            // bracket joins it.
            current = "]";
        } else {
            current += c;
        }
    }
    flush();
    return tokens;
}

// Expands "[ ... ]xN" groups in place.
std::vector<std::string> expandRepeats(const std::vector<std::string>& tokens) {
    std::vector<std::string> out;
    // A stack of the positions in out where the open groups begin. An inner group is closed first
    // and already expanded when the outer one is copied, so [ a [ b ]x2 ]x3 gives a b b three
    // times.
    std::vector<std::size_t> starts;
    for (const std::string& t : tokens) {
        if (t == "[") {
            starts.push_back(out.size());
            continue;
        }
        if (t.front() == ']') {
            if (starts.empty()) throw std::invalid_argument("']' without a '['");
            // Stays 0 for a bare ], for ]x0 and for a count of three digits or more, and all of
            // them are refused below.
            int times = 0;
            if (t.size() >= 3 && t[1] == 'x') {
                const std::string digits = t.substr(2);
                if (digits.size() <= 2 && std::all_of(digits.begin(), digits.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; }))
                    times = std::stoi(digits);
            }
            if (times < 1)
                throw std::invalid_argument("'" + t +
                                            "': a group ends with ]x and a count, like ]x2");
            const std::size_t start = starts.back();
            starts.pop_back();
            // Copied out first, because inserting a vector's own elements into it is not allowed:
            // the insert may move them.
            const std::vector<std::string> group(out.begin() + static_cast<std::ptrdiff_t>(start),
                                                 out.end());
            // Counts from 1 since out already holds the first copy: ]x2 adds the group once.
            for (int i = 1; i < times; ++i) out.insert(out.end(), group.begin(), group.end());
            continue;
        }
        out.push_back(t);
    }
    if (!starts.empty()) throw std::invalid_argument("'[' without a ']'");
    return out;
}

}  // namespace

// Gives the MIDI number of a name made of a capital letter, an optional # or b and an octave from
// 0 to 8, or -1 for anything else. The results run from 11 for Cb0 to 120 for B#8.
int noteNumber(std::string_view name) {
    if (name.size() < 2) return -1;
    static constexpr int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const char letter = name[0];
    if (letter < 'A' || letter > 'G') return -1;
    int semitone = kSemitone[letter - 'A'];
    std::size_t i = 1;
    if (name[i] == '#') {
        ++semitone;
        ++i;
    } else if (name[i] == 'b') {
        --semitone;
        ++i;
    }
    // The length is tested first, so a name that ends after its accidental, like C#, is refused
    // before name[i] is read past its end.
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '8') return -1;
    // The octave is that of the written letter: C4 is 12 * 5 + 0 = 60, Bb2 is 12 * 3 + 10 = 46 and
    // Cb4 is 59, just below C4.
    return 12 * (name[i] - '0' + 1) + semitone;
}

// Reads pairs of a pitch and a length, keeping the running time in beat. An empty kit means a
// pitched channel; otherwise each name must be one of the kit's. For C4 4 ~ 8 - 8 E4 4 it gives C4
// at 0 for 1.5 beats, E4 at 2 for 1 beat and an end marker at 3. The returned list is never empty,
// because the marker is there even for an empty text.
std::vector<Note> parseNotes(std::string_view text, const std::vector<std::string>& kit) {
    const std::vector<std::string> tokens = expandRepeats(tokenize(text));
    std::vector<Note> notes;
    double beat = 0;
    bool lastSounds = false;  // the previous pair was a note or a hit, which a tie can lengthen
    for (std::size_t i = 0; i < tokens.size(); i += 2) {
        const std::string& pitch = tokens[i];
        if (i + 1 >= tokens.size())
            throw std::invalid_argument("'" + pitch + "' has no length after it");
        const double beats = lengthBeats(tokens[i + 1]);
        if (beats < 0)
            throw std::invalid_argument("'" + tokens[i + 1] + "' after '" + pitch +
                                        "' is not a length (1, 2, 4, 8, 16, 32, with . or t)");
        if (pitch == "~") {
            // lastSounds is true only once a note has been added, so back() is valid. After a rest
            // a tie lengthens nothing, but its beats still pass.
            if (lastSounds) notes.back().beats += beats;
        } else if (pitch == "-") {
            lastSounds = false;
        } else if (!kit.empty()) {
            const auto it = std::find(kit.begin(), kit.end(), pitch);
            if (it == kit.end())
                throw std::invalid_argument("'" + pitch + "' is not a hit of this channel's kit");
            Note n;
            n.beat = beat;
            n.beats = beats;
            // The position in the kit's list of names, which parseSong fills side by side with the
            // kit's voices, so it also picks the voice.
            n.hit = static_cast<int>(it - kit.begin());
            notes.push_back(n);
            lastSounds = true;
        } else {
            const std::size_t plus = pitch.find('+');
            // Without a plus sign, plus is npos and substr takes the whole token.
            const int midi = noteNumber(std::string_view(pitch).substr(0, plus));
            if (midi < 0)
                throw std::invalid_argument(
                    "'" + pitch + "' is not a note (like C4, F#3, Bb2), a rest '-' or a tie '~'");
            Note n;
            n.beat = beat;
            n.beats = beats;
            n.midi = midi;
            if (plus != std::string::npos) {
                // The root goes in as step 0, so C4+4+7 has midi 60 and the chord 0, 4, 7. A
                // single note leaves the chord empty.
                n.chord.push_back(0);
                std::size_t at = plus;
                while (at != std::string::npos) {
                    // Each round takes the text between one plus sign and the next, or the end.
                    // Two signs in a row leave an empty part, which is refused.
                    const std::size_t next = pitch.find('+', at + 1);
                    const std::string part = pitch.substr(
                        at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
                    if (part.empty() || part.size() > 2 ||
                        !std::all_of(part.begin(), part.end(),
                                     [](char c) { return c >= '0' && c <= '9'; }))
                        throw std::invalid_argument("'" + pitch +
                                                    "': chord steps are semitones, like C4+4+7");
                    n.chord.push_back(std::stoi(part));
                    at = next;
                }
            }
            notes.push_back(n);
            lastSounds = true;
        }
        // Every pair moves the time on, rests and ties included.
        beat += beats;
    }
    // The length of the line rides on a trailing rest marker so callers can check it.
    Note end;
    end.beat = beat;
    notes.push_back(end);
    return notes;
}

Effect parseEffect(const Json& j) {
    const Obj o(j, "");
    o.only({"sampleRate", "volume", "seed", "voices", "repeat", "loop"});
    Effect e;
    e.sampleRate = readSampleRate(o, 44100);
    e.volume = o.number("volume", 1, 0.01, 1);
    e.seed = readSeed(o);
    // Having a loop object is what makes the effect a looping bed. This is settled before the
    // voices are read, since it decides which fields they may have.
    e.loop = o.has("loop");
    if (e.loop) {
        const Obj l = o.object("loop");
        l.only({"length", "crossfade"});
        e.loopLength = l.requiredNumber("length", 0.5, 60);
        e.loopCrossfade = l.number("crossfade", 0.5, 0.01, e.loopLength / 2);
        o.forbid("repeat", "a looping sound does not repeat");
    }
    const Json& voices = o.array("voices");
    if (voices.empty() || voices.size() > 4)
        throw SoundFileError(o.path("voices"),
                             "needs one to four voices, got " + std::to_string(voices.size()));
    for (std::size_t i = 0; i < voices.size(); ++i)
        e.voices.push_back(readVoice(Obj(voices[i], o.path("voices") + "/" + std::to_string(i)),
                                     e.loop ? Use::bed : Use::effect));
    // Reached only by effects that do not loop, as a loop forbids this field above.
    if (o.has("repeat")) {
        const Obj r = o.object("repeat");
        r.only({"count", "interval", "gain", "transpose"});
        e.repeatCount = r.integer("count", 1, 1, 16);
        e.repeatInterval = r.requiredNumber("interval", 0.005, 5);
        e.repeatGain = r.number("gain", 1, 0, 1);
        e.repeatTranspose = r.number("transpose", 0, -24, 24);
    }
    return e;
}

Song parseSong(const Json& j) {
    const Obj o(j, "");
    o.only({"sampleRate", "tempo", "volume", "seed", "channels", "patterns", "order"});
    Song song;
    song.sampleRate = readSampleRate(o, 22050);
    song.tempo = o.requiredNumber("tempo", 30, 300);
    song.volume = o.number("volume", 1, 0.01, 1);
    song.seed = readSeed(o);

    const Obj channels = o.object("channels");
    if (channels.json().empty() || channels.json().size() > 8)
        throw SoundFileError(channels.path(), "needs one to eight channels");
    // Runs parallel to song.channels: entry i holds the hit names of channel i and stays empty for
    // an instrument.
    std::vector<std::vector<std::string>> kitNames;
    // The JSON library keeps an object's keys sorted, so channels and hits are numbered by name
    // and not by their order in the file: a kit with snare and kick has kick as 0 and snare as 1.
    for (const auto& [name, value] : channels.json().items()) {
        const Obj c(value, channels.path(name));
        Channel ch;
        ch.name = name;
        std::vector<std::string> hits;
        if (c.has("kit")) {
            c.only({"kit", "volume"});
            const Obj kit = c.object("kit");
            // An empty kit must be refused here: parseNotes would take its empty list of names for
            // a pitched channel.
            if (kit.json().empty()) throw SoundFileError(kit.path(), "needs at least one hit");
            for (const auto& [hit, voice] : kit.json().items()) {
                ch.kit.push_back(readVoice(Obj(voice, kit.path(hit)), Use::drum));
                hits.push_back(hit);
            }
            ch.volume = c.number("volume", 1, 0, 4);
        } else {
            // An instrument: a voice and how its notes are played. Split the two sets of
            // fields so the voice reader still rejects anything unknown.
            Json voice = Json::object();
            // gate and arpStep are left out of the copy because readVoice would refuse them as
            // unknown. They are read from the original just below.
            for (const auto& [key, v] : value.items())
                if (key != "gate" && key != "arpStep") voice[key] = v;
            ch.gate = c.number("gate", 0.9, 0.05, 1);
            ch.arpStep = c.number("arpStep", 1.0 / 60, 0.005, 1);
            // Given the channel's own path, so a fault in the copy still points to the right place
            // in the file.
            ch.voice = readVoice(Obj(voice, c.path()), Use::instrument);
        }
        song.channels.push_back(std::move(ch));
        kitNames.push_back(std::move(hits));
    }

    // Each pattern's lines, parsed once, with the pattern's length in beats.
    struct Pattern {
        std::vector<std::vector<Note>> lines;  // per channel, empty when the channel rests
        double beats = 0;
    };
    std::map<std::string, Pattern, std::less<>> patterns;
    const Obj patternsObj = o.object("patterns");
    for (const auto& [name, value] : patternsObj.json().items()) {
        const Obj p(value, patternsObj.path(name));
        Pattern pattern;
        // Channels must be complete by now: each line is stored at its channel's index, whatever
        // the pattern leaves out.
        pattern.lines.resize(song.channels.size());
        std::string firstPath;
        for (const auto& entry : value.items()) {
            const std::string& channel = entry.key();
            const Json& line = entry.value();
            if (channel == "comment") continue;
            const auto it = std::find_if(song.channels.begin(), song.channels.end(),
                                         [&](const Channel& c) { return c.name == channel; });
            if (it == song.channels.end())
                throw SoundFileError(p.path(channel), "no channel of that name");
            if (!line.is_string())
                throw SoundFileError(p.path(channel),
                                     "expected a string of notes, got " + Obj::kind(line));
            const auto index = static_cast<std::size_t>(it - song.channels.begin());
            std::vector<Note> notes;
            try {
                notes = parseNotes(line.get<std::string>(), kitNames[index]);
            } catch (const std::invalid_argument& e) {
                // parseNotes knows only the text of its line, so the pattern and channel are added
                // here.
                throw SoundFileError(p.path(channel), e.what());
            }
            // The last entry is the end marker: its beat is the length of the line. It is taken
            // off so that it is not played as a note.
            const double beats = notes.back().beat;
            notes.pop_back();
            // The first line read sets the pattern's length and the others must match it. The
            // small tolerance is there because sums of triplet lengths, being thirds, need not
            // come out exact.
            if (firstPath.empty()) {
                firstPath = p.path(channel);
                pattern.beats = beats;
            } else if (std::fabs(beats - pattern.beats) > 1e-6) {
                throw SoundFileError(p.path(channel), "lasts " + describe(beats) + " beats but " +
                                                          firstPath + " lasts " +
                                                          describe(pattern.beats));
            }
            pattern.lines[index] = std::move(notes);
        }
        // Catches a pattern with no lines and one whose lines are all empty. A line of rests is
        // enough, as it takes up time.
        if (pattern.beats <= 0) throw SoundFileError(p.path(), "the pattern has no notes");
        patterns.emplace(name, std::move(pattern));
    }

    const Json& order = o.array("order");
    if (order.empty()) throw SoundFileError(o.path("order"), "needs at least one pattern");
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string path = o.path("order") + "/" + std::to_string(i);
        if (!order[i].is_string())
            throw SoundFileError(path, "expected a pattern name, got " + Obj::kind(order[i]));
        const auto [name, transpose] = splitOrderEntry(order[i].get<std::string>());
        const auto it = patterns.find(name);
        if (it == patterns.end()) throw SoundFileError(path, "no pattern named '" + name + "'");
        for (std::size_t c = 0; c < song.channels.size(); ++c) {
            Channel& ch = song.channels[c];
            // Copied by value, so the parsed pattern stays as it was for its next place in the
            // order.
            for (Note n : it->second.lines[c]) {
                // song.beats is still the start of this pattern. If the patterns before it fill 16
                // beats, a note at beat 2 lands at 18, and with A1+5 a C4 goes from 60 to 65.
                n.beat += song.beats;
                // Drum hits are picked by index and have no pitch, so a transposition passes them
                // by.
                if (!ch.drums()) {
                    n.midi += transpose;
                    // Tested with no transposition too, so Cb0, which is 11, is refused here. Only
                    // the root is tested, not the chord steps above it.
                    if (n.midi < 12 || n.midi > 120)
                        throw SoundFileError(path, "transposed out of range in channel " + ch.name);
                }
                ch.notes.push_back(std::move(n));
            }
        }
        // Moved on only after all channels are copied, so that they start the pattern together.
        // Each channel's notes therefore stay in order of time.
        song.beats += it->second.beats;
    }
    return song;
}

// Any fault in the text is thrown as SoundFileError before rendering starts, so the renderer gets
// only a fully parsed effect.
SoundClip synthesizeEffect(std::string_view text, std::string name) {
    return renderEffect(parseEffect(parseText(text)), std::move(name));
}

// The same path as for an effect. By then the order is already unrolled into one list of notes for
// each channel.
SoundClip synthesizeSong(std::string_view text, std::string name) {
    return renderSong(parseSong(parseText(text)), std::move(name));
}

}  // namespace eng::synth
