/*
 * Pins down the lifetime rules of Singleton services through small classes that differ in their
 * GW_SINGLETON_ATTRIBUTE marker. The marker decides whether Instance() may create a missing
 * service and whether its object outlives a scene load. The tests place services by hand or let
 * access create them, then load scenes and run frames to see which instance is left. The last test
 * follows a story through the real scene manager, reached by Instance().
 */
#include <gtest/gtest.h>

#include "app/GameSceneManager.h"
#include "app/StoryHandOver.h"
#include "platform/Singleton.h"
#include "proto/Stories.pb.h"
#include "support/TestSupport.h"

namespace {

using GW::Singleton;

class OnAccess : public Singleton<OnAccess> {
public:
    // The first argument lets Instance() create the service when there is none; the second keeps
    // its object alive across scene loads.
    GW_SINGLETON_ATTRIBUTE(true, true);
    int State = 0;
};

class Placed : public Singleton<Placed> {
public:
    // Not created on access, so Instance() gives null until a scene or test adds the component;
    // once placed, it survives scene loads.
    GW_SINGLETON_ATTRIBUTE(false, true);
    int State = 0;
};

// Without a marker, access creates nothing, just as with a first argument of false.
class Unmarked : public Singleton<Unmarked> {};

// A marker on a base class is seen by the derived class.
class MarkedBase {
public:
    GW_SINGLETON_ATTRIBUTE(true, false);
};
// The using declaration makes the value from MarkedBase the one found by a lookup in Derived,
// whatever the other base declares.
class Derived : public Singleton<Derived>, public MarkedBase {
public:
    using MarkedBase::SingletonAttributeValue;
};

// Services whose objects end with their scene.
class SceneOnly : public Singleton<SceneOnly> {
public:
    GW_SINGLETON_ATTRIBUTE(false, false);
};
class SceneOnlyOnAccess : public Singleton<SceneOnlyOnAccess> {
public:
    GW_SINGLETON_ATTRIBUTE(true, false);
};

namespace Detail {
// Puts a namespace inside a template argument, so the name of Generic<Detail::Arg> has both parts
// to strip.
struct Arg {};
}  // namespace Detail
template <class X>
class Generic : public Singleton<Generic<X>> {
public:
    GW_SINGLETON_ATTRIBUTE(true, true);
};

// GoogleTest builds a new fixture for each test, so each starts with its own world. The order of
// the members matters: rt is initialised from world and must come after it.
class SingletonTest : public ::testing::Test {
protected:
    GW::Test::World world;
    Engine::Runtime& rt = world.Runtime();
};

TEST_F(SingletonTest, CreatedOnceOnAccessOnAnObjectNamedAfterTheClass) {
    OnAccess* first = OnAccess::Instance();
    OnAccess* second = OnAccess::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->Owner()->Name(), "OnAccess");
    EXPECT_TRUE(first->Owner()->IsDontDestroyOnLoad());
    // Equal pointers alone would not show a stray second object, so the root objects of that name
    // are counted too.
    int count = 0;
    for (size_t i = 0; i < rt.RootCount(); ++i)
        count += rt.Root(i)->Name() == "OnAccess";
    EXPECT_EQ(count, 1);
}

TEST_F(SingletonTest, TheObjectNameHasNoNamespacesOrTemplateArguments) {
    auto* generic = Generic<Detail::Arg>::Instance();
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->Owner()->Name(), "Generic");
    EXPECT_EQ(GW::GameSceneManager::ClassName(), "GameSceneManager");
}

TEST_F(SingletonTest, AServiceThatEndsWithItsSceneIsForgotten) {
    rt.SetScenes({[](Engine::Runtime& r) { r.CreateObject("Placed")->AddComponent<SceneOnly>(); },
                  [](Engine::Runtime& r) { r.CreateObject("Menu"); }});
    rt.LoadSceneImmediately(0);
    ASSERT_NE(SceneOnly::Instance(), nullptr);
    // This access creates the service while scene 0 is active, giving the scene change below an
    // instance to end.
    ASSERT_NE(SceneOnlyOnAccess::Instance(), nullptr);
    rt.LoadScene(1);
    world.Frames(2);
    EXPECT_EQ(SceneOnly::Instance(), nullptr);
    // Created afresh on the next access, on a live object of the new scene.
    auto* again = SceneOnlyOnAccess::Instance();
    ASSERT_NE(again, nullptr);
    // Looks the object up in the runtime instead of comparing with the earlier pointer, since a
    // new object may be given the address of a freed one.
    EXPECT_EQ(rt.Find("SceneOnlyOnAccess"), again->Owner());
}

TEST_F(SingletonTest, NotCreatedOnAccessUntilPlaced) {
    // Asking first must leave nothing behind: the later Instance() has to return the placed
    // component itself.
    EXPECT_EQ(Placed::Instance(), nullptr);
    EXPECT_EQ(Unmarked::Instance(), nullptr);
    auto* placed = rt.CreateObject("Services")->AddComponent<Placed>();
    EXPECT_EQ(Placed::Instance(), placed);
    ASSERT_NE(Derived::Instance(), nullptr) << "the base's marker allows creation";
    EXPECT_FALSE(Derived::Instance()->Owner()->IsDontDestroyOnLoad());
}

TEST_F(SingletonTest, SecondCopyRemovesItsWholeObjectAndTheFirstKeepsItsState) {
    auto* first = rt.CreateObject("A")->AddComponent<Placed>();
    // A value other than the default 0, so a replaced or reset service would show.
    first->State = 42;
    auto* dupObject = rt.CreateObject("B");
    auto* child = rt.CreateObject("child", dupObject);
    dupObject->AddComponent<Placed>();
    // The duplicate is expected to be gone once a frame has run, not straight after AddComponent.
    world.Frame();
    EXPECT_EQ(rt.Find("B"), nullptr);
    (void)child;
    EXPECT_EQ(Placed::Instance(), first);
    EXPECT_EQ(Placed::Instance()->State, 42);
}

TEST_F(SingletonTest, ServicesSurviveSceneLoadsAndReloadingTheirScene) {
    rt.SetScenes({[](Engine::Runtime& r) { r.CreateObject("Placed")->AddComponent<Placed>(); },
                  [](Engine::Runtime& r) { r.CreateObject("Menu"); }});
    rt.LoadSceneImmediately(0);
    Placed* service = Placed::Instance();
    service->State = 7;
    OnAccess* onAccess = OnAccess::Instance();
    // Leaves scene 0, comes back and leaves again. The return runs the scene 0 builder a second
    // time, which adds another Placed; that copy has to go while the first keeps its address and
    // its 7.
    for (int scene : {1, 0, 1}) {
        rt.LoadScene(scene);
        world.Frames(2);
        EXPECT_EQ(Placed::Instance(), service);
        EXPECT_EQ(OnAccess::Instance(), onAccess);
    }
    EXPECT_EQ(service->State, 7);
    // Counts by component, not by object name, so a second service would be found on a root object
    // of any name.
    int copies = 0;
    for (size_t i = 0; i < rt.RootCount(); ++i)
        copies += rt.Root(i)->GetComponent<Placed>() != nullptr;
    EXPECT_EQ(copies, 1);
}

TEST_F(SingletonTest, LoadStoryHandsTheStoryOverBeforeTheStoryScreenStarts) {
    std::shared_ptr<const GW::Proto::Story> seen;
    struct Probe : Engine::Component {
        std::shared_ptr<const GW::Proto::Story>* Out;
        // Start runs when the story scene is up, so what it copies out is what a real story screen
        // would find at that moment.
        void Start() override { *Out = Owner()->GetRuntime().Get<GW::StoryHandOver>().StoryToLoad; }
    };
    std::vector<Engine::Runtime::SceneBuilder> scenes(4, [](Engine::Runtime&) {});
    scenes[3] = [&](Engine::Runtime& r) {
        r.CreateObject("Story")->AddComponent<Probe>()->Out = &seen;
    };
    rt.SetScenes(scenes);
    rt.LoadSceneImmediately(0);
    auto message = std::make_shared<GW::Proto::Story>();
    message->mutable_id()->set_value("case-1");
    std::shared_ptr<const GW::Proto::Story> story = message;
    GW::GameSceneManager::Instance()->LoadStory(story);
    // The hand-over is already filled here, before the frames that carry out the scene load.
    EXPECT_EQ(rt.Get<GW::StoryHandOver>().StoryToLoad, story);
    world.Frames(2);
    EXPECT_EQ(rt.ActiveSceneIndex(), GW::GameSceneManager::SCENE_STORY);
    EXPECT_EQ(seen, story);
}

}  // namespace
