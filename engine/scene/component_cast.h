// dynamic_cast of a component, remembered per concrete type.
//
// Lookups by type (getComponent<T>, the interface's walks for canvases, graphics and pointer
// handlers) ask the same question of the same few dozen concrete types over and over, every
// frame, and a failing dynamic_cast through a deep or multiple hierarchy compares type names
// level by level. For one concrete type the answer is fixed: either it holds no T, or the T
// lies at the same distance from its Component in every object of that type. So the first
// cast of each concrete type is a real dynamic_cast and every later one a lookup of that
// distance.
//
// The engine runs on one thread; the tables are not locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

#include "engine/scene/component.h"

namespace eng {

namespace detail {

struct CastKey {
    const std::type_info* type;  // the object's concrete type
    std::ptrdiff_t top;          // where its Component lies in it (fixed unless it has several)
    bool operator==(const CastKey&) const = default;
};

struct CastKeyHash {
    std::size_t operator()(const CastKey& k) const noexcept {
        const auto p = reinterpret_cast<std::uintptr_t>(k.type);
        return static_cast<std::size_t>((p >> 4) ^ (p << 7) ^ static_cast<std::uintptr_t>(k.top));
    }
};

inline constexpr std::ptrdiff_t kNotThatType = std::numeric_limits<std::ptrdiff_t>::min();

template <class T>
inline std::unordered_map<CastKey, std::ptrdiff_t, CastKeyHash> castOffsets;

}  // namespace detail

// What dynamic_cast<T*>(c) gives, null for null.
template <class T>
T* componentCast(Component* c) {
    if constexpr (std::is_const_v<T>) {
        return componentCast<std::remove_const_t<T>>(c);
    } else {
    static_assert(std::is_polymorphic_v<T>);
    if (!c) return nullptr;
    auto* self = reinterpret_cast<char*>(c);
    auto* whole = static_cast<char*>(dynamic_cast<void*>(c));
    const detail::CastKey key{&typeid(*c), self - whole};
    auto& offsets = detail::castOffsets<T>;
    auto it = offsets.find(key);
    if (it == offsets.end()) {
        T* t = dynamic_cast<T*>(c);
        it = offsets.emplace(key, t ? reinterpret_cast<char*>(t) - self : detail::kNotThatType).first;
    }
    return it->second == detail::kNotThatType ? nullptr : reinterpret_cast<T*>(self + it->second);
    }
}

template <class T>
const T* componentCast(const Component* c) {
    return componentCast<T>(const_cast<Component*>(c));
}

}  // namespace eng
