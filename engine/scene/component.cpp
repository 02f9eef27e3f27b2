/*
 * Connects a component to the scene it lives in and supplies the table that makes repeated type
 * lookups cheap. Clock, routine and activity calls all go through the node to its scene, so a
 * component's own frame times can only be read once it is in one. castRecordOf picks the record
 * for a concrete type, newCastSlot numbers the types asked for, and componentCast combines the two
 * to find a stored distance.
 */
#include "engine/scene/component.h"

#include <functional>
#include <typeinfo>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/scene/component_cast.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"

namespace eng {

namespace detail {

namespace {

struct CastKey {
    const std::type_info* type;
    std::ptrdiff_t top;
    bool operator==(const CastKey&) const = default;
};

struct CastKeyHash {
    std::size_t operator()(const CastKey& k) const noexcept {
        return std::hash<const void*>()(k.type) ^ static_cast<std::size_t>(k.top);
    }
};

}  // namespace

// The key pairs the type with how far this Component lies from the start of the whole object. A
// class with two Component bases, at 0 and 64 say, gets two records, because the distance to a T
// differs from each.
CastRecord& castRecordOf(const Component& c) {
    // Node-based: the records stay where they are while more are added.
    static auto* records = new std::unordered_map<CastKey, CastRecord, CastKeyHash>;
    const auto* self = reinterpret_cast<const char*>(&c);
    const auto* whole = static_cast<const char*>(dynamic_cast<const void*>(&c));
    return (*records)[CastKey{&typeid(c), self - whole}];
}

// Numbers are shared by all records, so one slot means the same T in each.
std::size_t newCastSlot() {
    static std::size_t slots = 0;
    return slots++;
}

}  // namespace detail

Component::~Component() { lifetime_.end(); }

Scene& Component::scene() const { return *node_->scene(); }

// Outside a scene only the flag changes.
void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (node_ && node_->scene()) node_->scene()->componentActivityChanged(*this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && node_ && node_->activeInHierarchy() && !destroyPending_;
}

float Component::deltaTime() const { return scene().clock().deltaTime(); }
float Component::unscaledDeltaTime() const { return scene().clock().unscaledDeltaTime(); }

// Returns 0 when there is no scene to run the routine.
RoutineId Component::startRoutine(Routine routine) {
    if (!node_ || !node_->scene()) {
        log::error("startRoutine: ", typeName(), " is not in a scene yet");
        return 0;
    }
    Scene& s = scene();
    return s.routines().start(std::move(routine), handle(), s.clock().frame());
}

void Component::stopRoutine(RoutineId id) {
    if (node_ && node_->scene()) scene().routines().stop(id);
}

void Component::stopAllRoutines() {
    if (node_ && node_->scene()) scene().routines().stopAllOf(this);
}

}  // namespace eng
