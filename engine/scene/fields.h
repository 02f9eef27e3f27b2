// Named fields of components: what templates set and the inspector prints.
//
//   struct Statue : Component {
//       int bloodMax = 500;
//       Handle<Node> bar;
//       void fields(FieldVisitor& f) override { f("bloodMax", bloodMax); f("bar", bar); }
//   };
//
// Values are JSON; a node reference is a name path from the template's root ("" is the root).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/node.h"

namespace eng {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

class Prefab;
class PrefabLibrary;
using PrefabRef = std::shared_ptr<const Prefab>;

// What a field value's references resolve against.
struct FieldContext {
    Node* templateRoot = nullptr;
    PrefabLibrary* prefabs = nullptr;
};

// How one C++ type reads from and writes to JSON. read returns an error text, empty if fine.
template <class T, class Enable = void>
struct FieldCodec;

namespace detail {
std::string jsonTypeName(const Json& j);
std::string expected(const char* what, const Json& got);
// "[i]: error", for faults inside arrays.
std::string atIndex(std::size_t index, const std::string& error);
// A JSON number as a float: an error past float's range.
std::string readFloat(const Json& j, float& out);
}  // namespace detail

template <>
struct FieldCodec<bool> {
    static std::string read(const Json& j, bool& v, const FieldContext&) {
        if (!j.is_boolean()) return detail::expected("a boolean", j);
        v = j.get<bool>();
        return {};
    }
    static OrderedJson write(const bool& v) { return v; }
};

template <>
struct FieldCodec<int> {
    static std::string read(const Json& j, int& v, const FieldContext&);
    static OrderedJson write(const int& v) { return v; }
};

template <>
struct FieldCodec<float> {
    static std::string read(const Json& j, float& v, const FieldContext&);
    static OrderedJson write(const float& v) { return v; }
};

template <>
struct FieldCodec<std::string> {
    static std::string read(const Json& j, std::string& v, const FieldContext&) {
        if (!j.is_string()) return detail::expected("a string", j);
        v = j.get<std::string>();
        return {};
    }
    static OrderedJson write(const std::string& v) { return v; }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static std::string read(const Json& j, E& v, const FieldContext& c) {
        int i = 0;
        auto err = FieldCodec<int>::read(j, i, c);
        if (err.empty()) v = static_cast<E>(i);
        return err;
    }
    static OrderedJson write(const E& v) { return static_cast<int>(v); }
};

template <>
struct FieldCodec<Vec2> {
    static std::string read(const Json& j, Vec2& v, const FieldContext&);
    static OrderedJson write(const Vec2& v) { return {v.x, v.y}; }
};

template <>
struct FieldCodec<Vec3> {
    static std::string read(const Json& j, Vec3& v, const FieldContext&);
    static OrderedJson write(const Vec3& v) { return {v.x, v.y, v.z}; }
};

// [r, g, b, a] in 0..1 (alpha optional) or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldCodec<Color> {
    static std::string read(const Json& j, Color& v, const FieldContext&);
    static OrderedJson write(const Color& v) { return {v.r, v.g, v.b, v.a}; }
};

template <>
struct FieldCodec<Handle<Node>> {
    static std::string read(const Json& j, Handle<Node>& v, const FieldContext& c);
    static OrderedJson write(const Handle<Node>& v);
};

// A component reference: the path of its node; the first component of the type there.
template <class T>
struct FieldCodec<Handle<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static std::string read(const Json& j, Handle<T>& v, const FieldContext& c) {
        Handle<Node> node;
        auto err = FieldCodec<Handle<Node>>::read(j, node, c);
        if (!err.empty()) return err;
        v.reset();
        if (!node) return {};
        T* t = node->getComponent<T>();
        if (!t) return "node '" + j.get<std::string>() + "' has no component of the field's type";
        v = t->template handleAs<T>();
        return {};
    }
    static OrderedJson write(const Handle<T>& v) {
        if (!v) return nullptr;
        return v->node().path();
    }
};

template <>
struct FieldCodec<PrefabRef> {
    static std::string read(const Json& j, PrefabRef& v, const FieldContext& c);
    static OrderedJson write(const PrefabRef& v);
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static std::string read(const Json& j, std::vector<T>& v, const FieldContext& c) {
        if (!j.is_array()) return detail::expected("an array", j);
        std::vector<T> out(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            auto err = FieldCodec<T>::read(j[i], out[i], c);
            if (!err.empty()) return detail::atIndex(i, err);
        }
        v = std::move(out);
        return {};
    }
    static OrderedJson write(const std::vector<T>& v) {
        OrderedJson out = OrderedJson::array();
        for (const auto& e : v) out.push_back(FieldCodec<T>::write(e));
        return out;
    }
};

template <class T, std::size_t N>
struct FieldCodec<std::array<T, N>> {
    static std::string read(const Json& j, std::array<T, N>& v, const FieldContext& c) {
        if (!j.is_array() || j.size() != N)
            return detail::expected(("an array of " + std::to_string(N)).c_str(), j);
        std::array<T, N> out{};
        for (std::size_t i = 0; i < N; ++i) {
            auto err = FieldCodec<T>::read(j[i], out[i], c);
            if (!err.empty()) return detail::atIndex(i, err);
        }
        v = out;
        return {};
    }
    static OrderedJson write(const std::array<T, N>& v) {
        OrderedJson out = OrderedJson::array();
        for (const auto& e : v) out.push_back(FieldCodec<T>::write(e));
        return out;
    }
};

namespace detail {
std::string readEnumName(const Json& j, const char* const* names, std::size_t count, int& out);
}

// An enum in templates by name ("sliced", "destroy"); its number is still read, so templates
// written before it had names keep working.
//   inline constexpr const char* kEndNames[] = {"hold", "hide"};
//   template <> struct FieldCodec<End> : NamedEnumCodec<End, kEndNames, 2> {};
template <class E, const char* const* Names, std::size_t Count>
struct NamedEnumCodec {
    static std::string read(const Json& j, E& v, const FieldContext&) {
        int i = 0;
        std::string err = detail::readEnumName(j, Names, Count, i);
        if (err.empty()) v = static_cast<E>(i);
        return err;
    }
    static OrderedJson write(const E& v) {
        const auto i = static_cast<std::size_t>(v);
        return i < Count ? OrderedJson(Names[i]) : OrderedJson(static_cast<int>(v));
    }
};

// Where the nodes and components of a template's built tree went in a copy of it: a copy of a
// field that refers into the tree refers to the copy's own objects instead. Nothing for an
// object outside the tree.
class FieldRemap {
public:
    virtual Node* node(const Node& original) const = 0;
    virtual Component* component(const Component& original) const = 0;

protected:
    ~FieldRemap() = default;
};

// How one C++ type is copied from one component's field into another's: a value as it is, a
// reference remapped into the copy. False when a reference points outside the copied tree. A
// field type that holds references inside it needs a specialisation of its own.
template <class T, class Enable = void>
struct FieldCopy {
    static constexpr bool kPlain = true;  // a copy is an assignment
    static bool copy(T& to, const T& from, const FieldRemap&) {
        to = from;
        return true;
    }
};

template <>
struct FieldCopy<Handle<Node>> {
    static constexpr bool kPlain = false;
    static bool copy(Handle<Node>& to, const Handle<Node>& from, const FieldRemap& remap) {
        if (!from) {
            to.reset();
            return true;
        }
        Node* n = remap.node(*from);
        if (!n) return false;
        to = n->handle();
        return true;
    }
};

template <class T>
struct FieldCopy<Handle<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static constexpr bool kPlain = false;
    static bool copy(Handle<T>& to, const Handle<T>& from, const FieldRemap& remap) {
        if (!from) {
            to.reset();
            return true;
        }
        Component* c = remap.component(static_cast<const Component&>(*from));
        if (!c) return false;
        to = c->template handleAs<T>();
        return static_cast<bool>(to);
    }
};

template <class T>
struct FieldCopy<std::vector<T>> {
    static constexpr bool kPlain = FieldCopy<T>::kPlain;
    static bool copy(std::vector<T>& to, const std::vector<T>& from, const FieldRemap& remap) {
        if constexpr (kPlain) {
            to = from;
        } else {
            to.resize(from.size());
            for (std::size_t i = 0; i < from.size(); ++i)
                if (!FieldCopy<T>::copy(to[i], from[i], remap)) return false;
        }
        return true;
    }
};

template <class T, std::size_t N>
struct FieldCopy<std::array<T, N>> {
    static constexpr bool kPlain = FieldCopy<T>::kPlain;
    static bool copy(std::array<T, N>& to, const std::array<T, N>& from, const FieldRemap& remap) {
        if constexpr (kPlain) {
            to = from;
        } else {
            for (std::size_t i = 0; i < N; ++i)
                if (!FieldCopy<T>::copy(to[i], from[i], remap)) return false;
        }
        return true;
    }
};

// Type-erased access to one field.
struct FieldAccess {
    void* target;
    std::string (*read)(void* target, const Json& j, const FieldContext& c);
    OrderedJson (*write)(const void* target);
    // Copies the field at `source` (the same field of another component of the same type).
    bool (*copy)(void* target, const void* source, const FieldRemap& remap);

    template <class T>
    static FieldAccess of(T& value) {
        return {&value,
                [](void* t, const Json& j, const FieldContext& c) {
                    return FieldCodec<T>::read(j, *static_cast<T*>(t), c);
                },
                [](const void* t) { return FieldCodec<T>::write(*static_cast<const T*>(t)); },
                [](void* t, const void* s, const FieldRemap& r) {
                    return FieldCopy<T>::copy(*static_cast<T*>(t), *static_cast<const T*>(s), r);
                }};
    }
};

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;
    template <class T>
    void operator()(std::string_view name, T& value) {
        visit(name, FieldAccess::of(value));
    }

protected:
    virtual void visit(std::string_view name, const FieldAccess& access) = 0;
};

// Every field of a component as a JSON object in declaration order.
OrderedJson writeFields(Component& c);
// Sets the fields named in `values` (a JSON object). Returns one error text per fault, each
// starting with the field's name; names the component lacks are faults too.
std::vector<std::string> readFields(Component& c, const Json& values, const FieldContext& context,
                                    const std::vector<std::string>& reservedNames = {});
// One field of a component, by name, as its `fields` lists it.
struct NamedField {
    std::string name;
    FieldAccess access;
};
// Every field of a component in declaration order; the accesses point into `c`.
std::vector<NamedField> listFields(Component& c);
// Sets every field of `to` from `from`, the list of another component of the same type, with
// references remapped. False when the lists do not match or a reference has no place in the copy.
bool copyFields(Component& to, const std::vector<NamedField>& from, const FieldRemap& remap);
// The components of a node, for the inspector: [{ "type": ..., "enabled": ..., fields... }].
OrderedJson inspectNode(Node& n);

}  // namespace eng
