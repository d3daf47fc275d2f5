/*
 * Checks how long services live and how many copies exist, using small components that differ in
 * two compile-time flags: creation on access and survival of scene loads. Find looks a service up
 * and may give null, while Get hands back a reference, creating the object when the class allows
 * it. Removals and scene changes show after frames have run, so tests pump the world before
 * looking. The teardown test destroys a whole world and compares the order of destruction.
 */
#include "engine/ServiceComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

using Engine::ServiceComponent;

class OnAccess : public ServiceComponent<OnAccess> {
public:
    static constexpr bool CREATE_WHEN_ACCESSED = true;
    static constexpr bool DONT_DESTROY_ON_LOAD = true;
    int State = 0;
};

class Placed : public ServiceComponent<Placed> {
public:
    static constexpr bool DONT_DESTROY_ON_LOAD = true;
    int State = 0;
};

class Unmarked : public ServiceComponent<Unmarked> {};

// Flags on a base class are seen by the derived class.
class MarkedBase {
public:
    static constexpr bool CREATE_WHEN_ACCESSED = true;
    static constexpr bool DONT_DESTROY_ON_LOAD = false;
};
// The using declarations decide which base the flag names come from; without them, a name declared
// in both bases would be ambiguous when looked up through this class.
class Derived : public ServiceComponent<Derived>, public MarkedBase {
public:
    using MarkedBase::CREATE_WHEN_ACCESSED;
    using MarkedBase::DONT_DESTROY_ON_LOAD;
};

// Services whose objects end with their scene.
class SceneOnly : public ServiceComponent<SceneOnly> {};
class SceneOnlyOnAccess : public ServiceComponent<SceneOnlyOnAccess> {
public:
    static constexpr bool CREATE_WHEN_ACCESSED = true;
};

namespace Detail {
struct Arg {};
}  // namespace Detail
template <class X>
class Generic : public ServiceComponent<Generic<X>> {
public:
    static constexpr bool CREATE_WHEN_ACCESSED = true;
};

class ServiceComponentTest : public ::testing::Test {
protected:
    GW::Test::World world;
    // Bound to the world above it: members are initialised in declaration order, so world has to
    // stay first.
    Engine::Runtime& rt = world.Runtime();
};

TEST_F(ServiceComponentTest, CreatedOnceOnAccessOnAnObjectNamedAfterTheClass) {
    EXPECT_EQ(rt.Find<OnAccess>(), nullptr);
    OnAccess& first = rt.Get<OnAccess>();
    OnAccess& second = rt.Get<OnAccess>();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(rt.Find<OnAccess>(), &first);
    EXPECT_EQ(first.Owner()->Name(), "OnAccess");
    EXPECT_TRUE(first.Owner()->IsDontDestroyOnLoad());
    int count = 0;
    for (size_t i = 0; i < rt.RootCount(); ++i)
        count += rt.Root(i)->Name() == "OnAccess";
    EXPECT_EQ(count, 1);
}

TEST_F(ServiceComponentTest, TheObjectNameHasNoNamespacesOrTemplateArguments) {
    // Cutting the type name after its last :: would give Arg> here, since the argument has a
    // namespace as well; the template arguments have to go first.
    EXPECT_EQ(rt.Get<Generic<Detail::Arg>>().Owner()->Name(), "Generic");
}

TEST_F(ServiceComponentTest, AServiceThatEndsWithItsSceneIsForgotten) {
    rt.SetScenes({[](Engine::Runtime& r) { r.CreateObject("Placed")->AddComponent<SceneOnly>(); },
                  [](Engine::Runtime& r) { r.CreateObject("Menu"); }});
    rt.LoadSceneImmediately(0);
    ASSERT_NE(rt.Find<SceneOnly>(), nullptr);
    rt.Get<SceneOnlyOnAccess>();
    // The load asked for here takes effect in the frames that follow, when scene 0's objects end
    // along with the service created on access.
    rt.LoadScene(1);
    world.Frames(2);
    EXPECT_EQ(rt.Find<SceneOnly>(), nullptr);
    EXPECT_EQ(rt.Find<SceneOnlyOnAccess>(), nullptr);
    // Created afresh on the next access, on a live object of the new scene.
    auto& again = rt.Get<SceneOnlyOnAccess>();
    EXPECT_EQ(rt.Find("SceneOnlyOnAccess"), again.Owner());
}

TEST_F(ServiceComponentTest, NotThereUntilPlacedUnlessCreatedOnAccess) {
    EXPECT_EQ(rt.Find<Placed>(), nullptr);
    EXPECT_EQ(rt.Find<Unmarked>(), nullptr);
    auto* placed = rt.CreateObject("Services")->AddComponent<Placed>();
    EXPECT_EQ(rt.Find<Placed>(), placed);
    EXPECT_FALSE(rt.Get<Derived>().Owner()->IsDontDestroyOnLoad()) << "the base's flags apply";
}

TEST_F(ServiceComponentTest, SecondCopyRemovesItsWholeObjectAndTheFirstKeepsItsState) {
    auto* first = rt.CreateObject("A")->AddComponent<Placed>();
    first->State = 42;
    auto* dupObject = rt.CreateObject("B");
    // The child is there before the component, so the checks show that a duplicate takes its owner
    // and the child with it, not just itself.
    rt.CreateObject("child", dupObject);
    dupObject->AddComponent<Placed>();
    world.Frame();
    EXPECT_EQ(rt.Find("B"), nullptr);
    EXPECT_EQ(rt.Find("B/child"), nullptr);
    EXPECT_EQ(rt.Find<Placed>(), first);
    EXPECT_EQ(rt.Find<Placed>()->State, 42);
}

TEST_F(ServiceComponentTest, ServicesSurviveSceneLoadsAndReloadingTheirScene) {
    rt.SetScenes({[](Engine::Runtime& r) { r.CreateObject("Placed")->AddComponent<Placed>(); },
                  [](Engine::Runtime& r) { r.CreateObject("Menu"); }});
    rt.LoadSceneImmediately(0);
    Placed* service = rt.Find<Placed>();
    ASSERT_NE(service, nullptr);
    service->State = 7;
    OnAccess* onAccess = &rt.Get<OnAccess>();
    // Returning to scene 0 runs its builder again and makes a second Placed; that copy has to go
    // while the old one keeps its address and its 7.
    for (int scene : {1, 0, 1}) {
        rt.LoadScene(scene);
        world.Frames(2);
        EXPECT_EQ(rt.Find<Placed>(), service);
        EXPECT_EQ(&rt.Get<OnAccess>(), onAccess);
    }
    EXPECT_EQ(service->State, 7);
    int copies = 0;
    for (size_t i = 0; i < rt.RootCount(); ++i)
        copies += rt.Root(i)->GetComponent<Placed>() != nullptr;
    EXPECT_EQ(copies, 1);
}

// When a runtime ends, its services that are components end with the objects, before the
// services it owns itself; those end newest first, so each may use the ones made before it.
std::vector<std::string>* g_journal = nullptr;

struct Store {
    ~Store() { g_journal->push_back("Store"); }
};
struct Client {
    // Asking for the Store here completes it inside this constructor, so it is the older of the
    // two and is destroyed after Client, which holds a reference to it.
    explicit Client(Engine::Runtime& runtime) : Used(runtime.Get<Store>()) {}
    ~Client() { g_journal->push_back("Client"); }
    Store& Used;
};
class Content : public ServiceComponent<Content> {
public:
    static constexpr bool CREATE_WHEN_ACCESSED = true;
    static constexpr bool DONT_DESTROY_ON_LOAD = true;

protected:
    // Uses Find, which does not create, so the journal entry tells whether Client still exists.
    void OnDestroy() override {
        // Still there: the runtime's own services outlive every object.
        g_journal->push_back(GetRuntime().Find<Client>() ? "Content, client alive" : "Content");
    }
};

TEST(ServiceTeardownTest, ComponentServicesEndFirstThenTheRuntimesOwnNewestFirst) {
    std::vector<std::string> journal;
    // The block below ends the world while this pointer is still set, because the destructors
    // write through it; it is cleared afterwards, before the local vector goes away.
    g_journal = &journal;
    {
        GW::Test::World world;
        world.Runtime().Get<Client>();
        world.Runtime().Get<Content>();
        world.Frame();
    }
    g_journal = nullptr;
    EXPECT_EQ(journal, (std::vector<std::string>{"Content, client alive", "Client", "Store"}));
}

}  // namespace
