// A large picture in a window is rasterised off the main thread: the frame that asks for it goes
// on without it, and a later frame shows it. At a new size the image shows the picture it holds
// until the size has settled. A screen's picture is prepared for a turn. Runs its own Xvfb in this
// test process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/Assets.h"
#include "engine/Display.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "support/TestSupport.h"
#include "testkit/Xvfb.h"
#include "window/WindowTest.h"

namespace {

constexpr int WIDTH = 600, HEIGHT = 800;

class BackgroundRasterTest : public GW::Test::WindowTest {
protected:
    void SetUp() override {
        OpenWindow(WIDTH, HEIGHT, WIDTH, HEIGHT);
        if (!Opened())
            return;
        // A screen-filling picture, far above the size that goes off the main thread.
        std::string svg =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"800\">"
            "<rect width=\"600\" height=\"800\" fill=\"#ff0000\"/></svg>";
        Engine::Assets::SetOverride("sprites/Test/Backdrop.svg", {svg.begin(), svg.end()});
        auto* root = m_world->Runtime().CreateObject("Root");
        root->AddComponent<Engine::RectTransform>();
        root->AddComponent<Engine::Canvas>();
        auto* back = Engine::GameObject::Create("Backdrop", root);
        m_rect = back->AddComponent<Engine::RectTransform>();
        m_rect->Stretch();
        m_image = back->AddComponent<Engine::Image>(Engine::Sprite("Test/Backdrop"));
    }

    void TearDown() override {
        WindowTest::TearDown();
        Engine::Assets::ClearOverrides();
    }

    Engine::Image* m_image = nullptr;
    Engine::RectTransform* m_rect = nullptr;

    int64_t TexturesMade() { return m_display->GetRenderer().Stats().TexturesCreated; }
    // The picture at its first size, then a new size for it (still far above the threshold).
    int64_t HoldThenResize() {
        m_world->Frame();
        EXPECT_TRUE(m_world->RealFramesUntil([&] { return m_image->HoldsTexture(); }, 10));
        const int64_t made = TexturesMade();
        m_rect->Place({0, 0}, {0, 0}, {0, 0}, {500, 700});
        m_world->Frame();
        return made;
    }
    Engine::Color Centre() {
        m_display->DrawFrame();
        Engine::PixelImage image;
        std::string error;
        EXPECT_TRUE(m_display->GetRenderer().ReadPixels(image, error)) << error;
        return image.At(250, HEIGHT - 350);
    }
};

TEST_F(BackgroundRasterTest, AFrameGoesOnWithoutTheLargePictureAndALaterOneShowsIt) {
    // The first frame draws at its end, asks for the picture and does not wait for it.
    m_world->Frame();
    EXPECT_FALSE(m_image->HoldsTexture());
    EXPECT_TRUE(m_world->RealFramesUntil([&] { return m_image->HoldsTexture(); }, 10));
}

TEST_F(BackgroundRasterTest, AScreenshotWaitsForThePicture) {
    m_world->Frame();
    ASSERT_FALSE(m_image->HoldsTexture());
    std::string error;
    const auto shot = m_dir / "shot.png";
    ASSERT_TRUE(m_display->SaveScreenshot(shot, error)) << error;
    Engine::PixelImage image;
    ASSERT_TRUE(Engine::PixelImage::LoadPng(shot, image, error)) << error;
    const auto c = image.At(WIDTH / 2, HEIGHT / 2);
    EXPECT_GT(c.R, 200);
    EXPECT_LT(c.G, 60);
}

TEST_F(BackgroundRasterTest, ANewSizeShowsTheHeldPictureUntilItSettles) {
    const int64_t made = HoldThenResize();
    // Half a second later: still the held picture, scaled, and no new one made.
    m_world->Frames(15);
    EXPECT_TRUE(m_image->HoldsTexture());
    EXPECT_EQ(TexturesMade(), made);
    EXPECT_GT(Centre().R, 200);
    // Settled: the picture is made once at its new size.
    EXPECT_TRUE(m_world->RealFramesUntil([&] { return TexturesMade() > made; }, 10));
    m_world->Frames(60);
    EXPECT_EQ(TexturesMade(), made + 1);
    EXPECT_GT(Centre().R, 200);
}

TEST_F(BackgroundRasterTest, ASmallPictureAtANewSizeAlsoWaitsForItToSettle) {
    m_rect->Place({0, 0}, {0, 0}, {0, 0}, {120, 90});
    m_world->Frame();
    ASSERT_TRUE(m_image->HoldsTexture());
    const int64_t made = TexturesMade();
    m_rect->Place({0, 0}, {0, 0}, {0, 0}, {160, 120});
    m_world->Frames(15);
    EXPECT_TRUE(m_image->HoldsTexture());
    EXPECT_EQ(TexturesMade(), made);
    EXPECT_TRUE(m_world->RealFramesUntil([&] { return TexturesMade() > made; }, 10));
    m_world->Frames(60);
    EXPECT_EQ(TexturesMade(), made + 1);
}

TEST_F(BackgroundRasterTest, APictureHiddenBeforeItsSizeSettlesIsNeverMadeAtIt) {
    // A layout drawn at the new size only until its screen turns.
    const int64_t made = HoldThenResize();
    m_image->Owner()->SetActive(false);
    m_world->Frames(90);
    EXPECT_FALSE(m_world->RealFramesUntil([&] { return TexturesMade() > made; }, 0.5));
}

TEST_F(BackgroundRasterTest, AScreenshotAfterAResizeShowsThePictureAtItsSize) {
    const int64_t made = HoldThenResize();
    std::string error;
    ASSERT_TRUE(m_display->SaveScreenshot(m_dir / "shot.png", error)) << error;
    EXPECT_EQ(TexturesMade(), made + 1);
}

// The other layout's background, prepared at the display's size once the window has stood a
// second, is resampled when the screen turns: the turn shows it in its first frame and rasterises
// nothing. A box under half the prepared size each way is rasterised as before.
TEST_F(BackgroundRasterTest, AScreensPictureIsPreparedOnceAndATurnShowsItWithoutARaster) {
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600\">"
        "<rect width=\"800\" height=\"600\" fill=\"#0000ff\"/></svg>";
    Engine::Assets::SetOverride("sprites/Test/Turned.svg", {svg.begin(), svg.end()});
    auto* turned = Engine::GameObject::Create("Turned", m_image->Owner()->Parent());
    turned->AddComponent<Engine::RectTransform>()->Stretch();
    auto* image = turned->AddComponent<Engine::Image>(Engine::Sprite("Test/Turned"));
    turned->SetActive(false);
    image->GetSprite().PrepareForScreen();

    m_world->Frame();
    ASSERT_TRUE(m_world->RealFramesUntil([&] { return m_image->HoldsTexture(); }, 10));
    EXPECT_FALSE(image->GetSprite().IsPrepared()) << "prepared before the window stood a second";
    ASSERT_TRUE(m_world->RealFramesUntil([&] { return image->GetSprite().IsPrepared(); }, 10));
    const int64_t rasters = Engine::Sprite::RastersMade();

    m_display->Resize(HEIGHT, WIDTH);
    m_image->Owner()->SetActive(false);
    turned->SetActive(true);
    m_world->Frame();
    EXPECT_TRUE(image->HoldsTexture());
    m_world->Frames(60);
    EXPECT_EQ(Engine::Sprite::RastersMade(), rasters);
    m_display->DrawFrame();
    Engine::PixelImage frame;
    std::string error;
    ASSERT_TRUE(m_display->GetRenderer().ReadPixels(frame, error)) << error;
    const auto c = frame.At(HEIGHT / 2, WIDTH / 2);
    EXPECT_GT(c.B, 200);
    EXPECT_LT(c.R, 60);

    // Registered again by the next scene: still made once.
    image->GetSprite().PrepareForScreen();
    m_world->Frames(60);
    EXPECT_EQ(Engine::Sprite::RastersMade(), rasters);

    // Too small a box for the prepared pixels: rasterised at its size once it has settled.
    turned->GetComponent<Engine::RectTransform>()->Place({0, 0}, {0, 0}, {0, 0}, {200, 150});
    EXPECT_TRUE(
        m_world->RealFramesUntil([&] { return Engine::Sprite::RastersMade() > rasters; }, 10));
    m_world->Frames(30);
    EXPECT_EQ(Engine::Sprite::RastersMade(), rasters + 1);
}

}  // namespace
