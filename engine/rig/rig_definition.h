// A character rig as data: parts with sprites, named animation states keyed per part, named
// lists of parts whose sprites variants replace. Read from assets/rig/<name>.json (the format
// is in docs/assets-rig.md); the Rig component (rig.h) builds and plays one.
//
// Lengths are in art pixels (kArtPixelsPerUnit of them make one world unit), angles in degrees
// counter-clockwise, times in seconds of the state's own clock.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/math.h"

namespace eng {

// The atlas the rig kit's sprites live in, unless a rig names another.
inline constexpr const char* kRigAtlas = "Rigmo/move/rigmo";

struct RigPart {
    std::string name;
    int parent = -1;     // index into RigDefinition::parts, -1 hangs from the rig's node
    std::string sprite;  // empty draws nothing (a joint without art)
    Vec2 pivot{};        // the joint, in the sprite's pixels from its centre
    Vec2 offset{};       // where the joint sits, from the parent's joint (or the rig origin)
    float rotation = 0;  // rest pose
    Vec2 scale{1, 1};
    int order = 0;  // draw order inside the rig, higher in front
    Color color{1, 1, 1, 1};
};

// One keyframe of one channel. `step` holds the value until the next key instead of blending.
template <class T>
struct RigKey {
    float time = 0;
    T value{};
    bool step = false;
};

// The keys of one part in one state, per channel; an empty channel leaves the rest pose.
// Offsets add to the rest offset, rotations add, scales and colours multiply, a sprite
// replaces the rest sprite (always stepped).
struct RigTrack {
    int part = -1;
    std::vector<RigKey<Vec2>> offset;
    std::vector<RigKey<float>> rotation;
    std::vector<RigKey<Vec2>> scale;
    std::vector<RigKey<std::string>> sprite;
    std::vector<RigKey<Color>> color;
};

struct RigState {
    std::string name;
    float duration = 0;
    bool loop = true;
    float speed = 1;             // this state's own playback rate
    std::string speedParameter;  // when set, the rate is also multiplied by this parameter
    std::vector<RigTrack> tracks;
};

// What one optional ring under the feet looks like (the "circle" node).
struct RigCircle {
    bool present = false;
    std::string sprite;
    Vec2 offset{};
    Vec2 scale{1, 1};
    int order = -100;
    Color color{1, 1, 1, 1};
};

struct RigDefinition {
    std::string path;  // "rig/soldier"
    std::string atlas = kRigAtlas;
    float speed = 1;
    std::string defaultState;
    std::vector<RigPart> parts;
    std::vector<int> buildOrder;  // part indices, every parent before its children
    std::map<std::string, float, std::less<>> parameters;        // declared names and defaults
    std::map<std::string, std::vector<int>, std::less<>> lists;  // part indices in order
    std::vector<RigState> states;
    RigCircle circle;
    // Faults found while reading ("rig/x.json: /json/path: what"); the rest still works.
    std::vector<std::string> faults;

    int partIndex(std::string_view name) const;
    int stateIndex(std::string_view name) const;
    const RigState* state(std::string_view name) const;
};

// One part's local pose at one instant: the rest pose with the state's keys applied.
struct PartPose {
    Vec2 offset{};  // art pixels, from the parent's joint
    float rotation = 0;
    Vec2 scale{1, 1};
    std::string_view sprite;  // points into the definition
    Color color{1, 1, 1, 1};  // the part's own, before its parent's colour is applied
};

// The pose of every part (indexed like rig.parts) at `time` seconds into `state`. A looping
// state wraps the time and blends from its last key round to its first; a state that does not
// loop holds its first key before it and its last key after it.
void sampleState(const RigDefinition& rig, const RigState& state, float time,
                 std::vector<PartPose>& out);
std::vector<PartPose> sampleState(const RigDefinition& rig, const RigState& state, float time);
// sampleState into a pose last sampled from the same state of the same rig: the parts the
// state does not key hold their rest pose already, so only the keyed ones are set again (a
// state keys a few of a figure's parts; every unit samples its state every frame).
void resampleState(const RigDefinition& rig, const RigState& state, float time,
                   std::vector<PartPose>& out);
// The rest pose, for a rig playing nothing.
void restPose(const RigDefinition& rig, std::vector<PartPose>& out);

// Reads one rig description. `path` is its resource path ("rig/soldier"); faults name the
// file and the JSON path and go to rig.faults. Nothing when the text is not a rig at all
// (not JSON, or not an object); the fault is in `faults` then.
std::shared_ptr<const RigDefinition> parseRig(std::string_view text, const std::string& path,
                                              std::vector<std::string>& faults);

// Rig descriptions by resource path, read once and shared by every character that uses them.
// The scene offers it to Rig components as a service: scene.setService<RigLibrary>(&rigs).
class RigLibrary {
public:
    explicit RigLibrary(const Assets& assets) : assets_(assets) {}

    // Nothing when the file is missing or unreadable as a rig. Faults are logged once, as
    // errors, when the file is first read.
    std::shared_ptr<const RigDefinition> load(std::string_view path);

private:
    const Assets& assets_;
    std::unordered_map<std::string, std::shared_ptr<const RigDefinition>> cache_;
};

}  // namespace eng
