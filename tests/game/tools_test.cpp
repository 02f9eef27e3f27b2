/*
 * Boots the whole app without a window for each test and exercises the shared helpers reached
 * through Tools::tools: pausing, sounds, shuffling, placing copies, tips, bubbles, dialogs and the
 * fade. Calls act on the live scene, and whatever takes time is moved on by frames(), so delays
 * are checked as frame counts. Pause amounts, held sounds and tips outlast a call, so tests that
 * loop over cases clear the pauses or let the tip expire first.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/app.h"
#include "engine/audio/audio_system.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/core/tools.h"
#include "support/temp_dir.h"

namespace {

using game::Tools;

// The real game scene, headless, with the real tables, templates and sounds.
class ToolsTest : public ::testing::Test {
protected:
    // Declared before game so that it is destroyed after it: the app's data directory lies inside.
    test::TempDir dir;
    std::unique_ptr<app::App> game;
    Tools* hub = nullptr;

    void SetUp() override {
        app::Options o;
        o.headless = true;
        o.seed = 11;
        o.dataDir = (dir.path() / "data").string();
        game = std::make_unique<app::App>(o);
        ASSERT_TRUE(game->init());
        // Fetched after init(), once the scene that provides it is up.
        hub = Tools::tools;
        ASSERT_NE(hub, nullptr);
    }
    // The step is fixed at a sixtieth of a second, so 3 frames are 0.05 s and 60 are one second.
    void frames(int n) {
        for (int i = 0; i < n; ++i) game->frame(app::App::kHeadlessFrameTime);
    }
    float timeScale() { return game->scene().clock().timeScale(); }
    // Every voice of a clip seen so far, by id (a short clip may have ended since).
    std::map<std::string, std::set<eng::VoiceId>> seen;
    // Adds the voices sounding now to those seen before and returns the total. It has to be called
    // while a voice still sounds, or that voice is never counted.
    std::size_t voicesOf(const std::string& clip) {
        for (const auto& v : game->scene().service<eng::AudioSystem>()->voices())
            if (v.clip == clip) seen[clip].insert(v.id);
        return seen[clip].size();
    }
};

TEST_F(ToolsTest, PauseAmountsSetTheTimeScale) {
    struct Case {
        std::vector<float> changes;
        float pauseNum;
        float timeScale;
    };
    const Case cases[] = {
        {{1}, 1, 0},
        {{1, 0.9f}, 1.9f, 0},
        {{1, 0.9f, -1}, 0.9f, 0.1f},
        {{-1}, 0, 1},
        {{0.9f}, 0.9f, 0.1f},
        {{0.9f, -0.9f}, 0, 1},
        {{1, 1, -999}, 0, 1},
        {{0.5f, 0.25f}, 0.75f, 0.25f},
    };
    for (const auto& c : cases) {
        hub->changePause(-999);
        for (float change : c.changes) hub->changePause(change);
        EXPECT_NEAR(hub->pauseNum, c.pauseNum, 1e-5);
        EXPECT_NEAR(timeScale(), c.timeScale, 1e-5);
    }
}

// Pauses opened and closed in any order let time run at exactly 1 again: floats leave a little
// behind when whole and nine-tenth pauses interleave.
TEST_F(ToolsTest, EveryPauseLetGoLeavesTimeRunningAtExactlyOne) {
    const std::vector<std::vector<float>> sequences = {
        {1, 1, 0.9f, -1, -1, -0.9f},
        {0.9f, 1, 1, -0.9f, -1, -1},
        {1, 0.9f, 1, 0.9f, -1, -0.9f, -1, -0.9f},
    };
    for (const auto& changes : sequences) {
        hub->changePause(-999);
        for (float change : changes) hub->changePause(change);
        // Compared exactly, unlike the test above: the tiniest remainder would keep the clock from
        // running at 1.
        EXPECT_EQ(hub->pauseNum, 0);
        EXPECT_EQ(timeScale(), 1);
    }
}

TEST_F(ToolsTest, TheSameSoundStartsOncePerTenthOfASecondWhileTheGameRuns) {
    hub->playAudio("click");
    hub->playAudio("click");
    EXPECT_EQ(voicesOf("voice/click"), 1u);
    frames(3);
    hub->playAudio("click");  // 0.05 s later: still held back
    EXPECT_EQ(voicesOf("voice/click"), 1u);
    frames(3);
    hub->playAudio("click");  // 0.1 s later: plays again
    EXPECT_EQ(voicesOf("voice/click"), 2u);
    hub->playAudio("card");  // other names are not held back by it
    EXPECT_EQ(voicesOf("voice/card"), 1u);
}

// Three calls within 0.05 s would give one voice while time runs. With time stopped, the hold on a
// repeated name is ignored.
TEST_F(ToolsTest, WhilePausedEveryCallPlays) {
    hub->changePause(1);
    for (int i = 0; i < 3; ++i) {
        hub->playAudio("click");
        // Called for its side effect: it records this pass's voice before a short clip can end.
        voicesOf("voice/click");
        frames(1);
    }
    EXPECT_EQ(voicesOf("voice/click"), 3u);
    EXPECT_TRUE(hub->audioPlaying["click"]);  // its release waits for time to run again
}

TEST_F(ToolsTest, ANameOutsideTheVoicePoolIsSkipped) {
    hub->playAudio("noSuchSound");
    // count() is used because operator[] would itself insert the name.
    EXPECT_EQ(hub->audioPlaying.count("noSuchSound"), 0u);
    frames(1);
}

TEST_F(ToolsTest, ShuffleKeepsItsFixedOutcomes) {
    std::vector<int> empty;
    // The list is shuffled in place and the very same object is returned, even when empty.
    EXPECT_EQ(&hub->RandomSortList(empty), &empty);
    EXPECT_TRUE(empty.empty());
    std::vector<int> one{7};
    EXPECT_EQ(hub->RandomSortList(one), std::vector<int>{7});
    for (int i = 0; i < 20; ++i) {
        std::vector<int> two{1, 2};
        // Two elements come out swapped each time, so code that shuffles a pair gets a fixed
        // order, not a random one.
        EXPECT_EQ(hub->RandomSortList(two), (std::vector<int>{2, 1}));
    }
    std::vector<std::vector<int>> pairs{{1, 0}, {2, 1}, {3, 2}, {4, 0}};
    hub->RandomSortList(pairs);
    // A multiset ignores order but keeps duplicates, so this checks that nothing is lost or
    // doubled without fixing the outcome.
    std::multiset<std::vector<int>> before{{1, 0}, {2, 1}, {3, 2}, {4, 0}};
    EXPECT_EQ(std::multiset<std::vector<int>>(pairs.begin(), pairs.end()), before);
}

// The point given is a world position with z 0, not an offset from the parent: under a parent at
// (3, 3, 7) the copy still stands at (1, 2, 0). An unknown template passes through loadPrefab and
// gives null here.
TEST_F(ToolsTest, CopiesArePlacedOnTheGroundPlane) {
    eng::Node& parent = game->scene().createNode("parent");
    parent.setLocalPosition({3, 3, 7});
    eng::Node* copy = hub->setAObject(hub->loadPrefab("bubble"), parent, {1, 2});
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent(), &parent);
    EXPECT_EQ(copy->position(), (eng::Vec3{1, 2, 0}));
    EXPECT_EQ(hub->setAObject(hub->loadPrefab("noSuchTemplate"), parent, {0, 0}), nullptr);
}

TEST_F(ToolsTest, TipsAreSizedByTheBytesOfTheirTextAndFadeAway) {
    struct Case {
        const char* text;
        float width;
    };
    // Both texts have four characters, but the second takes 12 bytes in UTF-8. The widths fit 100
    // plus 17.5 per byte: 100 + 4 * 17.5 = 170 and 100 + 12 * 17.5 = 310.
    const Case cases[] = {{"abcd", 170}, {"神像危险", 310}};
    for (const auto& c : cases) {
        hub->showSmallTips(c.text);
        eng::Node* canvas = hub->commonCanvas.get();
        ASSERT_NE(canvas, nullptr);
        // The newest tip is the canvas's last child.
        eng::Node* tip = canvas->child(canvas->childCount() - 1);
        ASSERT_EQ(tip->name(), "tips");
        EXPECT_FLOAT_EQ(tip->rect().size.x, c.width) << c.text;
        EXPECT_FLOAT_EQ(tip->rect().size.y, 70);
        EXPECT_EQ(tip->find("text")->getComponent<eng::Label>()->text, c.text);
        // The handle turns false once the node is destroyed, when the plain pointer may no longer
        // be used.
        auto h = tip->handle();
        frames(60 * 2);  // 1.5 s shown, then fading
        ASSERT_TRUE(h);
        EXPECT_LT(tip->getComponent<eng::CanvasGroup>()->alpha, 1.0f);
        frames(60 * 2);
        EXPECT_FALSE(h) << "a tip is gone after 3.5 s";
    }
}

TEST_F(ToolsTest, AMirroredBubbleFacesLeftWithReadableText) {
    eng::Node& speaker = game->scene().createNode("speaker");
    eng::Node* bubble = hub->showBubble("Hold the line!", speaker, true);
    ASSERT_NE(bubble, nullptr);
    frames(30);
    EXPECT_EQ(bubble->localScale(), (eng::Vec3{-1, 1, 0}));
    // The text is flipped a second time inside the flipped bubble, and -1 * -1 = 1 makes it read
    // normally.
    EXPECT_EQ(bubble->find("des")->localScale(), (eng::Vec3{-1, 1, 0}));
    EXPECT_EQ(bubble->find("des")->getComponent<eng::Label>()->text, "Hold the line!");
}

TEST_F(ToolsTest, ADialogAnswersThroughItsCallbacks) {
    eng::Node& panel = *hub->commonCanvas.get();
    std::string answered;
    // Keys and callbacks pair up by position, yes first and then no, and the chosen callback
    // receives the dialog's own node.
    eng::Node* ask = hub->setAAsk(panel, "noSuchKey", {"yesKey", "noKey"},
                                  {[&](eng::Node& d) { answered = "yes:" + d.name(); },
                                   [&](eng::Node& d) { answered = "no:" + d.name(); }});
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->find("des")->getComponent<eng::Label>()->text, "noSuchKey");  // a missing key shows itself
    eng::Node* no = ask->find("no");
    ASSERT_NE(no, nullptr);
    no->getComponent<eng::Button>()->onClick.invoke();
    EXPECT_EQ(answered, "no:askNode");
}

TEST_F(ToolsTest, TheFadeRunsItsCallbackInTheDark) {
    bool called = false;
    hub->loadBlack([&] { called = true; });
    eng::Node* black = hub->black.get();
    ASSERT_NE(black, nullptr);
    EXPECT_TRUE(black->activeSelf());
    // The callback is due at about half a second: 29 frames are 0.483 s, just before it, and 31
    // are 0.517 s, just after. The remaining 70 leave time for the screen to clear and the node to
    // switch itself off.
    frames(29);
    EXPECT_FALSE(called);
    frames(2);
    EXPECT_TRUE(called);
    frames(70);
    EXPECT_FALSE(black->activeSelf());
}

}  // namespace
