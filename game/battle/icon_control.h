// A character rig shown as an icon: it keeps running on the spot.
#pragma once

#include "engine/scene/component.h"

namespace game {

class iconControl : public eng::Component {
public:
    static constexpr const char* kTypeName = "iconControl";

    void created() override;
};

}  // namespace game
