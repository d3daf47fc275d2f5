// Every Chinese title of the built-in library, laid out by the title labels of the story list and
// the story screen at any width and text size a screen gives them, leaves no character alone on
// its last line.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ScreenTestSupport.h"
#include "app/GameSceneManager.h"
#include "base/Utf8.h"
#include "content/ContentManager.h"
#include "engine/Display.h"
#include "engine/ui/Label.h"
#include "engine/ui/RichText.h"
#include "engine/ui/TextLayout.h"
#include "proto/Stories.pb.h"
#include "ui/Story.h"

namespace {

using GW::ContentManager;
using GW::GameSceneManager;
using GW::Test::ScreenWorld;

// The number of characters on each line, top to bottom.
std::vector<size_t> Lines(const Engine::TextLayout& layout) {
    std::map<float, std::string> lines;
    for (const auto& item : layout.Items)
        lines[item.Box.Y] += item.Text;
    std::vector<size_t> out;
    for (const auto& [y, line] : lines) {
        size_t count = 0;
        for (size_t pos = 0; pos < line.size(); ++count)
            (void)Engine::Utf8::NextCodePoint(line, pos);
        out.push_back(count);
    }
    return out;
}

class CjkTitle : public testing::TestWithParam<std::string> {};

TEST_P(CjkTitle, NoTitleLeavesOneCharacterAloneOnItsLastLine) {
    ScreenWorld w{std::nullopt, std::nullopt};
    auto& rt = w.Runtime();
    std::string error;
    auto display = Engine::Display::Create(rt, {Engine::Display::Mode::Headless, 540, 1170}, error);
    ASSERT_TRUE(display) << error;
    auto* content = &rt.Get<ContentManager>();
    content->SetCurrentLanguage(GetParam());

    // The two title labels as the screens make them, with the fonts the language gives them.
    w.Open(GameSceneManager::SCENE_STORIES_MENU);
    w.Frames(3);
    auto* entryTitle = w.Find<Engine::Label>("Title");
    ASSERT_NE(entryTitle, nullptr);
    // Read now: the list and its labels go when the story opens.
    ASSERT_EQ(entryTitle->Wrapping(), Engine::TextWrapping::Wrap);
    Engine::FontPtr listFont = entryTitle->GetFont();
    float listSize = entryTitle->FontSize();
    ASSERT_FALSE(content->Stories().empty());
    w.Runtime().Get<GameSceneManager>().LoadStory(content->Stories().front());
    ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORY));
    auto* storyTitle = w.Find<Engine::Label>("Title");
    ASSERT_NE(storyTitle, nullptr);
    ASSERT_EQ(storyTitle->Wrapping(), Engine::TextWrapping::Wrap);

    int titles = 0, wrapped = 0;
    for (const auto& story : content->Stories()) {
        std::string title = content->GetStoryLocalization(story->title());
        if (title == story->title())
            continue;
        ++titles;
        auto spans = Engine::RichText::Parse(title);
        for (auto [font, size] : {std::pair{listFont, listSize},
                                  std::pair{storyTitle->GetFont(), storyTitle->FontSize()}}) {
            // Text sizes from a phone's to a large window's (the layout scales with the screen).
            for (float scale : {1.f, 1.25f, 1.5f, 2.f}) {
                Engine::TextLayoutSettings settings;
                settings.Primary = font.get();
                settings.PixelSize = static_cast<int>(size * scale);
                // From six characters a line (narrower than any screen's title box; at three,
                // a line above cannot spare a character) to fourteen.
                for (float width = 6 * size * scale; width < 14 * size * scale; width += 3) {
                    settings.BoxWidth = width;
                    auto lines = Lines(Engine::TextLayout::Build(spans, settings));
                    wrapped += lines.size() > 1;
                    if (lines.size() > 1) {
                        EXPECT_GT(lines.back(), 1u) << title << " at " << settings.PixelSize
                                                    << " px in " << width << " px: last line alone";
                    }
                }
            }
        }
    }
    EXPECT_GT(titles, 10);
    EXPECT_GT(wrapped, 1000) << "the widths tried never wrapped the titles";
}

INSTANTIATE_TEST_SUITE_P(Chinese, CjkTitle, testing::Values("zh_TW", "zh_CN"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

}  // namespace
