/*
 * Checks that the scene manager is created on first access and that it passes a story to the story
 * scene. The story travels through the shared StoryHandOver service: LoadStory fills it, the scene
 * is built during later frames, and a probe component there reads it in Start.
 */
#include "app/GameSceneManager.h"

#include <gtest/gtest.h>

#include "app/StoryHandOver.h"
#include "proto/Stories.pb.h"
#include "support/TestSupport.h"

namespace {

TEST(GameSceneManagerTest, MadeOnAccessOnAnObjectNamedAfterTheClass) {
    GW::Test::World world;
    EXPECT_EQ(GW::GameSceneManager::ClassName(), "GameSceneManager");
    auto& scenes = world.Runtime().Get<GW::GameSceneManager>();
    EXPECT_EQ(scenes.Owner()->Name(), "GameSceneManager");
    EXPECT_TRUE(scenes.Owner()->IsDontDestroyOnLoad());
}

TEST(GameSceneManagerTest, LoadStoryHandsTheStoryOverBeforeTheStoryScreenStarts) {
    GW::Test::World world;
    Engine::Runtime& rt = world.Runtime();
    std::shared_ptr<const GW::Proto::Story> seen;
    struct Probe : Engine::Component {
        std::shared_ptr<const GW::Proto::Story>* Out;
        void Start() override { *Out = GetRuntime().Get<GW::StoryHandOver>().StoryToLoad; }
    };
    // Four builders, because the story scene has index 3; the others build nothing.
    std::vector<Engine::Runtime::SceneBuilder> scenes(4, [](Engine::Runtime&) {});
    scenes[3] = [&](Engine::Runtime& r) {
        r.CreateObject("Story")->AddComponent<Probe>()->Out = &seen;
    };
    rt.SetScenes(scenes);
    rt.LoadSceneImmediately(0);
    auto message = std::make_shared<GW::Proto::Story>();
    message->mutable_id()->set_value("case-1");
    std::shared_ptr<const GW::Proto::Story> story = message;
    rt.Get<GW::GameSceneManager>().LoadStory(story);
    // Checked before a frame runs, so the story must be in place as soon as LoadStory returns.
    EXPECT_EQ(rt.Get<GW::StoryHandOver>().StoryToLoad, story);
    world.Frames(2);
    EXPECT_EQ(rt.ActiveSceneIndex(), GW::GameSceneManager::SCENE_STORY);
    // Compares pointers: the probe must see the same story object, not an equal copy.
    EXPECT_EQ(seen, story);
}

}  // namespace
