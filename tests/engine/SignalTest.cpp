#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Signal.h"

namespace {

using Engine::Signal;

TEST(SignalTest, HandlersRunInConnectOrderAndADisconnectedOneNoMore) {
    Signal<int> signal;
    std::vector<std::string> calls;
    auto a = signal.Connect([&](int v) { calls.push_back("a" + std::to_string(v)); });
    auto b = signal.Connect([&](int v) { calls.push_back("b" + std::to_string(v)); });
    signal.Add([&](int v) { calls.push_back("c" + std::to_string(v)); });
    signal.Emit(1);
    b.Disconnect();
    b.Disconnect();  // a second time is harmless
    EXPECT_FALSE(b.Connected());
    EXPECT_TRUE(a.Connected());
    EXPECT_TRUE(signal.Disconnect(a.Id()));
    EXPECT_FALSE(signal.Disconnect(a.Id()));
    signal.Emit(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "c1", "c2"}));
    EXPECT_EQ(signal.Count(), 1u);
}

// A connection is its handler's registration: it ends when the connection is destroyed or
// overwritten, and moving it hands the registration on without ending it.
TEST(SignalTest, AConnectionDisconnectsWhenDestroyedOrOverwritten) {
    Signal<> signal;
    std::vector<std::string> calls;
    auto record = [&](const char* name) { return [&calls, name] { calls.push_back(name); }; };
    {
        auto scoped = signal.Connect(record("scoped"));
        signal.Emit();
    }
    auto kept = signal.Connect(record("first"));
    Signal<>::Connection moved = std::move(kept);
    EXPECT_FALSE(kept.Connected());
    kept.Disconnect();  // an empty one reaches nothing
    signal.Emit();
    moved = signal.Connect(record("second"));
    signal.Emit();
    EXPECT_EQ(calls, (std::vector<std::string>{"scoped", "first", "second"}));
    EXPECT_EQ(signal.Count(), 1u);
    EXPECT_TRUE(moved.Connected());
}

// What a handler may do to the signal while it runs, and who is called in that emit.
TEST(SignalTest, ChangesDuringAnEmitAreSafe) {
    Signal<> signal;
    std::vector<std::string> calls;
    Signal<>::Connection self, later;
    self = signal.Connect([&] {
        calls.push_back("self");
        self.Disconnect();
        later.Disconnect();
        signal.Add([&] { calls.push_back("added"); });
    });
    signal.Add([&] { calls.push_back("middle"); });
    later = signal.Connect([&] { calls.push_back("later"); });
    signal.Emit();
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "middle"}));
    calls.clear();
    signal.Emit();
    EXPECT_EQ(calls, (std::vector<std::string>{"middle", "added"}));
    EXPECT_EQ(signal.Count(), 2u);
}

TEST(SignalTest, AHandlerMayDropTheSignalItRunsFrom) {
    auto owner = std::make_unique<Signal<>>();
    int calls = 0;
    auto c = owner->Connect([&] {
        ++calls;
        owner.reset();
    });
    owner->Add([&] { ++calls; });  // still called: it was connected when the emit began
    owner->Emit();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(c.Connected());
    c.Disconnect();  // after the signal is gone
}

TEST(SignalTest, DisconnectAllDuringAnEmitStopsTheRest) {
    Signal<> signal;
    int calls = 0;
    signal.Add([&] {
        ++calls;
        signal.DisconnectAll();
    });
    signal.Add([&] { ++calls; });
    signal.Emit();
    signal.Emit();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(signal.Empty());
}

// A cloned control keeps its listeners under the same ids, independent of the original.
TEST(SignalTest, ACopyHasTheSameHandlersUnderTheSameIds) {
    Signal<> original;
    int a = 0, b = 0;
    auto first = original.Connect([&] { ++a; });
    original.Add([&] { ++b; });
    Signal<> copy = original;
    EXPECT_TRUE(copy.Disconnect(first.Id()));
    copy.Emit();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    original.Emit();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    first.Disconnect();  // reaches the original only
    EXPECT_EQ(original.Count(), 1u);
    EXPECT_EQ(copy.Count(), 1u);
}

}  // namespace
