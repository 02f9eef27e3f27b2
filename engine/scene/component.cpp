#include "engine/scene/component.h"

#include "engine/core/log.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"

namespace eng {

Component::~Component() { lifetime_.end(); }

Scene& Component::scene() const { return *node_->scene(); }

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (node_ && node_->scene()) node_->scene()->componentActivityChanged(*this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && node_ && node_->activeInHierarchy() && !destroyPending_;
}

float Component::deltaTime() const { return scene().clock().deltaTime(); }
float Component::unscaledDeltaTime() const { return scene().clock().unscaledDeltaTime(); }

RoutineId Component::startRoutine(Routine routine) {
    if (!node_ || !node_->scene()) {
        log::error("startRoutine: ", typeName(), " is not in a scene yet");
        return 0;
    }
    Scene& s = scene();
    return s.routines().start(std::move(routine), handle(), s.clock().frame());
}

void Component::stopRoutine(RoutineId id) {
    if (node_ && node_->scene()) scene().routines().stop(id);
}

void Component::stopAllRoutines() {
    if (node_ && node_->scene()) scene().routines().stopAllOf(this);
}

}  // namespace eng
