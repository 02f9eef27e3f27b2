// UTF-8 in and out. Text arrives as UTF-8 (templates, typed text, pasted text); layout and
// editing work on code points.
#pragma once

#include <string>
#include <string_view>

namespace eng {

// Malformed bytes become U+FFFD, one per byte, so broken text still shows where it broke.
std::u32string decodeUtf8(std::string_view utf8);
std::string encodeUtf8(std::u32string_view text);
void appendUtf8(std::string& out, char32_t codepoint);

}  // namespace eng
