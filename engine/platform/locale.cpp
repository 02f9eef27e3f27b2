/*
 * Asks the page or the environment for language names and hands them on unparsed, in the order
 * found.
 */
#include "engine/platform/locale.h"

#include <cstdlib>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <nlohmann/json.hpp>
#endif

namespace eng {

#ifdef __EMSCRIPTEN__

// The buffer comes from _malloc, one byte longer than the UTF-8 text for its terminator; the
// caller frees it.
EM_JS(char*, idolguard_page_languages, (), {
    var list = navigator.languages && navigator.languages.length ? navigator.languages
                                                                 : [navigator.language || ""];
    var text = JSON.stringify(Array.prototype.slice.call(list));
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

std::vector<std::string> systemLocales() {
    char* text = idolguard_page_languages();
    // With exceptions off, unreadable text gives a discarded value, which is no array, so the list
    // stays empty.
    const nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
    std::free(text);
    std::vector<std::string> out;
    if (list.is_array())
        for (const auto& name : list)
            if (name.is_string()) out.push_back(name.get<std::string>());
    return out;
}

#else

std::vector<std::string> systemLocales() {
    // The order POSIX gives them for messages: the first one set decides.
    std::vector<std::string> out;
    // A variable set to nothing counts as unset, and the list holds one name at most.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value && *value) {
            out.emplace_back(value);
            break;
        }
    return out;
}

#endif

}  // namespace eng
