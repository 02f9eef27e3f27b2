/*
 * Turns the store's values into the JSON text of a save and back, and packs and checks the binary
 * header in front of the ciphertext. Writing labels each value with its type name; reading looks
 * at that name first and uses it to choose how the value is decoded. No encryption happens here:
 * decodeHeader() takes raw file bytes, decodePayload() text that is already decrypted. A bad
 * header comes back as nullopt with a reason, a bad payload as a FormatError, and both can tell
 * damaged from foreign.
 */
#include "engine/store/store_format.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

namespace eng::savefile {
namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void fail(const std::string& what, Fault fault = Fault::damaged) {
    throw FormatError(what, fault);
}

void putU16(std::uint8_t* out, std::uint16_t v) {
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
}
// Shifts fix the byte order whatever the machine's own is: 20000 is 0x4E20 and is stored as 20 4E
// 00 00.
void putU32(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint16_t getU16(const std::uint8_t* in) {
    return static_cast<std::uint16_t>(in[0] | (in[1] << 8));
}
std::uint32_t getU32(const std::uint8_t* in) {
    std::uint32_t v = 0;
    // Widened before the shift, since a byte of 0x80 or more moved up 24 bits would reach the sign
    // bit of an int.
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return v;
}

// JSON has no NaN or infinity, and nlohmann would write them as null: spell them out.
Json fromFloat(float f) {
    // Every NaN becomes the same word, so its payload bits are not kept. toFloat() must know the
    // same three spellings.
    if (std::isnan(f)) return "nan";
    if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
    // float -> double is exact and the double is written in its shortest round-trip form,
    // so the float comes back bit for bit (-0.0 and subnormals included).
    return static_cast<double>(f);
}

std::int32_t toInt(const Json& j) {
    // The parser stores non-negative numbers as unsigned, and is_number_integer() is true for
    // those too, so this test comes first. 3000000000 is compared at 64 bits and refused; cast
    // straight to 32 bits it would become -1294967296.
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            fail("integer out of range");
        }
        return static_cast<std::int32_t>(u);
    }
    if (j.is_number_integer()) {
        const auto i = j.get<std::int64_t>();
        if (i < std::numeric_limits<std::int32_t>::min() ||
            i > std::numeric_limits<std::int32_t>::max()) {
            fail("integer out of range");
        }
        return static_cast<std::int32_t>(i);
    }
    fail("expected an integer");
}

float toFloat(const Json& j) {
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "nan") return std::numeric_limits<float>::quiet_NaN();
        if (s == "inf") return std::numeric_limits<float>::infinity();
        if (s == "-inf") return -std::numeric_limits<float>::infinity();
        fail("expected a number");
    }
    if (!j.is_number()) fail("expected a number");
    const double d = j.get<double>();
    // Converting a double outside float's range is undefined, so check first.
    if (!(std::fabs(d) <= static_cast<double>(FLT_MAX))) fail("number out of float range");
    return static_cast<float>(d);
}

// Returns its argument so the check can sit inside a range-for. It is needed because nlohmann
// iterates other kinds too: a bare 5 would pass as a list of one element.
const Json& arrayOf(const Json& j) {
    if (!j.is_array()) fail("expected an array");
    return j;
}

std::vector<std::int32_t> toInts(const Json& j) {
    std::vector<std::int32_t> out;
    out.reserve(arrayOf(j).size());
    for (const auto& e : j) out.push_back(toInt(e));
    return out;
}

std::string toString(const Json& j) {
    if (!j.is_string()) fail("expected a string");
    return j.get<std::string>();
}

// fromDate() and toDate() pair these names by position with their own field lists, so all three
// must keep the same order.
constexpr const char* dateFields[] = {"year", "month", "day", "hour", "minute", "second"};

Json fromDate(const DateTime& d) {
    const int fields[] = {d.year, d.month, d.day, d.hour, d.minute, d.second};
    Json out = Json::object();
    for (std::size_t i = 0; i < 6; ++i) out[dateFields[i]] = fields[i];
    return out;
}

DateTime toDate(const Json& j) {
    // Exactly six members, with each of the six names found below, leaves no room for an unknown
    // one.
    if (!j.is_object() || j.size() != 6) fail("expected a date-time object");
    DateTime d;
    int* fields[] = {&d.year, &d.month, &d.day, &d.hour, &d.minute, &d.second};
    for (std::size_t i = 0; i < 6; ++i) {
        const auto it = j.find(dateFields[i]);
        if (it == j.end()) fail(std::string("date-time without ") + dateFields[i]);
        *fields[i] = toInt(*it);
    }
    return d;
}

// Merges the call operators of several lambdas into one overload set, from which std::visit picks
// by the type held.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The inverse of encodeValue(), so the two must change together. The type is passed in because the
// JSON alone does not settle it: [1,2] is the text of both an IntList and an IntArray.
StoreValue decodeValue(StoreType type, const Json& j) {
    switch (type) {
        case StoreType::int32:
            return toInt(j);
        case StoreType::float32:
            return toFloat(j);
        case StoreType::boolean:
            if (!j.is_boolean()) fail("expected true or false");
            return j.get<bool>();
        case StoreType::string:
            return toString(j);
        case StoreType::dateTime:
            return toDate(j);
        case StoreType::intList:
            return IntList{toInts(j)};
        case StoreType::intArrayList: {
            IntArrayList out;
            for (const auto& e : arrayOf(j)) out.values.push_back(toInts(e));
            return out;
        }
        case StoreType::intArray:
            return IntArray{toInts(j)};
        case StoreType::floatArray: {
            FloatArray out;
            for (const auto& e : arrayOf(j)) out.values.push_back(toFloat(e));
            return out;
        }
        case StoreType::intMap: {
            // JSON object keys are text, so the map is written as [key, value] pairs.
            IntMap out;
            for (const auto& e : arrayOf(j)) {
                if (!e.is_array() || e.size() != 2) fail("expected [key, value] pairs");
                // emplace() keeps an existing key and reports false; unchecked, [[1,5],[1,7]]
                // would quietly load as key 1 with value 5.
                if (!out.values.emplace(toInt(e[0]), toInt(e[1])).second) {
                    fail("repeated map key");
                }
            }
            return out;
        }
        case StoreType::stringList: {
            StringList out;
            for (const auto& e : arrayOf(j)) out.values.push_back(toString(e));
            return out;
        }
    }
    fail("unknown type");
}

}  // namespace

// Writes the current version whatever header.version says, so the key-check fields must be filled
// even when the header came from a version 1 file. Each piece ends where the next begins: salt 10
// to 25, IV 26 to 37, and so on to 65.
std::array<std::uint8_t, headerSize> encodeHeader(const Header& header) {
    std::array<std::uint8_t, headerSize> out{};
    std::copy(magic.begin(), magic.end(), out.begin());
    putU16(out.data() + versionOffset, formatVersion);
    putU32(out.data() + iterationsOffset, header.iterations);
    std::copy(header.salt.begin(), header.salt.end(), out.begin() + saltOffset);
    std::copy(header.iv.begin(), header.iv.end(), out.begin() + ivOffset);
    std::copy(header.keyCheckIv.begin(), header.keyCheckIv.end(), out.begin() + keyCheckIvOffset);
    std::copy(header.keyCheck.begin(), header.keyCheck.end(), out.begin() + keyCheckOffset);
    return out;
}

std::optional<Header> decodeHeader(crypto::ByteView file, std::string& why, Fault* fault) {
    auto refuse = [&](std::string reason, Fault kind) -> std::optional<Header> {
        why = std::move(reason);
        if (fault) *fault = kind;
        return std::nullopt;
    };
    if (file.empty()) return refuse("the file is empty", Fault::damaged);
    // The version is not known yet, so the smaller minimum applies: 38 + 16 = 54 bytes. That
    // covers all fields both versions share.
    if (file.size() < minimumFileSizeV1) {
        return refuse("the file is too short to be a save (" + std::to_string(file.size()) + " bytes)",
                      Fault::damaged);
    }
    if (!std::equal(magic.begin(), magic.end(), file.begin())) {
        return refuse("the file is not a save (wrong magic)", Fault::damaged);
    }
    Header header;
    header.version = getU16(file.data() + versionOffset);
    // Tested before the size for the version, since header.size() knows only the layouts up to the
    // current one.
    if (header.version > formatVersion) {
        return refuse("it was written by a newer build of the game (format version " +
                          std::to_string(header.version) + "; this build reads up to " +
                          std::to_string(formatVersion) + ")",
                      Fault::foreign);
    }
    if (header.version < oldestFormatVersion) {
        return refuse("format version " + std::to_string(header.version) + " never existed", Fault::damaged);
    }
    // Version 2 needs 66 + 16 = 82 bytes, so a 60-byte file passes the first size check but stops
    // here if it says version 2. This keeps the key-check reads below in bounds.
    if (file.size() < header.size() + crypto::tagSize) {
        return refuse("the file is too short to be a save (" + std::to_string(file.size()) + " bytes)",
                      Fault::damaged);
    }
    header.iterations = getU32(file.data() + iterationsOffset);
    if (header.iterations == 0 || header.iterations > maxIterations) {
        return refuse("the key-derivation count in the header is out of range", Fault::damaged);
    }
    std::copy_n(file.begin() + saltOffset, saltSize, header.salt.begin());
    std::copy_n(file.begin() + ivOffset, crypto::ivSize, header.iv.begin());
    // In version 1 the ciphertext starts at byte 38, where version 2 has the key-check IV. Both
    // fields stay zero for such a file.
    if (header.hasKeyCheck()) {
        std::copy_n(file.begin() + keyCheckIvOffset, crypto::ivSize, header.keyCheckIv.begin());
        std::copy_n(file.begin() + keyCheckOffset, crypto::tagSize, header.keyCheck.begin());
    }
    return header;
}

nlohmann::ordered_json encodeValue(const StoreValue& value) {
    return std::visit(Overloaded{
                          [](std::int32_t v) { return Json(v); },
                          [](float v) { return fromFloat(v); },
                          [](bool v) { return Json(v); },
                          [](const std::string& v) { return Json(v); },
                          [](const DateTime& v) { return fromDate(v); },
                          [](const IntList& v) { return Json(v.values); },
                          [](const IntArrayList& v) { return Json(v.values); },
                          [](const IntArray& v) { return Json(v.values); },
                          [](const FloatArray& v) {
                              // Made an array explicitly because a default Json is null: an empty
                              // list must be written as [] for arrayOf() to accept it.
                              Json out = Json::array();
                              for (float f : v.values) out.push_back(fromFloat(f));
                              return out;
                          },
                          [](const IntMap& v) {
                              Json out = Json::array();
                              for (const auto& [k, x] : v.values)
                                  out.push_back(Json::array({k, x}));
                              return out;
                          },
                          [](const StringList& v) { return Json(v.values); },
                      },
                      value);
}

nlohmann::ordered_json encodeValues(const StoreValues& values) {
    Json out = Json::object();
    for (const auto& [key, value] : values) {
        // The variant's index is taken as the StoreType, so the alternatives of StoreValue must
        // stand in the order of the enumerators' values. The braces become an object because each
        // inner pair starts with a string.
        out[key] = Json{{"type", typeName(static_cast<StoreType>(value.index()))},
                        {"value", encodeValue(value)}};
    }
    return out;
}

std::string encodePayload(const StoreValues& values) {
    // Strings have to be valid UTF-8, or dump() throws a Json::type_error.
    return Json{{"values", encodeValues(values)}}.dump();
}

// All or nothing: the first bad entry throws, and no partly filled result is returned.
StoreValues decodePayload(std::string_view text) {
    Json root;
    try {
        root = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        // parse_error for bad syntax, out_of_range for a number such as 1e309 that no double holds.
        fail(std::string("the contents are not valid JSON: ") + e.what());
    }
    if (!root.is_object()) fail("the contents are not a JSON object");
    const auto entries = root.find("values");
    if (entries == root.end() || !entries->is_object()) fail("the contents have no values");
    StoreValues out;
    for (const auto& [key, entry] : entries->items()) {
        // Inner failures know only what went wrong; the handlers add the key. For key a with type
        // int and value 2.5 the message ends up as: the value of 'a' is malformed: expected an
        // integer.
        try {
            if (!entry.is_object()) fail("expected {type, value}");
            const auto typeIt = entry.find("type");
            const auto valueIt = entry.find("value");
            if (typeIt == entry.end() || !typeIt->is_string() || valueIt == entry.end()) {
                fail("expected {type, value}");
            }
            const auto type = typeFromName(typeIt->get_ref<const std::string&>());
            if (!type) {
                fail("its type '" + typeIt->get<std::string>() + "' is not one this build knows", Fault::foreign);
            }
            out.emplace(key, decodeValue(*type, *valueIt));
        } catch (const FormatError& e) {
            // The kind is passed on, because fail() alone would report a value from a newer build
            // as damage.
            if (e.foreign()) fail("the value of '" + key + "' cannot be read: " + e.what(), Fault::foreign);
            fail("the value of '" + key + "' is malformed: " + e.what());
        } catch (const Json::exception& e) {
            fail("the value of '" + key + "' is malformed: " + e.what());
        }
    }
    return out;
}

}  // namespace eng::savefile
