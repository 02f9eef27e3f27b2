/*
 * Takes prefab templates from JSON text on disk to node trees in a scene, and checks what comes
 * out. A test writes its files into a temporary directory, loads one through the library, builds
 * copies and then compares fields, references and fault messages. Health and Links are the
 * components the templates fill in, reaching from plain numbers to references held in containers.
 * Error log lines land in a list on the fixture, which tests read to prove that a load was quiet
 * or that a given fault was told. The first copy of a template is read from its JSON and later
 * ones may come from a prototype, so some tests build the same template several times.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/scene/fields.h"
#include "engine/scene/prefab.h"
#include "engine/scene/scene.h"
#include "support/temp_dir.h"
#include "support/tree_dump.h"

namespace {

using eng::Node;

// Holds one member for each kind of value a template can set: numbers, text, a list, a colour, a
// vector, and references to a node, a component and another template.
struct Health : eng::Component {
    // Must equal the "type" string in the JSON entries; the inspector prints the same name.
    static constexpr const char* kTypeName = "Health";
    int bloodMax = 100;
    float armour = 0;
    std::string title;
    std::vector<int> drops;
    eng::Color tint{};
    eng::Vec2 offset{};
    eng::Handle<Node> bar;
    eng::Handle<Health> partner;
    eng::PrefabRef spawn;
    // Left out of fields(), so a template cannot set it; only created() does.
    bool sawFieldsWhenCreated = false;

    // The names given here are the JSON keys. A key that is not visited here is reported as "has
    // no field of this name", and the visiting order is the order in which the inspector prints.
    void fields(eng::FieldVisitor& f) override {
        f("bloodMax", bloodMax);
        f("armour", armour);
        f("title", title);
        f("drops", drops);
        f("tint", tint);
        f("offset", offset);
        f("bar", bar);
        f("partner", partner);
        f("spawn", spawn);
    }
    // Tells whether the template's values were in place before this call. It works only with a
    // bloodMax other than the default: 250 gives true, while a template that leaves the field out
    // gives false.
    void created() override { sawFieldsWhenCreated = bloodMax != 100; }
};

// References held in containers, to nodes and to components.
struct Links : eng::Component {
    static constexpr const char* kTypeName = "Links";
    std::vector<eng::Handle<Node>> marks;
    // The size is fixed, so the templates below list exactly two entries for it.
    std::array<eng::Handle<Health>, 2> healths;
    eng::Handle<Node> self;

    void fields(eng::FieldVisitor& f) override {
        f("marks", marks);
        f("healths", healths);
        f("self", self);
    }
};

// Members are initialised in the order they are declared, and later ones use earlier ones: assets
// needs the path of dir, and library needs assets and registry. Keep that order when adding
// members.
class PrefabTest : public ::testing::Test {
protected:
    test::TempDir dir;
    eng::Assets assets{dir.path()};
    eng::ComponentRegistry registry;
    eng::PrefabLibrary library{assets, registry};
    eng::Scene scene;
    std::vector<std::string> errors;
    eng::log::Sink previous;

    void SetUp() override {
        // Both types have to be registered before a template that uses them is loaded, since an
        // unknown type name is a fault.
        registry.add<Health>();
        registry.add<Links>();
        // The sink keeps error lines only, so a warning does not make errors non-empty. It copies
        // each line into a string of its own, because a string_view does not own its text.
        previous = eng::log::setSink([this](eng::log::Level level, std::string_view line) {
            if (level == eng::log::Level::error) errors.emplace_back(line);
        });
    }
    // The installed sink captures this fixture, so it has to be gone before the fixture is
    // destroyed.
    void TearDown() override { eng::log::setSink(previous); }
};

TEST_F(PrefabTest, BuildsTreeWithFieldsReferencesAndNestedTemplates) {
    dir.write("prefab/bar.json", R"({"children": [{"name": "fill", "tag": "ui"}]})");
    // The bar path leads into the nested template, so it can be resolved only once the children,
    // with the copy of prefab/bar among them, exist.
    dir.write("prefab/enemy.json", R"({
      "tag": "enemy", "position": [1, 2, 5], "scale": [-1, 1],
      "components": [{"type": "Health", "bloodMax": 250, "armour": 1.5, "title": "弓兵",
                      "drops": [1, 2, 3], "tint": "#ff000080", "offset": [0.5, -1],
                      "bar": "bloodBar/fill", "partner": "", "spawn": "prefab/bar"}],
      "children": [{"template": "prefab/bar", "name": "bloodBar", "position": [0, 1.2]},
                   {"name": "hidden", "active": false}]
    })");
    eng::PrefabRef enemy = library.load("prefab/enemy");
    ASSERT_TRUE(enemy);
    EXPECT_TRUE(enemy->faults().empty());
    Node& copy = enemy->instantiate(scene.root());

    // The template gives no name, so the root takes the last part of its path: "prefab/enemy"
    // becomes "enemy".
    EXPECT_EQ(copy.name(), "enemy");
    EXPECT_EQ(copy.tag(), "enemy");
    // Two numbers were given for the scale, and z stays at 1.
    EXPECT_EQ(copy.localScale(), (eng::Vec3{-1, 1, 1}));
    Node* fill = copy.find("bloodBar/fill");
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->tag(), "ui");
    EXPECT_FALSE(copy.child("hidden")->activeInHierarchy());

    auto* h = copy.getComponent<Health>();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->sawFieldsWhenCreated);
    EXPECT_EQ(h->bloodMax, 250);
    EXPECT_FLOAT_EQ(h->armour, 1.5f);
    EXPECT_EQ(h->title, "弓兵");
    EXPECT_EQ(h->drops, (std::vector<int>{1, 2, 3}));
    // The last two hex digits of "#ff000080" are the alpha: 80 hex is 128, out of 255.
    EXPECT_FLOAT_EQ(h->tint.a, 128.0f / 255);
    EXPECT_EQ(h->bar.get(), fill);
    EXPECT_EQ(h->partner.get(), h);
    ASSERT_TRUE(h->spawn);
    EXPECT_EQ(h->spawn->path(), "prefab/bar");
    EXPECT_TRUE(errors.empty());
}

// Copies after the first are made from the template's prototype: the same tree as one read
// from the JSON, down to every member a node entry can set and a nested template's overrides.
TEST_F(PrefabTest, CopiesFromThePrototypeEqualCopiesFromJson) {
    dir.write("prefab/bar.json", R"({"tag": "ui", "rotation": 30, "components": [
        {"type": "Health", "enabled": false, "bloodMax": 7, "bar": "fill"}],
      "children": [{"name": "fill", "rect": {"anchor": [0, 1], "size": [10, 2]}}]})");
    // The entry for bloodBar lays a tag, a position, a component and a child over what prefab/bar
    // brings. Its added Links names "bloodBar", a path that starts at the enemy root and not at
    // the node holding the component, whereas "fill" inside prefab/bar starts at that template's
    // own root.
    dir.write("prefab/enemy.json", R"({
      "tag": "enemy", "position": [1, 2, 5], "scale": [-1, 2], "active": false,
      "components": [{"type": "Health", "title": "弓兵", "drops": [4, 5], "tint": [0.1, 0.2, 0.3],
                      "bar": "bloodBar/fill", "partner": "bloodBar", "spawn": "prefab/bar"},
                     {"type": "Links", "marks": ["", "bloodBar", "bloodBar/fill"],
                      "healths": ["", "bloodBar"], "self": ""}],
      "children": [{"template": "prefab/bar", "name": "bloodBar", "tag": "bar", "position": [0, 1.2],
                    "components": [{"type": "Links", "self": "bloodBar"}],
                    "children": [{"name": "extra", "rect": {"pivot": [0, 0]}}]},
                   {"name": "hidden", "active": false}]
    })");
    eng::PrefabRef enemy = library.load("prefab/enemy");
    ASSERT_TRUE(enemy);
    // One round would not do: the first build may itself come from the JSON, and only the later
    // ones put the prototype to the test.
    for (int copy = 0; copy < 3; ++copy) {
        Node fromPrototype("holder"), fromJson("holder");
        fromPrototype.addChild(enemy->build());
        fromJson.addChild(enemy->buildFromJson());
        // Under a holder every reference prints as a path through the copy's own root, so one
        // left pointing into the prototype would print differently.
        EXPECT_EQ(test::dumpTree(fromPrototype).dump(1), test::dumpTree(fromJson).dump(1)) << "copy " << copy;
    }
    // Guards the loop above, which would also pass if every build had quietly gone through the
    // JSON.
    EXPECT_TRUE(enemy->copiesFromPrototype());
    EXPECT_TRUE(errors.empty());
}

// Compares node and component addresses instead of names, since all three copies hold the same
// names and a reference into the wrong copy would look right by name.
TEST_F(PrefabTest, ReferencesInsideACopyPointIntoThatCopy) {
    dir.write("prefab/bar.json", R"({"components": [{"type": "Health", "bar": "fill", "partner": ""}],
                                     "children": [{"name": "fill"}]})");
    dir.write("prefab/enemy.json", R"({
      "components": [{"type": "Health", "bar": "bloodBar/fill", "partner": "bloodBar"},
                     {"type": "Links", "marks": ["", "bloodBar/fill"], "healths": ["bloodBar", ""], "self": ""}],
      "children": [{"template": "prefab/bar", "name": "bloodBar"}]
    })");
    eng::PrefabRef enemy = library.load("prefab/enemy");
    ASSERT_TRUE(enemy);
    // The first copy is read from the JSON, the next ones are copies of the prototype.
    Node& first = enemy->instantiate(scene.root());
    // A single copy does not bring the prototype into use; by the third it must be. What the
    // second one came from is left open.
    EXPECT_FALSE(enemy->copiesFromPrototype());
    Node& second = enemy->instantiate(scene.root());
    Node& third = enemy->instantiate(scene.root());
    ASSERT_TRUE(enemy->copiesFromPrototype());
    for (Node* copy : {&first, &second, &third}) {
        SCOPED_TRACE(copy == &first ? "first copy" : copy == &second ? "second copy" : "third copy");
        Node* bar = copy->child("bloodBar");
        Node* fill = copy->find("bloodBar/fill");
        ASSERT_TRUE(bar && fill);
        auto* outer = copy->getComponent<Health>();
        auto* inner = bar->getComponent<Health>();
        auto* links = copy->getComponent<Links>();
        ASSERT_TRUE(outer && inner && links);
        // "bloodBar/fill" from the enemy root and "fill" from the nested root have to meet at the
        // same node, which the check on inner repeats from the other side.
        EXPECT_EQ(outer->bar.get(), fill);
        EXPECT_EQ(outer->partner.get(), inner);
        EXPECT_EQ(inner->bar.get(), fill);
        EXPECT_EQ(inner->partner.get(), inner);  // "" is the nested template's own root
        ASSERT_EQ(links->marks.size(), 2u);
        EXPECT_EQ(links->marks[0].get(), copy);
        EXPECT_EQ(links->marks[1].get(), fill);
        EXPECT_EQ(links->healths[0].get(), inner);
        EXPECT_EQ(links->healths[1].get(), outer);
        EXPECT_EQ(links->self.get(), copy);
    }
    // Each copy's references die with that copy alone.
    scene.destroy(second);
    // Lets the scene run a frame with the second copy destroyed before the third is looked at.
    scene.frame(1.0f / 60);
    auto* links = third.getComponent<Links>();
    EXPECT_EQ(links->marks[1].get(), third.find("bloodBar/fill"));
    EXPECT_EQ(links->healths[0].get(), third.child("bloodBar")->getComponent<Health>());
    EXPECT_EQ(third.getComponent<Health>()->partner.get(), third.child("bloodBar")->getComponent<Health>());
}

TEST_F(PrefabTest, InstantiateAtPlacesOnTheGroundPlane) {
    dir.write("prefab/deep.json", R"({"position": [0, 0, 9]})");
    Node& parent = scene.createNode("parent");
    parent.setLocalPosition({10, 10, 3});
    // The template's own z of 9 is dropped and the parent's offset is made up for: under a parent
    // at (10, 10, 3), a world position of (1, 2, 0) means a local one of (-9, -8, -3).
    Node& n = eng::instantiateAt(*library.load("prefab/deep"), parent, {1, 2});
    EXPECT_EQ(n.parent(), &parent);
    EXPECT_EQ(n.position(), (eng::Vec3{1, 2, 0}));
}

TEST_F(PrefabTest, FaultsNameTheFileAndJsonPathOnce) {
    struct Case {
        const char* json;
        const char* fault;
    };
    // Each row pairs a template with text its report must contain. Numbers in the path are array
    // indexes from 0, so /children/1/children/0 is the first child of the second child. The match
    // is on part of the line, so a row may stop short of the full message.
    const Case cases[] = {
        {R"({"components": [{"type": "Health", "bloodMax": "many"}]})",
         "prefab/bad.json: /components/0/bloodMax: expected an integer, got a string"},
        {R"({"components": [{"type": "Health", "bloodMax": 1.5}]})",
         "prefab/bad.json: /components/0/bloodMax: expected an integer"},
        {R"({"components": [{"type": "Health", "blodMax": 3}]})",
         "prefab/bad.json: /components/0/blodMax: Health has no field of this name"},
        {R"({"components": [{"type": "Nope"}]})", "prefab/bad.json: /components/0/type: no component type \"Nope\""},
        {R"({"children": [{}, {"children": [{"positon": [1, 2]}]}]})",
         "prefab/bad.json: /children/1/children/0: unknown member \"positon\""},
        {R"({"children": [{"components": [{"type": "Health", "bar": "nowhere"}]}]})",
         "prefab/bad.json: /children/0/components/0/bar: no node at path 'nowhere'"},
        {R"({"children": [{"template": "prefab/bad"}]})",
         "prefab/bad.json: /children/0/template: template \"prefab/bad\" holds a copy of itself"},
        {R"({"children": [{"template": "prefab/absent"}]})",
         "prefab/bad.json: /children/0/template: no usable template \"prefab/absent\""},
        {R"({"position": [1]})", "prefab/bad.json: /position: expected an array of 2 to 3 numbers"},
        {R"({"rect": {"size": [1, "2"]}})", "prefab/bad.json: /rect/size: [1]: expected a number, got a string"},
        {R"([1, 2])", "prefab/bad.json: /: expected a node object"},
        {R"({"name": )", "prefab/bad.json: not valid JSON"},
    };
    for (const auto& c : cases) {
        errors.clear();
        // Every row uses the name prefab/bad, so each gets its own directory, assets and library;
        // otherwise a template loaded for an earlier row could answer for this one.
        test::TempDir fresh;
        fresh.write("prefab/bad.json", c.json);
        eng::Assets a(fresh.path());
        eng::PrefabLibrary lib(a, registry);
        eng::PrefabRef p = lib.load("prefab/bad");
        if (p) p->instantiate(scene.root());  // a second report of the same fault is held back
        lib.load("prefab/bad");
        bool found = false;
        int copies = 0;
        for (const auto& e : errors) {
            if (e.find(c.fault) != std::string::npos) {
                found = true;
                ++copies;
            }
        }
        EXPECT_TRUE(found) << c.json << "\nwanted: " << c.fault << "\ngot: " << (errors.empty() ? "" : errors[0]);
        // Together with found, this means exactly one report across both loads and the copy made
        // between them.
        EXPECT_LE(copies, 1) << c.json;
    }
}

// Hostile templates: nested past any real one, or copying each other until the copy is huge.
// The one past the bounds is refused at once with a fault naming its file, where it once
// overflowed the stack or held a battle's start for minutes.
TEST_F(PrefabTest, TemplatesPastTheNestingAndSizeBoundsAreRefused) {
    // Builds the text in loops, so the helper itself does not recurse at 20000 levels. Two levels
    // give {"children": [{"children": [{}]}]}.
    const auto nestedChildren = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += R"({"children": [)";
        text += "{}";
        for (int i = 0; i < levels; ++i) text += "]}";
        return text;
    };
    // Makes a root whose children are all copies of one template, with a comma before each child
    // but the first.
    const auto copies = [](const std::string& of, int count) {
        std::string text = R"({"children": [)";
        for (int i = 0; i < count; ++i) text += (i ? ", " : "") + std::string(R"({"template": ")") + of + "\"}";
        return text + "]}";
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // the first is loaded
        const char* fault;
    };
    // The last two rows start without files and are filled in below by index, so the order of the
    // rows matters.
    std::vector<Case> cases = {
        {"20000 levels of children", {{"prefab/deep", nestedChildren(20000)}},
         "prefab/deep.json: /children/0"},
        {"seven templates of ten copies each", {}, "the copy grows past 10000 nodes"},
        {"a chain of 40 templates", {}, "templates nest deeper than 32 levels"},
    };
    // t7 goes in first because the front file is the one loaded. t0 is one node, t1 is 1 + 10 =
    // 11, t2 is 1 + 110 = 111, and so on: t3 has 1111 and t4 already 11111, past the bound of
    // 10000. The nesting stays far below 32, so the node count alone is what stops it.
    cases[1].files.emplace_back("prefab/t7", copies("prefab/t6", 10));
    for (int i = 6; i >= 1; --i)
        cases[1].files.emplace_back("prefab/t" + std::to_string(i), copies("prefab/t" + std::to_string(i - 1), 10));
    cases[1].files.emplace_back("prefab/t0", "{}");
    // Each file is nothing but a copy of the next, c0 to c39, ending at the plain c40. No children
    // are added, so the node count stays small and only the nesting bound is met.
    for (int i = 0; i < 40; ++i)
        cases[2].files.emplace_back("prefab/c" + std::to_string(i), R"({"template": "prefab/c)" + std::to_string(i + 1) + "\"}");
    cases[2].files.emplace_back("prefab/c40", "{}");

    for (const auto& c : cases) {
        errors.clear();
        test::TempDir fresh;
        for (const auto& [path, text] : c.files) fresh.write(path + ".json", text);
        eng::Assets a(fresh.path());
        eng::PrefabLibrary lib(a, registry);
        const std::string& first = c.files.front().first;
        // Refused, or a copy without the part past the bounds.
        if (eng::PrefabRef p = lib.load(first)) {
            std::size_t nodes = 0;
            p->build()->forEach([&](Node&) { ++nodes; });
            EXPECT_LE(nodes, eng::kMaxTemplateNodes) << c.what;
        }
        // A fault may be kept with the refusal or sent to the log, so both are gathered and
        // searched as one text.
        std::string said;
        for (const auto& e : lib.refusal(first)) said += e + "\n";
        for (const auto& e : errors) said += e + "\n";
        EXPECT_NE(said.find(c.fault), std::string::npos) << c.what << "\ngot: " << said;
    }
}

TEST_F(PrefabTest, TemplatesWithinTheBoundsStillLoad) {
    std::string text = "{}";
    // Each turn wraps one more node around the text. Starting from a single node, one turn fewer
    // than the bound gives a tree exactly as deep as allowed.
    for (int i = 0; i < eng::kMaxTemplateDepth - 1; ++i) text = R"({"children": [)" + text + "]}";
    dir.write("prefab/deepest.json", text);
    std::string wide = R"({"children": [{})";
    // The root and its first child are already written, so counting starts at 2. With a bound of 4
    // the loop would add two more, making the root and three children.
    for (std::size_t i = 2; i < eng::kMaxTemplateNodes; ++i) wide += ", {}";
    dir.write("prefab/widest.json", wide + "]}");
    for (const char* path : {"prefab/deepest", "prefab/widest"}) {
        eng::PrefabRef p = library.load(path);
        ASSERT_TRUE(p) << path;
        // A template can load and still carry faults, so a non-null result is not enough here.
        EXPECT_TRUE(p->faults().empty()) << path;
    }
    std::size_t nodes = 0;
    library.load("prefab/widest")->build()->forEach([&](Node&) { ++nodes; });
    EXPECT_EQ(nodes, eng::kMaxTemplateNodes);
    EXPECT_TRUE(errors.empty());
}

TEST_F(PrefabTest, PathsThatLeaveTheAssetRootAreRefused) {
    for (const char* path : {"../secret", "/etc/passwd", "prefab/../../x", "prefab//x", "prefab\\x", ""})
        EXPECT_FALSE(library.load(path)) << path;
}

TEST_F(PrefabTest, SceneFileBecomesTheWholeTree) {
    dir.write("scene/main.json", R"({"name": "root", "components": [{"type": "Health", "bar": "startGame"}],
                                    "children": [{"name": "startGame"}, {"name": "seat"}]})");
    // The template's root becomes the scene's root instead of a child below it, which is why
    // Health is looked up on scene.root() and startGame is found without a prefix.
    eng::loadScene(scene, *library.load("scene/main"));
    ASSERT_NE(scene.find("startGame"), nullptr);
    auto* h = scene.root().getComponent<Health>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->bar.get(), scene.find("startGame"));
}

TEST_F(PrefabTest, InspectorPrintsFieldsByName) {
    auto& h = scene.createNode("unit").addComponent<Health>();
    h.bloodMax = 7;
    h.bar = scene.find("unit")->handle();
    // The ordered JSON type keeps keys as they were inserted, which the last check depends on. A
    // node reference is printed as a path, and a template reference that was not set as null.
    const eng::OrderedJson out = eng::inspectNode(*scene.find("unit"));
    EXPECT_EQ(out["path"], "unit");
    EXPECT_EQ(out["components"][0]["type"], "Health");
    const auto& fields = out["components"][0]["fields"];
    EXPECT_EQ(fields["bloodMax"], 7);
    EXPECT_EQ(fields["bar"], "unit");
    EXPECT_TRUE(fields["spawn"].is_null());
    EXPECT_EQ(fields.begin().key(), "bloodMax");  // declaration order
}

}  // namespace
