// The blessing rows' buttons and the upkeep of timed buffs across the modifier reset.
#include "engine/render/sprite_renderer.h"
#include "engine/scene/scene.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"

namespace game {

namespace {

constexpr eng::Color kImmuneTint{1, 1, 0, 1};

void onClick(eng::Node* n, std::function<void()> action) {
    auto* button = n ? n->getComponent<eng::Button>() : nullptr;
    if (!button) return;
    button->removeAllListeners();
    button->addListener(std::move(action));
}

}  // namespace

void gameControl::showBlessSkill(bool self) {
    tools->playAudio("click");
    const bool empty = self ? blessSkillPack.empty() : enemyBless.empty();
    if (empty) {
        tools->showSmallTips(tools->getLocalString(self ? "noSelfBless" : "noEnemyBless"));
        return;
    }
    if (eng::Node* row = self ? selfBlessSkillParent.get() : enemyBlessSkillParent.get())
        row->setActive(!row->activeSelf());
}

void gameControl::wireBlessButtons() {
    eng::Handle<gameControl> me = handleAs<gameControl>();
    onClick(blessPackButton.get(), [me] {
        if (me) me->showBlessSkill(true);
    });
    eng::Node* ui = UIParent.get();
    onClick(ui ? ui->child("enemyBlessButton") : nullptr, [me] {
        if (me) me->showBlessSkill(false);
    });
}

void gameControl::takeBackUnlessReset(float& field, float time, float factor) {
    // The reset already took the bonus away; taking it again would leave the field below 0.
    const int resetsThen = modifierResets_;
    float* bonus = &field;  // a field of this controller, whose routines end with it
    setMainCoroutine(time, [this, bonus, factor, resetsThen] {
        if (modifierResets_ == resetsThen) *bonus -= factor;
    });
}

void gameControl::refreshBuffLooks() {
    ++modifierResets_;
    // The statue's invulnerability and energy shield are gone with the reset: so are their looks.
    if (statueNow)
        if (auto* sprite = statueNow->node().getComponentInChildren<eng::SpriteRenderer>(true))
            if (sprite->color.r == kImmuneTint.r && sprite->color.g == kImmuneTint.g && sprite->color.b == kImmuneTint.b)
                sprite->color = {1, 1, 1, sprite->color.a};
    if (eng::Node* armor = energyArmorNode.get()) armor->setActive(false);
}

}  // namespace game
