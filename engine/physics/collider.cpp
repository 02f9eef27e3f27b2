#include "engine/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/shapes.h"
#include "engine/physics/trigger_world.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"

namespace eng {

namespace {

// Counter-clockwise convex hull without repeated or collinear points (monotone chain).
std::vector<Vec2> convexHull(std::vector<Vec2> pts) {
    std::sort(pts.begin(), pts.end(),
              [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3) return pts;
    std::vector<Vec2> hull(2 * pts.size());
    std::size_t k = 0;
    const auto turnsLeft = [&](Vec2 p) {
        return cross(hull[k - 1] - hull[k - 2], p - hull[k - 2]) > 0;
    };
    for (Vec2 p : pts) {
        while (k >= 2 && !turnsLeft(p)) --k;
        hull[k++] = p;
    }
    const std::size_t lowerSize = k + 1;
    for (std::size_t i = pts.size() - 1; i-- > 0;) {
        while (k >= lowerSize && !turnsLeft(pts[i])) --k;
        hull[k++] = pts[i];
    }
    hull.resize(k - 1);  // the last point repeats the first
    return hull;
}

// Some point of the outline lies off the hull's edges: the outline was concave.
bool dropsPoints(const std::vector<Vec2>& outline, const std::vector<Vec2>& hull) {
    if (hull.size() < 3) return false;
    for (Vec2 p : outline) {
        bool onEdge = false;
        for (std::size_t i = 0; i < hull.size() && !onEdge; ++i) {
            const Vec2 a = hull[i], e = hull[(i + 1) % hull.size()] - a;
            const float len = e.length();
            onEdge = len > 0 && std::fabs(cross(e, p - a)) <= 1e-5f * len;
        }
        if (!onEdge) return true;
    }
    return false;
}

}  // namespace

// --- Collider -------------------------------------------------------------------------------

Collider::~Collider() {
    // Only reached while joined when the node is deleted outside the scene's destroy (which
    // disables first); the other sides are not told then.
    if (world_) world_->remove(*this, false);
}

void Collider::onEnable() {
    if (!world_) scene().physics().add(*this);
}

void Collider::onDisable() {
    if (world_) world_->remove(*this, true);
}

void Collider::fields(FieldVisitor& f) {
    f("offset", offset);
}

// --- shapes ---------------------------------------------------------------------------------

void CircleCollider::fields(FieldVisitor& f) {
    Collider::fields(f);
    f("radius", radius);
}

bool CircleCollider::place(const Affine2& world, shapes::Placed& out,
                           std::vector<Vec2>& /*points*/) const {
    shapes::placeCircle(out, world.apply(offset), radius * world.maxAxisScale());
    return true;
}

void BoxCollider::fields(FieldVisitor& f) {
    Collider::fields(f);
    f("size", size);
}

bool BoxCollider::place(const Affine2& world, shapes::Placed& out,
                        std::vector<Vec2>& points) const {
    const float hx = std::fabs(size.x) / 2, hy = std::fabs(size.y) / 2;
    const auto first = static_cast<std::uint32_t>(points.size());
    const Vec2 corners[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    for (Vec2 c : corners) points.push_back(world.apply(offset + c));
    shapes::placePolygon(out, points, first);
    return true;
}

void PolygonCollider::fields(FieldVisitor& f) {
    Collider::fields(f);
    f("points", points);
}

void PolygonCollider::refreshHull() const {
    // The points are a public field (templates and the inspector set it): rebuild the hull
    // whenever they differ from what it was made of.
    if (hullValid_ && hullOf_ == points) return;
    hullOf_ = points;
    hull_ = convexHull(points);
    hullValid_ = true;
    if (dropsPoints(points, hull_))
        log::warn("PolygonCollider on '", node().path(),
                  "': the outline is not convex; its convex hull is used");
}

bool PolygonCollider::place(const Affine2& world, shapes::Placed& out,
                            std::vector<Vec2>& pts) const {
    refreshHull();
    if (hull_.empty()) return false;
    const auto first = static_cast<std::uint32_t>(pts.size());
    for (Vec2 p : hull_) pts.push_back(world.apply(offset + p));
    shapes::placePolygon(out, pts, first);
    return true;
}

void SectorCollider::fields(FieldVisitor& f) {
    Collider::fields(f);
    f("radius", radius);
    f("direction", direction);
    f("sweep", sweep);
}

bool SectorCollider::place(const Affine2& world, shapes::Placed& out,
                           std::vector<Vec2>& /*points*/) const {
    // The direction turns with the node; a flip mirrors it, which also swaps the edges.
    const float turn = world.rotationDegrees();
    const float worldDirection = world.determinant() < 0 ? turn - direction : turn + direction;
    shapes::placeSector(out, world.apply(offset), radius * world.maxAxisScale(), worldDirection,
                        sweep);
    return true;
}

void addColliderTypes(ComponentRegistry& registry) {
    registry.add<CircleCollider>();
    registry.add<BoxCollider>();
    registry.add<PolygonCollider>();
    registry.add<SectorCollider>();
}

}  // namespace eng
