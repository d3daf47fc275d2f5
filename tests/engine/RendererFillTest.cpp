// Filled rectangles whose edges fall between pixels, as they do on any screen that is not the
// layout's own size: each pixel goes to the rectangle that covers its centre, so rectangles that
// meet leave no gap and one that reaches the screen's edge reaches its last pixel.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/Renderer.h"

namespace {

using Engine::Color;
using Engine::RectF;

constexpr Color BACK = Color::Rgb(0xe8dcc0);
constexpr Color FILL = Color::Rgb(0x10161f);

TEST(RendererFillTest, FractionalEdgesCoverEveryPixelWhoseCentreTheyHold) {
    const struct {
        const char* name;
        RectF rect;
        int firstRow, lastRow;  // the rows that must be filled, inclusive
    } Data[] = {
        // The in-story panel on a 1366 x 768 screen: 464 of 540 layout units from the bottom.
        {"ReachesTheBottomEdge", {0, 108.0889f, 200, 659.9111f}, 108, 767},
        {"RoundsBothEdgesDown", {0, 10.3f, 200, 20.1f}, 10, 29},
        {"RoundsBothEdgesUp", {0, 10.6f, 200, 20.3f}, 11, 30},
        // A hairline narrower than a pixel still shows.
        {"ThinnerThanAPixel", {0, 40.2f, 200, 0.4f}, 40, 40},
    };
    for (const auto& row : Data) {
        SCOPED_TRACE(row.name);
        std::string error;
        auto renderer = Engine::Renderer::CreateHeadless(200, 768, error);
        ASSERT_TRUE(renderer) << error;
        renderer->BeginFrame(BACK);
        renderer->FillRect(row.rect, FILL);
        Engine::PixelImage image;
        ASSERT_TRUE(renderer->ReadPixels(image, error)) << error;
        for (int y = row.firstRow - 1; y <= row.lastRow + 1; ++y) {
            if (y < 0 || y >= image.Height)
                continue;
            bool inside = y >= row.firstRow && y <= row.lastRow;
            for (int x : {0, 100, 199})
                EXPECT_EQ(image.At(x, y) == FILL, inside) << "row " << y << ", column " << x;
        }
    }
}

TEST(RendererFillTest, RectanglesThatMeetLeaveNoGapAndDoNotOverlap) {
    std::string error;
    auto renderer = Engine::Renderer::CreateHeadless(100, 100, error);
    ASSERT_TRUE(renderer) << error;
    renderer->BeginFrame(BACK);
    // Three columns at 1.4222 pixels per unit, as a scaled layout places them.
    const float scale = 768.f / 540.f;
    const Color colors[] = {Color::Rgb(0xff0000), Color::Rgb(0x00ff00), Color::Rgb(0x0000ff)};
    for (int i = 0; i < 3; ++i)
        renderer->FillRect({(3 + i * 17) * scale, 0, 17 * scale, 100}, colors[i]);
    Engine::PixelImage image;
    ASSERT_TRUE(renderer->ReadPixels(image, error)) << error;
    int changes = 0;
    for (int x = 5; x < 75; ++x) {
        EXPECT_NE(image.At(x, 50), BACK) << "a gap at column " << x;
        changes += x > 5 && !(image.At(x, 50) == image.At(x - 1, 50));
    }
    EXPECT_EQ(changes, 2);
}

}  // namespace
