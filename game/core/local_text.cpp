/*
 * Finds a key's record, picks the language's column and replaces placeholders in a copy of the
 * text, so the table keeps its marks for the next call.
 */
#include "game/core/local_text.h"

#include <algorithm>
#include <cstddef>

namespace game {

const std::string& localColumn(const localMeta& record, const std::string& language) {
    if (language == "sch") return record.sch;
    if (language == "tch") return record.tch;
    if (language == "jp") return record.jp;
    return record.en;
}

std::string getLocalString(const LocalTable& table, const std::string& language,
                           const std::string& key, const std::vector<std::string>* zhuanyiKey,
                           const std::vector<std::string>* zhuanyiText) {
    const auto it = table.find(key);
    if (it == table.end()) return key;
    const std::string& text = localColumn(it->second, language);
    if (zhuanyiKey == nullptr) return text;
    // Keys given without values meet an empty list, for which changeString counts 0 replacements
    // and returns the text as it is.
    static const std::vector<std::string> noValues;
    return changeString(text, *zhuanyiKey, zhuanyiText != nullptr ? *zhuanyiText : noValues);
}

std::string changeString(std::string ori, const std::vector<std::string>& key,
                         const std::vector<std::string>& num) {
    const std::size_t count = std::min(key.size(), num.size());
    // Each pass searches the result of the one before, so an inserted value that holds a later
    // mark is replaced too.
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& mark = key[i];
        if (mark.empty()) continue;
        const std::size_t first = ori.find(mark);
        if (first == std::string::npos) continue;
        // The text between the first and a second occurrence survives; anything after the
        // second is cut, as a split-and-rejoin of the first two pieces would do.
        const std::size_t rest = first + mark.size();
        const std::size_t second = ori.find(mark, rest);
        // With mark "{0}" and value "5", "a{0}b{0}c" has first 1, rest 4 and second 5, so one
        // character is kept and the result is "a5b".
        const std::size_t restLength =
            second == std::string::npos ? std::string::npos : second - rest;
        ori = ori.substr(0, first) + num[i] + ori.substr(rest, restLength);
    }
    return ori;
}

}  // namespace game
