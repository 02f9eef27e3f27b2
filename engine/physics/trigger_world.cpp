#include "engine/physics/trigger_world.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <typeinfo>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/scene/node.h"

namespace eng {

namespace {

// Beyond this many cells a collider skips the grid and is tested against every other one:
// a screen-wide zone would otherwise fill thousands of cells.
constexpr std::int64_t kMaxCellsPerCollider = 64;
// Rules are a square table over interned tags; the game uses a handful.
constexpr std::size_t kMaxTags = 1024;
// A cell of the dense grid with at most this many entries pairs them up directly; a more
// crowded one sorts them by tag first.
constexpr std::uint32_t kSmallCell = 8;

constexpr std::uint64_t pairKey(std::uint32_t s, std::uint32_t t) {
    return s < t ? (std::uint64_t{s} << 32) | t : (std::uint64_t{t} << 32) | s;
}
constexpr std::uint32_t lowSlot(std::uint64_t key) {
    return static_cast<std::uint32_t>(key >> 32);
}
constexpr std::uint32_t highSlot(std::uint64_t key) {
    return static_cast<std::uint32_t>(key);
}

std::int32_t cellOf(float v, float inverseCell) {
    // Clamped before the conversion: a far-off collider must not overflow the integer. The
    // floor by hand: std::floor is a library call on the baseline x86-64 target; the step down
    // for a negative fraction without a branch, which half the field's colliders would take at
    // random.
    const float c = std::clamp(v * inverseCell, -1e9f, 1e9f);
    const auto i = static_cast<std::int32_t>(c);
    return i - static_cast<std::int32_t>(c < static_cast<float>(i));
}

std::uint32_t cellHash(std::int32_t x, std::int32_t y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u;
    h ^= static_cast<std::uint32_t>(y) * 0x85EBCA77u;
    return h ^ (h >> 15);
}

bool finite(const shapes::Aabb& b) {
    return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.max.x) &&
           std::isfinite(b.max.y);
}

// Sibling indices from the root: compares nodes in depth-first order.
std::vector<int> treePath(const Node& n) {
    std::vector<int> path;
    for (const Node* at = &n; at->parent(); at = at->parent()) path.push_back(at->siblingIndex());
    std::reverse(path.begin(), path.end());
    return path;
}

// A cell's entries, sorted by tag, as runs of one tag each [begin, end): only runs whose tags
// report are paired up, so a crowd of enemies that ignore each other costs nothing among
// themselves.
template <class Entry>
void groupByTag(const Entry* entries, std::uint32_t begin, std::uint32_t end,
                std::vector<std::pair<std::uint32_t, std::uint32_t>>& groups) {
    groups.clear();
    for (std::uint32_t i = begin; i < end;) {
        std::uint32_t j = i + 1;
        while (j < end && entries[j].tag == entries[i].tag) ++j;
        groups.emplace_back(i, j);
        i = j;
    }
}

// The cells a span covers lie in rows `width` apart from its lowest one. Most colliders cover
// one or two cells across and one or two down, as they happen to lie: such a span is binned
// without a branch on its shape, which would go one way or the other at random.
template <class Span>
bool withinTwoByTwo(const Span& span) {
    return span.x1 - span.x0 <= 1 && span.y1 - span.y0 <= 1;
}

// Adds one to the count of each cell the span covers, `count` at its lowest cell's. The counts
// run `width + 1` past the grid's last cell: a small span adds to all four places, nothing to
// those it does not cover.
template <class Span>
void countCells(std::uint32_t* count, const Span& span, std::uint32_t width) {
    const auto right = static_cast<std::uint32_t>(span.x1 - span.x0);
    const auto up = static_cast<std::uint32_t>(span.y1 - span.y0);
    if (withinTwoByTwo(span)) {
        count[0] += 1;
        count[1] += right;
        count[width] += up;
        count[width + 1] += right & up;
        return;
    }
    for (std::uint32_t y = 0; y <= up; ++y, count += width)
        for (std::uint32_t x = 0; x <= right; ++x) ++count[x];
}

// Puts `slot` into each cell the span covers and advances those cells' cursors (`cursors` by
// cell, `first` its lowest cell). A small span writes four times: for a cell it does not cover,
// into the spare entry past the last, through the spare cursor (`cursors[spare]`), which does
// not move. The cursors are picked by mask, not by a branch.
template <class Span>
void placeInCells(std::uint32_t* cursors, std::uint32_t first, const Span& span,
                  std::uint32_t width, std::uint32_t slot, std::uint32_t* slots,
                  std::uint32_t spare) {
    const auto right = static_cast<std::uint32_t>(span.x1 - span.x0);
    const auto up = static_cast<std::uint32_t>(span.y1 - span.y0);
    if (withinTwoByTwo(span)) {
        const auto pick = [spare](std::uint32_t cell, std::uint32_t covered) {
            return spare ^ ((spare ^ cell) & (0u - covered));
        };
        const std::uint32_t at[4] = {first, pick(first + 1, right), pick(first + width, up),
                                     pick(first + width + 1, right & up)};
        const std::uint32_t steps[4] = {1, right, up, right & up};
        for (int k = 0; k < 4; ++k) {
            slots[cursors[at[k]]] = slot;
            cursors[at[k]] += steps[k];
        }
        return;
    }
    std::uint32_t* cursor = cursors + first;
    for (std::uint32_t y = 0; y <= up; ++y, cursor += width)
        for (std::uint32_t x = 0; x <= right; ++x) slots[cursor[x]++] = slot;
}

}  // namespace

TriggerWorld::TriggerWorld() {
    intern("");  // id 0: untagged
}

TriggerWorld::~TriggerWorld() {
    // The scene deletes its nodes first, so nothing should be left; if something is, it must
    // not reach back into a world that is gone.
    for (Proxy& p : proxies_)
        if (p.collider) p.collider->world_ = nullptr;
}

void TriggerWorld::setCellSize(float size) {
    if (!(size > 0) || !std::isfinite(size)) {
        log::error("TriggerWorld::setCellSize: the cell size must be positive, got ", size);
        return;
    }
    cellSize_ = size;
}

// --- tags ---------------------------------------------------------------------------------

TriggerWorld::TagId TriggerWorld::intern(const std::string& tag) {
    const auto it = tagIds_.find(tag);
    if (it != tagIds_.end()) return it->second;
    if (tagIds_.size() >= kMaxTags) {
        log::once(log::Level::error,
                  "TriggerWorld: too many distinct tags; '" + tag + "' is filtered as untagged");
        return 0;
    }
    const auto id = static_cast<TagId>(tagIds_.size());
    tagIds_.emplace(tag, id);
    if (tagIds_.size() > ruleStride_) {
        const std::size_t stride = std::max<std::size_t>(8, ruleStride_ * 2);
        std::vector<std::int8_t> rules(stride * stride, -1);
        for (std::size_t a = 0; a < ruleStride_; ++a)
            for (std::size_t b = 0; b < ruleStride_; ++b)
                rules[a * stride + b] = rules_[a * ruleStride_ + b];
        rules_ = std::move(rules);
        ruleStride_ = stride;
        refreshAllowed();
    }
    return id;
}

void TriggerWorld::refreshAllowed() {
    allowed_.resize(rules_.size());
    for (std::size_t i = 0; i < rules_.size(); ++i)
        allowed_[i] = rules_[i] < 0 ? defaultCollides_ : rules_[i] != 0;
}

void TriggerWorld::setCollides(std::string_view tagA, std::string_view tagB, bool collide) {
    const TagId a = intern(std::string(tagA)), b = intern(std::string(tagB));
    rules_[a * ruleStride_ + b] = rules_[b * ruleStride_ + a] = collide ? 1 : 0;
    refreshAllowed();
}

void TriggerWorld::setDefaultCollides(bool collide) {
    defaultCollides_ = collide;
    refreshAllowed();
}

bool TriggerWorld::collides(std::string_view tagA, std::string_view tagB) const {
    const auto a = tagIds_.find(std::string(tagA)), b = tagIds_.find(std::string(tagB));
    if (a == tagIds_.end() || b == tagIds_.end()) return defaultCollides_;
    return allowed(a->second, b->second);
}

// --- joining and leaving -------------------------------------------------------------------

void TriggerWorld::add(Collider& c) {
    std::uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(proxies_.size());
        proxies_.emplace_back();
        placed_.emplace_back();
    }
    Proxy& p = proxies_[slot];
    p.collider = &c;
    p.node = &c.node();
    ++p.generation;
    p.contactCount = 0;
    p.tagVersion = p.node->tagVersion();
    p.tagId = intern(p.node->tag());
    // Only the plain circle: a type derived from it may place itself otherwise.
    p.circle = typeid(c) == typeid(CircleCollider) ? static_cast<const CircleCollider*>(&c) : nullptr;
    p.axisScale = -1;
    placed_[slot].kind = shapes::Kind::none;  // placed at the next step
    c.world_ = this;
    c.slot_ = slot;
    ++liveColliders_;
}

void TriggerWorld::remove(Collider& c, bool deliverEnds) {
    const std::uint32_t slot = c.slot_;
    std::vector<Event> owed;
    if (proxies_[slot].contactCount > 0) {
        for (const Contact& contact : contacts_) {
            const std::uint32_t lo = lowSlot(contact.key), hi = highSlot(contact.key);
            if (lo != slot && hi != slot) continue;
            if (deliverEnds && contact.announced) owed.push_back(makeEvent(contact.key));
            --proxies_[lo == slot ? hi : lo].contactCount;
        }
        std::erase_if(contacts_, [slot](const Contact& contact) {
            return lowSlot(contact.key) == slot || highSlot(contact.key) == slot;
        });
    }
    // Ends found by the step and not delivered yet: they go out now, while this collider
    // still exists (it may be deleted right after, as by removeComponent).
    if (deliverEnds) {
        const std::uint32_t generation = proxies_[slot].generation;
        for (Event& e : ends_) {
            if (e.taken) continue;
            const bool low = lowSlot(e.key) == slot && e.generationA == generation;
            const bool high = highSlot(e.key) == slot && e.generationB == generation;
            if (!low && !high) continue;
            e.taken = true;
            owed.push_back(e);
        }
    }
    Proxy& p = proxies_[slot];
    p.collider = nullptr;
    p.node = nullptr;
    p.contactCount = 0;
    placed_[slot].kind = shapes::Kind::none;
    freeSlots_.push_back(slot);
    --liveColliders_;
    c.world_ = nullptr;
    // Both sides still exist here; a callback may take either away, deliver() checks.
    for (const Event& e : owed) deliver(e, false);
}

// --- the step ------------------------------------------------------------------------------

void TriggerWorld::step() {
    if (stepping_) {
        log::once(log::Level::warning,
                  "TriggerWorld::step called from inside a contact event; ignored");
        return;
    }
    stepping_ = true;
    stats_ = {};
    placeAll();
    findPairs();
    diffContacts();
    dispatch();
    stepping_ = false;
}

void TriggerWorld::placeAll() {
    points_.clear();
    const std::size_t slots = proxies_.size();
    bounds_.resize(slots);
    tags_.resize(slots);
    spans_.resize(slots);
    cellMinX_.resize(slots);
    cellMinY_.resize(slots);
    isOversized_.resize(slots);
    firstCell_.resize(slots);
    gridded_.clear();
    oversized_.clear();
    extent_ = {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(),
               std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()};
    entryCount_ = 0;
    bool polygons = false;
    const float inverseCell = 1.0f / cellSize_;
    for (std::uint32_t slot = 0; slot < slots; ++slot) {
        if (!place(slot)) continue;
        ++stats_.colliders;
        polygons |= placed_[slot].kind == shapes::Kind::polygon;
        enterBroadPhase(slot, inverseCell);
    }
    stats_.oversized = oversized_.size();
    // The polygons' edge normals once for the step, not again for every pair tested.
    if (!polygons) return;
    normals_.resize(points_.size());
    for (std::uint32_t slot = 0; slot < slots; ++slot)
        if (placed_[slot].kind == shapes::Kind::polygon)
            shapes::edgeNormals(placed_[slot], points_.data(), normals_.data());
}

bool TriggerWorld::place(std::uint32_t slot) {
    Proxy& p = proxies_[slot];
    shapes::Placed& out = placed_[slot];
    out.kind = shapes::Kind::none;
    if (!p.collider) return false;
    // Tags change at run time (a projectile is tagged after it is made): the id is looked
    // up again only when the node's tag version moved.
    if (p.node->tagVersion() != p.tagVersion) {
        p.tagVersion = p.node->tagVersion();
        p.tagId = intern(p.node->tag());
    }
    const Affine2& world = p.node->worldMatrix();
    if (p.circle) {
        placeCircle(p, world, out);
    } else if (const std::size_t firstPoint = points_.size();
               !p.collider->place(world, out, points_)) {
        out.kind = shapes::Kind::none;
        points_.resize(firstPoint);
        return false;
    }
    if (!finite(out.bounds)) {
        log::once(log::Level::warning,
                  "Collider on '" + p.node->path() + "' is not at a finite place; it is left out");
        out.kind = shapes::Kind::none;
        return false;
    }
    return true;
}

void TriggerWorld::enterBroadPhase(std::uint32_t slot, float inverseCell) {
    // The broad phase's view of a placed collider, packed by slot while the shape is at hand.
    const shapes::Aabb& b = placed_[slot].bounds;
    bounds_[slot] = b;
    tags_[slot] = proxies_[slot].tagId;
    const CellSpan span{cellOf(b.min.x, inverseCell), cellOf(b.min.y, inverseCell),
                        cellOf(b.max.x, inverseCell), cellOf(b.max.y, inverseCell)};
    spans_[slot] = span;
    cellMinX_[slot] = span.x0;
    cellMinY_[slot] = span.y0;
    const std::int64_t cells =
        (std::int64_t{span.x1} - span.x0 + 1) * (std::int64_t{span.y1} - span.y0 + 1);
    if (cells > kMaxCellsPerCollider) {
        oversized_.push_back(slot);
        isOversized_[slot] = 1;
        return;
    }
    isOversized_[slot] = 0;
    gridded_.push_back(slot);
    entryCount_ += static_cast<std::size_t>(cells);
    extent_.x0 = std::min(extent_.x0, span.x0);
    extent_.y0 = std::min(extent_.y0, span.y0);
    extent_.x1 = std::max(extent_.x1, span.x1);
    extent_.y1 = std::max(extent_.y1, span.y1);
}

void TriggerWorld::placeCircle(Proxy& p, const Affine2& world, shapes::Placed& out) {
    // CircleCollider::place, with the scale's square roots kept while the node only moves.
    if (!(p.axisScale >= 0) || floatBits(world.a) != floatBits(p.linear[0]) ||
        floatBits(world.b) != floatBits(p.linear[1]) ||
        floatBits(world.c) != floatBits(p.linear[2]) ||
        floatBits(world.d) != floatBits(p.linear[3])) {
        p.linear[0] = world.a;
        p.linear[1] = world.b;
        p.linear[2] = world.c;
        p.linear[3] = world.d;
        p.axisScale = world.maxAxisScale();
    }
    const CircleCollider& c = *p.circle;
    shapes::placeCircle(out, world.apply(c.offset), c.radius * p.axisScale);
}

void TriggerWorld::findPairs() {
    overlapping_.clear();
    // A dense grid over the colliders' extent when it is not much larger than their number
    // (a battle's field); colliders spread far apart go through the hashed cells instead.
    if (!gridded_.empty()) {
        const std::int64_t width = std::int64_t{extent_.x1} - extent_.x0 + 1;
        const std::int64_t height = std::int64_t{extent_.y1} - extent_.y0 + 1;
        const auto denseLimit =
            static_cast<std::int64_t>(std::max<std::size_t>(4096, entryCount_ * 8));
        if (width <= denseLimit && height <= denseLimit && width * height <= denseLimit)
            findPairsDense(extent_);
        else
            findPairsHashed();
    }

    const auto slots = static_cast<std::uint32_t>(proxies_.size());
    for (const std::uint32_t o : oversized_) {
        for (std::uint32_t t = 0; t < slots; ++t) {
            if (t == o || placed_[t].kind == shapes::Kind::none) continue;
            if (isOversized_[t] && t < o) continue;  // that pair was tested from t
            testPair(std::min(o, t), std::max(o, t));
        }
    }
    sortOverlapping();
}

void TriggerWorld::findPairsDense(const CellSpan& grid) {
    const auto width = static_cast<std::uint32_t>(grid.x1 - grid.x0 + 1);
    const auto height = static_cast<std::uint32_t>(grid.y1 - grid.y0 + 1);
    const std::size_t cells = static_cast<std::size_t>(width) * height;
    // The gridded slots by tag (a stable counting sort, slots rising within a tag), then
    // binned by cell in that order by a second one: each cell's slots end up side by side,
    // its tags together, slots rising within a tag.
    tagStart_.assign(tagIds_.size() + 1, 0);
    for (const std::uint32_t slot : gridded_) ++tagStart_[tags_[slot] + 1];
    for (std::size_t t = 1; t < tagStart_.size(); ++t) tagStart_[t] += tagStart_[t - 1];
    byTag_.resize(gridded_.size());
    for (const std::uint32_t slot : gridded_) byTag_[tagStart_[tags_[slot]]++] = slot;

    // The counts' overrun past the grid (zero), then the spare cursor.
    const std::size_t spare = cells + 1 + width + 1;
    cellStart_.assign(spare + 1, 0);
    for (const std::uint32_t slot : byTag_) {
        const CellSpan& span = spans_[slot];
        const std::size_t first = static_cast<std::size_t>(span.y0 - grid.y0) * width +
                                  static_cast<std::size_t>(span.x0 - grid.x0);
        firstCell_[slot] = static_cast<std::uint32_t>(first);
        countCells(cellStart_.data() + first + 1, span, width);
    }
    for (std::size_t c = 1; c <= cells; ++c) cellStart_[c] += cellStart_[c - 1];
    const std::uint32_t entries = cellStart_[cells];
    cellSlots_.resize(entries + 1);  // the last one spare, for the cells a span does not cover
    cellStart_[spare] = entries;
    for (const std::uint32_t slot : byTag_)
        placeInCells(cellStart_.data(), firstCell_[slot], spans_[slot], width, slot,
                     cellSlots_.data(), static_cast<std::uint32_t>(spare));
    // Each cell start was advanced to its end, which is the next cell's start. The cells that
    // hold a pair or more are gathered without a branch per cell (most hold none or one, in no
    // order a prediction could follow), then paired up in turn.
    busyCells_.resize(cells);
    std::uint32_t busy = 0;
    for (std::uint32_t c = 0, begin = 0; c < cells; ++c) {
        const std::uint32_t end = cellStart_[c];
        busyCells_[busy] = c;
        busy += static_cast<std::uint32_t>(end - begin > 1);
        begin = end;
    }
    for (std::uint32_t k = 0; k < busy; ++k) {
        const std::uint32_t c = busyCells_[k];
        pairsInGridCell(c == 0 ? 0 : cellStart_[c - 1], cellStart_[c],
                        grid.x0 + static_cast<std::int32_t>(c % width),
                        grid.y0 + static_cast<std::int32_t>(c / width));
    }
}

void TriggerWorld::pairsInGridCell(std::uint32_t begin, std::uint32_t end, std::int32_t x,
                                   std::int32_t y) {
    const std::uint32_t* slots = cellSlots_.data() + begin;
    const std::uint32_t n = end - begin;
    // A cell's slots lie by tag: one tag from first to last that does not report with itself
    // (a cell of the crowd alone) holds no pair to look at.
    const TagId firstTag = tags_[slots[0]];
    if (firstTag == tags_[slots[n - 1]] && !allowed(firstTag, firstTag)) return;
    if (n <= kSmallCell) {
        // Few enough to pair up directly. The tag rule and the bounds are taken together, with
        // one branch on the outcome: most pairs fail, some on the rule, some on the bounds, in
        // no order a prediction could follow.
        for (std::uint32_t i = 0; i + 1 < n; ++i) {
            const std::uint32_t s = slots[i];
            const TagId tag = tags_[s];
            const shapes::Aabb a = bounds_[s];
            for (std::uint32_t j = i + 1; j < n; ++j) {
                const std::uint32_t t = slots[j];
                const shapes::Aabb& b = bounds_[t];
                const bool meets = allowed(tag, tags_[t]) & (a.min.x <= b.max.x) &
                                   (b.min.x <= a.max.x) & (a.min.y <= b.max.y) &
                                   (b.min.y <= a.max.y);
                if (meets) testOwnedPair(s, t, x, y);
            }
        }
        return;
    }
    // A crowded cell: only runs whose tags report are paired up, so a crowd of enemies that
    // ignore each other costs nothing among themselves. Their bounds as separate arrays, read
    // without a branch per pair.
    binMinX_.resize(n);
    binMinY_.resize(n);
    binMaxX_.resize(n);
    binMaxY_.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const shapes::Aabb& b = bounds_[slots[i]];
        binMinX_[i] = b.min.x;
        binMinY_[i] = b.min.y;
        binMaxX_[i] = b.max.x;
        binMaxY_[i] = b.max.y;
    }
    tagGroups_.clear();
    for (std::uint32_t i = 0; i < n;) {
        std::uint32_t j = i + 1;
        while (j < n && tags_[slots[j]] == tags_[slots[i]]) ++j;
        tagGroups_.emplace_back(i, j);
        i = j;
    }
    for (std::size_t ga = 0; ga < tagGroups_.size(); ++ga) {
        const auto [aBegin, aEnd] = tagGroups_[ga];
        for (std::size_t gb = ga; gb < tagGroups_.size(); ++gb) {
            const auto [bBegin, bEnd] = tagGroups_[gb];
            if (!allowed(tags_[slots[aBegin]], tags_[slots[bBegin]])) continue;
            if (ga == gb) {
                for (std::uint32_t i = aBegin; i + 1 < aEnd; ++i) pairsAcross(slots, i, i + 1, aEnd, x, y);
            } else if (aEnd - aBegin <= bEnd - bBegin) {
                for (std::uint32_t i = aBegin; i < aEnd; ++i) pairsAcross(slots, i, bBegin, bEnd, x, y);
            } else {
                for (std::uint32_t j = bBegin; j < bEnd; ++j) pairsAcross(slots, j, aBegin, aEnd, x, y);
            }
        }
    }
}

void TriggerWorld::pairsAcross(const std::uint32_t* slots, std::uint32_t i, std::uint32_t from,
                               std::uint32_t to, std::int32_t x, std::int32_t y) {
    // The bounds test of entry i against a run of others, without a branch per pair: most
    // fail, and the few that pass are gathered first.
    const float x0 = binMinX_[i], y0 = binMinY_[i], x1 = binMaxX_[i], y1 = binMaxY_[i];
    if (hits_.size() < to - from) hits_.resize(to - from);
    std::uint32_t* hits = hits_.data();
    std::uint32_t found = 0;
    for (std::uint32_t j = from; j < to; ++j) {
        hits[found] = j;
        found += static_cast<std::uint32_t>((binMinX_[j] <= x1) & (x0 <= binMaxX_[j]) &
                                            (binMinY_[j] <= y1) & (y0 <= binMaxY_[j]));
    }
    for (std::uint32_t k = 0; k < found; ++k) testOwnedPair(slots[i], slots[hits[k]], x, y);
}

void TriggerWorld::testOwnedPair(std::uint32_t s, std::uint32_t t, std::int32_t x, std::int32_t y) {
    // A pair sharing several cells is tested once: in the cell holding the corner where their
    // bounds' lower corners meet.
    if (std::max(cellMinX_[s], cellMinX_[t]) != x || std::max(cellMinY_[s], cellMinY_[t]) != y) return;
    testShapes(std::min(s, t), std::max(s, t));
}

void TriggerWorld::findPairsHashed() {
    entries_.clear();
    for (const std::uint32_t slot : gridded_) {
        const CellSpan& span = spans_[slot];
        const TagId tag = tags_[slot];
        for (std::int32_t y = span.y0; y <= span.y1; ++y)
            for (std::int32_t x = span.x0; x <= span.x1; ++x) entries_.push_back({x, y, slot, tag});
    }

    // Counting sort of the entries into hash buckets: linear, and no map to keep between
    // steps.
    std::size_t buckets = 64;
    while (buckets < entries_.size() * 2) buckets <<= 1;
    const std::uint32_t mask = static_cast<std::uint32_t>(buckets - 1);
    bucketStart_.assign(buckets + 1, 0);
    for (const CellEntry& e : entries_) ++bucketStart_[(cellHash(e.x, e.y) & mask) + 1];
    for (std::size_t b = 0; b < buckets; ++b) bucketStart_[b + 1] += bucketStart_[b];
    bucketed_.resize(entries_.size());
    for (const CellEntry& e : entries_) bucketed_[bucketStart_[cellHash(e.x, e.y) & mask]++] = e;
    // Each bucket start was advanced to its end, which is the next bucket's start.

    std::uint32_t begin = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::uint32_t end = bucketStart_[b];
        if (end - begin > 1) {
            // Cells apart (a bucket may hold several), then tags together, then slots.
            std::sort(bucketed_.begin() + begin, bucketed_.begin() + end,
                      [](const CellEntry& e, const CellEntry& f) {
                          if (e.x != f.x) return e.x < f.x;
                          if (e.y != f.y) return e.y < f.y;
                          if (e.tag != f.tag) return e.tag < f.tag;
                          return e.slot < f.slot;
                      });
            for (std::uint32_t i = begin; i < end;) {
                std::uint32_t j = i + 1;
                while (j < end && bucketed_[j].x == bucketed_[i].x &&
                       bucketed_[j].y == bucketed_[i].y)
                    ++j;
                if (j - i > 1) pairsInCell(i, j);
                i = j;
            }
        }
        begin = end;
    }
}

void TriggerWorld::pairsInCell(std::uint32_t begin, std::uint32_t end) {
    groupByTag(bucketed_.data(), begin, end, tagGroups_);
    for (std::size_t ga = 0; ga < tagGroups_.size(); ++ga) {
        const auto [aBegin, aEnd] = tagGroups_[ga];
        for (std::size_t gb = ga; gb < tagGroups_.size(); ++gb) {
            const auto [bBegin, bEnd] = tagGroups_[gb];
            if (!allowed(bucketed_[aBegin].tag, bucketed_[bBegin].tag)) continue;
            for (std::uint32_t i = aBegin; i < aEnd; ++i)
                for (std::uint32_t j = ga == gb ? i + 1 : bBegin; j < bEnd; ++j)
                    testCellPair(bucketed_[i], bucketed_[j]);
        }
    }
}

void TriggerWorld::testCellPair(const CellEntry& e, const CellEntry& f) {
    // A pair sharing several cells is tested once: in the cell holding the corner where their
    // bounds' lower corners meet.
    if (e.x != std::max(cellMinX_[e.slot], cellMinX_[f.slot]) ||
        e.y != std::max(cellMinY_[e.slot], cellMinY_[f.slot]))
        return;
    testPair(std::min(e.slot, f.slot), std::max(e.slot, f.slot));
}

void TriggerWorld::testPair(std::uint32_t s, std::uint32_t t) {
    // Most pairs sharing a cell do not even share bounds: that test reads only the packed
    // bounds, not the placed shapes and proxies.
    if (shapes::overlaps(bounds_[s], bounds_[t])) testShapes(s, t);
}

void TriggerWorld::testShapes(std::uint32_t s, std::uint32_t t) {
    const shapes::Placed& a = placed_[s];
    const shapes::Placed& b = placed_[t];
    const Proxy& pa = proxies_[s];
    const Proxy& pb = proxies_[t];
    if (pa.node == pb.node) return;  // a node's own colliders never touch each other
    if (!allowed(pa.tagId, pb.tagId)) return;
    ++stats_.candidatePairs;
    if (shapes::overlap(a, b, points_.data(), normals_.data())) overlapping_.push_back(pairKey(s, t));
}

void TriggerWorld::sortOverlapping() {
    // Keys hold two slots of a few thousand at most: a radix sort on digits of each half, of
    // at most 11 bits and only as many as the highest slot needs, beats a comparison sort by
    // far (whose every comparison goes either way at random) from a few dozen keys on.
    constexpr std::size_t kSmall = 32;
    constexpr unsigned kMaxDigit = 11;
    if (overlapping_.size() < kSmall) {
        std::sort(overlapping_.begin(), overlapping_.end());
        return;
    }
    unsigned bits = 1;
    while (bits < 32 && (std::uint64_t{1} << bits) < proxies_.size()) ++bits;
    const unsigned digit = std::min(bits, kMaxDigit);
    const unsigned digits = (bits + digit - 1) / digit;
    const std::uint64_t digitMask = (std::uint64_t{1} << digit) - 1;
    const std::size_t buckets = std::size_t{1} << digit;
    keyScratch_.resize(overlapping_.size());
    std::uint32_t counts[1u << kMaxDigit];
    for (const unsigned half : {0u, 32u})
        for (unsigned d = 0; d < digits; ++d) {
            const unsigned shift = half + d * digit;
            std::fill(counts, counts + buckets, 0u);
            for (const std::uint64_t k : overlapping_) ++counts[(k >> shift) & digitMask];
            std::uint32_t sum = 0;
            for (std::size_t b = 0; b < buckets; ++b) {
                const std::uint32_t n = counts[b];
                counts[b] = sum;
                sum += n;
            }
            for (const std::uint64_t k : overlapping_)
                keyScratch_[counts[(k >> shift) & digitMask]++] = k;
            overlapping_.swap(keyScratch_);
        }
}

void TriggerWorld::diffContacts() {
    nextContacts_.clear();
    ends_.clear();
    begins_.clear();
    std::size_t i = 0, j = 0;
    while (i < contacts_.size() || j < overlapping_.size()) {
        if (j == overlapping_.size() ||
            (i < contacts_.size() && contacts_[i].key < overlapping_[j])) {
            const Contact& gone = contacts_[i++];
            if (gone.announced) ends_.push_back(makeEvent(gone.key));
            --proxies_[lowSlot(gone.key)].contactCount;
            --proxies_[highSlot(gone.key)].contactCount;
        } else if (i == contacts_.size() || overlapping_[j] < contacts_[i].key) {
            const std::uint64_t key = overlapping_[j++];
            nextContacts_.push_back({key, false});
            begins_.push_back(makeEvent(key));
            ++proxies_[lowSlot(key)].contactCount;
            ++proxies_[highSlot(key)].contactCount;
        } else {
            // Still overlapping. Every kept contact has had its begin: a begin that could not
            // go out means a collider left, which took the contact with it.
            nextContacts_.push_back(contacts_[i++]);
            ++j;
        }
    }
    contacts_.swap(nextContacts_);
    stats_.contacts = contacts_.size();
    stats_.begins = begins_.size();
    stats_.ends = ends_.size();
}

TriggerWorld::Event TriggerWorld::makeEvent(std::uint64_t key) const {
    const Proxy& a = proxies_[lowSlot(key)];
    const Proxy& b = proxies_[highSlot(key)];
    return {key, a.generation, b.generation, a.collider->handle(), b.collider->handle(), false};
}

TriggerWorld::Contact* TriggerWorld::findContact(std::uint64_t key) {
    const auto it = std::lower_bound(contacts_.begin(), contacts_.end(), key,
                                     [](const Contact& c, std::uint64_t k) { return c.key < k; });
    return it != contacts_.end() && it->key == key ? &*it : nullptr;
}

// --- delivery ------------------------------------------------------------------------------

void TriggerWorld::dispatch() {
    // Ends first: a unit crossing from one zone into the next leaves before it enters.
    for (Event& e : ends_) {
        if (e.taken) continue;  // already sent by a collider that left meanwhile
        e.taken = true;
        deliver(e, false);
    }
    for (const Event& e : begins_) deliver(e, true);
    ends_.clear();
    begins_.clear();
}

bool TriggerWorld::eventValid(const Event& e, bool begin) const {
    if (!e.a || !e.b) return false;  // a collider was deleted by an earlier callback
    if (!begin) return true;         // an end is owed while both exist
    // A begin only while both are still in the world as they were: disabled and enabled
    // again in between, a collider has a new generation and begins afresh next step.
    const Proxy& a = proxies_[lowSlot(e.key)];
    const Proxy& b = proxies_[highSlot(e.key)];
    return a.collider && b.collider && a.generation == e.generationA &&
           b.generation == e.generationB;
}

void TriggerWorld::deliver(const Event& e, bool begin) {
    if (!eventValid(e, begin)) return;
    if (begin) {
        Contact* c = findContact(e.key);
        if (!c) return;
        // Marked first: if a callback disables either collider, the end goes out.
        c->announced = true;
    }
    notifyNode(e.a, e.b, begin, e);
    notifyNode(e.b, e.a, begin, e);
}

void TriggerWorld::notifyNode(const Handle<Component>& self, const Handle<Component>& other,
                              bool begin, const Event& e) {
    if (!eventValid(e, begin)) return;
    if (notifyDepth_ == snapshots_.size()) snapshots_.push_back(std::make_unique<std::vector<Component*>>());
    std::vector<Component*>& list = *snapshots_[notifyDepth_];
    ++notifyDepth_;
    // A snapshot: callbacks may add or remove components of the node. The node itself stays
    // (nodes go only at the end of the frame); while its component list is unchanged, every
    // component of the snapshot is still there.
    Node& node = self->node();
    list.clear();
    std::uint64_t newest = 0;
    for (const auto& c : node.components()) {
        list.push_back(c.get());
        newest = std::max(newest, c->order_);
    }
    const std::uint32_t version = node.componentsVersion();
    for (Component* c : list) {
        if (!eventValid(e, begin)) break;
        if (node.componentsVersion() != version && !stillOn(node, c, newest)) continue;
        Collider& otherCollider = static_cast<Collider&>(*other);
        if (begin)
            c->onTriggerEnter(otherCollider);
        else
            c->onTriggerExit(otherCollider);
    }
    list.clear();
    --notifyDepth_;
}

bool TriggerWorld::stillOn(const Node& node, const Component* c, std::uint64_t newest) {
    // Found by address among the node's components now, and not one added since the snapshot
    // (which may have been given the address of one removed meanwhile).
    for (const auto& own : node.components())
        if (own.get() == c) return c->order_ <= newest;
    return false;
}

// --- queries -------------------------------------------------------------------------------

std::vector<Collider*> TriggerWorld::queryPoint(Vec2 world) {
    std::vector<Collider*> out;
    queryPoint(world, out);
    return out;
}

void TriggerWorld::queryPoint(Vec2 world, std::vector<Collider*>& out) {
    out.clear();
    struct Hit {
        Collider* collider;
        float z;
        std::vector<int> path;
    };
    std::vector<Hit> hits;
    std::vector<Vec2> points;
    shapes::Placed placed;
    // Placed afresh, not from the last step: a tap sees where things are drawn now.
    for (const Proxy& p : proxies_) {
        if (!p.collider) continue;
        points.clear();
        if (!p.collider->place(p.node->worldMatrix(), placed, points)) continue;
        if (shapes::contains(placed, points.data(), world))
            hits.push_back({p.collider, p.node->position().z, treePath(*p.node)});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.z != b.z) return a.z < b.z;
        return b.path < a.path;
    });
    for (const Hit& h : hits) out.push_back(h.collider);
}

}  // namespace eng
