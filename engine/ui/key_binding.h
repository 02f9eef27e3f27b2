// Keys and controller buttons that press a control the way a finger does. A pressed key
// becomes a pointer's press at the control's centre (or, for the battlefield's touch layer,
// where the mouse points) and its release the pointer's release: the control gets its down,
// its up and its click from the event system as from a tap, a long press when the key is held.
// The press only happens where a tap would reach the control: a panel over it takes it away.
#pragma once

#include <string>
#include <vector>

#include "engine/platform/input.h"
#include "engine/scene/component.h"

namespace eng {

class KeyBinding : public Component {
public:
    static constexpr const char* kTypeName = "KeyBinding";

    // Key names (eng::keyName): "space", "1", "q", "escape", "padA", "padRightTrigger", ...
    std::vector<std::string> keys;
    // Pressed where the mouse last was, not at the node's centre.
    bool atPointer = false;
    // A stick's knob: held direction keys (the arrows and WASD) and the controller's left
    // stick drag it from its centre, as far as its parent's edge; `keys` is not used.
    bool stick = false;

    bool binds(Key key) const;
    void fields(FieldVisitor& f) override;
};

}  // namespace eng
