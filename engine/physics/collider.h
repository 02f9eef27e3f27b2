// Trigger colliders: shapes on a node that report overlaps with other colliders as contact
// begin and end events to every component of both nodes (Component::onTriggerEnter/Exit).
//
//   auto& hit = bullet.addComponent<CircleCollider>();
//   hit.radius = 0.25f;
//
// A collider takes part while it is enabled and its node is active in the hierarchy. Its shape
// follows the node's world transform at every physics step: position, rotation, flips and
// non-uniform scale.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace eng {

class ComponentRegistry;
class TriggerWorld;

namespace shapes {
struct Placed;
}

class Collider : public Component {
public:
    // Where the shape sits, in the node's local space (scaled and turned with the node).
    Vec2 offset{};

    ~Collider() override;

    // Joining and leaving the trigger world. Leaving delivers the end of every contact at
    // once, to both sides; joining reports what overlaps at the next step.
    void onEnable() final;
    void onDisable() final;

    void fields(FieldVisitor& f) override;

    // The shape in world space for the node's transform `world`; polygon points are appended
    // to `points`. False when there is no shape (an empty polygon).
    virtual bool place(const Affine2& world, shapes::Placed& out,
                       std::vector<Vec2>& points) const = 0;

private:
    friend class TriggerWorld;
    TriggerWorld* world_ = nullptr;
    std::uint32_t slot_ = 0;
};

class CircleCollider : public Collider {
public:
    static constexpr const char* kTypeName = "CircleCollider";
    // Grows with the node's largest axis scale: a circle stays a circle.
    float radius = 0.5f;

    void fields(FieldVisitor& f) override;
    bool place(const Affine2& world, shapes::Placed& out, std::vector<Vec2>& points) const override;
};

class BoxCollider : public Collider {
public:
    static constexpr const char* kTypeName = "BoxCollider";
    // Full width and height, centred on the offset, turned with the node.
    Vec2 size{1, 1};

    void fields(FieldVisitor& f) override;
    bool place(const Affine2& world, shapes::Placed& out, std::vector<Vec2>& points) const override;
};

class PolygonCollider : public Collider {
public:
    static constexpr const char* kTypeName = "PolygonCollider";
    // A convex outline in local space, in either winding. A concave outline is replaced by its
    // convex hull (with a warning in the log).
    std::vector<Vec2> points;

    void fields(FieldVisitor& f) override;
    bool place(const Affine2& world, shapes::Placed& out, std::vector<Vec2>& points) const override;

private:
    void refreshHull() const;
    mutable std::vector<Vec2> hullOf_;  // the points the hull was made from
    mutable std::vector<Vec2> hull_;
    mutable bool hullValid_ = false;
};

// A circular sector (a pie slice) for cone-shaped zones. A sweep of 360 is a whole circle.
class SectorCollider : public Collider {
public:
    static constexpr const char* kTypeName = "SectorCollider";
    float radius = 1;
    // Degrees, counter-clockwise from the node's local +x axis: the middle of the sweep.
    float direction = 0;
    // Degrees, 0..360, centred on the direction.
    float sweep = 90;

    void fields(FieldVisitor& f) override;
    bool place(const Affine2& world, shapes::Placed& out, std::vector<Vec2>& points) const override;
};

// Registers the four collider types, so templates can attach them by name.
void addColliderTypes(ComponentRegistry& registry);

}  // namespace eng
