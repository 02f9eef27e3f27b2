// What the enemies' blessings look like on a common soldier: each blessing dresses entries of
// the rig's part lists with sprites of the rig atlas (a war axe, an orc shield, glowing eyes).
// The units' creation dresses every new soldier so; `blessingLook` dresses a figure without a
// battle, so the units scene shows each blessed soldier.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/rig/rig.h"
#include "engine/scene/component.h"

namespace game {

// One part-list entry a blessing dresses, and the tint it gives it.
struct BlessingLookPart {
    const char* list;
    std::size_t index;
    const char* sprite;
    eng::Color tint{1, 1, 1, 1};
};

// The enemy blessings there are: 0 to 10, and 100 (stronger, no look of its own).
inline constexpr int kEnemyBlessings[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 100};

// The entries blessing `entry` dresses on a soldier of weapon type `weaponType`; empty when it
// changes nothing to be seen (a weapon blessing of another weapon, blessing 100).
std::span<const BlessingLookPart> blessingLookParts(int entry, int weaponType);

// Only common soldiers wear the looks: rank 0 with one of the three soldier weapons. Flags and
// bombs are rank 0 too, but a soldier's outfit has nothing to dress on them.
bool wearsBlessingLooks(int enemyType, int weaponType);

// Puts blessing `entry`'s look on a soldier's rig.
void dressInBlessing(eng::Rig& rig, int entry, int weaponType);

// A figure wearing the looks of `bless`, in order, as a blessed soldier of weapon type
// `weaponType` would; it dresses the rig on its node when it starts.
class blessingLook : public eng::Component {
public:
    static constexpr const char* kTypeName = "blessingLook";

    std::vector<int> bless;
    int weaponType = 0;

    void start() override;
    void fields(eng::FieldVisitor& f) override;
};

}  // namespace game
