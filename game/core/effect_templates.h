// The effect, projectile and zone templates that the game's code loads by name, as loadPrefab
// takes them (without "prefab/"). The skill tables name more in bulletGfx and effectGfx.
#pragma once

namespace game {

inline constexpr const char* kCodeEffectTemplates[] = {
    // the challenge waves' strikes and the rain's lightning
    "electric/Electric_15", "electric/Electric_16", "fire/Fire_19", "iceWater/IceWater_13",
    // on an enemy: statuses, the shock follow-up, buffs and heals from its allies
    "electric/Electric_01", "electric/Electric_10", "fire/Fire_09", "iceWater/IceWater_01",
    "iceWater/IceWater_12", "iceWater/IceWater_14", "iceWater/IceWater_15", "otherGfx/armorBreak",
    "otherGfx/disarm",
    // the icon flash of a skill without a visual of its own
    "otherGfx/iconEffect",
    // on the interface: screen effects and the pieces of a gain that fly to their counter
    "otherGfx/screenKill", "otherGfx/cdReduceAdd", "otherGfx/cantHandSkill", "otherGfx/emptyAttackEnergy",
    "otherGfx/blood", "otherGfx/coin", "otherGfx/cup",
    // the area zones: circle, rectangle, sector
    "circleEffect", "rectangleEffect", "sectorEffect",
};

}  // namespace game
