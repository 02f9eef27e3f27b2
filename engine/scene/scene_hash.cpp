#include "engine/scene/scene_hash.h"

#include <cstring>
#include <string_view>

#include "engine/core/fnv.h"
#include "engine/scene/scene.h"

namespace eng {

std::uint64_t hashScene(Scene& scene) {
    Fnv h;
    scene.root().forEach(
        [&](Node& n) {
            h.text(n.name());
            h.text(n.tag());
            h.number(n.activeSelf());
            const Vec3 p = n.localPosition();
            h.number(p.x);
            h.number(p.y);
            h.number(p.z);
            h.number(n.localRotation());
            const Vec3 s = n.localScale();
            h.number(s.x);
            h.number(s.y);
            h.number(n.childCount());
        },
        true);
    h.number(scene.clock().time());
    h.number(scene.clock().timeScale());
    // The source's next draw stands for its whole state; a copy keeps the game's own untouched.
    Rng probe = scene.random();
    h.number(probe.bits());
    return h.value();
}

}  // namespace eng
