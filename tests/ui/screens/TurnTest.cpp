// A turn in a story, headless frame by frame: the reader's paragraph stays at the top of the page
// (checked against the lines the labels actually drew), turning back before reading on restores
// the exact place, and the keyboard focus moves to the same control of the other layout. A new
// text size keeps the paragraph at the top in the same way.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "ScreenTestSupport.h"
#include "app/GameSceneManager.h"
#include "content/ContentManager.h"
#include "engine/Display.h"
#include "engine/GameObject.h"
#include "engine/ui/Label.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UiSystem.h"
#include "ui/ReadingPlace.h"
#include "ui/ReadingScale.h"

namespace {

using GW::ReadingPlace;
using GW::Test::ScreenWorld;

constexpr int PARAGRAPHS = 40;
constexpr const char* PORTRAIT_CARD = "Portrait/Page/CaseCard";
constexpr const char* LANDSCAPE_CARD = "Landscape/Page/Left/CaseCard";

// A case text of numbered paragraphs of two to four lines each.
GW::Proto::Gloamwick LongCase() {
    std::string text;
    for (int i = 0; i < PARAGRAPHS; ++i) {
        text += "Para" + std::to_string(i) + ": The clock in the hall struck again";
        for (int n = 0; n < 2 + i % 3; ++n)
            text += " while nobody listened and the cook counted the spoons once more";
        text += ".\n";
    }
    GW::Proto::Gloamwick package;
    GW::Test::StoryDraft d{"long", "id-long"};
    d.CaseTexts = {{"en", text}};
    GW::Test::AddStory(package, d, ScreenWorld::Now());
    return package;
}

struct Reader {
    Reader() {
        w.Runtime().SetScreenSize(540, 960);
        std::string error;
        display = Engine::Display::Create(w.Runtime(), {Engine::Display::Mode::Headless, 540, 960},
                                          error);
        EXPECT_TRUE(display) << error;
        w.Runtime().Get<GW::ContentManager>().SetCurrentLanguage("en");
        w.Runtime().Get<GW::GameSceneManager>().LoadStory(
            w.Runtime().Get<GW::ContentManager>().Stories().front());
        EXPECT_TRUE(w.WaitForScene(GW::GameSceneManager::SCENE_STORY));
        w.Frames(3);
    }
    ~Reader() { display.reset(); }

    void Turn(int width, int height) {
        w.Runtime().SetScreenSize(width, height);
        display->Resize(width, height);
        w.Frames(20);  // the layout switcher looks twice a second
    }
    // Ctrl+plus (steps > 0) or Ctrl+minus, one press a frame, then time for the texts to reflow.
    void Resize(int steps) {
        for (int i = 0; i < std::abs(steps); ++i) {
            w.Runtime().GetInput().QueueKey(steps > 0 ? Engine::Key::TextLarger
                                                      : Engine::Key::TextSmaller);
            w.Frame();
        }
        w.Frames(10);
    }
    Engine::ScrollView* Card(const char* path) { return w.Find<Engine::ScrollView>(path); }
    // Brings a paragraph's top, plus some lines' worth of units, to the top of a card.
    void ScrollTo(const char* path, size_t paragraph, float extra = 0) {
        auto* card = Card(path);
        auto* place = w.Find<ReadingPlace>("Story");
        ASSERT_NE(place, nullptr);
        float y = place->OffsetOf(*card, {"CaseText", paragraph, 0, 0});
        ASSERT_GT(y, 0);
        card->SetOffset(y + extra);
        w.Frames(2);
    }

    // Screen pixels from the top of a card's viewport down to the first drawn line of a
    // paragraph; none when that line was not drawn.
    std::optional<float> LineBelowTop(const char* path, int paragraph) {
        display->DrawFrame();
        auto* card = Card(path);
        auto* text = w.Find<Engine::Label>(std::string(path) + "/Card/CaseText");
        if (!card || !text)
            return std::nullopt;
        float viewTop = card->GetComponent<Engine::RectTransform>()->ScreenBounds().Y;
        float textTop = text->GetComponent<Engine::RectTransform>()->ScreenBounds().Y;
        const std::string start = "Para" + std::to_string(paragraph) + ":";
        for (const auto& item : text->Layout().Items)
            if (item.Text.rfind(start, 0) == 0)
                return textTop + item.Box.Y - viewTop;
        return std::nullopt;
    }
    // A line of the case text, in screen pixels.
    float Line() {
        auto* text = w.Find<Engine::Label>(std::string(PORTRAIT_CARD) + "/Card/CaseText");
        if (!text)
            text = w.Find<Engine::Label>(std::string(LANDSCAPE_CARD) + "/Card/CaseText");
        float scale = text->GetComponent<Engine::RectTransform>()->WorldMatrix().Scale();
        return text->FontSize() * 1.12f * scale;
    }
    // The paragraph's first line is at the top of the card, within a line.
    void ExpectAtTop(const char* path, int paragraph) {
        auto y = LineBelowTop(path, paragraph);
        ASSERT_TRUE(y) << "paragraph " << paragraph << " is not drawn in " << path;
        EXPECT_LE(std::abs(*y), Line()) << "paragraph " << paragraph << " in " << path;
    }

    ScreenWorld w{LongCase()};
    std::unique_ptr<Engine::Display> display;
};

TEST(TurnInAStory, KeepsTheParagraphAtTheTopAndTurningBackTheExactPlace) {
    Reader r;
    r.ScrollTo(PORTRAIT_CARD, 12);
    r.ExpectAtTop(PORTRAIT_CARD, 12);
    const float before = r.Card(PORTRAIT_CARD)->Offset();

    r.Turn(960, 540);
    r.ExpectAtTop(LANDSCAPE_CARD, 12);
    r.Turn(540, 960);
    EXPECT_NEAR(r.Card(PORTRAIT_CARD)->Offset(), before, 0.5f);
    r.ExpectAtTop(PORTRAIT_CARD, 12);

    // Read on in landscape: turning back shows where the reader got to.
    r.Turn(960, 540);
    r.ExpectAtTop(LANDSCAPE_CARD, 12);
    r.ScrollTo(LANDSCAPE_CARD, 27);
    r.Turn(540, 960);
    r.ExpectAtTop(PORTRAIT_CARD, 27);
}

TEST(TurnInAStory, APlaceWithinAParagraphStaysWithinIt) {
    Reader r;
    // Two lines into paragraph 20 (it has four in portrait, more in the narrower landscape card).
    r.ScrollTo(PORTRAIT_CARD, 20, 2 * r.Line());
    r.Turn(960, 540);
    auto first = r.LineBelowTop(LANDSCAPE_CARD, 20);
    auto next = r.LineBelowTop(LANDSCAPE_CARD, 21);
    ASSERT_TRUE(first && next);
    EXPECT_LT(*first, -r.Line() / 2) << "its first line has scrolled past the top";
    EXPECT_GT(*next, r.Line()) << "and the next paragraph is still below it";
}

TEST(TextSizeInAStory, KeepsTheParagraphAtTheTop) {
    Reader r;
    auto& scale = r.w.Runtime().Get<GW::ReadingScale>();
    r.ScrollTo(PORTRAIT_CARD, 15);
    r.Resize(10);
    ASSERT_EQ(scale.Percent(), 200);
    r.ExpectAtTop(PORTRAIT_CARD, 15);
    r.Resize(-12);
    ASSERT_EQ(scale.Percent(), 80);
    r.ExpectAtTop(PORTRAIT_CARD, 15);

    // Read on, then a quick press of two steps at once.
    r.ScrollTo(PORTRAIT_CARD, 24);
    for (int i = 0; i < 2; ++i)
        r.w.Runtime().GetInput().QueueKey(Engine::Key::TextLarger);
    r.Resize(0);
    ASSERT_EQ(scale.Percent(), 100);
    r.ExpectAtTop(PORTRAIT_CARD, 24);

    // In landscape, and a turn after a new size still finds the paragraph, not the old offset.
    r.Turn(960, 540);
    r.ExpectAtTop(LANDSCAPE_CARD, 24);
    r.Resize(5);
    r.ExpectAtTop(LANDSCAPE_CARD, 24);
    r.Turn(540, 960);
    r.ExpectAtTop(PORTRAIT_CARD, 24);
    r.Resize(-5);
    r.Turn(960, 540);
    r.ExpectAtTop(LANDSCAPE_CARD, 24);
}

TEST(TurnInAStory, TheFocusMovesToTheSameControlInTheOtherLayout) {
    Reader r;
    auto& ui = r.display->Ui();
    auto focusedPath = [&] {
        auto* c = dynamic_cast<Engine::Component*>(ui.Focused());
        if (!c)
            return std::string("none");
        std::string path = c->Owner()->Name();
        for (auto* o = c->Owner()->Parent(); o; o = o->Parent())
            path = o->Name() + "/" + path;
        return path;
    };
    for (int i = 0; i < 2; ++i) {
        r.w.Runtime().GetInput().QueueKey(Engine::Key::Tab);
        r.w.Frame();
    }
    ASSERT_EQ(focusedPath(), "Portrait/Page/CaseCard/Card/ShowSolutionRow/ShowSolution");
    r.Turn(960, 540);
    EXPECT_EQ(focusedPath(), "Landscape/Page/Middle/CluesCard/Card/ShowSolutionRow/ShowSolution");
    EXPECT_TRUE(ui.FocusRingVisible());
    r.Turn(540, 960);
    EXPECT_EQ(focusedPath(), "Portrait/Page/CaseCard/Card/ShowSolutionRow/ShowSolution");
}

}  // namespace
