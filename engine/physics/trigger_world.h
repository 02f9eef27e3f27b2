// Placeholder interface of the trigger world; the physics module replaces this file.
#pragma once

namespace eng {

class TriggerWorld {
public:
    void step() {}
};

}  // namespace eng
