// A warning marker: a trigger ring that tints the units inside it, green for the statue and
// red for enemies, while they stay inside; the aim marker of the common attack and the aiming
// preview of hand skills.
#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace game {

class warningControl : public eng::Component {
public:
    static constexpr const char* kTypeName = "warningControl";

    // 0 the statue, 1 enemies, 2 both; anything else accepts none.
    int target = 0;
    // For every unit that entered, the colours its sprites had when it entered.
    std::vector<std::vector<eng::Color>> colorList;

    void fields(eng::FieldVisitor& f) override;

    void initWarning(int wanted);

    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;

private:
    bool accepts(const eng::Node& unit) const;
};

}  // namespace game
