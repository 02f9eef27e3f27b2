/*
 * Chooses the canvas's reference height and turns a picture's height into screen pixels per canvas
 * unit.
 */
#include "engine/ui/interface_scale.h"

#include "engine/scene/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/touch_targets.h"

namespace eng {

InterfaceScale interfaceScaleFor(Vec2 cssSize, bool asked) {
    InterfaceScale s;
    s.compact = asked || phoneSized(cssSize);
    s.referenceHeight = s.compact ? kCompactReferenceHeight : Canvas::kReferenceHeight;
    return s;
}

float canvasScaleFor(const Scene* scene, Vec2 picture) {
    const InterfaceScale* s = scene ? scene->service<InterfaceScale>() : nullptr;
    // A missing service or a height of zero falls back to the desktop's; 720 pixels over 320 units
    // gives 2.25.
    const float height = s && s->referenceHeight > 0 ? s->referenceHeight : Canvas::kReferenceHeight;
    return picture.y > 0 ? picture.y / height : 1.0f;
}

}  // namespace eng
