// A sound on a node: music, an ambience bed or a unit's effects.
//
//   auto& music = node.addComponent<AudioSource>();
//   music.clip = "voice/mainBgm";
//   music.loop = true;
//   music.music = true;
//   music.playOnStart = true;
//   ...
//   music.setClip("voice/battleBgm");   // switches while playing
//
// It plays through scene().service<AudioSystem>(); with no service it is silent. Everything it
// started stops when it is disabled or its node is destroyed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/scene/component.h"

namespace eng {

class ComponentRegistry;

class AudioSource : public Component {
public:
    static constexpr const char* kTypeName = "AudioSource";

    std::string clip;  // "voice/<name>"
    float volume = 1.0f;
    bool loop = false;
    bool playOnStart = false;
    bool music = false;  // on the music bus rather than the effects bus

    // Starts the clip from its beginning (restarting it if it plays).
    void play();
    // Stops the clip and every one-shot this source started.
    void stop();
    // Whether the clip started by play() is still sounding (one-shots do not count).
    bool isPlaying() const;
    // Changes the clip. If one is playing, the new one takes over at once; setting the clip
    // that already plays changes nothing, so a scene can ask for its music every time.
    void setClip(std::string name);
    void setVolume(float v);
    // A clip on top of the source's own, at `volumeScale` times the source's volume.
    VoiceId playOneShot(std::string_view clip, float volumeScale = 1.0f);

    void start() override;
    void onEnable() override;
    void onDisable() override;
    void destroyed() override;
    void fields(FieldVisitor& f) override;

private:
    AudioSystem* audio() const;
    PlayOptions options(float v, bool looped) const;

    VoiceId voice_ = 0;
    std::vector<VoiceId> oneShots_;
    bool startedOnce_ = false;
};

// Registers the audio module's components.
void addAudioTypes(ComponentRegistry& registry);

}  // namespace eng
