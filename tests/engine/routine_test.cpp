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
