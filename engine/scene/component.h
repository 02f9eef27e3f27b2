// Behaviour attached to a node. The scene calls the lifecycle hooks; game code overrides them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/handle.h"
#include "engine/time/routine.h"

namespace eng {

class Node;
class Scene;
class Collider;
class FieldVisitor;
namespace detail {
struct CastRecord;
}
template <class T>
T* componentCast(Component* c);

class Component {
public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Node& node() const { return *node_; }
    // False until it is added to a node.
    bool hasNode() const { return node_ != nullptr; }
    Scene& scene() const;
    // The name it is registered under (templates and the inspector use it).
    const char* typeName() const { return typeName_; }
    Handle<Component> handle() { return Handle<Component>(this, lifetime_); }
    template <class T>
    Handle<T> handleAs() { return handle().as<T>(); }

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Enabled and on a node that is active in the hierarchy: it gets updates.
    bool isActiveAndEnabled() const;

    // Scaled and unscaled frame time of the current frame.
    float deltaTime() const;
    float unscaledDeltaTime() const;

    // Timed routines owned by this component; they end when its node is destroyed.
    RoutineId startRoutine(Routine routine);
    void stopRoutine(RoutineId id);
    void stopAllRoutines();

    // Lifecycle, in the order they come: created once its fields are set and the template's
    // references resolved; onEnable whenever it becomes active and enabled; start before its
    // first update; update every frame; onDisable; destroyed just before it is deleted.
    virtual void created() {}
    virtual void onEnable() {}
    virtual void start() {}
    // The base update does nothing and says so: the scene then leaves the component out of
    // the frame's updates (an override must not call it).
    virtual void update() { updates_ = false; }
    virtual void onDisable() {}
    virtual void destroyed() {}

    // Trigger contacts of any collider on this node with another collider.
    virtual void onTriggerEnter(Collider& /*other*/) {}
    virtual void onTriggerExit(Collider& /*other*/) {}

    // The fields templates may set and the inspector prints, by name.
    virtual void fields(FieldVisitor& /*visit*/) {}

private:
    friend class Node;
    friend class Scene;
    friend class ComponentRegistry;
    friend class TriggerWorld;  // its order tells a component from one made later at its address
    template <class T>
    friend T* componentCast(Component* c);

    Node* node_ = nullptr;
    const char* typeName_ = "Component";
    bool enabled_ = true;
    bool started_ = false;
    bool created_ = false;
    bool wasActiveAndEnabled_ = false;  // what onEnable / onDisable last told it
    bool destroyPending_ = false;
    bool removing_ = false;
    bool updates_ = true;        // until its base update has run once
    bool inUpdateList_ = false;  // on the scene's list of components to start and update
    std::uint64_t order_ = 0;    // rises with each component added to its node
    Lifetime lifetime_;
    detail::CastRecord* castRecord_ = nullptr;  // its concrete type's, found at its first cast
};

}  // namespace eng
