/*
 * Checks the engine's sound code end to end: JSON text is synthesised into clips, the clips are
 * kept in a library and a disk cache, voices play them, and an encoder turns them into WAV bytes.
 * Helpers near the top turn raw samples into numbers such as loudness, sign changes, spectrum and
 * seam size, and both the tests of shipped sounds and those of small inline voices judge clips by
 * them. The shipped sounds are synthesised once and shared by their suite, while the playback
 * tests build a new output and scene each time, with the output outliving the scene. Faults are
 * observed by swapping in a log sink for part of a test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "build_config.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/sound_cache.h"
#include "engine/audio/sound_file.h"
#include "engine/audio/sound_library.h"
#include "engine/audio/synth.h"
#include "engine/audio/wav.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/scene/fields.h"
#include "engine/scene/prefab.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "support/recorder.h"
#include "support/temp_dir.h"

namespace {

using eng::AudioSource;
using eng::AudioSystem;
using eng::Bus;
using eng::SoundClip;

// One step of scene time at 60 frames a second. The playback tests reason in these steps, so 30
// frames stand for half a second of sound.
constexpr float kFrame = 1.0f / 60;

// Replaces the log sink for as long as the object lives and puts the earlier one back at the end.
// The sink holds this object's address, so it must stay where it was built, and nested captures
// must end in the reverse of the order they began.
struct LogCapture {
    std::vector<std::string> lines;
    eng::log::Sink previous;
    LogCapture() {
        previous = eng::log::setSink([this](eng::log::Level level, std::string_view line) {
            // Lines below warning level are dropped, so the counts in the tests are counts of
            // problems reported, not of ordinary chatter.
            if (level >= eng::log::Level::warning) lines.emplace_back(line);
        });
    }
    ~LogCapture() { eng::log::setSink(previous); }
    int count(const std::string& part) const {
        int n = 0;
        // A line adds one however often the text occurs in it, so the result is a number of log
        // lines, not of matches.
        for (const auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
};

// --- measuring samples ---------------------------------------------------------------------

int zeroCrossings(const std::vector<float>& s, std::size_t from, std::size_t to) {
    int n = 0;
    // A crossing is a change of sign between neighbours, with zero counted as positive: -1, 0, 1
    // is one crossing and 1, 0, 1 is none. Starting at from + 1 keeps both samples of a pair
    // inside the range, and to is one past the last sample read.
    for (std::size_t i = from + 1; i < to; ++i) n += (s[i - 1] < 0) != (s[i] < 0);
    return n;
}

// Root mean square over samples from up to but not including to, which serves as loudness
// throughout these tests. An empty range gives 0 instead of a division by zero.
double rms(const std::vector<float>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    // The cast makes the product a double, so long clips of quiet samples don't lose precision in
    // the sum.
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

// The average sample, close to zero for a wave centred on silence. An empty clip gives 0.
double mean(const std::vector<float>& s) {
    double sum = 0;
    for (float v : s) sum += v;
    return s.empty() ? 0 : sum / static_cast<double>(s.size());
}

// Zero crossings in quarter q (0..3) of the clip.
int quarterCrossings(const SoundClip& c, int q) {
    // Integer division leaves up to three samples at the end uncounted: 22050 samples make
    // quarters of 5512, and the last two are skipped. The four quarters stay equal in length, so
    // their counts can be compared directly.
    const std::size_t n = c.samples.size() / 4;
    return zeroCrossings(c.samples, n * static_cast<std::size_t>(q),
                         n * static_cast<std::size_t>(q + 1));
}

double largestStep(const std::vector<float>& s) {
    double step = 0;
    // Covers neighbours inside the clip but not the wrap from the last sample to the first, which
    // is what the caller compares with this result. Fewer than two samples give 0.
    for (std::size_t i = 1; i < s.size(); ++i)
        step = std::max(step, static_cast<double>(std::fabs(s[i] - s[i - 1])));
    return step;
}

// A loop plays its last sample, then its first: that jump must be no larger than the steps
// inside the clip, and a slow (low-passed) view of the signal must not jump there either.
void expectSeamless(const SoundClip& c) {
    // This also guards the back() and front() calls below. An ASSERT in a helper leaves just the
    // helper, so the calling test carries on with its next clip.
    ASSERT_GT(c.samples.size(), 1000u) << c.name;
    const double seam = std::fabs(c.samples.back() - c.samples.front());
    // A cut in the middle of a wave would show here as a step larger than the waveform makes by
    // itself.
    EXPECT_LE(seam, largestStep(c.samples)) << c.name;
    // Average over 2 ms windows just before and after the seam, against the same across
    // every other boundary of the clip.
    const std::size_t w = static_cast<std::size_t>(c.sampleRate / 500);
    // The mean of w samples, 88 of them at 44100 Hz and 44 at 22050 Hz. Quick wiggles largely
    // cancel within a window, which leaves the slow level of the signal, where a mismatch can hide
    // that a single-sample step doesn't reveal.
    auto average = [&](std::size_t from) {
        double sum = 0;
        for (std::size_t i = 0; i < w; ++i) sum += c.samples[(from + i) % c.samples.size()];
        return sum / static_cast<double>(w);
    };
    // The clip's first and last windows are neighbours once the loop wraps, so their difference is
    // the slow jump heard at the seam.
    const double seamJump = std::fabs(average(0) - average(c.samples.size() - w));
    double worst = 0;
    // Compares each window with the one before it to find the largest slow change the sound makes
    // on its own. A remainder shorter than w at the end is left out here, though the last window
    // used for the seam does reach the final sample.
    for (std::size_t at = w; at + w <= c.samples.size(); at += w)
        worst = std::max(worst, std::fabs(average(at) - average(at - w)));
    // The tenth of slack allows for the seam windows not lying on the same grid as those behind
    // the worst value.
    EXPECT_LE(seamJump, worst * 1.1) << c.name;
    EXPECT_LT(std::fabs(mean(c.samples)), 1e-3) << c.name << " has a DC offset";
}

// RMS over the loud part of a sound: its 10 ms slices within 20 dB of the loudest, so a
// short blip is not judged by the silence of its tail.
double loudRms(const SoundClip& c) {
    // 441 samples at 44100 Hz and 220 at 22050 Hz. A final slice that is not full is dropped.
    const std::size_t w = static_cast<std::size_t>(c.sampleRate / 100);
    std::vector<double> slices;
    for (std::size_t at = 0; at + w <= c.frames(); at += w)
        slices.push_back(rms(c.samples, at, at + w));
    // A clip shorter than one slice has nothing to choose from, so it is measured whole.
    if (slices.empty()) return rms(c.samples, 0, c.frames());
    const double loudest = *std::max_element(slices.begin(), slices.end());
    double sum = 0;
    int n = 0;
    // A ratio of 0.1 between RMS values is 20 dB. Slices of 1.0, 0.5 and 0.05 keep the first two
    // and give sqrt((1 + 0.25) / 2), about 0.79. The loudest slice passes its own test, even in a
    // silent clip where 0 >= 0 holds, so n is at least 1 at the division below.
    for (double r : slices)
        if (r >= 0.1 * loudest) sum += r * r, ++n;
    return std::sqrt(sum / n);
}

// Power in each bin of the spectrum of samples [from, from + count), zero-padded to a power of
// two, optionally through a Hann window; bin k is k * rate / size Hz.
std::vector<double> powerSpectrum(const std::vector<float>& s, std::size_t from, std::size_t count,
                                  bool hann) {
    // The transform below halves its input again and again, so the length has to be a power of
    // two: 5000 samples are placed in 8192. The caller must make sure that from + count stays
    // within s, and with the window on, count must be more than 1 because the window divides by
    // count - 1.
    std::size_t size = 1;
    while (size < count) size *= 2;
    // The elements start at zero, so those past count are the padding and need no further work.
    std::vector<std::complex<double>> x(size);
    for (std::size_t i = 0; i < count; ++i) {
        // The Hann window fades the block to zero at both ends. Without it, a tone that doesn't
        // fit a whole number of cycles would spread energy over distant bins and hide the faint
        // ones a caller is looking for.
        const double w =
            hann ? 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / (count - 1)) : 1.0;
        x[i] = s[from + i] * w;
    }
    // Reorders the input by reversed index bits, which lets the passes below work in place. j
    // counts upwards with its carry running from the top bit down: for a size of 8 it goes 0, 4,
    // 2, 6, 1, 5, 3, 7.
    for (std::size_t i = 1, j = 0; i < size; ++i) {
        std::size_t bit = size >> 1;
        // Clears the run of set bits from the top, then the next line sets the first clear one,
        // which is adding one in mirrored order. It stops because j is not yet all ones whenever
        // the loop body begins.
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // Swapping just when i is below j handles a pair once. Without the test, the second visit
        // would swap the two back.
        if (i < j) std::swap(x[i], x[j]);
    }
    // Each pass joins pairs of finished transforms of len / 2 into transforms of len, until one
    // covers the whole array. step is the rotation between neighbouring bins, and w gathers it up
    // as k advances.
    for (std::size_t len = 2; len <= size; len *= 2) {
        const std::complex<double> step = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
        for (std::size_t i = 0; i < size; i += len) {
            std::complex<double> w = 1;
            for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
                // Both inputs are copied before either slot is written, since the two results land
                // where the inputs were.
                const auto a = x[i + k];
                const auto b = x[i + k + len / 2] * w;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
            }
        }
    }
    // The samples are real numbers, so the upper half of the spectrum mirrors the lower. The bins
    // from 0 to size / 2 inclusive cover zero up to half the sample rate.
    std::vector<double> power(size / 2 + 1);
    // std::norm gives the squared magnitude, which is power already and needs no further squaring.
    for (std::size_t k = 0; k < power.size(); ++k) power[k] = std::norm(x[k]);
    return power;
}

// The share of a clip's energy above `hz`.
double shareAbove(const SoundClip& c, double hz) {
    // The whole clip is used without a window, so its beginning and end weigh as much as its
    // middle.
    const auto power = powerSpectrum(c.samples, 0, c.frames(), false);
    // power holds size / 2 + 1 bins, so twice one less than that is the transform length. A clip
    // of 4410 frames at 44100 Hz is padded to 8192, has 4097 bins, and each is about 5.4 Hz wide.
    const double binHz = c.sampleRate / (2.0 * static_cast<double>(power.size() - 1));
    double high = 0, total = 0;
    for (std::size_t k = 0; k < power.size(); ++k) {
        total += power[k];
        if (static_cast<double>(k) * binHz > hz) high += power[k];
    }
    // A silent clip has no energy to share out and gives 0.
    return total > 0 ? high / total : 0;
}

// Wraps voice objects in the smallest effect document. top goes in ahead of the voices, so text
// passed there must end with a comma: a top of "seed": 4, gives {"seed": 4,"voices": [...]}.
// voices may hold several objects separated by commas.
SoundClip effect(const std::string& voices, const std::string& top = "") {
    return eng::synth::synthesizeEffect("{" + top + R"("voices": [)" + voices + "]}", "voice/test");
}

// --- the game's own sounds -----------------------------------------------------------------

// Where each clip sits in the mix. It names every clip the game ships (checked below), so a
// new sound cannot slip past these checks.
enum class Role { effect, music, bed };
// The role picks the checks a clip faces: effects must not loop and must be louder than the music,
// while music and beds must loop without a seam. The bright flag adds the test of energy near the
// top of the band.
struct Placed {
    const char* name;
    Role role;
    bool bright;  // high square blips, where partials past Nyquist would fold back
};
// Names here lack the voice/ prefix, which the lookups add. The number of rows is compared with
// the number of clips loaded, so adding, removing or renaming a sound file needs a matching change
// here.
const Placed kMix[] = {
    {"click", Role::effect, true},           {"card", Role::effect, false},
    {"drawStartSkill", Role::effect, false}, {"gold", Role::effect, true},
    {"addWall", Role::effect, false},        {"electricHit", Role::effect, false},
    {"lightBall", Role::effect, false},      {"killAll", Role::effect, false},
    {"fireHit", Role::effect, false},        {"mainBgm", Role::music, false},
    {"battleBgm", Role::music, false},       {"bossBgm", Role::music, false},
    {"sadanBgm", Role::music, false},        {"smallRain", Role::bed, false},
    {"bigRain", Role::bed, false},           {"smallWind", Role::bed, false},
    {"bigWind", Role::bed, false},
    {"hitBlow", Role::effect, false},        {"hitFire", Role::effect, false},
    {"hitShock", Role::effect, false},       {"hitIce", Role::effect, true},
    {"hitGuard", Role::effect, true},        {"statueHit", Role::effect, false},
};
std::vector<std::string> named(Role role) {
    std::vector<std::string> out;
    for (const Placed& p : kMix)
        if (p.role == role) out.emplace_back(p.name);
    return out;
}

// Holds one library for the whole suite, so the shipped sounds are synthesised once and not again
// for each test. The tests just read from it, which keeps them independent of the order they run
// in.
class AuthoredSounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        library = new eng::SoundLibrary();
        library->loadAll(eng::Assets(build::assetsDir));
    }
    static void TearDownTestSuite() {
        delete library;
        // Cleared so that no stale address is left behind once the suite has ended.
        library = nullptr;
    }
    // A missing clip is recorded as a failure here and comes back as null without ending the test.
    // Callers therefore check the pointer before using it and go on to the next name.
    static std::shared_ptr<const SoundClip> get(const std::string& name) {
        auto clip = library->find("voice/" + name);
        EXPECT_TRUE(clip) << "voice/" << name << " was not made";
        return clip;
    }
    static eng::SoundLibrary* library;
};
eng::SoundLibrary* AuthoredSounds::library = nullptr;

TEST_F(AuthoredSounds, EveryFileSynthesisesIntoASensibleClip) {
    // The streamed front() is evaluated only when the check fails, which is exactly when the list
    // has an entry to show.
    EXPECT_TRUE(library->faults().empty()) << library->faults().front();
    for (const auto& clip : library->clips()) {
        SCOPED_TRACE(clip->name);
        // Searching backwards from position 0 can match nowhere but at the start, so this is a
        // prefix test.
        EXPECT_EQ(clip->name.rfind("voice/", 0), 0u);
        // Ends the test at an empty clip, because the peak and loudness checks below would say
        // nothing useful about it.
        ASSERT_FALSE(clip->samples.empty());
        EXPECT_TRUE(clip->sampleRate == 44100 || clip->sampleRate == 22050);
        EXPECT_TRUE(std::all_of(clip->samples.begin(), clip->samples.end(), [](float s) {
            return std::isfinite(s) && s >= -1.0f && s <= 1.0f;
        }));
        EXPECT_GT(clip->peak(), 0.1f);
        // Sound all through: no clip is mostly silence.
        EXPECT_GT(rms(clip->samples, 0, clip->samples.size()), 0.01);
    }
    // From here the clips are taken by role, since the limits on length and looping differ:
    // effects stay under two seconds, tunes run from half a minute to a minute, and beds last at
    // least five seconds.
    for (const std::string& name : named(Role::effect))
        if (auto c = get(name)) {
            EXPECT_FALSE(c->loops) << name;
            EXPECT_LT(c->seconds(), 2.0) << name << " is not short";
        }
    for (const std::string& name : named(Role::music))
        if (auto c = get(name)) {
            EXPECT_TRUE(c->loops) << name;
            EXPECT_GE(c->seconds(), 30.0) << name;
            EXPECT_LE(c->seconds(), 60.0) << name;
        }
    for (const std::string& name : named(Role::bed))
        if (auto c = get(name)) {
            EXPECT_TRUE(c->loops) << name;
            EXPECT_GE(c->seconds(), 5.0) << name;
        }
}

// Every effect's loud part is at least this many times the loudest tune's RMS (+3.5 dB), so a
// hit, a click or a coin is heard over any music.
constexpr double kOverMusic = 1.5;
// At most this share of a bright blip's energy lies in the top tenth of its band (-50 dB).
constexpr double kNearNyquist = 1e-5;

TEST_F(AuthoredSounds, EveryClipHasItsPlaceInTheMix) {
    // Equal counts, together with a row for each clip, rule out leftover rows for sounds that no
    // longer exist as long as clip names are unique.
    EXPECT_EQ(std::size(kMix), library->clips().size());
    for (const auto& clip : library->clips())
        EXPECT_TRUE(std::any_of(
            std::begin(kMix), std::end(kMix),
            [&](const Placed& p) { return clip->name == "voice/" + std::string(p.name); }))
            << clip->name << " has no place in the mix table";

    // A tune is measured over its full length, whereas an effect is measured by its loud slices
    // alone. The loudest tune sets the level for them all, so changing one song can make effects
    // fail that were not touched.
    double loudestMusic = 0;
    for (const Placed& p : kMix)
        if (auto c = p.role == Role::music ? get(p.name) : nullptr)
            loudestMusic = std::max(loudestMusic, rms(c->samples, 0, c->frames()));
    // With silent or missing music the reference would be near zero and the loudness check on
    // effects would pass for nothing.
    ASSERT_GT(loudestMusic, 0.01);

    for (const Placed& p : kMix) {
        SCOPED_TRACE(p.name);
        auto c = get(p.name);
        // get() has already recorded the failure, so the remaining rows can still be checked.
        if (!c) continue;
        // Nothing clips: no sample reaches full scale, in the floats or in what the device gets.
        EXPECT_LT(c->peak(), 1.0f);
        // The 16-bit form is checked as well because scaling and rounding could push a sample to
        // an end of the range even where the float stays below 1.
        const auto pcm = c->pcm16();
        EXPECT_EQ(std::count_if(pcm.begin(), pcm.end(),
                                [](std::int16_t v) { return v == 32767 || v == -32768; }),
                  0);
        EXPECT_EQ(c->loops, p.role != Role::effect);
        if (c->loops) {
            // The seam is no jump: the step from the last sample to the first is no larger than
            // a typical (RMS) step inside the loop, and the slope bends there no more than it
            // typically does from one sample to the next.
            const auto& s = c->samples;
            const std::size_t n = s.size();
            // Reads the clip as a ring: at(-1) is the last sample and at(-2) the one before it. n
            // is added before the remainder is taken because the remainder of a negative number is
            // negative in C++; with n of 100, -1 becomes 99.
            auto at = [&](std::ptrdiff_t i) {
                return static_cast<double>(s[static_cast<std::size_t>(
                    (i + static_cast<std::ptrdiff_t>(n)) % static_cast<std::ptrdiff_t>(n))]);
            };
            double steps = 0, bends = 0;
            // Starts at 2 so that the sample two back exists. Both sums therefore have n - 2
            // terms, which is the divisor below.
            for (std::size_t i = 2; i < n; ++i) {
                steps += std::pow(s[i] - s[i - 1], 2);
                bends += std::pow(static_cast<double>(s[i]) - 2.0 * s[i - 1] + s[i - 2], 2);
            }
            const double typicalStep = std::sqrt(steps / static_cast<double>(n - 2));
            const double typicalBend = std::sqrt(bends / static_cast<double>(n - 2));
            // The first check is the step across the seam and the other two are second
            // differences, centred on the last sample and on the first. A second difference is
            // zero on a straight line (1, 2, 3) and grows at a corner (1, 2, 1 gives -2), so it
            // catches a kink even where the levels meet.
            EXPECT_LE(std::fabs(at(0) - at(-1)), typicalStep);
            EXPECT_LE(std::fabs(at(0) - 2 * at(-1) + at(-2)), typicalBend);
            EXPECT_LE(std::fabs(at(1) - 2 * at(0) + at(-1)), typicalBend);
        } else {
            EXPECT_GE(loudRms(*c), kOverMusic * loudestMusic);
        }
        if (p.bright) {
            // At 44100 Hz the limit is 0.9 * 22050, or 19845 Hz. Partials that were folded back
            // from just beyond half the sample rate would land in this top tenth.
            EXPECT_LT(shareAbove(*c, 0.9 * c->sampleRate / 2), kNearNyquist);
        }
    }
}

TEST_F(AuthoredSounds, LoopsHaveNoSeam) {
    // This judges the seam by the largest step in the clip and by 2 ms averages, while the mix
    // test judges it by typical steps and bends. A clip can pass one and fail the other.
    for (const std::string& name : named(Role::music))
        if (auto c = get(name)) expectSeamless(*c);
    for (const std::string& name : named(Role::bed))
        if (auto c = get(name)) expectSeamless(*c);
}

TEST_F(AuthoredSounds, EffectsAreDistinct) {
    // A rough fingerprint: length, and loudness and brightness over eight slices. Two names
    // with near-equal fingerprints are one sound twice (a copied file).
    struct Print {
        std::string name;
        double seconds;
        std::vector<double> values;
    };
    std::vector<Print> prints;
    for (const std::string& name : named(Role::effect)) {
        auto c = get(name);
        if (!c) continue;
        Print p{name, c->seconds(), {}};
        // Up to seven samples at the end fall outside the eight slices.
        const std::size_t slice = c->samples.size() / 8;
        for (std::size_t k = 0; k < 8; ++k) {
            // Dividing by the peak removes the overall level, so a copy of a sound at another
            // volume still gives the same print. The crossings below are divided by the slice
            // length for a similar reason: sounds of differing length can then be compared.
            p.values.push_back(rms(c->samples, k * slice, (k + 1) * slice) / c->peak());
            p.values.push_back(zeroCrossings(c->samples, k * slice, (k + 1) * slice) /
                               static_cast<double>(slice));
        }
        prints.push_back(p);
    }
    // j starts past i, so a pair is compared once and no sound is compared with itself.
    for (std::size_t i = 0; i < prints.size(); ++i)
        for (std::size_t j = i + 1; j < prints.size(); ++j) {
            double distance = 0;
            for (std::size_t k = 0; k < prints[i].values.size(); ++k)
                distance += std::fabs(prints[i].values[k] - prints[j].values[k]);
            // Both conditions must hold for a failure. Sounds whose lengths differ by 50 ms or
            // more count as distinct however alike their prints are.
            const bool sameLength = std::fabs(prints[i].seconds - prints[j].seconds) < 0.05;
            // A print has sixteen values, two for each slice, so a total below 0.5 means they
            // differ by about 0.03 on average.
            EXPECT_FALSE(sameLength && distance < 0.5)
                << prints[i].name << " and " << prints[j].name;
        }
}

// --- synthesis -------------------------------------------------------------------------------

std::string readAsset(const std::string& path) {
    // Opened as binary so the text matches the file byte for byte, which matters where it becomes
    // part of a cache key. A file that cannot be opened gives an empty string, so callers that
    // depend on the content have to check for that.
    std::ifstream in(std::string(build::assetsDir) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Synthesis, SameFileGivesTheSameSamples) {
    const std::string song = readAsset("music/bossBgm.json");
    const std::string bed = readAsset("sound/bigWind.json");
    ASSERT_FALSE(song.empty());
    ASSERT_FALSE(bed.empty());
    // The two calls use different names on purpose: the samples must follow from the text alone,
    // not from what the clip is called.
    EXPECT_EQ(eng::synth::synthesizeSong(song, "a").samples,
              eng::synth::synthesizeSong(song, "b").samples);
    EXPECT_EQ(eng::synth::synthesizeEffect(bed, "a").samples,
              eng::synth::synthesizeEffect(bed, "b").samples);
    // And the seed is what the noise follows.
    const std::string noise = R"({"wave": "noise", "frequency": 44100,
        "envelope": {"sustain": 0.05}})";
    // Equal seeds must repeat the noise exactly, and the next line makes sure the seed is really
    // used, since a synthesiser that ignored it would pass this one too.
    EXPECT_EQ(effect(noise, R"("seed": 4,)").samples, effect(noise, R"("seed": 4,)").samples);
    EXPECT_NE(effect(noise, R"("seed": 4,)").samples, effect(noise, R"("seed": 5,)").samples);
}

TEST(Synthesis, ParametersShowInTheSamples) {
    // Half a second at a steady level, which makes 22050 frames at the default 44100 Hz. A quarter
    // of such a clip is an eighth of a second.
    const std::string sustain = R"("envelope": {"sustain": 0.5})";
    struct Case {
        const char* what;
        std::string voice;
        std::function<void(const SoundClip&)> check;
    };
    // A row names the parameter, gives a voice that uses it, and checks the trace it leaves in the
    // samples. The thresholds are loose enough for band-limited edges yet would fail if the field
    // were ignored.
    const Case cases[] = {
        // 441 Hz for half a second: 220.5 cycles, two zero crossings each.
        {"square", R"({"wave": "square", "frequency": 441, )" + sustain + "}",
         [](const SoundClip& c) {
             EXPECT_NEAR(zeroCrossings(c.samples, 0, c.frames()), 441, 4);
             // Flat top (a sine is at 0.71); a band-limited edge overshoots a little.
             EXPECT_GT(rms(c.samples, 0, c.frames()) / c.peak(), 0.85);
         }},
        {"narrow square", R"({"wave": "square", "duty": 0.125, "frequency": 441, )" + sustain + "}",
         [](const SoundClip& c) {
             // The share of samples above zero is the duty cycle itself, an eighth of each period
             // here.
             const auto high =
                 std::count_if(c.samples.begin(), c.samples.end(), [](float s) { return s > 0; });
             EXPECT_NEAR(static_cast<double>(high) / static_cast<double>(c.frames()), 0.125, 0.03);
             // A pulse that is high an eighth of the time averages zero only if its high level is
             // seven times as far from zero as its low one: 1/8 * 7 equals 7/8 * 1.
             EXPECT_LT(std::fabs(mean(c.samples)), 0.01);  // centred, not lopsided
         }},
        {"triangle", R"({"wave": "triangle", "frequency": 441, )" + sustain + "}",
         [](const SoundClip& c) {
             EXPECT_NEAR(zeroCrossings(c.samples, 0, c.frames()), 441, 4);
             // The RMS of a triangle is its peak divided by the square root of 3, about 0.58,
             // which tells it from a sine at 0.71 and a square near 1.
             EXPECT_NEAR(rms(c.samples, 0, c.frames()) / c.peak(), 1 / std::sqrt(3.0), 0.03);
         }},
        {"saw", R"({"wave": "saw", "frequency": 441, )" + sustain + "}",
         [](const SoundClip& c) {
             EXPECT_NEAR(zeroCrossings(c.samples, 0, c.frames()), 441, 4);
             // A ramp's RMS, less a little for the overshoot of its band-limited drop.
             EXPECT_NEAR(rms(c.samples, 0, c.frames()) / c.peak(), 1 / std::sqrt(3.0), 0.08);
             // Slow rise, sudden fall: more big downward steps than upward ones (the drop's
             // ringing climbs back in steps under a quarter of the peak).
             int down = 0, up = 0;
             // At 441 Hz a cycle has 100 samples, so the rising ramp climbs by about a fiftieth of
             // the peak per sample and stays far below this threshold. The drop crosses nearly
             // twice the peak within a few samples and goes well past it.
             const float big = 0.25f * c.peak();
             for (std::size_t i = 1; i < c.frames(); ++i) {
                 const float d = c.samples[i] - c.samples[i - 1];
                 down += d < -big;
                 up += d > big;
             }
             // The added 1 keeps the check meaningful when there are no big upward steps: at least
             // eleven downward ones are then required, out of about 220 cycles.
             EXPECT_GT(down, 10 * (up + 1));
         }},
        {"sine", R"({"wave": "sine", "frequency": 441, )" + sustain + "}",
         [](const SoundClip& c) {
             EXPECT_NEAR(zeroCrossings(c.samples, 0, c.frames()), 441, 4);
             EXPECT_NEAR(rms(c.samples, 0, c.frames()) / c.peak(), 1 / std::sqrt(2.0), 0.02);
         }},
        {"noise", R"({"wave": "noise", "frequency": 44100, )" + sustain + "}",
         [](const SoundClip& c) {
             // Unrelated random samples change sign about half the time, so a third of the frames
             // is a low bar for noise but far above what a pitched tone such as 441 Hz would
             // reach.
             EXPECT_GT(zeroCrossings(c.samples, 0, c.frames()), static_cast<int>(c.frames() / 3));
             EXPECT_LT(std::fabs(mean(c.samples)), 0.01);
         }},
        {"slide up", R"({"wave": "square", "frequency": 441, "slide": 24, )" + sustain + "}",
         [](const SoundClip& c) {
             // Counts over equal quarters stand for average pitch, so a rising slide shows as more
             // crossings at the end. The factor is modest because each quarter averages over a
             // stretch of the slide.
             EXPECT_GT(quarterCrossings(c, 3), 1.4 * quarterCrossings(c, 0));
         }},
        {"slide down", R"({"wave": "square", "frequency": 441, "slide": -24, )" + sustain + "}",
         [](const SoundClip& c) {
             EXPECT_LT(quarterCrossings(c, 3), 0.7 * quarterCrossings(c, 0));
         }},
        {"slide that turns",
         R"({"wave": "square", "frequency": 441, "slide": 96, "slideAccel": -384, )" + sustain +
             "}",
         [](const SoundClip& c) {
             // Up for a quarter second, then back down to where it began.
             EXPECT_GT(quarterCrossings(c, 1), 1.25 * quarterCrossings(c, 0));
             // A rate of 96 that falls by 384 each second reaches zero at 96 / 384 = 0.25 s. By
             // 0.5 s the change has cancelled out, as 96 * 0.5 - 384 * 0.25 / 2 = 0, so the first
             // two quarters climb and the last two fall.
             EXPECT_LT(quarterCrossings(c, 3), 0.8 * quarterCrossings(c, 2));
         }},
        {"pitch jump",
         R"({"wave": "square", "frequency": 441, )" + sustain +
             R"(, "arpeggio": {"step": 0.25, "semitones": [0, 12], "loop": false}})",
         [](const SoundClip& c) {
             // The step of 0.25 s splits the half-second clip down the middle, and twelve
             // semitones are an octave, which doubles the frequency. The halves are therefore
             // expected in the ratio 2.
             const double first = quarterCrossings(c, 0) + quarterCrossings(c, 1);
             const double second = quarterCrossings(c, 2) + quarterCrossings(c, 3);
             EXPECT_NEAR(second / first, 2.0, 0.05);
         }},
        {"low-pass",
         R"({"wave": "noise", "frequency": 44100, "lowPass": {"cutoff": 500}, )" + sustain + "}",
         [](const SoundClip& c) {
             // Of 22050 frames at most 1101 may be crossings. A signal held to around 500 Hz
             // crosses zero about 500 times in half a second, whereas unfiltered noise does so
             // more than 7350 times in the row above.
             EXPECT_LT(zeroCrossings(c.samples, 0, c.frames()), static_cast<int>(c.frames() / 20));
         }},
        {"low-pass sweeping up",
         R"({"wave": "noise", "frequency": 44100, "lowPass": {"cutoff": 300, "sweep": 48}, )" +
             sustain + "}",
         [](const SoundClip& c) { EXPECT_GT(quarterCrossings(c, 3), 2 * quarterCrossings(c, 0)); }},
        {"high-pass",
         R"({"wave": "square", "frequency": 110, "highPass": {"cutoff": 4000}, )" + sustain + "}",
         [](const SoundClip& c) {
             // Only the edges of the square get through: short spikes, little body.
             EXPECT_LT(rms(c.samples, 0, c.frames()) / c.peak(), 0.3);
         }},
        {"attack",
         R"({"wave": "square", "frequency": 441, "envelope": {"attack": 0.2, "decay": 0.2}})",
         [](const SoundClip& c) {
             // Loudest where the attack ends, a fifth of a second in.
             const std::size_t w = 441;
             // Tracks the start of the loudest 10 ms slice. With the peak at 0.2 s, the slices on
             // either side of it start at 0.19 and 0.20, both inside the tolerance of 0.015.
             std::size_t loudest = 0;
             double best = 0;
             for (std::size_t at = 0; at + w <= c.frames(); at += w)
                 if (double r = rms(c.samples, at, at + w); r > best) best = r, loudest = at;
             EXPECT_NEAR(static_cast<double>(loudest) / c.sampleRate, 0.2, 0.015);
             // An envelope with an attack and a decay has to begin and end near zero, otherwise
             // the sound would click at its edges.
             EXPECT_LT(std::fabs(c.samples.front()), 0.01f);
             EXPECT_LT(std::fabs(c.samples.back()), 0.01f);
         }},
        {"punch",
         R"({"wave": "square", "frequency": 441, "envelope": {"sustain": 0.4, "punch": 1}})",
         [](const SoundClip& c) {
             // Starts at twice the level it settles to.
             EXPECT_GT(rms(c.samples, 0, c.frames() / 8),
                       1.5 * rms(c.samples, c.frames() * 7 / 8, c.frames()));
         }},
    };
    // The loudness rules are checked for all rows before the row's own check, so no parameter,
    // filter or envelope can escape the common level.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const SoundClip clip = effect(k.voice);
        ASSERT_FALSE(clip.samples.empty());
        // Made to the effects' loudness, its peaks held under the ceiling. Only a sound whose
        // spikes the limiter had to bend (its peak above the knee) comes out quieter.
        const double loudness = loudRms(clip);
        EXPECT_LE(clip.peak(), eng::synth::kEffectCeiling);
        EXPECT_LT(loudness, 1.05 * eng::synth::kEffectLoudness);
        if (clip.peak() < eng::synth::kEffectKnee) {
            EXPECT_GT(loudness, 0.95 * eng::synth::kEffectLoudness);
        } else {
            // A sound bent by the limiter may end up at half the target, 6 dB down, but no lower.
            EXPECT_GT(loudness, 0.5 * eng::synth::kEffectLoudness);
        }
        k.check(clip);
    }
}

TEST(Synthesis, HighNotesDoNotFoldBack) {
    // A steady bright tone: every partial the synthesiser cannot keep under Nyquist must be
    // gone, not folded back as a whine between the harmonics. So nearly all the energy lies on
    // multiples of the pitch.
    struct Case {
        const char* wave;
        double duty;
        double hz;
    };
    const Case cases[] = {
        {"square", 0.5, 987.77}, {"square", 0.25, 1760}, {"square", 0.125, 2637},
        {"square", 0.5, 3520},   {"saw", 0, 1760},       {"saw", 0, 4186},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.wave) + " " + std::to_string(k.hz));
        // A duty of 0 stands for a wave that has none, and the field is then left out of the text.
        const std::string duty = k.duty > 0 ? R"("duty": )" + std::to_string(k.duty) + ", " : "";
        const SoundClip c =
            effect(std::string(R"({"wave": ")") + k.wave + R"(", )" + duty + R"("frequency": )" +
                   std::to_string(k.hz) + R"(, "envelope": {"sustain": 0.5}})");
        // Already a power of two, so the spectrum has no padding and a bin is 44100 / 16384, about
        // 2.7 Hz.
        const std::size_t count = 16384;
        ASSERT_GT(c.frames(), count + 2000);
        // Taken from the middle: with 22050 frames the block begins at 2833 and ends as far from
        // the end. The start and stop of the tone contain energy at many frequencies and would
        // otherwise count as fold-back.
        const auto power = powerSpectrum(c.samples, (c.frames() - count) / 2, count, true);
        const double binHz = c.sampleRate / static_cast<double>(count);
        double between = 0, total = 0;
        for (std::size_t b = 0; b < power.size(); ++b) {
            const double hz = static_cast<double>(b) * binHz;
            total += power[b];
            // Finds the nearest multiple of the pitch and counts the bin if it is over 40 Hz away.
            // The 13th harmonic of 1760 Hz is 22880 Hz, which would fold back to 44100 - 22880 =
            // 21220 Hz. The nearest multiple is 21120, 100 Hz off, so that energy counts as
            // between.
            if (std::fabs(hz - std::round(hz / k.hz) * k.hz) > 40) between += power[b];
        }
        EXPECT_LT(between / total, 1e-5);  // -50 dB
    }
}

TEST(Synthesis, LengthFollowsEnvelopeDelayAndRepeats) {
    struct Case {
        std::string voice;
        std::string top;
        double seconds;
        int rate;
    };
    // The expected length is the sum of the envelope's stages plus the delay: 0.01 + 0.1 + 0.2 =
    // 0.31, and 0.05 + 0.1 + 0.2 + 0.15 = 0.5. The repeat count is the number of plays after the
    // first, so two at 0.2 s intervals give 0.1 + 2 * 0.2 = 0.5.
    const Case cases[] = {
        {R"("envelope": {"attack": 0.01, "sustain": 0.1, "decay": 0.2})", "", 0.31, 44100},
        {R"("envelope": {"attack": 0.01, "sustain": 0.1, "decay": 0.2})", R"("sampleRate": 22050,)",
         0.31, 22050},
        {R"("envelope": {"decay": 0.25})", "", 0.25, 44100},
        {R"("envelope": {"attack": 0.05, "decay": 0.1, "sustainLevel": 0.5, "sustain": 0.2, "release": 0.15})",
         "", 0.5, 44100},
        {R"("envelope": {"sustain": 0.1}, "delay": 0.05)", "", 0.15, 44100},
        {R"("envelope": {"sustain": 0.1})", R"("repeat": {"count": 2, "interval": 0.2},)", 0.5,
         44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voice + " " + c.top);
        const SoundClip clip =
            effect(R"({"wave": "square", "frequency": 440, )" + c.voice + "}", c.top);
        EXPECT_EQ(clip.sampleRate, c.rate);
        // Rounded because the product of seconds and rate may fall just below a whole number, and
        // truncation would then lose a frame.
        EXPECT_EQ(clip.frames(), static_cast<std::size_t>(std::llround(c.seconds * c.rate)));
    }
    // Layered voices: as long as the longer one, and both heard.
    const SoundClip layered =
        effect(R"({"wave": "sine", "frequency": 440, "envelope": {"sustain": 0.2}},
                                       {"wave": "sine", "frequency": 880, "envelope": {"sustain": 0.1}, "delay": 0.3})");
    // The second voice starts at 0.3 s and lasts 0.1 s, so it ends after the first and sets the
    // length at 0.4 s.
    EXPECT_EQ(layered.frames(), static_cast<std::size_t>(0.4 * 44100));
    // In its 0.2 s the first voice makes 440 * 0.2 = 88 cycles, or 176 crossings. The second, from
    // frame 13230 at 0.3 s, makes 880 * 0.1 = 88 cycles as well, so both ranges expect the same
    // count.
    EXPECT_NEAR(zeroCrossings(layered.samples, 0, 8820), 176, 3);
    EXPECT_NEAR(zeroCrossings(layered.samples, 13230, 17640), 176, 3);
}

TEST(Synthesis, LoopsRunOnAcrossTheirSeam) {
    // A tone with a fractional number of cycles in the loop: cut plainly, its end and start
    // would not meet.
    const SoundClip bed = effect(R"({"wave": "sine", "frequency": 440.37})",
                                 R"("loop": {"length": 1, "crossfade": 0.1},)");
    EXPECT_TRUE(bed.loops);
    // The length is exactly one second: the crossfade must not lengthen or shorten the loop.
    EXPECT_EQ(bed.frames(), 44100u);
    expectSeamless(bed);

    // A song whose last note rings past the end of the loop: its tail sounds at the start.
    const SoundClip song = eng::synth::synthesizeSong(R"({
        "tempo": 120,
        "channels": {"lead": {"wave": "triangle", "envelope": {"attack": 0.01, "release": 0.8}}},
        "patterns": {"A": {"lead": "- 2 - 4 C4 4"}},
        "order": ["A"]})",
                                                      "voice/song");
    EXPECT_TRUE(song.loops);
    // The pattern has rests of 2 beats and 1 beat and a note of 1 beat. Four beats at 120 a minute
    // last 2 s, which at the song's rate of 22050 Hz gives the frames expected here.
    EXPECT_EQ(song.frames(), static_cast<std::size_t>(2 * 22050));
    // The note ends with the loop at 2 s and its release of 0.8 s goes on past that point. Those
    // samples have to be added to the start of the loop, of which the first 0.1 s is measured.
    EXPECT_GT(rms(song.samples, 0, 2205), 0.05);  // the tail, in what is otherwise a rest
    expectSeamless(song);
}

TEST(Synthesis, NoteNotation) {
    using eng::synth::parseNotes;
    struct Case {
        const char* text;
        std::vector<int> midi;
        std::vector<double> beats;    // start of each note
        std::vector<double> lengths;  // of each note
        double total;
    };
    // A beat is a quarter note, so a length of n lasts 4 / n beats: 8 is 0.5 and 1 is 4. A dot
    // multiplies by 1.5 (16. is 0.375) and t by two thirds (8t is 1/3). ~ lengthens the note or
    // rest before it, a bar line takes no time, and brackets repeat their content and may be
    // nested. B#3 is one above B3 and so the same key as C4, 60.
    const Case cases[] = {
        {"C4 4 D4 8 E4 8", {60, 62, 64}, {0, 1, 1.5}, {1, 0.5, 0.5}, 2},
        {"A4 4. - 8 A4 2", {69, 69}, {0, 2}, {1.5, 2}, 4},
        {"C4 8t C4 8t C4 8t | G4 1",
         {60, 60, 60, 67},
         {0, 1.0 / 3, 2.0 / 3, 1},
         {1.0 / 3, 1.0 / 3, 1.0 / 3, 4},
         5},
        {"C4 4 ~ 4 ~ 8 D4 16", {60, 62}, {0, 2.5}, {2.5, 0.25}, 2.75},
        {"- 4 ~ 4 C4 4", {60}, {2}, {1}, 3},
        {"[C4 8 G4 8]x3",
         {60, 67, 60, 67, 60, 67},
         {0, 0.5, 1, 1.5, 2, 2.5},
         {0.5, 0.5, 0.5, 0.5, 0.5, 0.5},
         3},
        {"[[C4 16]x2 D4 8]x2",
         {60, 60, 62, 60, 60, 62},
         {0, 0.25, 0.5, 1, 1.25, 1.5},
         {0.25, 0.25, 0.5, 0.25, 0.25, 0.5},
         2},
        {"Bb2 2 F#3 2 Db4 32 B#3 16.",
         {46, 54, 61, 60},
         {0, 2, 4, 4.125},
         {2, 2, 0.125, 0.375},
         4.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<eng::synth::Note> notes = parseNotes(c.text, {});
        ASSERT_FALSE(notes.empty());
        // The parser adds a last entry after the real notes whose beat is the total length. It is
        // checked and then removed, so that the rest of the list lines up with the expected notes.
        EXPECT_NEAR(notes.back().beat, c.total, 1e-9);
        notes.pop_back();
        ASSERT_EQ(notes.size(), c.midi.size());
        for (std::size_t i = 0; i < notes.size(); ++i) {
            EXPECT_EQ(notes[i].midi, c.midi[i]) << i;
            EXPECT_NEAR(notes[i].beat, c.beats[i], 1e-9) << i;
            EXPECT_NEAR(notes[i].beats, c.lengths[i], 1e-9) << i;
        }
    }
    const auto chord = parseNotes("A3+3+7 2", {});
    // Chord members are offsets from the written note, and the note itself comes first as 0.
    EXPECT_EQ(chord.front().chord, (std::vector<double>{0, 3, 7}));

    const auto drums = parseNotes("k 8 s 8 - 4 k 2", {"k", "s"});
    // Three hits and the closing entry; the rest makes no entry of its own. The names passed in
    // are the kit, and a hit is an index into them, so k is 0 and s is 1.
    ASSERT_EQ(drums.size(), 4u);
    EXPECT_EQ(drums[0].hit, 0);
    EXPECT_EQ(drums[1].hit, 1);
    EXPECT_EQ(drums[2].hit, 0);
    // The two eighths and the quarter rest add up to 0.5 + 0.5 + 1 = 2 beats.
    EXPECT_EQ(drums[2].beat, 2);

    // The rejected texts include a note without a length, a length of 3, an unknown or lower-case
    // letter, a note too high, unmatched brackets, a repeat of zero, a chord offset that is no
    // number, and a drum name where no kit was given.
    const char* const faults[] = {"C4",    "C4 3",    "C4 4 H4 4", "c4 4",   "C9 4",
                                  "[C4 4", "C4 4]x2", "[C4 4]x0",  "C4+x 4", "k 4"};
    for (const char* text : faults)
        EXPECT_THROW(parseNotes(text, {}), std::invalid_argument) << text;
    EXPECT_THROW(parseNotes("k 4 x 4", {"k"}), std::invalid_argument);
}

TEST(Synthesis, SongsTransposeAndCheckTheirPatterns) {
    const eng::synth::Song song = eng::synth::parseSong(nlohmann::json::parse(R"({
        "tempo": 100,
        "channels": {
            "lead": {"wave": "square", "envelope": {"decay": 0.1, "release": 0.1}},
            "drums": {"kit": {"k": {"wave": "noise", "frequency": 8000, "envelope": {"decay": 0.1}}}}},
        "patterns": {"A": {"lead": "C4 2 E4 2", "drums": "k 2 k 2"}, "B": {"lead": "G4 1"}},
        "order": ["A", "B", "A+2", "A-12"]})"));
    // Each of the four entries in the order lasts 4 beats, since B's one whole note is as long as
    // A's two halves.
    EXPECT_EQ(song.beats, 16);
    // The channel is looked up by name, so the test does not depend on the order in which the
    // parser stores channels. The result is used without a check and relies on the text above
    // defining that channel.
    const auto& lead = *std::find_if(song.channels.begin(), song.channels.end(),
                                     [](auto& c) { return c.name == "lead"; });
    std::vector<int> midi;
    std::vector<double> beats;
    for (const auto& n : lead.notes) midi.push_back(n.midi), beats.push_back(n.beat);
    // A gives 60 and 64, B gives 67, A+2 raises the pair to 62 and 66, and A-12 lowers it an
    // octave to 48 and 52. The closing entry that parseNotes returns is not among a channel's
    // notes.
    EXPECT_EQ(midi, (std::vector<int>{60, 64, 67, 62, 66, 48, 52}));
    EXPECT_EQ(beats, (std::vector<double>{0, 2, 4, 8, 10, 12, 14}));
    const auto& drums = *std::find_if(song.channels.begin(), song.channels.end(),
                                      [](auto& c) { return c.drums(); });
    // A appears three times with two hits each.
    EXPECT_EQ(drums.notes.size(), 6u);  // B has no drums; drums do not transpose
}

// --- faulty files ----------------------------------------------------------------------------

TEST(SoundLibraryFaults, BadFilesAreReportedOnceWithTheFieldAndSkipped) {
    // This voice and the song head below are valid on their own, so a row built from them fails
    // for the one fault it adds. The head ends in a comma, ready for the patterns that follow.
    const std::string voice = R"({"wave": "square", "frequency": 440, "envelope": {"decay": 0.1}})";
    const std::string song = R"("tempo": 120,
        "channels": {"lead": {"wave": "square", "envelope": {"decay": 0.1, "release": 0.1}},
                     "bass": {"wave": "triangle", "envelope": {"decay": 0.1, "release": 0.1}},
                     "drums": {"kit": {"k": )" +
                             voice + R"(}}},)";
    struct Case {
        std::string file;
        std::string text;
        std::string expected;  // what the report says after the file name
    };
    // The expected text begins with the path to the faulty field, with list positions counted from
    // 0. Text that is not JSON has no such path. In the uneven song the lead lasts 4 + 1 = 5 beats
    // against the bass's 2 + 2 = 4.
    const Case cases[] = {
        {"sound/wrongType", R"({"volume": "loud", "voices": [)" + voice + "]}",
         "/volume: expected a number, got a string"},
        {"sound/unknownWave",
         R"({"voices": [{"wave": "sqare", "frequency": 440, "envelope": {"decay": 0.1}}]})",
         "/voices/0/wave: unknown waveform 'sqare'"},
        {"sound/missingEnvelope", R"({"voices": [{"wave": "square", "frequency": 440}]})",
         "/voices/0/envelope: missing field"},
        {"sound/misspelt",
         R"({"voices": [{"wave": "square", "frequency": 440, "envelope": {"atack": 0.1}}]})",
         "/voices/0/envelope/atack: unknown field"},
        {"sound/badRate", R"({"sampleRate": 48000, "voices": [)" + voice + "]}",
         "/sampleRate: must be 44100 or 22050"},
        {"sound/tooLoud", R"({"volume": 1.5, "voices": [)" + voice + "]}",
         "/volume: must be from 0.01 to 1"},
        {"sound/bedWithEnvelope", R"({"loop": {"length": 2}, "voices": [)" + voice + "]}",
         "/voices/0/envelope: a looping sound has no envelope"},
        {"sound/notJson", R"({"voices": [)", "not valid JSON"},
        {"music/badNote",
         "{" + song + R"("patterns": {"A": {"lead": "C4 4 H4 4"}}, "order": ["A"]})",
         "/patterns/A/lead: 'H4' is not a note"},
        {"music/uneven",
         "{" + song +
             R"("patterns": {"A": {"bass": "C2 2 G2 2", "lead": "C4 1 C4 4"}}, "order": ["A"]})",
         "/patterns/A/lead: lasts 5 beats but /patterns/A/bass lasts 4"},
        {"music/badOrder",
         "{" + song + R"("patterns": {"A": {"lead": "C4 1"}}, "order": ["A", "B"]})",
         "/order/1: no pattern named 'B'"},
        {"music/badHit", "{" + song + R"("patterns": {"A": {"drums": "k 4 x 4"}}, "order": ["A"]})",
         "/patterns/A/drums: 'x' is not a hit of this channel's kit"},
        {"music/pitchedInstrument",
         R"({"tempo": 120, "channels": {"lead": )" + voice +
             R"(}, "patterns": {"A": {"lead": "C4 1"}}, "order": ["A"]})",
         "/channels/lead/frequency: a channel's pitch comes from its notes"},
    };
    test::TempDir dir;
    for (const Case& c : cases) dir.write(c.file + ".json", c.text);
    // One good file among the bad ones, in a subfolder, shows that loading continues past faults
    // and looks below the top folder.
    dir.write("sound/ui/good.json", R"({"voices": [)" + voice + "]}");
    const eng::Assets assets(dir.path());

    // The capture has to be in place before the first load, as the reports are made while loading.
    LogCapture log;
    eng::SoundLibrary library;
    // The result is the number of clips made, so just the good file counts.
    EXPECT_EQ(library.loadAll(assets), 1u);
    EXPECT_TRUE(library.find("voice/good"));
    EXPECT_EQ(library.faults().size(), std::size(cases));
    // Loading again (a second library, a reload) does not repeat the reports.
    eng::SoundLibrary again;
    // This is a separate library object, so the knowledge of what has been reported must outlive a
    // single library for the counts below to stay at one.
    again.loadAll(assets);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(library.find(eng::SoundLibrary::clipName(c.file)));
        EXPECT_EQ(log.count(c.file + ".json: " + c.expected), 1)
            << (log.lines.empty() ? "" : log.lines.front());
        // The check above wants the exact message; this one counts any line naming the file, so a
        // second report with different wording fails too.
        EXPECT_EQ(log.count(c.file + ".json"), 1);
    }
}

TEST(SoundLibraryFaults, NamesComeFromTheBaseNameAndMustBeUnique) {
    // The folders are dropped and the last part of the path is kept, so files in different folders
    // can end up with the same clip name.
    EXPECT_EQ(eng::SoundLibrary::clipName("sound/click"), "voice/click");
    EXPECT_EQ(eng::SoundLibrary::clipName("sound/ui/click"), "voice/click");
    EXPECT_EQ(eng::SoundLibrary::clipName("music/mainBgm"), "voice/mainBgm");

    test::TempDir dir;
    const std::string effectText =
        R"({"voices": [{"wave": "sine", "frequency": 440, "envelope": {"decay": 0.1}}]})";
    dir.write("sound/blip.json", effectText);
    dir.write("sound/ui/blip.json", effectText);
    LogCapture log;
    eng::SoundLibrary library;
    // The first file keeps the name and the second is skipped with a report, so a clash does not
    // replace a clip without notice.
    EXPECT_EQ(library.loadAll(eng::Assets(dir.path())), 1u);
    EXPECT_EQ(log.count("sound/ui/blip.json: another file already made 'voice/blip'"), 1);
}

// --- clips kept between starts --------------------------------------------------------------

// A game's sound folder of one song and one looping bed, and a cache folder beside it.
class SoundCacheKeeping : public ::testing::Test {
protected:
    test::TempDir assetsDir, cacheDir;
    // Built from cacheDir, so it must be declared after it: members are initialised in the order
    // they are declared.
    const eng::SoundCache cache{cacheDir.path() / "sound"};
    void SetUp() override {
        // The shipped files are copied into a temporary folder, which lets a test change one
        // without touching the real assets.
        assetsDir.write("music/bossBgm.json", readAsset("music/bossBgm.json"));
        assetsDir.write("sound/bigWind.json", readAsset("sound/bigWind.json"));
    }
    // Loads the two sounds into a new library, as a fresh start of the game would. A null cache
    // means everything is synthesised, and that result is the reference for the cached ones.
    eng::SoundLibrary load(const eng::SoundCache* with) {
        eng::SoundLibrary library;
        EXPECT_EQ(library.loadAll(eng::Assets(assetsDir.path()), with), 2u);
        return library;
    }
    static void expectSame(const eng::SoundLibrary& a, const eng::SoundLibrary& b) {
        // Stops here on unequal counts, because the loop indexes both lists by the size of the
        // first.
        ASSERT_EQ(a.clips().size(), b.clips().size());
        for (std::size_t i = 0; i < a.clips().size(); ++i) {
            const SoundClip& x = *a.clips()[i];
            const SoundClip& y = *b.clips()[i];
            SCOPED_TRACE(x.name);
            EXPECT_EQ(x.name, y.name);
            EXPECT_EQ(x.sampleRate, y.sampleRate);
            EXPECT_EQ(x.loops, y.loops);
            EXPECT_TRUE(x.samples == y.samples) << "the kept clip is the one synthesised, sample for sample";
        }
    }
    std::filesystem::path keptFile(const char* path, const char* name) {
        // The cache's file name is built from the clip name and a key made of the asset's path and
        // full text. The text is read from the shipped asset, not from the temporary copy, so the
        // path found is right only while that copy is unchanged.
        return cache.dir() / eng::SoundCache::fileName(name, std::string(path) + "\n" + readAsset(std::string(path) + ".json"));
    }
};

TEST_F(SoundCacheKeeping, ASecondStartTakesTheClipsAsTheyWereMade) {
    const eng::SoundLibrary fresh = load(nullptr);
    const eng::SoundLibrary first = load(&cache);
    // The cache folder begins empty, so this load synthesises both clips and leaves them behind
    // for the next one.
    EXPECT_EQ(first.fromCache(), 0u);
    EXPECT_TRUE(std::filesystem::exists(keptFile("music/bossBgm", "voice/bossBgm")));
    const eng::SoundLibrary second = load(&cache);
    EXPECT_EQ(second.fromCache(), 2u);
    // Compared with the library made without a cache, so a fault in either writing or reading back
    // would show.
    expectSame(fresh, second);
}

TEST_F(SoundCacheKeeping, AChangedFileIsMadeAfresh) {
    load(&cache);
    std::string text = readAsset("sound/bigWind.json");
    const auto volume = text.find(R"("volume": 0.7)");
    // The edit depends on this exact text being in the shipped file, so changing that volume there
    // means updating this test as well.
    ASSERT_NE(volume, std::string::npos);
    // 13 is the length of the text being replaced, quotes, colon and space included.
    text.replace(volume, 13, R"("volume": 0.5)");
    assetsDir.write("sound/bigWind.json", text);
    const eng::SoundLibrary again = load(&cache);
    EXPECT_EQ(again.fromCache(), 1u) << "only the unchanged song is kept";
    // The reference is loaded again because it must come from the edited file; one made before the
    // edit would hold the old volume.
    expectSame(load(nullptr), again);
}

// Whatever happened to a kept file, the clip that comes out is the synthesiser's, and the file is
// made whole again for the next start.
TEST_F(SoundCacheKeeping, ADamagedKeptFileIsMadeAgain) {
    const eng::SoundLibrary fresh = load(nullptr);
    struct Damage {
        const char* what;
        std::function<void(std::string&)> apply;
    };
    // The damages are of different kinds so that no single check can catch them all. Cutting or
    // emptying changes the size, the altered bytes leave the size as it was, and the extra byte
    // leaves the original content whole.
    const std::vector<Damage> damages = {
        {"cut short", [](std::string& b) { b.resize(b.size() / 2); }},
        {"empty", [](std::string& b) { b.clear(); }},
        {"a wrong mark", [](std::string& b) { b[0] = 'X'; }},
        {"a frame count out of bounds", [](std::string& b) { b[31] = '\x7f'; }},
        {"a byte too many", [](std::string& b) { b.push_back('!'); }},
    };
    const std::filesystem::path file = keptFile("music/bossBgm", "voice/bossBgm");
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // Fills the cache in the first round and finds it whole in later ones, so each round
        // starts from an undamaged file.
        load(&cache);
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Closed before the same path is opened again for writing.
        in.close();
        d.apply(bytes);
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the load below sees the complete damaged file.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        const eng::SoundLibrary again = load(&cache);
        EXPECT_EQ(again.fromCache(), 1u) << "only the bed was read";
        expectSame(fresh, again);
        // Two clips from the cache mean the previous load replaced the damaged file and did not
        // merely work around it.
        EXPECT_EQ(load(&cache).fromCache(), 2u) << "the damaged file was written anew";
    }
}

TEST_F(SoundCacheKeeping, AFolderThatCannotBeWrittenMakesTheClipsEveryStart) {
    // An ordinary file takes the place of a parent folder, so the cache's own folder cannot be
    // created beneath it.
    assetsDir.write("blocked", "a file where the cache's folder would be");
    const eng::SoundCache blocked(assetsDir.path() / "blocked" / "sound");
    LogCapture log;
    const eng::SoundLibrary library = load(&blocked);
    expectSame(load(nullptr), library);
    // Two clips could not be kept, yet the failure is reported once.
    EXPECT_EQ(log.count("sounds cannot be kept in"), 1);
    EXPECT_FALSE(eng::SoundCache({}).enabled());
}

// --- playback --------------------------------------------------------------------------------

std::shared_ptr<const SoundClip> silentClip(const std::string& name, double seconds,
                                            int rate = 44100) {
    auto clip = std::make_shared<SoundClip>();
    clip->name = name;
    clip->sampleRate = rate;
    // Despite the function's name the samples are a constant 0.25. The playback tests look at
    // voices and positions, not at the sound. Zero seconds gives a clip with no samples, which one
    // test relies on.
    clip->samples.assign(static_cast<std::size_t>(seconds * rate), 0.25f);
    return clip;
}

// Headless audio driven by a real scene, as the game runs it under --headless.
class Playback : public ::testing::Test {
protected:
    std::unique_ptr<AudioSystem> audio = eng::createNullAudio();  // outlives the scene
    eng::Scene scene{3};

    void SetUp() override {
        // Components find the output through the scene, so it is attached before a test creates
        // any source.
        eng::attachAudio(scene, *audio);
        // The lengths differ so that positions tell the clips apart: at 2.5 s songA has wrapped to
        // 0.5, while songB would still be in its first round.
        audio->addClip(silentClip("voice/blip", 0.1));
        audio->addClip(silentClip("voice/songA", 2.0, 22050));
        audio->addClip(silentClip("voice/songB", 3.0, 22050));
    }
    // Adds a source and fills in its fields. They are set after the component is added but before
    // the next frame, which is when playOnStart takes effect.
    AudioSource& source(eng::Node& node, const std::string& clip, bool loop, bool playOnStart) {
        auto& s = node.addComponent<AudioSource>();
        s.clip = clip;
        s.loop = loop;
        s.playOnStart = playOnStart;
        return s;
    }
    std::vector<std::string> playing() const {
        std::vector<std::string> out;
        for (const auto& v : audio->voices()) out.push_back(v.clip);
        return out;
    }
};

TEST_F(Playback, OneShotsLastTheirLengthInRealTime) {
    const auto id = audio->playOneShot("voice/blip", 2.0f);
    // An id of 0 means that nothing was started.
    ASSERT_NE(id, 0u);
    const auto info = audio->voice(id);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->volume, 2.0f);  // louder than made, on purpose
    EXPECT_FALSE(info->loop);
    // A paused game does not freeze its sounds.
    scene.clock().setTimeScale(0);
    test::runFrames(scene, 5);  // 0.083 s
    EXPECT_TRUE(audio->isPlaying(id));
    test::runFrames(scene, 2);  // 0.117 s
    EXPECT_FALSE(audio->isPlaying(id));
    // A finished voice must leave the list as well, not just report that it has stopped.
    EXPECT_TRUE(audio->voices().empty());
}

TEST_F(Playback, SourcePlaysLoopsChangesClipAndStops) {
    eng::Node& node = scene.createNode("music");
    AudioSource& music = source(node, "voice/songA", true, true);
    music.music = true;
    music.volume = 0.5f;
    EXPECT_FALSE(music.isPlaying());  // not before its start
    scene.frame(kFrame);
    ASSERT_TRUE(music.isPlaying());
    ASSERT_EQ(audio->voices().size(), 1u);
    const eng::VoiceInfo first = audio->voices().front();
    EXPECT_EQ(first.bus, Bus::music);
    EXPECT_TRUE(first.loop);
    EXPECT_EQ(first.volume, 0.5f);

    test::runFrames(scene, 150);  // 2.5 s into a 2 s loop
    ASSERT_TRUE(music.isPlaying());
    // 2.5 s less one round of 2 s leaves 0.5. The tolerance of 0.02 is a little more than one
    // frame, about 0.017 s, so it does not matter whether the starting frame is counted.
    EXPECT_NEAR(audio->voices().front().position, 0.5, 0.02);

    music.setClip("voice/songB");  // the next scene's music takes over at once, from its start
    ASSERT_EQ(playing(), std::vector<std::string>{"voice/songB"});
    // The voice keeps its id when its clip changes, so whoever holds the id can go on using it.
    EXPECT_EQ(audio->voices().front().id, first.id);
    EXPECT_EQ(audio->voices().front().position, 0);
    test::runFrames(scene, 30);
    music.setClip("voice/songB");  // asking again does not restart it
    // 30 frames after the change the position is 0.5 s; a restart would have put it back at 0.
    EXPECT_NEAR(audio->voices().front().position, 0.5, 0.02);

    music.setVolume(0.25f);
    EXPECT_EQ(audio->voices().front().volume, 0.25f);
    music.stop();
    EXPECT_FALSE(music.isPlaying());
    EXPECT_TRUE(audio->voices().empty());
    music.play();
    EXPECT_TRUE(music.isPlaying());

    // A source that was not playing only remembers the new clip.
    eng::Node& quiet = scene.createNode("quiet");
    AudioSource& idle = source(quiet, "voice/songA", true, false);
    scene.frame(kFrame);
    idle.setClip("voice/songB");
    EXPECT_FALSE(idle.isPlaying());
    // The one voice is that of the first source, which was started again above.
    EXPECT_EQ(audio->voices().size(), 1u);
}

TEST_F(Playback, SourceGoesQuietWithItsNode) {
    struct Case {
        const char* what;
        std::function<void(eng::Scene&, eng::Node& parent, eng::Node& node, AudioSource&)> end;
        bool comesBack;  // re-enabling resumes the loop
    };
    const Case cases[] = {
        {"node destroyed",
         [](eng::Scene& s, eng::Node&, eng::Node& n, AudioSource&) { s.destroy(n); }, false},
        {"parent destroyed",
         [](eng::Scene& s, eng::Node& p, eng::Node&, AudioSource&) { s.destroy(p); }, false},
        {"component destroyed",
         [](eng::Scene& s, eng::Node&, eng::Node&, AudioSource& a) { s.destroy(a); }, false},
        {"component disabled",
         [](eng::Scene&, eng::Node&, eng::Node&, AudioSource& a) { a.setEnabled(false); }, true},
        {"parent deactivated",
         [](eng::Scene&, eng::Node& p, eng::Node&, AudioSource&) { p.setActive(false); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eng::Node& parent = scene.createNode("unit");
        // A handle, not the reference, is kept for the clean-up, because some of the rows destroy
        // this node.
        const eng::Handle<eng::Node> unit = parent.handle();
        eng::Node& node = parent.createChild("voice");
        AudioSource& s = source(node, "voice/songA", true, true);
        scene.frame(kFrame);
        // With both the loop and a one-shot sounding, the test shows that a source silences what
        // it started in either way.
        s.playOneShot("voice/blip");
        ASSERT_EQ(audio->voices().size(), 2u);
        c.end(scene, parent, node, s);
        scene.frame(kFrame);
        EXPECT_TRUE(audio->voices().empty());
        if (c.comesBack) {
            // Both switches are turned back on, so the same lines serve whichever of the two the
            // row turned off.
            s.setEnabled(true);
            parent.setActive(true);
            // The loop is back without waiting for a frame, and the one-shot does not return with
            // it.
            EXPECT_EQ(playing(), std::vector<std::string>{"voice/songA"});
        }
        // The handle gives null if the row already destroyed the node. Otherwise the node goes
        // now, so the next row starts without voices.
        if (eng::Node* p = unit.get()) scene.destroy(*p);
        scene.frame(kFrame);
        EXPECT_TRUE(audio->voices().empty());
    }
}

TEST_F(Playback, SourceBuiltFromATemplate) {
    eng::ComponentRegistry registry;
    // Teaches the registry the component type the template names; it has to happen before the
    // template is loaded.
    eng::addAudioTypes(registry);
    test::TempDir dir;
    dir.write("prefab/ambience.json",
              R"({"components": [{"type": "AudioSource", "clip": "voice/songA",
        "volume": 0.3, "loop": true, "playOnStart": true, "music": true}]})");
    const eng::Assets assets(dir.path());
    eng::PrefabLibrary prefabs(assets, registry);
    auto prefab = prefabs.load("prefab/ambience");
    ASSERT_TRUE(prefab);
    ASSERT_TRUE(prefab->faults().empty()) << prefab->faults().front();
    prefab->instantiate(scene.root());
    // Instantiating alone does not start the sound. playOnStart acts when the scene next runs a
    // frame.
    scene.frame(kFrame);
    const auto voices = audio->voices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].clip, "voice/songA");
    EXPECT_EQ(voices[0].volume, 0.3f);
    EXPECT_TRUE(voices[0].loop);
    EXPECT_EQ(voices[0].bus, Bus::music);
}

TEST_F(Playback, NothingToPlayIsSilent) {
    LogCapture log;
    // No such clip: nothing plays, one report however often it is asked for.
    eng::Node& node = scene.createNode("unit");
    AudioSource& s = source(node, "voice/neverMade", false, true);
    // This frame makes the first request through playOnStart, and three more follow below. The log
    // must still hold a single line about the clip.
    scene.frame(kFrame);
    s.play();
    EXPECT_EQ(s.playOneShot("voice/neverMade"), 0u);
    EXPECT_EQ(eng::playSound(scene, "voice/neverMade"), 0u);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(audio->voices().empty());
    EXPECT_EQ(log.count("voice/neverMade"), 1);

    // A clip with no samples cannot play either.
    audio->addClip(silentClip("voice/empty", 0));
    // Handled like a missing clip: id 0 and one report.
    EXPECT_EQ(audio->playOneShot("voice/empty"), 0u);
    EXPECT_EQ(log.count("voice/empty"), 1);

    // No audio service at all (a tool, a test scene): silent, no crash.
    eng::Scene bare;
    // This scene never had an output attached, unlike the fixture's own.
    eng::Node& lone = bare.createNode("lone");
    AudioSource& mute = source(lone, "voice/songA", true, true);
    bare.frame(kFrame);
    mute.play();
    EXPECT_EQ(mute.playOneShot("voice/blip"), 0u);
    EXPECT_FALSE(mute.isPlaying());
    EXPECT_EQ(eng::playSound(bare, "voice/blip"), 0u);
}

TEST_F(Playback, CrowdsOfOneShotsStayBounded) {
    // Twenty soldiers dropping coins in one frame sound as one coin, not twenty times louder.
    std::set<eng::VoiceId> ids;
    // Requests for the same clip within a frame share one voice and return its id. The sixth asks
    // for 1.5 and the later ones for 1.0, so the loudest request has to win, not the latest.
    for (int i = 0; i < 20; ++i) ids.insert(audio->playOneShot("voice/blip", i == 5 ? 1.5f : 1.0f));
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_EQ(audio->voices().size(), 1u);
    EXPECT_EQ(audio->voices().front().volume, 1.5f);
    scene.frame(kFrame);
    EXPECT_NE(audio->playOneShot("voice/blip"), *ids.begin());  // a new frame, a new voice

    // Past the voice limit the oldest one-shot makes room; loops are never taken.
    const auto loop = audio->play("voice/songA", {1.0f, true, Bus::music});
    // Each shot needs a clip of its own, or the requests would be merged into one voice as above.
    // No frame runs in between, so no voice ends by itself and room can come only from replacing
    // older ones.
    for (std::size_t i = 0; i < AudioSystem::kMaxVoices + 5; ++i) {
        audio->addClip(silentClip("voice/shot" + std::to_string(i), 1.0));
        audio->playOneShot("voice/shot" + std::to_string(i));
    }
    const auto names = playing();
    EXPECT_EQ(names.size(), AudioSystem::kMaxVoices);
    EXPECT_TRUE(audio->isPlaying(loop));
    // The newest shot is present and shot0 is gone, which fixes the order of replacement as well
    // as the limit.
    EXPECT_NE(std::find(names.begin(), names.end(),
                        "voice/shot" + std::to_string(AudioSystem::kMaxVoices + 4)),
              names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "voice/shot0"), names.end());
}

// The same behaviour from every output: the null one, and OpenAL on its null device (no
// sound card here), with gains above 1 either native or through boosted copies.
enum class Output { null, openal, openalBoosted };

class Outputs : public ::testing::TestWithParam<Output> {
protected:
    // Builds the output the parameter asks for. The driver setting is made with overwriting off,
    // so a value already in the environment is kept, and it has to come before the first OpenAL
    // output is created.
    std::unique_ptr<AudioSystem> make() {
        if (GetParam() == Output::null) return eng::createNullAudio();
        // OpenAL Soft reads this when it first starts, which is in this test's process.
        setenv("ALSOFT_DRIVERS", "null", 0);
        eng::AudioOptions options;
        // This is the one difference between the two OpenAL variants, which lets both ways of
        // reaching gains above 1 be tested on one machine.
        options.boostedCopies = GetParam() == Output::openalBoosted;
        return eng::createAudioSystem(options);
    }
};

TEST_P(Outputs, PlayStopLoopChangeAndMute) {
    LogCapture log;
    auto audio = make();
    ASSERT_TRUE(audio);
    // A different backend name means the system fell back to another output. That says something
    // about the machine, not about this code, so the test is skipped and not failed.
    if (GetParam() != Output::null && std::string(audio->backendName()) != "openal")
        GTEST_SKIP() << "OpenAL could not open even its null device";
    audio->addClip(silentClip("voice/a", 1.0));
    audio->addClip(silentClip("voice/b", 1.0, 22050));

    const auto loop = audio->play("voice/a", {0.8f, true, Bus::music});
    const auto shot = audio->playOneShot("voice/b", 2.0f);
    ASSERT_NE(loop, 0u);
    ASSERT_NE(shot, 0u);
    EXPECT_TRUE(audio->isPlaying(loop));
    EXPECT_TRUE(audio->isPlaying(shot));
    EXPECT_EQ(audio->voice(shot)->volume, 2.0f);

    EXPECT_TRUE(audio->changeClip(loop, "voice/b"));
    EXPECT_EQ(audio->voice(loop)->clip, "voice/b");
    // A failed change must not leave the old clip playing, as the caller has already asked for it
    // to end.
    EXPECT_FALSE(audio->changeClip(loop, "voice/missing"));  // and the voice ends
    EXPECT_FALSE(audio->isPlaying(loop));

    const auto again = audio->play("voice/a", {1.0f, true, Bus::music});
    // A volume above 1 on a voice that is already playing, whereas the one-shot above had its
    // volume from the start.
    audio->setVolume(again, 3.0f);
    audio->setMuted(Bus::music, true);
    EXPECT_EQ(audio->busGain(Bus::music), 0.0f);
    EXPECT_EQ(audio->busGain(Bus::sfx), 1.0f);
    // The master volume is changed while the music bus is muted. After unmuting, the gain is the
    // bus's own 1 times the master's 0.5, so muting neither loses nor blocks volume settings.
    audio->setBusVolume(Bus::master, 0.5f);
    audio->setMuted(Bus::music, false);
    EXPECT_EQ(audio->busGain(Bus::music), 0.5f);
    EXPECT_TRUE(audio->isPlaying(again));

    // Replacing a clip stops what played the old one.
    audio->addClip(silentClip("voice/a", 0.5));
    // The other voice plays a different clip and is untouched by the replacement, so it is stopped
    // by its id next.
    EXPECT_FALSE(audio->isPlaying(again));
    audio->stop(shot);
    EXPECT_FALSE(audio->isPlaying(shot));
    audio->play("voice/a", {1.0f, true, Bus::sfx});
    audio->stopAll();
    EXPECT_TRUE(audio->voices().empty());
    // OpenAL errors would appear as warnings that name it. The streamed front() is read only on
    // failure, when there is at least one line.
    EXPECT_EQ(log.count("OpenAL"), 0) << log.lines.front();
}

INSTANTIATE_TEST_SUITE_P(Audio, Outputs,
                         ::testing::Values(Output::null, Output::openal, Output::openalBoosted),
                         [](const auto& info) {
                             // GoogleTest builds the test names from these strings and accepts
                             // only letters, digits and underscores in them.
                             switch (info.param) {
                                 case Output::null:
                                     return std::string("Null");
                                 case Output::openal:
                                     return std::string("OpenAl");
                                 case Output::openalBoosted:
                                     return std::string("OpenAlBoosted");
                             }
                             // The cases above return for all three values; this line gives the
                             // function a result on the path after the switch.
                             return std::string();
                         });

TEST(AudioStartup, HeadlessIsSilentAndNeverFails) {
    eng::AudioOptions options;
    options.headless = true;
    auto audio = eng::createAudioSystem(options);
    ASSERT_TRUE(audio);
    // Compares the characters, not the pointers.
    EXPECT_STREQ(audio->backendName(), "null");
}

// --- listening aid ---------------------------------------------------------------------------

TEST(Wav, ClipsBecomePlayableFiles) {
    SoundClip clip;
    clip.name = "voice/test";
    clip.sampleRate = 22050;
    // The last two samples lie outside the range from -1 to 1 to show how the encoder limits them.
    clip.samples = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.7f, -3.0f};
    const auto bytes = eng::encodeWav(clip);
    // A 44-byte header and two bytes for each sample, 44 + 14 = 58 here.
    ASSERT_EQ(bytes.size(), 44u + 2 * clip.samples.size());
    // WAV stores numbers with the lowest byte first. Putting them together by hand makes the test
    // independent of the byte order of the machine.
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                          bytes[at + 3] << 24);
    };
    auto u16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
    };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes, the tag and the size field itself: 58 - 8 = 50.
    EXPECT_EQ(u32(4), bytes.size() - 8);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1);  // PCM
    EXPECT_EQ(u16(22), 1);  // mono
    EXPECT_EQ(u32(24), 22050u);
    EXPECT_EQ(u16(34), 16);
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    // Samples are scaled by 32767 and rounded, so 0.5 becomes 16383.5 and then 16384, and -1.0
    // becomes -32767. The lowest value, -32768, is reached only by input below -1, such as the
    // -3.0 here.
    std::vector<std::int16_t> pcm;
    for (std::size_t at = 44; at < bytes.size(); at += 2)
        pcm.push_back(static_cast<std::int16_t>(u16(at)));
    // Out-of-range samples saturate rather than wrap round to the other side.
    EXPECT_EQ(pcm, (std::vector<std::int16_t>{0, 16384, -16384, 32767, -32767, 32767, -32768}));
    // And 16-bit samples read back into a clip come out the same (-32768 has no mirror).
    pcm.pop_back();
    EXPECT_EQ(SoundClip::fromPcm16("x", 22050, pcm).pcm16(), pcm);

    test::TempDir dir;
    EXPECT_TRUE(eng::writeWav(clip, dir.path() / "test.wav"));
    // The file holds exactly as many bytes as the encoder returned in memory.
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "test.wav"), bytes.size());
    LogCapture log;
    // The parent folder does not exist and is not created. The failure comes back as false with
    // one report naming the clip, and the capture starts just before it so that the earlier
    // successful write is not included.
    EXPECT_FALSE(eng::writeWav(clip, dir.path() / "missing" / "test.wav"));
    EXPECT_EQ(log.count("cannot write voice/test"), 1);
}

}  // namespace
