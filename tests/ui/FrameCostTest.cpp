// Frames cost what they change: an unchanged screen presents nothing, a change presents once, and
// the update pass walks only the components that have something to do. Counted in frames.
#include <gtest/gtest.h>

#include "app/GameSceneManager.h"
#include "content/ContentManager.h"
#include "engine/Display.h"
#include "engine/ui/Label.h"
#include "ui/screens/ScreenTestSupport.h"

namespace GW::Test {
namespace {

struct ScreenCase {
    const char* name;
    int scene;
};

class FrameCostTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(FrameCostTest, AnIdleScreenPresentsNothingAndAChangeOnce) {
    Proto::Gloamwick content;
    for (int i = 0; i < 200; ++i) {
        StoryDraft d("s" + std::to_string(i), "id-" + std::to_string(i));
        d.ReleasedDaysAgo = 10 + i;
        AddStory(content, d, ScreenWorld::Now());
    }
    ScreenWorld w{content};
    std::string error;
    auto display =
        Engine::Display::Create(w.Runtime(), {Engine::Display::Mode::Headless, 540, 960}, error);
    ASSERT_TRUE(display) << error;
    w.Open(GetParam().scene);
    // Layouts, heights and the orientation check settle within a second of frames.
    w.Frames(40);

    const int64_t presents = display->PresentCount();
    const int64_t rebuilds = w.Runtime().UpdateSetRebuilds();
    w.Frames(60);
    EXPECT_EQ(display->PresentCount(), presents) << "an unchanged frame was presented";
    EXPECT_EQ(w.Runtime().UpdateSetRebuilds(), rebuilds) << "the update set was rebuilt idle";

    // Any label of the screen: a new text is one new picture, and then nothing again.
    Engine::Label* label = nullptr;
    for (size_t i = 0; i < w.Runtime().RootCount() && !label; ++i)
        label = w.Runtime().Root(i)->GetComponentInChildren<Engine::Label>();
    ASSERT_NE(label, nullptr);
    label->SetText("Changed");
    w.Frames(10);
    EXPECT_EQ(display->PresentCount(), presents + 1);

    display->ForceRedraw();
    w.Frames(5);
    EXPECT_EQ(display->PresentCount(), presents + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FrameCostTest,
    ::testing::Values(ScreenCase{"MainMenu", GameSceneManager::SCENE_MAIN_MENU},
                      ScreenCase{"StoryList", GameSceneManager::SCENE_STORIES_MENU}),
    [](const auto& info) { return std::string(info.param.name); });

// Many copies of the story list's row, each with several components: only the few that update
// are walked.
TEST(UpdateSetTest, TheUpdatePassWalksOnlyWhatRuns) {
    Proto::Gloamwick content;
    for (int i = 0; i < 20; ++i)
        AddStory(content, StoryDraft("s" + std::to_string(i), "id-" + std::to_string(i)),
                 ScreenWorld::Now());
    ScreenWorld w{content};
    w.Open(GameSceneManager::SCENE_STORIES_MENU);
    const Engine::GameObject* row = w.Runtime().Find("Templates/Holder/StoryEntry");
    ASSERT_NE(row, nullptr);
    auto* copies = w.Runtime().CreateObject("Copies");
    for (int i = 0; i < 500; ++i)
        w.Runtime().Instantiate(*row, copies);
    w.Frames(5);
    size_t components = 0;
    std::function<void(Engine::GameObject*)> count = [&](Engine::GameObject* o) {
        components += o->Components().size();
        for (size_t i = 0; i < o->ChildCount(); ++i)
            count(o->Child(i));
    };
    for (size_t i = 0; i < w.Runtime().RootCount(); ++i)
        count(w.Runtime().Root(i));
    ASSERT_GT(components, 2000u);
    EXPECT_LT(w.Runtime().UpdateSetSize(), 100u) << "of " << components << " components";
}

}  // namespace
}  // namespace GW::Test
