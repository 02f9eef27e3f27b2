/*
 * Ties a component's settings to voices in the scene's audio service. One id is kept for the
 * source's own clip and a list of ids for the one-shots layered over it; the sounds themselves
 * live in the service and are reached by id. Enabling, starting, disabling and destroying the
 * component lead to play() or stop(), so its voices follow its life.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>

#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"

namespace eng {

// Looked up afresh on each call; null when the node is in no scene or the scene has no such
// service, so callers test it.
AudioSystem* AudioSource::audio() const {
    Node& n = node();
    return n.scene() ? n.scene()->service<AudioSystem>() : nullptr;
}

PlayOptions AudioSource::options(float v, bool looped) const {
    return PlayOptions{v, looped, music ? Bus::music : Bus::sfx};
}

void AudioSource::play() {
    AudioSystem* a = audio();
    if (!a) return;
    // Without this the old voice would play on with its id lost, and a loop would never end.
    if (voice_) a->stop(voice_);
    voice_ = clip.empty() ? 0 : a->play(clip, options(volume, loop));
}

void AudioSource::stop() {
    AudioSystem* a = audio();
    if (a) {
        if (voice_) a->stop(voice_);
        for (VoiceId id : oneShots_) a->stop(id);
    }
    voice_ = 0;
    oneShots_.clear();
}

bool AudioSource::isPlaying() const {
    const AudioSystem* a = audio();
    return a && voice_ && a->isPlaying(voice_);
}

// While nothing sounds, only the name is stored, for the next play() to use.
void AudioSource::setClip(std::string name) {
    if (name == clip) return;
    clip = std::move(name);
    AudioSystem* a = audio();
    if (!a || !voice_ || !a->isPlaying(voice_)) return;
    if (clip.empty()) {
        a->stop(voice_);
        voice_ = 0;
    } else if (!a->changeClip(voice_, clip)) {
        // A false result means the voice no longer exists, so its id is dropped.
        voice_ = 0;
    }
}

// One-shots already sounding keep the volume they started with.
void AudioSource::setVolume(float v) {
    volume = v;
    if (AudioSystem* a = audio(); a && voice_) a->setVolume(voice_, volume);
}

VoiceId AudioSource::playOneShot(std::string_view name, float volumeScale) {
    AudioSystem* a = audio();
    if (!a) return 0;
    // Forget the ones that ended, so a source that fires all battle long stays small.
    oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(),
                                   [a](VoiceId id) { return !a->isPlaying(id); }),
                    oneShots_.end());
    const VoiceId id = a->play(name, options(volume * volumeScale, false));
    // play() can return the id of a voice it joined, which may be listed already.
    if (id && std::find(oneShots_.begin(), oneShots_.end(), id) == oneShots_.end())
        oneShots_.push_back(id);
    return id;
}

void AudioSource::start() {
    startedOnce_ = true;
    if (playOnStart) play();
}

void AudioSource::onEnable() {
    // Coming back after being disabled: resume what start() would have begun. The first
    // enable comes before start, which does it then.
    if (playOnStart && voice_ == 0 && startedOnce_) play();
}

void AudioSource::onDisable() {
    stop();
}

void AudioSource::destroyed() {
    stop();
}

void AudioSource::fields(FieldVisitor& f) {
    f("clip", clip);
    f("volume", volume);
    f("loop", loop);
    f("playOnStart", playOnStart);
    f("music", music);
}

void addAudioTypes(ComponentRegistry& registry) {
    registry.add<AudioSource>();
}

}  // namespace eng
