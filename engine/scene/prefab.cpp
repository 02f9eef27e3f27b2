/*
 * Turns template JSON into node trees and makes repeated copies cheaper. The library parses a
 * file, caches it and builds it once on trial to gather its faults; a template's first real copy
 * is read from JSON, and later ones come from a prototype tree when one can be made. Both ways
 * create all nodes and components before setting component fields, so a field can refer to a node
 * that comes later in the tree. Most faults are reported and the rest is still built, but passing
 * the bounds on depth or size gives up the whole tree.
 */
#include "engine/scene/prefab.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/scene/scene.h"

namespace eng {
namespace {

// A member read by the builder must be listed here too, or templates that use it are reported as
// having an unknown member.
const char* const kNodeMembers[] = {"name",  "active",     "tag",      "position", "rotation",
                                    "scale", "rect",       "components", "children", "template"};
const char* const kRectMembers[] = {"anchorMin", "anchorMax",        "anchor",
                                    "pivot",     "anchoredPosition", "size"};

// The components' own members, not fields.
const std::vector<std::string>& componentMembers() {
    static const std::vector<std::string> members{"type", "enabled"};
    return members;
}

// Holds plain pointers into the tree being built and into the template's JSON, so both must stay
// alive until applyFields has run.
struct PendingFields {
    Component* component;
    const Json* values;
    Node* templateRoot;
    const std::string* file;  // lives as long as the build: a template's path
    std::string at;           // the component's JSON path
};

// One build of a template tree, nested templates included.
class Builder {
public:
    Builder(PrefabLibrary& library, std::vector<std::string>& faults)
        : library_(library), faults_(faults) {}

    // The template's own path goes on the stack first, so that a nested reference back to it is
    // seen as a cycle.
    std::unique_ptr<Node> buildTemplate(const Prefab& prefab) {
        stack_.push_back(prefab.path());
        auto root = buildNode(prefab.json(), fileOf(prefab.path()), "", nullptr,
                              baseName(prefab.path()), 0);
        stack_.pop_back();
        if (beyondBounds_) {
            // Half a tree would hide the fault; the fields of its components are never set.
            pending_.clear();
            return nullptr;
        }
        return root;
    }

    bool beyondBounds() const { return beyondBounds_; }

    // Runs after the whole tree stands. A reference is looked up from the root of the template
    // that declared the component, not from the outermost root.
    void applyFields() {
        for (const auto& p : pending_) {
            FieldContext context{p.templateRoot, &library_};
            for (const auto& err : readFields(*p.component, *p.values, context, componentMembers()))
                fault(*p.file + ": " + p.at + "/" + err);
        }
        pending_.clear();
    }

private:
    // "ui/panel" gives "panel", the name of a template's top node when its JSON sets none.
    static std::string baseName(const std::string& path) {
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    void fault(std::string text) { faults_.push_back(std::move(text)); }

    // The file named in faults, kept for the whole build (pending fields point at it).
    const std::string& fileOf(const std::string& path) {
        // Each string has its own allocation, so references handed out earlier stay valid when the
        // vector grows.
        files_.push_back(std::make_unique<std::string>(path + ".json"));
        return *files_.back();
    }

    // Once set, the flag makes each further buildNode call return at once, so the recursion
    // unwinds without adding nodes.
    void boundPassed(std::string text) {
        fault(std::move(text));
        beyondBounds_ = true;
    }

    // One more node in the copy, or the fault of a copy grown past its bounds.
    template <class Where>
    bool roomForNode(int depth, const Where& where) {
        // Depth starts at 0 for the top node, so exactly kMaxTemplateDepth levels fit.
        if (depth >= kMaxTemplateDepth) {
            boundPassed(where() + ": nodes nest deeper than " + std::to_string(kMaxTemplateDepth) +
                        " levels, nested templates included");
            return false;
        }
        // The count belongs to the Builder, so nested templates add to the same total. A node made
        // from a template is counted once, by the nested build.
        if (++nodes_ > kMaxTemplateNodes) {
            boundPassed(where() + ": the copy grows past " + std::to_string(kMaxTemplateNodes) +
                        " nodes, nested templates included");
            return false;
        }
        return true;
    }

    // Gives null for a value that is not an object, a nested template that failed, or a passed
    // bound; the caller then leaves that child out. The order of work, a node's components before
    // its children, is the one the prototype's lists follow. `at` is the JSON path inside `file`,
    // such as "/children/0/components/1".
    std::unique_ptr<Node> buildNode(const Json& j, const std::string& file, const std::string& at,
                                    Node* templateRoot, const std::string& defaultName, int depth) {
        if (beyondBounds_) return nullptr;
        // Only a fault spells out where it is.
        const auto where = [&] { return file + ": " + (at.empty() ? "/" : at); };
        if (!j.is_object()) {
            fault(where() + ": expected a node object, got " + detail::jsonTypeName(j));
            return nullptr;
        }
        for (auto it = j.begin(); it != j.end(); ++it)
            if (std::find(std::begin(kNodeMembers), std::end(kNodeMembers), it.key()) ==
                std::end(kNodeMembers))
                fault(where() + ": unknown member \"" + it.key() + "\"");

        std::unique_ptr<Node> node;
        // A node with a "template" member starts as a full copy of that template; the members,
        // components and children given here are then laid over it or added.
        if (auto t = j.find("template"); t != j.end()) {
            node = buildNested(*t, [&] { return where() + "/template"; }, depth);
            if (!node) return nullptr;
        } else {
            if (!roomForNode(depth, where)) return nullptr;
            node = std::make_unique<Node>(defaultName);
        }
        // A null templateRoot marks the top of a template. Components this file adds to a nested
        // copy use this file's root, while those from the nested file keep their own.
        Node* root = templateRoot ? templateRoot : node.get();
        applyNodeMembers(j, *node, file, at);

        if (auto cs = j.find("components"); cs != j.end()) {
            if (!cs->is_array()) {
                fault(where() + "/components: expected an array, got " + detail::jsonTypeName(*cs));
            } else {
                for (std::size_t i = 0; i < cs->size(); ++i)
                    addComponent((*cs)[i], *node, *root, file, at + "/components/" + std::to_string(i));
            }
        }
        if (auto ch = j.find("children"); ch != j.end()) {
            if (!ch->is_array()) {
                fault(where() + "/children: expected an array, got " + detail::jsonTypeName(*ch));
            } else {
                for (std::size_t i = 0; i < ch->size(); ++i) {
                    auto child = buildNode((*ch)[i], file, at + "/children/" + std::to_string(i),
                                           root, "node", depth + 1);
                    if (child) node->addChild(std::move(child));
                }
            }
        }
        return node;
    }

    template <class Where>
    std::unique_ptr<Node> buildNested(const Json& t, const Where& where, int depth) {
        if (!t.is_string()) {
            fault(where() + ": expected a template path, got " + detail::jsonTypeName(t));
            return nullptr;
        }
        const std::string path = t.get<std::string>();
        // With a holding b and b holding a, the stack is a, b when a is named again. This is an
        // ordinary fault: the node is dropped and the rest of the tree is built.
        if (std::find(stack_.begin(), stack_.end(), path) != stack_.end()) {
            fault(where() + ": template \"" + path + "\" holds a copy of itself");
            return nullptr;
        }
        // The depth check alone would miss a chain of templates whose top nodes are themselves
        // nested templates, since depth does not grow along it and no node is made until its end.
        if (stack_.size() >= static_cast<std::size_t>(kMaxTemplateDepth)) {
            boundPassed(where() + ": templates nest deeper than " +
                        std::to_string(kMaxTemplateDepth) + " levels");
            return nullptr;
        }
        // May read the nested file and run its trial build with a separate Builder; later uses
        // find it in the cache.
        PrefabRef nested = library_.load(path);
        if (!nested) {
            fault(where() + ": no usable template \"" + path + "\"");
            return nullptr;
        }
        stack_.push_back(path);
        // The nested top node takes the place of this one, so the depth stays the same. The JSON
        // path starts again at "", because faults inside now name the nested file.
        auto node = buildNode(nested->json(), fileOf(path), "", nullptr, baseName(path), depth);
        stack_.pop_back();
        return node;
    }

    // `file: at` names the object holding the member, in faults only.
    template <class T>
    void member(const Json& j, const char* name, T& out, const std::string& file, const std::string& at) {
        // An absent member leaves `out` as it was, so callers pass in the value the node already
        // has.
        auto it = j.find(name);
        if (it == j.end()) return;
        auto err = FieldCodec<T>::read(*it, out, FieldContext{});
        if (!err.empty()) fault(file + ": " + at + "/" + name + ": " + err);
    }

    // Starts from the node's present values, so on a nested copy the members not given here keep
    // what the nested template set.
    void applyNodeMembers(const Json& j, Node& n, const std::string& file, const std::string& at) {
        std::string name = n.name();
        member(j, "name", name, file, at);
        n.setName(name);
        bool active = n.activeSelf();
        member(j, "active", active, file, at);
        n.setActive(active);
        std::string tag = n.tag();
        member(j, "tag", tag, file, at);
        n.setTag(tag);
        Vec3 position = n.localPosition();
        member(j, "position", position, file, at);
        n.setLocalPosition(position);
        float rotation = n.localRotation();
        member(j, "rotation", rotation, file, at);
        n.setLocalRotation(rotation);
        if (auto s = j.find("scale"); s != j.end()) {
            // Unlike the other members, a given scale starts from 1 rather than from the node's
            // present scale.
            Vec3 scale{1, 1, 1};
            member(j, "scale", scale, file, at);
            if (s->is_array() && s->size() == 2) scale.z = 1;  // a 2D scale leaves depth alone
            n.setLocalScale(scale);
        }
        if (auto r = j.find("rect"); r != j.end()) applyRect(*r, n, file, at + "/rect");
    }

    void applyRect(const Json& r, Node& n, const std::string& file, const std::string& at) {
        const std::string where = file + ": " + at;
        if (!r.is_object()) {
            fault(where + ": expected an object, got " + detail::jsonTypeName(r));
            return;
        }
        for (auto it = r.begin(); it != r.end(); ++it)
            if (std::find(std::begin(kRectMembers), std::end(kRectMembers), it.key()) ==
                std::end(kRectMembers))
                fault(where + ": unknown member \"" + it.key() + "\"");
        // Over a nested template that has a rectangle, only the members named here change.
        RectLayout l = n.hasRect() ? n.rect() : RectLayout{};
        Vec2 anchor = l.anchorMin;
        // The shorthand is read before the two it stands for, so a specific one wins: "anchor" [0,
        // 0] with "anchorMax" [1, 1] stretches from corner to corner.
        if (r.contains("anchor")) {
            member(r, "anchor", anchor, file, at);
            l.anchorMin = l.anchorMax = anchor;
        }
        member(r, "anchorMin", l.anchorMin, file, at);
        member(r, "anchorMax", l.anchorMax, file, at);
        member(r, "pivot", l.pivot, file, at);
        member(r, "anchoredPosition", l.anchoredPosition, file, at);
        member(r, "size", l.size, file, at);
        n.setRect(l);
    }

    // A component with a bad or unknown type is left out and its neighbours are still added. A bad
    // "enabled" value is reported, but the component stays.
    void addComponent(const Json& c, Node& n, Node& root, const std::string& file,
                      const std::string& at) {
        const auto where = [&] { return file + ": " + at; };
        if (!c.is_object()) {
            fault(where() + ": expected a component object, got " + detail::jsonTypeName(c));
            return;
        }
        auto type = c.find("type");
        if (type == c.end() || !type->is_string()) {
            fault(where() + "/type: expected the component's type name");
            return;
        }
        auto component = library_.registry().create(type->get<std::string>());
        if (!component) {
            fault(where() + "/type: no component type \"" + type->get<std::string>() + "\"");
            return;
        }
        if (auto e = c.find("enabled"); e != c.end()) {
            if (e->is_boolean())
                component->setEnabled(e->get<bool>());
            else
                fault(where() + "/enabled: " + detail::expected("a boolean", *e));
        }
        // The node is not in a scene yet, so created() does not run here. It comes when the
        // finished tree is attached, after the fields have been set.
        Component& ref = n.addComponent(std::move(component));
        pending_.push_back(PendingFields{&ref, &c, &root, &file, at});
    }

    PrefabLibrary& library_;
    std::vector<std::string>& faults_;
    std::vector<PendingFields> pending_;
    std::vector<std::string> stack_;
    std::vector<std::unique_ptr<std::string>> files_;
    std::size_t nodes_ = 0;
    bool beyondBounds_ = false;
};

}  // namespace

// A template's tree built once from its JSON, and the lists a copy of it is made from: its
// nodes and components in the order a copy makes them (a node, its components, then its
// children), each component's fields, and where each object stands in those lists.
class Prefab::Prototype {
public:
    // Needs a non-null root. The lists point into the tree, which is kept unchanged for as long as
    // the prototype lives.
    Prototype(std::unique_ptr<Node> root, std::vector<std::string> faults,
              const ComponentRegistry& registry)
        : root_(std::move(root)), faults_(std::move(faults)) {
        list(*root_, registry);
    }

    // A copy of the tree, or nothing when a field could not be copied.
    std::unique_ptr<Node> copy() const {
        // Two passes: the first makes all nodes and components, the second copies fields, when
        // each original can be matched to its copy. Position i means the same component in
        // components_, fields_ and made.components.
        Copy made(*this);
        auto root = copyNode(*root_, made);
        if (!root) return nullptr;
        for (std::size_t i = 0; i < components_.size(); ++i)
            if (!copyFields(*made.components[i], fields_[i], made)) return nullptr;
        return root;
    }

    const std::vector<std::string>& faults() const { return faults_; }

private:
    // The copy's nodes and components, in the order of the prototype's lists.
    struct Copy final : FieldRemap {
        explicit Copy(const Prototype& p) : prototype(p) {
            nodes.reserve(p.nodes_);
            components.reserve(p.components_.size());
        }
        // Original and copy share a number: the node listed fourth maps to nodes[3]. Null means
        // the original lies outside the template's tree.
        Node* node(const Node& original) const override {
            const auto it = prototype.nodeIndex_.find(&original);
            return it == prototype.nodeIndex_.end() ? nullptr : nodes[it->second];
        }
        Component* component(const Component& original) const override {
            const auto it = prototype.componentIndex_.find(&original);
            return it == prototype.componentIndex_.end() ? nullptr : components[it->second];
        }
        const Prototype& prototype;
        std::vector<Node*> nodes;
        std::vector<Component*> components;
    };

    // Numbers nodes parent first: a root with children a and c, where a holds b, gives root 0, a
    // 1, b 2, c 3. copyNode must walk in the same order or fields would land on the wrong
    // components.
    void list(Node& n, const ComponentRegistry& registry) {
        nodeIndex_.emplace(&n, nodes_++);
        for (const auto& c : n.components()) {
            componentIndex_.emplace(c.get(), components_.size());
            components_.push_back(c.get());
            // May be null when the type is not registered; copyNode then gives up the copy.
            types_.push_back(registry.find(c->typeName()));
            fields_.push_back(listFields(*c));
        }
        for (const auto& child : n.children()) list(*child, registry);
    }

    // What a build from JSON sets on a node, set from the prototype's node the same way.
    std::unique_ptr<Node> copyNode(const Node& from, Copy& made) const {
        auto node = std::make_unique<Node>(from.name());
        // Recorded before the children are copied, to match the numbering in list().
        made.nodes.push_back(node.get());
        node->setActive(from.activeSelf());
        node->setTag(from.tag());
        node->setLocalPosition(from.localPosition());
        node->setLocalRotation(from.localRotation());
        node->setLocalScale(from.localScale());
        if (from.hasRect()) node->setRect(from.rect());
        for (const auto& c : from.components()) {
            // Its type as listed with the prototype: no look-up by name per copy.
            const ComponentRegistry::Entry* type = types_[made.components.size()];
            if (!type) return nullptr;  // the type's registration went away
            auto component = ComponentRegistry::create(*type);
            component->setEnabled(c->enabled());
            // The push also moves made.components.size() on to the next component's entry in
            // types_.
            made.components.push_back(&node->addComponent(std::move(component)));
        }
        for (const auto& child : from.children()) {
            auto copied = copyNode(*child, made);
            // The part copied so far is freed with its owning pointers, and the caller goes back
            // to JSON.
            if (!copied) return nullptr;
            node->addChild(std::move(copied));
        }
        return node;
    }

    std::unique_ptr<Node> root_;
    std::vector<std::string> faults_;
    std::size_t nodes_ = 0;
    std::vector<Component*> components_;
    std::vector<const ComponentRegistry::Entry*> types_;  // by component
    std::vector<std::vector<NamedField>> fields_;
    std::unordered_map<const Node*, std::size_t> nodeIndex_;
    std::unordered_map<const Component*, std::size_t> componentIndex_;
};

// Keeps a plain pointer to the library, which must outlive the template.
Prefab::Prefab(std::string path, Json root, PrefabLibrary& library)
    : path_(std::move(path)), root_(std::move(root)), library_(&library) {}

// Defined here because Prototype is a complete type only in this file.
Prefab::~Prefab() = default;

Prefab::Built Prefab::build(std::vector<std::string>& faults) const {
    Builder builder(*library_, faults);
    auto root = builder.buildTemplate(*this);
    // Runs while `root` still owns the tree the pending fields point into. Past the bounds there
    // is nothing pending and the root is null.
    builder.applyFields();
    return {std::move(root), builder.beyondBounds()};
}

// Gives a node in any case: when the build yields none, an empty one named after the template's
// path, so callers need no null check.
std::unique_ptr<Node> Prefab::buildFromJson() const {
    std::vector<std::string> faults;
    auto root = build(faults).root;
    for (const auto& f : faults) log::once(log::Level::error, f);
    if (!root) root = std::make_unique<Node>(path_);
    return root;
}

void Prefab::makePrototype() const {
    // Set before the attempt, so a template that yields no tree is not tried again at each build.
    prototypeTried_ = true;
    std::vector<std::string> faults;
    auto root = build(faults).root;
    if (!root) return;  // nothing to copy: each build gives the empty node
    prototype_ =
        std::make_unique<Prototype>(std::move(root), std::move(faults), library_->registry());
}

// The first call reads the JSON, the second makes the prototype and copies it, and later calls
// copy it again. After a failed copy prototypeTried_ stays set, so the template is read from JSON
// from then on. The trial build in load uses the other overload and does not count as a copy.
std::unique_ptr<Node> Prefab::build() const {
    // A template copied once (the scene, most panels) is only ever read from its JSON; from
    // its second copy on, the prototype pays for itself.
    if (!copiedOnce_) {
        copiedOnce_ = true;
        return buildFromJson();
    }
    if (!prototypeTried_) makePrototype();
    if (prototype_) {
        // Faults as a build from JSON reports them (once: they were at load already).
        for (const auto& f : prototype_->faults()) log::once(log::Level::error, f);
        if (auto root = prototype_->copy()) return root;
        // A field it cannot copy (a reference out of the tree): the template is left to its JSON.
        prototype_.reset();
    }
    return buildFromJson();
}

// The tree is complete before it joins the parent, so in a live scene created() sees fields
// already set.
Node& Prefab::instantiate(Node& parent) const { return parent.addChild(build()); }

// A path is either cached, refused or new. Refusals are remembered with their reasons, so a bad
// template is not read again at each request; the caller gets null.
PrefabRef PrefabLibrary::load(std::string_view path) {
    const std::string key(path);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    if (refused_.count(key)) return nullptr;
    auto fail = [&](const std::string& why) {
        log::once(log::Level::error, why);
        refused_[key] = {why};
        return PrefabRef();
    };
    if (!Assets::isSafePath(key)) return fail("template path \"" + key + "\" is not allowed");
    auto text = assets_.readText(key, ".json");
    if (!text) return fail("no template file " + key + ".json");
    // With exceptions turned off, bad JSON comes back as a discarded value, tested on the next
    // line.
    Json json = Json::parse(*text, nullptr, false);
    if (json.is_discarded()) return fail(key + ".json: not valid JSON");
    if (!json.is_object()) return fail(key + ".json: /: expected a node object");
    // Each template's trial build loads the templates it holds: a chain of them must end.
    if (loadsUnderWay_ >= kMaxTemplateDepth)
        return fail(key + ".json: templates nest deeper than " +
                    std::to_string(kMaxTemplateDepth) + " levels");
    auto prefab = std::make_shared<Prefab>(key, std::move(json), *this);
    // Cached before the trial build, so a template that holds itself is caught as a cycle.
    cache_[key] = prefab;
    // The count covers only the trial build, where load calls itself for nested templates. If a
    // holds b and b holds a, the trial of a loads b, whose own trial takes a from the cache and
    // then meets b on its stack.
    ++loadsUnderWay_;
    // The trial tree is thrown away at once; its faults stay with the template. Faults that pass
    // no bound do not refuse it, and it is returned for use.
    const bool beyondBounds = prefab->build(prefab->faults_).beyondBounds;
    --loadsUnderWay_;
    for (const auto& f : prefab->faults_) log::once(log::Level::error, f);
    if (beyondBounds) {
        // Every copy would pass the bounds again: the template is as good as missing.
        cache_.erase(key);
        // The local pointer keeps the template alive after it leaves the cache, so its faults can
        // still be read here.
        refused_[key] = prefab->faults_;
        return nullptr;
    }
    return prefab;
}

// Empty both for a path that was accepted and for one that was never asked for.
std::vector<std::string> PrefabLibrary::refusal(std::string_view path) const {
    const auto it = refused_.find(std::string(path));
    return it == refused_.end() ? std::vector<std::string>() : it->second;
}

Node& instantiateAt(const Prefab& prefab, Node& parent, Vec2 worldPoint) {
    Node& n = prefab.instantiate(parent);
    // Set after joining the parent, because a world point can be turned into a local one only
    // through the parent's matrix. In a live scene, created() has therefore already run at the
    // template's own position.
    n.setPosition({worldPoint.x, worldPoint.y, 0});
    return n;
}

void loadScene(Scene& scene, const Prefab& prefab) {
    // build() does not return null, so the scene gets a root even when the template could not be
    // built.
    auto root = prefab.build();
    scene.adoptRoot(std::move(root));
}

}  // namespace eng
