/*
 * Fills the registry it is given with the engine's component types: colliders, audio, rig, effects
 * and UI go in through their own add functions, and four rendering types are added here directly.
 */
#include "engine/engine.h"

#include "engine/audio/audio_source.h"
#include "engine/fx/fx.h"
#include "engine/physics/collider.h"
#include "engine/render/camera_shake.h"
#include "engine/render/sprite_animation.h"
#include "engine/render/sprite_renderer.h"
#include "engine/rig/rig.h"
#include "engine/ui/ui.h"

namespace eng {

void registerEngineComponents(ComponentRegistry& registry) {
    addColliderTypes(registry);
    registry.add<SpriteRenderer>();
    registry.add<SortingGroup>();
    registry.add<CameraShake>();
    registry.add<SpriteAnimation>();
    addAudioTypes(registry);
    addRigTypes(registry);
    addFxTypes(registry);
    addUiTypes(registry);
}

}  // namespace eng
