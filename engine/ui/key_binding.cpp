/*
 * Matches keys to a binding by exact name.
 */
#include "engine/ui/key_binding.h"

#include <algorithm>

#include "engine/scene/fields.h"

namespace eng {

bool KeyBinding::binds(Key key) const {
    // A key without a name never matches, even against an empty entry.
    const std::string name = keyName(key);
    return !name.empty() && std::find(keys.begin(), keys.end(), name) != keys.end();
}

void KeyBinding::fields(FieldVisitor& f) {
    f("keys", keys);
    f("atPointer", atPointer);
    f("stick", stick);
}

}  // namespace eng
