// The chip synthesiser: sound effects and music made from small parameter sets, so the game
// ships text files instead of recordings. The same parameters always give the same samples.
//
// Parameters are read from JSON by sound_file.h; docs/assets-sound.md describes every field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/sound_clip.h"

namespace eng::synth {

// The mix. A hit, a click or a coin has to be heard over the tune, so effects are made by
// loudness rather than by peak, at about twice the music's loudness (+6 dB): the music peaks
// at kMusicPeak (its loudness comes out near 0.1), every effect's loud part at volume 1 has the
// loudness kEffectLoudness. Peaks that loudness would push past kEffectKnee are bent down
// smoothly so none reaches kEffectCeiling: no effect clips, however spiky. Weather beds sit
// under the music, as ambience should.
constexpr float kMusicPeak = 0.42f;
constexpr float kBedPeak = 0.32f;
constexpr float kEffectLoudness = 0.24f;  // RMS of the loud part (see loudness())
constexpr float kEffectKnee = 0.6f;
constexpr float kEffectCeiling = 0.95f;
// Effects are rendered at this many times their rate and low-passed on the way down, so
// bright square blips (click, coins) keep no partials past Nyquist to fold back as harsh
// inharmonic whine.
constexpr int kOversample = 4;

enum class Wave { square, triangle, saw, sine, noise };
// white: smooth hiss; lfsr: the 1-bit long-period noise of 8-bit consoles; metal: their short
// mode, a buzzy pitched rattle.
enum class NoiseMode { white, lfsr, metal };

// Level over time. attack rises 0 → 1 + punch; decay falls to sustainLevel; the level is held
// for `sustain` (a punch fades back to 1 over it); release falls to 0. A music note replaces
// `sustain` with however long the note is held.
struct Envelope {
    double attack = 0;
    double decay = 0;
    double sustainLevel = 1;
    double sustain = 0;
    double release = 0;
    double punch = 0;
    double curve = 1;  // shape of decay and release: 1 straight, higher drops fast then tails

    double length() const { return attack + decay + sustain + release; }
    // Level at `t` seconds for a note held `gate` seconds (attack + decay + sustain for an
    // effect).
    double level(double t, double gate) const;
};

// A slow modulation: a sine, or a smooth random wander for gusts and swells.
struct Lfo {
    double rate = 0;   // Hz
    double depth = 0;  // semitones for pitch and cutoffs, 0..1 for tremolo
    double delay = 0;  // seconds before it sets in
    bool random = false;
    bool active() const { return rate > 0 && depth > 0; }
};

struct Filter {
    bool enabled = false;
    double cutoff = 1000;  // Hz
    double sweep = 0;      // semitones per second
    double resonance = 0;  // 0 (flat) .. 0.95 (ringing)
    Lfo lfo;
};

struct Arpeggio {
    double step = 0;  // seconds per pitch
    std::vector<double> semitones;
    bool loop = true;  // cycle, or stay on the last pitch (a pitch jump)
    bool active() const { return step > 0 && !semitones.empty(); }
};

// One oscillator with its envelope, pitch movement and filters.
struct Voice {
    Wave wave = Wave::square;
    NoiseMode noise = NoiseMode::white;
    double density = 1;      // noise only: the share of noise steps that sound (rain patter < 1)
    double duty = 0.5;       // square only
    double dutySweep = 0;    // per second
    double frequency = 440;  // Hz; a noise voice's step rate
    double slide = 0;        // semitones per second
    double slideAccel = 0;   // semitones per second per second
    Lfo vibrato;
    Arpeggio arpeggio;
    Envelope envelope;
    Filter lowPass;
    Filter highPass;
    Lfo tremolo;
    double volume = 1;
    double delay = 0;  // seconds after the start of the effect (layering)
};

struct Effect {
    int sampleRate = 44100;
    double volume = 1;  // share of kEffectLoudness (of kBedPeak for a loop), at most 1
    std::uint32_t seed = 1;
    std::vector<Voice> voices;
    // Echo-like repeats of the whole sound: count more copies, interval apart, each gain times
    // quieter and transposed by `transpose` semitones more.
    int repeatCount = 0;
    double repeatInterval = 0;
    double repeatGain = 1;
    double repeatTranspose = 0;
    // A looping bed: voices sound without envelopes for `loopLength` seconds and the end is
    // crossfaded into the start.
    bool loop = false;
    double loopLength = 0;
    double loopCrossfade = 0.5;
};

// One note of a channel's timeline, in beats.
struct Note {
    double beat = 0;
    double beats = 0;
    int midi = -1;              // pitched channels: the note; -1 is a rest
    int hit = -1;               // drum channels: index into the kit; -1 is a rest
    std::vector<double> chord;  // extra semitones arpeggiated over the note
};

struct Channel {
    std::string name;
    Voice voice;             // pitched channels: the instrument
    std::vector<Voice> kit;  // drum channels: one voice per hit
    double gate = 0.9;       // share of a note's length it is held before release
    double arpStep = 1.0 / 60;
    double volume = 1;
    std::vector<Note> notes;
    bool drums() const { return !kit.empty(); }
};

struct Song {
    int sampleRate = 22050;
    double tempo = 120;  // quarter notes per minute
    double volume = 1;   // share of kMusicPeak, at most 1
    std::uint32_t seed = 1;
    double beats = 0;  // length of one pass through the order list
    std::vector<Channel> channels;
};

// What one voice plays: the pitch and timing a music note or an effect gives it.
struct Cue {
    double frequency = 440;
    double transpose = 0;
    double gate = 0;         // seconds held before the release
    double length = 0;       // seconds rendered
    double fadeOut = 0;      // a cut note fades over its last fadeOut seconds
    bool sustained = false;  // loop beds: no envelope, level 1 throughout
    const std::vector<double>* chord = nullptr;
    double chordStep = 0;
    std::uint32_t seed = 1;
    double gain = 1;
};

// Adds one voice into out[0, count).
void renderVoice(const Voice& voice, const Cue& note, int sampleRate, float* out,
                 std::size_t count);

SoundClip renderEffect(const Effect& effect, std::string name);
SoundClip renderSong(const Song& song, std::string name);

// RMS over the loud part of a sound: its 10 ms slices within 20 dB of the loudest one, so a
// long quiet tail does not make a sound count as quiet.
double loudness(const std::vector<float>& samples, int sampleRate);

// Frequency of a MIDI note (69 = A4 = 440 Hz).
double midiFrequency(double midi);

}  // namespace eng::synth
