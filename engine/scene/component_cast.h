// dynamic_cast of a component, remembered per concrete type.
//
// Lookups by type (getComponent<T>, the interface's walks for canvases, graphics and pointer
// handlers) ask the same question of the same few dozen concrete types over and over, every
// frame, and a failing dynamic_cast through a deep or multiple hierarchy compares type names
// level by level. For one concrete type the answer is fixed: either it holds no T, or the T
// lies at the same distance from its Component in every object of that type. So each concrete
// type keeps a record of those distances, one slot per type asked for; the first cast of a
// concrete type to a T is a real dynamic_cast, every later one two loads. A component finds its
// type's record once and keeps it.
//
// The engine runs on one thread; the records are not locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/scene/component.h"

namespace eng {

namespace detail {

struct CastRecord {
    static constexpr std::ptrdiff_t kUnknown = std::numeric_limits<std::ptrdiff_t>::max();
    static constexpr std::ptrdiff_t kNotThatType = std::numeric_limits<std::ptrdiff_t>::min();
    // By slot: the distance from the Component to the T in it, kNotThatType, or kUnknown.
    std::vector<std::ptrdiff_t> offsets;
};

// The record of the object's concrete type (and of where its Component lies in it, which is
// fixed unless the type has several).
CastRecord& castRecordOf(const Component& c);

std::size_t newCastSlot();

template <class T>
std::size_t castSlot() {
    static const std::size_t slot = newCastSlot();
    return slot;
}

}  // namespace detail

// What dynamic_cast<T*>(c) gives, null for null.
template <class T>
T* componentCast(Component* c) {
    if constexpr (std::is_const_v<T>) {
        return componentCast<std::remove_const_t<T>>(c);
    } else {
        static_assert(std::is_polymorphic_v<T>);
        if (!c) return nullptr;
        if (!c->castRecord_) c->castRecord_ = &detail::castRecordOf(*c);
        auto& offsets = c->castRecord_->offsets;
        const std::size_t slot = detail::castSlot<T>();
        if (slot >= offsets.size()) offsets.resize(slot + 1, detail::CastRecord::kUnknown);
        auto* self = reinterpret_cast<char*>(c);
        std::ptrdiff_t& offset = offsets[slot];
        if (offset == detail::CastRecord::kUnknown) {
            T* t = dynamic_cast<T*>(c);
            offset = t ? reinterpret_cast<char*>(t) - self : detail::CastRecord::kNotThatType;
        }
        return offset == detail::CastRecord::kNotThatType ? nullptr : reinterpret_cast<T*>(self + offset);
    }
}

template <class T>
const T* componentCast(const Component* c) {
    return componentCast<T>(const_cast<Component*>(c));
}

}  // namespace eng
