#include "engine/scene/scene_hash.h"

#include <cstring>
#include <string_view>

#include "engine/scene/scene.h"

namespace eng {
namespace {

// FNV-1a: small, and the same on every platform and standard library.
class Fnv {
public:
    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            value_ ^= p[i];
            value_ *= 1099511628211ull;
        }
    }
    void text(std::string_view s) {
        bytes(s.data(), s.size());
        bytes("", 1);  // "ab"+"c" must not hash as "a"+"bc"
    }
    template <class T>
    void number(T v) {
        bytes(&v, sizeof v);
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 14695981039346656037ull;
};

}  // namespace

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
