/*
 * Drives coroutines frame by frame through a simulated world and checks when they resume. Starting
 * a routine runs it at once up to its first wait; the later steps happen while the world advances
 * frames. The tests therefore count frames from the start and read progress from values the
 * routines write.
 */
#include <gtest/gtest.h>

#include "engine/Runtime.h"
#include "support/TestSupport.h"

namespace {

using Engine::Routine;
using GW::Test::World;

class Host : public Engine::Component {
public:
    std::vector<std::string> Trace;
    int Frames = 0;

    Routine Nested(int n) {
        Trace.push_back("nested-begin");
        for (int i = 0; i < n; ++i)
            co_await Engine::NextFrame{};
        Trace.push_back("nested-end");
    }
    Routine Outer() {
        Trace.push_back("outer-begin");
        co_await Nested(2);
        Trace.push_back("outer-after-nested");
        co_await Engine::WaitSeconds{0.5};
        Trace.push_back("outer-end");
    }
    Routine Forever() {
        for (;;) {
            ++Frames;
            co_await Engine::NextFrame{};
        }
    }
};

class RoutineTest : public ::testing::Test {
protected:
    World world{1.0 / 30};
    Host* host = world.Runtime().CreateObject("host")->AddComponent<Host>();
};

TEST_F(RoutineTest, NestedRoutinesRunToTheirEndAndStartInTheSameFrame) {
    host->StartRoutine(host->Outer());
    // Both begin entries are there before any frame has run, since the nested routine starts
    // inside the same call.
    EXPECT_EQ(host->Trace, (std::vector<std::string>{"outer-begin", "nested-begin"}));
    // Nested(2) suspends twice, so the second frame ends it, and Outer goes on in that same frame
    // up to its 0.5 s wait.
    world.Frames(2);
    EXPECT_EQ(host->Trace.back(), "outer-after-nested");
}

TEST_F(RoutineTest, WaitSecondsResumesAtTheFirstFrameAtOrPastTheTime) {
    // 0.5 s at 30 frames per second is exactly 15 frames; float accumulation would need 16.
    auto* h = host;
    struct Timer : Engine::Component {
        int64_t Resumed = -1;
        Routine Wait(Engine::Runtime& rt) {
            co_await Engine::WaitSeconds{0.5};
            Resumed = rt.FrameCount();
        }
    };
    (void)h;
    auto* t = world.Runtime().CreateObject("t")->AddComponent<Timer>();
    world.Frame();  // frame 1
    t->StartRoutine(t->Wait(world.Runtime()));
    world.Frames(20);
    // Started after frame 1 and due 15 frames later: 1 + 15 = 16.
    EXPECT_EQ(t->Resumed, 16);
}

TEST_F(RoutineTest, StoppedAndDestroyedRoutinesNeverResume) {
    auto id = host->StartRoutine(host->Forever());
    world.Frames(3);
    // One pass at the start plus one in each of 3 frames gives 4.
    EXPECT_EQ(host->Frames, 4);
    EXPECT_TRUE(host->IsRoutineRunning(id));
    host->StopRoutine(id);
    EXPECT_FALSE(host->IsRoutineRunning(id));
    world.Frames(3);
    EXPECT_EQ(host->Frames, 4);

    host->StartRoutine(host->Outer());
    // One frame leaves Outer suspended inside Nested, so the destruction has to drop both levels.
    world.Frame();
    world.Runtime().Destroy(host->Owner());
    world.Frames(30);  // A resumed frame of a freed component would crash under the sanitizers.
    EXPECT_EQ(world.Runtime().Find("host"), nullptr);
}

TEST_F(RoutineTest, WaitUntilChecksOncePerFrame) {
    bool ready = false;
    int resumedAt = -1;
    struct Waiter : Engine::Component {
        Routine Run(bool& ready, int& at, Engine::Runtime& rt) {
            co_await Engine::WaitUntil{[&] { return ready; }};
            at = static_cast<int>(rt.FrameCount());
        }
    };
    auto* w = world.Runtime().CreateObject("w")->AddComponent<Waiter>();
    w->StartRoutine(w->Run(ready, resumedAt, world.Runtime()));
    world.Frames(5);
    EXPECT_EQ(resumedAt, -1);
    ready = true;
    world.Frame();
    // Five frames saw false; the sixth is the first to see true.
    EXPECT_EQ(resumedAt, 6);
}

TEST_F(RoutineTest, RoutinesOfInactiveObjectsPause) {
    host->StartRoutine(host->Forever());
    host->Owner()->SetActive(false);
    world.Frames(5);
    // Only the pass made by StartRoutine counts; the five inactive frames add nothing, and the two
    // active ones below bring it to 3.
    EXPECT_EQ(host->Frames, 1);
    host->Owner()->SetActive(true);
    world.Frames(2);
    EXPECT_EQ(host->Frames, 3);
}

}  // namespace
