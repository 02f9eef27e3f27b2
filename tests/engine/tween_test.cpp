/*
 * Drives the tween functions against a real scene and checks where the animated values stand after
 * a given number of frames. Each fixture test starts tweens on a node or component, steps the
 * scene, then compares the value, the completion callback or the tween count. Nothing moves
 * between steps, so the frame counts are the clock: 30 frames make half a second. The last test
 * needs no scene and checks the easing curves alone.
 */
#include <gtest/gtest.h>

#include "engine/scene/scene.h"
#include "engine/scene/tintable.h"
#include "support/recorder.h"

namespace {

using eng::Ease;
using eng::Node;
using eng::Scene;
using eng::Vec2;
using eng::Vec3;
using test::runFrames;

constexpr float kFrame = 1.0f / 60.0f;

// The least a tween can tint: it stores the colour unchanged, so a test reads back exactly what
// was last written.
struct Swatch : eng::Component, eng::Tintable {
    eng::Color color{1, 1, 1, 1};
    eng::Color tint() const override { return color; }
    void setTint(eng::Color c) override { color = c; }
};

class TweenTest : public ::testing::Test {
protected:
    // Must stay declared before node, whose initializer creates the node in this scene.
    Scene scene;
    Node& node = scene.createNode("n");
};

TEST_F(TweenTest, EveryKindReachesItsTargetExactly) {
    struct Case {
        const char* what;
        std::function<eng::Tween(Node&)> start;
        std::function<bool(Node&)> reached;
    };
    Node& parent = scene.createNode("parent");
    // The offset parent sets world and local positions apart: reaching world x 7 takes a local x
    // of -93.
    parent.setLocalPosition({100, 0, 0});
    Node& child = parent.createChild("child");
    const Case cases[] = {
        {"move (world)", [](Node& n) { return eng::tween::move(n, {3, 4, 0}, 0.5f); },
         [](Node& n) { return n.position() == Vec3{3, 4, 0}; }},
        {"moveX keeps y", [](Node& n) { return eng::tween::moveX(n, 7, 0.5f); },
         [](Node& n) { return n.position().x == 7 && n.position().y == 0; }},
        {"moveY", [](Node& n) { return eng::tween::moveY(n, -2, 0.5f); },
         [](Node& n) { return n.position().y == -2; }},
        {"localMove", [](Node& n) { return eng::tween::localMove(n, {1, 1, 0}, 0.5f); },
         [](Node& n) { return n.localPosition() == Vec3{1, 1, 0}; }},
        {"localMoveX", [](Node& n) { return eng::tween::localMoveX(n, 5, 0.5f); },
         [](Node& n) { return n.localPosition().x == 5; }},
        {"localMoveY", [](Node& n) { return eng::tween::localMoveY(n, 6, 0.5f); },
         [](Node& n) { return n.localPosition().y == 6; }},
        {"anchorPos", [](Node& n) { return eng::tween::anchorPos(n, {10, 20}, 0.5f); },
         [](Node& n) { return n.rect().anchoredPosition == Vec2{10, 20}; }},
        {"scale", [](Node& n) { return eng::tween::scale(n, {-1, 1, 0}, 0.5f); },
         [](Node& n) { return n.localScale() == Vec3{-1, 1, 0}; }},
        {"rotate", [](Node& n) { return eng::tween::rotate(n, 90, 0.5f); },
         [](Node& n) { return n.localRotation() == 90; }},
    };
    for (const auto& c : cases) {
        // The cases share one child, so each starts from zero again; without this the y of 4 left
        // by "move (world)" would fail "moveX keeps y".
        child.setLocalPosition({0, 0, 0});
        bool completed = false;
        c.start(child).ease(Ease::outBack).onComplete([&] { completed = true; });
        // 29 frames are 0.483 s, just short of the 0.5 s duration, and two more make 0.517 s.
        // Stepping past the end keeps rounding in the summed frame times from deciding the result.
        runFrames(scene, 29);
        EXPECT_FALSE(completed) << c.what;
        runFrames(scene, 2);
        EXPECT_TRUE(completed) << c.what;
        EXPECT_TRUE(c.reached(child)) << c.what;
    }
}

TEST_F(TweenTest, LinearProgressAndTimeScale) {
    eng::tween::localMoveX(node, 10, 1.0f).ease(Ease::linear);
    runFrames(scene, 30);
    EXPECT_NEAR(node.localPosition().x, 5, 1e-3);
    scene.clock().setTimeScale(0);
    runFrames(scene, 100);
    EXPECT_NEAR(node.localPosition().x, 5, 1e-3);
    scene.clock().setTimeScale(0.1f);
    // 150 frames at a tenth of the speed add 0.25 s to the 0.5 s already run, hence 7.5 of 10.
    runFrames(scene, 150);
    EXPECT_NEAR(node.localPosition().x, 7.5f, 1e-2);
}

TEST_F(TweenTest, ColourAndOpacityOfTintables) {
    auto& swatch = node.addComponent<Swatch>();
    eng::tween::color(swatch, {0, 1, 0, 1}, 0.25f);
    // Both tweens write to one colour. At frame 15 the first has reached a target with alpha 1,
    // yet alpha must read 0.5, so the fade's value has to stand.
    eng::tween::fade(swatch, 0, 0.5f).ease(Ease::linear);
    runFrames(scene, 15);
    EXPECT_EQ(swatch.color.r, 0);
    EXPECT_NEAR(swatch.color.a, 0.5f, 1e-3);
    runFrames(scene, 15);
    EXPECT_EQ(swatch.color.a, 0);
}

TEST_F(TweenTest, EndsWithItsNodeWithoutCompleting) {
    bool completed = false;
    eng::Tween t = eng::tween::moveX(node, 10, 0.5f).onComplete([&] { completed = true; });
    runFrames(scene, 5);
    scene.destroy(node);
    // Twice the tween's duration, so one that outlived its node would have completed by now.
    runFrames(scene, 60);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(t.active());
    EXPECT_EQ(scene.tweens().count(), 0u);
}

TEST_F(TweenTest, KillStopsOrCompletes) {
    bool completed = false;
    eng::Tween t = eng::tween::localMoveX(node, 10, 1).onComplete([&] { completed = true; });
    runFrames(scene, 3);
    t.kill();
    runFrames(scene, 100);
    EXPECT_FALSE(completed);
    EXPECT_LT(node.localPosition().x, 10);

    eng::tween::localMoveY(node, 4, 1).onComplete([&] { completed = true; });
    // With true, the tween jumps to its target and calls onComplete at once, with no frame run in
    // between.
    scene.tweens().killAll(node, true);
    EXPECT_TRUE(completed);
    EXPECT_EQ(node.localPosition().y, 4);
}

TEST_F(TweenTest, DelayAndZeroDuration) {
    eng::tween::localMoveX(node, 1, 0).delay(0.5f);
    runFrames(scene, 29);
    EXPECT_EQ(node.localPosition().x, 0);
    // The 30th frame reaches the 0.5 s delay, and with no duration the value arrives in that same
    // frame.
    scene.frame(kFrame);
    EXPECT_EQ(node.localPosition().x, 1);
}

TEST(Ease, StartsAtZeroAndEndsAtOne) {
    for (Ease e : {Ease::linear, Ease::inQuad, Ease::outQuad, Ease::inOutQuad, Ease::outCubic,
                   Ease::inBack, Ease::outBack, Ease::outBounce}) {
        // The curves may miss their ends by rounding, while the tween tests above compare targets
        // exactly.
        EXPECT_NEAR(eng::applyEase(e, 0), 0, 1e-6) << static_cast<int>(e);
        EXPECT_NEAR(eng::applyEase(e, 1), 1, 1e-6) << static_cast<int>(e);
    }
}

}  // namespace
