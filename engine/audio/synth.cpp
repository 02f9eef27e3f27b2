#include "engine/audio/synth.h"

#include <algorithm>
#include <cmath>

namespace eng::synth {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Control values (pitch, duty, cutoffs, envelope ends) are computed once per block of samples;
// 16 samples is well under a millisecond, far finer than any sweep can be heard.
constexpr std::size_t kBlock = 16;
// Softens the very first and last samples of a note so a hard start or stop does not pop.
constexpr double kEdgeFade = 0.0005;

std::uint32_t mix32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

std::uint32_t seedOf(std::uint32_t a, std::uint32_t b, std::uint32_t c = 0) {
    return mix32(a * 0x9e3779b9U ^ mix32(b + 0x632be5abU) ^ mix32(c * 0x85ebca6bU + 1));
}

// A repeatable value in [-1, 1] for integer position k of stream `seed`.
double hashSigned(std::uint32_t seed, std::int64_t k) {
    const auto bits = mix32(seed ^ mix32(static_cast<std::uint32_t>(k) * 0x27d4eb2dU));
    return static_cast<double>(bits >> 8) / 8388607.5 - 1.0;
}

// -1 .. 1 at time t; 0 before the delay.
double lfoValue(const Lfo& lfo, double t, std::uint32_t seed) {
    if (!lfo.active() || t < lfo.delay) return 0;
    const double u = (t - lfo.delay) * lfo.rate;
    if (!lfo.random) return std::sin(2 * kPi * u);
    const double k = std::floor(u);
    const double f = u - k;
    const double a = hashSigned(seed, static_cast<std::int64_t>(k));
    const double b = hashSigned(seed, static_cast<std::int64_t>(k) + 1);
    return a + (b - a) * f * f * (3 - 2 * f);
}

double fall(double x, double curve) {
    x = std::clamp(x, 0.0, 1.0);
    return curve == 1 ? 1 - x : std::pow(1 - x, curve);
}

// Band-limited step for square and saw edges, so high notes do not alias into noise.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

// Two-pole state-variable filter in the trapezoidal form: stable at any cutoff below Nyquist
// and while the cutoff moves.
struct Svf {
    double ic1 = 0, ic2 = 0;
    double a1 = 0, a2 = 0, a3 = 0, k = 1.41421356;

    void tune(double cutoff, double sampleRate, double resonance) {
        cutoff = std::clamp(cutoff, 10.0, sampleRate * 0.45);
        const double g = std::tan(kPi * cutoff / sampleRate);
        k = 1.41421356 * (1 - std::clamp(resonance, 0.0, 0.95));
        a1 = 1 / (1 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    // Returns the low-pass output; `high` receives the high-pass one.
    double process(double v0, double& high) {
        const double v3 = v0 - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        high = v0 - k * v1 - v2;
        return v2;
    }
};

double filterCutoff(const Filter& f, double t, std::uint32_t seed) {
    const double semis = f.sweep * t + f.lfo.depth * lfoValue(f.lfo, t, seed);
    return f.cutoff * std::exp2(semis / 12);
}

class NoiseSource {
public:
    NoiseSource(NoiseMode mode, double density, std::uint32_t seed)
        : mode_(mode),
          density_(density),
          white_(mix32(seed) | 1U),
          gate_(mix32(seed ^ 0xa5a5U) | 1U),
          lfsr_(static_cast<std::uint16_t>(mix32(seed + 7) % 0x7fffU + 1)) {}

    double next() {
        double v = 0;
        switch (mode_) {
            case NoiseMode::white:
                v = uniform(white_) * 2 - 1;
                break;
            case NoiseMode::lfsr:
            case NoiseMode::metal: {
                const int tap = mode_ == NoiseMode::metal ? 6 : 1;
                const unsigned bit = (lfsr_ ^ (lfsr_ >> tap)) & 1U;
                lfsr_ = static_cast<std::uint16_t>((lfsr_ >> 1) | (bit << 14));
                v = (lfsr_ & 1U) ? 1.0 : -1.0;
                break;
            }
        }
        if (density_ < 1 && uniform(gate_) >= density_) return 0;
        return v;
    }

private:
    static double uniform(std::uint32_t& s) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<double>(s >> 8) / 16777216.0;
    }

    NoiseMode mode_;
    double density_;
    std::uint32_t white_;
    std::uint32_t gate_;
    std::uint16_t lfsr_;
};

void normalise(std::vector<float>& samples, double peak) {
    float p = 0;
    for (float s : samples) p = std::max(p, std::fabs(s));
    if (p < 1e-9f) return;
    const float scale = static_cast<float>(peak / p);
    for (float& s : samples) s *= scale;
}

void removeDc(std::vector<float>& samples) {
    if (samples.empty()) return;
    double sum = 0;
    for (float s : samples) sum += s;
    const auto mean = static_cast<float>(sum / static_cast<double>(samples.size()));
    for (float& s : samples) s -= mean;
}

std::size_t toFrames(double seconds, int sampleRate) {
    return seconds > 0 ? static_cast<std::size_t>(std::llround(seconds * sampleRate)) : 0;
}

// A windowed-sinc low-pass for taking an oversampled render down to `factor` times fewer
// samples. It passes up to about 0.38 of the final rate and is some 70 dB down by its Nyquist
// (Blackman window), so what the oversampled render made above the final band is gone
// rather than folded into it.
std::vector<float> decimationFilter(int factor) {
    const int half = 32 * factor;
    const double cutoff = 0.42 / factor;  // of the oversampled rate; -6 dB point
    std::vector<double> h(static_cast<std::size_t>(2 * half + 1));
    double sum = 0;
    for (int k = -half; k <= half; ++k) {
        const double x = 2 * cutoff * k;
        const double sinc = k == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
        const double w = static_cast<double>(k + half) / (2 * half);
        const double window = 0.42 - 0.5 * std::cos(2 * kPi * w) + 0.08 * std::cos(4 * kPi * w);
        h[static_cast<std::size_t>(k + half)] = sinc * window;
        sum += sinc * window;
    }
    std::vector<float> taps(h.size());
    for (std::size_t i = 0; i < h.size(); ++i) taps[i] = static_cast<float>(h[i] / sum);
    return taps;
}

// Every kOversample-th sample of the low-passed render.
std::vector<float> decimate(const std::vector<float>& high, std::size_t frames) {
    static const std::vector<float> h = decimationFilter(kOversample);
    const auto half = static_cast<std::ptrdiff_t>(h.size() / 2);
    const auto size = static_cast<std::ptrdiff_t>(high.size());
    std::vector<float> out(frames, 0.0f);
    for (std::size_t j = 0; j < frames; ++j) {
        const auto centre = static_cast<std::ptrdiff_t>(j) * kOversample;
        const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, centre - half);
        const std::ptrdiff_t to = std::min(size - 1, centre + half);
        const float* taps = h.data() + (from - centre + half);
        const float* in = high.data() + from;
        const std::ptrdiff_t count = to - from + 1;
        // Four running sums: the compiler may then vectorise it, which a single one forbids.
        float acc[4] = {0, 0, 0, 0};
        std::ptrdiff_t i = 0;
        for (; i + 4 <= count; i += 4)
            for (int lane = 0; lane < 4; ++lane) acc[lane] += taps[i + lane] * in[i + lane];
        for (; i < count; ++i) acc[0] += taps[i] * in[i];
        out[j] = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    }
    return out;
}

// Bends every sample past the knee smoothly towards the ceiling (same slope at the knee,
// never reaching the ceiling): the few spikes of a crack or a thump are tamed without the
// edge a hard clip would add.
void softLimit(std::vector<float>& samples) {
    const double knee = kEffectKnee;
    const double room = kEffectCeiling - kEffectKnee;
    for (float& s : samples) {
        const double a = std::fabs(s);
        if (a <= knee) continue;
        const double bent = knee + room * std::tanh((a - knee) / room);
        s = static_cast<float>(s < 0 ? -bent : bent);
    }
}

// Where a seamless loop should begin: a voice starts playing it from its first sample, so that
// sample should be near zero and the signal calm there, or the start pops. The loop is
// circular, so any sample may be the first and the last still runs on into it.
std::size_t calmestStart(const std::vector<float>& s) {
    const std::size_t n = s.size();
    if (n < 3) return 0;
    std::size_t best = 0;
    double bestScore = 1e300;
    for (std::size_t i = 0; i < n; ++i) {
        const double before = s[(i + n - 2) % n];
        const double prev = s[(i + n - 1) % n];
        const double here = s[i];
        const double next = s[(i + 1) % n];
        // Near zero, a small step into it, and the slope bending little on either side.
        const double score = std::fabs(here) + std::fabs(here - prev) +
                             std::fabs(here - 2 * prev + before) +
                             std::fabs(next - 2 * here + prev);
        if (score < bestScore) bestScore = score, best = i;
    }
    return best;
}

}  // namespace

double loudness(const std::vector<float>& samples, int sampleRate) {
    const std::size_t slice = std::max<std::size_t>(1, toFrames(0.01, sampleRate));
    std::vector<double> power;
    for (std::size_t at = 0; at < samples.size(); at += slice) {
        const std::size_t end = std::min(samples.size(), at + slice);
        double sum = 0;
        for (std::size_t i = at; i < end; ++i) sum += static_cast<double>(samples[i]) * samples[i];
        power.push_back(sum / static_cast<double>(end - at));
    }
    if (power.empty()) return 0;
    const double loudest = *std::max_element(power.begin(), power.end());
    double sum = 0;
    int count = 0;
    for (double p : power)
        if (p >= loudest * 0.01) sum += p, ++count;  // within 20 dB
    return std::sqrt(sum / count);
}

double midiFrequency(double midi) {
    return 440.0 * std::exp2((midi - 69) / 12);
}

double Envelope::level(double t, double gate) const {
    const double peakLevel = 1 + punch;
    // With neither a decay nor a punch the attack rises straight to the held level.
    const double top = (decay > 0 || punch > 0) ? peakLevel : sustainLevel;
    auto held = [&](double at) {
        if (at < attack) return top * at / attack;
        at -= attack;
        if (at < decay) return sustainLevel + (top - sustainLevel) * fall(at / decay, curve);
        at -= decay;
        if (decay > 0 || punch <= 0) return sustainLevel;
        // A punch fades back to the held level over the hold.
        const double hold = gate - attack - decay;
        if (hold <= 0) return sustainLevel;
        return sustainLevel + (top - sustainLevel) * (1 - std::min(1.0, at / hold));
    };
    if (t < 0) return 0;
    if (t < gate) return held(t);
    if (release <= 0) return 0;
    return held(gate) * fall((t - gate) / release, curve);
}

void renderVoice(const Voice& v, const Cue& n, int sampleRate, float* out, std::size_t count) {
    const double fs = sampleRate;
    const std::size_t total = std::min(count, toFrames(n.length, sampleRate));
    if (total == 0) return;

    const bool isNoise = v.wave == Wave::noise;
    NoiseSource noise(v.noise, v.density, n.seed);
    double noiseValue = isNoise ? noise.next() : 0;
    // Triangle and sine start at a zero crossing; squares and saws start on an edge anyway.
    double phase = v.wave == Wave::triangle ? 0.25 : 0.0;
    Svf low, high;
    const std::uint32_t lfoSeed = mix32(n.seed ^ 0x51ed270bU);
    const double chordCount = n.chord ? static_cast<double>(n.chord->size()) : 0;

    const std::size_t edgeIn =
        n.sustained ? 0 : std::max<std::size_t>(1, toFrames(kEdgeFade, sampleRate));
    const std::size_t edgeOut =
        n.sustained
            ? 0
            : std::max<std::size_t>(1, toFrames(std::max(n.fadeOut, kEdgeFade), sampleRate));

    auto envelopeAt = [&](double t) { return n.sustained ? 1.0 : v.envelope.level(t, n.gate); };
    auto tremoloAt = [&](double t) {
        if (!v.tremolo.active()) return 1.0;
        return 1 - v.tremolo.depth * (0.5 - 0.5 * lfoValue(v.tremolo, t, lfoSeed + 3));
    };

    for (std::size_t b = 0; b < total; b += kBlock) {
        const std::size_t e = std::min(total, b + kBlock);
        const double t0 = static_cast<double>(b) / fs;
        const double t1 = static_cast<double>(e) / fs;

        double semis = n.transpose + v.slide * t0 + 0.5 * v.slideAccel * t0 * t0;
        if (v.vibrato.active() && t0 > v.vibrato.delay) {
            // Vibrato eases in over a tenth of a second rather than switching on.
            const double ease = std::min(1.0, (t0 - v.vibrato.delay) / 0.1);
            semis += ease * v.vibrato.depth * lfoValue(v.vibrato, t0, lfoSeed);
        }
        if (v.arpeggio.active()) {
            const auto size = v.arpeggio.semitones.size();
            auto step = static_cast<std::size_t>(t0 / v.arpeggio.step);
            step = v.arpeggio.loop ? step % size : std::min(step, size - 1);
            semis += v.arpeggio.semitones[step];
        }
        if (chordCount > 0 && n.chordStep > 0) {
            const auto step = static_cast<std::size_t>(std::fmod(t0 / n.chordStep, chordCount));
            semis += (*n.chord)[std::min(step, n.chord->size() - 1)];
        }
        const double freq = n.frequency * std::exp2(semis / 12);
        const double dt = std::clamp(freq / fs, 0.0, isNoise ? 1.0 : 0.49);
        const double duty = std::clamp(v.duty + v.dutySweep * t0, 0.02, 0.98);
        if (v.lowPass.enabled)
            low.tune(filterCutoff(v.lowPass, t0, lfoSeed + 1), fs, v.lowPass.resonance);
        if (v.highPass.enabled)
            high.tune(filterCutoff(v.highPass, t0, lfoSeed + 2), fs, v.highPass.resonance);
        const double env0 = envelopeAt(t0) * tremoloAt(t0);
        const double env1 = envelopeAt(t1) * tremoloAt(t1);
        const double span = static_cast<double>(e - b);

        for (std::size_t i = b; i < e; ++i) {
            double s = 0;
            switch (v.wave) {
                case Wave::square: {
                    s = phase < duty ? 1.0 : -1.0;
                    s += polyBlep(phase, dt);
                    double fallAt = phase - duty;
                    if (fallAt < 0) fallAt += 1;
                    s -= polyBlep(fallAt, dt);
                    s -= 2 * duty - 1;  // a narrow pulse is lopsided: keep it centred on zero
                    break;
                }
                case Wave::triangle:
                    s = 1 - 4 * std::fabs(phase - 0.5);
                    break;
                case Wave::saw:
                    s = 2 * phase - 1 - polyBlep(phase, dt);
                    break;
                case Wave::sine:
                    s = std::sin(2 * kPi * phase);
                    break;
                case Wave::noise:
                    s = noiseValue;
                    break;
            }
            phase += dt;
            if (phase >= 1) {
                phase -= std::floor(phase);
                if (isNoise) noiseValue = noise.next();
            }
            double ignored = 0;
            if (v.lowPass.enabled) s = low.process(s, ignored);
            if (v.highPass.enabled) high.process(s, s);

            double amp = env0 + (env1 - env0) * (static_cast<double>(i - b) / span);
            if (i < edgeIn) amp *= static_cast<double>(i + 1) / static_cast<double>(edgeIn + 1);
            if (total - i <= edgeOut)
                amp *= static_cast<double>(total - i - 1) / static_cast<double>(edgeOut);
            out[i] += static_cast<float>(s * amp * n.gain);
        }
    }
}

SoundClip renderEffect(const Effect& effect, std::string name) {
    SoundClip clip;
    clip.name = std::move(name);
    clip.sampleRate = effect.sampleRate;
    const int fs = effect.sampleRate;

    if (effect.loop) {
        // Render a warm-up (the filters settle), then the crossfade region, then the loop.
        // The loop's last `fade` samples blend into the crossfade region, which runs on
        // without a seam into the loop's first sample.
        const std::size_t warm = toFrames(0.25, fs);
        const std::size_t length = std::max<std::size_t>(2, toFrames(effect.loopLength, fs));
        const std::size_t fade = std::min(length / 2, toFrames(effect.loopCrossfade, fs));
        std::vector<float> buffer(warm + fade + length, 0.0f);
        for (std::size_t i = 0; i < effect.voices.size(); ++i) {
            const Voice& v = effect.voices[i];
            Cue cue;
            cue.frequency = v.frequency;
            cue.sustained = true;
            cue.length = static_cast<double>(buffer.size()) / fs;
            cue.seed = seedOf(effect.seed, static_cast<std::uint32_t>(i));
            cue.gain = v.volume;
            renderVoice(v, cue, fs, buffer.data(), buffer.size());
        }
        clip.samples.assign(buffer.begin() + static_cast<std::ptrdiff_t>(warm + fade),
                            buffer.end());
        for (std::size_t k = 0; k < fade; ++k) {
            // Equal power: the two ends are unrelated noise, so their powers add.
            const double theta = (static_cast<double>(k) + 1) / static_cast<double>(fade) * kPi / 2;
            float& s = clip.samples[length - fade + k];
            s = static_cast<float>(s * std::cos(theta) + buffer[warm + k] * std::sin(theta));
        }
        removeDc(clip.samples);
        std::rotate(clip.samples.begin(),
                    clip.samples.begin() + static_cast<std::ptrdiff_t>(calmestStart(clip.samples)),
                    clip.samples.end());
        normalise(clip.samples, kBedPeak * effect.volume);
        clip.loops = true;
        return clip;
    }

    double seconds = 0;
    for (int k = 0; k <= effect.repeatCount; ++k)
        for (const Voice& v : effect.voices)
            seconds = std::max(seconds, k * effect.repeatInterval + v.delay + v.envelope.length());
    const std::size_t frames = toFrames(seconds, fs);
    const int high = fs * kOversample;
    std::vector<float> render(frames * kOversample, 0.0f);
    for (int k = 0; k <= effect.repeatCount; ++k) {
        for (std::size_t i = 0; i < effect.voices.size(); ++i) {
            const Voice& v = effect.voices[i];
            const std::size_t offset = toFrames(k * effect.repeatInterval + v.delay, high);
            if (offset >= render.size()) continue;
            Cue cue;
            cue.frequency = v.frequency;
            cue.transpose = k * effect.repeatTranspose;
            cue.gate = v.envelope.attack + v.envelope.decay + v.envelope.sustain;
            cue.length = v.envelope.length();
            cue.seed =
                seedOf(effect.seed, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(k));
            cue.gain = v.volume * std::pow(effect.repeatGain, k);
            renderVoice(v, cue, high, render.data() + offset, render.size() - offset);
        }
    }
    // Loudness is what the player hears, so it is measured on the clip at its own rate. A
    // clip loud enough to need the limiter is limited while still oversampled, so the harmonics
    // the bend adds are filtered out on the way down instead of folding back.
    clip.samples = decimate(render, frames);
    const double level = loudness(clip.samples, fs);
    if (level > 1e-9) {
        const auto scale = static_cast<float>(kEffectLoudness * effect.volume / level);
        const bool bends = std::any_of(render.begin(), render.end(),
                                       [&](float s) { return std::fabs(s * scale) > kEffectKnee; });
        if (bends) {
            for (float& s : render) s *= scale;
            softLimit(render);
            clip.samples = decimate(render, frames);
        } else {
            for (float& s : clip.samples) s *= scale;
        }
    }
    // The filter's ringing can lift a bent peak a little; the whole clip comes down with it.
    const float peak = clip.peak();
    if (peak > kEffectCeiling) {
        const float down = kEffectCeiling / peak;
        for (float& s : clip.samples) s *= down;
    }
    return clip;
}

SoundClip renderSong(const Song& song, std::string name) {
    SoundClip clip;
    clip.name = std::move(name);
    clip.sampleRate = song.sampleRate;
    clip.loops = true;
    const int fs = song.sampleRate;
    const double beatSeconds = 60.0 / song.tempo;
    const std::size_t length = toFrames(song.beats * beatSeconds, fs);
    if (length == 0) return clip;
    clip.samples.assign(length, 0.0f);

    // Every note is rendered on its own from its onset and added into the loop modulo its
    // length, so tails that run past the end sound at the start: the loop has no seam.
    std::vector<float> note;
    for (std::size_t c = 0; c < song.channels.size(); ++c) {
        const Channel& ch = song.channels[c];
        const std::vector<Note>& notes = ch.notes;
        for (std::size_t j = 0; j < notes.size(); ++j) {
            const Note& n = notes[j];
            const bool drum = ch.drums();
            if (drum ? n.hit < 0 : n.midi < 0) continue;
            const Voice& v = drum ? ch.kit[static_cast<std::size_t>(n.hit)] : ch.voice;
            Cue cue;
            cue.seed =
                seedOf(song.seed, static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(j));
            cue.gain = ch.volume * v.volume;
            if (drum) {
                cue.frequency = v.frequency;
                cue.gate = v.envelope.attack + v.envelope.decay + v.envelope.sustain;
                cue.length = v.envelope.length();
            } else {
                cue.frequency = midiFrequency(n.midi);
                cue.gate = n.beats * beatSeconds * ch.gate;
                cue.length = cue.gate + v.envelope.release;
                cue.chord = n.chord.empty() ? nullptr : &n.chord;
                cue.chordStep = ch.arpStep;
                // One note at a time, as on the chips: the next note cuts this one's tail.
                const Note& next = notes[(j + 1) % notes.size()];
                double gap = next.beat - n.beat;
                if (j + 1 == notes.size()) gap += song.beats;
                const double limit = gap * beatSeconds;
                if (cue.length > limit) {
                    cue.length = limit;
                    cue.fadeOut = 0.004;
                }
            }
            note.assign(toFrames(cue.length, fs), 0.0f);
            renderVoice(v, cue, fs, note.data(), note.size());
            const std::size_t onset = toFrames(n.beat * beatSeconds, fs) % length;
            for (std::size_t i = 0; i < note.size(); ++i)
                clip.samples[(onset + i) % length] += note[i];
        }
    }
    removeDc(clip.samples);
    normalise(clip.samples, kMusicPeak * song.volume);
    return clip;
}

}  // namespace eng::synth
