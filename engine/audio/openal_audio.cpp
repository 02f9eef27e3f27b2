#include "engine/audio/openal_audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#if __has_include(<AL/alext.h>)
#include <AL/alext.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/stderr_capture.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace eng {
namespace {

#ifdef __EMSCRIPTEN__
// The browser's OpenAL plays through a Web Audio context, which browsers keep suspended until
// the player touches, clicks or types: the end of a touch is the earliest moment a phone allows.
// Every such moment resumes it, so a context the browser suspended again comes back too.
EM_JS(void, idolguard_resume_audio_on_input, (), {
    var resume = function() {
        var ctx = AL.currentCtx && AL.currentCtx.audioCtx;
        if (ctx && ctx.state == "suspended") ctx.resume().catch(function() {});
    };
    ["touchend", "mouseup", "keydown"].forEach(function(type) {
        document.addEventListener(type, resume, true);
    });
    Module.audioState = function() { return AL.currentCtx ? AL.currentCtx.audioCtx.state : "none"; };
});
#endif

const char* alErrorName(ALenum e) {
    switch (e) {
        case AL_INVALID_NAME:
            return "invalid name";
        case AL_INVALID_ENUM:
            return "invalid enum";
        case AL_INVALID_VALUE:
            return "invalid value";
        case AL_INVALID_OPERATION:
            return "invalid operation";
        case AL_OUT_OF_MEMORY:
            return "out of memory";
        default:
            return "unknown error";
    }
}

// Reports (once per kind) and clears a pending OpenAL error; true when there was none.
bool alOk(const char* what) {
    const ALenum e = alGetError();
    if (e == AL_NO_ERROR) return true;
    log::once(log::Level::warning, std::string("audio: OpenAL ") + what + ": " + alErrorName(e));
    return false;
}

class OpenAlAudio final : public AudioSystem {
public:
    OpenAlAudio(ALCdevice* device, ALCcontext* context, bool boostedCopies)
        : device_(device), context_(context), boostedCopies_(boostedCopies) {}

    ~OpenAlAudio() override {
        haltAll();
        alcMakeContextCurrent(context_);
        if (!sources_.empty())
            alDeleteSources(static_cast<ALsizei>(sources_.size()), sources_.data());
        for (auto& [name, buffers] : buffers_)
            for (const Buffer& b : buffers) alDeleteBuffers(1, &b.id);
        alGetError();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    const char* backendName() const override { return "openal"; }

    // Whether the output takes gains above 1 (OpenAL Soft does, once a source's max gain is
    // raised); the browser's refuses, so louder-than-made voices use boosted copies there.
    void probeGain() {
        const int slot = freeSlot();
        if (slot < 0) return;
        const ALuint s = sources_[static_cast<std::size_t>(slot)];
        alGetError();
        alSourcef(s, AL_MAX_GAIN, 4.0f);
        ALfloat got = 0;
        alGetSourcef(s, AL_MAX_GAIN, &got);
        const bool accepted = alGetError() == AL_NO_ERROR && got >= 3.99f;
        if (!accepted) boostedCopies_ = true;
        alSourcef(s, AL_MAX_GAIN, 1.0f);
        alGetError();
    }

protected:
    bool upload(const SoundClip& clip) override {
        const ALuint id = makeBuffer(clip, 1.0f);
        if (id == 0) return false;
        buffers_[clip.name].push_back({id, 1.0f});
        return true;
    }

    void release(const SoundClip& clip) override {
        auto it = buffers_.find(clip.name);
        if (it == buffers_.end()) return;
        for (const Buffer& b : it->second) alDeleteBuffers(1, &b.id);
        alOk("deleting a buffer");
        buffers_.erase(it);
    }

    bool start(Voice& v, float gain) override {
        const int slot = freeSlot();
        if (slot < 0) return false;
        const Buffer* buffer = bufferFor(*v.clip, gain);
        if (!buffer) return false;
        const ALuint s = sources_[static_cast<std::size_t>(slot)];
        alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer->id));
        alSourcei(s, AL_LOOPING, v.loop ? AL_TRUE : AL_FALSE);
        // Flat 2D game: every source sits on the listener, with no distance fall-off.
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(s, AL_POSITION, 0, 0, 0);
        alSourcef(s, AL_ROLLOFF_FACTOR, 0);
        boost_[static_cast<std::size_t>(slot)] = buffer->boost;
        v.slot = static_cast<unsigned>(slot);
        busy_[static_cast<std::size_t>(slot)] = true;
        setGain(v, gain);
        alSourcePlay(s);
        if (!alOk("starting a source")) {
            halt(v);
            return false;
        }
        return true;
    }

    void halt(Voice& v) override {
        if (v.slot >= sources_.size() || !busy_[v.slot]) return;
        const ALuint s = sources_[v.slot];
        alSourceStop(s);
        alSourcei(s, AL_BUFFER, 0);
        alOk("stopping a source");
        busy_[v.slot] = false;
    }

    void setGain(Voice& v, float gain) override {
        if (v.slot >= sources_.size() || !busy_[v.slot]) return;
        const ALuint s = sources_[v.slot];
        float g = gain / boost_[v.slot];
        if (boostedCopies_) {
            // Only what the copy already holds can be louder; clamp the rest.
            if (g > 1.0f)
                log::once(log::Level::info,
                          "audio: a voice's volume is clamped at its boosted copy");
            g = std::min(g, 1.0f);
        } else {
            alSourcef(s, AL_MAX_GAIN, std::max(1.0f, g));
        }
        alSourcef(s, AL_GAIN, g);
        alOk("setting a gain");
    }

    bool finished(const Voice& v) const override {
        if (v.slot >= sources_.size() || !busy_[v.slot]) return true;
        ALint state = AL_STOPPED;
        alGetSourcei(sources_[v.slot], AL_SOURCE_STATE, &state);
        return state == AL_STOPPED;
    }

private:
    struct Buffer {
        ALuint id = 0;
        float boost = 1.0f;
    };

    ALuint makeBuffer(const SoundClip& clip, float boost) {
        const std::vector<std::int16_t> pcm = clip.pcm16(boost);
        alGetError();
        ALuint id = 0;
        alGenBuffers(1, &id);
        if (!alOk("making a buffer")) return 0;
        alBufferData(id, AL_FORMAT_MONO16, pcm.data(),
                     static_cast<ALsizei>(pcm.size() * sizeof(std::int16_t)), clip.sampleRate);
        if (!alOk("filling a buffer")) {
            alDeleteBuffers(1, &id);
            alGetError();
            return 0;
        }
        return id;
    }

    // The buffer to play `clip` at `gain` from: the clip itself, or on outputs that clamp
    // gains a copy made louder in half steps (saturating, never wrapping).
    const Buffer* bufferFor(const SoundClip& clip, float gain) {
        auto it = buffers_.find(clip.name);
        if (it == buffers_.end() || it->second.empty()) return nullptr;
        std::vector<Buffer>& list = it->second;
        if (!boostedCopies_ || gain <= 1.0f) return &list.front();
        const float boost = std::min(8.0f, std::ceil(gain * 2.0f) / 2.0f);
        for (const Buffer& b : list)
            if (b.boost == boost) return &b;
        const ALuint id = makeBuffer(clip, boost);
        if (id == 0) return &list.front();
        list.push_back({id, boost});
        return &list.back();
    }

    // A free source, making one when all are busy and there are fewer than the voice limit.
    int freeSlot() {
        for (std::size_t i = 0; i < sources_.size(); ++i)
            if (!busy_[i]) return static_cast<int>(i);
        if (sources_.size() >= kMaxVoices) return -1;
        alGetError();
        ALuint s = 0;
        alGenSources(1, &s);
        if (!alOk("making a source")) return -1;
        sources_.push_back(s);
        busy_.push_back(false);
        boost_.push_back(1.0f);
        return static_cast<int>(sources_.size() - 1);
    }

    ALCdevice* device_;
    ALCcontext* context_;
    bool boostedCopies_;
    std::vector<ALuint> sources_;
    std::vector<bool> busy_;
    std::vector<float> boost_;
    std::map<std::string, std::vector<Buffer>, std::less<>> buffers_;
};

}  // namespace

std::unique_ptr<AudioSystem> createOpenAlAudio(const AudioOptions& options) {
    // Without a sound card ALSA and OpenAL Soft print a dozen lines of their own while the
    // device is looked for: held back, and passed on only when a device opened after all (the
    // caller says in one line that the game runs silent).
    StderrCapture probing;
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return nullptr;
    // Every effect is made near full scale, so a few at once over the music add up past it:
    // OpenAL Soft's output limiter turns the sum down smoothly instead of clipping it.
    std::vector<ALCint> attributes;
#ifdef ALC_OUTPUT_LIMITER_SOFT
    if (alcIsExtensionPresent(device, "ALC_SOFT_output_limiter"))
        attributes = {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE};
#endif
    attributes.push_back(0);
    ALCcontext* context = alcCreateContext(device, attributes.data());
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    if (const std::string said = probing.release(); !said.empty()) std::fputs(said.c_str(), stderr);
    auto audio = std::make_unique<OpenAlAudio>(device, context, options.boostedCopies);
    audio->probeGain();
#ifdef __EMSCRIPTEN__
    idolguard_resume_audio_on_input();
#endif
    const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
    log::info("audio: OpenAL on '", name ? name : "?", "'");
    return audio;
}

}  // namespace eng
