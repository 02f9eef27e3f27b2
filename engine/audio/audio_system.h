// The audio service: named clips and the voices playing them, with one output behind it.
//
//   auto audio = createAudioSystem({.headless = options.headless});
//   sounds.uploadTo(*audio);          // a SoundLibrary, once at start
//   attachAudio(scene, *audio);       // components reach it as scene().service<AudioSystem>()
//   audio->playOneShot("voice/gold");
//
// Two outputs: OpenAL (a real device) and null (headless runs, or no device could be opened).
// Both keep the same bookkeeping of what plays, so the game behaves the same with and without
// sound, and tests can check it headless. A clip that cannot play is silent and reported once;
// it never stops the game.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/sound_clip.h"

namespace eng {

class Scene;

// Volume groups the settings can turn down or mute. Every voice is on sfx or music; master
// scales both.
enum class Bus { master, sfx, music };

// A playing instance of a clip. 0 is no voice.
using VoiceId = std::uint32_t;

struct PlayOptions {
    // Above 1 is louder than the clip was made (the title's impact plays at 2).
    float volume = 1.0f;
    bool loop = false;
    Bus bus = Bus::sfx;  // sfx or music (master is taken as sfx)
};

struct VoiceInfo {
    VoiceId id = 0;
    std::string clip;
    float volume = 1.0f;
    bool loop = false;
    Bus bus = Bus::sfx;
    double startedAt = 0;  // audio time
    double position = 0;   // seconds into the clip (wrapping for loops)
    // Audio time at which a one-shot ends; never for loops.
    std::optional<double> endsAt;
};

class AudioSystem {
public:
    // At most this many voices at once. A new one beyond it replaces the oldest one-shot.
    static constexpr std::size_t kMaxVoices = 32;

    virtual ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // "openal" or "null".
    virtual const char* backendName() const = 0;

    // Makes a clip playable by its name; a clip of the same name is replaced (voices playing
    // the old one stop).
    void addClip(std::shared_ptr<const SoundClip> clip);
    bool hasClip(std::string_view name) const;
    std::shared_ptr<const SoundClip> clip(std::string_view name) const;

    // Starts a voice. An unknown clip is silent, returns 0 and is reported once. The same
    // one-shot started again within one frame joins the first instead of doubling its loudness.
    VoiceId play(std::string_view clip, const PlayOptions& options = {});
    VoiceId playOneShot(std::string_view clip, float volume = 1.0f, Bus bus = Bus::sfx) {
        return play(clip, PlayOptions{volume, false, bus});
    }
    // Switches a voice to another clip from its start, keeping its id, volume, loop and bus;
    // asking for the clip it already plays changes nothing. False when the voice is gone or
    // the clip is unknown (then the voice stops).
    bool changeClip(VoiceId voice, std::string_view clip);
    void stop(VoiceId voice);
    void stopAll();
    void setVolume(VoiceId voice, float volume);
    bool isPlaying(VoiceId voice) const;
    std::optional<VoiceInfo> voice(VoiceId voice) const;
    std::vector<VoiceInfo> voices() const;

    // The settings' hooks. A muted bus keeps its volume for when it is unmuted.
    void setBusVolume(Bus bus, float volume);
    float busVolume(Bus bus) const;
    void setMuted(Bus bus, bool muted);
    bool muted(Bus bus) const;
    // What a voice's volume is multiplied by: its bus and master, 0 when either is muted.
    float busGain(Bus bus) const;

    // Once a frame with the real frame time: moves positions on and retires ended one-shots.
    void advance(float seconds);
    double time() const { return time_; }

protected:
    AudioSystem() = default;

    struct Voice {
        VoiceId id = 0;
        std::shared_ptr<const SoundClip> clip;
        float volume = 1.0f;
        bool loop = false;
        Bus bus = Bus::sfx;
        double startedAt = 0;
        double position = 0;
        std::uint64_t frame = 0;  // the frame it started in
        unsigned slot = 0;        // the output's own handle
    };

    // The output's part. Upload: false when the clip cannot be played (it stays known, and
    // playing it is silent). start: false when no output voice is free.
    virtual bool upload(const SoundClip& clip) = 0;
    virtual void release(const SoundClip& clip) = 0;
    virtual bool start(Voice& voice, float gain) = 0;
    virtual void halt(Voice& voice) = 0;
    virtual void setGain(Voice& voice, float gain) = 0;
    // Whether a one-shot has finished. By default from the time that passed.
    virtual bool finished(const Voice& voice) const;

    // Outputs call this from their destructor, while their own state still exists.
    void haltAll();

private:
    Voice* find(VoiceId id);
    const Voice* find(VoiceId id) const;
    VoiceInfo info(const Voice& v) const;
    float gainOf(const Voice& v) const { return v.volume * busGain(v.bus); }
    void applyGains();
    void missing(std::string_view clip) const;

    std::map<std::string, std::shared_ptr<const SoundClip>, std::less<>> clips_;
    std::map<std::string, bool, std::less<>> playable_;
    std::vector<Voice> voices_;
    VoiceId nextId_ = 1;
    double time_ = 0;
    std::uint64_t frame_ = 0;
    float volumes_[3] = {1, 1, 1};
    bool muted_[3] = {false, false, false};
};

// Silence with full bookkeeping: positions advance from the frame time.
std::unique_ptr<AudioSystem> createNullAudio();

struct AudioOptions {
    // No device is even tried.
    bool headless = false;
    // Volumes above 1 through a louder copy of the clip instead of the output's gain, as on
    // outputs that clamp gains at 1. Chosen by itself when the output refuses a larger gain.
    bool boostedCopies = false;
};

// OpenAL on the default device, or the null output when headless or when no device opens.
std::unique_ptr<AudioSystem> createAudioSystem(const AudioOptions& options = {});

// Hands `audio` to the scene's components and advances it at the start of every frame with
// the real (unscaled) frame time: sound does not slow down with the game. `audio` must
// outlive the scene.
void attachAudio(Scene& scene, AudioSystem& audio);

// Plays a one-shot through the scene's audio service; silent when there is none.
VoiceId playSound(Scene& scene, std::string_view clip, float volume = 1.0f);

}  // namespace eng
