// What a replay writes of keys, a controller and the window's focus reads back the same, and a
// recording made before those kinds existed still reads as it did.
#include <gtest/gtest.h>

#include "app/replay.h"

namespace {

// Builds one event of each case by hand, sends the whole replay through toText and fromText, then
// compares the two event lists index by index, so order counts as well as content.
TEST(ReplayEvents, KeysControllerSticksAndFocusReadBackAsRecorded) {
    app::Replay r;
    r.frames = 10;
    // Takes the event by value, so the stored copy stays as it was when key is altered and added
    // again.
    auto add = [&r](long frame, eng::InputEvent e) { r.events.push_back({frame, std::move(e)}); };
    eng::InputEvent key;
    key.kind = eng::InputEvent::Kind::key;
    key.key = eng::Key::padRightTrigger;
    key.pressed = true;
    add(1, key);
    key.key = eng::Key::w;
    key.pressed = false;
    add(2, key);
    eng::InputEvent axis;
    axis.kind = eng::InputEvent::Kind::padAxis;
    axis.axis = eng::PadAxis::leftY;
    // This is -41/64, which a float holds exactly, so six decimals of text can carry it without
    // rounding.
    axis.value = -0.640625f;
    add(3, axis);
    eng::InputEvent focus;
    focus.kind = eng::InputEvent::Kind::focus;
    focus.pressed = false;
    add(4, focus);

    std::string error;
    const auto back = app::Replay::fromText(r.toText(), error);
    ASSERT_TRUE(back) << error;
    // Stops here on a mismatch, since the loop indexes both lists by the length of the first.
    ASSERT_EQ(back->events.size(), r.events.size());
    for (std::size_t i = 0; i < r.events.size(); ++i) {
        const eng::InputEvent& a = r.events[i].event;
        const eng::InputEvent& b = back->events[i].event;
        SCOPED_TRACE(i);
        EXPECT_EQ(back->events[i].frame, r.events[i].frame);
        // Fields a kind doesn't use are compared too: the focus event must come back with the key,
        // axis and value of a fresh InputEvent.
        EXPECT_EQ(b.kind, a.kind);
        EXPECT_EQ(b.key, a.key);
        EXPECT_EQ(b.pressed, a.pressed);
        EXPECT_EQ(b.axis, a.axis);
        EXPECT_FLOAT_EQ(b.value, a.value);
    }
}

// The text is written out by hand because toText would only show what today's writer produces. In
// each event the frame comes first, then the kind, then its values: [1, "key", 2, false] is enter
// released on frame 1.
TEST(ReplayEvents, AnOlderRecordingReadsAsItDid) {
    // Keys were numbered escape 1 .. other 12 before the keyboard's letters and the controller
    // came; those numbers keep their meaning.
    const std::string old = R"({"format": 1, "seed": 5, "autoplay": "", "startBattle": "", "runs": 1,
        "freshProfile": true, "frames": 3, "frameTimes": [],
        "events": [[0, "down", 0, 10.5, 20], [1, "key", 1, true], [1, "key", 2, false], [2, "text", "ab"],
                   [2, "key", 12, true]],
        "hashes": []})";
    std::string error;
    const auto r = app::Replay::fromText(old, error);
    ASSERT_TRUE(r) << error;
    ASSERT_EQ(r->events.size(), 5u);
    EXPECT_EQ(r->events[0].event.kind, eng::InputEvent::Kind::pointerDown);
    EXPECT_FLOAT_EQ(r->events[0].event.position.x, 10.5f);
    EXPECT_EQ(r->events[1].event.key, eng::Key::escape);
    EXPECT_EQ(r->events[2].event.key, eng::Key::enter);
    EXPECT_FALSE(r->events[2].event.pressed);
    EXPECT_EQ(r->events[3].event.text, "ab");
    EXPECT_EQ(r->events[4].event.key, eng::Key::other);
}

// If two keys shared a name, keyNamed could return only one of them and the other's check would
// fail. The loop counts through the enum's numbers, so a key numbered after padRight isn't covered
// until the upper bound moves.
TEST(ReplayEvents, KeyNamesAreOneToOne) {
    for (int k = static_cast<int>(eng::Key::escape); k <= static_cast<int>(eng::Key::padRight); ++k) {
        const auto key = static_cast<eng::Key>(k);
        const std::string name = eng::keyName(key);
        EXPECT_FALSE(name.empty()) << k;
        EXPECT_EQ(eng::keyNamed(name), key) << name;
    }
}

}  // namespace
