// World-space trigger shapes and the exact overlap tests between every pair of kinds.
// Shapes are closed: touching counts as overlapping, within kTouchSlop.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace eng::shapes {

// Gaps below this (world units) still count as touching, so shapes that meet exactly are not
// lost to rounding after a rotation. Far below a pixel at any zoom the game uses.
inline constexpr float kTouchSlop = 1e-4f;

struct Aabb {
    Vec2 min, max;
};

constexpr bool overlaps(const Aabb& a, const Aabb& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

struct Circle {
    Vec2 centre;
    float radius = 0;
};

// A convex polygon, counter-clockwise. `solid` is false when it has collapsed to a segment or
// a point (a zero scale), which the tests treat apart: a flat polygon has no inside.
struct Polygon {
    const Vec2* points = nullptr;
    int count = 0;
    bool solid = false;
    // The edges' unit normals when worked out once for a step (edgeNormals), else null and
    // taken per test; {0, 0} stands for an edge of no length, which has none.
    const Vec2* normals = nullptr;
};

// A circular sector with a sweep below 360 degrees (a full sweep is placed as a circle).
struct Sector {
    Vec2 centre;
    float radius = 0;
    Vec2 direction{1, 0};  // unit, the middle of the sweep
    Vec2 edgeA{1, 0};      // unit, the straight edge at direction - sweep / 2
    Vec2 edgeB{1, 0};      // unit, the straight edge at direction + sweep / 2
    bool reflex = false;   // sweep above 180: the sector is not convex
};

// Builds a sector from degrees; the sweep is clamped to [0, 360).
Sector makeSector(Vec2 centre, float radius, float directionDegrees, float sweepDegrees);

// Inline: the trigger world places every circle of every step with it.
inline Aabb bounds(const Circle& c) {
    const float r = c.radius + kTouchSlop;
    return {{c.centre.x - r, c.centre.y - r}, {c.centre.x + r, c.centre.y + r}};
}
Aabb bounds(const Polygon& p);
Aabb bounds(const Sector& s);

bool overlap(const Circle& a, const Circle& b);
bool overlap(const Circle& c, const Polygon& p);
bool overlap(const Polygon& a, const Polygon& b);
bool overlap(const Sector& s, const Circle& c);
bool overlap(const Sector& s, const Polygon& p);
bool overlap(const Sector& a, const Sector& b);

bool contains(const Circle& c, Vec2 point);
bool contains(const Polygon& p, Vec2 point);
bool contains(const Sector& s, Vec2 point);

// A collider's shape placed in the world for one step. Polygon points live in a buffer shared
// by all colliders of the step (firstPoint, pointCount index it).
enum class Kind : std::uint8_t { none, circle, polygon, sector };

struct Placed {
    Kind kind = Kind::none;
    bool solid = false;
    std::uint32_t firstPoint = 0;
    std::uint32_t pointCount = 0;
    Aabb bounds;
    Circle circle;
    Sector sector;
};

inline void placeCircle(Placed& out, Vec2 centre, float radius) {
    out.kind = Kind::circle;
    out.circle = {centre, std::max(radius, 0.0f)};
    out.bounds = bounds(out.circle);
}
void placeSector(Placed& out, Vec2 centre, float radius, float directionDegrees,
                 float sweepDegrees);
// The polygon made of points[first..end): turned counter-clockwise, flagged flat or solid.
void placePolygon(Placed& out, std::vector<Vec2>& points, std::uint32_t first);

// `normals`, when given, is a buffer beside `points` holding each polygon's edgeNormals.
Polygon polygonOf(const Placed& p, const Vec2* points, const Vec2* normals = nullptr);
bool overlap(const Placed& a, const Placed& b, const Vec2* points, const Vec2* normals = nullptr);
// The unit normal of each edge of a placed polygon into normals[firstPoint..], the very
// numbers the separating-axis test would work out for every pair it tests.
void edgeNormals(const Placed& p, const Vec2* points, Vec2* normals);
bool contains(const Placed& p, const Vec2* points, Vec2 point);

}  // namespace eng::shapes
