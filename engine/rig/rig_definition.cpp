/*
 * Turns a rig's JSON into a RigDefinition and works out the pose of its parts at a given time in a
 * state. RigLibrary::load reads the text and hands it to parseRig, which lets a RigReader fill the
 * definition, then caches the result by path. Mistakes in the file are gathered as fault messages
 * while reading goes on with defaults, so one bad member does not cost the whole rig. For posing,
 * sampleState starts from the rest pose and lays the state's keys over it, while resampleState
 * resets just the keyed parts of a pose it is given back.
 */
#include "engine/core/json_pointer.h"
#include "engine/rig/rig_definition.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/scene/fields.h"

namespace eng {

// Linear search, first match wins. While the parts are being read it sees those added so far,
// which is how readParts finds duplicates.
int RigDefinition::partIndex(std::string_view name) const {
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].name == name) return static_cast<int>(i);
    return -1;
}

int RigDefinition::stateIndex(std::string_view name) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

// The pointer goes into `states`, so it stays valid only while that vector is not changed.
const RigState* RigDefinition::state(std::string_view name) const {
    const int i = stateIndex(name);
    return i < 0 ? nullptr : &states[static_cast<std::size_t>(i)];
}

namespace {

// Builds the JSON pointer used in fault messages. A name goes through jsonPointerToken because it
// may hold characters that mean something in a pointer; an index is plain digits and needs no such
// step.
std::string at(const std::string& base, std::string_view name) {
    return base + "/" + jsonPointerToken(name);
}
std::string at(const std::string& base, std::size_t index) {
    return base + "/" + std::to_string(index);
}

// Fills one RigDefinition from a parsed root object. It does not throw on a bad member itself: it
// records a fault, keeps or restores a usable value and carries on.
class RigReader {
public:
    RigReader(std::string file, RigDefinition& rig) : file_(std::move(file)), rig_(rig) {}

    // The order matters: lists and tracks look parts up by name, a state's speedParameter is
    // checked against the parameters, and the default state against the states. Moving a reader
    // ahead of what it looks up would report good names as unknown.
    void read(const Json& root) {
        members(
            root, "",
            {"atlas", "speed", "defaultState", "parameters", "parts", "circle", "lists", "states"});
        // member() has already stored the path by the time it is checked, so a refused one must be
        // put back to kRigAtlas here.
        if (member(root, "atlas", rig_.atlas, "") && !Assets::isSafePath(rig_.atlas)) {
            fault("/atlas", "the atlas path \"" + rig_.atlas + "\" is not allowed");
            rig_.atlas = kRigAtlas;
        }
        if (member(root, "speed", rig_.speed, "") && rig_.speed < 0) {
            fault("/speed", "expected a speed of 0 or more");
            rig_.speed = 1;
        }
        readParameters(root);
        readParts(root);
        readCircle(root);
        readLists(root);
        readStates(root);
        readDefaultState(root);
    }

private:
    // A message reads like "rig/soldier.json: /parts/2/name: expected the part's name"; the root's
    // empty pointer is shown as "/".
    void fault(const std::string& where, const std::string& what) {
        rig_.faults.push_back(file_ + ": " + (where.empty() ? "/" : where) + ": " + what);
    }

    // Flags members the format does not know: a misspelt "roation" would otherwise do nothing.
    void members(const Json& object, const std::string& where,
                 std::initializer_list<const char*> known) {
        // An unknown member is only reported; the known ones beside it are still read.
        for (auto it = object.begin(); it != object.end(); ++it) {
            bool found = false;
            for (const char* k : known) found = found || it.key() == k;
            if (!found) fault(where, "unknown member \"" + it.key() + "\"");
        }
    }

    // Reads an optional member; true when it was there and of the right type.
    template <class T>
    bool member(const Json& object, const char* name, T& out, const std::string& where) {
        auto it = object.find(name);
        if (it == object.end()) return false;
        // The codec works on a copy that starts as the current value, so a failed read leaves
        // `out` with its default. An empty string from the codec means success.
        T value = out;
        const std::string err = FieldCodec<T>::read(*it, value, FieldContext{});
        if (!err.empty()) {
            fault(at(where, name), err);
            return false;
        }
        out = std::move(value);
        return true;
    }

    // An optional member that must be an object; nullptr when absent or of the wrong type.
    const Json* object(const Json& parent, const char* name, const std::string& where) {
        // Absent and wrongly typed look the same to the caller; only the second leaves a fault.
        auto it = parent.find(name);
        if (it == parent.end()) return nullptr;
        if (!it->is_object()) {
            fault(at(where, name), detail::expected("an object", *it));
            return nullptr;
        }
        return &*it;
    }

    void readParameters(const Json& root) {
        const Json* params = object(root, "parameters", "");
        if (!params) return;
        for (auto it = params->begin(); it != params->end(); ++it) {
            float value = 0;
            const std::string err = FieldCodec<float>::read(it.value(), value, FieldContext{});
            // A parameter with a bad value is left undeclared, so a state that names it as
            // speedParameter gets a fault as well.
            if (!err.empty())
                fault(at("/parameters", it.key()), err);
            else
                rig_.parameters[it.key()] = value;
        }
    }

    void readParts(const Json& root) {
        auto it = root.find("parts");
        if (it == root.end()) return;
        if (!it->is_array()) {
            fault("/parts", detail::expected("an array", *it));
            return;
        }
        // Both run parallel to rig_.parts, not to the JSON array, as faulty entries are skipped.
        // If entry 1 has no name, entry 2 becomes part 1 and where[1] is "/parts/2", so later
        // faults still point at the right place.
        std::vector<std::string> parentNames;
        std::vector<std::string> where;
        for (std::size_t i = 0; i < it->size(); ++i) {
            const Json& p = (*it)[i];
            const std::string w = at("/parts", i);
            if (!p.is_object()) {
                fault(w, detail::expected("a part object", p));
                continue;
            }
            members(p, w,
                    {"name", "parent", "sprite", "pivot", "offset", "rotation", "scale", "order",
                     "color"});
            RigPart part;
            auto name = p.find("name");
            if (name == p.end() || !name->is_string() || name->get<std::string>().empty()) {
                fault(w + "/name", "expected the part's name");
                continue;
            }
            part.name = name->get<std::string>();
            if (part.name == "circle") {
                fault(w + "/name", "\"circle\" is the ring under the feet, not a part name");
                continue;
            }
            // The first part of a name wins; a second would be out of reach for parents, lists and
            // tracks, which all go by name.
            if (rig_.partIndex(part.name) >= 0) {
                fault(w + "/name", "a part \"" + part.name + "\" comes earlier");
                continue;
            }
            std::string parent;
            member(p, "parent", parent, w);
            member(p, "sprite", part.sprite, w);
            member(p, "pivot", part.pivot, w);
            member(p, "offset", part.offset, w);
            member(p, "rotation", part.rotation, w);
            member(p, "scale", part.scale, w);
            member(p, "order", part.order, w);
            member(p, "color", part.color, w);
            // All three vectors grow together, after the last `continue`; pushing to one of them
            // earlier would shift the others' indices.
            rig_.parts.push_back(std::move(part));
            parentNames.push_back(std::move(parent));
            where.push_back(w);
        }
        // Parents are resolved once all parts are in, so a part may name a parent that comes later
        // in the file. Ordering comes after that because it relies on the loops being cut.
        resolveParents(parentNames, where);
        orderParts();
    }

    void resolveParents(const std::vector<std::string>& parentNames,
                        const std::vector<std::string>& where) {
        auto& parts = rig_.parts;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parentNames[i].empty()) continue;
            // partIndex gives -1 for an unknown name, which is also the value for a part that
            // hangs from the rig itself.
            parts[i].parent = rig_.partIndex(parentNames[i]);
            if (parts[i].parent < 0)
                fault(where[i] + "/parent",
                      "no part \"" + parentNames[i] + "\"; it hangs from the rig instead");
        }
        // A loop of parents has no root to place it from; the first part of each loop found
        // is cut loose so the rest still builds.
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // Walks up from part i until it meets a root (-1) or part i again. `chain` gathers the
            // names for the message, such as "arm -> hand -> arm".
            int j = parts[i].parent;
            std::size_t steps = 0;
            std::string chain = parts[i].name;
            // The step limit ends the walk when part i hangs from a loop it is not in. With a
            // under b, and b and c under each other, the walk from a goes round b and c and stops
            // after 3 steps with j not a; the loop is then cut when i reaches b.
            while (j >= 0 && j != static_cast<int>(i) && steps++ < parts.size()) {
                chain += " -> " + parts[static_cast<std::size_t>(j)].name;
                j = parts[static_cast<std::size_t>(j)].parent;
            }
            // A part that names itself as parent gets here without a single step, with j equal to
            // i from the start.
            if (j != static_cast<int>(i)) continue;
            chain += " -> " + parts[i].name;
            fault(where[i] + "/parent",
                  "the parents form a loop (" + chain + "); it hangs from the rig instead");
            // Cutting at once matters: the later parts of the same loop now reach a root, so the
            // loop is reported and broken only once.
            parts[i].parent = -1;
        }
    }

    void orderParts() {
        const auto& parts = rig_.parts;
        // Fills buildOrder so that a parent comes before its children. Each pass takes the parts
        // whose parent is already placed: with hand (0) under arm (1), the first pass places 1 and
        // the second 0, giving {1, 0}.
        std::vector<bool> placed(parts.size(), false);
        bool progress = true;
        while (progress && rig_.buildOrder.size() < parts.size()) {
            progress = false;
            for (std::size_t i = 0; i < parts.size(); ++i) {
                const int p = parts[i].parent;
                // A parent placed earlier in the same pass counts, so a file that lists parents
                // first is done in one pass.
                if (!placed[i] && (p < 0 || placed[static_cast<std::size_t>(p)])) {
                    placed[i] = true;
                    progress = true;
                    rig_.buildOrder.push_back(static_cast<int>(i));
                }
            }
        }
    }

    void readCircle(const Json& root) {
        const Json* c = object(root, "circle", "");
        if (!c) return;
        members(*c, "/circle", {"sprite", "offset", "scale", "order", "color"});
        RigCircle& circle = rig_.circle;
        // An object is enough for the ring to exist; members that are left out or faulty keep
        // RigCircle's defaults.
        circle.present = true;
        member(*c, "sprite", circle.sprite, "/circle");
        member(*c, "offset", circle.offset, "/circle");
        member(*c, "scale", circle.scale, "/circle");
        member(*c, "order", circle.order, "/circle");
        member(*c, "color", circle.color, "/circle");
    }

    void readLists(const Json& root) {
        const Json* lists = object(root, "lists", "");
        if (!lists) return;
        for (auto it = lists->begin(); it != lists->end(); ++it) {
            const std::string w = at("/lists", it.key());
            if (!it->is_array()) {
                fault(w, detail::expected("an array of part names", *it));
                continue;
            }
            // Creates the list even if no entry turns out valid, so the rig then has an empty list
            // of that name.
            std::vector<int>& list = rig_.lists[it.key()];
            for (std::size_t i = 0; i < it->size(); ++i) {
                const Json& name = (*it)[i];
                if (!name.is_string()) {
                    fault(at(w, i), detail::expected("a part name", name));
                    continue;
                }
                const int part = rig_.partIndex(name.get<std::string>());
                if (part < 0) {
                    fault(at(w, i), "no part \"" + name.get<std::string>() + "\"");
                    continue;
                }
                // Entries that were skipped leave no gap: if the second of three names is unknown,
                // the third gets index 1. Code that addresses a list by index counts the entries
                // kept here.
                list.push_back(part);
            }
        }
    }

    void readStates(const Json& root) {
        const Json* states = object(root, "states", "");
        if (!states) return;
        for (auto it = states->begin(); it != states->end(); ++it) {
            const std::string w = at("/states", it.key());
            if (!it->is_object()) {
                fault(w, detail::expected("a state object", *it));
                continue;
            }
            rig_.states.push_back(readState(it.key(), *it, w));
        }
    }

    RigState readState(const std::string& name, const Json& s, const std::string& w) {
        members(s, w, {"duration", "loop", "speed", "speedParameter", "tracks"});
        RigState state;
        state.name = name;
        // Stays true for a negative duration, which is set to 0 below; such a state keeps that 0
        // rather than taking its length from its keys.
        const bool hasDuration = member(s, "duration", state.duration, w);
        if (state.duration < 0) {
            fault(w + "/duration", "expected a duration of 0 or more");
            state.duration = 0;
        }
        member(s, "loop", state.loop, w);
        if (member(s, "speed", state.speed, w) && state.speed < 0) {
            fault(w + "/speed", "expected a speed of 0 or more");
            state.speed = 1;
        }
        if (member(s, "speedParameter", state.speedParameter, w) && !state.speedParameter.empty() &&
            rig_.parameters.find(state.speedParameter) == rig_.parameters.end()) {
            fault(w + "/speedParameter",
                  "no parameter \"" + state.speedParameter + "\" is declared in /parameters");
            // Cleared so that the state is not left tied to a parameter the rig does not declare.
            state.speedParameter.clear();
        }
        if (const Json* tracks = object(s, "tracks", w)) {
            for (auto t = tracks->begin(); t != tracks->end(); ++t) {
                const std::string tw = at(w + "/tracks", t.key());
                const int part = rig_.partIndex(t.key());
                if (part < 0) {
                    fault(tw, "no part \"" + t.key() + "\"");
                    continue;
                }
                if (!t->is_array()) {
                    fault(tw, detail::expected("an array of keys", *t));
                    continue;
                }
                RigTrack track;
                track.part = part;
                // A declared duration bounds the key times; -1 lifts the upper bound, as the
                // length is then found from the keys themselves.
                for (std::size_t k = 0; k < t->size(); ++k)
                    readKey((*t)[k], at(tw, k), hasDuration ? state.duration : -1, track);
                state.tracks.push_back(std::move(track));
            }
        }
        // Must follow the tracks, since it needs their keys.
        if (!hasDuration) state.duration = lastKeyTime(state);
        sortKeys(state);
        return state;
    }

    // `duration` < 0 when the state takes its duration from its keys.
    void readKey(const Json& k, const std::string& w, float duration, RigTrack& track) {
        if (!k.is_object()) {
            fault(w, detail::expected("a key object", k));
            return;
        }
        members(k, w, {"time", "offset", "rotation", "scale", "sprite", "color", "interpolation"});
        float time = 0;
        if (!k.contains("time")) {
            fault(w + "/time", "expected the key's time");
            return;
        }
        // A key without a usable time is dropped whole, since none of its values could be placed.
        if (!member(k, "time", time, w)) return;
        // Both ends are allowed: with a duration of 1, a key at 1 is kept and one at 1.2 is
        // dropped.
        if (time < 0 || (duration >= 0 && time > duration)) {
            fault(w + "/time", "the key's time " + log::concat(time) +
                                   " is outside the state (0 to " +
                                   log::concat(duration < 0 ? 0.0f : duration) + ")");
            return;
        }
        // Linear is the default, and also what an unknown interpolation falls back to after its
        // fault.
        bool step = false;
        std::string interpolation;
        if (member(k, "interpolation", interpolation, w)) {
            if (interpolation == "step")
                step = true;
            else if (interpolation != "linear")
                fault(w + "/interpolation",
                      "expected \"linear\" or \"step\", got \"" + interpolation + "\"");
        }
        // One JSON key is split into a separate channel per value, so a key that sets only
        // rotation does not interrupt the blend of offset across it.
        addKey(k, "offset", w, time, step, track.offset);
        addKey(k, "rotation", w, time, step, track.rotation);
        addKey(k, "scale", w, time, step, track.scale);
        // Sprite names cannot be blended, so these keys are steps whatever the interpolation says.
        addKey(k, "sprite", w, time, true, track.sprite);
        addKey(k, "color", w, time, step, track.color);
    }

    template <class T>
    void addKey(const Json& k, const char* name, const std::string& w, float time, bool step,
                std::vector<RigKey<T>>& channel) {
        RigKey<T> key;
        key.time = time;
        key.step = step;
        // A member that is absent or faulty adds no key to its channel.
        if (member(k, name, key.value, w)) channel.push_back(std::move(key));
    }

    static float lastKeyTime(const RigState& s) {
        // Looks at the channels, not at the JSON keys: a key that holds nothing but a time does
        // not lengthen the state. With no keys at all the duration is 0.
        float last = 0;
        auto scan = [&](const auto& channel) {
            for (const auto& k : channel) last = std::max(last, k.time);
        };
        for (const auto& t : s.tracks) {
            scan(t.offset);
            scan(t.rotation);
            scan(t.scale);
            scan(t.sprite);
            scan(t.color);
        }
        return last;
    }

    static void sortKeys(RigState& s) {
        // locate() does a binary search and needs ascending times. The sort is stable so that keys
        // with equal times keep their file order, which makes a jump possible: 10 then 0, both at
        // 0.5, blends towards 10 and is 0 from 0.5 on.
        auto sort = [](auto& channel) {
            std::stable_sort(channel.begin(), channel.end(),
                             [](const auto& a, const auto& b) { return a.time < b.time; });
        };
        for (auto& t : s.tracks) {
            sort(t.offset);
            sort(t.rotation);
            sort(t.scale);
            sort(t.sprite);
            sort(t.color);
        }
    }

    void readDefaultState(const Json& root) {
        if (member(root, "defaultState", rig_.defaultState, "") &&
            rig_.stateIndex(rig_.defaultState) < 0) {
            fault("/defaultState", "no state \"" + rig_.defaultState + "\"");
            rig_.defaultState.clear();
        }
        // Also reached when an unknown name was just cleared. Without an "idle" state the default
        // stays empty.
        if (rig_.defaultState.empty() && rig_.stateIndex("idle") >= 0) rig_.defaultState = "idle";
    }

    std::string file_;
    // Held by reference, so the definition must outlive the reader.
    RigDefinition& rig_;
};

// The two keys around `t` and how far between them it is. False for an empty channel.
template <class T>
bool locate(const std::vector<RigKey<T>>& keys, float t, float duration, bool loop,
            const RigKey<T>*& a, const RigKey<T>*& b, float& fraction) {
    if (keys.empty()) return false;
    // Finds the first key later than `t`, so a key exactly at `t` becomes `a` with fraction 0, and
    // of several keys at one time the last is `a`.
    auto next = std::upper_bound(keys.begin(), keys.end(), t,
                                 [](float v, const RigKey<T>& k) { return v < k.time; });
    float ta = 0, tb = 0;
    if (next == keys.begin() || next == keys.end()) {
        // Outside its keys a state that does not loop holds the nearest one: the first key's value
        // before it, the last key's after it.
        if (!loop) {
            a = b = next == keys.begin() ? &keys.front() : &keys.back();
            fraction = 0;
            return true;
        }
        // Round the loop's seam: from the last key to the first one a duration later.
        a = &keys.back();
        // With a duration of 1 and keys at 0.2 and 0.8, t = 0.1 lies between -0.2 and 0.2, a
        // fraction of 0.75, and t = 0.9 lies between 0.8 and 1.2, a fraction of 0.25.
        b = &keys.front();
        ta = next == keys.begin() ? a->time - duration : a->time;
        tb = next == keys.begin() ? b->time : b->time + duration;
    } else {
        a = &*(next - 1);
        b = &*next;
        ta = a->time;
        tb = b->time;
    }
    // The step flag of the key that opens the span decides. The tb > ta test avoids dividing by
    // zero, as in a looping state of duration 0 whose keys are all at 0.
    fraction = a->step || !(tb > ta) ? 0 : (t - ta) / (tb - ta);
    return true;
}

template <class T>
bool sampleChannel(const std::vector<RigKey<T>>& keys, float t, float duration, bool loop, T& out) {
    const RigKey<T>* a = nullptr;
    const RigKey<T>* b = nullptr;
    float f = 0;
    if (!locate(keys, t, duration, loop, a, b, f)) return false;
    // At fraction 0 the key's value is taken as it is, so held and stepped values pass through no
    // arithmetic.
    out = f == 0 ? a->value : lerp(a->value, b->value, f);
    return true;
}

// Channel by channel, alpha included: white changes nothing, and two alphas of 0.5 give 0.25.
Color operator*(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

}  // namespace

namespace {

void restPart(const RigPart& p, PartPose& out) {
    out = PartPose{p.offset, p.rotation, p.scale, p.sprite, p.color};
}

// Guards the indexing of the pose: a track whose part lies outside it is skipped.
bool keysPart(const RigTrack& track, const std::vector<PartPose>& pose) {
    return track.part >= 0 && static_cast<std::size_t>(track.part) < pose.size();
}

// The state's keys at `time`, applied over the rest pose of the parts they key.
void applyTracks(const RigState& state, float time, std::vector<PartPose>& out) {
    const float d = state.duration;
    // NaN or infinity would spread through fmod and the blends into the pose, so the state's start
    // is used instead.
    float t = std::isfinite(time) ? time : 0;
    if (state.loop) {
        // fmod by 0 gives NaN, hence the test on d. The result keeps the sign of t, so with d = 1
        // a time of -0.25 becomes -0.25 and then 0.75 below.
        t = d > 0 ? std::fmod(t, d) : 0;
        if (t < 0) t += d;
    } else {
        // clamp needs d to be 0 or more, which readState ensures for states read from a file.
        t = std::clamp(t, 0.0f, d);
    }
    for (const RigTrack& track : state.tracks) {
        if (!keysPart(track, out)) continue;
        PartPose& pose = out[static_cast<std::size_t>(track.part)];
        Vec2 v;
        // Keys are relative to rest: offset and rotation add, scale and colour multiply. A part
        // resting at 10 degrees with a key of 5 ends at 15. An empty channel leaves the rest value
        // alone.
        if (sampleChannel(track.offset, t, d, state.loop, v)) pose.offset += v;
        float r = 0;
        if (sampleChannel(track.rotation, t, d, state.loop, r)) pose.rotation += r;
        if (sampleChannel(track.scale, t, d, state.loop, v))
            pose.scale = {pose.scale.x * v.x, pose.scale.y * v.y};
        Color c;
        if (sampleChannel(track.color, t, d, state.loop, c)) pose.color = pose.color * c;
        const RigKey<std::string>* a = nullptr;
        const RigKey<std::string>* b = nullptr;
        float f = 0;
        // Only `a` is used, so a sprite holds until the next key. In a looping state, the time
        // before the first key shows the last key's sprite.
        if (locate(track.sprite, t, d, state.loop, a, b, f)) pose.sprite = a->value;
    }
}

}  // namespace

void restPose(const RigDefinition& rig, std::vector<PartPose>& out) {
    // Overwrites every entry, so whatever pose `out` held before does not matter, and its storage
    // can be reused.
    out.resize(rig.parts.size());
    for (std::size_t i = 0; i < rig.parts.size(); ++i) restPart(rig.parts[i], out[i]);
}

void sampleState(const RigDefinition& rig, const RigState& state, float time,
                 std::vector<PartPose>& out) {
    // Rest must come first, as the tracks add to and multiply what is already in `out`.
    restPose(rig, out);
    applyTracks(state, time, out);
}

void resampleState(const RigDefinition& rig, const RigState& state, float time,
                   std::vector<PartPose>& out) {
    // `out` must hold a pose last sampled from this same rig and state. Parts the state does not
    // key are left as they are, so a pose from another state would keep that state's values on
    // them. A differing size, as with a fresh vector, falls back to a full sample.
    if (out.size() != rig.parts.size()) {
        sampleState(rig, state, time, out);
        return;
    }
    // Every keyed part back to rest before any key applies: two tracks may key one part.
    for (const RigTrack& track : state.tracks)
        if (keysPart(track, out))
            restPart(rig.parts[static_cast<std::size_t>(track.part)],
                     out[static_cast<std::size_t>(track.part)]);
    // Without the reset above, offsets and rotations would pile up on those of the previous call.
    applyTracks(state, time, out);
}

std::vector<PartPose> sampleState(const RigDefinition& rig, const RigState& state, float time) {
    std::vector<PartPose> out;
    sampleState(rig, state, time, out);
    return out;
}

std::shared_ptr<const RigDefinition> parseRig(std::string_view text, const std::string& path,
                                              std::vector<std::string>& faults) {
    const std::string file = path + ".json";
    // With exceptions turned off, a syntax error comes back as a discarded value, tested next.
    Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded()) {
        faults.push_back(file + ": not valid JSON");
        return nullptr;
    }
    if (!root.is_object()) {
        faults.push_back(file + ": /: " + detail::expected("a rig object", root));
        return nullptr;
    }
    // From here on a rig is returned whatever faults the reader finds; nullptr is kept for text
    // that is not JSON or whose root is not an object.
    auto rig = std::make_shared<RigDefinition>();
    rig->path = path;
    RigReader(file, *rig).read(root);
    // Appended to the caller's list, while the rig keeps its own copy in `faults`.
    faults.insert(faults.end(), rig->faults.begin(), rig->faults.end());
    return rig;
}

std::shared_ptr<const RigDefinition> RigLibrary::load(std::string_view path) {
    const std::string key(path);
    // A hit may be nullptr, the remembered failure of an earlier load. Callers of one path share
    // the same definition, which is why it is const.
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    std::shared_ptr<const RigDefinition> rig;
    std::vector<std::string> faults;
    // Checked before anything is read, so a refused path does not reach assets_.
    if (!Assets::isSafePath(key)) {
        faults.push_back("rig path \"" + key + "\" is not allowed");
    } else if (auto text = assets_.readText(key, ".json")) {
        rig = parseRig(*text, key, faults);
    } else {
        faults.push_back("no rig file " + key + ".json");
    }
    // Runs for faults of a rig that did load as well as for failures; later calls for the path
    // return from the cache and do not get here.
    for (const auto& f : faults) log::once(log::Level::error, f);
    // Failures are cached too: a missing rig is looked for once, not by every soldier spawned.
    cache_[key] = rig;
    return rig;
}

}  // namespace eng
