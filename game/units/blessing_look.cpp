/*
 * Keeps a constant table of rig parts for each blessing and puts them on a rig. blessingLookParts
 * picks the table, dressInBlessing writes each part's sprite and tint, and the component does this
 * for its whole list when it starts. The spans point at constants that live as long as the
 * program, so a caller may keep them. dressInBlessing does not ask wearsBlessingLooks; that check
 * is left to its caller.
 */
#include "game/units/blessing_look.h"

#include "engine/scene/fields.h"
#include "engine/scene/node.h"

namespace game {

namespace {

// Blessing 5's helmet, in the purple of its three shield charges.
constexpr eng::Color kShieldHelmetTint{0.6392157f, 0.32156864f, 0.8f, 1};

constexpr BlessingLookPart kAxe[] = {{"weapon", 2, "AxeNormal1"}};
constexpr BlessingLookPart kBow[] = {{"weapon", 2, "New_Weapon_15"}};
constexpr BlessingLookPart kStaff[] = {{"weapon", 2, "New_Weapon_07"}};
constexpr BlessingLookPart kShield[] = {{"weapon", 1, "Orc_Shield_01"}};
constexpr BlessingLookPart kBack[] = {{"back", 0, "Orc_Back_02"}};
constexpr BlessingLookPart kHelmet[] = {{"hair", 1, "Orc_Helmet_02", kShieldHelmetTint}};
constexpr BlessingLookPart kArmour[] = {{"armor", 0, "Armor_7"}};
constexpr BlessingLookPart kMouth[] = {{"hair", 3, "Orc_Mouse_03"}};
constexpr BlessingLookPart kHair[] = {{"hair", 0, "Normal_Hair3"}};
constexpr BlessingLookPart kEyes[] = {{"eye", 0, "Eye4_Back"},
                                      {"eye", 1, "Eye4_Back"},
                                      {"eye", 2, "Eye4_Front"},
                                      {"eye", 3, "Eye4_Front"}};
constexpr BlessingLookPart kTrousers[] = {{"pant", 0, "New_Pant_06_Left"},
                                          {"pant", 1, "New_Pant_06_Right"}};

}  // namespace

std::span<const BlessingLookPart> blessingLookParts(int entry, int weaponType) {
    switch (entry) {
        case 0:
            // A weapon blessing has parts only when its number equals the weapon type: entry 1
            // gives the bow for type 1 and an empty span for type 0.
            return weaponType == 0 ? kAxe : std::span<const BlessingLookPart>();
        case 1:
            return weaponType == 1 ? kBow : std::span<const BlessingLookPart>();
        case 2:
            return weaponType == 2 ? kStaff : std::span<const BlessingLookPart>();
        case 3:
            return kShield;
        case 4:
            return kBack;
        case 5:
            return kHelmet;
        case 6:
            return kArmour;
        case 7:
            return kMouth;
        case 8:
            return kHair;
        case 9:
            return kEyes;
        case 10:
            return kTrousers;
        default:
            return {};
    }
}

bool wearsBlessingLooks(int enemyType, int weaponType) {
    return enemyType == 0 && weaponType >= 0 && weaponType <= 2;
}

void dressInBlessing(eng::Rig& rig, int entry, int weaponType) {
    for (const BlessingLookPart& p : blessingLookParts(entry, weaponType)) {
        rig.setPartSprite(p.list, p.index, p.sprite);
        // A part that names no tint carries opaque white, so the colour the entry had before is
        // replaced as well.
        rig.setPartColor(p.list, p.index, p.tint);
    }
}

void blessingLook::start() {
    eng::Rig* rig = node().getComponent<eng::Rig>();
    // The rig must sit on this very node, not on a child; without one nothing is dressed.
    if (!rig) return;
    for (int entry : bless) dressInBlessing(*rig, entry, weaponType);
}

void blessingLook::fields(eng::FieldVisitor& f) {
    f("bless", bless);
    f("weaponType", weaponType);
}

}  // namespace game
