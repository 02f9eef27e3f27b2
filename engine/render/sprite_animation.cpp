#include "engine/render/sprite_animation.h"

#include <cmath>

#include "engine/render/sprite_renderer.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"

namespace eng {

inline constexpr const char* kSpriteAnimationEndNames[] = {"hold", "hide", "destroy"};
template <>
struct FieldCodec<SpriteAnimation::End> : NamedEnumCodec<SpriteAnimation::End, kSpriteAnimationEndNames, 3> {};

namespace {
// Frame boundaries land on exact multiples of the frame time in a fixed-step run; the summed
// float time can fall a hair short of them.
constexpr float kBoundarySlack = 1e-4f;
}  // namespace

void SpriteAnimation::fields(FieldVisitor& f) {
    f("atlas", atlas);
    f("frames", frames);
    f("framesPerSecond", framesPerSecond);
    f("loop", loop);
    f("atEnd", atEnd);
}

float SpriteAnimation::duration() const {
    if (framesPerSecond <= 0) return 0;
    return static_cast<float>(frames.size()) / framesPerSecond;
}

void SpriteAnimation::play() {
    time_ = 0;
    finished_ = false;
    shown_ = -1;
    if (!frames.empty()) show(0);
}

int SpriteAnimation::frameAt(float seconds) const {
    if (framesPerSecond <= 0) return 0;
    return static_cast<int>(std::floor(seconds * framesPerSecond + kBoundarySlack));
}

void SpriteAnimation::update() {
    if (frames.empty() || finished_) return;
    const int count = static_cast<int>(frames.size());
    time_ += deltaTime();
    if (loop) {
        // Kept inside one pass, so a long-lived loop keeps its float precision.
        const float pass = duration();
        if (pass > 0 && time_ >= pass) time_ = std::fmod(time_, pass);
        show(frameAt(time_) % count);
        return;
    }
    const int index = frameAt(time_);
    if (index < count) {
        show(index);
        return;
    }
    show(count - 1);
    finish();
}

void SpriteAnimation::show(int index) {
    if (index == shown_) return;
    SpriteRenderer* renderer = node().getComponent<SpriteRenderer>();
    if (!renderer) return;  // tried again next frame: the renderer may be added after us
    shown_ = index;
    // Assigned in place, keeping the renderer's strings: a late wave's hits turn tens of
    // thousands of pages a second, and a copy of each name passed in allocated twice per page.
    if (!atlas.empty()) renderer->atlas = atlas;
    renderer->sprite = frames[static_cast<std::size_t>(index)];
}

void SpriteAnimation::finish() {
    finished_ = true;
    switch (atEnd) {
        case End::hold: break;
        case End::hide: node().setActive(false); break;
        case End::destroy: scene().destroy(node()); break;
    }
}

}  // namespace eng
