/*
 * Builds small node trees in a scene, edits them, drives them with fixed frames of 1/60 second and
 * checks what the tree, the handles and the components report. Much of the evidence is a journal:
 * recorder components append "label:event" lines to one shared list, which a test clears just
 * before the step it examines and then compares whole, so a missing, extra or misplaced call fails
 * alike. Several tests run a table of edits against one scene, where each row starts from the
 * state the row before it left. Others compare a remembered answer with one worked out afresh. The
 * last test needs no scene and checks the layout of rectangles alone.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/found_in_children.h"
#include "engine/scene/scene.h"
#include "support/recorder.h"

namespace {

using eng::Node;
using eng::Scene;
using eng::Vec3;
using test::Journal;
using test::Recorder;

// GoogleTest constructs a new fixture for each test, so no nodes, services or journal entries
// carry over from one test to the next.
class SceneTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order of declaration, so this one has to stay above the
    // scene.
    Journal journal;  // outlives the scene, whose teardown still writes to it
    Scene scene{7};

    // Adds a recorder that writes to the shared journal. It empties the whole journal, including
    // entries of recorders made earlier, so a test makes its recorders before the steps it wants
    // on record.
    Recorder& recorder(Node& n, const std::string& label) {
        auto& r = n.addComponent<Recorder>();
        r.journal = &journal;
        r.label = label;
        journal.clear();  // created() ran before the journal was attached
        return r;
    }
};

// A path is matched name by name from the scene's top level, and each part must be a direct child
// of the one before. An empty part matches nothing, which rules out doubled, leading and trailing
// slashes, while a wholly empty path gives a node whose own path is empty.
TEST_F(SceneTest, FindsNodesByNameAndPath) {
    Node& boss = scene.createNode("boss");
    Node& container = boss.createChild("container");
    container.createChild("bar");
    scene.createNode("other").createChild("container");

    struct Case {
        const char* path;
        const char* expected;  // path() of the node found, nullptr for none
    };
    const Case cases[] = {
        {"boss", "boss"},
        {"boss/container", "boss/container"},
        {"boss/container/bar", "boss/container/bar"},
        {"other/container", "other/container"},
        {"", ""},
        {"boss/missing", nullptr},
        {"missing/container", nullptr},
        {"boss//container", nullptr},
        {"boss/", nullptr},
        {"/boss", nullptr},
        {"container", nullptr},  // only direct children, not a deep search
    };
    for (const auto& c : cases) {
        Node* found = scene.find(c.path);
        if (c.expected == nullptr) {
            EXPECT_EQ(found, nullptr) << c.path;
        } else {
            // The fatal form is needed here: it leaves the test on a null result, before the next
            // line would dereference it.
            ASSERT_NE(found, nullptr) << c.path;
            EXPECT_EQ(found->path(), c.expected) << c.path;
        }
    }
    // A search from a node takes the path relative to that node, so its own name is not part of
    // it.
    EXPECT_EQ(boss.find("container/bar"), container.child("bar"));
}

// Destroying a node only marks it: it can still be found until the frame's clean-up. That clean-up
// takes the whole subtree, so handles to the node, its child and the child's component all turn
// empty together.
TEST_F(SceneTest, DestroyIsDeferredAndHandlesTurnEmpty) {
    Node& unit = scene.createNode("unit");
    Node& anchor = unit.createChild("anchor");
    Recorder& r = recorder(anchor, "anchor");
    eng::Handle<Node> unitHandle = unit.handle();
    eng::Handle<Node> anchorHandle = anchor.handle();
    eng::Handle<Recorder> recorderHandle = r.handleAs<Recorder>();

    scene.destroy(unit);
    // Still there for the rest of the frame.
    EXPECT_TRUE(unitHandle);
    EXPECT_EQ(scene.find("unit"), &unit);
    EXPECT_TRUE(unit.destroyPending());

    scene.frame(1.0f / 60);
    EXPECT_FALSE(unitHandle);
    EXPECT_FALSE(anchorHandle);
    EXPECT_FALSE(recorderHandle);
    EXPECT_EQ(scene.find("unit"), nullptr);
    EXPECT_EQ(scene.root().childCount(), 0u);
    // It still got its frame, then its last calls, in order.
    const Journal expected = {"anchor:start", "anchor:update", "anchor:disable", "anchor:destroyed"};
    EXPECT_EQ(journal, expected);
}

TEST_F(SceneTest, DestroyTwiceAndDestroyFromDestroyedHook) {
    // Asks for another node's destruction while the clean-up is already running. The clean-up
    // therefore has to go on until no requests are left, not just work through those it began
    // with.
    struct Chain : eng::Component {
        eng::Handle<Node> next;
        void destroyed() override {
            if (Node* n = next.get()) scene().destroy(*n);
        }
    };
    Node& a = scene.createNode("a");
    Node& b = scene.createNode("b");
    a.addComponent<Chain>().next = b.handle();
    auto hb = b.handle();
    scene.destroy(a);
    // A second request for the same node must change nothing; the node is still alive here,
    // because no frame has run since the first.
    scene.destroy(a);
    scene.frame(1.0f / 60);
    EXPECT_FALSE(hb);  // destroyed in the same frame's clean-up
    EXPECT_EQ(scene.root().childCount(), 0u);
}

// A component is live only while its own switch and the activity of its node and all the node's
// ancestors are on. The journal shows a change of that combined state at once, whereas start waits
// for the first frame in which the component is live and happens once.
TEST_F(SceneTest, LifecycleFollowsActivity) {
    Node& parent = scene.createNode("parent");
    Node& child = parent.createChild("child");
    Recorder& r = recorder(child, "c");

    parent.setActive(false);
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(child.activeSelf());
    test::runFrames(scene, 2);  // no start, no update while inactive
    parent.setActive(true);
    scene.frame(1.0f / 60);
    r.setEnabled(false);
    scene.frame(1.0f / 60);
    r.setEnabled(true);
    child.setActive(false);  // disabled component on a re-enabled node: nothing
    // The node is inactive by now, so the combined state stays off whichever way the component's
    // own switch is turned. The last "c:disable" comes from deactivating the node.
    r.setEnabled(false);
    r.setEnabled(true);

    const Journal expected = {"c:disable", "c:enable", "c:start", "c:update", "c:disable", "c:enable", "c:disable"};
    EXPECT_EQ(journal, expected);
}

// Both recorders enter the frame unstarted. Running each one's start and update together would
// give a:start, a:update, b:start; the expected order lets an update rely on every other newcomer
// of that frame having started.
TEST_F(SceneTest, AllStartsOfAFrameComeBeforeItsUpdates) {
    Recorder& a = recorder(scene.createNode("a"), "a");
    Journal* j = &journal;
    Recorder& b = scene.createNode("b").addComponent<Recorder>();
    b.journal = j;
    b.label = "b";
    journal.clear();
    (void)a;
    scene.frame(1.0f / 60);
    const Journal expected = {"a:start", "b:start", "a:update", "b:update"};
    EXPECT_EQ(journal, expected);
}

TEST_F(SceneTest, WorldTransformComposesAndInverts) {
    Node& parent = scene.createNode("parent");
    parent.setLocalPosition({10, 5, 1});
    parent.setLocalRotation(90);
    parent.setLocalScale({2, -1, 1});  // flipped on y
    Node& child = parent.createChild("child");
    child.setLocalPosition({1, 1, 2});

    // Scale then rotate: (1,1) -> (2,-1) -> rotated 90 degrees -> (1, 2), then moved.
    const Vec3 p = child.position();
    EXPECT_NEAR(p.x, 11, 1e-5);
    EXPECT_NEAR(p.y, 7, 1e-5);
    EXPECT_FLOAT_EQ(p.z, 3);

    // Setting a world position has to solve for the local one through the parent. The offset from
    // the parent is (-10,-5); turned back by 90 degrees it is (-5,10), and divided by the scale
    // (2,-1) it becomes (-2.5,-10).
    child.setPosition({0, 0, 0});
    EXPECT_NEAR(child.position().x, 0, 1e-5);
    EXPECT_NEAR(child.position().y, 0, 1e-5);
    EXPECT_FLOAT_EQ(child.position().z, 0);

    // Moving the parent moves the child (cached world transforms are refreshed).
    parent.setLocalPosition({0, 0, 0});
    // The local position found above is unchanged, so with the parent at the origin only the
    // turned and scaled offset is left, which is (-10,-5).
    EXPECT_NEAR(child.position().x, -10, 1e-4);
    EXPECT_NEAR(child.position().y, -5, 1e-4);
}

TEST_F(SceneTest, WorldMatrixIsTheComposedTransformAfterEveryEdit) {
    // A node keeps its rotation's sine and cosine between edits: whatever was edited, the
    // cached matrix must be, bit for bit, the one composed afresh from the local transforms.
    Node& parent = scene.createNode("parent");
    Node& child = parent.createChild("child");
    // Works out the expected matrix without touching any cache: it collects the nodes from this
    // one up to the root, then multiplies from the root down. The grouping matters, because float
    // multiplication is not associative and another grouping could differ in the last bits.
    const auto composed = [](const Node& n) {
        eng::Affine2 m{};
        std::vector<const Node*> chain;
        for (const Node* at = &n; at; at = at->parent()) chain.push_back(at);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Node& k = **it;
            const eng::Affine2 local = eng::Affine2::trs(k.localPosition().xy(), k.localRotation(),
                                                         {k.localScale().x, k.localScale().y});
            // The topmost node's matrix is taken as it is, so the initial value of m never becomes
            // a factor in the result.
            m = k.parent() ? m * local : local;
        }
        return m;
    };
    // Compares bit patterns instead of floats, because 0.0f == -0.0f is true and would hide a
    // difference in sign.
    const auto bits = [](const eng::Affine2& m) {
        return std::vector<std::uint32_t>{std::bit_cast<std::uint32_t>(m.a), std::bit_cast<std::uint32_t>(m.b),
                                          std::bit_cast<std::uint32_t>(m.c), std::bit_cast<std::uint32_t>(m.d),
                                          std::bit_cast<std::uint32_t>(m.tx), std::bit_cast<std::uint32_t>(m.ty)};
    };
    struct Edit {
        const char* what;
        std::function<void()> apply;
    };
    // The edits add up, so later rows run on a child that has already been moved, turned and
    // scaled. The zero and minus zero turns are separate rows because their bits differ although
    // they compare equal.
    const std::vector<Edit> edits = {
        {"moved", [&] { child.setLocalPosition({1.5f, -2, 0}); }},
        {"turned", [&] { child.setLocalRotation(37); }},
        {"moved while turned", [&] { child.setLocalPosition({-3, 0.25f, 0}); }},
        {"turned back to none", [&] { child.setLocalRotation(0); }},
        {"turned to minus zero", [&] { child.setLocalRotation(-0.0f); }},
        {"turned by the parent", [&] { parent.setLocalRotation(-120); }},
        {"the same turn again", [&] { child.setLocalRotation(-0.0f); }},
        {"scaled and flipped", [&] { child.setLocalScale({-2, 0.5f, 1}); }},
        {"turned a whole turn", [&] { child.setLocalRotation(360); }},
        {"set by world rotation", [&] { child.setRotation(15); }},
    };
    for (const Edit& e : edits) {
        e.apply();
        // Reading both matrices after each edit also fills the caches again, so the next edit has
        // a remembered value that it must invalidate.
        EXPECT_EQ(bits(child.worldMatrix()), bits(composed(child))) << e.what;
        EXPECT_EQ(bits(parent.worldMatrix()), bits(composed(parent))) << e.what;
    }
}

TEST_F(SceneTest, ReparentKeepsLocalOrWorldPlacement) {
    Node& a = scene.createNode("a");
    a.setLocalPosition({5, 0, 0});
    Node& b = scene.createNode("b");
    b.setLocalPosition({0, 3, 0});
    Node& item = a.createChild("item");
    item.setLocalPosition({1, 0, 0});

    // With true the world position (6,0) is kept, so under b at (0,3) the local position becomes
    // (6,-3).
    item.setParent(b, true);
    EXPECT_EQ(item.parent(), &b);
    EXPECT_NEAR(item.position().x, 6, 1e-5);
    EXPECT_NEAR(item.position().y, 0, 1e-5);

    // With false the local position (6,-3) is kept instead, so under a at (5,0) the item jumps to
    // x = 11 in the world.
    item.setParent(a, false);
    EXPECT_EQ(item.localPosition(), (Vec3{6, -3, 0}));
    EXPECT_NEAR(item.position().x, 11, 1e-5);

    // A node cannot move under its own descendant.
    a.setParent(item);
    EXPECT_EQ(a.parent(), &scene.root());
}

TEST_F(SceneTest, ComponentLookupsWalkChildrenAndParents) {
    struct Marker : eng::Component {};
    Node& top = scene.createNode("top");
    Node& mid = top.createChild("mid");
    Node& leaf = mid.createChild("leaf");
    Marker& onLeaf = leaf.addComponent<Marker>();
    Marker& onMid = mid.addComponent<Marker>();

    // The downward search meets mid before leaf, so the nearer marker wins. The upward search
    // begins with the node itself, which is why leaf finds its own.
    EXPECT_EQ(top.getComponentInChildren<Marker>(), &onMid);
    EXPECT_EQ(leaf.getComponentInParent<Marker>(), &onLeaf);
    EXPECT_EQ(top.getComponentsInChildren<Marker>().size(), 2u);
    mid.setActive(false);
    // An inactive node hides everything below it as well: leaf has a marker and was not switched
    // off itself, yet it is skipped. Passing true lets the search enter inactive branches.
    EXPECT_EQ(top.getComponentInChildren<Marker>(), nullptr);
    EXPECT_EQ(top.getComponentInChildren<Marker>(true), &onMid);
    EXPECT_EQ(top.getComponent<Marker>(), nullptr);
}

// A kept search answers as a fresh one after every kind of edit of the subtree, also the ones
// that put another marker first in the walk's order or take the found one away.
TEST_F(SceneTest, AKeptSearchOfTheChildrenAnswersAsAFreshOne) {
    struct Marker : eng::Component {};
    Node& unit = scene.createNode("unit");
    Node& figure = unit.createChild("figure");
    Node& other = scene.createNode("other");
    Node& elsewhere = other.createChild("elsewhere");
    elsewhere.addComponent<Marker>();
    Marker* last = &figure.createChild("deep").addComponent<Marker>();
    struct Edit {
        const char* what;
        std::function<void()> apply;
    };
    // The order of the rows matters. Removing the unit's marker relies on the row before having
    // stored it in last, and moving the subtree out needs it to have been moved in.
    const std::vector<Edit> edits = {
        {"nothing", [] {}},
        {"an earlier child with a marker",
         [&] {
             Node& early = unit.createChild("early");
             last = &early.addComponent<Marker>();
             early.setSiblingIndex(0);
         }},
        {"the figure put first", [&] { figure.setSiblingIndex(0); }},
        {"a marker on the unit itself", [&] { last = &unit.addComponent<Marker>(); }},
        {"the unit's marker removed at once", [&] { unit.removeComponent(*last); }},
        {"a subtree with a marker moved in first",
         [&] {
             elsewhere.setParent(unit);
             elsewhere.setSiblingIndex(0);
         }},
        {"that subtree moved out again", [&] { elsewhere.setParent(other); }},
        {"a marker far down a new branch",
         [&] { unit.createChild("a").createChild("b").createChild("c").addComponent<Marker>(); }},
        {"the first child destroyed", [&] { scene.destroy(*unit.child(std::size_t{0})); }},
        {"every child destroyed",
         [&] {
             // Destruction is deferred, so the child count drops only when a frame runs. Without
             // the frame inside the loop the same first child would be asked for again and again
             // and the loop would never end.
             while (unit.childCount() > 0) {
                 scene.destroy(*unit.child(std::size_t{0}));
                 scene.frame(1.0f / 60);
             }
         }},
        {"a child with a marker built outside the scene",
         [&] {
             auto sub = std::make_unique<Node>("sub");
             sub->addComponent<Marker>();
             unit.addChild(std::move(sub));
         }},
    };
    eng::FoundInChildren<Marker> kept;
    // Asked once before any edit, so that there is already a remembered answer which the edits can
    // make wrong.
    EXPECT_EQ(kept.in(unit), unit.getComponentInChildren<Marker>(true));
    for (const Edit& e : edits) {
        e.apply();
        EXPECT_EQ(kept.in(unit), unit.getComponentInChildren<Marker>(true)) << e.what;
        scene.frame(1.0f / 60);  // destroyed nodes leave the tree
        // The second check matters for destroyed nodes, which still count right after the edit.
        // When the first child is destroyed, that is the figure: the answer is the marker below it
        // at first, and the one on the early child after the frame.
        EXPECT_EQ(kept.in(unit), unit.getComponentInChildren<Marker>(true))
            << e.what << ", a frame on";
    }
}

TEST_F(SceneTest, AComponentDeletedAtOnceDuringUpdatesGetsNoMoreCalls) {
    // Its update removes the recorders further on at once and adds new ones in their place
    // (the allocator may well put them where the old ones were).
    struct Remover : eng::Component {
        std::vector<Node*> victims;
        Journal* journal = nullptr;
        // The remover's node comes first in the tree, so this runs while the recorders on b and c
        // are still due for their update in the same frame.
        void update() override {
            for (Node* n : victims) {
                while (!n->components().empty()) n->removeComponent(*n->components().front());
                auto& fresh = n->addComponent<Recorder>();
                fresh.journal = journal;
                fresh.label = "new-" + n->name();
            }
            // Emptied so that the swap happens once; otherwise the next frame would remove the new
            // recorders as well.
            victims.clear();
        }
    };
    Node& first = scene.createNode("first");
    Node& b = scene.createNode("b");
    Node& c = scene.createNode("c");
    recorder(b, "b");
    recorder(c, "c");
    scene.frame(1.0f / 60);
    auto& remover = first.addComponent<Remover>();
    remover.journal = &journal;
    scene.frame(1.0f / 60);  // the remover starts, nothing to remove yet
    remover.victims = {&b, &c};
    journal.clear();
    scene.frame(1.0f / 60);
    // The removed ones said goodbye and got no update; the new ones wait for the next frame
    // (they were enabled before their journal was set).
    const Journal removed = {"b:disable", "b:destroyed", "c:disable", "c:destroyed"};
    // Removing a component at once makes both its last calls on the spot, so b's pair is complete
    // before c's begins.
    EXPECT_EQ(journal, removed);
    journal.clear();
    scene.frame(1.0f / 60);
    const Journal next = {"new-b:start", "new-c:start", "new-b:update", "new-c:update"};
    EXPECT_EQ(journal, next);
}

// The updates of a frame follow a depth-first walk of the tree, whatever was added, moved or
// reordered since the last frame (the scene keeps that list between frames).
TEST_F(SceneTest, UpdatesFollowTheTreeOrderAfterEveryKindOfEdit) {
    struct StartOnly : eng::Component {
        int starts = 0;
        void start() override { ++starts; }
    };
    Node& a = scene.createNode("a");
    Node& b = scene.createNode("b");
    Node& a1 = a.createChild("a1");
    recorder(a, "a");
    recorder(b, "b");
    recorder(a1, "a1");
    auto& startOnly = b.addComponent<StartOnly>();
    const auto label = [this](Node& n, const std::string& l) {
        auto& r = n.addComponent<Recorder>();
        r.journal = &journal;
        r.label = l;
    };
    struct Edit {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Edit> edits = {
        {"a child under an earlier parent", [&] { label(a.createChild("a2"), "a2"); }},
        {"a component on a node with children", [&] { label(a, "a-second"); }},
        {"a subtree built outside the scene", [&] {
             auto sub = std::make_unique<Node>("sub");
             label(*sub, "sub");
             label(sub->createChild("sub1"), "sub1");
             a1.addChild(std::move(sub));
         }},
        {"a node moved under another parent", [&] { a1.setParent(b); }},
        {"a node put first among its siblings", [&] { b.setSiblingIndex(0); }},
        {"a deep child on the first node", [&] { label(b.createChild("b1").createChild("b11"), "b11"); }},
        {"newcomers of one frame joining in four runs against the tree order", [&] {
             // The top level now reads b, a, c. Against that order the six newcomers form the runs
             // c; b-second, a3; b2, c1; a-third, since each new run begins with one that belongs
             // before its predecessor.
             Node& c = scene.createNode("c");
             label(c, "c");
             label(b, "b-second");
             label(a.createChild("a3"), "a3");
             label(b.createChild("b2"), "b2");
             label(c.createChild("c1"), "c1");
             label(a, "a-third");
         }},
    };
    for (const Edit& e : edits) {
        e.apply();
        scene.frame(1.0f / 60);  // the newcomers start
        Journal expected;
        scene.root().forEach(
            [&](Node& n) {
                // A node may carry several recorders, and they are expected in the order
                // getComponents lists them.
                for (auto* r : n.getComponents<Recorder>()) expected.push_back(r->label + ":update");
            },
            false);
        journal.clear();
        scene.frame(1.0f / 60);
        EXPECT_EQ(journal, expected) << e.what;
    }
    EXPECT_EQ(startOnly.starts, 1);  // a component without an update of its own still starts once
}

TEST_F(SceneTest, WhatIsAddedOrActivatedDuringTheUpdatesWaitsForTheNextFrame) {
    struct Spawner : eng::Component {
        Node* wake = nullptr;
        std::function<void()> spawn;
        void update() override {
            // The sleeper comes later in the tree than this component, so the walk has not reached
            // it yet. It must still be left out of the current frame.
            if (wake) wake->setActive(true);
            if (spawn) spawn();
            wake = nullptr;
            spawn = nullptr;
        }
    };
    Node& first = scene.createNode("first");
    Node& sleeper = scene.createNode("sleeper");
    recorder(sleeper, "sleeper");
    // Switched off before any frame has run, so the sleeper has not started yet; that is why its
    // start shows up only after it is woken.
    sleeper.setActive(false);
    auto& spawner = first.addComponent<Spawner>();
    scene.frame(1.0f / 60);
    spawner.wake = &sleeper;
    spawner.spawn = [&] {
        auto& late = scene.createNode("late").addComponent<Recorder>();
        late.journal = &journal;  // after its enable, which is not what this test looks at
        late.label = "late";
    };
    journal.clear();
    scene.frame(1.0f / 60);
    EXPECT_EQ(journal, (Journal{"sleeper:enable"}));
    journal.clear();
    scene.frame(1.0f / 60);
    EXPECT_EQ(journal, (Journal{"sleeper:start", "late:start", "sleeper:update", "late:update"}));
}

// After frames in which nothing changed the scene keeps the set it updated; each kind of edit
// made between two frames must still show in the very next one, and in the one after.
TEST_F(SceneTest, AnEditBetweenSteadyFramesShowsInTheNextFrames) {
    using Edit = std::function<void(Scene&, Node & parent, Recorder & a, Recorder & b)>;
    const Edit none = [](Scene&, Node&, Recorder&, Recorder&) {};
    const Edit disableA = [](Scene&, Node&, Recorder& a, Recorder&) { a.setEnabled(false); };
    const Edit enableA = [](Scene&, Node&, Recorder& a, Recorder&) { a.setEnabled(true); };
    const Edit hide = [](Scene&, Node& parent, Recorder&, Recorder&) { parent.setActive(false); };
    const Edit show = [](Scene&, Node& parent, Recorder&, Recorder&) { parent.setActive(true); };
    // This asks for the component alone, not its node. The expected journal shows the difference:
    // b gets no further update, whereas components on a node that is asked for still get that
    // frame's update. Its last calls come after a:update, at the end of the frame.
    const Edit destroyB = [](Scene& s, Node&, Recorder&, Recorder& b) { s.destroy(b); };
    const Edit addC = [](Scene&, Node& parent, Recorder& a, Recorder&) {
        auto& c = parent.createChild("c").addComponent<Recorder>();
        c.journal = a.journal;
        c.label = "c";
    };
    struct Case {
        const char* edit;
        Edit before, apply;  // before the steady frames, and after them
        Journal next, then;
    };
    // The edits made before the steady frames come before the very first frame. A recorder that
    // was disabled or hidden then has never started, so its row expects a start after the enable.
    // The row that adds c lists no enable, because c got its journal only after it was added.
    const std::vector<Case> cases = {
        {"nothing", none, none, {"a:update", "b:update"}, {"a:update", "b:update"}},
        {"disable", none, disableA, {"a:disable", "b:update"}, {"b:update"}},
        {"enable again",
         disableA,
         enableA,
         {"a:enable", "a:start", "a:update", "b:update"},
         {"a:update", "b:update"}},
        {"deactivate the parent", none, hide, {"a:disable", "b:disable"}, {}},
        {"activate the parent again",
         hide,
         show,
         {"a:enable", "b:enable", "a:start", "b:start", "a:update", "b:update"},
         {"a:update", "b:update"}},
        {"destroy", none, destroyB, {"a:update", "b:disable", "b:destroyed"}, {"a:update"}},
        {"add one",
         none,
         addC,
         {"c:start", "a:update", "b:update", "c:update"},
         {"a:update", "b:update", "c:update"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        Journal j;  // outlives the scene, whose teardown still writes to it
        // Each case gets its own scene, so one edit cannot disturb the steady state of the next.
        Scene s{7};
        Node& parent = s.createNode("parent");
        const auto make = [&](const char* label) -> Recorder& {
            auto& r = parent.createChild(label).addComponent<Recorder>();
            r.journal = &j;
            r.label = label;
            return r;
        };
        Recorder& a = make("a");
        Recorder& b = make("b");
        c.before(s, parent, a, b);
        // These frames get the starts out of the way and let the scene settle on an unchanged set
        // before the edit.
        test::runFrames(s, 3);
        j.clear();
        c.apply(s, parent, a, b);
        s.frame(1.0f / 60);
        EXPECT_EQ(j, c.next);
        j.clear();
        s.frame(1.0f / 60);
        EXPECT_EQ(j, c.then);
    }
}

// Many siblings destroyed in one frame, with a child and its parent both asked for: each
// says goodbye once, and a destroyed hook finds the ones gone before it already empty.
TEST_F(SceneTest, ManySiblingsDestroyedInOneFrame) {
    struct Watcher : eng::Component {
        eng::Handle<Node> earlier;
        bool* sawEarlierGone = nullptr;
        // An empty handle tests false, so this records whether the other node was already gone
        // when this one said goodbye.
        void destroyed() override { *sawEarlierGone = !earlier; }
    };
    Node& parent = scene.createNode("parent");
    std::vector<Node*> kids;
    for (int i = 0; i < 500; ++i) kids.push_back(&parent.createChild("k" + std::to_string(i)));
    auto& grandchild = kids[10]->createChild("g");
    recorder(grandchild, "g");
    bool sawEarlierGone = false;
    auto& watcher = kids[21]->addComponent<Watcher>();  // odd: destroyed after the even ones
    watcher.earlier = kids[20]->handle();
    watcher.sawEarlierGone = &sawEarlierGone;
    // Lets the recorder start beforehand, so that the journal of the next frame holds no g:start.
    scene.frame(1.0f / 60);
    journal.clear();
    // The grandchild is asked for directly and again through its parent, the eleventh kid, which
    // is among the even ones below. It must still get a single pair of last calls.
    scene.destroy(grandchild);
    for (std::size_t i = 0; i < kids.size(); i += 2) scene.destroy(*kids[i]);
    // The odd ones follow in a second pass, so clean-up in the order of the requests removes kid
    // 20 well before kid 21, whose hook looks at it.
    for (std::size_t i = 1; i < kids.size(); i += 2) scene.destroy(*kids[i]);
    scene.frame(1.0f / 60);
    EXPECT_EQ(journal, (Journal{"g:update", "g:disable", "g:destroyed"}));  // destroyed at the frame's end
    EXPECT_TRUE(sawEarlierGone);
    EXPECT_EQ(parent.childCount(), 0u);
    Node& after = parent.createChild("after");
    // The child list must still work after the mass removal: a new child lands at index 0, with no
    // gaps left in front of it.
    EXPECT_EQ(parent.child(0), &after);
}

TEST_F(SceneTest, ComponentCastsAnswerAsDynamicCastForEveryTypeAsked) {
    struct Shape : eng::Component {};
    struct Round : Shape {};
    // Not a component itself, so a component pointer reaches it only by a cross cast through the
    // full object. The virtual destructor makes the type polymorphic.
    struct Heavy {
        virtual ~Heavy() = default;
        int weight = 3;
    };
    struct Ball : Round, Heavy {};
    struct Plain : eng::Component {};
    Node& n = scene.createNode("n");
    Ball& ball = n.addComponent<Ball>();
    Plain& plain = n.addComponent<Plain>();
    // A second object of the same type at another address: whatever is remembered for the type has
    // to be applied to the pointer asked about, not handed back as the first object's address.
    Ball& another = scene.createNode("m").addComponent<Ball>();
    // Asked twice each, the second from what the first remembered; the cross cast lands on the
    // other base, not on the component's own address.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(n.getComponent<Round>(), &ball);
        EXPECT_EQ(n.getComponent<Heavy>(), static_cast<Heavy*>(&ball));
        // Reads a member through the result, which gives 3 only if the pointer really lands on the
        // Heavy part of the ball.
        EXPECT_EQ(n.getComponent<Heavy>()->weight, 3);
        EXPECT_EQ(n.getComponent<Plain>(), &plain);
        EXPECT_EQ(eng::componentCast<Round>(static_cast<eng::Component*>(&plain)), nullptr);
        EXPECT_EQ(eng::componentCast<Heavy>(static_cast<eng::Component*>(&plain)), nullptr);
        EXPECT_EQ(eng::componentCast<Shape>(static_cast<eng::Component*>(&another)), &another);
        EXPECT_EQ(eng::componentCast<Heavy>(static_cast<eng::Component*>(&another)),
                  static_cast<Heavy*>(&another));
        EXPECT_EQ(n.getComponents<Shape>().size(), 1u);
        EXPECT_EQ(eng::componentCast<Plain>(static_cast<eng::Component*>(nullptr)), nullptr);
    }
}

// A service is filed under the type named when it is set, or deduced from the pointer as for the
// clock. A lookup ignores const but does not follow inheritance, and setting null takes the entry
// away.
TEST_F(SceneTest, ServicesAreFoundByTheTypeTheyWereSetAs) {
    struct Audio {
        virtual ~Audio() = default;
    };
    struct Silent : Audio {};
    struct Clock {};
    Silent silent;
    Clock clock;
    EXPECT_EQ(scene.service<Audio>(), nullptr);
    scene.setService<Audio>(&silent);
    scene.setService(&clock);
    EXPECT_EQ(scene.service<Audio>(), &silent);
    EXPECT_EQ(scene.service<const Audio>(), &silent);
    EXPECT_EQ(scene.service<Clock>(), &clock);
    // Set as its base, a service is not found as what it also is.
    EXPECT_EQ(scene.service<Silent>(), nullptr);
    scene.setService<Audio>(nullptr);
    EXPECT_EQ(scene.service<Audio>(), nullptr);
}

TEST(RectLayout, AnchorsPivotAndSize) {
    const eng::Rect parent{0, 0, 1280, 720};
    struct Case {
        const char* what;
        eng::RectLayout layout;
        eng::Rect expected;
    };
    // The size is added to the span between the anchors, and the pivot is the point of the
    // rectangle that the offset places. Centred: 640 - 50 = 590 and 360 - 20 = 340. Top right:
    // 1280 - 10 - 200 = 1070 and 720 - 10 - 50 = 660, so y grows upwards. Stretched: the width is
    // 1280 - 40 = 1240, leaving 20 on either side.
    const Case cases[] = {
        {"centred", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 40}}, {590, 340, 100, 40}},
        {"top-right corner, pivot at its own corner",
         {{1, 1}, {1, 1}, {1, 1}, {-10, -10}, {200, 50}},
         {1070, 660, 200, 50}},
        {"stretched with margins", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -20}}, {20, 10, 1240, 700}},
        {"bottom bar", {{0, 0}, {1, 0}, {0.5f, 0}, {0, 20}, {0, 80}}, {0, 20, 1280, 80}},
    };
    for (const auto& c : cases) EXPECT_EQ(eng::layoutRect(parent, c.layout), c.expected) << c.what;
}

}  // namespace
