/*
 * Moves component fields to and from JSON and from one component to another. A component's
 * fields() hands each field to a visitor as a type-erased access, and the visitor chosen decides
 * what happens: writing, reading, listing or copying. Reading and writing go through the codec of
 * the field's type, which reports a fault as text, with array indices and then the field name put
 * in front on the way out. Copying is done in two steps, listFields on the source and then
 * copyFields on the target, which pairs the fields by position.
 */
#include "engine/scene/fields.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "engine/scene/prefab.h"

namespace eng {

namespace detail {

// The names carry their article so that expected() can join them into a sentence, as in "expected
// an integer, got a string".
std::string jsonTypeName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "an integer";
        case Json::value_t::number_float: return "a number with a fraction";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        default: return "something else";
    }
}

std::string expected(const char* what, const Json& got) {
    return std::string("expected ") + what + ", got " + jsonTypeName(got);
}

// Nested arrays stack their prefixes: a bad second number in the third Vec2 of a vector reads
// "[2]: [1]: expected a number, got a string".
std::string atIndex(std::size_t index, const std::string& error) {
    std::string out = "[";
    out += std::to_string(index);
    out += "]: ";
    out += error;
    return out;
}


// The result is the position in names, so names must follow the enum's values from 0 without gaps.
// With three names, "unknown" texts list all three, and the numbers 0 to 2 are accepted while 3 is
// out of range. out is set only on success.
std::string readEnumName(const Json& j, const char* const* names, std::size_t count, int& out) {
    if (j.is_string()) {
        const std::string name = j.get<std::string>();
        for (std::size_t i = 0; i < count; ++i)
            if (name == names[i]) {
                out = static_cast<int>(i);
                return {};
            }
        std::string known;
        for (std::size_t i = 0; i < count; ++i) known += (i ? ", " : "") + std::string(names[i]);
        return "unknown value '" + name + "' (one of: " + known + ")";
    }
    int i = 0;
    std::string err = FieldCodec<int>::read(j, i, FieldContext{});
    if (!err.empty()) return expected("a name or a number", j);
    if (i < 0 || static_cast<std::size_t>(i) >= count)
        return "value " + std::to_string(i) + " is out of range";
    out = i;
    return {};
}

std::string readFloat(const Json& j, float& out) {
    // Past float's range the value would be infinite, and later conversions undefined.
    const double d = j.get<double>();
    // Written as a negated <= so that NaN, which fails every comparison, is refused along with
    // values that are too large.
    if (!(std::fabs(d) <= static_cast<double>(FLT_MAX))) return "number out of range";
    out = static_cast<float>(d);
    return {};
}

}  // namespace detail

// A number with a fraction part in its JSON form is refused even when it is whole, so 2.0 is an
// error. The unsigned test has to come first, because is_number_integer is also true for unsigned
// values.
std::string FieldCodec<int>::read(const Json& j, int& v, const FieldContext&) {
    // An unsigned value read as signed would wrap: 18446744073709551615 would become -1.
    if (j.is_number_unsigned()) {
        if (j.get<unsigned long long>() > static_cast<unsigned long long>(INT32_MAX))
            return "integer out of range";
        v = static_cast<int>(j.get<unsigned long long>());
        return {};
    }
    if (j.is_number_integer()) {
        const auto wide = j.get<long long>();
        if (wide < INT32_MIN || wide > INT32_MAX) return "integer out of range";
        v = static_cast<int>(wide);
        return {};
    }
    return detail::expected("an integer", j);
}

std::string FieldCodec<float>::read(const Json& j, float& v, const FieldContext&) {
    if (!j.is_number()) return detail::expected("a number", j);
    return detail::readFloat(j, v);
}

namespace {
// Fills out from the front and leaves entries beyond the array's length as the caller set them,
// which is how optional trailing numbers get their defaults. out needs room for maxCount floats. A
// fault midway leaves the earlier entries written, so callers pass a local array and assign the
// field only when the error is empty.
std::string readFloats(const Json& j, float* out, std::size_t minCount, std::size_t maxCount) {
    if (!j.is_array() || j.size() < minCount || j.size() > maxCount) {
        std::string what = "an array of ";
        what += std::to_string(minCount);
        if (maxCount > minCount) {
            what += " to ";
            what += std::to_string(maxCount);
        }
        what += " numbers";
        return detail::expected(what.c_str(), j);
    }
    for (std::size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) return detail::atIndex(i, detail::expected("a number", j[i]));
        if (auto err = detail::readFloat(j[i], out[i]); !err.empty()) return detail::atIndex(i, err);
    }
    return {};
}

// Returns -1 for a character that is not a hexadecimal digit.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string FieldCodec<Vec2>::read(const Json& j, Vec2& v, const FieldContext&) {
    float f[2] = {0, 0};
    auto err = readFloats(j, f, 2, 2);
    if (err.empty()) v = {f[0], f[1]};
    return err;
}

// The third number is optional: [4, 5] gives z = 0, replacing whatever z the field held.
std::string FieldCodec<Vec3>::read(const Json& j, Vec3& v, const FieldContext&) {
    float f[3] = {0, 0, 0};
    auto err = readFloats(j, f, 2, 3);
    if (err.empty()) v = {f[0], f[1], f[2]};
    return err;
}

// Both forms start from alpha 1, so "#rrggbb" and a three-number array give an opaque colour.
std::string FieldCodec<Color>::read(const Json& j, Color& v, const FieldContext&) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return "expected a colour \"#rrggbb\" or \"#rrggbbaa\"";
        float c[4] = {1, 1, 1, 1};
        // i steps over digit pairs after the '#', and i / 2 is the channel. For "#ff8000", i = 2
        // reads "80", which is 8 * 16 + 0 = 128, so green becomes 128 / 255, about 0.502. The
        // nine-character form runs one step more and sets alpha.
        for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
            const int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
            if (hi < 0 || lo < 0) return "expected hexadecimal digits in the colour \"" + s + "\"";
            c[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        v = {c[0], c[1], c[2], c[3]};
        return {};
    }
    float c[4] = {1, 1, 1, 1};
    auto err = readFloats(j, c, 3, 4);
    if (err.empty()) v = {c[0], c[1], c[2], c[3]};
    return err;
}

// null clears the reference, while a path that finds nothing is a fault and leaves the field as it
// was. Component references are read through this codec too, then look for their type on the node
// found.
std::string FieldCodec<Handle<Node>>::read(const Json& j, Handle<Node>& v, const FieldContext& c) {
    if (j.is_null()) {
        v.reset();
        return {};
    }
    if (!j.is_string()) return detail::expected("a node path", j);
    if (!c.templateRoot) return "node references cannot be resolved here";
    Node* n = c.templateRoot->find(j.get<std::string>());
    if (!n) return "no node at path '" + j.get<std::string>() + "'";
    v = n->handle();
    return {};
}

// An empty handle is written as null, which read turns back into an empty one.
OrderedJson FieldCodec<Handle<Node>>::write(const Handle<Node>& v) {
    if (!v) return nullptr;
    return v->path();
}

// The result of the load goes straight into the field, so a failed load leaves it empty rather
// than keeping its earlier template.
std::string FieldCodec<PrefabRef>::read(const Json& j, PrefabRef& v, const FieldContext& c) {
    if (j.is_null()) {
        v.reset();
        return {};
    }
    if (!j.is_string()) return detail::expected("a template path", j);
    if (!c.prefabs) return "templates cannot be loaded here";
    v = c.prefabs->load(j.get<std::string>());
    if (!v) return "no usable template '" + j.get<std::string>() + "'";
    return {};
}

OrderedJson FieldCodec<PrefabRef>::write(const PrefabRef& v) {
    if (!v) return nullptr;
    return v->path();
}

namespace {

// The ordered object keeps names in the order they were visited. A name visited twice appears
// once, with the later value.
class Writer final : public FieldVisitor {
public:
    OrderedJson out = OrderedJson::object();

protected:
    void visit(std::string_view name, const FieldAccess& a) override {
        out[std::string(name)] = a.write(a.target);
    }
};

// Holds references to the values and the context, so both must outlive the visit. Fields without a
// value in the object keep what they have, and a fault in one field does not stop the rest from
// being read.
class Reader final : public FieldVisitor {
public:
    Reader(const Json& values, const FieldContext& context) : values_(values), context_(context) {}
    std::vector<std::string> errors;
    // The values given a field, each once: when they and the reserved names are all the
    // object holds, no name is unknown and the names need no second look.
    std::vector<const Json*> used;

protected:
    void visit(std::string_view name, const FieldAccess& a) override {
        if (!values_.is_object()) return;
        const auto& object = values_.get_ref<const Json::object_t&>();
        const auto it = object.find(name);
        if (it == object.end()) return;
        // Counting a value twice would spoil the comparison in readFields: with keys "a" and "b",
        // a component visiting "a" twice would reach 2 and hide that "b" is unknown. The value is
        // counted before it is read, so a faulty one still counts as a known name.
        if (std::find(used.begin(), used.end(), &it->second) == used.end()) used.push_back(&it->second);
        auto err = a.read(a.target, it->second, context_);
        if (!err.empty()) errors.push_back(std::string(name) + ": " + err);
    }

private:
    const Json& values_;
    const FieldContext& context_;
};

// Collects the names a component's fields visit, for the message about unknown ones.
class NameCollector final : public FieldVisitor {
public:
    std::vector<std::string> seen;

protected:
    void visit(std::string_view name, const FieldAccess&) override { seen.emplace_back(name); }
};

// The accesses kept here point into the visited component, so the list must not be used after that
// component is gone.
class Lister final : public FieldVisitor {
public:
    std::vector<NamedField> out;

protected:
    void visit(std::string_view name, const FieldAccess& a) override {
        out.push_back(NamedField{std::string(name), a});
    }
};

// Visits the copy's fields in the same order as the original's were listed.
class Copier final : public FieldVisitor {
public:
    Copier(const std::vector<NamedField>& from, const FieldRemap& remap) : from_(from), remap_(remap) {}
    // The count check catches a source list that is longer than the target's fields.
    bool complete() const { return ok_ && next_ == from_.size(); }

protected:
    void visit(std::string_view name, const FieldAccess& a) override {
        if (!ok_) return;
        // The copy function is made per field type, so comparing the pointers checks that both
        // sides have the same type before copy casts the untyped targets. Name and position must
        // agree as well.
        if (next_ >= from_.size() || from_[next_].name != name || from_[next_].access.copy != a.copy) {
            ok_ = false;
            return;
        }
        // A reference that leads outside the copied tree gives false here, and the fields after it
        // are skipped. Those before it stay copied, so a failed target is partly set.
        ok_ = a.copy(a.target, from_[next_].access.target, remap_);
        ++next_;
    }

private:
    const std::vector<NamedField>& from_;
    const FieldRemap& remap_;
    std::size_t next_ = 0;
    bool ok_ = true;
};

}  // namespace

std::vector<NamedField> listFields(Component& c) {
    Lister l;
    c.fields(l);
    return std::move(l.out);
}

bool copyFields(Component& to, const std::vector<NamedField>& from, const FieldRemap& remap) {
    Copier copier(from, remap);
    to.fields(copier);
    return copier.complete();
}

OrderedJson writeFields(Component& c) {
    Writer w;
    c.fields(w);
    return std::move(w.out);
}

// Sets the fields first, then looks for names nobody claimed. Values that are not an object set
// nothing and give no errors.
std::vector<std::string> readFields(Component& c, const Json& values, const FieldContext& context,
                                    const std::vector<std::string>& reservedNames) {
    Reader r(values, context);
    c.fields(r);
    if (values.is_object()) {
        std::size_t reserved = 0;
        for (const std::string& name : reservedNames) reserved += values.contains(name) ? 1 : 0;
        // With three keys, two taken by fields and one reserved, 2 + 1 = 3 and the check ends
        // here. A misspelt key leaves the sum short and leads to the slower search below.
        if (r.used.size() + reserved == values.size()) return std::move(r.errors);
        // A second visit that only gathers names, needed because the reader does not record fields
        // that had no value.
        NameCollector names;
        c.fields(names);
        for (auto it = values.begin(); it != values.end(); ++it) {
            const std::string& key = it.key();
            if (std::find(reservedNames.begin(), reservedNames.end(), key) != reservedNames.end()) continue;
            if (std::find(names.seen.begin(), names.seen.end(), key) == names.seen.end())
                r.errors.push_back(key + ": " + c.typeName() + " has no field of this name");
        }
    }
    return std::move(r.errors);
}

// Takes a snapshot: the values are copied into JSON, so later changes to the node do not show in
// it.
OrderedJson inspectNode(Node& n) {
    OrderedJson out = OrderedJson::object();
    out["path"] = n.path();
    out["name"] = n.name();
    out["activeSelf"] = n.activeSelf();
    out["activeInHierarchy"] = n.activeInHierarchy();
    out["tag"] = n.tag();
    const Vec3 p = n.position();
    out["position"] = {p.x, p.y, p.z};
    OrderedJson components = OrderedJson::array();
    for (const auto& c : n.components()) {
        OrderedJson entry = OrderedJson::object();
        entry["type"] = c->typeName();
        entry["enabled"] = c->enabled();
        // Kept in an object of their own, so a field called "type" or "enabled" cannot overwrite
        // the entry's own keys.
        entry["fields"] = writeFields(*c);
        components.push_back(std::move(entry));
    }
    out["components"] = std::move(components);
    return out;
}

}  // namespace eng
