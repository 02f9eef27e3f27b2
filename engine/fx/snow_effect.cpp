/*
 * Simulates and draws falling flakes, drifting fog and snow lying on the ground. Target fields are
 * eased into shown_, which simulate() and draw() read. The flakes live in a pool that allocate()
 * fills and simulate() indexes unchecked, so allocation must come first. The ground cover keeps no
 * state beyond its seed: drawCover() works it out afresh on each draw from that seed and the world
 * position, so the same place shows the same pattern.
 */
#include "engine/fx/snow_effect.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/fields.h"

namespace eng {

namespace {

using fx::kPixel;
using fx::snap;
using fx::withAlpha;

constexpr float kFlakeFadeSeconds = 0.4f;

const Color kFlakeNear{1.0f, 1.0f, 1.0f, 1};
const Color kFlakeFar{0.8f, 0.86f, 0.98f, 1};
const Color kTint{0.93f, 0.96f, 1.0f, 1};
const Color kPatch{0.95f, 0.97f, 1.0f, 1};
const Color kBank{0.84f, 0.89f, 0.98f, 1};
const Color kBankEdge{1.0f, 1.0f, 1.0f, 1};

const fx::FogStyle kSnowFog = [] {
    fx::FogStyle s;
    s.color = {0.86f, 0.9f, 0.97f, 1};
    s.maxAlpha = 0.36f;
    s.cellWidth = 4;
    s.cellHeight = 3;
    s.steps = 3;
    s.featureWidth = 18;
    s.featureHeight = 2.0f;
    s.lowBias = 0.3f;
    return s;
}();

}  // namespace

void SnowEffect::fields(FieldVisitor& f) {
    f("master", master);
    f("snow", snow);
    f("fog", fog);
    f("snowLevel", snowLevel);
    f("wind", wind);
    f("sortingLayer", sortingLayer);
    f("sortingOrder", sortingOrder);
    f("seed", seed);
}

void SnowEffect::snapToTargets() {
    shown_ = {level(master), level(snow), level(fog), level(snowLevel), signedLevel(wind)};
}

void SnowEffect::allocate() {
    flakes_.assign(kMaxFlakes, Flake{});
    // The order of these two draws matters: swapping them would change the fog and the cover that
    // a seed gives.
    fogSeed_ = rng().bits();
    coverSeed_ = rng().bits();
}

void SnowEffect::easeLevels(float dt) {
    ease(shown_.master, level(master), dt);
    ease(shown_.snow, level(snow), dt);
    ease(shown_.fog, level(fog), dt);
    ease(shown_.snowLevel, level(snowLevel), dt);
    ease(shown_.wind, signedLevel(wind), dt);
}

bool SnowEffect::dormant() const {
    // master must be 0 both as shown and as asked for, so a fade-out runs to its end first.
    return shown_.master == 0 && level(master) == 0;
}

void SnowEffect::sleep() {
    // Seeds and fog drift stay, so the ground cover returns in the same pattern.
    for (Flake& f : flakes_) f.live = false;
    activeFlakes_ = 0;
}

void SnowEffect::spawnFlake(Flake& f, const Rect& r, bool anywhere) {
    f.pos.x = rng().range(r.x, r.x + r.width);
    f.depth = rng().range(0.4f, 1.0f);
    f.phase = rng().range(0.0f, 2 * kPi);
    f.swayRate = rng().range(0.8f, 1.9f);
    f.sizeRoll = rng().unit();
    if (anywhere) {
        f.pos.y = rng().range(r.y, r.y + r.height);
        f.fade = 0;
    } else {
        f.fade = 1;
    }
    f.live = true;
}

void SnowEffect::simulate(float dt) {
    const Rect r = region();
    const float amount = shown_.snow * shown_.master;
    const int want = std::clamp(static_cast<int>(std::lround(kMaxFlakes * amount)), 0, kMaxFlakes);
    // Flakes past the wanted count vanish at once, while newly gained slots are dead and get
    // spawned in the loop below.
    for (int i = want; i < activeFlakes_; ++i) flakes_[static_cast<std::size_t>(i)].live = false;
    activeFlakes_ = want;

    const float fall = 0.85f + 0.3f * shown_.snow;
    for (int i = 0; i < activeFlakes_; ++i) {
        Flake& f = flakes_[static_cast<std::size_t>(i)];
        if (!f.live) spawnFlake(f, r, true);
        // Nearer flakes fall faster, which gives depth: at full snow about 4.0 units a second for
        // the nearest and 2.4 for the farthest.
        f.pos.y -= (1.1f + 2.4f * f.depth) * fall * dt;
        f.pos.x = fx::wrap(f.pos.x + shown_.wind * (1.5f + 4.5f * f.depth) * dt, r.x, r.width);
        f.fade = std::min(1.0f, f.fade + dt / kFlakeFadeSeconds);
        if (f.pos.y < r.y) {
            // The overshoot is read before the respawn and applied after it, because spawnFlake()
            // leaves the height alone on this path.
            const float under = r.y - f.pos.y;
            spawnFlake(f, r, false);
            f.pos.y = r.y + r.height - std::fmod(under, r.height);
        }
    }
    fogDrift_ += (0.15f + 1.6f * shown_.wind) * dt;
}

void SnowEffect::relocate(const Rect& from, const Rect& to) {
    for (Flake& f : flakes_)
        if (f.live) f.pos = fx::relocate(f.pos, from, to);
}

void SnowEffect::drawCover(DrawList& list, float c) {
    // The negated test also turns away a NaN.
    if (!(c > 0)) return;
    const Rect& v = view();
    list.solid({v.x - kPixel, v.y - kPixel, v.width + 2 * kPixel, v.height + 2 * kPixel},
               withAlpha(kTint, 0.12f * c));

    // Snow lying on the ground, fixed to the world so it stays put under a moving camera:
    // soft patches, and single flecks around them that thicken as the cover grows.
    {
        constexpr float cw = 4 * kPixel, ch = 4 * kPixel;
        // Cell indices count from the world's origin, not the view's corner, which is what pins
        // the pattern to the ground. The end indices are exclusive.
        const auto i0 = static_cast<std::int64_t>(std::floor(v.x / cw));
        const auto i1 = static_cast<std::int64_t>(std::ceil((v.x + v.width) / cw));
        const auto j0 = static_cast<std::int64_t>(std::floor(v.y / ch));
        const auto j1 = static_cast<std::int64_t>(std::ceil((v.y + v.height) / ch));
        // Too zoomed out for flecks to read as pixels: the tint alone carries the cover.
        if ((i1 - i0) * (j1 - j0) <= 24000) {
            // The bar sinks from near 1 to 0.58 at full cover, so patches spread outward from the
            // peaks of the noise.
            const float threshold = 1 - 0.42f * c;
            const Color patch = withAlpha(kPatch, 0.24f * c);
            const Color fleck = withAlpha(kPatch, 0.55f * c);
            for (std::int64_t j = j0; j < j1; ++j) {
                const float y = static_cast<float>(j) * ch;
                fx::NoiseRow row(coverSeed_, y / 2.2f);
                std::int64_t runStart = i0;
                bool inPatch = false;
                // Neighbouring patch cells merge into one rectangle. The extra pass at i1 counts
                // as bare ground and closes a run that reaches the edge.
                for (std::int64_t i = i0; i <= i1; ++i) {
                    float n = 0;
                    if (i < i1) n = row.at(static_cast<float>(i) * cw / 4.5f);
                    const bool here = i < i1 && n > threshold;
                    if (!here && i < i1) {
                        // A fleck at a fixed spot of its cell, likelier near a patch.
                        const std::uint32_t h = fx::cellHash(coverSeed_ + 3, i, j);
                        // At full cover a cell just under the threshold has a chance of 0.175,
                        // falling to 0 at 0.35 below it. The cell's hash does not change, so
                        // growing cover keeps the flecks it has until a patch takes their cell.
                        const float chance =
                            c * 0.5f * std::clamp(n - threshold + 0.35f, 0.0f, 1.0f);
                        if (static_cast<float>(h & 0xffff) / 65535.0f < chance) {
                            // Bits 16 to 19 pick one of the cell's 4 by 4 pixels, apart from the
                            // low 16 bits that decided the chance.
                            const float sx = static_cast<float>((h >> 16) & 3) * kPixel;
                            const float sy = static_cast<float>((h >> 18) & 3) * kPixel;
                            list.solid({static_cast<float>(i) * cw + sx, y + sy, kPixel, kPixel},
                                       fleck);
                        }
                    }
                    if (here == inPatch) continue;
                    if (inPatch)
                        list.solid({static_cast<float>(runStart) * cw, y,
                                    static_cast<float>(i - runStart) * cw, ch},
                                   patch);
                    runStart = i;
                    inPatch = here;
                }
            }
        }
    }

    // A bank along the bottom of the view with a lumpy top, in whole art pixels.
    {
        constexpr float colW = 3 * kPixel;
        const float bottom = snap(v.y) - kPixel;
        // At full cover this is a tenth of the view's height, counted in art pixels.
        const float maxRows = v.height * 0.1f / kPixel * c;
        const auto i0 = static_cast<std::int64_t>(std::floor(v.x / colW));
        const auto i1 = static_cast<std::int64_t>(std::ceil((v.x + v.width) / colW));
        // This leaves the whole method, so anything added after the bank would be skipped too.
        if (i1 - i0 > 4000) return;
        fx::FbmRow lumps(coverSeed_ + 7, 0.5f);
        auto rowsAt = [&](std::int64_t i) {
            const float n = lumps.at(static_cast<float>(i) * colW / 1.7f);
            return static_cast<int>(std::lround(maxRows * (0.45f + 0.55f * n)));
        };
        std::int64_t runStart = i0;
        int runRows = rowsAt(i0);
        for (std::int64_t i = i0 + 1; i <= i1; ++i) {
            // The -1 past the last column differs from any height that gets drawn, so the final
            // run is closed and drawn.
            const int rows = i < i1 ? rowsAt(i) : -1;
            if (rows == runRows) continue;
            if (runRows > 0) {
                const float x = static_cast<float>(runStart) * colW;
                const float w = static_cast<float>(i - runStart) * colW;
                const float h = static_cast<float>(runRows) * kPixel;
                // A run one row high is all edge; its body would have no height.
                if (runRows > 1) list.solid({x, bottom, w, h - kPixel}, withAlpha(kBank, 0.5f * c));
                list.solid({x, bottom + h - kPixel, w, kPixel}, withAlpha(kBankEdge, 0.7f * c));
            }
            runStart = i;
            runRows = rows;
        }
    }
}

void SnowEffect::draw(DrawList& list) {
    const float m = shown_.master;
    const Rect& v = view();
    drawCover(list, shown_.snowLevel * m);
    fx::drawFog(list, v, kSnowFog, shown_.fog * m, fogDrift_, static_cast<float>(time()), fogSeed_);

    const float t = static_cast<float>(time());
    const float bigShare = 0.15f + 0.55f * shown_.snow;
    const float tone = 0.6f + 0.4f * shown_.snow;
    for (int i = 0; i < activeFlakes_; ++i) {
        const Flake& f = flakes_[static_cast<std::size_t>(i)];
        if (!f.live) continue;
        const float nearness = (f.depth - 0.4f) / 0.6f;
        // Sway shifts only the drawn place. The stored position stays free of it, so wrapping and
        // the bottom test in simulate() are unaffected.
        const float sway = std::sin(f.phase + t * f.swayRate) * (0.15f + 0.3f * f.depth);
        // sizeRoll is kept for the whole fall, so a flake holds its size while the snow level is
        // steady. At full snow about 70% of the nearest flakes and 28% of the farthest are two
        // pixels wide.
        const float size = f.sizeRoll < bigShare * f.depth ? 2 * kPixel : kPixel;
        Color c = lerp(kFlakeFar, kFlakeNear, nearness);
        c.a = (0.6f + 0.4f * nearness) * f.fade * tone * m;
        list.solid({snap(f.pos.x + sway), snap(f.pos.y), size, size}, c);
    }
}

}  // namespace eng
