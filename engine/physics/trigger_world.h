// The trigger world of a scene: finds which colliders overlap at each physics step and tells
// both nodes when a contact begins or ends.
//
// Each step places every enabled collider on an active node where its node is now, sorts them
// into a uniform grid, tests the pairs that share a cell exactly, and compares the overlapping
// pairs with the previous step's: new pairs begin, vanished pairs end. Events go out after the
// whole step is computed, ends first, to every component of each node (the colliders included).
// A collider that is disabled (or whose node is deactivated or destroyed) ends its contacts at
// that moment; once enabled again, it begins them anew at the next step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/physics/shapes.h"

namespace eng {

class CircleCollider;
class Collider;
class Component;
class Node;

// What the last step did, for the benchmark and the debug overlay.
struct TriggerStats {
    std::size_t colliders = 0;       // placed in the step
    std::size_t oversized = 0;       // too large for the grid, tested against all
    std::size_t candidatePairs = 0;  // pairs given the exact test
    std::size_t contacts = 0;        // overlapping pairs after the step
    std::size_t begins = 0;          // contacts begun in the step
    std::size_t ends = 0;            // contacts ended in the step (not counting disables)
};

class TriggerWorld {
public:
    TriggerWorld();
    ~TriggerWorld();
    TriggerWorld(const TriggerWorld&) = delete;
    TriggerWorld& operator=(const TriggerWorld&) = delete;

    // One physics step: place, find overlaps, then deliver begin and end events. Calls from
    // inside a contact event are ignored.
    void step();

    // Side of a broad-phase grid cell, world units. About twice the common collider's size.
    float cellSize() const { return cellSize_; }
    void setCellSize(float size);

    // Which node tags report contacts. A rule holds both ways round; pairs without a rule
    // follow the default (report). Takes effect at the next step; a pair that no longer
    // reports ends there.
    void setCollides(std::string_view tagA, std::string_view tagB, bool collide);
    void setDefaultCollides(bool collide);
    bool defaultCollides() const { return defaultCollides_; }
    bool collides(std::string_view tagA, std::string_view tagB) const;

    // Colliders whose shape, placed where their nodes are now, holds the world point (edges
    // included). Topmost first: smaller world z first (z is depth, nearer the viewer), and at
    // equal z the node later in the scene tree (drawn later) first.
    std::vector<Collider*> queryPoint(Vec2 world);
    void queryPoint(Vec2 world, std::vector<Collider*>& out);

    std::size_t colliderCount() const { return liveColliders_; }
    const TriggerStats& stats() const { return stats_; }

private:
    friend class Collider;

    using TagId = std::uint16_t;

    struct Proxy {
        Collider* collider = nullptr;  // null: a free slot
        Node* node = nullptr;
        std::uint32_t generation = 0;  // bumped at every join, so stale events are dropped
        std::uint32_t contactCount = 0;
        std::uint32_t tagVersion = 0;  // the node's tag version when its id was last looked up
        TagId tagId = 0;
        // A circle, placed without the virtual call; the largest axis scale of the linear
        // part of the matrix it was last worked out for (kept while the node only moves).
        const CircleCollider* circle = nullptr;
        float linear[4] = {0, 0, 0, 0};
        float axisScale = -1;
    };
    struct Contact {
        std::uint64_t key;  // lower slot in the high half
        bool announced;     // its begin has gone out, so an end is owed
    };
    struct Event {
        std::uint64_t key;
        std::uint32_t generationA, generationB;
        Handle<Component> a, b;  // a: the lower slot
        bool taken = false;      // delivered, or being delivered
    };
    struct CellEntry {
        std::int32_t x, y;
        std::uint32_t slot;
        TagId tag;
    };
    struct CellSpan {
        std::int32_t x0, y0, x1, y1;
    };

    void add(Collider& c);
    void remove(Collider& c, bool deliverEnds);

    void placeAll();
    bool place(std::uint32_t slot);  // false: left out of the step
    void placeCircle(Proxy& p, const Affine2& world, shapes::Placed& out);
    void enterBroadPhase(std::uint32_t slot, float inverseCell);
    void findPairs();
    void findPairsHashed();
    void findPairsDense(const CellSpan& grid);
    void pairsInGridCell(std::uint32_t begin, std::uint32_t end, std::int32_t x, std::int32_t y);
    void pairsAcross(const std::uint32_t* slots, std::uint32_t i, std::uint32_t from, std::uint32_t to,
                     std::int32_t x, std::int32_t y);
    void testOwnedPair(std::uint32_t s, std::uint32_t t, std::int32_t x, std::int32_t y);
    void pairsInCell(std::uint32_t begin, std::uint32_t end);
    void testCellPair(const CellEntry& e, const CellEntry& f);
    void testPair(std::uint32_t s, std::uint32_t t);
    void testShapes(std::uint32_t s, std::uint32_t t);  // bounds known to overlap
    void sortOverlapping();
    void diffContacts();
    void dispatch();
    void deliver(const Event& e, bool begin);
    void notifyNode(const Handle<Component>& self, const Handle<Component>& other, bool begin,
                    const Event& e);
    bool eventValid(const Event& e, bool begin) const;
    static bool stillOn(const Node& node, const Component* c, std::uint64_t newest);
    Event makeEvent(std::uint64_t key) const;
    Contact* findContact(std::uint64_t key);

    TagId intern(const std::string& tag);
    void refreshAllowed();
    bool allowed(TagId a, TagId b) const { return allowed_[a * ruleStride_ + b] != 0; }

    float cellSize_ = 2;
    bool defaultCollides_ = true;
    bool stepping_ = false;

    std::vector<Proxy> proxies_;
    std::vector<shapes::Placed> placed_;  // by slot
    std::vector<Vec2> points_;            // polygon points of the step
    std::vector<Vec2> normals_;           // their edges' unit normals, beside them
    std::vector<std::uint32_t> freeSlots_;
    std::size_t liveColliders_ = 0;

    // Broad phase, rebuilt each step: for colliders spread far apart, cell entries bucketed
    // by a hash of the cell; otherwise the dense grid's entries below.
    std::vector<CellEntry> entries_, bucketed_;
    std::vector<std::uint32_t> bucketStart_;
    std::vector<std::int32_t> cellMinX_, cellMinY_;  // by slot: the pair's owning cell
    std::vector<shapes::Aabb> bounds_;               // by slot: the placed bounds, packed
    std::vector<CellSpan> spans_;                    // by slot: the cells its bounds cover
    std::vector<TagId> tags_;  // by slot: the tag's id, packed
    std::vector<std::uint32_t> gridded_;  // the placed slots that go in the grid, rising
    CellSpan extent_{};                   // the cells they cover together
    std::size_t entryCount_ = 0;          // the cells they cover one by one, summed
    // The dense grid: the gridded slots by tag, then by cell (tags together within a cell).
    std::vector<std::uint32_t> tagStart_, byTag_, cellStart_, cellSlots_;
    std::vector<std::uint32_t> firstCell_;  // by slot: its lowest cell's index in the grid
    std::vector<std::uint32_t> busyCells_;  // the grid's cells holding two entries or more
    // A crowded cell's bounds as separate arrays, read without branches by the pair tests.
    std::vector<float> binMinX_, binMinY_, binMaxX_, binMaxY_;
    std::vector<std::uint32_t> hits_;
    std::vector<std::uint64_t> keyScratch_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tagGroups_;  // of one cell
    std::vector<std::uint32_t> oversized_;
    std::vector<std::uint8_t> isOversized_;

    std::vector<std::uint64_t> overlapping_;
    std::vector<Contact> contacts_, nextContacts_;  // sorted by key
    std::vector<Event> ends_, begins_;

    // Tags: interned ids, rules (-1: none) and the rules resolved with the default.
    std::unordered_map<std::string, TagId> tagIds_;
    std::size_t ruleStride_ = 0;
    std::vector<std::int8_t> rules_;
    std::vector<std::uint8_t> allowed_;

    // Component lists snapshotted while delivering, one per nesting level (an event's
    // callback may disable a collider, which delivers its own ends at once).
    std::vector<std::unique_ptr<std::vector<Component*>>> snapshots_;
    std::size_t notifyDepth_ = 0;

    TriggerStats stats_;
};

}  // namespace eng
