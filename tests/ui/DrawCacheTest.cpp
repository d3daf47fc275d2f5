// Pictures are held only while they are on screen: a label's text and an image's sprite are
// dropped once a drawn frame leaves them out, and made again when they come back.
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/VerticalLayout.h"

namespace {

using Engine::GameObject;

class DrawCacheTest : public GW::Test::UiTest {
protected:
    static constexpr int ENTRIES = 30;

    void SetUp() override {
        UiTest::SetUp();
        AddSquareSprite("Test", "Square", "#ff0000");
        // A 200 px tall viewport over entries of 50 px: four fit.
        GameObject* content = ScrollList(scroll);
        for (int i = 0; i < ENTRIES; ++i) {
            GameObject* e = Box("Entry " + std::to_string(i), 0, 0, 0, 50, content);
            images.push_back(e->AddComponent<Engine::Image>(Engine::Sprite("Test/Square")));
            GameObject* text = Box("Text", 0, 0, 200, 50, e);
            labels.push_back(text->AddComponent<Engine::Label>("Case " + std::to_string(i)));
        }
    }

    void TearDown() override {
        Engine::Assets::ClearOverrides();
        UiTest::TearDown();
    }

    // Entries whose label and image both hold their pictures; every other entry must hold none.
    std::vector<int> Holding() {
        std::vector<int> holding;
        for (int i = 0; i < ENTRIES; ++i) {
            const bool label = labels[i]->HoldsTextures(), image = images[i]->HoldsTexture();
            EXPECT_EQ(label, image) << "entry " << i;
            if (label)
                holding.push_back(i);
        }
        return holding;
    }

    Engine::ScrollView* scroll = nullptr;
    std::vector<Engine::Label*> labels;
    std::vector<Engine::Image*> images;
};

TEST_F(DrawCacheTest, EntriesOffScreenHoldNoPicturesAndGetThemBackOnReturn) {
    Render();
    EXPECT_EQ(Holding(), (std::vector<int>{0, 1, 2, 3}));

    // The frame after a scroll still holds what the one before drew; the next lets it go.
    scroll->SetOffset(500);
    Render();
    EXPECT_EQ(Holding(), (std::vector<int>{0, 1, 2, 3, 10, 11, 12, 13}));
    Render();
    EXPECT_EQ(Holding(), (std::vector<int>{10, 11, 12, 13}));
    EXPECT_EQ(display->GetRenderer().LiveDrawCaches(), 8u);

    // Back at the top the pictures are made again, from the layout kept by each label.
    const int rebuilds = labels[0]->RebuildCount();
    scroll->SetOffset(0);
    Render();
    Render();
    EXPECT_EQ(Holding(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(labels[0]->RebuildCount(), rebuilds);
    EXPECT_EQ(labels[0]->LineCount(), 1);
}

TEST_F(DrawCacheTest, AHiddenEntryLetsGoOfItsPictures) {
    Render();
    images[1]->Owner()->SetActive(false);
    Render();
    Render();
    EXPECT_EQ(Holding(), (std::vector<int>{0, 2, 3, 4}));
    images[1]->Owner()->SetActive(true);
    Render();
    Render();
    EXPECT_EQ(Holding(), (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
