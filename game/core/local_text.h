// Localised text: the records of the text table "config/local" and the one lookup every
// label, tip, bubble and talk box goes through.
//
//   getLocalString(table, "en", "noCoin")                      -> "Not enough coins."
//   getLocalString(table, "sch", "npcTouchBubble0", &keys, &values)  with keys {"{cost}"}
//
// A key the table lacks comes back as the key itself, so a missing text is visible on screen
// instead of blank. Placeholders ("{0}", "{1}", "{11}", "{num}", "{cost}") are plain substrings
// replaced in the order given; see changeString for the exact rule.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/json/table.h"

namespace game {

struct localMeta {
    std::string key;
    std::string sch;
    std::string tch;
    std::string en;
    std::string jp;

    void fields(eng::TableFields& f) {
        f("key", key);
        f("sch", sch);
        f("tch", tch);
        f("en", en);
        f("jp", jp);
    }
};

using LocalTable = std::map<std::string, localMeta>;

// The column of `record` for a language code: "sch", "tch", "en" and "jp" have their own;
// every other code, "" included, reads English.
const std::string& localColumn(const localMeta& record, const std::string& language);

// The text of `key` in `language`, with zhuanyiKey[i] replaced by zhuanyiText[i] when the
// placeholder list is given. A missing key returns the key, unreplaced.
std::string getLocalString(const LocalTable& table, const std::string& language,
                           const std::string& key,
                           const std::vector<std::string>* zhuanyiKey = nullptr,
                           const std::vector<std::string>* zhuanyiText = nullptr);

// For each key[i] in order: the first occurrence is replaced by num[i], and whatever follows a
// second occurrence of the same placeholder is dropped (the texts hold each placeholder at most
// once). A placeholder that does not occur, or an empty one, leaves the text as it is. When
// `num` has fewer entries than `key`, replacing stops at the end of `num`.
std::string changeString(std::string ori, const std::vector<std::string>& key,
                         const std::vector<std::string>& num);

}  // namespace game
