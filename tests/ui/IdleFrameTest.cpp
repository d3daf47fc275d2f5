// Counts C++ heap allocations to show that an unchanged UI frame allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "UiTestSupport.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UiGallery.h"
#include "engine/ui/VerticalLayout.h"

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
// The nothrow forms too (std::stable_sort's buffer uses them): a sanitizer's own nothrow new
// would otherwise hand its memory to the free() below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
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

}  // namespace
}  // namespace GW::Test
