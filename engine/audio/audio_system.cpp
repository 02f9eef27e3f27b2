/*
 * Keeps the named clips, the list of sounding voices and the bus volumes, and drives an output
 * through virtual calls. A play request looks up its clip, may join or displace a voice, then asks
 * the output to start one and returns an id for later changes. Each change of volume, bus or mute
 * is turned into a gain and pushed to the voices. advance() moves the frame number that decides
 * which one-shots join, ages the voices and drops ended ones.
 */
#include "engine/audio/audio_system.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/openal_audio.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"

namespace eng {
namespace {

// Limits a volume to 0..16: -1 gives 0 and 20 gives 16. The comparison is false for NaN, which
// therefore takes the 0 branch.
float sanitizeVolume(float v) {
    return v > 0 ? std::min(v, 16.0f) : 0.0f;
}  // NaN is 0 too

// Accepts every call and does nothing, so one-shots end by the base class's position check alone.
class NullAudio final : public AudioSystem {
public:
    const char* backendName() const override { return "null"; }
    // Has to happen here: once the base destructor runs, halt() no longer reaches this class.
    ~NullAudio() override { haltAll(); }

protected:
    bool upload(const SoundClip&) override { return true; }
    void release(const SoundClip&) override {}
    bool start(Voice&, float) override { return true; }
    void halt(Voice&) override {}
    void setGain(Voice&, float) override {}
};

}  // namespace

AudioSystem::~AudioSystem() = default;

void AudioSystem::addClip(std::shared_ptr<const SoundClip> clip) {
    if (!clip) return;
    // Copied because the clip pointer is moved from at the end.
    const std::string name = clip->name;
    if (auto it = clips_.find(name); it != clips_.end()) {
        const auto old = it->second;
        // Voices on the old clip are halted before release(), since OpenAL refuses to delete a
        // buffer still attached to a source.
        voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                     [&](Voice& v) {
                                         if (v.clip != old) return false;
                                         halt(v);
                                         return true;
                                     }),
                      voices_.end());
        if (playable_[name]) release(*old);
    }
    const bool ok = !clip->samples.empty() && upload(*clip);
    if (!ok)
        log::once(log::Level::warning,
                  "audio: clip '" + name + "' could not be loaded; it plays silent");
    // A clip that failed is still registered, so hasClip() finds it and play() returns 0 without
    // reporting an unknown name. Both maps are written together, which lets other methods
    // dereference a playable_ lookup once clips_ has the name.
    playable_[name] = ok;
    clips_[name] = std::move(clip);
}

bool AudioSystem::hasClip(std::string_view name) const {
    return clips_.find(name) != clips_.end();
}

std::shared_ptr<const SoundClip> AudioSystem::clip(std::string_view name) const {
    auto it = clips_.find(name);
    return it == clips_.end() ? nullptr : it->second;
}

void AudioSystem::missing(std::string_view clip) const {
    log::once(log::Level::warning,
              "audio: no clip named '" + std::string(clip) + "'; nothing plays");
}

VoiceId AudioSystem::play(std::string_view name, const PlayOptions& options) {
    auto it = clips_.find(name);
    if (it == clips_.end()) {
        missing(name);
        return 0;
    }
    if (!playable_.find(name)->second) return 0;  // reported when it was added
    const float volume = sanitizeVolume(options.volume);
    if (!options.loop) {
        for (Voice& v : voices_) {
            // The frame number changes only in advance(), so equal numbers mean both requests came
            // between the same two calls. The louder request wins: 0.5 joined by 0.8 plays at 0.8,
            // and a later 0.3 leaves it there.
            if (!v.loop && v.clip == it->second && v.frame == frame_ && v.bus == options.bus) {
                if (volume > v.volume) {
                    v.volume = volume;
                    setGain(v, gainOf(v));
                }
                return v.id;
            }
        }
    }
    if (voices_.size() >= kMaxVoices) {
        // New voices go to the back and erasing keeps the order, so the first non-loop is the
        // one-shot created earliest. Loops are never displaced; if all 32 voices are loops, the
        // new sound is dropped.
        auto oldest =
            std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.loop; });
        if (oldest == voices_.end()) {
            log::once(log::Level::warning,
                      "audio: every voice is a loop; '" + std::string(name) + "' is dropped");
            return 0;
        }
        // Halting first gives the output's slot back, which the start() below may need.
        halt(*oldest);
        voices_.erase(oldest);
    }
    Voice v;
    v.id = nextId_++;
    // After the counter wraps, 0 is skipped because it means no voice.
    if (nextId_ == 0) nextId_ = 1;
    v.clip = it->second;
    v.volume = volume;
    v.loop = options.loop;
    v.bus = options.bus == Bus::master ? Bus::sfx : options.bus;
    v.startedAt = time_;
    v.frame = frame_;
    // The voice joins the list only after the output accepted it, so a failed start leaves no
    // entry behind.
    if (!start(v, gainOf(v))) {
        log::once(log::Level::warning,
                  "audio: no free output voice for '" + std::string(name) + "'");
        return 0;
    }
    voices_.push_back(std::move(v));
    return voices_.back().id;
}

bool AudioSystem::changeClip(VoiceId id, std::string_view name) {
    Voice* v = find(id);
    if (!v) return false;
    if (v->clip->name == name) return true;
    auto it = clips_.find(name);
    if (it == clips_.end() || !playable_.find(name)->second) {
        if (it == clips_.end()) missing(name);
        stop(id);
        return false;
    }
    // The output lets go of the old clip before the voice is pointed at the new one; start() then
    // sets it up from the beginning under the same id.
    halt(*v);
    v->clip = it->second;
    v->position = 0;
    v->startedAt = time_;
    v->frame = frame_;
    if (!start(*v, gainOf(*v))) {
        log::once(log::Level::warning,
                  "audio: no free output voice for '" + std::string(name) + "'");
        voices_.erase(voices_.begin() + (v - voices_.data()));
        return false;
    }
    return true;
}

// An id that has ended or never existed is ignored, so callers may hold on to old ids.
void AudioSystem::stop(VoiceId id) {
    auto it =
        std::find_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == id; });
    if (it == voices_.end()) return;
    halt(*it);
    voices_.erase(it);
}

void AudioSystem::stopAll() {
    haltAll();
}

void AudioSystem::haltAll() {
    for (Voice& v : voices_) halt(v);
    voices_.clear();
}

void AudioSystem::setVolume(VoiceId id, float volume) {
    if (Voice* v = find(id)) {
        v->volume = sanitizeVolume(volume);
        setGain(*v, gainOf(*v));
    }
}

bool AudioSystem::isPlaying(VoiceId id) const {
    const Voice* v = find(id);
    // A one-shot that has ended counts as not playing even before advance() removes it. A loop
    // plays for as long as it is in the list.
    return v && (v->loop || !finished(*v));
}

std::optional<VoiceInfo> AudioSystem::voice(VoiceId id) const {
    if (!isPlaying(id)) return std::nullopt;
    // The dereference holds because isPlaying() is true only for an id that find() knows.
    return info(*find(id));
}

std::vector<VoiceInfo> AudioSystem::voices() const {
    std::vector<VoiceInfo> out;
    for (const Voice& v : voices_)
        if (v.loop || !finished(v)) out.push_back(info(v));
    return out;
}

VoiceInfo AudioSystem::info(const Voice& v) const {
    VoiceInfo i;
    i.id = v.id;
    i.clip = v.clip->name;
    i.volume = v.volume;
    i.loop = v.loop;
    i.bus = v.bus;
    i.startedAt = v.startedAt;
    i.position = v.position;
    // A 2.5 second one-shot started at audio time 10 ends at 12.5.
    if (!v.loop) i.endsAt = v.startedAt + v.clip->seconds();
    return i;
}

void AudioSystem::setBusVolume(Bus bus, float volume) {
    volumes_[static_cast<int>(bus)] = sanitizeVolume(volume);
    // Sounding voices are updated at once; a gain is otherwise set only when a voice starts or its
    // own volume changes.
    applyGains();
}

float AudioSystem::busVolume(Bus bus) const {
    return volumes_[static_cast<int>(bus)];
}

void AudioSystem::setMuted(Bus bus, bool muted) {
    muted_[static_cast<int>(bus)] = muted;
    applyGains();
}

bool AudioSystem::muted(Bus bus) const {
    return muted_[static_cast<int>(bus)];
}

float AudioSystem::busGain(Bus bus) const {
    const int master = static_cast<int>(Bus::master);
    if (muted_[master]) return 0;
    // Master is returned alone here, as the product below would apply it twice. With master at 0.5
    // and sfx at 0.8, an sfx voice gets 0.4, and one of volume 2 ends up with gain 0.8.
    if (bus == Bus::master) return volumes_[master];
    const int b = static_cast<int>(bus);
    return muted_[b] ? 0.0f : volumes_[master] * volumes_[b];
}

void AudioSystem::applyGains() {
    for (Voice& v : voices_) setGain(v, gainOf(v));
}

void AudioSystem::advance(float seconds) {
    ++frame_;
    // Negative, NaN and infinite times count as 0, so the clock never runs backwards or breaks.
    // The frame number has still moved on.
    if (!(seconds > 0) || !std::isfinite(seconds)) seconds = 0;
    time_ += seconds;
    for (Voice& v : voices_) {
        v.position += seconds;
        const double length = v.clip->seconds();
        // Wraps a loop's position: 1.9 plus 0.3 in a 2 second clip becomes 0.2. The length check
        // avoids fmod by zero, which would give NaN.
        if (v.loop && length > 0) v.position = std::fmod(v.position, length);
    }
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                 [&](Voice& v) {
                                     // finished() is virtual, so an output can judge the end by
                                     // its own state instead of by position. halt() then frees the
                                     // output's slot before the entry goes.
                                     if (v.loop || !finished(v)) return false;
                                     halt(v);
                                     return true;
                                 }),
                  voices_.end());
}

// The default check compares elapsed time with clip length, so an ended voice is noticed without
// any device.
bool AudioSystem::finished(const Voice& v) const {
    return v.position >= v.clip->seconds();
}

// The pointer is valid only until voices_ next grows or shrinks.
AudioSystem::Voice* AudioSystem::find(VoiceId id) {
    for (Voice& v : voices_)
        if (v.id == id) return &v;
    return nullptr;
}

const AudioSystem::Voice* AudioSystem::find(VoiceId id) const {
    for (const Voice& v : voices_)
        if (v.id == id) return &v;
    return nullptr;
}

std::unique_ptr<AudioSystem> createNullAudio() {
    return std::make_unique<NullAudio>();
}

std::unique_ptr<AudioSystem> createAudioSystem(const AudioOptions& options) {
    if (options.headless) {
        log::info("audio: headless, no sound");
        return createNullAudio();
    }
    // A null result means no device or context could be set up, and the null output takes over.
    if (auto openal = createOpenAlAudio(options)) return openal;
    log::info("audio: no sound device could be opened; the game runs silent");
    return createNullAudio();
}

void attachAudio(Scene& scene, AudioSystem& audio) {
    scene.setService<AudioSystem>(&audio);
    // The hook holds references to both objects, so neither may go away while it can still run.
    scene.addFrameStartHook([&scene, &audio] { audio.advance(scene.clock().unscaledDeltaTime()); });
}

// Always plays on the sfx bus, and returns 0 when nothing started.
VoiceId playSound(Scene& scene, std::string_view clip, float volume) {
    AudioSystem* audio = scene.service<AudioSystem>();
    return audio ? audio->playOneShot(clip, volume) : 0;
}

}  // namespace eng
