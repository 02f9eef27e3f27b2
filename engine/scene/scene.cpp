#include "engine/scene/scene.h"

#include <algorithm>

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
    updateList_.clear();
    root_->forEach(
        [this](Node& n) {
            for (auto& c : n.components_)
                if (c->enabled_) updateList_.push_back(c->handle());
        },
        false);
    // Every pending start of the frame runs before any update, as a sequence's first step.
    for (auto& h : updateList_) {
        Component* c = h.get();
        if (c && !c->started_ && c->isActiveAndEnabled()) {
            c->started_ = true;
            c->start();
        }
    }
    for (auto& h : updateList_) {
        Component* c = h.get();
        if (c && c->started_ && c->isActiveAndEnabled()) c->update();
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
            if (Node* n = h.get()) destroyNow(*n);
    }
}

void Scene::componentActivityChanged(Component& c) {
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
    std::vector<Component*> all;
    node.forEach([&](Node& n) {
        n.destroyPending_ = true;
        for (auto& c : n.components_) all.push_back(c.get());
    });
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
    if (Node* parent = node.parent_) {
        auto& siblings = parent->children_;
        auto it = std::find_if(siblings.begin(), siblings.end(),
                               [&](const auto& p) { return p.get() == &node; });
        if (it != siblings.end()) {
            std::unique_ptr<Node> dying = std::move(*it);
            siblings.erase(it);
        }
    }
}

void Scene::destroyComponentNow(Component& c) {
    // A component removed again from inside its own last calls is already on its way out.
    if (c.removing_) return;
    c.removing_ = true;
    c.destroyPending_ = true;
    componentActivityChanged(c);
    c.destroyed();
    routines_.stopAllOf(&c);
    auto& list = c.node().components_;
    std::erase_if(list, [&](const auto& p) { return p.get() == &c; });
}

}  // namespace eng
