// Configuration tables: a JSON object whose member names are the keys (decimal integers or
// text) and whose values are records. Records list their fields like components do:
//
//   struct talentMeta {
//       int id = 0;
//       std::vector<int> cost;
//       void fields(TableFields& f) { f("id", id); f("cost", cost); }
//   };
//   auto talents = readTable<int, talentMeta>(text, "config/talent");
//
// A member the record omits keeps its zero value; a member no field names is ignored; a
// member of the wrong JSON type is an error naming the file, the key and the field.
#pragma once

#include <charconv>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/scene/fields.h"

namespace eng {

class TableError : public std::runtime_error {
public:
    TableError(std::string file, std::string key, std::string field, const std::string& what)
        : std::runtime_error(file + ": key \"" + key + "\"" +
                             (field.empty() ? std::string() : ", field \"" + field + "\"") + ": " +
                             what),
          file_(std::move(file)), key_(std::move(key)), field_(std::move(field)) {}
    // A fault of the whole file, before any record: not JSON, or not an object of records.
    TableError(std::string file, const std::string& what)
        : std::runtime_error(file + ": " + what), file_(std::move(file)) {}

    const std::string& file() const { return file_; }
    const std::string& key() const { return key_; }
    const std::string& field() const { return field_; }

private:
    std::string file_, key_, field_;
};

// Visits a record's fields, reading each from one JSON record object.
class TableFields {
public:
    TableFields(const Json& record, std::string_view file, std::string_view key)
        : record_(record), file_(file), key_(key) {}

    template <class T>
    void operator()(const char* name, T& value) {
        auto it = record_.find(name);
        if (it == record_.end() || it->is_null()) return;
        const std::string err = FieldCodec<T>::read(*it, value, FieldContext{});
        if (!err.empty()) throw TableError(std::string(file_), std::string(key_), name, err);
    }

private:
    const Json& record_;
    std::string_view file_;
    std::string_view key_;
};

namespace detail {
template <class Key>
Key parseTableKey(const std::string& text, const std::string& file) {
    if constexpr (std::is_same_v<Key, std::string>) {
        return text;
    } else {
        static_assert(std::is_same_v<Key, int>, "table keys are int or string");
        int value = 0;
        const char* end = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(text.data(), end, value);
        if (text.empty() || ec != std::errc() || ptr != end)
            throw TableError(file, text, "", "the key is not a decimal integer");
        return value;
    }
}
}  // namespace detail

// Reads a whole table from its JSON text; `file` names it in errors.
template <class Key, class Record>
std::map<Key, Record> readTable(std::string_view text, const std::string& file) {
    Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded()) throw TableError(file, "not valid JSON");
    if (!root.is_object()) throw TableError(file, "expected an object of records at the top");
    std::map<Key, Record> table;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const Key key = detail::parseTableKey<Key>(it.key(), file);
        if (!it->is_object())
            throw TableError(file, it.key(), "", detail::expected("a record object", *it));
        Record record{};
        TableFields fields(*it, file, it.key());
        record.fields(fields);
        if (!table.emplace(key, std::move(record)).second)
            throw TableError(file, it.key(), "", "the key appears twice");
    }
    return table;
}

}  // namespace eng
