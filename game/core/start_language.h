// The language of a first start: the one of the game's four that the player's system asks for,
// else Simplified Chinese. A choice saved in the settings always wins over it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

// "zh_CN.UTF-8", "zh-Hant-TW", "ja", "en-GB"... as "sch", "tch", "jp", "en"; nothing for a
// language the game does not speak ("fr_FR", "C").
std::optional<std::string> languageForLocale(std::string_view locale);
// The first of the system's locales (most preferred first) that the game speaks, else "sch".
std::string startLanguageFor(const std::vector<std::string>& locales);

// The scene service the app gives the hub: what a profile without a saved language starts in.
struct StartLanguage {
    std::string code = "sch";
};

}  // namespace game
