/*
 * Exposes the component's one number to the field visitor as "index".
 */
#include "game/powers/warning_index.h"

#include "engine/scene/fields.h"

namespace game {

void warningIndex::fields(eng::FieldVisitor& f) { f("index", index); }

}  // namespace game
