/*
 * Visits the members of both components by name; a member without a line here, such as flash, is
 * not passed to the visitor.
 */
#include "engine/render/sprite_renderer.h"

#include "engine/scene/fields.h"

namespace eng {

void SpriteRenderer::fields(FieldVisitor& f) {
    f("atlas", atlas);
    f("sprite", sprite);
    f("color", color);
    f("sortingLayer", sortingLayer);
    f("sortingOrder", sortingOrder);
    f("flipX", flipX);
    f("flipY", flipY);
}

void SortingGroup::fields(FieldVisitor& f) {
    f("sortingLayer", sortingLayer);
    f("sortingOrder", sortingOrder);
}

}  // namespace eng
