// The interface layer in one include: canvases, widgets, the event system, and the
// registration of the interface's component types for templates.
#pragma once

#include "engine/scene/registry.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/pointer.h"
#include "engine/ui/widgets.h"

namespace eng {

// Canvas, CanvasGroup, RectMask, Image, Label, Button, Slider, Toggle, Dropdown, InputField,
// ScrollView.
void addUiTypes(ComponentRegistry& registry);

}  // namespace eng
