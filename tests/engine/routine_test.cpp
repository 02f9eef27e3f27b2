#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/scene/scene.h"
#include "support/recorder.h"

namespace {

using eng::Routine;
using eng::Scene;
using test::runFrames;

constexpr float kFrame = 1.0f / 60.0f;

struct Owner : eng::Component {
    std::vector<std::string> log;
    Routine sequence(float seconds) {
        log.push_back("begin");
        co_await eng::wait(seconds);
        log.push_back("end");
    }
};

// The frame (counted from 1 after the start) on which a wait of `seconds` ends.
int framesUntilDone(float timeScale, float seconds, int limit = 2000) {
    Scene scene;
    scene.clock().setTimeScale(timeScale);
    auto& owner = scene.createNode("owner").addComponent<Owner>();
    owner.startRoutine(owner.sequence(seconds));
    for (int frame = 1; frame <= limit; ++frame) {
        scene.frame(kFrame);
        if (owner.log.size() == 2) return frame;
    }
    return -1;
}

TEST(Routine, WaitsCountScaledTime) {
    struct Case {
        float timeScale;
        float seconds;
        int frame;  // -1: never within the limit
    };
    const Case cases[] = {
        {1.0f, 0.5f, 30},  {1.0f, 1.0f, 60}, {1.0f, 0.0f, 1},  // a wait of 0 still waits a frame
        {0.1f, 0.5f, 300}, {0.1f, 0.0f, 1},  {0.0f, 0.5f, -1}, {0.0f, 0.0f, 1},
        {2.0f, 1.0f, 30},
    };
    for (const auto& c : cases)
        EXPECT_EQ(framesUntilDone(c.timeScale, c.seconds), c.frame)
            << "scale " << c.timeScale << ", wait " << c.seconds;
}

TEST(Routine, RunsAtOnceToItsFirstWait) {
    Scene scene;
    auto& owner = scene.createNode("owner").addComponent<Owner>();
    owner.startRoutine(owner.sequence(1));
    EXPECT_EQ(owner.log, std::vector<std::string>{"begin"});
}

TEST(Routine, EndsWithItsOwnersNode) {
    Scene scene;
    eng::Node& node = scene.createNode("owner");
    auto& owner = node.addComponent<Owner>();
    bool localDestroyed = false;
    struct Flag {
        bool* flag;
        ~Flag() { *flag = true; }
    };
    auto routine = [](bool* destroyedFlag) -> Routine {
        Flag f{destroyedFlag};
        co_await eng::wait(100);
    };
    owner.startRoutine(routine(&localDestroyed));
    owner.startRoutine(owner.sequence(0.5f));
    EXPECT_EQ(scene.routines().count(), 2u);
    runFrames(scene, 5);
    scene.destroy(node);
    scene.frame(kFrame);
    EXPECT_EQ(scene.routines().count(), 0u);
    EXPECT_TRUE(localDestroyed);  // its frame was freed, locals and all
    runFrames(scene, 60);         // nothing resumes into the dead component
}

TEST(Routine, StopsByIdAndFromInside) {
    Scene scene;
    auto& owner = scene.createNode("owner").addComponent<Owner>();
    const eng::RoutineId id = owner.startRoutine(owner.sequence(0.1f));
    owner.stopRoutine(id);
    runFrames(scene, 20);
    EXPECT_EQ(owner.log, std::vector<std::string>{"begin"});

    int steps = 0;
    auto selfStopping = [](Owner& o, int& counter) -> Routine {
        while (true) {
            ++counter;
            if (counter == 3) o.stopAllRoutines();
            co_await eng::nextFrame();
        }
    };
    owner.startRoutine(selfStopping(owner, steps));
    runFrames(scene, 10);
    EXPECT_EQ(steps, 3);
}

// The scheduler lists routines by owner and drops finished ones in batches: many owners with
// many routines, some stopped by id, some owners destroyed mid-wait (one while its routine
// runs), must leave exactly the others running, in start order, with the counts right.
TEST(Routine, ManyOwnersStopAndEndIndependently) {
    Scene scene;
    std::vector<eng::Node*> nodes;
    std::vector<Owner*> owners;
    for (int i = 0; i < 6; ++i) {
        nodes.push_back(&scene.createNode("owner" + std::to_string(i)));
        owners.push_back(&nodes.back()->addComponent<Owner>());
    }
    std::vector<int> order;
    auto tagged = [](std::vector<int>& out, int tag) -> Routine {
        while (true) {
            out.push_back(tag);
            co_await eng::nextFrame();
        }
    };
    std::vector<eng::RoutineId> ids;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 6; ++i) ids.push_back(owners[static_cast<std::size_t>(i)]->startRoutine(tagged(order, 10 * i + round)));
    EXPECT_EQ(scene.routines().count(), 18u);
    // Stopped by id: owner 1's first and owner 2's last.
    scene.routines().stop(ids[1]);
    scene.routines().stop(ids[14]);
    EXPECT_FALSE(scene.routines().running(ids[1]));
    EXPECT_TRUE(scene.routines().running(ids[0]));
    EXPECT_EQ(scene.routines().count(), 16u);
    // Owner 3 is destroyed from inside one of its own routines; owner 4 from outside.
    auto destroyer = [](Scene& s, eng::Node& n) -> Routine {
        co_await eng::nextFrame();
        s.destroy(n);
        co_await eng::wait(100);
    };
    owners[3]->startRoutine(destroyer(scene, *nodes[3]));
    scene.destroy(*nodes[4]);
    scene.frame(kFrame);  // both go at the end of this frame, owner 3 while its routine waits
    scene.frame(kFrame);
    EXPECT_EQ(scene.routines().count(), 10u);  // owners 0 (3), 1 (2 left), 2 (2 left), 5 (3)
    order.clear();
    scene.frame(kFrame);
    EXPECT_EQ(order, (std::vector<int>{0, 20, 50, 1, 11, 21, 51, 2, 12, 52}));
    // A component made after others were destroyed (perhaps at a freed one's address) runs
    // only its own routines, and stopping another owner's leaves it alone.
    auto& fresh = scene.createNode("fresh").addComponent<Owner>();
    fresh.startRoutine(fresh.sequence(0.1f));
    scene.routines().stopAllOf(owners[0]);
    EXPECT_EQ(scene.routines().count(), 8u);
    runFrames(scene, 20);
    EXPECT_EQ(fresh.log, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(scene.routines().count(), 7u);
}

// Routines that finish at once, started by the thousand outside a tick, are not counted nor
// resumed, and what is left after a stop of every one of them is nothing.
TEST(Routine, FinishedAndStoppedRoutinesLeaveNothingBehind) {
    Scene scene;
    auto& owner = scene.createNode("owner").addComponent<Owner>();
    auto instant = [](int& runs) -> Routine {
        ++runs;
        co_return;
    };
    int runs = 0;
    std::vector<eng::RoutineId> waiting;
    for (int i = 0; i < 1000; ++i) {
        owner.startRoutine(instant(runs));
        waiting.push_back(owner.startRoutine(owner.sequence(100)));
    }
    EXPECT_EQ(runs, 1000);
    EXPECT_EQ(scene.routines().count(), 1000u);
    for (std::size_t i = 0; i < waiting.size(); i += 2) scene.routines().stop(waiting[i]);
    EXPECT_EQ(scene.routines().count(), 500u);
    runFrames(scene, 3);
    EXPECT_EQ(runs, 1000);
    scene.routines().stopAll();
    EXPECT_EQ(scene.routines().count(), 0u);
    for (const eng::RoutineId id : waiting) EXPECT_FALSE(scene.routines().running(id));
}

TEST(Routine, AwaitsSubRoutinesInOrder) {
    Scene scene;
    auto& owner = scene.createNode("owner").addComponent<Owner>();
    std::vector<std::string> trace;
    auto inner = [](std::vector<std::string>& t, std::string name) -> Routine {
        t.push_back(name + " in");
        co_await eng::wait(0.1f);
        t.push_back(name + " out");
    };
    auto outer = [&inner](std::vector<std::string>& t) -> Routine {
        co_await inner(t, "a");
        t.push_back("between");  // same frame as "a out"
        co_await inner(t, "b");
        t.push_back("done");
    };
    owner.startRoutine(outer(trace));
    EXPECT_EQ(trace, std::vector<std::string>{"a in"});
    runFrames(scene, 6);
    EXPECT_EQ(trace, (std::vector<std::string>{"a in", "a out", "between", "b in"}));
    runFrames(scene, 6);
    EXPECT_EQ(trace.back(), "done");
    EXPECT_EQ(scene.routines().count(), 0u);
}

TEST(Routine, UnscaledWaitIgnoresPauseAndUntilChecksEachFrame) {
    Scene scene;
    scene.clock().setTimeScale(0);
    auto& owner = scene.createNode("owner").addComponent<Owner>();
    int finished = 0;
    bool gate = false;
    auto r = [](int& done, bool& g) -> Routine {
        co_await eng::waitUnscaled(0.5f);
        ++done;
        co_await eng::waitUntil([&g] { return g; });
        ++done;
    };
    owner.startRoutine(r(finished, gate));
    runFrames(scene, 30);
    EXPECT_EQ(finished, 1);
    runFrames(scene, 5);
    EXPECT_EQ(finished, 1);
    gate = true;
    scene.frame(kFrame);
    EXPECT_EQ(finished, 2);
}

TEST(Routine, AnExceptionReachesTheFrameAndEndsOnlyThatRoutine) {
    Scene scene;
    auto& owner = scene.createNode("owner").addComponent<Owner>();
    auto failing = []() -> Routine {
        co_await eng::nextFrame();
        throw std::runtime_error("bad data");
    };
    owner.startRoutine(failing());
    owner.startRoutine(owner.sequence(0.1f));
    EXPECT_THROW(scene.frame(kFrame), std::runtime_error);
    EXPECT_EQ(scene.routines().count(), 1u);
    runFrames(scene, 10);
    EXPECT_EQ(owner.log.back(), "end");
}

TEST(Clock, ClampsAStalledFrame) {
    eng::Clock clock;
    clock.setTimeScale(0.5f);
    clock.beginFrame(3.0f);
    EXPECT_FLOAT_EQ(clock.unscaledDeltaTime(), clock.maxFrameTime());
    EXPECT_FLOAT_EQ(clock.deltaTime(), clock.maxFrameTime() * 0.5f);
    clock.beginFrame(-1.0f);
    EXPECT_FLOAT_EQ(clock.unscaledDeltaTime(), 0);
    clock.setTimeScale(-3);
    EXPECT_FLOAT_EQ(clock.timeScale(), 0);
}

}  // namespace
