/*
 * Keeps the links, active flags, sibling order and cached world matrices of the scene tree in step
 * as nodes and components are added, moved and removed. Transform setters only mark matrices
 * dirty; the next read composes them again, parents before children. A change of structure raises
 * subtreeVersion_ from the place it happened up to the root, which is how cached searches learn to
 * run again. A subtree joins a scene in a fixed order: scene pointers, then creation of
 * components, then activity.
 */
#include "engine/scene/node.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "engine/core/log.h"
#include "engine/scene/scene.h"

namespace eng {

namespace {

// Shared by every scene (bot runs play several at once): only the order within one parent
// matters, so one rising count serves all.
std::atomic<std::uint64_t> nextOrder{1};

// Relaxed is enough: the callers need distinct, rising numbers, and no other data is handed
// between threads through this count. Nodes and components draw from the same one.
std::uint64_t takeOrder() { return nextOrder.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

// With a parent of {0, 0, 200, 100}, both anchors and the pivot at 0.5, size 100 by 100 and
// anchoredPosition (10, 0), the anchors' span is zero, so width is 100, pivotX is 110 and x is 60.
// With anchors 0 to 1 across and size.x -20, the width follows the parent: 200 - 20 = 180.
Rect layoutRect(const Rect& parent, const RectLayout& l) {
    const float minX = parent.x + parent.width * l.anchorMin.x;
    const float maxX = parent.x + parent.width * l.anchorMax.x;
    const float minY = parent.y + parent.height * l.anchorMin.y;
    const float maxY = parent.y + parent.height * l.anchorMax.y;
    const float width = (maxX - minX) + l.size.x;
    const float height = (maxY - minY) + l.size.y;
    // The anchored position moves the pivot away from its place inside the anchors' span.
    const float pivotX = minX + (maxX - minX) * l.pivot.x + l.anchoredPosition.x;
    const float pivotY = minY + (maxY - minY) * l.pivot.y + l.anchoredPosition.y;
    return {pivotX - width * l.pivot.x, pivotY - height * l.pivot.y, width, height};
}

Node::Node(std::string name) : name_(std::move(name)) {}

Node::~Node() {
    lifetime_.end();
    // Children first, then own components, each marked dead before anything is freed.
    children_.clear();
    components_.clear();
}

void Node::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    refreshActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

// Stops where the resulting flag stays the same, since the flags below depend on nothing else
// above them. A child switched off by its own flag stays false when its parent turns on, so its
// subtree is not walked.
void Node::refreshActiveInHierarchy(bool parentActive) {
    const bool now = parentActive && activeSelf_;
    const bool changed = now != activeInHierarchy_;
    activeInHierarchy_ = now;
    if (!changed) return;
    if (scene_)
        for (auto& c : components_) scene_->componentActivityChanged(*c);
    for (auto& child : children_) child->refreshActiveInHierarchy(now);
}

Node* Node::child(std::size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
}

Node* Node::child(std::string_view name) const {
    for (const auto& c : children_)
        if (c->name_ == name) return c.get();
    return nullptr;
}

Node* Node::find(std::string_view path) const {
    const Node* at = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        // Without a slash, substr takes all that is left. "a/b" gives "a", then "b", then ends; a
        // leading slash or "a//b" gives an empty segment and so no node.
        const std::string_view segment = path.substr(0, slash);
        if (segment.empty()) return nullptr;
        at = at->child(segment);
        if (!at) return nullptr;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (slash != std::string_view::npos && path.empty()) return nullptr;  // trailing '/'
    }
    return const_cast<Node*>(at);
}

// Takes ownership of a non-null child and puts it last. The cases below differ by who has to be
// told: a scene meeting the subtree for the first time, no scene at all, or a scene the child
// already belongs to.
Node& Node::addChild(std::unique_ptr<Node> child) {
    Node& ref = *child;
    ref.parent_ = this;
    ref.takeNextOrder();
    ref.markWorldDirty();
    children_.push_back(std::move(child));
    subtreeChanged();
    if (scene_ && !ref.scene_) {
        // A fresh subtree joins the scene: every component becomes active from scratch.
        ref.forEach([](Node& n) { n.activeInHierarchy_ = false; });
        // Flags start out true, so without the reset above the refresh that ends attachTo would
        // see no change and the scene would not hear of these components.
        ref.attachTo(scene_);
    } else if (!scene_) {
        // Outside a scene nobody needs telling, so the flags of the whole subtree are simply
        // written again.
        ref.recomputeActive(activeInHierarchy_);
    } else {
        // The child's components have met a scene before, so they are not joined or created again;
        // only order and activity are brought up to date.
        scene_->updateOrderChanged();
        ref.refreshActiveInHierarchy(activeInHierarchy_);
    }
    return ref;
}

void Node::recomputeActive(bool parentActive) {
    activeInHierarchy_ = parentActive && activeSelf_;
    for (auto& c : children_) c->recomputeActive(activeInHierarchy_);
}

void Node::takeNextOrder() { order_ = takeOrder(); }

Node& Node::createChild(std::string name) { return addChild(std::make_unique<Node>(std::move(name))); }

void Node::attachTo(Scene* scene) {
    // Everything in the subtree joins the scene, then every component is created (parents
    // before children), then the active ones are enabled.
    forEach([scene](Node& n) {
        n.scene_ = scene;
        for (auto& c : n.components_) scene->joinUpdates(*c);
    });
    forEach([](Node& n) {
        // An index loop, because created() may add components to this same node and move the
        // vector's storage. Such a component finds scene_ already set and is created inside
        // addComponent, so created_ makes this loop pass over it.
        for (std::size_t i = 0; i < n.components_.size(); ++i) {
            Component& c = *n.components_[i];
            if (!c.created_) {
                c.created_ = true;
                c.created();
            }
        }
    });
    refreshActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

void Node::setParent(Node& newParent, bool keepWorld) {
    if (&newParent == parent_) return;
    // A root has no parent list to take its owning pointer from, and moving a node under itself or
    // a descendant would close a loop in the tree.
    if (!parent_ || isAncestorOf(newParent) || &newParent == this) {
        log::error("setParent: cannot move ", path(), " under ", newParent.path());
        return;
    }
    // Read before the links change, while the old parent still defines the world placement.
    const Vec3 worldPos = position();
    const float worldRot = rotation();
    auto& siblings = parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [this](const auto& p) { return p.get() == this; });
    // The owning pointer leaves the vector before the erase, which would otherwise delete this
    // node in the middle of its own method.
    std::unique_ptr<Node> self = std::move(*it);
    siblings.erase(it);
    // Raises the versions of the old ancestors; the call after the push does the same for the new
    // ones.
    parent_->subtreeChanged();
    parent_ = &newParent;
    takeNextOrder();
    newParent.children_.push_back(std::move(self));
    newParent.subtreeChanged();
    markWorldDirty();
    if (scene_) scene_->updateOrderChanged();
    if (keepWorld) {
        // Both setters work against the new parent, as parent_ has changed by now. Scale stays
        // local, so the node's size in the world can still change.
        setPosition(worldPos);
        setRotation(worldRot);
    }
    if (!scene_ && newParent.scene_) {
        attachTo(newParent.scene_);
    } else {
        refreshActiveInHierarchy(newParent.activeInHierarchy_);
    }
}

int Node::siblingIndex() const {
    if (!parent_) return 0;
    const auto& s = parent_->children_;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i].get() == this) return static_cast<int>(i);
    return 0;
}

void Node::setSiblingIndex(int index) {
    if (!parent_) return;
    auto& s = parent_->children_;
    const int from = siblingIndex();
    // The index is the place after removal: in a, b, c, d, moving a to 2 gives b, c, a, d. Values
    // out of range go to the nearest end.
    index = std::clamp(index, 0, static_cast<int>(s.size()) - 1);
    auto self = std::move(s[static_cast<std::size_t>(from)]);
    s.erase(s.begin() + from);
    s.insert(s.begin() + index, std::move(self));
    parent_->subtreeChanged();
    // A new number for the moved node alone would sort it last, so all siblings draw again in list
    // order.
    for (auto& sibling : s) sibling->takeNextOrder();
    if (scene_) scene_->updateOrderChanged();
}

bool Node::isAncestorOf(const Node& other) const {
    for (const Node* n = other.parent_; n; n = n->parent_)
        if (n == this) return true;
    return false;
}

// The root's name is left out, so the result can be given to find() on the root: "" for the root,
// "boss/container" for a grandchild.
std::string Node::path() const {
    if (!parent_) return "";
    std::string up = parent_->path();
    return up.empty() ? name_ : up + "/" + name_;
}

void Node::subtreeChanged() {
    for (Node* n = this; n; n = n->parent_) ++n->subtreeVersion_;
}

void Node::markWorldDirty() {
    // A dirty node's whole subtree is dirty, so the walk stops at the first one already so.
    if (worldDirty_) return;
    worldDirty_ = true;
    for (auto& c : children_) c->markWorldDirty();
}

void Node::setLocalRotation(float degrees) {
    localRotation_ = degrees;
    ++localVersion_;
    markWorldDirty();
}

void Node::setLocalScale(Vec3 s) {
    localScale_ = s;
    ++localVersion_;
    markWorldDirty();
}

const Affine2& Node::composeWorld() const {
    // The same numbers as Affine2::trs, with the sine and cosine kept while the rotation
    // keeps its bits (-0 and 0 have sines of their own signs).
    if (floatBits(trigDegrees_) != floatBits(localRotation_)) {
        // The starting values (0 degrees, cosine 1, sine 0) already agree, so a node that is never
        // rotated does not get here.
        trigDegrees_ = localRotation_;
        cos_ = std::cos(localRotation_ * kDegToRad);
        sin_ = std::sin(localRotation_ * kDegToRad);
    }
    const Affine2 local = Affine2::fromCosSin(localPosition_.xy(), cos_, sin_,
                                              {localScale_.x, localScale_.y});
    if (parent_) {
        // Asking for the parent's matrix cleans the parent first. That refreshes the parent's
        // worldZ_ for the next line and keeps the rule markWorldDirty rests on: no clean node
        // below a dirty one.
        world_ = parent_->worldMatrix() * local;
        worldZ_ = parent_->worldZ_ + localPosition_.z;
    } else {
        world_ = local;
        worldZ_ = localPosition_.z;
    }
    worldDirty_ = false;
    return world_;
}

Vec3 Node::position() const {
    // Must come before worldZ_ is read, as composing the matrix also refreshes the depth.
    const Affine2& m = worldMatrix();
    return {m.tx, m.ty, worldZ_};
}

void Node::setPosition(Vec3 world) {
    if (!parent_) {
        setLocalPosition(world);
        return;
    }
    const Affine2& pm = parent_->worldMatrix();
    const Vec2 local = pm.inverse().apply(world.xy());
    setLocalPosition({local.x, local.y, world.z - parent_->worldZ_});
}

// Adds up angles rather than reading the matrix, so the sum is not wrapped (350 and 20 give 370)
// and flips by negative scale do not show in it.
float Node::rotation() const {
    float r = localRotation_;
    for (const Node* n = parent_; n; n = n->parent_) r += n->localRotation_;
    return r;
}

void Node::setRotation(float worldDegrees) {
    setLocalRotation(worldDegrees - (parent_ ? parent_->rotation() : 0.0f));
}

Vec2 Node::worldToLocal(Vec2 world) const { return worldMatrix().inverse().apply(world); }

// Merely asking a non-const node for its rectangle marks it as having one; the const overload does
// not.
RectLayout& Node::rect() {
    hasRect_ = true;
    return rect_;
}

void Node::setRect(const RectLayout& layout) {
    hasRect_ = true;
    rect_ = layout;
}

void Node::setAnchoredPosition(Vec2 p) { rect().anchoredPosition = p; }
void Node::setSize(Vec2 size) { rect().size = size; }

Component& Node::addComponent(std::unique_ptr<Component> component) {
    Component& ref = *component;
    ref.node_ = this;
    ref.order_ = takeOrder();
    ++componentsVersion_;
    components_.push_back(std::move(component));
    subtreeChanged();
    // In a scene, created() runs before the component's activity is reported. Outside one, both
    // wait for attachTo.
    if (scene_) {
        scene_->joinUpdates(ref);
        ref.created_ = true;
        ref.created();
        scene_->componentActivityChanged(ref);
    }
    return ref;
}

Component* Node::getComponent(std::string_view typeName) const {
    for (const auto& c : components_)
        if (typeName == c->typeName()) return c.get();
    return nullptr;
}

// Outside a scene the component is deleted here, so the caller's reference is dead on return.
void Node::removeComponent(Component& component) {
    if (scene_) {
        scene_->destroyComponentNow(component);
        return;
    }
    ++componentsVersion_;
    std::erase_if(components_, [&](const auto& c) { return c.get() == &component; });
    subtreeChanged();
}

}  // namespace eng
