// The scene: the node tree and the systems of one game world, and the frame that drives them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/random.h"
#include "engine/scene/node.h"
#include "engine/time/clock.h"
#include "engine/time/routine.h"
#include "engine/time/tween.h"

namespace eng {

class TriggerWorld;

class Scene {
public:
    explicit Scene(std::uint32_t seed = 1);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Node& root() { return *root_; }
    // A name path from the root: "startGame/seat". The root itself is "".
    Node* find(std::string_view path) { return root_->find(path); }
    Node& createNode(std::string name, Node* parent = nullptr);
    // Replaces the whole tree (loading or reloading the scene): the old tree is destroyed at
    // once, with its components' usual last calls, and the new one comes alive.
    void adoptRoot(std::unique_ptr<Node> root);

    // Destroy is deferred to the end of the frame: the node still works until then, and
    // handles to it read empty afterwards.
    void destroy(Node& node);
    void destroy(Component& component);

    Clock& clock() { return clock_; }
    RoutineScheduler& routines() { return routines_; }
    TweenSystem& tweens() { return tweens_; }
    TriggerWorld& physics() { return *physics_; }
    Rng& random() { return random_; }

    // Services the layers above hand to their components (audio, the renderer, input), by
    // type. The scene does not own them; whoever sets one keeps it alive while the scene runs.
    template <class T>
    void setService(T* service) {
        services_[serviceKey<std::remove_cv_t<T>>()] = service;
    }
    template <class T>
    T* service() const {
        const auto it = services_.find(serviceKey<std::remove_cv_t<T>>());
        return it == services_.end() ? nullptr : static_cast<T*>(it->second);
    }

    // One whole frame of `realSeconds`: input hooks, component starts and updates, routines,
    // tweens, the physics step with its contacts, then the deferred destroys.
    void frame(float realSeconds);
    // Work that must run first in a frame (input and interface events), in the order added.
    void addFrameStartHook(std::function<void()> hook);

    // The parts of frame(), for tests that need to stop between them.
    void beginFrame(float realSeconds);
    void updateComponents();
    void tickRoutines();
    void tickTweens();
    void stepPhysics();
    void flushDestroys();

private:
    friend class Node;
    friend class Component;

    // One address per service type: units look services up every frame, and a type_index
    // key hashes the type's name on each look-up.
    template <class T>
    static const void* serviceKey() {
        static constexpr char key = 0;
        return &key;
    }

    void componentActivityChanged(Component& c);
    // The list of components to start and update, kept in tree order between frames: new
    // components join it in their place; a move in the tree has it rebuilt by a walk.
    void joinUpdates(Component& c);
    void updateOrderChanged() { updateOrderChanged_ = updateSetChanged_ = true; }
    void refreshUpdateList();
    void rebuildUpdateList();
    void mergeJoining();
    // A component's place in a depth-first walk of the tree, compared as a sequence.
    static void treeOrderKey(const Component& c, std::vector<std::uint64_t>& key);
    void destroyNow(Node& node);
    void retire(Node& node);
    void collectLiving(Node& node, std::vector<Component*>& out);
    void endLifetimes(Node& node);
    void unlinkRetired();
    void destroyComponentNow(Component& c);
    void destroyTree();

    Clock clock_;
    Rng random_;
    RoutineScheduler routines_;
    TweenSystem tweens_;
    std::unique_ptr<TriggerWorld> physics_;
    std::unique_ptr<Node> root_;
    std::vector<Handle<Node>> pendingNodes_;
    std::vector<Handle<Component>> pendingComponents_;
    std::vector<Node*> retiredParents_;  // parents holding retired children to unlink
    std::vector<std::function<void()>> frameStartHooks_;
    // Tree order, each with its place in the tree (kept, so a newcomer's place is found by
    // binary search without walking up from the listed ones).
    struct Listed {
        Handle<Component> handle;
        std::vector<std::uint64_t> key;
    };
    static void sortByTreeOrder(std::vector<Listed>& listed);
    std::vector<Listed> updateList_;
    std::vector<Handle<Component>> joining_;     // since the last frame, any order
    std::vector<std::uint32_t> frameUpdates_;    // this frame's, as places in updateList_
    std::vector<std::uint32_t> frameStarts_;     // those of them not started yet
    bool updateOrderChanged_ = true;
    // Something the frame's set is made of may have moved since it was last gathered: a
    // component joined, went, was enabled or disabled, its node (de)activated, or it was found
    // to have no update. Until then the last frame's set stands.
    bool updateSetChanged_ = true;
    std::unordered_map<const void*, void*> services_;
    bool tearingDown_ = false;
};

}  // namespace eng
