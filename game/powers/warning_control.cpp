/*
 * Tints a unit's sprites when it enters the trigger and puts the saved colours back when it
 * leaves. Each accepted entry appends one row of colours to colorList and writes that row's number
 * into a warningIndex on the unit, which the exit handler uses to find the row again. Colours are
 * matched to sprites by position, so both handlers gather the sprites through the same function.
 */
#include "game/powers/warning_control.h"

#include "engine/physics/collider.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/tintable.h"
#include "game/battle/statue_obj.h"
#include "game/powers/warning_index.h"
#include "game/units/enemy_obj.h"

namespace game {

namespace {

constexpr eng::Color kStatueTint{0, 1, 0, 1};
constexpr eng::Color kEnemyTint{1, 0, 0, 1};

std::vector<eng::Tintable*> spritesOf(const eng::Node& unit) { return unit.getComponentsInChildren<eng::Tintable>(true); }

}  // namespace

void warningControl::fields(eng::FieldVisitor& f) {
    f("target", target);
    f("colorList", colorList);
}

void warningControl::initWarning(int wanted) {
    target = wanted;
    colorList.clear();
}

bool warningControl::accepts(const eng::Node& unit) const {
    switch (target) {
        case 0:
            return unit.getComponent<statueObj>() != nullptr;
        case 1:
            return unit.getComponent<enemyObj>() != nullptr;
        case 2:
            return true;
        default:
            return false;
    }
}

void warningControl::onTriggerEnter(eng::Collider& other) {
    eng::Node& unit = other.node();
    if (!accepts(unit)) return;
    auto* index = unit.getComponent<warningIndex>();
    if (!index) index = &unit.addComponent<warningIndex>();
    // The row's number is the list's size before the append: with two rows stored, this unit gets
    // 2.
    index->index = static_cast<int>(colorList.size());
    std::vector<eng::Color>& saved = colorList.emplace_back();

    const auto* statue = unit.getComponent<statueObj>();
    const auto* enemy = unit.getComponent<enemyObj>();
    const bool tintGreen = statue && statue->state != statueObj::statueState::death;
    const bool tintRed = !tintGreen && enemy && enemy->_playerState != enemyObj::PlayerState::death &&
                         enemy->_playerState != enemyObj::PlayerState::dying;
    for (eng::Tintable* sprite : spritesOf(unit)) {
        // Colours are saved even when no tint follows, as for a dead statue, so that exit has a
        // row to restore in either case.
        saved.push_back(sprite->tint());
        if (tintGreen) sprite->setTint(kStatueTint);
        else if (tintRed) sprite->setTint(kEnemyTint);
    }
}

void warningControl::onTriggerExit(eng::Collider& other) {
    eng::Node& unit = other.node();
    if (!accepts(unit)) return;
    const auto* index = unit.getComponent<warningIndex>();
    if (!index || index->index < 0 || static_cast<std::size_t>(index->index) >= colorList.size()) return;
    const std::vector<eng::Color>& saved = colorList[static_cast<std::size_t>(index->index)];
    const std::vector<eng::Tintable*> sprites = spritesOf(unit);
    // If sprites were added or removed since entry, the shorter list ends the loop and neither is
    // read past its end.
    for (std::size_t i = 0; i < sprites.size() && i < saved.size(); ++i) sprites[i]->setTint(saved[i]);
}

}  // namespace game
