#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/scene/fields.h"
#include "engine/scene/prefab.h"
#include "engine/scene/scene.h"
#include "support/temp_dir.h"

namespace {

using eng::Node;

struct Health : eng::Component {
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
    bool sawFieldsWhenCreated = false;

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
    void created() override { sawFieldsWhenCreated = bloodMax != 100; }
};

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
        registry.add<Health>();
        previous = eng::log::setSink([this](eng::log::Level level, std::string_view line) {
            if (level == eng::log::Level::error) errors.emplace_back(line);
        });
    }
    void TearDown() override { eng::log::setSink(previous); }
};

TEST_F(PrefabTest, BuildsTreeWithFieldsReferencesAndNestedTemplates) {
    dir.write("prefab/bar.json", R"({"children": [{"name": "fill", "tag": "ui"}]})");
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

    EXPECT_EQ(copy.name(), "enemy");
    EXPECT_EQ(copy.tag(), "enemy");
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
    EXPECT_FLOAT_EQ(h->tint.a, 128.0f / 255);
    EXPECT_EQ(h->bar.get(), fill);
    EXPECT_EQ(h->partner.get(), h);
    ASSERT_TRUE(h->spawn);
    EXPECT_EQ(h->spawn->path(), "prefab/bar");
    EXPECT_TRUE(errors.empty());
}

TEST_F(PrefabTest, InstantiateAtPlacesOnTheGroundPlane) {
    dir.write("prefab/deep.json", R"({"position": [0, 0, 9]})");
    Node& parent = scene.createNode("parent");
    parent.setLocalPosition({10, 10, 3});
    Node& n = eng::instantiateAt(*library.load("prefab/deep"), parent, {1, 2});
    EXPECT_EQ(n.parent(), &parent);
    EXPECT_EQ(n.position(), (eng::Vec3{1, 2, 0}));
}

TEST_F(PrefabTest, FaultsNameTheFileAndJsonPathOnce) {
    struct Case {
        const char* json;
        const char* fault;
    };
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
        EXPECT_LE(copies, 1) << c.json;
    }
}

TEST_F(PrefabTest, PathsThatLeaveTheAssetRootAreRefused) {
    for (const char* path : {"../secret", "/etc/passwd", "prefab/../../x", "prefab//x", "prefab\\x", ""})
        EXPECT_FALSE(library.load(path)) << path;
}

TEST_F(PrefabTest, SceneFileBecomesTheWholeTree) {
    dir.write("scene/main.json", R"({"name": "root", "components": [{"type": "Health", "bar": "startGame"}],
                                    "children": [{"name": "startGame"}, {"name": "seat"}]})");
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
