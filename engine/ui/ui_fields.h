// Interface enums in templates by name ("sliced", "center"); numbers are still read, so old
// templates keep working. Only the interface's .cpp files include this, before their fields().
#pragma once

#include <cstddef>
#include <string>

#include "engine/scene/fields.h"
#include "engine/text/text_layout.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"

namespace eng {

// Gives the interface's enums their names in templates. Each table of strings feeds a
// NamedEnumCodec, and the FieldCodec specialization derived from it serves the fields of that
// enum. The tables go by position, so an enum and its table must be changed together and kept in
// the same order.
inline constexpr const char* kCanvasModeNames[] = {"overlay", "camera"};
inline constexpr const char* kHAlignNames[] = {"left", "center", "right"};
inline constexpr const char* kVAlignNames[] = {"top", "middle", "bottom"};
inline constexpr const char* kImageTypeNames[] = {"simple", "sliced", "filled"};
inline constexpr const char* kFillMethodNames[] = {"horizontal", "radial360"};
inline constexpr const char* kFillOriginNames[] = {"left", "right"};
// Follows the order of TextEffect: none is 0, shadow 1, outline 2.
inline constexpr const char* kTextEffectNames[] = {"none", "shadow", "outline"};
inline constexpr const char* kTransitionNames[] = {"colorTint", "spriteSwap"};

// The number is the length of the table and must grow with it. A specialization has to be declared
// before the first use that would instantiate FieldCodec for its enum.
template <>
struct FieldCodec<CanvasMode> : NamedEnumCodec<CanvasMode, kCanvasModeNames, 2> {};
template <>
struct FieldCodec<HAlign> : NamedEnumCodec<HAlign, kHAlignNames, 3> {};
template <>
struct FieldCodec<VAlign> : NamedEnumCodec<VAlign, kVAlignNames, 3> {};
template <>
struct FieldCodec<ImageType> : NamedEnumCodec<ImageType, kImageTypeNames, 3> {};
template <>
struct FieldCodec<FillMethod> : NamedEnumCodec<FillMethod, kFillMethodNames, 2> {};
template <>
struct FieldCodec<FillOrigin> : NamedEnumCodec<FillOrigin, kFillOriginNames, 2> {};
template <>
struct FieldCodec<TextEffect> : NamedEnumCodec<TextEffect, kTextEffectNames, 3> {};
template <>
struct FieldCodec<Transition> : NamedEnumCodec<Transition, kTransitionNames, 2> {};

}  // namespace eng
