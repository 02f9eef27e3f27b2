/*
 * Translates between key numbers and the text that bindings and settings hold, in both directions
 * through one table. The two lookups scan it from the start and stop at the first match, so a key
 * and its name stay a pair as long as neither appears twice. A new key needs its row here and the
 * array's size raised with it.
 */
#include "engine/platform/input.h"

#include <array>
#include <utility>

namespace eng {
namespace {

// Every nameable key once, by its number: the names stay what bindings and the settings say.
constexpr std::array<std::pair<Key, const char*>, 66> kNames = {{
    {Key::escape, "escape"}, {Key::enter, "enter"}, {Key::backspace, "backspace"}, {Key::del, "delete"},
    {Key::left, "left"}, {Key::right, "right"}, {Key::home, "home"}, {Key::end, "end"}, {Key::tab, "tab"},
    {Key::f11, "f11"}, {Key::up, "up"}, {Key::down, "down"}, {Key::space, "space"},
    {Key::n0, "0"}, {Key::n1, "1"}, {Key::n2, "2"}, {Key::n3, "3"}, {Key::n4, "4"},
    {Key::n5, "5"}, {Key::n6, "6"}, {Key::n7, "7"}, {Key::n8, "8"}, {Key::n9, "9"},
    {Key::a, "a"}, {Key::b, "b"}, {Key::c, "c"}, {Key::d, "d"}, {Key::e, "e"}, {Key::f, "f"},
    {Key::g, "g"}, {Key::h, "h"}, {Key::i, "i"}, {Key::j, "j"}, {Key::k, "k"}, {Key::l, "l"},
    {Key::m, "m"}, {Key::n, "n"}, {Key::o, "o"}, {Key::p, "p"}, {Key::q, "q"}, {Key::r, "r"},
    {Key::s, "s"}, {Key::t, "t"}, {Key::u, "u"}, {Key::v, "v"}, {Key::w, "w"}, {Key::x, "x"},
    {Key::y, "y"}, {Key::z, "z"},
    {Key::padA, "padA"}, {Key::padB, "padB"}, {Key::padX, "padX"}, {Key::padY, "padY"},
    {Key::padBack, "padBack"}, {Key::padStart, "padStart"}, {Key::padLeftShoulder, "padLeftShoulder"},
    {Key::padRightShoulder, "padRightShoulder"}, {Key::padLeftTrigger, "padLeftTrigger"},
    {Key::padRightTrigger, "padRightTrigger"}, {Key::padUp, "padUp"}, {Key::padDown, "padDown"},
    {Key::padLeft, "padLeft"}, {Key::padRight, "padRight"}, {Key::paste, "paste"}, {Key::other, "other"},
    {Key::none, ""},
}};

}  // namespace

// A key without a row gives "", the same as Key::none, so the result is never null.
const char* keyName(Key key) {
    for (const auto& [k, name] : kNames)
        if (k == key) return name;
    return "";
}

// The comparison is exact, case included: "a" finds Key::a, while "A" and unknown names fall
// through to Key::none.
Key keyNamed(const std::string& name) {
    for (const auto& [k, n] : kNames)
        if (name == n) return k;
    return Key::none;
}

}  // namespace eng
