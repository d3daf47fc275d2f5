/*
 * Pins down the order in which the runtime calls component hooks, and when creation, destruction,
 * cloning and scene loads take effect. Recorder components write each hook into a journal owned by
 * the fixture; a test builds objects, steps the world with Frame() and compares the journal with
 * the expected sequence. Activation and creation wake components at once, while Start, Update,
 * destruction and a requested scene load wait for a frame.
 */
#include <gtest/gtest.h>

#include "engine/Runtime.h"
#include "support/TestSupport.h"

namespace {

using Engine::Component;
using Engine::GameObject;
using GW::Test::World;

// Records every hook it sees into a shared journal, "name:Hook".
std::vector<std::string>* g_journal = nullptr;

// Handlers run after the hook has been logged, so whatever a handler triggers appears later in the
// journal than the hook that caused it.
class Recorder : public Engine::Cloneable<Recorder> {
public:
    explicit Recorder(std::string tag = "r") : Tag(std::move(tag)) {}
    std::string Tag;
    // On an active object AddComponent runs Awake before it returns, so a handler assigned to the
    // returned component is too late for Awake but in time for Start and Update.
    std::function<void(Recorder&)> OnAwake, OnStart, OnUpdate;
    int Updates = 0;

protected:
    void Log(const char* hook) {
        if (g_journal)
            g_journal->push_back(Tag + ":" + hook);
    }
    void Awake() override {
        Log("Awake");
        if (OnAwake)
            OnAwake(*this);
    }
    void OnEnable() override { Log("OnEnable"); }
    void Start() override {
        Log("Start");
        if (OnStart)
            OnStart(*this);
    }
    void Update() override {
        ++Updates;
        Log("Update");
        if (OnUpdate)
            OnUpdate(*this);
    }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }
};

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override { g_journal = &journal; }
    // The world is destroyed after TearDown, so clearing the pointer here keeps hooks that run
    // during its destruction out of the journal.
    void TearDown() override { g_journal = nullptr; }
    std::vector<std::string> journal;
    World world;
    // Bound to the world's runtime, so it must stay declared after world.
    Engine::Runtime& rt = world.Runtime();
};

using Journal = std::vector<std::string>;

TEST_F(RuntimeTest, HooksRunInLifecycleOrderAndStartWaitsForAllWakeUps) {
    auto* a = rt.CreateObject("a");
    a->AddComponent<Recorder>("a");
    auto* b = rt.CreateObject("b");
    b->AddComponent<Recorder>("b");
    EXPECT_EQ(journal, (Journal{"a:Awake", "a:OnEnable", "b:Awake", "b:OnEnable"}));
    journal.clear();
    world.Frame();
    // Both Starts come before the first Update: the frame finishes starting every waiting
    // component before it updates one.
    EXPECT_EQ(journal, (Journal{"a:Start", "b:Start", "a:Update", "b:Update"}));
    journal.clear();
    a->SetActive(false);
    world.Frame();
    a->SetActive(true);
    // Disabling is logged before the frame, which then updates only b. Waking again gives OnEnable
    // alone, since Awake runs once in a component's life.
    EXPECT_EQ(journal, (Journal{"a:OnDisable", "b:Update", "a:OnEnable"}));
    journal.clear();
    rt.Destroy(a);
    // The mark is set at once, but OnDisable and OnDestroy follow only after b's Update in the
    // next frame.
    EXPECT_TRUE(a->IsDestroyed());
    world.Frame();
    // An object marked for destruction takes no further part in the frame.
    EXPECT_EQ(journal, (Journal{"b:Update", "a:OnDisable", "a:OnDestroy"}));
    EXPECT_EQ(rt.Find("a"), nullptr);
}

TEST_F(RuntimeTest, InactiveObjectWakesOnFirstActivation) {
    auto* parent = rt.CreateObject("parent");
    parent->SetActive(false);
    auto* child = rt.CreateObject("child", parent);
    // The child is itself active, yet its inactive parent holds back even Awake.
    child->AddComponent<Recorder>("c");
    EXPECT_TRUE(journal.empty());
    world.Frame();
    EXPECT_TRUE(journal.empty());
    parent->SetActive(true);
    world.Frame();
    EXPECT_EQ(journal, (Journal{"c:Awake", "c:OnEnable", "c:Start", "c:Update"}));
}

TEST_F(RuntimeTest, DestructionIsDeferredToTheEndOfTheFrame) {
    // The killer updates first and destroys the victim; the victim is skipped for the rest of
    // the frame, yet not freed while the frame walks the objects.
    auto* killer = rt.CreateObject("killer");
    auto* victim = rt.CreateObject("victim");
    int victimUpdates = 0;
    // The victim's component is added first, but the killer object was created first, and that
    // decides who updates first.
    victim->AddComponent<Recorder>("v")->OnUpdate = [&](Recorder&) { ++victimUpdates; };
    killer->AddComponent<Recorder>("k")->OnUpdate = [&](Recorder&) { rt.Destroy(victim); };
    world.Frame();
    EXPECT_EQ(victimUpdates, 0);
    EXPECT_EQ(rt.Find("victim"), nullptr);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "v:OnDestroy"), journal.end());
}

TEST_F(RuntimeTest, AnObjectHiddenOrDisabledByAnEarlierUpdateSkipsItsOwnThisFrame) {
    auto* hider = rt.CreateObject("hider");
    auto* parent = rt.CreateObject("parent");
    auto* hidden = rt.CreateObject("hidden", parent);
    auto* disabled = rt.CreateObject("disabled");
    int hiddenUpdates = 0, disabledUpdates = 0;
    hidden->AddComponent<Recorder>("h")->OnUpdate = [&](Recorder&) { ++hiddenUpdates; };
    auto* off = disabled->AddComponent<Recorder>("d");
    off->OnUpdate = [&](Recorder&) { ++disabledUpdates; };
    // This frame gets h and d started, so a later missing Update can't be put down to a Start
    // still pending.
    world.Frame();
    hider->AddComponent<Recorder>("x")->OnUpdate = [&](Recorder&) {
        parent->SetActive(false);
        off->SetEnabled(false);
    };
    world.Frame();  // the hider starts
    // Counts are taken after the hider's first frame, so only the frame below is judged.
    int h = hiddenUpdates, d = disabledUpdates;
    parent->SetActive(true);
    off->SetEnabled(true);
    world.Frame();  // the hider runs first and hides both again
    EXPECT_EQ(hiddenUpdates, h);
    EXPECT_EQ(disabledUpdates, d);
}

TEST_F(RuntimeTest, ObjectsCreatedDuringUpdateStartNextFrame) {
    auto* spawner = rt.CreateObject("spawner");
    bool spawned = false;
    spawner->AddComponent<Recorder>("s")->OnUpdate = [&](Recorder&) {
        if (!spawned) {
            spawned = true;
            rt.CreateObject("late")->AddComponent<Recorder>("late");
        }
    };
    world.Frame();
    // The late object wakes inside the spawner's Update, but its Start and Update are left out of
    // the running frame.
    EXPECT_EQ(journal, (Journal{"s:Awake", "s:OnEnable", "s:Start", "s:Update", "late:Awake",
                                "late:OnEnable"}));
    journal.clear();
    world.Frame();
    // Starts go first for the whole frame, so late:Start precedes s:Update although the spawner is
    // the older object.
    EXPECT_EQ(journal, (Journal{"late:Start", "s:Update", "late:Update"}));
}

// Holds a reference to a sibling object that Instantiate must remap into the copy.
class Linker : public Engine::Cloneable<Linker> {
public:
    GameObject* Target = nullptr;
    // Remap swaps Target for its copy when the target was cloned along with this component, and
    // leaves it alone otherwise.
    void OnCloned(const Engine::CloneMap& map) override { map.Remap(Target); }
};

TEST_F(RuntimeTest, InstantiateCopiesTheTreeAndRemapsInnerReferences) {
    auto* tmpl = rt.CreateObject("Entry");
    tmpl->SetActive(false);
    auto* label = rt.CreateObject("Title", tmpl);
    label->AddComponent<Recorder>("title");
    auto* outside = rt.CreateObject("Outside");
    auto* linker = tmpl->AddComponent<Linker>();
    linker->Target = label;
    auto* list = rt.CreateObject("List");

    auto* copy = rt.Instantiate(*tmpl, list);
    EXPECT_TRUE(journal.empty()) << "a copy of an inactive template stays asleep";
    copy->SetActive(true);
    // The copied component logs as "title", not the default "r", so the tag was cloned with it.
    EXPECT_EQ(journal, (Journal{"title:Awake", "title:OnEnable"}));
    EXPECT_EQ(copy->Parent(), list);
    auto* copiedLinker = copy->GetComponent<Linker>();
    ASSERT_NE(copiedLinker, nullptr);
    EXPECT_EQ(copiedLinker->Target, copy->Find("Title"));
    EXPECT_NE(copiedLinker->Target, label);

    // Outside is not part of the template's tree, so the map has no copy to offer for it.
    linker->Target = outside;
    auto* second = rt.Instantiate(*tmpl, list);
    EXPECT_EQ(second->GetComponent<Linker>()->Target, outside) << "outside references are kept";
    EXPECT_EQ(list->ChildCount(), 2u);
}

TEST_F(RuntimeTest, SceneLoadKeepsOnlySurvivingObjects) {
    int builds = 0;
    // A scene's index is its position in this list, and its builder fills the runtime when the
    // scene is loaded.
    rt.SetScenes({[&](Engine::Runtime& r) {
                      ++builds;
                      r.CreateObject("scene0-object")->AddComponent<Recorder>("s0");
                  },
                  [&](Engine::Runtime& r) { r.CreateObject("scene1-object"); }});
    rt.LoadSceneImmediately(0);
    auto* keeper = rt.CreateObject("keeper");
    // The keeper is made after scene 0 is loaded and marked before scene 1 is requested; without
    // the mark it would go the way of scene0-object.
    rt.DontDestroyOnLoad(keeper);
    world.Frame();
    rt.LoadScene(1);
    EXPECT_NE(rt.Find("scene0-object"), nullptr) << "loading waits for the end of the frame";
    world.Frame();
    EXPECT_EQ(rt.ActiveSceneIndex(), 1);
    EXPECT_EQ(rt.Find("scene0-object"), nullptr);
    EXPECT_NE(rt.Find("scene1-object"), nullptr);
    EXPECT_EQ(rt.Find("keeper"), keeper);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "s0:OnDestroy"), journal.end());
    // Loading scene 1 must not run scene 0's builder again.
    EXPECT_EQ(builds, 1);
}

TEST_F(RuntimeTest, FindByNameAndPath) {
    auto* root = rt.CreateObject("Canvas");
    auto* portrait = rt.CreateObject("Portrait", root);
    auto* button = rt.CreateObject("Back", portrait);
    EXPECT_EQ(rt.Find("Canvas/Portrait/Back"), button);
    EXPECT_EQ(rt.Find("Back"), button);
    // A path may begin at any depth, here below the root.
    EXPECT_EQ(rt.Find("Portrait/Back"), button);
    // Each step must be a direct child: Back sits under Portrait, so skipping that level finds
    // nothing.
    EXPECT_EQ(rt.Find("Canvas/Back"), nullptr);
    EXPECT_EQ(button->Path(), "Canvas/Portrait/Back");
}

}  // namespace
