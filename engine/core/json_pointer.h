// Faults in data name their place as a JSON pointer ("/parts/2/parent"); names used as
// segments may hold the characters the pointer syntax reserves.
#pragma once

#include <string>
#include <string_view>

namespace eng {

inline std::string jsonPointerToken(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

}  // namespace eng
