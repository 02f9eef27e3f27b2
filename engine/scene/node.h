// A named node of the scene tree: transform, active flag, tag, optional interface rectangle,
// children and components.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/component_cast.h"

namespace eng {

class Scene;

// Layout of an interface node inside its parent's rectangle, in canvas units.
struct RectLayout {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{};
    Vec2 size{100, 100};  // added to the anchors' span, as a size delta
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;  // x, y: lower-left corner
    constexpr Vec2 center() const { return {x + width / 2, y + height / 2}; }
    constexpr bool contains(Vec2 p) const {
        return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
    }
    constexpr bool operator==(const Rect&) const = default;
};

// The rectangle of a child laid out by `layout` inside `parent`.
Rect layoutRect(const Rect& parent, const RectLayout& layout);

class Node {
public:
    explicit Node(std::string name = "node");
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) {
        if (tag == tag_) return;
        tag_ = std::move(tag);
        ++tagVersion_;
    }
    // Changes whenever the tag does: the trigger world looks the tag up again only then.
    std::uint32_t tagVersion() const { return tagVersion_; }
    Handle<Node> handle() { return Handle<Node>(this, lifetime_); }
    Scene* scene() const { return scene_; }
    // Destroy was asked for; the node goes at the end of the frame.
    bool destroyPending() const { return destroyPending_; }

    // Active flags. A node takes part in updates, routines' rendering and contacts only when
    // it and all its ancestors are active.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    // Hierarchy.
    Node* parent() const { return parent_; }
    std::size_t childCount() const { return children_.size(); }
    Node* child(std::size_t index) const;
    // The direct child of that name (the first, when several share it).
    Node* child(std::string_view name) const;
    // Follows a name path of direct children, "boss/container"; "" is this node.
    Node* find(std::string_view path) const;
    const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
    Node& addChild(std::unique_ptr<Node> child);
    Node& createChild(std::string name);
    // Moves this node under `newParent` (at the end of its children). With keepWorld the
    // world placement is kept, otherwise the local one.
    void setParent(Node& newParent, bool keepWorld = false);
    int siblingIndex() const;
    void setSiblingIndex(int index);
    bool isAncestorOf(const Node& other) const;
    // Path from the scene root, for messages and the inspector.
    std::string path() const;

    // Local transform: position (z is depth only), rotation in degrees about the view axis,
    // scale (negative flips).
    Vec3 localPosition() const { return localPosition_; }
    void setLocalPosition(Vec3 p) {
        localPosition_ = p;
        ++localVersion_;
        if (!worldDirty_) markWorldDirty();  // inline: bodies move every frame
    }
    float localRotation() const { return localRotation_; }
    void setLocalRotation(float degrees);
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s);
    // Rises with every set of the local transform, the same value or not: a writer that keeps
    // it after its own last set knows whether anyone else has set the transform since.
    std::uint32_t localVersion() const { return localVersion_; }

    // World transform.
    Vec3 position() const;
    void setPosition(Vec3 world);
    float rotation() const;
    void setRotation(float worldDegrees);
    const Affine2& worldMatrix() const { return worldDirty_ ? composeWorld() : world_; }
    Vec2 worldToLocal(Vec2 world) const;
    Vec2 localToWorld(Vec2 local) const { return worldMatrix().apply(local); }

    // Interface rectangle (only interface nodes have one).
    bool hasRect() const { return hasRect_; }
    RectLayout& rect();
    const RectLayout& rect() const { return rect_; }
    void setRect(const RectLayout& layout);
    void setAnchoredPosition(Vec2 p);
    void setSize(Vec2 size);

    // Components.
    template <class T, class... Args>
    T& addComponent(Args&&... args);
    Component& addComponent(std::unique_ptr<Component> component);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // Changes whenever a component is added or removed.
    std::uint32_t componentsVersion() const { return componentsVersion_; }
    // Rises whenever a node or component joins, leaves or moves within this node's subtree
    // (itself included): a search of the subtree gives what it gave while this is unchanged.
    std::uint32_t subtreeVersion() const { return subtreeVersion_; }
    Component* getComponent(std::string_view typeName) const;
    template <class T>
    T* getComponent() const;
    template <class T>
    std::vector<T*> getComponents() const;
    // This node first, then its descendants depth first.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    // This node first, then its ancestors.
    template <class T>
    T* getComponentInParent() const;
    // Detaches and deletes a component at once; prefer Scene::destroy in play.
    void removeComponent(Component& component);

    // Depth-first walk of this node and its descendants.
    template <class F>
    void forEach(F&& visit, bool includeInactive = true);

private:
    friend class Scene;
    friend class Component;

    void attachTo(Scene* scene);
    void refreshActiveInHierarchy(bool parentActive);
    void recomputeActive(bool parentActive);  // flags only, for subtrees outside a scene
    void markWorldDirty();
    void subtreeChanged();
    const Affine2& composeWorld() const;
    void takeNextOrder();

    std::string name_;
    std::string tag_;
    std::uint32_t tagVersion_ = 0;
    Scene* scene_ = nullptr;
    Node* parent_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    std::vector<std::unique_ptr<Component>> components_;

    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyPending_ = false;
    bool hasRetiredChildren_ = false;
    // Rises with each child added to a parent: the order of siblings, for the scene's list of
    // components in tree order.
    std::uint64_t order_ = 0;
    std::uint32_t componentsVersion_ = 0;  // listed by the scene, to unlink at the end of a batch
    std::uint32_t subtreeVersion_ = 0;

    Vec3 localPosition_{};
    float localRotation_ = 0;
    Vec3 localScale_{1, 1, 1};
    std::uint32_t localVersion_ = 0;
    mutable Affine2 world_{};
    mutable float worldZ_ = 0;
    mutable bool worldDirty_ = true;
    // The cosine and sine of localRotation_ when it was last turned into a matrix: a node that
    // only moves (most of them, every frame) composes its matrix without them.
    mutable float trigDegrees_ = 0;
    mutable float cos_ = 1, sin_ = 0;

    bool hasRect_ = false;
    RectLayout rect_{};

    Lifetime lifetime_;
};

template <class T, class... Args>
T& Node::addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *component;
    if constexpr (requires { T::kTypeName; }) ref.typeName_ = T::kTypeName;
    addComponent(std::move(component));
    return ref;
}

template <class T>
T* Node::getComponent() const {
    for (const auto& c : components_)
        if (auto* t = componentCast<T>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> Node::getComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
        if (auto* t = componentCast<T>(c.get())) out.push_back(t);
    return out;
}

template <class T>
T* Node::getComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = getComponent<T>()) return t;
    for (const auto& c : children_)
        if (T* t = c->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> Node::getComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    const_cast<Node*>(this)->forEach(
        [&](Node& n) {
            for (T* t : n.getComponents<T>()) out.push_back(t);
        },
        includeInactive);
    return out;
}

template <class T>
T* Node::getComponentInParent() const {
    for (const Node* n = this; n; n = n->parent_)
        if (T* t = n->getComponent<T>()) return t;
    return nullptr;
}

template <class F>
void Node::forEach(F&& visit, bool includeInactive) {
    if (!includeInactive && !activeInHierarchy_) return;
    visit(*this);
    // Index loop: a visit may add children.
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->forEach(visit, includeInactive);
}

}  // namespace eng
