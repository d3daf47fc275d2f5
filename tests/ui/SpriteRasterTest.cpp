// A picture is rasterised at the pixels its box shows, once per size: a box of another shape gets
// the picture stretched by the rasteriser, and a turn and back makes no picture twice.
#include <string>

#include "UiTestSupport.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"

namespace {

using Engine::Color;

// Left half red, right half blue, top quarter green over both: its edges show where the
// rasteriser put the picture's coordinates.
std::string SplitSvg(const std::string& root) {
    return root +
           "<rect x=\"0\" y=\"0\" width=\"32\" height=\"64\" fill=\"#ff0000\"/>"
           "<rect x=\"32\" y=\"0\" width=\"32\" height=\"64\" fill=\"#0000ff\"/>"
           "<rect x=\"0\" y=\"0\" width=\"64\" height=\"16\" fill=\"#00ff00\"/></svg>";
}

bool IsBlue(Color c) {
    return c.B > 200 && c.R < 70 && c.G < 70;
}
bool IsGreen(Color c) {
    return c.G > 200 && c.R < 70 && c.B < 70;
}

class SpriteRasterTest : public GW::Test::UiTest {
protected:
    void TearDown() override {
        Engine::Assets::ClearOverrides();
        UiTest::TearDown();
    }
};

constexpr const char* SQUARE_ROOT =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">";

const struct StretchCase {
    const char* name;
    const char* root;
    int w, h;
} StretchCases[] = {
    {"Wider", SQUARE_ROOT, 240, 60},
    {"Taller", SQUARE_ROOT, 60, 240},
    {"SameShape", SQUARE_ROOT, 128, 128},
    // A rounding away from its own shape: no half-covered row at the edge.
    {"ARoundingOffItsShape", SQUARE_ROOT, 120, 121},
    {"NoViewBox", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">", 240, 60},
    {"OwnAspectRule",
     "<svg xmlns='http://www.w3.org/2000/svg' preserveAspectRatio='xMidYMid meet' "
     "viewBox='0 0 64 64' width='64' height='64'>",
     60, 240},
};

class SpriteStretch : public SpriteRasterTest, public testing::WithParamInterface<StretchCase> {};

TEST_P(SpriteStretch, FillsItsBoxAtTheBoxsPixels) {
    const StretchCase& c = GetParam();
    std::string svg = SplitSvg(c.root);
    Engine::Assets::SetOverride("sprites/Test/Split.svg", {svg.begin(), svg.end()});
    Engine::Sprite sprite("Test/Split");
    auto& renderer = display->GetRenderer();
    Engine::TexturePtr texture = sprite.TextureFor(renderer, c.w, c.h);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->Width(), c.w);
    EXPECT_EQ(texture->Height(), c.h);

    Box("Picture", 10, 10, static_cast<float>(c.w), static_cast<float>(c.h))
        ->AddComponent<Engine::Image>(sprite);
    Engine::PixelImage image = Render();
    // The box's screen rows run from HEIGHT - 10 - h to HEIGHT - 10; a pixel's margin is left
    // for the edges' smoothing.
    const int x0 = 10, x1 = 10 + c.w, y0 = HEIGHT - 10 - c.h, y1 = HEIGHT - 10;
    const int mid = (x0 + x1) / 2, band = y0 + c.h / 4;
    const int lower = (x1 - x0) / 2 - 2, rows = y1 - band - 2;
    EXPECT_EQ(Count(image, IsRed, x0 + 1, band + 1, mid - 1, y1 - 1), lower * rows);
    EXPECT_EQ(Count(image, IsBlue, mid + 1, band + 1, x1 - 1, y1 - 1), lower * rows);
    EXPECT_EQ(Count(image, IsGreen, x0 + 1, y0 + 1, x1 - 1, band - 1),
              (x1 - x0 - 2) * (band - y0 - 2));
    // Nothing of it outside the box.
    EXPECT_EQ(Count(image, IsRed, 0, 0, x0 - 1, HEIGHT) + Count(image, IsBlue, x1 + 1, 0) +
                  Count(image, IsGreen, 0, 0, WIDTH, y0 - 1),
              0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SpriteStretch, testing::ValuesIn(StretchCases),
                         [](const testing::TestParamInfo<StretchCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SpriteRasterTest, ATurnAndBackRasterisesEachPictureAndSizeOnce) {
    AddSquareSprite("Test", "Square", "#ff0000");
    // Two layouts showing the same picture at two sizes each, as a screen's portrait and
    // landscape roots do; one of them shows it twice.
    Engine::GameObject* portrait = Box("Portrait", 0, 0, WIDTH, HEIGHT);
    Engine::GameObject* landscape = Box("Landscape", 0, 0, WIDTH, HEIGHT);
    for (float y : {10.f, 80.f})
        Box("Entry", 10, y, 120, 60, portrait)
            ->AddComponent<Engine::Image>(Engine::Sprite("Test/Square"));
    Box("Entry", 10, 10, 200, 40, landscape)
        ->AddComponent<Engine::Image>(Engine::Sprite("Test/Square"));
    landscape->SetActive(false);
    auto& stats = display->GetRenderer().Stats();
    Render();
    const auto afterPortrait = stats.TexturesCreated;

    portrait->SetActive(false);
    landscape->SetActive(true);
    Render();
    Render();  // the portrait pictures are let go here
    EXPECT_EQ(stats.TexturesCreated, afterPortrait + 1);

    for (int turn = 0; turn < 3; ++turn) {
        portrait->SetActive(turn % 2 == 0);
        landscape->SetActive(turn % 2 != 0);
        Render();
        Render();
    }
    EXPECT_EQ(stats.TexturesCreated, afterPortrait + 1);
    EXPECT_GT(Count(Render(), IsRed), 200 * 40 - 1);
}

TEST_F(SpriteRasterTest, AnOpaquePictureCoversWhatLiesBelowUnlessItIsTranslucent) {
    AddSquareSprite("Test", "Blue", "#0000ff");
    Box("Below", 0, 0, WIDTH, HEIGHT)
        ->AddComponent<Engine::Image>()
        ->SetColor(Color::Rgb(0xff0000));
    auto* cover =
        Box("Cover", 50, 50, 100, 100)->AddComponent<Engine::Image>(Engine::Sprite("Test/Blue"));
    EXPECT_EQ(Count(Render(), IsBlue, 50, HEIGHT - 150, 150, HEIGHT - 50), 100 * 100);

    // Half transparent, it still lets the red through.
    cover->SetColor(Color::Rgb(0xffffff, 128));
    const Color mixed = Render().At(100, HEIGHT - 100);
    EXPECT_NEAR(mixed.R, 127, 3);
    EXPECT_NEAR(mixed.B, 128, 3);
}

}  // namespace
