/*
 * Splits a locale name into lower-case parts, matches the first against the game's languages and,
 * for Chinese, lets the later parts choose the script.
 */
#include "game/core/start_language.h"

#include <cctype>

namespace game {

namespace {

// The locale's parts in lower case: "zh_Hant_TW.UTF-8@euro" is {"zh", "hant", "tw"}.
std::vector<std::string> localeParts(std::string_view locale) {
    const std::size_t end = locale.find_first_of(".@");
    // Starting with one empty part keeps front() valid for an empty locale.
    std::vector<std::string> parts(1);
    for (const char c : locale.substr(0, end)) {
        if (c == '_' || c == '-') {
            parts.emplace_back();
            continue;
        }
        // The cast matters: std::tolower is undefined for a negative char.
        parts.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return parts;
}

bool traditionalChinese(const std::vector<std::string>& parts) {
    // The first telling part decides, so "zh-Hans-HK" is simplified although "hk" follows; a bare
    // "zh" is simplified too.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        if (p == "hant" || p == "tw" || p == "hk" || p == "mo") return true;
        if (p == "hans" || p == "cn" || p == "sg") return false;
    }
    return false;
}

}  // namespace

std::optional<std::string> languageForLocale(std::string_view locale) {
    const std::vector<std::string> parts = localeParts(locale);
    const std::string& language = parts.front();
    if (language == "zh") return traditionalChinese(parts) ? "tch" : "sch";
    if (language == "ja") return "jp";
    if (language == "en") return "en";
    return std::nullopt;
}

std::string startLanguageFor(const std::vector<std::string>& locales) {
    for (const std::string& locale : locales)
        if (auto code = languageForLocale(locale)) return *code;
    return "sch";
}

}  // namespace game
