/*
 * Checks the character rig in three layers: a JSON description parsed into a definition, a state
 * sampled at a time into one pose per part, and the Rig component that builds a node per part and
 * poses them as frames pass. Small hand-written rigs give poses that can be worked out on paper;
 * the soldier tests then run the real templates through the same path. A component that names its
 * rig by path gets it through the RigLibrary, which the tests set on the scene before they
 * instantiate a template. Log lines are captured, since reporting a problem once is part of what
 * is checked.
 */
#include "engine/rig/rig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "build_config.h"
#include "engine/core/log.h"
#include "engine/render/atlas.h"
#include "engine/render/sprite_renderer.h"
#include "engine/scene/prefab.h"
#include "engine/scene/scene.h"
#include "engine/time/tween.h"
#include "support/recorder.h"
#include "support/temp_dir.h"

namespace {

using eng::Node;
using eng::PartPose;
using eng::Rig;
using eng::Vec2;
using test::runFrames;

constexpr float kFrame = 1.0f / 60.0f;

// A small rig whose keys are easy to reason about. "long" and "run" turn the arm 100 degrees
// per second from its rest of 5, so the arm's rotation reads back the state's clock.
const char* const kDummyRig = R"({
  "parameters": { "moveSpeed": 1 },
  "parts": [
    { "name": "hand", "parent": "arm", "sprite": "sword", "offset": [0, -6], "order": 3 },
    { "name": "body", "sprite": "torso", "offset": [0, 10], "order": 1 },
    { "name": "arm", "parent": "body", "sprite": "arm", "pivot": [0, 3], "offset": [-2, 4],
      "rotation": 5, "order": 2 },
    { "name": "cape", "parent": "body", "order": 0 }
  ],
  "circle": { "sprite": "ring", "order": -100 },
  "lists": { "weapon": ["hand", "cape"], "armor": ["body", "arm"] },
  "states": {
    "idle": { "duration": 1 },
    "wave": { "duration": 1, "loop": true, "tracks": { "arm": [
      { "time": 0.6, "rotation": 50, "sprite": "armDown", "offset": [4, -2] },
      { "time": 0.2, "rotation": 10, "sprite": "armUp", "offset": [0, 0] } ] } },
    "once": { "duration": 1, "loop": false, "tracks": { "arm": [
      { "time": 0.2, "rotation": 10, "sprite": "armUp" },
      { "time": 0.6, "rotation": 50, "sprite": "armDown" } ] } },
    "hold": { "duration": 1, "tracks": { "arm": [
      { "time": 0, "rotation": 0, "interpolation": "step" },
      { "time": 0.5, "rotation": 90 } ] } },
    "fade": { "duration": 1, "loop": false, "tracks": { "body": [
      { "time": 0, "color": "#ffffff" },
      { "time": 1, "color": [0, 0.5, 1, 0] } ] } },
    "long": { "duration": 4, "tracks": { "arm": [
      { "time": 0, "rotation": 0 }, { "time": 4, "rotation": 400 } ] } },
    "run": { "duration": 4, "speedParameter": "moveSpeed", "tracks": { "arm": [
      { "time": 0, "rotation": 0 }, { "time": 4, "rotation": 400 } ] } }
  }
})";

// Takes over the log's sink for as long as it lives and puts the previous one back at the end. The
// sink keeps a pointer to this object, so a capture must stay where it was built, and captures
// that overlap have to end in reverse order.
struct LogCapture {
    std::vector<std::string> errors, warnings;
    eng::log::Sink previous;
    LogCapture() {
        previous = eng::log::setSink([this](eng::log::Level level, std::string_view line) {
            if (level == eng::log::Level::error) errors.emplace_back(line);
            if (level == eng::log::Level::warning) warnings.emplace_back(line);
        });
    }
    ~LogCapture() { eng::log::setSink(previous); }
    static int count(const std::vector<std::string>& lines, const std::string& part) {
        int n = 0;
        for (const auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
};

// Parses a description that is meant to have no faults. The path carries no extension and comes
// back in messages, so tests that look for rig/dummy or rig/dummy.json in the log rely on the
// default.
std::shared_ptr<const eng::RigDefinition> parse(const char* text, const char* path = "rig/dummy") {
    std::vector<std::string> faults;
    auto rig = eng::parseRig(text, path, faults);
    // The streamed message is built only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(faults.empty()) << faults.front();
    return rig;
}

// A rig in a real scene, driven with a fixed frame time.
class RigTest : public ::testing::Test {
protected:
    // Declared first, so it already listens while dummy is parsed and is the last member to go,
    // after the scene has been torn down.
    LogCapture log;
    eng::Scene scene;
    std::shared_ptr<const eng::RigDefinition> dummy = parse(kDummyRig);

    // Adds one more unit to the scene, sharing the one parsed definition. play poses the parts at
    // once, so a test may read rotations before it has run a frame. The reference holds until the
    // rig or its node is destroyed.
    Rig& spawn(const char* state = "idle") {
        Rig& rig = scene.createNode("unit").addComponent<Rig>(dummy);
        rig.play(state);
        return rig;
    }
    static float armRotation(Rig& rig) { return rig.part("arm")->localRotation(); }
    static std::string sprite(Rig& rig, const char* part) { return rig.partRenderer(part)->sprite; }
};

TEST(RigSampling, KeysBlendHoldAndWrapByTheStatesLoopFlag) {
    auto rig = parse(kDummyRig);
    struct Case {
        const char* state;
        float time;
        float armRotation;  // the rest's 5 included
        const char* armSprite;
    };
    // Worked for wave at 0.1: the last key (50 degrees at 0.6) runs on to the first (10 at 0.2 of
    // the next pass), a gap of 0.6 s. Time 0.1 lies 0.5 s into it, so 50 - 40 * 0.5 / 0.6 = 16.67,
    // and the rest adds 5. Sprites do not blend: the last key passed decides. The description
    // lists 0.6 before 0.2, so the keys must have been sorted. hold has no loop member, yet at
    // 0.75 it is half way from 90 back to 0: looping is the default.
    const Case cases[] = {
        // Looping: before the first key it blends round the seam from the last key.
        {"wave", 0.0f, 5 + 50 - 40 * (0.4f / 0.6f), "armDown"},
        {"wave", 0.1f, 5 + 50 - 40 * (0.5f / 0.6f), "armDown"},
        {"wave", 0.2f, 15, "armUp"},  // on a key
        {"wave", 0.4f, 35, "armUp"},  // between keys
        {"wave", 0.59f, 5 + 10 + 40 * (0.39f / 0.4f), "armUp"},
        {"wave", 0.6f, 55, "armDown"},
        {"wave", 0.8f, 5 + 50 - 40 * (0.2f / 0.6f), "armDown"},  // after the last key
        {"wave", 1.4f, 35, "armUp"},                             // past the end: wrapped
        {"wave", -0.6f, 35, "armUp"},
        // Not looping: the first key holds before it, the last one after it.
        {"once", 0.0f, 15, "armUp"},
        {"once", 0.1f, 15, "armUp"},
        {"once", 0.4f, 35, "armUp"},
        {"once", 0.8f, 55, "armDown"},
        {"once", 5.0f, 55, "armDown"},
        {"once", -1.0f, 15, "armUp"},
        // A stepped key holds until the next key; the next one blends as usual.
        {"hold", 0.25f, 5, "arm"},
        {"hold", 0.5f, 95, "arm"},
        {"hold", 0.75f, 50, "arm"},
        // A state without keys for a part leaves its rest pose.
        {"idle", 0.5f, 5, "arm"},
    };
    const int arm = rig->partIndex("arm"), hand = rig->partIndex("hand");
    for (const auto& c : cases) {
        const auto pose = eng::sampleState(*rig, *rig->state(c.state), c.time);
        EXPECT_NEAR(pose[arm].rotation, c.armRotation, 1e-3f) << c.state << " at " << c.time;
        EXPECT_EQ(pose[arm].sprite, c.armSprite) << c.state << " at " << c.time;
        EXPECT_EQ(pose[hand].sprite, "sword") << c.state << " at " << c.time;
        EXPECT_EQ(pose[hand].rotation, 0) << c.state << " at " << c.time;
    }
}

TEST(RigSampling, OffsetsAddToTheRestAndColoursBlendPerChannel) {
    auto rig = parse(kDummyRig);
    const int arm = rig->partIndex("arm"), body = rig->partIndex("body");
    // 0.4 is half way between the keys at 0.2 and 0.6, so the keyed offset is (2, -1); added to
    // the arm's rest of (-2, 4) it gives (0, 3).
    const auto wave = eng::sampleState(*rig, *rig->state("wave"), 0.4f);
    EXPECT_NEAR(wave[arm].offset.x, -2 + 2, 1e-4f);
    EXPECT_NEAR(wave[arm].offset.y, 4 - 1, 1e-4f);
    EXPECT_EQ(wave[body].offset, (Vec2{0, 10}));

    // A quarter of the way from white to (0, 0.5, 1, 0): red 1 - 0.25 = 0.75, green 1 - 0.5 * 0.25
    // = 0.875, blue stays 1, alpha 0.75.
    const auto fade = eng::sampleState(*rig, *rig->state("fade"), 0.25f);
    EXPECT_NEAR(fade[body].color.r, 0.75f, 1e-5f);
    EXPECT_NEAR(fade[body].color.g, 0.875f, 1e-5f);
    EXPECT_NEAR(fade[body].color.b, 1.0f, 1e-5f);
    EXPECT_NEAR(fade[body].color.a, 0.75f, 1e-5f);
    // The very end of a state that does not loop belongs to its last key. Were 1.0 wrapped to 0,
    // this would give white.
    const auto end = eng::sampleState(*rig, *rig->state("fade"), 1.0f);
    EXPECT_EQ(end[body].color, (eng::Color{0, 0.5f, 1, 0}));
}

// A rig resamples its state each frame into the pose it sampled last; every part, keyed or
// not, must come out as a fresh sample gives it, with two tracks on one part as well.
TEST(RigSampling, AResampledPoseIsTheFreshOne) {
    auto parsed = parse(kDummyRig);
    eng::RigDefinition rig = *parsed;
    // This state keys the arm by two tracks with the same keys and the body by offsets alone. It
    // covers several tracks writing into one part, and a part whose rotation, scale, sprite and
    // colour have no keys and must stay at rest.
    eng::RigState twice = *rig.state("wave");
    twice.name = "twice";
    twice.tracks.push_back(twice.tracks.front());
    eng::RigTrack body;
    body.part = rig.partIndex("body");
    body.offset = {{0, {1, 1}}, {0.5f, {3, -2}}};
    twice.tracks.push_back(body);
    rig.states.push_back(twice);
    // Compares bit patterns, since == would take -0 for 0 and a near comparison would hide a value
    // that drifts from frame to frame. bit_cast needs equal sizes, so a Vec2 has to be exactly 64
    // bits.
    const auto same = [](const PartPose& a, const PartPose& b) {
        return std::bit_cast<std::uint64_t>(a.offset) == std::bit_cast<std::uint64_t>(b.offset) &&
               std::bit_cast<std::uint32_t>(a.rotation) ==
                   std::bit_cast<std::uint32_t>(b.rotation) &&
               std::bit_cast<std::uint64_t>(a.scale) == std::bit_cast<std::uint64_t>(b.scale) &&
               a.sprite == b.sprite && a.color == b.color;
    };
    // One pose lives through the 149 resamples of a state, so a value left over from an earlier
    // frame shows up against the fresh sample. The times run to about 2.48 s, which takes the
    // one-second states past their end, looping or not.
    for (const eng::RigState& state : rig.states) {
        std::vector<PartPose> kept;
        eng::sampleState(rig, state, 0, kept);
        for (int frame = 1; frame < 150; ++frame) {
            const float time = static_cast<float>(frame) * kFrame;
            eng::resampleState(rig, state, time, kept);
            const auto fresh = eng::sampleState(rig, state, time);
            ASSERT_EQ(kept.size(), fresh.size());
            for (std::size_t i = 0; i < fresh.size(); ++i)
                EXPECT_TRUE(same(kept[i], fresh[i]))
                    << state.name << " at " << time << ", part " << rig.parts[i].name;
        }
    }
}

TEST_F(RigTest, BuildsOneNodePerPartUnderItsParentWithTheRingUnderneath) {
    Rig& rig = spawn();
    Node& unit = rig.node();
    ASSERT_TRUE(rig.built());
    // The hand is the first part in the description and its parent, the arm, the third, so a child
    // may be listed before its parent.
    Node* hand = unit.find("body/arm/hand");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(rig.part("hand").get(), hand);
    ASSERT_NE(unit.find("body/cape"), nullptr);
    auto* sr = hand->getComponent<eng::SpriteRenderer>();
    ASSERT_NE(sr, nullptr);
    EXPECT_EQ(sr->atlas, eng::kRigAtlas);
    EXPECT_EQ(sr->sortingOrder, 3);
    EXPECT_EQ(unit.find("body/cape")->getComponent<eng::SpriteRenderer>()->sprite, "");

    Node* ring = unit.child("circle");
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(rig.circle().get(), ring);
    EXPECT_EQ(ring->getComponent<eng::SpriteRenderer>()->sprite, "ring");
    rig.setCircleVisible(false);
    EXPECT_FALSE(ring->activeSelf());
    EXPECT_TRUE(hand->activeInHierarchy());
}

TEST_F(RigTest, PartsTurnAboutTheirPivots) {
    Rig& rig = spawn("long");
    rig.node().setLocalPosition({3, 1, 0});
    // The arm's joint in world units, at 10 art pixels a unit: the unit at (3, 1), plus the body's
    // offset (0, 10) and the arm's (-2, 4), gives (2.8, 2.4). The arm's angle does not enter,
    // because the joint is the point that must stay put.
    const Vec2 shoulder{3 + (0 - 2) / 10.0f, 1 + (10 + 4) / 10.0f};
    for (int step = 0; step < 5; ++step) {
        Node& arm = *rig.part("arm");
        const float degrees = arm.localRotation();
        // The pivot (0, 3) is a point in the arm's own space. For it to stay on the shoulder while
        // the angle changes, the rig has to move the arm's node as well as turn it.
        const Vec2 joint = arm.localToWorld(Vec2{0, 3} / 10.0f);
        EXPECT_NEAR(joint.x, shoulder.x, 1e-4f) << degrees;
        EXPECT_NEAR(joint.y, shoulder.y, 1e-4f) << degrees;
        const Vec2 hand = rig.part("hand")->position().xy();
        // The hand's offset (0, -6) counts from the arm's pivot, not from the arm's node, and
        // turns with the arm: at 90 degrees the hand lies 0.6 units to the side of the shoulder.
        const Vec2 expected = shoulder + eng::rotated({0, -0.6f}, degrees);
        EXPECT_NEAR(hand.x, expected.x, 1e-4f) << degrees;
        EXPECT_NEAR(hand.y, expected.y, 1e-4f) << degrees;
        runFrames(scene, 13);
    }
    // Five steps of 13 frames are 65 / 60 s, about 108 degrees of turn. Without this check the
    // ones above would also pass on an arm that stands still.
    EXPECT_GT(armRotation(rig), 5 + 100 * 0.8f);  // it did turn
}

TEST_F(RigTest, SpeedAndTimeScaleSetTheRateOfPlay) {
    struct Case {
        float speed;
        float timeScale;
        float seconds;  // of the state's clock after half a second of frames
    };
    // 30 frames are 0.5 s, so the clock gains 0.5 * speed * timeScale. Speed belongs to the rig;
    // the time scale belongs to the scene's clock and stays set until the next case overwrites it.
    const Case cases[] = {
        {1, 1, 0.5f}, {0, 1, 0}, {2, 1, 1.0f}, {0.5f, 1, 0.25f}, {1, 0.5f, 0.25f}};
    for (const auto& c : cases) {
        Rig& rig = spawn("long");
        rig.setSpeed(c.speed);
        scene.clock().setTimeScale(c.timeScale);
        runFrames(scene, 30, kFrame);
        EXPECT_NEAR(rig.stateTime(), c.seconds, 1e-3f) << c.speed << " x " << c.timeScale;
        EXPECT_NEAR(armRotation(rig), 5 + 100 * c.seconds, 0.1f) << c.speed << " x " << c.timeScale;
        scene.destroy(rig.node());
        runFrames(scene, 1, 0);
    }
}

TEST_F(RigTest, ARateParameterScalesOnlyTheStateThatNamesIt) {
    struct Case {
        const char* state;
        bool set;  // otherwise the rig's declared default (1) stands
        float moveSpeed;
        float seconds;  // of the state's clock after half a second of frames
    };
    // The parameter's value is the rate: 2 doubles the clock to 1 s, 0 stops it, and a negative
    // one counts as 0 instead of playing backwards. long names no parameter, so a moveSpeed of 3
    // leaves it at 0.5 s. In the first row the value is unused, since set is false.
    const Case cases[] = {{"run", false, 0, 0.5f},    {"run", true, 2, 1.0f},
                          {"run", true, 0.5f, 0.25f}, {"run", true, 0, 0},
                          {"run", true, -3, 0},       {"long", true, 3, 0.5f}};
    for (const auto& c : cases) {
        Rig& rig = spawn(c.state);
        if (c.set) rig.setFloat("moveSpeed", c.moveSpeed);
        runFrames(scene, 30, kFrame);
        EXPECT_NEAR(rig.stateTime(), c.seconds, 1e-3f) << c.state << " " << c.moveSpeed;
        EXPECT_NEAR(armRotation(rig), 5 + 100 * c.seconds, 0.1f) << c.state << " " << c.moveSpeed;
        scene.destroy(rig.node());
        runFrames(scene, 1, 0);
    }
}

TEST_F(RigTest, AStateThatDoesNotLoopSaysOnceThatItEndedAndHoldsItsLastFrame) {
    Rig& rig = spawn("wave");
    std::vector<std::string> ended;
    rig.onFinished = [&](Rig&, const std::string& state) { ended.push_back(state); };
    runFrames(scene, 150);
    EXPECT_TRUE(ended.empty()) << "a looping state never ends";

    rig.play("once");
    // 90 frames are 1.5 s against a duration of 1: the clock stops at 1.0, and the last key's 50
    // plus the rest of 5 stays on show through the extra half second, with a single notice.
    runFrames(scene, 90);
    ASSERT_EQ(ended, (std::vector<std::string>{"once"}));
    EXPECT_TRUE(rig.finished());
    EXPECT_FLOAT_EQ(rig.stateTime(), 1.0f);
    EXPECT_NEAR(armRotation(rig), 55, 1e-4f);
    EXPECT_EQ(sprite(rig, "arm"), "armDown");

    rig.play("once");  // already the current state: nothing starts again
    runFrames(scene, 90);
    EXPECT_EQ(ended.size(), 1u);
    // The second argument forces a restart. It clears finished() and poses the parts before the
    // next frame: the first key's 10 holds from time 0, and the rest of 5 makes it 15.
    rig.play("once", true);
    EXPECT_FALSE(rig.finished());
    EXPECT_NEAR(armRotation(rig), 15, 1e-4f);
    runFrames(scene, 90);
    EXPECT_EQ(ended.size(), 2u);
}

TEST_F(RigTest, TheEndNoticeMayPlayTheNextState) {
    Rig& rig = spawn("once");
    int calls = 0;
    rig.onFinished = [&](Rig& r, const std::string&) {
        ++calls;
        r.onFinished = nullptr;  // replacing itself while it runs must be safe
        // Reached through the parameter and not a capture: once onFinished has been replaced, the
        // running closure may be gone, so whatever needs its captures, such as the count, has to
        // come before that.
        r.play("long");
    };
    runFrames(scene, 61);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(rig.state(), "long");
    EXPECT_FALSE(rig.finished());
    const float before = rig.stateTime();
    runFrames(scene, 10);
    EXPECT_GT(rig.stateTime(), before);
}

TEST_F(RigTest, FlipsByTheNodesScaleWithoutTheRigUndoingIt) {
    Rig& rig = spawn("long");
    Node& unit = rig.node();
    unit.setLocalPosition({3, 0, 0});
    runFrames(scene, 20);
    const Vec2 handLeft = rig.part("hand")->position().xy();
    EXPECT_FALSE(rig.facingRight());

    // Set after handLeft was taken at scale 1. setFacingRight changes the sign of x and keeps its
    // size, so (2, 2, 1) becomes (-2, 2, 1); a positive x means facing left.
    unit.setLocalScale({2, 2, 1});
    rig.setFacingRight(true);
    EXPECT_TRUE(rig.facingRight());
    EXPECT_EQ(unit.localScale(), (eng::Vec3{-2, 2, 1}));
    runFrames(scene, 1, 0);  // a frame of no time: the same pose, seen from the other side
    const Vec2 handRight = rig.part("hand")->position().xy();
    EXPECT_NEAR(handRight.x - 3, -2 * (handLeft.x - 3), 1e-4f);
    EXPECT_NEAR(handRight.y, 2 * handLeft.y, 1e-4f);
    runFrames(scene, 30);
    EXPECT_TRUE(rig.facingRight()) << "playing must not reset the node's scale";
    rig.setFacingRight(false);
    EXPECT_EQ(unit.localScale(), (eng::Vec3{2, 2, 1}));
}

TEST_F(RigTest, PartListsAreReplacedAndClearedOverTheAnimation) {
    Rig& rig = spawn("wave");
    const auto& weapon = rig.partList("weapon");
    ASSERT_EQ(weapon.size(), 2u);
    EXPECT_EQ(weapon[0].get(), rig.partRenderer("hand").get());
    EXPECT_EQ(weapon[1].get(), rig.partRenderer("cape").get());
    EXPECT_TRUE(rig.partList("hair").empty());

    EXPECT_TRUE(rig.setPartSprite("weapon", 0, "spear"));
    EXPECT_EQ(sprite(rig, "hand"), "spear");  // at once, not at the next frame
    EXPECT_TRUE(rig.setPartSprite("weapon", 1, "banner"));
    EXPECT_TRUE(rig.setPartSprite("armor", 1, "armGold"));  // the arm's sprite is keyed in "wave"
    // 60 frames are one whole pass of wave, so both of the arm's sprite keys are crossed while the
    // replacement holds.
    for (int i = 0; i < 6; ++i) {
        runFrames(scene, 10);
        EXPECT_EQ(sprite(rig, "arm"), "armGold") << "frame " << i * 10;
    }
    // An empty name is a replacement too: the part draws nothing. Getting back the sprite of the
    // state or the rest pose takes resetPartSprite. Entries are independent, so the cape keeps its
    // banner.
    EXPECT_TRUE(rig.setPartSprite("weapon", 0, ""));
    EXPECT_EQ(sprite(rig, "hand"), "");
    EXPECT_EQ(sprite(rig, "cape"), "banner");

    EXPECT_TRUE(rig.resetPartSprite("armor", 1));
    const std::string animated = sprite(rig, "arm");
    EXPECT_TRUE(animated == "armUp" || animated == "armDown") << animated;
    EXPECT_TRUE(rig.resetPartSprite("weapon", 0));
    EXPECT_EQ(sprite(rig, "hand"), "sword");

    // Bad requests change nothing and say so once.
    log.warnings.clear();
    EXPECT_FALSE(rig.setPartSprite("weapon", 2, "bow"));
    EXPECT_FALSE(rig.setPartSprite("weapon", 2, "bow"));
    EXPECT_FALSE(rig.setPartSprite("wings", 0, "bow"));
    EXPECT_EQ(LogCapture::count(log.warnings, "\"weapon\" of rig/dummy has 2 entries"), 1);
    EXPECT_EQ(LogCapture::count(log.warnings, "no part list \"wings\""), 1);
    EXPECT_EQ(sprite(rig, "hand"), "sword");
}

TEST_F(RigTest, AnUnknownStateIsLoggedOnceAndIgnored) {
    Rig& rig = spawn("long");
    runFrames(scene, 6);
    // Six refused calls, forced ones included, must leave the clock alone: 6 + 3 * 6 = 24 frames,
    // or 0.4 s. A restart at the last refusal would leave 0.1 s.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(rig.play("moonwalk"));
        EXPECT_FALSE(rig.play("moonwalk", true));
        runFrames(scene, 6);
    }
    EXPECT_EQ(rig.state(), "long");
    EXPECT_NEAR(rig.stateTime(), 24 * kFrame, 1e-4f) << "the state went on, not restarted";
    EXPECT_EQ(LogCapture::count(log.warnings, "rig/dummy.json has no state \"moonwalk\""), 1);
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(RigTest, ColoursPassDownThePartsAndTheRigsTintFadesThemAll) {
    Rig& rig = spawn("fade");
    // Half way through fade the body's keyed alpha is 0.5. The arm and the hand have no colour
    // keys; theirs comes from the body, multiplied down the tree.
    runFrames(scene, 30);
    for (const char* part : {"body", "arm", "hand"})
        EXPECT_NEAR(rig.partRenderer(part)->color.a, 0.5f, 1e-3f) << part;

    // A frozen rig (a corpse holding its pose) still shows a tint the moment it changes: the
    // tween's steps come after the rig's update in each frame.
    rig.setSpeed(0);
    // The state's clock is stopped, so the body's 0.5 is constant and the tint is the one factor
    // that moves: a tint of 0.4 must show as 0.2. The tween lasts 15 frames, and the 20 below take
    // it past its end, where the tint is exactly 0.
    eng::tween::fade(rig, 0.0f, 0.25f);
    for (int i = 0; i < 20; ++i) {
        scene.frame(kFrame);
        EXPECT_NEAR(rig.partRenderer("hand")->color.a, 0.5f * rig.tint().a, 1e-5f) << i;
    }
    EXPECT_EQ(rig.tint().a, 0.0f);
    for (const char* part : {"body", "arm", "hand", "cape"})
        EXPECT_EQ(rig.partRenderer(part)->color.a, 0.0f) << part;
}

// A tint given to one list entry (a blessed helmet's colour) holds while the states pose and
// fade the part, and passes to what hangs from it.
TEST_F(RigTest, APartsTintHoldsThroughThePoseAndPassesDown) {
    Rig& rig = spawn("fade");
    const eng::Color purple{0.6f, 0.3f, 0.8f, 1};
    EXPECT_TRUE(rig.setPartColor("armor", 1, purple));  // the arm; the hand hangs from it
    EXPECT_NEAR(rig.partRenderer("arm")->color.g, 0.3f, 1e-5f) << "at once, not at the next frame";
    // Half a second into fade the body's colour is (0.5, 0.75, 1, 0.5). Multiplied by the purple,
    // the arm gets (0.3, 0.225, 0.8, 0.5), and the hand takes the same from the arm.
    runFrames(scene, 30);
    for (const char* part : {"arm", "hand"}) {
        const eng::Color c = rig.partRenderer(part)->color;
        EXPECT_NEAR(c.r, 0.6f * 0.5f, 1e-3f) << part;  // the fade's red of 0.5 at half time
        EXPECT_NEAR(c.g, 0.3f * 0.75f, 1e-3f) << part;
        EXPECT_NEAR(c.b, 0.8f, 1e-3f) << part;
        EXPECT_NEAR(c.a, 0.5f, 1e-3f) << part;
    }
    EXPECT_NEAR(rig.partRenderer("body")->color.g, 0.75f, 1e-3f) << "the body keeps its own";
    // White is the neutral tint: multiplied in, it leaves the fade's own green of 0.75.
    EXPECT_TRUE(rig.setPartColor("armor", 1, {1, 1, 1, 1}));
    EXPECT_NEAR(rig.partRenderer("arm")->color.g, 0.75f, 1e-3f);
    EXPECT_FALSE(rig.setPartColor("armor", 2, purple));
}

// This and the next four disturb a part through different setters. They share one signature, so a
// table row can hold any of them as a plain function pointer.
void pushAside(Node& n) {
    n.setLocalPosition({5, -3, 0});
}
void turnAside(Node& n) {
    n.setLocalRotation(33);
}
void stretch(Node& n) {
    n.setLocalScale({2, 0.5f, 1});
}
// Sets the transform without changing its value. If the rig takes this for a move and places the
// part again, the result has to be the same bits.
void setInPlace(Node& n) {
    n.setLocalPosition(n.localPosition());
}
void moveInTheWorld(Node& n) {
    n.setPosition({-4, 7, 0});
}

// The rig places a part its state does not key only when something else has set the part's
// transform since; whatever moved it, the next frame puts it back where a rig nobody touched
// has it, bit for bit, keyed parts and the state's changes included.
TEST_F(RigTest, APartMovedFromOutsideIsPlacedBackAtTheNextFrame) {
    struct Case {
        const char* part;
        const char* how;
        void (*push)(Node&);
    };
    // wave keys the arm alone, so body, hand and cape are parts that the rig may leave unplaced
    // while nothing touches them. fade keys the body instead, so between frames 20 and 30 the arm
    // and the body change roles.
    const Case cases[] = {
        {"body", "moved", pushAside},
        {"hand", "turned", turnAside},
        {"cape", "scaled", stretch},
        {"hand", "set to its own place", setInPlace},
        {"body", "moved in the world", moveInTheWorld},
        {"arm", "turned while keyed", turnAside},
    };
    const auto bits = [](const Node& n) {
        const eng::Vec3 p = n.localPosition(), s = n.localScale();
        return std::vector<std::uint32_t>{
            std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y),
            std::bit_cast<std::uint32_t>(p.z), std::bit_cast<std::uint32_t>(n.localRotation()),
            std::bit_cast<std::uint32_t>(s.x), std::bit_cast<std::uint32_t>(s.y),
            std::bit_cast<std::uint32_t>(s.z)};
    };
    for (const Case& c : cases) {
        // The untouched twin runs in the same scene through the same frames and state changes, so
        // its clock matches and its parts serve as the expected values.
        Rig& pushed = spawn("wave");
        Rig& untouched = spawn("wave");
        for (int frame = 0; frame < 40; ++frame) {
            // A state that keys other parts for a while, then back: the placing follows it.
            if (frame == 20) {
                pushed.play("fade");
                untouched.play("fade");
            }
            if (frame == 30) {
                pushed.play("wave");
                untouched.play("wave");
            }
            // Pushes come at frames 1, 4, 7 and so on, before the scene's frame, with two quiet
            // frames after each. That checks both the frame that puts the part back and those
            // where nothing needs placing. Frames 19 and 31 fall right beside the changes of state
            // at 20 and 30.
            if (frame % 3 == 1) c.push(*pushed.part(c.part));
            scene.frame(kFrame);
            for (const char* part : {"body", "arm", "hand", "cape"})
                EXPECT_EQ(bits(*pushed.part(part)), bits(*untouched.part(part)))
                    << c.part << " " << c.how << ", frame " << frame << ", part " << part;
        }
        scene.destroy(pushed.node());
        scene.destroy(untouched.node());
        runFrames(scene, 1);
    }
}

TEST_F(RigTest, RemovingTheRigTakesItsPartsAlong) {
    Rig& rig = spawn();
    // Taken before the destroy: the component goes and its node stays, so rig must not be used
    // afterwards.
    Node& unit = rig.node();
    scene.destroy(rig);
    runFrames(scene, 1);
    EXPECT_EQ(unit.childCount(), 0u);
}

TEST(RigFaults, BadDescriptionsAreReportedWithFileAndPathAndStillPlay) {
    struct Case {
        const char* json;
        const char* fault;
    };
    // A fault reads as the file, the JSON Pointer of the member, then the complaint. In a pointer
    // a slash inside a name is written ~1, so a/b becomes a~1b. In the longer loop of parents, d
    // hangs from b without being part of the circle, and the report names the loop's first part,
    // at index 0.
    const Case cases[] = {
        {R"({"parts": {"body": {}}})", "rig/bad.json: /parts: expected an array, got an object"},
        {R"({"parts": [{"name": "body", "offset": "up"}]})",
         "rig/bad.json: /parts/0/offset: expected an array of 2 numbers, got a string"},
        {R"({"parts": [{"name": "body", "order": 1.5}]})",
         "rig/bad.json: /parts/0/order: expected an integer, got a number with a fraction"},
        {R"({"parts": [{"name": "body", "roation": 5}]})",
         "rig/bad.json: /parts/0: unknown member \"roation\""},
        {R"({"parts": [{"sprite": "head"}]})",
         "rig/bad.json: /parts/0/name: expected the part's name"},
        {R"({"parts": [{"name": "body"}, {"name": "body"}]})",
         "rig/bad.json: /parts/1/name: a part \"body\" comes earlier"},
        {R"({"parts": [{"name": "circle"}]})",
         "rig/bad.json: /parts/0/name: \"circle\" is the ring"},
        {R"({"parts": [{"name": "body"}, {"name": "arm", "parent": "torso"}]})",
         "rig/bad.json: /parts/1/parent: no part \"torso\""},
        {R"({"parts": [{"name": "a", "parent": "c"}, {"name": "b", "parent": "a"},
                       {"name": "c", "parent": "b"}, {"name": "d", "parent": "b"}]})",
         "rig/bad.json: /parts/0/parent: the parents form a loop (a -> c -> b -> a)"},
        {R"({"parts": [{"name": "a", "parent": "a"}]})",
         "rig/bad.json: /parts/0/parent: the parents form a loop (a -> a)"},
        {R"({"parts": [{"name": "body"}], "lists": {"weapon": ["sword"]}})",
         "rig/bad.json: /lists/weapon/0: no part \"sword\""},
        {R"({"parts": [{"name": "body"}], "lists": {"weapon": "body"}})",
         "rig/bad.json: /lists/weapon: expected an array of part names, got a string"},
        {R"({"parts": [{"name": "body"}], "states": {"idle": {"loop": "yes"}}})",
         "rig/bad.json: /states/idle/loop: expected a boolean, got a string"},
        {R"({"parts": [{"name": "body"}], "states": {"idle": {"duration": -1}}})",
         "rig/bad.json: /states/idle/duration: expected a duration of 0 or more"},
        {R"({"parts": [{"name": "body"}],
             "states": {"idle": {"tracks": {"body": [{"time": 0, "rotation": "fast"}]}}}})",
         "rig/bad.json: /states/idle/tracks/body/0/rotation: expected a number, got a string"},
        {R"({"parts": [{"name": "body"}],
             "states": {"idle": {"duration": 1, "tracks": {"sword": [{"time": 0, "rotation": 5}]}}}})",
         "rig/bad.json: /states/idle/tracks/sword: no part \"sword\""},
        {R"({"parts": [{"name": "body"}],
             "states": {"idle": {"duration": 1, "tracks": {"body": [{"time": 0}, {"time": 2}]}}}})",
         "rig/bad.json: /states/idle/tracks/body/1/time: the key's time 2 is outside the state"},
        {R"({"parts": [{"name": "body"}],
             "states": {"idle": {"tracks": {"body": [{"rotation": 3}]}}}})",
         "rig/bad.json: /states/idle/tracks/body/0/time: expected the key's time"},
        {R"({"parts": [{"name": "body"}],
             "states": {"idle": {"tracks": {"body": [{"time": 0, "interpolation": "cubic"}]}}}})",
         "rig/bad.json: /states/idle/tracks/body/0/interpolation: expected \"linear\" or \"step\""},
        {R"({"parts": [{"name": "body"}], "states": {"run": {"speedParameter": "moveSpeed"}}})",
         "rig/bad.json: /states/run/speedParameter: no parameter \"moveSpeed\" is declared"},
        {R"({"states": {"a/b": 3}})",
         "rig/bad.json: /states/a~1b: expected a state object, got an integer"},
        {R"({"states": {"idle": {}}, "defaultState": "walk"})",
         "rig/bad.json: /defaultState: no state \"walk\""},
        {R"({"atlas": "../secret"})",
         "rig/bad.json: /atlas: the atlas path \"../secret\" is not allowed"},
        {R"({"parameters": {"moveSpeed": "fast"}})",
         "rig/bad.json: /parameters/moveSpeed: expected a number, got a string"},
        {R"({"circle": [0, 0]})", "rig/bad.json: /circle: expected an object, got an array"},
        {R"([1, 2])", "rig/bad.json: /: expected a rig object, got an array"},
        {R"({"parts": [)", "rig/bad.json: not valid JSON"},
    };
    LogCapture log;
    eng::Scene scene;
    for (const auto& c : cases) {
        std::vector<std::string> faults;
        auto rig = eng::parseRig(c.json, "rig/bad", faults);
        int found = 0;
        for (const auto& f : faults) found += f.find(c.fault) != std::string::npos;
        EXPECT_EQ(found, 1) << c.json << "\nwanted: " << c.fault
                            << "\ngot: " << (faults.empty() ? "nothing" : faults.front());
        // Whatever was readable still builds and plays.
        Rig& r = scene.createNode("unit").addComponent<Rig>(rig);
        EXPECT_EQ(r.built(), rig && !rig->parts.empty()) << c.json;
        if (rig) {
            for (const auto& state : rig->states) r.play(state.name);
            // Parts with an unknown parent, or in a loop of parents, must still have got a node.
            for (const auto& part : rig->parts)
                EXPECT_TRUE(r.part(part.name)) << c.json << part.name;
        }
        // In many cases these name a state or a list that does not exist, and the rig may have no
        // definition; the calls have to be harmless all the same.
        r.play("idle");
        r.setPartSprite("weapon", 0, "x");
        runFrames(scene, 3);
        scene.destroy(r.node());
        runFrames(scene, 1);
    }
}

TEST(RigFaults, TheLibraryReportsAFileOnceAndEveryCharacterStillSpawns) {
    test::TempDir dir;
    dir.write("rig/bad.json",
              R"({"parts": [{"name": "body"}, {"name": "arm", "parent": "torso"}]})");
    dir.write("unit/bad.json", R"({"components": [{"type": "Rig", "rig": "rig/bad"}]})");
    dir.write("unit/lost.json", R"({"components": [{"type": "Rig", "rig": "rig/nowhere"}]})");
    eng::Assets assets(dir.path());
    eng::ComponentRegistry registry;
    eng::addRigTypes(registry);
    eng::PrefabLibrary prefabs(assets, registry);
    eng::RigLibrary rigs(assets);
    eng::Scene scene;
    // The Rig in a template holds just a path and gets its definition through this service, so it
    // is set before the first instantiate.
    scene.setService(&rigs);
    LogCapture log;
    // Three rounds against one expected error for each file: the library must not report a bad or
    // missing rig again for each character that asks for it.
    for (int i = 0; i < 3; ++i) {
        Node& bad = prefabs.load("unit/bad")->instantiate(scene.root());
        ASSERT_TRUE(bad.getComponent<Rig>()->built());
        EXPECT_NE(bad.child("arm"), nullptr) << "a part without its parent hangs from the rig";
        Node& lost = prefabs.load("unit/lost")->instantiate(scene.root());
        EXPECT_FALSE(lost.getComponent<Rig>()->built());
        lost.getComponent<Rig>()->play("idle");
        runFrames(scene, 2);
    }
    EXPECT_EQ(LogCapture::count(log.errors, "rig/bad.json: /parts/1/parent: no part \"torso\""), 1);
    EXPECT_EQ(LogCapture::count(log.errors, "no rig file rig/nowhere.json"), 1);
}

// The game's own soldier kit, built through its real templates.
class SoldierTest : public ::testing::Test {
protected:
    // The order of the members matters. The libraries are built from the assets and the registry,
    // so those two come first; the scene comes after rigs, so it is destroyed before the library
    // it holds as a service.
    eng::Assets assets{build::assetsDir};
    eng::ComponentRegistry registry;
    eng::PrefabLibrary prefabs{assets, registry};
    eng::RigLibrary rigs{assets};
    eng::Scene scene;
    // As the last member it listens through SetUp and the test's body, but stops before the scene
    // is torn down.
    LogCapture log;

    void SetUp() override {
        registry.add<eng::SpriteRenderer>();
        registry.add<eng::SortingGroup>();
        eng::addRigTypes(registry);
        scene.setService(&rigs);
    }
    Rig& spawn(const char* path) {
        eng::PrefabRef prefab = prefabs.load(path);
        EXPECT_TRUE(prefab) << path;
        // A group picture (the four riders) holds its rigs below it.
        Rig* rig =
            prefab ? prefab->instantiate(scene.root()).getComponentInChildren<Rig>() : nullptr;
        EXPECT_NE(rig, nullptr) << path;
        // After a failed expectation the caller still gets a rig, an empty one, so the failure is
        // reported without binding a reference to null.
        return rig ? *rig : scene.createNode("none").addComponent<Rig>();
    }
    // Lowest and highest of a part's world y over a state's first `seconds`.
    std::pair<float, float> range(Rig& rig, const char* part, float seconds) {
        // The first frame replaces these start values. Less than one frame's worth of seconds
        // would hand them back as they are.
        float lo = 1e9f, hi = -1e9f;
        // The division is cut to a whole number, so rounding can cost a frame. The scene is not
        // wound back: the rig is that much further into its state afterwards.
        for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
            scene.frame(kFrame);
            const float y = rig.part(part)->position().y;
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
        return {lo, hi};
    }
};

TEST_F(SoldierTest, EveryTemplateAndRigOfTheKitReadsWithoutFaults) {
    const auto templates = assets.list("Rigmo/Rigmo_Units", ".json");
    ASSERT_FALSE(templates.empty());
    for (const auto& path : templates) {
        spawn(path.c_str());
        runFrames(scene, 2);
    }
    for (const auto& path : assets.list("rig", ".json")) {
        auto rig = rigs.load(path);
        ASSERT_TRUE(rig) << path;
        EXPECT_TRUE(rig->faults.empty()) << rig->faults.front();
    }
    // spawn checks that a rig came out, not that its template had no faults, so what was logged is
    // checked here.
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
    EXPECT_TRUE(log.warnings.empty()) << log.warnings.front();
}

TEST_F(SoldierTest, TheSoldierPlaysEveryStateTheGameNames) {
    Rig& rig = spawn("Rigmo/Rigmo_Units/soldier");
    Node& unit = rig.node();
    ASSERT_TRUE(rig.built());
    EXPECT_NE(unit.getComponent<eng::SortingGroup>(), nullptr);
    ASSERT_TRUE(rig.circle());
    EXPECT_EQ(rig.circle()->parent(), &unit);
    EXPECT_EQ(rig.state(), "idle");

    // About 16 x 24 art pixels: the helmet sits near the top, below 2.4 world units.
    const float helmet = rig.part("helmet")->position().y;
    EXPECT_GT(helmet, 1.8f);
    EXPECT_LT(helmet, 2.4f);

    struct Case {
        const char* state;
        bool loops;
    };
    // death has to stay last, because the checks after the loop read the pose it ends in. The 150
    // frames, 2.5 s, must be enough for each state that does not loop to reach its end.
    const Case cases[] = {{"idle", true},    {"run", true},    {"debuff_stun", true},
                          {"attack", false}, {"skill", false}, {"shoot", false},
                          {"death", false}};
    for (const auto& c : cases) {
        int ended = 0;
        // Replaced in each round, because the callback counts into a variable of that round.
        // Nothing after the loop steps the scene.
        rig.onFinished = [&](Rig&, const std::string&) { ++ended; };
        ASSERT_TRUE(rig.play(c.state)) << c.state;
        runFrames(scene, 150);
        EXPECT_EQ(ended, c.loops ? 0 : 1) << c.state;
        for (const auto& part : rig.definition()->parts) {
            const auto p = rig.part(part.name)->position();
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.state << " " << part.name;
        }
    }
    // Death ends lying down and faded out.
    EXPECT_TRUE(rig.finished());
    EXPECT_LT(rig.part("head")->position().y, 1.0f);
    for (const auto& part : rig.definition()->parts)
        EXPECT_NEAR(rig.partRenderer(part.name)->color.a, 0, 1e-4f) << part.name;
}

TEST_F(SoldierTest, IdleBreathesRunBouncesAndAttackSwings) {
    Rig& rig = spawn("Rigmo/Rigmo_Units/soldier");
    auto [idleLo, idleHi] = range(rig, "head", 1.2f);
    EXPECT_GT(idleHi - idleLo, 0.03f) << "breathing bob";
    EXPECT_LT(idleHi - idleLo, 0.2f);

    rig.play("run");
    auto [runLo, runHi] = range(rig, "torso", 0.5f);
    EXPECT_GT(runHi - runLo, 0.05f) << "bounce";
    // Legs that swing apart have angles of opposite sign, so their product is negative, but legs
    // that hang still would pass with 0. This flag asks for a swing of more than 20 degrees as
    // well.
    bool crossed = false;
    for (int i = 0; i < 30; ++i) {
        scene.frame(kFrame);
        const float front = rig.part("legFront")->localRotation();
        const float back = rig.part("legBack")->localRotation();
        EXPECT_LE(front * back, 1e-3f) << "the legs swing against each other";
        crossed = crossed || front > 20;
    }
    EXPECT_TRUE(crossed);

    rig.setFloat("moveSpeed", 2);
    rig.play("run", true);
    runFrames(scene, 9);
    EXPECT_NEAR(rig.stateTime(), 2 * 9 * kFrame, 1e-3f) << "twice the cycle rate";

    // Over the head from behind and down in front: the sword rises above and reaches ahead of
    // where it rests (the soldier looks to -x).
    rig.play("idle");
    rig.play("attack");
    // Read after play but before a frame, so this is the attack's first pose, and the extremes
    // below are measured from it.
    const Vec2 rest = rig.part("weapon")->position().xy();
    float highest = rest.y, foremost = rest.x;
    for (int i = 0; i < 30; ++i) {
        scene.frame(kFrame);
        const Vec2 at = rig.part("weapon")->position().xy();
        highest = std::max(highest, at.y);
        foremost = std::min(foremost, at.x);
    }
    EXPECT_GT(highest - rest.y, 0.6f);
    EXPECT_LT(foremost - rest.x, -0.4f);
    EXPECT_TRUE(rig.finished());
}

TEST_F(SoldierTest, VariantsSwapPartsOfTheSameRig) {
    struct Case {
        const char* path;
        const char* weapon;
        const char* offHand;
        const char* armor;
        const char* hair;
    };
    const Case cases[] = {
        {"Rigmo/Rigmo_Units/soldier", "sword", "shield", "torsoRed", "helmetRed"},
        {"Rigmo/Rigmo_Units/soldier_spear", "spear", "", "torsoBlue", "helmetBlue"},
        {"Rigmo/Rigmo_Units/soldier_archer", "bow", "", "torsoGold", "helmetGold"},
    };
    // The variants are compared by the definition's address, so a second reading of the same rig
    // file would fail even if its content were equal.
    const eng::RigDefinition* shared = nullptr;
    for (const auto& c : cases) {
        Rig& rig = spawn(c.path);
        ASSERT_TRUE(rig.built()) << c.path;
        if (!shared) shared = rig.definition();
        EXPECT_EQ(rig.definition(), shared) << "one rig read once for every variant";
        rig.play("attack");
        runFrames(scene, 10);
        // This list holds the front hand, the off hand and the front hand again. For the spear and
        // the archer the off hand's name is empty, so it draws nothing.
        const auto& weapon = rig.partList("weapon");
        ASSERT_EQ(weapon.size(), 3u);
        EXPECT_EQ(weapon[0]->sprite, c.weapon) << c.path;
        EXPECT_EQ(weapon[1]->sprite, c.offHand) << c.path;
        EXPECT_EQ(weapon[2].get(), weapon[0].get()) << "the blessed weapon takes the front hand";
        EXPECT_EQ(rig.partList("armor")[0]->sprite, c.armor) << c.path;
        ASSERT_EQ(rig.partList("hair").size(), 4u);
        EXPECT_EQ(rig.partList("hair")[0]->sprite, "") << c.path << ": hair under the helmet";
        EXPECT_EQ(rig.partList("hair")[1]->sprite, c.hair) << c.path;
        EXPECT_EQ(rig.partList("head")[0]->sprite, "head") << c.path;
        EXPECT_EQ(rig.partList("eye").size(), 4u);
        for (const char* list : {"weapon", "back", "hair", "armor", "head", "eye", "pant"})
            EXPECT_FALSE(rig.partList(list).empty()) << c.path << " " << list;
    }
}

TEST_F(SoldierTest, EverySpriteTheKitNamesIsInTheRigAtlas) {
    const eng::SpriteAtlas atlas = eng::SpriteAtlas::build(assets, "art/rigmo", eng::kRigAtlas);
    if (atlas.frames().empty()) GTEST_SKIP() << "art/rigmo holds no sprites yet";
    // Gathers names from the places a sprite comes from: the ring and the rest pose of a rig, the
    // sprite keys of its states, and the part sprites a template sets. Being a set, it has a
    // shared name looked up once.
    std::set<std::string> names;
    for (const auto& path : assets.list("rig", ".json")) {
        auto rig = rigs.load(path);
        ASSERT_TRUE(rig) << path;
        if (rig->circle.present) names.insert(rig->circle.sprite);
        for (const auto& part : rig->parts) names.insert(part.sprite);
        for (const auto& state : rig->states)
            for (const auto& track : state.tracks)
                for (const auto& key : track.sprite) names.insert(key.value);
    }
    // An entry without a value leaves the rig's own sprite, which the loop above has already
    // gathered, so it adds no name. The lists stay valid while they are read, because the spawned
    // rig lives on in the scene.
    for (const auto& path : assets.list("Rigmo/Rigmo_Units", ".json"))
        for (const auto& [list, sprites] : spawn(path.c_str()).partSprites.lists)
            for (const auto& sprite : sprites)
                if (sprite) names.insert(*sprite);
    names.erase("");  // draws nothing on purpose
    for (const auto& name : names) EXPECT_NE(atlas.find(name), nullptr) << name;
}

TEST(RigFields, PartSpritesKeepNullAndClearEmpty) {
    test::TempDir dir;
    dir.write("rig/dummy.json", kDummyRig);
    // In partSprites null leaves a sprite alone and an empty string clears it. So the hand keeps
    // its sword, the cape gets a flag and the body draws nothing; armor is shorter here than in
    // the rig, which leaves the arm without an entry.
    dir.write("unit/knight.json", R"({"components": [{"type": "Rig", "rig": "rig/dummy",
        "state": "wave", "partSprites": {"weapon": [null, "flag"], "armor": [""]}}]})");
    eng::Assets assets(dir.path());
    eng::ComponentRegistry registry;
    eng::addRigTypes(registry);
    eng::PrefabLibrary prefabs(assets, registry);
    eng::RigLibrary rigs(assets);
    eng::Scene scene;
    scene.setService(&rigs);
    Rig& rig = *prefabs.load("unit/knight")->instantiate(scene.root()).getComponent<Rig>();
    EXPECT_EQ(rig.state(), "wave");
    EXPECT_EQ(rig.partRenderer("hand")->sprite, "sword");
    EXPECT_EQ(rig.partRenderer("cape")->sprite, "flag");
    EXPECT_EQ(rig.partRenderer("body")->sprite, "");
    // Written back, null has to stay null. An empty string in its place would take the sword away
    // when the fields are read again.
    const auto printed = eng::writeFields(rig);
    EXPECT_EQ(printed["rig"], "rig/dummy");
    EXPECT_TRUE(printed["partSprites"]["weapon"][0].is_null());
    EXPECT_EQ(printed["partSprites"]["weapon"][1], "flag");
}

}  // namespace
