/*
 * Turns pointer events into battle actions: a press shows the preview through the battle control
 * and places it, a drag moves it, and release reports the touch point and then destroys the
 * preview. The preview's handle is kept by the battle control, so with an empty handle a drag does
 * nothing while release still reports the touch.
 */
#include "game/powers/touch_skill.h"

#include "engine/platform/input.h"
#include "engine/render/camera.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "game/battle/game_control.h"

namespace game {

void touchSkill::created() {
    if (!gc) gc = node().getComponentInParent<gameControl>();
}

eng::Vec2 touchSkill::worldAt(eng::Vec2 screen, float depth) const {
    const auto* input = scene().service<eng::Input>();
    const auto* camera = scene().service<eng::Camera>();
    // Without an input or camera service the screen point is returned unconverted.
    if (!input || !camera) return screen;
    return camera->screenToWorld({screen.x, screen.y, depth}, input->screenSize()).xy();
}

void touchSkill::movePreview(eng::Vec2 screen) const {
    if (eng::Node* preview = gc ? gc->yujingNode.get() : nullptr) {
        const eng::Vec2 at = worldAt(screen, 10);
        preview->setPosition({at.x, at.y, 0});
    }
}

void touchSkill::onPointerDown(eng::PointerEventData& e) {
    if (!gc || gc->yujingNode) return;
    gc->showYujing();
    movePreview(e.position);
}

void touchSkill::onDrag(eng::PointerEventData& e) {
    movePreview(e.position);
}

void touchSkill::onPointerUp(eng::PointerEventData& e) {
    if (!gc) return;
    gc->touchEvent(worldAt(e.position, 0));
    if (eng::Node* preview = gc->yujingNode.get()) {
        preview->scene()->destroy(*preview);
        gc->yujingNode.reset();
    }
}

}  // namespace game
