#include "engine/scene/scene.h"

#include <algorithm>
#include <iterator>

#include "engine/core/log.h"
#include "engine/physics/trigger_world.h"

namespace eng {

Scene::Scene(std::uint32_t seed)
    : random_(seed), physics_(std::make_unique<TriggerWorld>()), root_(std::make_unique<Node>("root")) {
    root_->scene_ = this;
}

Scene::~Scene() {
    tearingDown_ = true;
    destroyTree();
    routines_.stopAll();
    tweens_.killAll();
    root_.reset();
    physics_.reset();
}

void Scene::destroyTree() {
    // Components see their usual disable and destroyed calls, with every system still there.
    while (root_->childCount() > 0) destroyNow(*root_->child(root_->childCount() - 1));
    std::vector<Component*> own;
    for (auto& c : root_->components_) own.push_back(c.get());
    for (Component* c : own) destroyComponentNow(*c);
}

void Scene::adoptRoot(std::unique_ptr<Node> root) {
    destroyTree();
    root_ = std::move(root);
    updateOrderChanged();
    root_->parent_ = nullptr;
    root_->forEach([](Node& n) { n.activeInHierarchy_ = false; });
    root_->markWorldDirty();
    root_->attachTo(this);
}

Node& Scene::createNode(std::string name, Node* parent) {
    return (parent ? *parent : *root_).createChild(std::move(name));
}

void Scene::destroy(Node& node) {
    if (&node == root_.get()) {
        log::error("destroy: the scene root cannot be destroyed");
        return;
    }
    if (node.destroyPending_) return;
    node.destroyPending_ = true;
    pendingNodes_.push_back(node.handle());
}

void Scene::destroy(Component& component) {
    if (component.destroyPending_) return;
    component.destroyPending_ = true;
    pendingComponents_.push_back(component.handle());
}

void Scene::addFrameStartHook(std::function<void()> hook) {
    frameStartHooks_.push_back(std::move(hook));
}

void Scene::frame(float realSeconds) {
    beginFrame(realSeconds);
    for (auto& hook : frameStartHooks_) hook();
    updateComponents();
    tickRoutines();
    tickTweens();
    stepPhysics();
    flushDestroys();
}

void Scene::beginFrame(float realSeconds) {
    clock_.beginFrame(realSeconds);
    tweens_.setFrame(clock_.frame());
}

void Scene::updateComponents() {
    // The frame's set is fixed here: what is added, enabled or activated from now on waits
    // for the next frame.
    refreshUpdateList();
    // Every pending start of the frame runs before any update, as a sequence's first step.
    // (Component::isActiveAndEnabled spelt out: a listed component always has its node.)
    const auto live = [](const Component& c) {
        return c.enabled_ && c.node_->activeInHierarchy_ && !c.destroyPending_;
    };
    for (const std::uint32_t i : frameStarts_) {
        Component* c = updateList_[i].handle.get();
        if (c && !c->started_ && live(*c)) {
            c->started_ = true;
            c->start();
        }
    }
    for (const std::uint32_t i : frameUpdates_) {
        Component* c = updateList_[i].handle.get();
        if (c && c->started_ && live(*c)) {
            c->update();
            if (!c->updates_) updateSetChanged_ = true;  // it leaves the list at the next frame
        }
    }
}

void Scene::joinUpdates(Component& c) {
    if (c.inUpdateList_ || !c.updates_) return;
    c.inUpdateList_ = true;
    updateSetChanged_ = true;
    if (!updateOrderChanged_) joining_.push_back(c.handle());
}

void Scene::refreshUpdateList() {
    // Unchanged, and every component of the set started: the same set as the last frame's.
    if (!updateSetChanged_ && frameStarts_.empty()) return;
    updateSetChanged_ = false;
    if (updateOrderChanged_)
        rebuildUpdateList();
    else if (!joining_.empty())
        mergeJoining();
    // One pass: the gone, and those found at their first update to have none of their own,
    // leave; the enabled and active make the frame's set, and those of them not started yet
    // its starts (started only flips in the start pass, so the set is known here).
    frameUpdates_.clear();
    frameStarts_.clear();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < updateList_.size(); ++i) {
        Component* c = updateList_[i].handle.get();
        if (!c || !c->updates_) {
            if (c) c->inUpdateList_ = false;
            continue;
        }
        if (kept != i) updateList_[kept] = std::move(updateList_[i]);
        if (c->enabled_ && c->node_->activeInHierarchy_) {
            frameUpdates_.push_back(static_cast<std::uint32_t>(kept));
            if (!c->started_) frameStarts_.push_back(static_cast<std::uint32_t>(kept));
        }
        ++kept;
    }
    updateList_.resize(kept);
}

void Scene::rebuildUpdateList() {
    for (auto& l : updateList_)
        if (Component* c = l.handle.get()) c->inUpdateList_ = false;
    for (auto& h : joining_)
        if (Component* c = h.get()) c->inUpdateList_ = false;
    updateList_.clear();
    joining_.clear();
    root_->forEach([this](Node& n) {
        for (auto& c : n.components_)
            if (c->updates_) {
                c->inUpdateList_ = true;
                updateList_.push_back({c->handle(), {}});
                treeOrderKey(*c, updateList_.back().key);
            }
    });
    updateOrderChanged_ = false;
}

void Scene::treeOrderKey(const Component& c, std::vector<std::uint64_t>& key) {
    // Its node's sibling orders from the root down, then 0 (a node's own components come
    // before its children's), then its order on the node.
    std::size_t depth = 0;
    for (const Node* n = c.node_; n->parent_; n = n->parent_) ++depth;
    key.resize(depth + 2);
    auto at = key.rbegin();
    *at++ = c.order_;
    *at++ = 0;
    for (const Node* n = c.node_; n->parent_; n = n->parent_) *at++ = n->order_;
}

void Scene::mergeJoining() {
    std::vector<Listed> joining;
    joining.reserve(joining_.size());
    for (auto& h : joining_) {
        Component* c = h.get();
        if (!c || !c->updates_) {
            if (c) c->inUpdateList_ = false;
            continue;
        }
        joining.push_back({std::move(h), {}});
        treeOrderKey(*c, joining.back().key);
    }
    joining_.clear();
    sortByTreeOrder(joining);
    // Most newcomers go at the end (new nodes are last among their siblings), in one piece.
    if (updateList_.empty() || joining.empty() || updateList_.back().key < joining.front().key) {
        std::move(joining.begin(), joining.end(), std::back_inserter(updateList_));
        return;
    }
    // Each joining component goes after the listed ones before it, merged in place from the
    // back: only the listed ones after the first newcomer move (new nodes mostly join a
    // parent near the end of the tree, such as the hits under the battle's bullet parent).
    std::size_t listed = updateList_.size(), join = joining.size();
    updateList_.resize(listed + join);
    for (std::size_t to = updateList_.size(); join > 0;) {
        if (listed > 0 && !(updateList_[listed - 1].key < joining[join - 1].key))
            updateList_[--to] = std::move(updateList_[--listed]);
        else
            updateList_[--to] = std::move(joining[--join]);
    }
}

void Scene::sortByTreeOrder(std::vector<Listed>& listed) {
    // Newcomers mostly join in tree order already (copies made one after another under one
    // parent): the ascending runs are merged, pair by pair, instead of sorting the whole batch
    // (tens of thousands of hits' components in a late wave's volley). Places in the tree are
    // unique, so this is the order any sort gives.
    const auto before = [](const Listed& a, const Listed& b) { return a.key < b.key; };
    std::vector<std::size_t> runs{0};
    for (std::size_t i = 1; i < listed.size(); ++i)
        if (before(listed[i], listed[i - 1])) runs.push_back(i);
    runs.push_back(listed.size());
    const auto at = [&](std::size_t i) { return listed.begin() + static_cast<std::ptrdiff_t>(i); };
    while (runs.size() > 2) {
        std::vector<std::size_t> merged;
        for (std::size_t k = 0; k + 1 < runs.size(); k += 2) {
            merged.push_back(runs[k]);
            if (k + 2 < runs.size())
                std::inplace_merge(at(runs[k]), at(runs[k + 1]), at(runs[k + 2]), before);
        }
        merged.push_back(runs.back());
        runs = std::move(merged);
    }
}

void Scene::tickRoutines() {
    routines_.tick(clock_.deltaTime(), clock_.unscaledDeltaTime(), clock_.frame());
}

void Scene::tickTweens() {
    tweens_.tick(clock_.deltaTime(), clock_.unscaledDeltaTime(), clock_.frame());
}

void Scene::stepPhysics() { physics_->step(); }

void Scene::flushDestroys() {
    // Destroyed hooks may destroy more; they go in the same frame.
    while (!pendingNodes_.empty() || !pendingComponents_.empty()) {
        auto components = std::move(pendingComponents_);
        pendingComponents_.clear();
        for (auto& h : components)
            if (Component* c = h.get()) destroyComponentNow(*c);
        auto nodes = std::move(pendingNodes_);
        pendingNodes_.clear();
        for (auto& h : nodes)
            if (Node* n = h.get()) retire(*n);
        unlinkRetired();
    }
}

void Scene::componentActivityChanged(Component& c) {
    updateSetChanged_ = true;  // enabled, active or going: the frame's set may change
    if (!c.created_) return;
    const bool now = c.isActiveAndEnabled();
    if (now == c.wasActiveAndEnabled_) return;
    c.wasActiveAndEnabled_ = now;
    if (now)
        c.onEnable();
    else
        c.onDisable();
}

void Scene::destroyNow(Node& node) {
    retire(node);
    unlinkRetired();
}

void Scene::retire(Node& node) {
    std::vector<Component*> all;
    collectLiving(node, all);
    // Disable first (colliders deliver their end contacts to both sides while everything
    // still exists), then tell each component it is going.
    for (Component* c : all) {
        c->destroyPending_ = true;
        componentActivityChanged(*c);
    }
    for (Component* c : all) {
        c->destroyed();
        routines_.stopAllOf(c);
    }
    // From here on the subtree reads as gone to every handle, as if deleted; it is taken out
    // of its parent's children with the other nodes of the batch, in one pass per parent
    // (thousands of hit effects under one parent made erasing them one by one quadratic).
    endLifetimes(node);
    if (Node* parent = node.parent_) {
        if (!parent->hasRetiredChildren_) retiredParents_.push_back(parent);
        parent->hasRetiredChildren_ = true;
    }
}

void Scene::collectLiving(Node& node, std::vector<Component*>& out) {
    node.destroyPending_ = true;
    for (auto& c : node.components_) out.push_back(c.get());
    // Index loop: a hook of an earlier retire may have added children. A child retired
    // earlier in the batch has had its last calls already.
    for (std::size_t i = 0; i < node.children_.size(); ++i)
        if (Node& child = *node.children_[i]; child.lifetime_.alive()) collectLiving(child, out);
}

void Scene::endLifetimes(Node& node) {
    node.lifetime_.end();
    for (auto& c : node.components_) c->lifetime_.end();
    for (auto& child : node.children_) endLifetimes(*child);
}

void Scene::unlinkRetired() {
    // Parents are unlinked from their retired children before any is deleted, children before
    // their parents' own turn, so a deleted node is never walked.
    std::vector<std::unique_ptr<Node>> dying;
    for (std::size_t i = 0; i < retiredParents_.size(); ++i) {
        Node& parent = *retiredParents_[i];
        parent.hasRetiredChildren_ = false;
        const std::size_t before = dying.size();
        std::erase_if(parent.children_, [&](std::unique_ptr<Node>& child) {
            if (child->lifetime_.alive()) return false;
            dying.push_back(std::move(child));
            return true;
        });
        if (dying.size() != before) parent.subtreeChanged();
    }
    retiredParents_.clear();
    dying.clear();
}

void Scene::destroyComponentNow(Component& c) {
    // A component removed again from inside its own last calls is already on its way out.
    if (c.removing_) return;
    c.removing_ = true;
    c.destroyPending_ = true;
    componentActivityChanged(c);
    c.destroyed();
    routines_.stopAllOf(&c);
    ++c.node().componentsVersion_;
    Node& node = c.node();
    std::erase_if(node.components_, [&](const auto& p) { return p.get() == &c; });
    node.subtreeChanged();
}

}  // namespace eng
