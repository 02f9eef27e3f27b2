// Reading the synthesiser's parameter files: assets/sound/<name>.json (effects and looping
// beds) and assets/music/<name>.json (songs in note notation). docs/assets-sound.md describes
// every field.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/synth.h"

namespace eng::synth {

// A fault in a parameter file: `field` is the JSON pointer of the member at fault
// ("/voices/0/wave"), empty when the text is not JSON at all.
class SoundFileError : public std::runtime_error {
public:
    SoundFileError(std::string field, const std::string& message)
        : std::runtime_error(message), field_(std::move(field)) {}
    const std::string& field() const { return field_; }

private:
    std::string field_;
};

Effect parseEffect(const nlohmann::json& j);
Song parseSong(const nlohmann::json& j);

// The text of a parameter file to a clip; throws SoundFileError.
SoundClip synthesizeEffect(std::string_view text, std::string name);
SoundClip synthesizeSong(std::string_view text, std::string name);

// One channel's line of a pattern, "C4 8 E4 8 G4+4+7 4 - 4": pairs of a pitch and a length.
// A pitch is a note name with octave (C4, F#3, Bb2), optionally with arpeggiated semitones
// (C4+4+7), a rest "-", a tie "~" that lengthens the previous note, or on a drum channel the
// name of a hit of its kit. A length is a note value (1 whole, 2, 4 quarter, 8, 16, 32),
// "." dotted, "t" triplet. "[ ... ]x3" plays a group three times; "|" marks bars and is
// ignored. `kit` is empty for pitched channels. Throws std::invalid_argument.
std::vector<Note> parseNotes(std::string_view text, const std::vector<std::string>& kit);

// MIDI number of a note name ("A4" is 69), or -1 when it is not one.
int noteNumber(std::string_view name);

}  // namespace eng::synth
