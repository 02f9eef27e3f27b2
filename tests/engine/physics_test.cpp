/*
 * Checks trigger contacts from the outside: colliders are placed in a real scene, whole frames are
 * run, and what the nodes were told is compared with what shapes, tags and lifetimes call for.
 * Listener components append a text line per event to a journal kept beside the scene, and taking
 * the journal empties it, so a check sees what happened since the last one. Tests that change
 * things inside callbacks depend on the order in which components were added to a node. Transform
 * and point tests query the world directly, and the grid test compares sets of colliders with a
 * brute-force check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/random.h"
#include "engine/physics/collider.h"
#include "engine/physics/trigger_world.h"
#include "engine/scene/scene.h"

namespace {

using eng::BoxCollider;
using eng::CircleCollider;
using eng::Collider;
using eng::Component;
using eng::Node;
using eng::PolygonCollider;
using eng::Scene;
using eng::SectorCollider;
using eng::Vec2;
using eng::Vec3;

// Movement in these tests is a fixed amount per frame, so no expected result is worked out from
// this length.
constexpr float kFrame = 1.0f / 60;

using Journal = std::vector<std::string>;

// Writes down the contact events its node receives: "label+other" on begin, "label-other" on
// end, where other is the other collider's node name.
class ContactLog : public Component {
public:
    // Not owned. While it is null the component stays silent, so it has to be set before the first
    // frame whose events matter.
    Journal* journal = nullptr;
    // Kept apart from the node's name so that two logs on one node can be told apart in the
    // journal: the tower's logs write "tower+imp" and "tower2+imp" for the same contact.
    std::string label;
    bool withType = false;  // also name the other collider's type

    void onTriggerEnter(Collider& other) override { note('+', other); }
    void onTriggerExit(Collider& other) override { note('-', other); }
    // Leaves a line so that tests can tell whether a component heard the end of its contacts
    // before it went away, or was removed without hearing of a contact.
    void destroyed() override {
        if (journal) journal->push_back(label + ":destroyed");
    }

private:
    void note(char what, Collider& other) {
        if (!journal) return;
        std::string line = label + what + other.node().name();
        if (withType) line += std::string("/") + other.typeName();
        journal->push_back(line);
    }
};

// A scene with helpers to place units and read what they were told.
struct Arena {
    Journal journal;  // before the scene: its teardown still ends contacts
    Scene scene{7};

    // The log is added before anything else, so it hears an event ahead of components the test
    // adds later. A test that needs another component to go first creates the node through the
    // scene and calls log itself. The position is local to the parent when one is given.
    Node& unit(const std::string& name, Vec2 at = {}, Node* parent = nullptr) {
        Node& n = scene.createNode(name, parent);
        n.setLocalPosition({at.x, at.y, 0});
        log(n, name);
        return n;
    }
    // May be called more than once for a node. All logs of one arena write to the same journal,
    // which keeps the order of events across nodes.
    ContactLog& log(Node& n, const std::string& label) {
        auto& l = n.addComponent<ContactLog>();
        l.journal = &journal;
        l.label = label;
        return l;
    }
    CircleCollider& circle(Node& n, float radius) {
        auto& c = n.addComponent<CircleCollider>();
        c.radius = radius;
        return c;
    }
    void frame(int count = 1) {
        for (int i = 0; i < count; ++i) scene.frame(kFrame);
    }
    // What was written since the last take, sorted: the order between nodes is not a rule.
    Journal take() {
        // A moved-from vector has no promised content, so the clear is what guarantees that the
        // next take starts from nothing. Sorting is by character code, where '+' comes before '-'
        // and '-' before ':'. Expected journals have to be written in that order, as in
        // "imp-zone", "imp:destroyed", "zone-imp".
        Journal j = std::move(journal);
        journal.clear();
        std::sort(j.begin(), j.end());
        return j;
    }
    eng::TriggerWorld& world() { return scene.physics(); }
};

class TriggerTest : public ::testing::Test {
protected:
    Arena arena;

    // An imp tagged "enemy" and a shot overlapping it, only "selfBullet" against "enemy"
    // reported; the shot gets `shotTag` (none when empty).
    Node& impAndShot(const std::string& shotTag) {
        // With the default off and one pair switched on, the tags alone decide whether anything is
        // reported. The shapes overlap in any case: the centres are 0.3 apart and the radii add up
        // to 0.65.
        arena.world().setDefaultCollides(false);
        arena.world().setCollides("selfBullet", "enemy", true);
        Node& imp = arena.unit("imp");
        imp.setTag("enemy");
        arena.circle(imp, 0.4f);
        Node& shot = arena.unit("shot", {0.3f, 0});
        // For an empty shotTag, setTag is not called at all, which leaves the node as it was
        // created.
        if (!shotTag.empty()) shot.setTag(shotTag);
        arena.circle(shot, 0.25f);
        return shot;
    }
};

// --- exact overlap of every pair of shape kinds --------------------------------------------

struct ShapeDesc {
    // Selects which of the fields below attach reads. The ones that belong to other kinds keep
    // their defaults and have no effect.
    enum Kind { circle, box, polygon, sector } kind = circle;
    Vec2 at{};
    // In degrees, and applied to the node rather than to the collider, as are the position and the
    // scale.
    float rotation = 0;
    Vec2 scale{1, 1};
    float radius = 0;          // circle, sector
    Vec2 size{};               // box
    std::vector<Vec2> points;  // polygon
    // The middle of the sector in degrees, counted from the x axis toward y. The straight edges
    // lie half the sweep to either side: direction 90 with sweep 90 gives edges at 45 and 135.
    float direction = 0;       // sector
    float sweep = 0;           // sector
};

ShapeDesc circle(Vec2 at, float radius) {
    ShapeDesc d;
    d.kind = ShapeDesc::circle;
    d.at = at;
    d.radius = radius;
    return d;
}
ShapeDesc box(Vec2 at, Vec2 size, float rotation = 0, Vec2 scale = {1, 1}) {
    ShapeDesc d;
    d.kind = ShapeDesc::box;
    d.at = at;
    d.size = size;
    d.rotation = rotation;
    d.scale = scale;
    return d;
}
ShapeDesc polygon(std::vector<Vec2> points) {
    ShapeDesc d;
    d.kind = ShapeDesc::polygon;
    d.points = std::move(points);
    return d;
}
ShapeDesc sector(Vec2 at, float radius, float direction, float sweep) {
    ShapeDesc d;
    d.kind = ShapeDesc::sector;
    d.at = at;
    d.radius = radius;
    d.direction = direction;
    d.sweep = sweep;
    return d;
}

// Replaces the node's local position, rotation and scale, so whatever placement the node had
// before is lost. The collider's offset is left at its default; a test that needs one sets it
// afterwards.
void attach(Node& n, const ShapeDesc& d) {
    n.setLocalPosition({d.at.x, d.at.y, 0});
    n.setLocalRotation(d.rotation);
    n.setLocalScale({d.scale.x, d.scale.y, 1});
    switch (d.kind) {
        case ShapeDesc::circle:
            n.addComponent<CircleCollider>().radius = d.radius;
            break;
        case ShapeDesc::box:
            n.addComponent<BoxCollider>().size = d.size;
            break;
        case ShapeDesc::polygon:
            n.addComponent<PolygonCollider>().points = d.points;
            break;
        case ShapeDesc::sector: {
            auto& s = n.addComponent<SectorCollider>();
            s.radius = d.radius;
            s.direction = d.direction;
            s.sweep = d.sweep;
            break;
        }
    }
}

struct PairCase {
    const char* name;
    ShapeDesc a, b;
    bool overlap;
};

// Touching counts as overlap, so many cases come in pairs, one exactly at the limit and one just
// past it. Cases named "bounds overlapping" are those where a comparison of bounding boxes alone
// would report a contact that the exact shapes do not have.
TEST(TriggerShapes, EveryPairOfKindsOverlapsExactly) {
    // Its corner at (1, 1) gives the corner cases. A circle of radius 1 at (1.6, 1.8) is 0.6 and
    // 0.8 away along the axes, so exactly 1, and touches. At (1.75, 1.75) the distance is about
    // 1.06 and it misses, although it would still reach the square's bounds.
    const ShapeDesc square = box({0, 0}, {2, 2});  // x, y in [-1, 1]
    const std::vector<Vec2> tri = {{0, 0}, {2, 0}, {0, 2}};
    const ShapeDesc triangle = polygon(tri);
    // The same three corners in the opposite order. Results must not depend on which way round a
    // polygon is listed, so the circle cases are repeated with it.
    const ShapeDesc clockwiseTriangle = polygon({{0, 0}, {0, 2}, {2, 0}});
    // The circle at (1.0606602, 0.3535534) has its nearest point 1 along the 45 degree edge and
    // lies 0.5 away from it, so a radius of 0.5 just touches. The one at (1.2, 0.3) is within 2 of
    // the tip but about 0.64 from that edge, so a radius of 0.3 misses.
    const ShapeDesc cone = sector({0, 0}, 2, 90, 90);      // up, edges at 45 and 135 degrees
    // The gap runs from 225 to 315 degrees. A circle centred at (0, -1) is about 0.707 from both
    // edges of the gap: radius 0.3 stays inside it, radius 0.8 reaches the sector. A test that
    // treated the sector as convex would report both.
    const ShapeDesc notched = sector({0, 0}, 2, 90, 270);  // the gap points down
    // Also the distance from (1.5, 1.5) to the triangle's long edge, the line x + y = 2: (3 - 2) /
    // sqrt(2). A circle of this radius touches the edge and one of 0.69 does not.
    const float s2 = 0.70710678f;                          // sin 45

    const PairCase cases[] = {
        // circle - circle
        {"circles overlap", circle({0, 0}, 1), circle({1.5f, 0}, 1), true},
        {"circles touch", circle({0, 0}, 1), circle({2, 0}, 1), true},
        {"circles apart", circle({0, 0}, 1), circle({2.001f, 0}, 1), false},
        {"circle inside circle", circle({0, 0}, 3), circle({1, 0.5f}, 0.5f), true},
        // circle - box
        {"circle overlaps box edge", square, circle({1.2f, 0}, 0.5f), true},
        {"circle touches box edge", square, circle({1.5f, 0}, 0.5f), true},
        {"circle touches box corner", square, circle({1.6f, 1.8f}, 1), true},
        {"circle off box corner, bounds overlapping", square, circle({1.75f, 1.75f}, 1), false},
        {"circle inside box", square, circle({0.2f, 0.3f}, 0.25f), true},
        {"box inside circle", square, circle({0.5f, 0}, 5), true},
        {"turned box misses what the upright one would hit", box({0, 0}, {2, 2}, 45),
         circle({1, 1}, 0.3f), false},
        {"turned box reaches with its corner", box({0, 0}, {2, 2}, 45), circle({1.8f, 0}, 0.5f),
         true},
        // circle - polygon
        {"circle overlaps triangle", triangle, circle({1.2f, 1.2f}, 0.5f), true},
        {"circle touches triangle's long edge", triangle, circle({1.5f, 1.5f}, s2), true},
        {"circle beyond triangle's long edge", triangle, circle({1.5f, 1.5f}, 0.69f), false},
        {"circle inside triangle", triangle, circle({0.5f, 0.5f}, 0.2f), true},
        {"circle inside clockwise triangle", clockwiseTriangle, circle({0.5f, 0.5f}, 0.2f), true},
        {"circle beyond clockwise triangle", clockwiseTriangle, circle({1.5f, 1.5f}, 0.69f), false},
        // circle - sector
        {"circle overlaps sector arc", cone, circle({0, 2.3f}, 0.5f), true},
        {"circle touches only the arc", cone, circle({0, 2.5f}, 0.5f), true},
        {"circle beyond the arc", cone, circle({0, 2.51f}, 0.5f), false},
        {"circle touches a straight edge", cone, circle({1.0606602f, 0.3535534f}, 0.5f), true},
        {"circle beside a straight edge, within the radius", cone, circle({1.2f, 0.3f}, 0.3f),
         false},
        {"circle inside sector", cone, circle({0, 1}, 0.3f), true},
        {"sector inside circle", cone, circle({0.5f, 1}, 5), true},
        {"circle touches the sector's tip", cone, circle({0, -0.5f}, 0.5f), true},
        {"circle in the gap of a wide sector", notched, circle({0, -1}, 0.3f), false},
        {"circle reaching out of the gap", notched, circle({0, -1}, 0.8f), true},
        {"circle inside a wide sector, below its middle", notched, circle({1, -0.5f}, 0.2f), true},
        {"full sweep is a circle", sector({0, 0}, 2, 90, 360), circle({0, -2.5f}, 0.5f), true},
        // box - box
        {"boxes overlap", square, box({1.5f, 0.5f}, {2, 2}), true},
        {"boxes share an edge", square, box({2, 0}, {2, 2}), true},
        {"boxes meet at corners", square, box({2, 2}, {2, 2}), true},
        {"boxes apart", square, box({2.001f, 0}, {2, 2}), false},
        {"turned box apart, bounds overlapping", square, box({1.9f, 1.9f}, {2, 2}, 45), false},
        {"turned box overlaps", square, box({1.6f, 1.6f}, {2, 2}, 45), true},
        {"box inside box", box({0, 0}, {4, 4}), box({0.5f, 0.5f}, {1, 1}, 30), true},
        // box - polygon
        {"triangle's tip touches box edge", square, polygon({{1, 0}, {2, 1}, {2, -1}}), true},
        {"triangle's tip in box", square, polygon({{0.9f, 0}, {1.9f, 1}, {1.9f, -1}}), true},
        {"triangle off box corner, bounds overlapping", square,
         polygon({{0.5f, 3}, {3, 0.5f}, {3, 3}}), false},
        {"triangle inside box", square, polygon({{-0.5f, -0.5f}, {0.5f, -0.5f}, {0, 0.5f}}), true},
        // polygon - polygon
        {"triangles touch at a tip", triangle, polygon({{1, 1}, {3, 1}, {1, 3}}), true},
        {"triangles overlap", triangle, polygon({{0.9f, 0.9f}, {3, 0.9f}, {0.9f, 3}}), true},
        {"triangles apart, bounds overlapping", triangle,
         polygon({{1.1f, 1.1f}, {3, 1.1f}, {1.1f, 3}}), false},
        {"clockwise triangle apart", clockwiseTriangle,
         polygon({{1.1f, 1.1f}, {1.1f, 3}, {3, 1.1f}}), false},
        {"triangle inside pentagon",
         polygon(
             {{3, 0}, {0.927f, 2.853f}, {-2.427f, 1.763f}, {-2.427f, -1.763f}, {0.927f, -2.853f}}),
         polygon({{-0.5f, -0.5f}, {0.5f, -0.5f}, {0, 0.5f}}), true},
        // box - sector
        {"box crosses both straight edges, no corner inside", sector({0, 0}, 4, 90, 60),
         box({0, 1}, {4, 0.2f}), true},
        {"box cuts only the arc", cone, box({0, 2.05f}, {1, 0.2f}), true},
        {"box tangent to the arc", cone, box({0, 2.1f}, {1, 0.2f}), true},
        {"box beyond the arc, bounds overlapping", cone, box({1.3f, 1.9f}, {0.2f, 0.2f}), false},
        {"box holds the whole sector", cone, box({0, 0}, {10, 10}), true},
        {"sector holds the box", cone, box({0, 1}, {0.2f, 0.2f}), true},
        {"box in the gap of a wide sector", notched, box({0, -1}, {0.4f, 0.4f}), false},
        {"box reaching out of the gap", notched, box({0, -1}, {2, 0.4f}), true},
        // polygon - sector
        {"triangle's tip on the arc", cone, polygon({{0, 2}, {-0.5f, 3}, {0.5f, 3}}), true},
        {"triangle's edge through the sector's tip", cone, polygon({{-1, 0}, {1, 0}, {0, -1}}),
         true},
        {"triangle beside a straight edge, bounds overlapping", cone,
         polygon({{1.2f, 0.2f}, {1.8f, 0.2f}, {1.5f, 0.9f}}), false},
        {"triangle crosses both straight edges", sector({0, 0}, 4, 90, 60),
         polygon({{-3, 1}, {3, 1}, {0, 5}}), true},
        {"triangle filling the gap touches both edges", notched,
         polygon({{0, 0}, {1, -1}, {-1, -1}}), true},
        {"triangle inside the gap", notched, polygon({{0, -0.5f}, {0.3f, -1}, {-0.3f, -1}}), false},
        // sector - sector
        {"cones facing each other, arcs crossing", cone, sector({0, 3}, 2, 270, 90), true},
        {"cones facing each other, arcs touching", cone, sector({0, 4}, 2, 270, 90), true},
        {"cone beyond the arc, bounds overlapping", cone, sector({1.2f, 1.8f}, 0.3f, 45, 90),
         false},
        {"cones meet at their tips", cone, sector({0, 0}, 2, 270, 90), true},
        {"straight edges cross", sector({0, 0}, 3, 0, 90), sector({2, 0}, 3, 180, 90), true},
        {"cone inside cone", sector({0, 0}, 5, 90, 90), sector({0, 2}, 0.5f, 0, 60), true},
        {"cone inside the gap of a wide sector", notched, sector({0, -1.5f}, 0.4f, 270, 60), false},
        {"wide sectors whose disks meet only in their gaps", notched, sector({0, -3}, 2, 270, 270),
         false},
        // shapes squashed flat by a zero scale
        {"flat box touched by a circle", box({0, 0}, {2, 2}, 0, {1, 0}), circle({0, 0.5f}, 0.5f),
         true},
        {"flat box missed by a circle", box({0, 0}, {2, 2}, 0, {1, 0}), circle({0, 0.6f}, 0.5f),
         false},
        {"flat box lying on a box's edge", box({0, 0}, {2, 2}, 0, {1, 0}), box({0.5f, 1}, {2, 2}),
         true},
        {"flat box crossing a sector", box({0, 1}, {4, 4}, 0, {1, 0}), cone, true},
    };

    for (const PairCase& c : cases) {
        // Both orders of creation: the pair's first and second shape swap inside the world.
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (swapped ? " (swapped)" : ""));
            // A new scene for each case and order, so no contact or collider is carried over from
            // the one before.
            Arena arena;
            Node& a = arena.unit("a");
            Node& b = arena.unit("b");
            // The nodes keep their names and order of creation, and only the shapes change places.
            // The expected journal is therefore the same for both orders, and a shape test that
            // worked one way round only would show up here.
            attach(swapped ? b : a, c.a);
            attach(swapped ? a : b, c.b);
            arena.frame();
            // Both sides are told, so a contact is two lines. A pair that does not overlap must
            // leave the journal empty after its frame.
            const Journal expected = c.overlap ? Journal{"a+b", "b+a"} : Journal{};
            EXPECT_EQ(arena.take(), expected);
        }
    }
}

// --- contact events --------------------------------------------------------------------------

TEST_F(TriggerTest, BeginAndEndReachEveryComponentOfBothNodesOnce) {
    Node& tower = arena.unit("tower");
    arena.log(tower, "tower2");
    CircleCollider& towerHit = arena.circle(tower, 1);
    Node& imp = arena.unit("imp", {5, 0});
    arena.circle(imp, 0.5f);

    Collider* seenByImp = nullptr;
    // The journal holds names only. This keeps the address passed to the callback, so the test can
    // check that it is the tower's own collider. The pointer has to be set before the first
    // contact, because the callback writes through it.
    struct Capture : Component {
        Collider** into = nullptr;
        void onTriggerEnter(Collider& other) override { *into = &other; }
    };
    imp.addComponent<Capture>().into = &seenByImp;

    arena.frame();
    EXPECT_EQ(arena.take(), Journal{});

    // The radii add up to 1.5, so a distance of 1.2 overlaps and the later move to 3 separates
    // them. The tower carries two logs, which makes three lines per event instead of two.
    imp.setLocalPosition({1.2f, 0, 0});
    arena.frame();
    EXPECT_EQ(arena.take(), (Journal{"imp+tower", "tower+imp", "tower2+imp"}));
    EXPECT_EQ(seenByImp, &towerHit);

    arena.frame(3);  // still overlapping: nothing new
    EXPECT_EQ(arena.take(), Journal{});

    imp.setLocalPosition({3, 0, 0});
    arena.frame();
    EXPECT_EQ(arena.take(), (Journal{"imp-tower", "tower-imp", "tower2-imp"}));
}

TEST_F(TriggerTest, LeavingOneZoneEndsBeforeEnteringTheNext) {
    Node& west = arena.unit("west", {-2, 0});
    arena.circle(west, 1);
    Node& east = arena.unit("east", {2, 0});
    arena.circle(east, 1);
    Node& runner = arena.unit("runner", {-2, 0});
    arena.circle(runner, 0.2f);
    arena.frame();
    // Drops the begin of the contact with the west zone, so what is searched below comes from the
    // jump alone.
    arena.journal.clear();

    // The zones cover x from -3 to -1 and from 1 to 3. The jump crosses the space between them in
    // one frame, so the end and the begin fall into the same step and their order can be compared.
    runner.setLocalPosition({2, 0, 0});
    arena.frame();
    // Unsorted: the runner hears the end of its old zone first.
    const Journal& j = arena.journal;
    const auto left = std::find(j.begin(), j.end(), "runner-west");
    const auto entered = std::find(j.begin(), j.end(), "runner+east");
    // Both lines must exist before their places are compared. If the begin were missing, its
    // iterator would be the end of the journal, and the comparison below would hold without
    // proving anything.
    ASSERT_NE(left, j.end());
    ASSERT_NE(entered, j.end());
    EXPECT_LT(left, entered);
}

TEST_F(TriggerTest, ColliderPairsAreContactsButOneNodesOwnNeverTouch) {
    Node& gate = arena.unit("gate");
    arena.circle(gate, 1);
    gate.addComponent<BoxCollider>().size = {2, 2};  // overlaps the circle: no contact
    Node& unit = arena.unit("unit", {0.5f, 0});
    arena.circle(unit, 0.2f);
    // Without the type, the two lines the unit writes would both read "unit+gate" and could not
    // show which of the gate's colliders each came from.
    unit.getComponent<ContactLog>()->withType = true;

    arena.frame();
    // One contact per pair of colliders: the unit hears from each of the gate's colliders.
    EXPECT_EQ(arena.take(), (Journal{"gate+unit", "gate+unit", "unit+gate/BoxCollider",
                                     "unit+gate/CircleCollider"}));
}

// How a collider is taken out of the world and put back.
struct Toggle {
    const char* name;
    // Receives every handle a way may need, and each entry uses the one it is about. The lambdas
    // capture nothing, which is what lets them convert to a plain function pointer.
    void (*set)(Node& parent, Node& zone, Collider& hit, bool on);
};

const Toggle kToggles[] = {
    {"component disabled", [](Node&, Node&, Collider& hit, bool on) { hit.setEnabled(on); }},
    {"node deactivated", [](Node&, Node& zone, Collider&, bool on) { zone.setActive(on); }},
    {"parent deactivated", [](Node& parent, Node&, Collider&, bool on) { parent.setActive(on); }},
};

TEST(TriggerContacts, DisablingEndsAtOnceAndEnablingBeginsAgainAtTheNextStep) {
    for (const Toggle& t : kToggles) {
        SCOPED_TRACE(t.name);
        Arena arena;
        // Made directly through the scene so that the parent has no log, and the journal holds
        // lines from the zone and the imp alone.
        Node& parent = arena.scene.createNode("parent");
        Node& zone = arena.unit("zone", {}, &parent);
        CircleCollider& hit = arena.circle(zone, 1);
        Node& imp = arena.unit("imp", {0.5f, 0});
        arena.circle(imp, 0.2f);
        arena.frame();
        EXPECT_EQ(arena.take(), (Journal{"imp+zone", "zone+imp"}));

        // Taken without running a frame in between, so the end lines can come only from inside
        // this call. Code that switches a collider off must expect exit callbacks to run before
        // the call returns.
        t.set(parent, zone, hit, false);
        // At once, not at the next step, and to both sides.
        EXPECT_EQ(arena.take(), (Journal{"imp-zone", "zone-imp"}));
        // The shapes still overlap while the collider is off, so these frames show that no contact
        // begins again until it is switched back on.
        arena.frame(2);
        EXPECT_EQ(arena.take(), Journal{});

        // Enabling is not the mirror of disabling: nothing is reported here, and the begin comes
        // with the next frame.
        t.set(parent, zone, hit, true);
        EXPECT_EQ(arena.take(), Journal{});
        arena.frame();
        EXPECT_EQ(arena.take(), (Journal{"imp+zone", "zone+imp"}));
    }
}

// A skill zone that is live for one step in two: each pulse hits whatever is inside.
class PulseZone : public Component {
public:
    // Needs a collider on the same node. Updates run before the step in a frame, so a collider
    // enabled here makes contact in the same frame, while one disabled here ends its contacts at
    // once.
    void update() override {
        Collider* hit = node().getComponent<Collider>();
        hit->setEnabled(!hit->enabled());
    }
};

TEST_F(TriggerTest, PulsingZoneHitsEveryUnitInsideOncePerPulse) {
    Node& zone = arena.scene.createNode("zone");
    // Starting disabled makes the first update switch it on. Six frames then give three begins, in
    // frames 1, 3 and 5, and three ends, in frames 2, 4 and 6. An odd number of frames would leave
    // the last contact open and the counts unequal.
    arena.circle(zone, 2).setEnabled(false);
    zone.addComponent<PulseZone>();
    for (int i = 0; i < 3; ++i)
        arena.circle(arena.unit("imp" + std::to_string(i), {i * 0.5f, 0}), 0.2f);

    arena.frame(6);  // live in frames 1, 3 and 5
    const Journal j = arena.take();
    for (int i = 0; i < 3; ++i) {
        const std::string imp = "imp" + std::to_string(i);
        EXPECT_EQ(std::count(j.begin(), j.end(), imp + "+zone"), 3) << imp;
        EXPECT_EQ(std::count(j.begin(), j.end(), imp + "-zone"), 3) << imp;
    }
}

TEST(TriggerContacts, DestroyingANodeEndsItsContactsOnBothSides) {
    struct Case {
        const char* name;
        bool destroyParent;
    };
    for (const Case& c : {Case{"node destroyed", false}, Case{"its parent destroyed", true}}) {
        SCOPED_TRACE(c.name);
        Arena arena;
        Node& zone = arena.unit("zone");
        arena.circle(zone, 1);
        Node& squad = arena.scene.createNode("squad");
        Node& imp = arena.unit("imp", {0.5f, 0}, &squad);
        arena.circle(imp, 0.2f);
        arena.frame();
        arena.journal.clear();

        // Destroying the parent has to end the child's contacts just as destroying the child does.
        // The squad has no log of its own, so both cases expect the same lines.
        arena.scene.destroy(c.destroyParent ? squad : imp);
        EXPECT_EQ(arena.take(), Journal{});  // destroy waits for the end of the frame
        arena.frame();
        // The dying node hears its end before it is destroyed.
        const Journal& j = arena.journal;
        // A missing end line fails as well: the search then gives the end of the journal, which is
        // not before anything. This has to be read before take, which moves the lines out and
        // sorts them.
        const auto end = std::find(j.begin(), j.end(), "imp-zone");
        EXPECT_LT(end, std::find(j.begin(), j.end(), "imp:destroyed"));
        EXPECT_EQ(arena.take(), (Journal{"imp-zone", "imp:destroyed", "zone-imp"}));
        // The zone lives on, and these frames check that it hears nothing more about a node that
        // is gone, such as a second end.
        arena.frame(2);
        EXPECT_EQ(arena.take(), Journal{});
    }
}

// A bullet spent on its first hit, in one of the ways game code may do it.
struct SpendBullet {
    const char* name;
    void (*spend)(Collider& bullet);
};

class Bullet : public Component {
public:
    void (*spend)(Collider&) = nullptr;
    void onTriggerEnter(Collider&) override {
        // One of the ways removes the collider, after which there is nothing left to spend. The
        // lookup is made at each hit instead of keeping a pointer that the first hit could leave
        // dangling.
        if (Collider* c = node().getComponent<Collider>()) spend(*c);
    }
};

// The bullet overlaps both enemies from the first frame: each is 0.3 away and the radii add up to
// 0.5. The step therefore has two contacts to begin, and the callback for the first must cancel
// the second.
TEST(TriggerContacts, ABulletSpentOnItsFirstHitHitsOneEnemyOfTwo) {
    const SpendBullet ways[] = {
        {"collider disabled", [](Collider& c) { c.setEnabled(false); }},
        {"collider removed at once", [](Collider& c) { c.node().removeComponent(c); }},
        {"node deactivated", [](Collider& c) { c.node().setActive(false); }},
    };
    for (const SpendBullet& way : ways) {
        SCOPED_TRACE(way.name);
        Arena arena;
        Node& left = arena.unit("left", {-0.3f, 0});
        arena.circle(left, 0.4f);
        Node& right = arena.unit("right", {0.3f, 0});
        arena.circle(right, 0.4f);
        // The enemies are 0.6 apart with radii adding up to 0.8, so without this rule they would
        // report each other and spoil the count of lines below.
        arena.world().setCollides("", "", false);  // the enemies ignore each other
        Node& bullet = arena.scene.createNode("bullet");
        // Its own tag keeps the bullet out of the rule that silences the enemies.
        bullet.setTag("bullet");
        bullet.addComponent<Bullet>().spend = way.spend;
        arena.log(bullet, "bullet");  // after the one that spends it
        arena.circle(bullet, 0.1f);

        arena.frame();
        // The journal is split by who wrote the line. A search limited to position 0 finds
        // "bullet" only at the start, so "left+bullet" goes to the enemies and "bullet+left" to
        // the bullet's own log.
        Journal enemies, own;
        for (const std::string& line : arena.journal)
            (line.rfind("bullet", 0) == 0 ? own : enemies).push_back(line);
        arena.journal.clear();
        // Guards the indexing below. The test does not fix which enemy is hit: it reads the name
        // from the first line, up to its '+', and builds the expected lines from it.
        ASSERT_EQ(enemies.size(), 2u) << ::testing::PrintToString(enemies);
        // One enemy is hit and hears the end too; the other hears nothing.
        const std::string hit = enemies[0].substr(0, enemies[0].find('+'));
        EXPECT_EQ(enemies, (Journal{hit + "+bullet", hit + "-bullet"}));
        // Once the contact has ended, the rest of the bullet's components hear no begin.
        const auto ended = std::find(own.begin(), own.end(), "bullet-" + hit);
        // Looks only from the end line onward. A begin written before it is allowed; one written
        // after it would tell a component of a contact that is already over.
        EXPECT_EQ(std::find(ended, own.end(), "bullet+" + hit), own.end())
            << ::testing::PrintToString(own);
        arena.frame(2);
        EXPECT_EQ(arena.take(), Journal{});
    }
}

// Takes its node's collider away for good the first time it leaves anything.
class DropOnExit : public Component {
public:
    void onTriggerExit(Collider&) override {
        if (dropped) return;  // its removal ends the other contacts, which come back here
        // Set before the removal because removeComponent ends the remaining contact while the call
        // is still running, and that end comes back into this method. Set afterwards, the flag
        // would still be false in the nested call.
        dropped = true;
        if (Collider* c = node().getComponent<Collider>()) node().removeComponent(*c);
    }

private:
    bool dropped = false;
};

TEST_F(TriggerTest, ColliderRemovedWhileEndsGoOutStillEndsItsOtherContacts) {
    Node& west = arena.unit("west", {-0.5f, 0});
    arena.circle(west, 1);
    Node& east = arena.unit("east", {0.5f, 0});
    arena.circle(east, 1);
    // The zones are 1 apart with radii adding up to 2, so they overlap. The imp gets a tag below
    // so that its own contacts with them still report.
    arena.world().setCollides("", "", false);  // the zones ignore each other
    Node& imp = arena.unit("imp");
    imp.setTag("imp");
    imp.addComponent<DropOnExit>();
    arena.circle(imp, 0.2f);
    arena.frame();
    EXPECT_EQ(arena.take(), (Journal{"east+imp", "imp+east", "imp+west", "west+imp"}));

    // The step has two ends to send out. The first makes DropOnExit remove the collider, which
    // must end the other contact there and then; the journal checks that this second end is
    // neither lost nor sent again by the step.
    imp.setLocalPosition({0, 5, 0});  // leaves both zones in one step
    arena.frame();
    EXPECT_EQ(arena.take(), (Journal{"east-imp", "imp-east", "imp-west", "west-imp"}));
}

// A begin callback that swaps a later component of its node for a new one (which may well get
// the removed one's address): the removed one hears nothing more, the new one waits for the
// next contact.
TEST_F(TriggerTest, AComponentSwappedByAnEarlierCallbackIsNotCalledForThatContact) {
    struct Swapper : Component {
        Arena* arena = nullptr;
        void onTriggerEnter(Collider&) override {
            Node& n = node();
            // Only the log labelled "victim" is replaced, and the removal leaves
            // "victim:destroyed" in the journal. The new log is added during the callback, so it
            // must not be called for the contact being reported.
            for (auto* l : n.getComponents<ContactLog>())
                if (l->label == "victim") n.removeComponent(*l);
            arena->log(n, "fresh");
        }
    };
    Node& zone = arena.unit("zone");
    arena.circle(zone, 1);
    // Created without the arena's usual log so that the Swapper is the first component and runs
    // before the victim would be called.
    Node& unit = arena.scene.createNode("unit");
    unit.addComponent<Swapper>().arena = &arena;
    arena.log(unit, "victim");
    arena.circle(unit, 0.2f);
    arena.frame();
    // Neither "victim+zone" nor "fresh+zone" may appear. The later "fresh-zone" shows that the new
    // log does take part once the next event comes.
    EXPECT_EQ(arena.take(), (Journal{"victim:destroyed", "zone+unit"}));
    unit.setLocalPosition({0, 5, 0});
    arena.frame();
    EXPECT_EQ(arena.take(), (Journal{"fresh-zone", "zone-unit"}));
}

// --- tag filtering ---------------------------------------------------------------------------

TEST(TriggerTags, RulesChooseWhichPairsReport) {
    struct Rule {
        const char* a;
        const char* b;
        bool collide;
    };
    struct Case {
        const char* name;
        bool byDefault;
        // Applied in the order listed, because a later rule for the same two tags replaces an
        // earlier one, whichever way round they are named.
        std::vector<Rule> rules;
        std::set<std::string> pairs;  // "x+y" for every reporting pair, both ways round
    };
    const std::set<std::string> everything = {"bullet+enemy1", "bullet+enemy2", "bullet+statue",
                                              "enemy1+bullet", "enemy1+enemy2", "enemy1+statue",
                                              "enemy2+bullet", "enemy2+enemy1", "enemy2+statue",
                                              "statue+bullet", "statue+enemy1", "statue+enemy2"};
    const Case cases[] = {
        {"everything reports by default", true, {}, everything},
        {"enemies ignore each other",
         true,
         {{"enemy", "enemy", false}},
         {"bullet+enemy1", "bullet+enemy2", "bullet+statue", "enemy1+bullet", "enemy1+statue",
          "enemy2+bullet", "enemy2+statue", "statue+bullet", "statue+enemy1", "statue+enemy2"}},
        {"only bullets on enemies, rule named the other way round",
         false,
         {{"enemy", "selfBullet", true}},
         {"bullet+enemy1", "bullet+enemy2", "enemy1+bullet", "enemy2+bullet"}},
        {"a later rule replaces an earlier one",
         false,
         {{"selfBullet", "enemy", true}, {"enemy", "selfBullet", false}, {"statue", "enemy", true}},
         {"enemy1+statue", "enemy2+statue", "statue+enemy1", "statue+enemy2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arena arena;
        arena.world().setDefaultCollides(c.byDefault);
        // In the last case bullets on enemies are switched on and then off again with the names
        // reversed, so only the statue's rule remains in force. If the two orders were kept as
        // separate rules, the bullet would still report.
        for (const Rule& r : c.rules) arena.world().setCollides(r.a, r.b, r.collide);
        // All four sit at the origin and overlap, so the rules alone decide the result. Four units
        // make six pairs, or twelve lines when everything reports, counting both ways round.
        const std::pair<const char*, const char*> units[] = {{"enemy1", "enemy"},
                                                             {"enemy2", "enemy"},
                                                             {"bullet", "selfBullet"},
                                                             {"statue", "statue"}};
        for (const auto& [name, tag] : units) {
            Node& n = arena.unit(name);
            n.setTag(tag);
            arena.circle(n, 1);
        }
        arena.frame();
        const Journal j = arena.take();
        EXPECT_EQ(std::set<std::string>(j.begin(), j.end()), c.pairs);
        // The set above hides repeats, so the plain count is compared too.
        EXPECT_EQ(j.size(), c.pairs.size());  // each once
    }
}

TEST_F(TriggerTest, TagsSetAfterCreationAreReadAtEachStep) {
    Node& shot = impAndShot("");

    arena.frame();
    EXPECT_EQ(arena.take(), Journal{});  // untagged yet

    shot.setTag("selfBullet");
    arena.frame();
    EXPECT_EQ(arena.take(), (Journal{"imp+shot", "shot+imp"}));

    // No rule names this tag, so the default applies, which the fixture has set to off. The shapes
    // have not moved: the tag change by itself ends the contact.
    shot.setTag("enemyBullet");  // a pair that stops reporting ends
    arena.frame();
    EXPECT_EQ(arena.take(), (Journal{"imp-shot", "shot-imp"}));
}

TEST_F(TriggerTest, ATagChangedAndChangedBackIsReadAgain) {
    // The world looks a tag up only when the node's tag changed since the last step.
    Node& shot = impAndShot("selfBullet");
    arena.frame();
    EXPECT_EQ(arena.take(), (Journal{"imp+shot", "shot+imp"}));

    shot.setTag("smoke");  // a tag the world has never seen
    // Only the tag found at the step counts. The passing change must not write an end and a new
    // begin for a contact that holds.
    shot.setTag("selfBullet");  // and back within the frame: the contact holds
    arena.frame();
    EXPECT_EQ(arena.take(), Journal{});

    shot.setTag("smoke");
    arena.frame();
    EXPECT_EQ(arena.take(), (Journal{"imp-shot", "shot-imp"}));

    shot.setTag("selfBullet");
    arena.frame();
    EXPECT_EQ(arena.take(), (Journal{"imp+shot", "shot+imp"}));
}

// --- transforms --------------------------------------------------------------------------------

struct Placement {
    Vec2 position{};
    float rotation = 0;
    Vec2 scale{1, 1};
};

// The counterpart of attach for a node that carries no shape; it too replaces the whole local
// transform.
void place(Node& n, const Placement& p) {
    n.setLocalPosition({p.position.x, p.position.y, 0});
    n.setLocalRotation(p.rotation);
    n.setLocalScale({p.scale.x, p.scale.y, 1});
}

TEST(TriggerTransforms, ShapesFollowTheirNodesWorldTransform) {
    struct Case {
        const char* name;
        Placement parent, child;
        ShapeDesc shape;  // its own placement is ignored: the child's is used
        Vec2 offset;
        // World points. The outside ones are often where the shape would be if part of the
        // transform were left out: in the first case the circle belongs at (10, 3), because the
        // child's 2 and the offset's 1 are turned by the parent, while (13, 0) is its place
        // without the turn.
        std::vector<Vec2> inside, outside;
    };
    const std::vector<Vec2> corner = {{0, 0}, {1, 0}, {0, 1}};
    const Case cases[] = {
        {"turned parent carries child and offset",
         {{10, 0}, 90},
         {{2, 0}},
         circle({}, 0.5f),
         {1, 0},
         {{10, 3.4f}},
         {{13, 0}, {10, 2.4f}}},
        {"offset turns with the node",
         {},
         {{}, 90},
         box({}, {1, 1}),
         {2, 0},
         {{0, 2.4f}},
         {{2, 0}}},
        {"flipped parent mirrors a sector",
         {{}, 0, {-1, 1}},
         {},
         sector({}, 2, 0, 60),
         {},
         {{-1.5f, 0}},
         {{1.5f, 0}}},
        {"turned parent over a flipped child",
         {{}, 90},
         {{}, 0, {-1, 1}},
         sector({}, 2, 30, 20),
         {},
         {{-0.75f, -1.299f}},
         {{-0.75f, 1.299f}, {1.299f, 0.75f}}},
        {"non-uniform scale stretches a box",
         {},
         {{}, 0, {4, 1}},
         box({}, {1, 1}),
         {},
         {{1.9f, 0}},
         {{0, 0.6f}}},
        {"stretched box under a turned parent",
         {{}, 90},
         {{}, 0, {4, 1}},
         box({}, {1, 1}),
         {},
         {{0, 1.9f}},
         {{1.9f, 0}}},
        {"circle grows by the larger axis",
         {},
         {{}, 0, {2, 0.5f}},
         circle({}, 1),
         {},
         {{1.9f, 0}, {0, 1.9f}},
         {{0, 2.1f}}},
        {"polygon under a vertical flip",
         {},
         {{}, 0, {1, -1}},
         polygon(corner),
         {},
         {{0.2f, -0.2f}},
         {{0.2f, 0.2f}}},
        {"scaled-down parent shrinks a sector",
         {{}, 0, {0.5f, 0.5f}},
         {},
         sector({}, 4, 90, 90),
         {},
         {{0, 1.9f}},
         {{0, 2.1f}}},
    };
    // In the flipped child case the sector's direction of 30 is mirrored to 150 by the child and
    // then turned by 90 to 240, so the point 1.5 along it is (-0.75, -1.299). In the circle case
    // the scale of 2 by 0.5 gives a radius of 2 both ways, so (0, 1.9) is inside and (0, 2.1) is
    // outside.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arena arena;
        Node& parent = arena.scene.createNode("parent");
        Node& child = arena.scene.createNode("child", &parent);
        ShapeDesc shape = c.shape;
        shape.at = c.child.position;
        shape.rotation = c.child.rotation;
        shape.scale = c.child.scale;
        attach(child, shape);
        // The parent is placed after the child already has its collider, and the queries follow
        // without a frame, so the world has to work out the child's current place by itself.
        place(parent, c.parent);
        child.getComponent<Collider>()->offset = c.offset;
        for (Vec2 p : c.inside)
            EXPECT_EQ(arena.world().queryPoint(p).size(), 1u) << p.x << ", " << p.y;
        for (Vec2 p : c.outside)
            EXPECT_TRUE(arena.world().queryPoint(p).empty()) << p.x << ", " << p.y;
    }
}

TEST_F(TriggerTest, ACirclesReachFollowsScaleChangedAfterItWasPlaced) {
    // A circle keeps its node's largest axis scale while the node only moves: a scale or a
    // turn of the node or of a parent must reach the next step.
    Node& imp = arena.unit("imp", {3, 0});
    arena.circle(imp, 0.5f);
    Node& holder = arena.scene.createNode("holder");
    Node& shot = arena.unit("shot", {}, &holder);
    arena.circle(shot, 1);
    // The steps build on each other in one scene: each begins from the transforms the one before
    // it left. Entries with an empty journal check that the contact state, open or not, stays as
    // it was.
    struct Step {
        const char* what;
        std::function<void()> apply;
        Journal expected;
    };
    // A contact needs the shot's radius plus the imp's 0.5 to cover the distance. After the first
    // move the distance is 2.8: scale 2.5 gives 3 and begins, scale 1 gives 1.5 and ends. Under
    // the parent's 0.5 by 3 the shot stands at 0.1, so 3.5 covers 2.9, and back at scale 1 it does
    // not.
    const std::vector<Step> steps = {
        {"apart", [] {}, {}},
        {"moved, still apart", [&] { shot.setLocalPosition({0.2f, 0, 0}); }, {}},
        {"the node grown", [&] { shot.setLocalScale({2.5f, 1, 1}); }, {"imp+shot", "shot+imp"}},
        {"the node turned, its larger axis along", [&] { shot.setLocalRotation(90); }, {}},
        {"the node shrunk", [&] { shot.setLocalScale({1, 1, 1}); }, {"imp-shot", "shot-imp"}},
        {"the parent grown", [&] { holder.setLocalScale({0.5f, 3, 1}); }, {"imp+shot", "shot+imp"}},
        {"the parent moved only", [&] { holder.setLocalPosition({-0.1f, 0, 0}); }, {}},
        {"the parent shrunk", [&] { holder.setLocalScale({1, 1, 1}); }, {"imp-shot", "shot-imp"}},
    };
    for (const Step& s : steps) {
        s.apply();
        arena.frame();
        EXPECT_EQ(arena.take(), s.expected) << s.what;
    }
}

// Moves its node a fixed step each frame.
class Walker : public Component {
public:
    // In the space of the node's parent, and added once per update whatever the length of the
    // frame.
    Vec2 step{};
    void update() override {
        const Vec3 p = node().localPosition();
        node().setLocalPosition({p.x + step.x, p.y + step.y, p.z});
    }
};

TEST_F(TriggerTest, CollidersFollowAParentMovedEarlierInTheFrame) {
    // The parent walks; the collider is on its child, rotated away from the walk direction.
    Node& squad = arena.scene.createNode("squad");
    // The walk changes the squad's position, so the turn of 90 set below does not affect its
    // direction; it affects only where the child hangs.
    squad.addComponent<Walker>().step = {0.5f, 0};
    squad.setLocalRotation(90);
    Node& imp = arena.unit("imp", {0, -1}, &squad);  // world (1, 0) relative to the squad
    arena.circle(imp, 0.25f);
    Node& post = arena.unit("post", {3, 0});
    arena.circle(post, 0.25f);

    std::vector<int> enteredAt;
    for (int f = 1; f <= 6; ++f) {
        arena.frame();
        const Journal j = arena.take();
        // Collects every frame with a begin, so a contact that started twice would fail too. A
        // collider lagging one frame behind its parent would enter in frame 4, not 3.
        if (std::count(j.begin(), j.end(), "imp+post") > 0) enteredAt.push_back(f);
    }
    // World x of the imp after frame f is 1 + 0.5 f; touching from 2.5, so frame 3.
    EXPECT_EQ(enteredAt, std::vector<int>{3});
}

// --- broad phase against brute force -------------------------------------------------------------

// Remembers the contacts its node is in, from the events alone.
class ContactSet : public Component {
public:
    // Compared by address only; the scene owns the colliders.
    std::set<const Collider*> touching;
    int doubled = 0;  // begins for a contact already held, ends for one not held
    void onTriggerEnter(Collider& other) override {
        if (!touching.insert(&other).second) ++doubled;
    }
    void onTriggerExit(Collider& other) override {
        if (touching.erase(&other) == 0) ++doubled;
    }
};

TEST(TriggerGrid, ContactsMatchABruteForceCheckAsThingsMove) {
    struct Case {
        const char* name;
        float cellSize;
        float spread;  // the bodies start within this of the origin, both ways
    };
    const Case cases[] = {{"cells smaller than the colliders", 0.25f, 12},
                          {"cells about the colliders' size", 2, 12},
                          {"one cell holds everything", 1000, 12},
                          // Thousands of overlapping pairs: the sort of the pairs by key.
                          {"a tight crowd", 2, 3},
                          // An extent of thousands of cells for a few colliders: hashed cells.
                          {"bodies far apart", 2, 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene{3};
        scene.physics().setCellSize(c.cellSize);
        // Three tags, one pair of which ignores each other: pairs are formed per tag group.
        const char* const tags[] = {"enemy", "statue", "selfBullet"};
        scene.physics().setCollides("enemy", "selfBullet", false);
        // The fixed seed gives the same bodies on every run, so a failing frame can be reproduced.
        eng::Rng rng(11);
        struct Body {
            // Pointers into the scene, which owns all three. Nothing is destroyed during the test,
            // so they stay valid until the scene ends.
            Node* node;
            CircleCollider* collider;
            ContactSet* contacts;
            Vec2 velocity;
        };
        std::vector<Body> bodies;
        for (int i = 0; i < 120; ++i) {
            Node& n = scene.createNode("b" + std::to_string(i));
            n.setTag(tags[i % 3]);
            // Values inside braces are evaluated left to right, so x is drawn before y and the
            // layout does not depend on the compiler.
            n.setLocalPosition({rng.range(-c.spread, c.spread), rng.range(-c.spread, c.spread), 0});
            auto& col = n.addComponent<CircleCollider>();
            // Mostly small, some large enough to skip the grid.
            col.radius = i % 40 == 0 ? 30.0f : rng.range(0.1f, 2.0f);
            bodies.push_back({&n,
                              &col,
                              &n.addComponent<ContactSet>(),
                              {rng.range(-0.3f, 0.3f), rng.range(-0.3f, 0.3f)}});
        }
        // Speeds reach 0.3 per axis and frame, so a body can drift up to 9 units in the run,
        // enough for contacts to begin and end and for bodies to change cells.
        for (int frame = 0; frame < 30; ++frame) {
            for (Body& b : bodies) {
                const Vec3 p = b.node->localPosition();
                b.node->setLocalPosition({p.x + b.velocity.x, p.y + b.velocity.y, 0});
            }
            scene.frame(kFrame);
            for (const Body& b : bodies) {
                std::set<const Collider*> expected;
                for (const Body& o : bodies) {
                    if (&o == &b) continue;
                    const std::string &x = b.node->tag(), &y = o.node->tag();
                    // The same exception as the rule given to the world, checked both ways round
                    // because either body may be the one looked at.
                    if ((x == "enemy" && y == "selfBullet") || (x == "selfBullet" && y == "enemy"))
                        continue;
                    // Negative when the circles overlap: centres 3 apart with radii 1 and 2.5 give
                    // -0.5. The radii are used as they are because no node here has a scale.
                    const float gap =
                        eng::distance(b.node->position().xy(), o.node->position().xy()) -
                        (b.collider->radius + o.collider->radius);
                    // Within a hair of touching, either answer is right: take the world's.
                    const bool borderline = std::fabs(gap) < 1e-3f;
                    // For a borderline pair the expected set copies what the world reported, so
                    // rounding cannot fail the test. For the rest the sign of the gap decides.
                    if (borderline ? b.contacts->touching.count(o.collider) > 0 : gap < 0)
                        expected.insert(o.collider);
                }
                ASSERT_EQ(b.contacts->touching, expected) << b.node->name() << " frame " << frame;
                // The sets alone could match even if a begin had been sent twice, so the events
                // themselves are checked as well.
                ASSERT_EQ(b.contacts->doubled, 0) << b.node->name();
            }
        }
    }
}

// --- point query --------------------------------------------------------------------------------

TEST_F(TriggerTest, PointQueryListsTopmostFirst) {
    // The return type is spelled out so that the lambda gives back a reference to the collider in
    // the scene and not a copy, since the results are compared by address. The box keeps its
    // default size, which the last checks rely on: 0.5 is on its edge and 0.6 is outside.
    const auto at = [&](const std::string& name, float z, Node* parent = nullptr) -> Collider& {
        Node& n = arena.scene.createNode(name, parent);
        n.setLocalPosition({0, 0, z});
        return n.addComponent<BoxCollider>();
    };
    Collider& back = at("back", 5);
    Collider& front = at("front", -1);
    // Created before "over", so the panel's child comes earlier in the tree at the same depth, and
    // "over" is listed ahead of it.
    Node& panel = arena.scene.createNode("panel");
    Collider& under = at("under", 0, &panel);
    Collider& over = at("over", 0);  // same depth, later in the tree
    Collider& off = at("off", 0);
    off.setEnabled(false);
    Collider& far = at("far", 0);
    far.node().setLocalPosition({5, 0, 0});

    // A smaller z is nearer the top: -1 comes first and 5 last. The disabled box and the one at x
    // = 5 are left out.
    EXPECT_EQ(arena.world().queryPoint({0.2f, 0.2f}),
              (std::vector<Collider*>{&front, &over, &under, &back}));
    // Placed where the node is now, even before the next step.
    far.node().setLocalPosition({0, 0, 0});
    // The moved box joins the four from before, which makes five; the disabled one is still not
    // counted.
    EXPECT_EQ(arena.world().queryPoint({0.5f, -0.5f}).size(), 5u);  // edges count
    EXPECT_TRUE(arena.world().queryPoint({0.6f, 0}).empty());
}

}  // namespace
