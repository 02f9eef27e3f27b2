// A fingerprint of a scene's state: every node's name, tag, active flag and local transform, the
// clock and the random source. Two runs that hash alike at a frame are, for all a replay needs
// to know, the same game there; the first frame where they differ is where they parted.
#pragma once

#include <cstdint>

namespace eng {

class Scene;

std::uint64_t hashScene(Scene& scene);

}  // namespace eng
