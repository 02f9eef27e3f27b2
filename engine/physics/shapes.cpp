#include "engine/physics/shapes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace eng::shapes {

namespace {

constexpr float kSlop = kTouchSlop;

float clamp01(float t) {
    return t < 0 ? 0 : (t > 1 ? 1 : t);
}

float pointSegmentDistanceSquared(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a;
    const float len2 = ab.lengthSquared();
    const float t = len2 > 0 ? clamp01(dot(p - a, ab) / len2) : 0.0f;
    return (a + ab * t - p).lengthSquared();
}

bool opposite(float u, float v) {
    return (u > 0 && v < 0) || (u < 0 && v > 0);
}

// Closed segments meet (or pass within the slop of each other).
bool segmentsTouch(Vec2 a0, Vec2 a1, Vec2 b0, Vec2 b1) {
    const Vec2 da = a1 - a0, db = b1 - b0;
    if (opposite(cross(db, a0 - b0), cross(db, a1 - b0)) &&
        opposite(cross(da, b0 - a0), cross(da, b1 - a0)))
        return true;
    // Without a proper crossing the closest points include an endpoint of one of them.
    constexpr float s2 = kSlop * kSlop;
    return pointSegmentDistanceSquared(a0, b0, b1) <= s2 ||
           pointSegmentDistanceSquared(a1, b0, b1) <= s2 ||
           pointSegmentDistanceSquared(b0, a0, a1) <= s2 ||
           pointSegmentDistanceSquared(b1, a0, a1) <= s2;
}

Vec2 vertex(const Polygon& p, int i) {
    return p.points[i];
}
Vec2 nextVertex(const Polygon& p, int i) {
    return p.points[i + 1 == p.count ? 0 : i + 1];
}

// Projection of a polygon on an axis.
void project(const Polygon& p, Vec2 axis, float& lo, float& hi) {
    lo = hi = dot(p.points[0], axis);
    for (int i = 1; i < p.count; ++i) {
        const float d = dot(p.points[i], axis);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
}

bool separatedOn(Vec2 axis, const Polygon& a, const Polygon& b) {
    float aLo, aHi, bLo, bHi;
    project(a, axis, aLo, aHi);
    project(b, axis, bLo, bHi);
    return aHi + kSlop < bLo || bHi + kSlop < aLo;
}

// The unit normal of edge i, or {0, 0} for an edge of no length.
Vec2 edgeNormal(const Polygon& p, int i) {
    const Vec2 edge = nextVertex(p, i) - vertex(p, i);
    const float len = edge.length();
    if (len == 0) return {0, 0};
    return {-edge.y / len, edge.x / len};
}

// Separating axes: the normals of the edges of `of` (both polygons solid).
bool separatedByEdgesOf(const Polygon& of, const Polygon& a, const Polygon& b) {
    for (int i = 0; i < of.count; ++i) {
        const Vec2 axis = of.normals ? of.normals[i] : edgeNormal(of, i);
        if (axis.x == 0 && axis.y == 0) continue;  // a unit normal is never both
        if (separatedOn(axis, a, b)) return true;
    }
    return false;
}

// A flat polygon (segment or point) against any polygon: a vertex inside or crossing edges.
bool flatTouches(const Polygon& flat, const Polygon& other) {
    for (int i = 0; i < flat.count; ++i)
        if (contains(other, vertex(flat, i))) return true;
    for (int i = 0; i < flat.count; ++i)
        for (int j = 0; j < other.count; ++j)
            if (segmentsTouch(vertex(flat, i), nextVertex(flat, i), vertex(other, j),
                              nextVertex(other, j)))
                return true;
    return false;
}

// The direction of v (from the sector's centre) lies within the sweep, the centre included.
// Cross products against the edges stay precise for the thinnest cones. Exact; the slop is
// applied by the distance tests around it.
bool inSweep(const Sector& s, Vec2 v) {
    if (s.reflex) return !(cross(s.edgeB, v) > 0 && cross(v, s.edgeA) > 0);  // not in the gap
    return cross(s.edgeA, v) >= 0 && cross(v, s.edgeB) >= 0 && dot(v, s.direction) >= 0;
}

Vec2 edgeEndA(const Sector& s) {
    return s.centre + s.edgeA * s.radius;
}
Vec2 edgeEndB(const Sector& s) {
    return s.centre + s.edgeB * s.radius;
}

// For a point on the sector's circle (v from the centre): on the arc, or within the slop of
// one of its ends.
bool onArc(const Sector& s, Vec2 v) {
    constexpr float s2 = kSlop * kSlop;
    return inSweep(s, v) || (v - s.edgeA * s.radius).lengthSquared() <= s2 ||
           (v - s.edgeB * s.radius).lengthSquared() <= s2;
}

// The point lies within `reach` of the sector.
bool sectorWithin(const Sector& s, Vec2 p, float reach) {
    const Vec2 v = p - s.centre;
    // Inside the sweep the nearest point of the sector is along v: the point itself, or the
    // arc. Outside it, the nearest point is on a straight edge (the arc's ends are theirs).
    if (inSweep(s, v)) return v.length() <= s.radius + reach;
    const float r2 = reach * reach;
    return pointSegmentDistanceSquared(p, s.centre, edgeEndA(s)) <= r2 ||
           pointSegmentDistanceSquared(p, s.centre, edgeEndB(s)) <= r2;
}

// A closed segment meets the sector's arc.
bool segmentTouchesArc(const Sector& s, Vec2 p0, Vec2 p1) {
    const Vec2 d = p1 - p0, f = p0 - s.centre;
    const float a = dot(d, d);
    const float r = s.radius;
    if (a == 0) return std::fabs(f.length() - r) <= kSlop && onArc(s, f);
    // The segment's point nearest the centre: catches tangents and near misses.
    const Vec2 nearest = f + d * clamp01(-dot(f, d) / a);
    const float m = nearest.length();
    if (std::fabs(m - r) <= kSlop && onArc(s, nearest)) return true;
    if (m > r) return false;
    // It reaches inside the circle: check where it crosses it, up to twice.
    const float b = dot(f, d), c = dot(f, f) - r * r;
    const float disc = b * b - a * c;
    if (disc < 0) return false;
    const float root = std::sqrt(disc);
    const float tolerance = kSlop / std::sqrt(a);
    const float roots[2] = {(-b - root) / a, (-b + root) / a};
    for (float t : roots) {
        if (t < -tolerance || t > 1 + tolerance) continue;
        if (onArc(s, f + d * clamp01(t))) return true;
    }
    return false;
}

bool segmentTouchesSector(const Sector& s, Vec2 p0, Vec2 p1) {
    return segmentsTouch(p0, p1, s.centre, edgeEndA(s)) ||
           segmentsTouch(p0, p1, s.centre, edgeEndB(s)) || segmentTouchesArc(s, p0, p1);
}

bool arcsTouch(const Sector& s1, const Sector& s2) {
    const Vec2 d = s2.centre - s1.centre;
    const float dist = d.length();
    const float r1 = s1.radius, r2 = s2.radius;
    if (dist > r1 + r2 + kSlop || dist < std::fabs(r1 - r2) - kSlop) return false;
    // Concentric circles: any shared arc point also means a shared centre, tested before.
    if (dist < 1e-12f) return false;
    const Vec2 u = d / dist;
    const float along = (r1 * r1 - r2 * r2 + dist * dist) / (2 * dist);
    const float h2 = r1 * r1 - along * along;
    const float h = h2 > 0 ? std::sqrt(h2) : 0.0f;  // a tangent within the slop: one point
    const Vec2 perp{-u.y, u.x};
    for (float side : {-1.0f, 1.0f}) {
        const Vec2 p1 = u * along + perp * (h * side);  // from s1's centre
        if (onArc(s1, p1) && onArc(s2, p1 + s1.centre - s2.centre)) return true;
    }
    return false;
}

void include(Aabb& b, Vec2 p) {
    b.min.x = std::min(b.min.x, p.x);
    b.min.y = std::min(b.min.y, p.y);
    b.max.x = std::max(b.max.x, p.x);
    b.max.y = std::max(b.max.y, p.y);
}

Aabb grown(Aabb b, float by) {
    return {{b.min.x - by, b.min.y - by}, {b.max.x + by, b.max.y + by}};
}

}  // namespace

Sector makeSector(Vec2 centre, float radius, float directionDegrees, float sweepDegrees) {
    const float sweep = std::clamp(sweepDegrees, 0.0f, 360.0f);
    Sector s;
    s.centre = centre;
    s.radius = std::max(radius, 0.0f);
    const float dir = directionDegrees * kDegToRad, half = sweep * 0.5f * kDegToRad;
    s.direction = {std::cos(dir), std::sin(dir)};
    s.edgeA = {std::cos(dir - half), std::sin(dir - half)};
    s.edgeB = {std::cos(dir + half), std::sin(dir + half)};
    s.reflex = sweep > 180;
    return s;
}

Aabb bounds(const Polygon& p) {
    Aabb b{p.points[0], p.points[0]};
    for (int i = 1; i < p.count; ++i) include(b, p.points[i]);
    return grown(b, kSlop);
}

Aabb bounds(const Sector& s) {
    Aabb b{s.centre, s.centre};
    include(b, edgeEndA(s));
    include(b, edgeEndB(s));
    // The arc reaches the circle's extreme on each axis it sweeps over.
    const Vec2 axes[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (Vec2 axis : axes)
        if (inSweep(s, axis)) include(b, s.centre + axis * s.radius);
    return grown(b, kSlop);
}

bool overlap(const Circle& a, const Circle& b) {
    const float reach = a.radius + b.radius + kSlop;
    return (a.centre - b.centre).lengthSquared() <= reach * reach;
}

bool overlap(const Circle& c, const Polygon& p) {
    if (contains(p, c.centre)) return true;
    const float reach = c.radius + kSlop;
    for (int i = 0; i < p.count; ++i)
        if (pointSegmentDistanceSquared(c.centre, vertex(p, i), nextVertex(p, i)) <= reach * reach)
            return true;
    return false;
}

bool overlap(const Polygon& a, const Polygon& b) {
    if (!a.solid) return flatTouches(a, b);
    if (!b.solid) return flatTouches(b, a);
    return !separatedByEdgesOf(a, a, b) && !separatedByEdgesOf(b, a, b);
}

bool overlap(const Sector& s, const Circle& c) {
    return sectorWithin(s, c.centre, c.radius + kSlop);
}

bool overlap(const Sector& s, const Polygon& p) {
    // Either one holds a point of the other (the sector's centre, a polygon vertex), or their
    // outlines cross: an edge meets a straight edge or the arc. That covers every case, sweeps
    // above 180 degrees included, since neither outline can then be inside the other.
    if (contains(p, s.centre)) return true;
    for (int i = 0; i < p.count; ++i)
        if (sectorWithin(s, vertex(p, i), kSlop)) return true;
    for (int i = 0; i < p.count; ++i)
        if (segmentTouchesSector(s, vertex(p, i), nextVertex(p, i))) return true;
    return false;
}

bool overlap(const Sector& a, const Sector& b) {
    // The same reasoning as for polygons: a centre inside the other, or outlines crossing.
    if (sectorWithin(b, a.centre, kSlop) || sectorWithin(a, b.centre, kSlop)) return true;
    const Vec2 aEnds[2] = {edgeEndA(a), edgeEndB(a)};
    const Vec2 bEnds[2] = {edgeEndA(b), edgeEndB(b)};
    for (Vec2 ae : aEnds)
        for (Vec2 be : bEnds)
            if (segmentsTouch(a.centre, ae, b.centre, be)) return true;
    for (Vec2 ae : aEnds)
        if (segmentTouchesArc(b, a.centre, ae)) return true;
    for (Vec2 be : bEnds)
        if (segmentTouchesArc(a, b.centre, be)) return true;
    return arcsTouch(a, b);
}

bool contains(const Circle& c, Vec2 point) {
    const float reach = c.radius + kSlop;
    return (point - c.centre).lengthSquared() <= reach * reach;
}

bool contains(const Polygon& p, Vec2 point) {
    if (!p.solid) {
        for (int i = 0; i < p.count; ++i)
            if (pointSegmentDistanceSquared(point, vertex(p, i), nextVertex(p, i)) <= kSlop * kSlop)
                return true;
        return false;
    }
    for (int i = 0; i < p.count; ++i) {
        const Vec2 a = vertex(p, i), edge = nextVertex(p, i) - a;
        // Left of every edge (counter-clockwise); the slop scaled by the edge's length.
        if (cross(edge, point - a) < -kSlop * edge.length()) return false;
    }
    return true;
}

bool contains(const Sector& s, Vec2 point) {
    return sectorWithin(s, point, kSlop);
}

void placeSector(Placed& out, Vec2 centre, float radius, float directionDegrees,
                 float sweepDegrees) {
    if (sweepDegrees >= 360) {
        placeCircle(out, centre, radius);
        return;
    }
    out.kind = Kind::sector;
    out.sector = makeSector(centre, radius, directionDegrees, sweepDegrees);
    out.bounds = bounds(out.sector);
}

void placePolygon(Placed& out, std::vector<Vec2>& points, std::uint32_t first) {
    const auto begin = points.begin() + first;
    const std::size_t count = points.size() - first;
    out.firstPoint = first;
    out.pointCount = static_cast<std::uint32_t>(count);
    if (count == 0) {
        out.kind = Kind::none;
        return;
    }
    out.kind = Kind::polygon;
    // Twice the signed area, measured from the first point to keep far-away shapes precise.
    const Vec2 origin = *begin;
    float twiceArea = 0, longest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Vec2 a = begin[i] - origin, b = begin[(i + 1) % count] - origin;
        twiceArea += cross(a, b);
        longest = std::max(longest, (b - a).lengthSquared());
    }
    // A flip (negative determinant) turns the winding over.
    if (twiceArea < 0) std::reverse(begin, points.end());
    // Thinner than the slop is flat: a zero scale squashes a box into a segment or a point.
    out.solid = count >= 3 && std::fabs(twiceArea) > 2 * kSlop * std::sqrt(longest);
    out.bounds = bounds(polygonOf(out, points.data()));
}

Polygon polygonOf(const Placed& p, const Vec2* points, const Vec2* normals) {
    return {points + p.firstPoint, static_cast<int>(p.pointCount), p.solid,
            normals ? normals + p.firstPoint : nullptr};
}

void edgeNormals(const Placed& p, const Vec2* points, Vec2* normals) {
    const Polygon polygon = polygonOf(p, points);
    for (int i = 0; i < polygon.count; ++i) normals[p.firstPoint + static_cast<std::uint32_t>(i)] = edgeNormal(polygon, i);
}

bool overlap(const Placed& a, const Placed& b, const Vec2* points, const Vec2* normals) {
    const Placed* x = &a;
    const Placed* y = &b;
    if (x->kind > y->kind) std::swap(x, y);
    switch (x->kind) {
        case Kind::none:
            return false;
        case Kind::circle:
            switch (y->kind) {
                case Kind::circle:
                    return overlap(x->circle, y->circle);
                case Kind::polygon:
                    return overlap(x->circle, polygonOf(*y, points, normals));
                case Kind::sector:
                    return overlap(y->sector, x->circle);
                case Kind::none:
                    return false;
            }
            return false;
        case Kind::polygon:
            if (y->kind == Kind::polygon)
                return overlap(polygonOf(*x, points, normals), polygonOf(*y, points, normals));
            return overlap(y->sector, polygonOf(*x, points, normals));
        case Kind::sector:
            return overlap(x->sector, y->sector);
    }
    return false;
}

bool contains(const Placed& p, const Vec2* points, Vec2 point) {
    switch (p.kind) {
        case Kind::circle:
            return contains(p.circle, point);
        case Kind::polygon:
            return contains(polygonOf(p, points), point);
        case Kind::sector:
            return contains(p.sector, point);
        case Kind::none:
            return false;
    }
    return false;
}

}  // namespace eng::shapes
