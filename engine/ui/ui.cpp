/*
 * Registers the interface's component types in one call, so that templates can use them.
 * SpritePortrait, CompactRect and KeyBinding are registered too; ui.h does not include their
 * headers, so they are included here.
 */
#include "engine/ui/ui.h"

#include <string>

#include "engine/ui/compact_rect.h"
#include "engine/ui/key_binding.h"
#include "engine/ui/sprite_portrait.h"
#include "engine/ui/ui_fields.h"

namespace eng {

void addUiTypes(ComponentRegistry& registry) {
    registry.add<Canvas>();
    registry.add<CanvasGroup>();
    registry.add<RectMask>();
    registry.add<Image>();
    registry.add<Label>();
    registry.add<Button>();
    registry.add<Slider>();
    registry.add<Toggle>();
    registry.add<Dropdown>();
    registry.add<InputField>();
    registry.add<ScrollView>();
    registry.add<SpritePortrait>();
    registry.add<CompactRect>();
    registry.add<KeyBinding>();
}

}  // namespace eng
