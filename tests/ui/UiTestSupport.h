#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/Assets.h"
#include "engine/Display.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/render/PixelImage.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/VerticalLayout.h"
#include "support/TestSupport.h"

namespace GW::Test {

// A headless display on a manual-clock world, a canvas root at one unit per pixel, and helpers to
// read the drawn pixels and to press the pointer.
class UiTest : public ::testing::Test {
public:
    static constexpr int WIDTH = 400, HEIGHT = 300;

    void SetUp() override {
        world = std::make_unique<World>();
        world->Runtime().SetScreenSize(WIDTH, HEIGHT);
        std::string error;
        display = Engine::Display::Create(world->Runtime(),
                                          {Engine::Display::Mode::Headless, WIDTH, HEIGHT}, error);
        ASSERT_TRUE(display) << error;
        root = world->Runtime().CreateObject("Root");
        root->AddComponent<Engine::RectTransform>();
        root->AddComponent<Engine::Canvas>();
    }

    void TearDown() override {
        display.reset();
        world.reset();
    }

    // An object under parent (the root by default) anchored at the parent's bottom-left corner,
    // so positions read as screen pixels with y up.
    Engine::GameObject* Box(const std::string& name, float x, float y, float w, float h,
                            Engine::GameObject* parent = nullptr) {
        Engine::GameObject* o = Engine::GameObject::Create(name, parent ? parent : root);
        o->AddComponent<Engine::RectTransform>()->Place({0, 0}, {0, 0}, {x, y}, {w, h});
        return o;
    }

    // A 200 x 200 px scroll viewport at (100, 50) whose content stacks its children from the top;
    // entries go under the returned content object.
    Engine::GameObject* ScrollList(Engine::ScrollView*& scroll) {
        Engine::GameObject* view = Box("List", 100, 50, 200, 200);
        scroll = view->AddComponent<Engine::ScrollView>();
        Engine::GameObject* content = Engine::GameObject::Create("Content", view);
        auto* rect = content->AddComponent<Engine::RectTransform>();
        rect->SetAnchors({0, 1}, {1, 1});
        rect->SetPivot({0.5f, 1});
        rect->SetSizeDelta({0, 0});
        content->AddComponent<Engine::VerticalLayout>();
        scroll->Content = rect;
        return content;
    }

    Engine::PixelImage Render() {
        display->DrawFrame();
        Engine::PixelImage image;
        std::string error;
        EXPECT_TRUE(display->GetRenderer().ReadPixels(image, error)) << error;
        return image;
    }

    // Screen pixel (y down) of a layout point (y up), for the pointer.
    static Engine::Vec2 Screen(float x, float y) { return {x, HEIGHT - y}; }

    void Click(Engine::Vec2 screen) {
        Engine::Input in;
        in.PointerPress(screen.X, screen.Y);
        in.PointerRelease(screen.X, screen.Y);
        display->Ui().ProcessInput(in);
    }

    // Input as the window feeds it: queued for the next frame, which then runs (the UI routes it
    // before the updates, and scroll views step their motion in them).
    using Pointer = Engine::Input::PointerEventType;
    void PointerFrame(Pointer type, Engine::Vec2 at,
                      Engine::PointerKind kind = Engine::PointerKind::Mouse) {
        world->Runtime().GetInput().QueuePointer({type, at.X, at.Y, kind});
        world->Frame();
    }
    void WheelFrame(Engine::Vec2 at, float notches) {
        auto& in = world->Runtime().GetInput();
        in.QueuePointer({Pointer::Move, at.X, at.Y});
        in.QueuePointer({Pointer::Wheel, 0, notches});
        world->Frame();
    }
    void KeyFrame(Engine::Key key) {
        world->Runtime().GetInput().QueueKey(key);
        world->Frame();
    }

    static int Count(const Engine::PixelImage& image,
                     const std::function<bool(Engine::Color)>& pred, int x0 = 0, int y0 = 0,
                     int x1 = -1, int y1 = -1) {
        if (x1 < 0)
            x1 = image.Width;
        if (y1 < 0)
            y1 = image.Height;
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(image.Height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(image.Width, x1); ++x)
                n += pred(image.At(x, y)) ? 1 : 0;
        return n;
    }

    static bool IsRed(Engine::Color c) { return c.R > 200 && c.G < 70 && c.B < 70; }
    static bool IsInk(Engine::Color c) { return c.R > 110 && c.G > 110 && c.B > 110; }

    // A plain one-colour square SVG as the built-in asset "sprites/<set>/<name>.svg".
    static void AddSquareSprite(const std::string& set, const std::string& name,
                                const std::string& fill) {
        std::string svg =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 "
            "64\">"
            "<rect x=\"0\" y=\"0\" width=\"64\" height=\"64\" fill=\"" +
            fill + "\"/></svg>";
        Engine::Assets::SetOverride("sprites/" + set + "/" + name + ".svg",
                                    {svg.begin(), svg.end()});
    }

    std::unique_ptr<World> world;
    std::unique_ptr<Engine::Display> display;
    Engine::GameObject* root = nullptr;
};

// The bounding box of the pixels that satisfy pred; W = 0 when there are none.
inline Engine::RectF InkBounds(const Engine::PixelImage& image,
                               const std::function<bool(Engine::Color)>& pred) {
    int x0 = image.Width, y0 = image.Height, x1 = -1, y1 = -1;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            if (pred(image.At(x, y))) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return {};
    return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0 + 1),
            static_cast<float>(y1 - y0 + 1)};
}

}  // namespace GW::Test
