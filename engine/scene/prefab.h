// Object templates: JSON node trees under assets/ ("prefab/askNode" is
// assets/prefab/askNode.json). A node entry:
//
//   { "name": "boss", "active": true, "tag": "enemy",
//     "position": [x, y, z], "rotation": degrees, "scale": [x, y, z],
//     "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "anchor": [0.5, 1],
//               "pivot": [0.5, 0.5], "anchoredPosition": [0, 0], "size": [100, 40] },
//     "components": [ { "type": "CircleCollider", "enabled": true, "radius": 0.4 } ],
//     "children": [ ... ],
//     "template": "prefab/bloodBar" }
//
// With "template" the node is a copy of that template; its own members override the copy's
// name, flags and placement, and its components and children are added to the copy's.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "engine/core/math.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/registry.h"

namespace eng {

class Scene;

// Bounds of one template's copy, nested templates included. The game's largest copy, the main
// scene, has about 700 nodes seven levels deep; a file past these bounds is a fault naming it,
// not a stack overflow or a battle start that takes minutes.
inline constexpr int kMaxTemplateDepth = 32;
inline constexpr std::size_t kMaxTemplateNodes = 10000;

// A template copied more than once keeps a prototype, outside any scene: from its second copy
// on, each copy is made from it, node by node and field by field through the components' `fields`, with the
// references into the tree remapped, instead of reading the JSON again. A template's file is
// read once and never changes while its library lives (a scene reload builds from the same
// templates; another library reads the files again), so the prototype stays the template's.
// A library and its templates serve one thread.
class Prefab {
public:
    Prefab(std::string path, Json root, PrefabLibrary& library);
    ~Prefab();

    const std::string& path() const { return path_; }
    const Json& json() const { return root_; }
    // The faults found when it was loaded ("file: /json/path: what"), already reported.
    const std::vector<std::string>& faults() const { return faults_; }

    // A copy outside any scene: fields set and references resolved, nothing created yet.
    std::unique_ptr<Node> build() const;
    // The same copy read from the JSON, as the prototype was.
    std::unique_ptr<Node> buildFromJson() const;
    // Whether build copies the prototype (from the second copy on, once it has been made and
    // copied well); a template whose copy cannot be made that way is read from its JSON each time.
    bool copiesFromPrototype() const { return prototype_ != nullptr; }
    // A copy under `parent`, keeping the template's local placement; its components come
    // alive when `parent` is in a scene.
    Node& instantiate(Node& parent) const;

private:
    friend class PrefabLibrary;
    struct Built {
        std::unique_ptr<Node> root;
        bool beyondBounds = false;  // deeper or larger than the bounds above: nothing built
    };
    Built build(std::vector<std::string>& faults) const;
    class Prototype;
    void makePrototype() const;

    std::string path_;
    Json root_;
    PrefabLibrary* library_;
    std::vector<std::string> faults_;
    mutable std::unique_ptr<Prototype> prototype_;
    mutable bool copiedOnce_ = false;
    mutable bool prototypeTried_ = false;
};

class PrefabLibrary {
public:
    PrefabLibrary(const Assets& assets, const ComponentRegistry& registry)
        : assets_(assets), registry_(registry) {}

    // Loaded once and cached. Nothing when the file is missing, is not a node tree or its
    // copy would pass the bounds above; a fault is reported once, with the file and the JSON
    // path.
    PrefabRef load(std::string_view path);
    // Why load gave nothing for `path`: its faults, reported once to the log already.
    std::vector<std::string> refusal(std::string_view path) const;
    const ComponentRegistry& registry() const { return registry_; }
    const Assets& assets() const { return assets_; }

private:
    const Assets& assets_;
    const ComponentRegistry& registry_;
    std::unordered_map<std::string, PrefabRef> cache_;
    std::unordered_map<std::string, std::vector<std::string>> refused_;
    int loadsUnderWay_ = 0;  // templates whose trial build is loading the one asked for
};

// Copies the template under `parent`, then places it at the world point (x, y, 0).
Node& instantiateAt(const Prefab& prefab, Node& parent, Vec2 worldPoint);
// Makes the template's tree the scene's whole tree (the template's root is the scene root).
void loadScene(Scene& scene, const Prefab& prefab);

}  // namespace eng
