// Counts C++ heap allocations to show that an unchanged UI frame allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "UiTestSupport.h"
#include "app/GameSceneManager.h"
#include "content/ContentManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UiGallery.h"
#include "engine/ui/VerticalLayout.h"
#include "ui/Story.h"
#include "ui/screens/ScreenTestSupport.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (g_counting)
        ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
// The library's nothrow forms (std::stable_sort's buffer) must pair with the delete below too.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_counting)
        ++g_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace GW::Test {
namespace {

class IdleFrameTest : public UiTest {
protected:
    long AllocationsOf(const std::function<void()>& fn) {
        g_allocations = 0;
        g_counting = true;
        fn();
        g_counting = false;
        return g_allocations;
    }
};

TEST_F(IdleFrameTest, AnUnchangedScreenAllocatesNothing) {
    // The control gallery: rich text with sprites and fallback fonts, images, buttons, a drop-down
    // and a scroll view with a layout, at the app's screen size.
    world->Runtime().SetScreenSize(540, 960);
    display->Resize(540, 960);
    root->SetActive(false);
    Engine::UiGallery::Build(world->Runtime());
    world->Frames(2);
    for (int i = 0; i < 3; ++i)
        display->DrawFrame();

    Engine::Input in;
    in.PointerMove(270, 700);
    EXPECT_EQ(AllocationsOf([&] {
                  for (int i = 0; i < 5; ++i) {
                      in.BeginFrame();
                      display->Ui().ProcessInput(in);
                      display->DrawFrame();
                  }
              }),
              0);
    EXPECT_GT(display->Ui().LastDraw().GraphicsDrawn, 30);

    // A change costs work once, then the frames are free again.
    auto* status = world->Runtime().Find("Gallery/Portrait/Status")->GetComponent<Engine::Label>();
    status->SetText("Changed");
    EXPECT_GT(AllocationsOf([&] { display->DrawFrame(); }), 0);
    EXPECT_EQ(AllocationsOf([&] { display->DrawFrame(); }), 0);
}

// The app's own screens, idle on the built-in content: a frame of updates, routines and
// drawing allocates nothing, in either orientation.
TEST(IdleScreens, AnIdleScreenFrameAllocatesNothing) {
    for (auto size : {std::pair{540, 1170}, std::pair{1170, 540}}) {
        // Plain names rather than a structured binding: clang 14 cannot capture those.
        const int width = size.first, height = size.second;
        ScreenWorld w{std::nullopt, std::nullopt};
        w.Runtime().SetScreenSize(width, height);
        std::string error;
        auto display = Engine::Display::Create(
            w.Runtime(), {Engine::Display::Mode::Headless, width, height}, error);
        ASSERT_TRUE(display) << error;
        w.Runtime().Get<ContentManager>().SetCurrentLanguage("th");
        auto idle = [&](const char* screen) {
            // Let layouts, heights and language names settle, then count a second of frames
            // (the layout switcher checks twice in it).
            for (int i = 0; i < 4; ++i) {
                w.Frame();
                display->DrawFrame();
            }
            g_allocations = 0;
            g_counting = true;
            for (int i = 0; i < 30; ++i) {
                w.Frame();
                display->DrawFrame();
            }
            g_counting = false;
            EXPECT_EQ(g_allocations, 0) << screen << " " << width << "x" << height;
        };
        w.Open(GameSceneManager::SCENE_MAIN_MENU);
        idle("main menu");
        const char* list = width < height ? "LanguagesPortrait" : "LanguagesLandscape";
        auto* languages = w.Find<Engine::Dropdown>(list);
        ASSERT_NE(languages, nullptr);
        languages->OnPointerClick();
        idle("open language list");
        languages->Hide();
        w.Open(GameSceneManager::SCENE_STORIES_MENU);
        idle("story list");
        ASSERT_TRUE(w.Tap("StoryEntry"));
        ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORY));
        idle("story");
    }
}

}  // namespace
}  // namespace GW::Test
