/*
 * Runs the screen of a single story in a test world and checks its texts, figure, wound markers,
 * menu panel, solution covers and the ways to leave it. Most tests open a story through the scene
 * manager, as the app does, and compare the portrait and landscape data, which the screen fills
 * together whichever layout is visible. Tests that remove references first build the scene without
 * starting it, change the fields, and then run the frame that starts the screen. The exits are
 * judged by the scene reached, the played mark in the settings, the queued analytics events and
 * the story left in the hand-over. Two tests outside the fixture use very long case texts to check
 * the size limit, and the scrolling and drawing of a text just under it.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ScreenTestSupport.h"
#include "app/GameSceneManager.h"
#include "app/StoryHandOver.h"
#include "base/Utf8.h"
#include "content/ContentManager.h"
#include "engine/Display.h"
#include "engine/GameObject.h"
#include "engine/Platform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "settings/AppSettings.h"
#include "support/Process.h"
#include "ui/Story.h"

namespace {

using GW::ContentManager;
using GW::GameSceneManager;
using GW::Test::ScreenWorld;
using GW::Test::StoryDraft;

// What the tag [[i:who]] turns into where tags are expanded.
const std::string WHO = R"(<sprite="TicketIcons" name="Who">)";

// "tea" carries tags, two languages and wounds; "gin" and "odd" differ from the draft's defaults
// only in gender, so they have no wounds and only English texts.
GW::Proto::Gloamwick Library() {
    GW::Proto::Gloamwick package;
    auto now = ScreenWorld::Now();
    StoryDraft tea{"tea", "id-tea"};
    tea.Languages = {"en", "de"};
    // Fractions of the figure's width and height, measured from its top left corner: one inner
    // point and two opposite corners.
    tea.Wounds = {{0.5f, 0.25f}, {0, 0}, {1, 1}};
    // The same tag stands in the title and in the case text, so a test can tell that only the
    // latter expands it.
    tea.Titles = {{"en", "Tea [[i:who]]"}, {"de", "Tee [[i:who]]"}};
    tea.CaseTexts = {{"en", "Ask [[i:who]] first"}, {"de", "Frag [[i:who]] zuerst"}};
    GW::Test::AddStory(package, tea, now);
    StoryDraft gin{"gin", "id-gin"};
    gin.Gender = GW::Proto::GT_FEMALE;
    GW::Test::AddStory(package, gin, now);
    StoryDraft odd{"odd", "id-odd"};
    odd.Gender = 2;
    GW::Test::AddStory(package, odd, now);
    return package;
}

class StoryScreen : public testing::Test {
protected:
    ScreenWorld w{Library()};

    ContentManager::StoryPtr StoryById(const std::string& id) {
        return w.Runtime().Get<ContentManager>().GetStoryById(id);
    }
    // Goes through LoadStory() and waits until the screen has started. ASSERT_TRUE can't be used
    // in a function that returns a value, so a failed wait is only recorded and callers check the
    // pointer themselves.
    GW::Story* OpenStory(const std::string& id) {
        w.Runtime().Get<GameSceneManager>().LoadStory(StoryById(id));
        EXPECT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORY));
        return w.Find<GW::Story>("Story");
    }
    // Builds the story scene without starting it, so that a test can change its setup first.
    GW::Story* BuildStory(const std::string& id) {
        // Fills the hand-over directly, since this path bypasses LoadStory(). The caller must run
        // a frame afterwards to start the screen, and has to change the fields before that frame.
        w.Runtime().Get<GW::StoryHandOver>().StoryToLoad = StoryById(id);
        w.Runtime().LoadSceneImmediately(GameSceneManager::SCENE_STORY);
        return w.Find<GW::Story>("Story");
    }
    // Dereferences the story, so the id must be one from Library().
    bool Played(const std::string& id) {
        return w.Runtime().Find<GW::AppSettings>()->IsStoryPlayedAlready(*StoryById(id));
    }
    // Counts over all events queued in this world so far, not only those of the latest story.
    int Count(const std::string& event) {
        auto names = w.EventNames();
        return static_cast<int>(std::count(names.begin(), names.end(), event));
    }
};

// The markers the screen made under a layout's body root (the figure is the root's first child).
std::vector<Engine::RectTransform*> Markers(const GW::StoryDataElements& data) {
    // Picks children by the marker's sprite name, which leaves out the figure and anything else
    // under the root. The layout's m_bodyRoot must be set.
    std::vector<Engine::RectTransform*> markers;
    auto* root = data.m_bodyRoot->Owner();
    for (size_t i = 0; i < root->ChildCount(); ++i)
        if (root->Child(i)->GetComponent<Engine::Image>() &&
            root->Child(i)->GetComponent<Engine::Image>()->GetSprite().Name() == "Markers/Wound")
            markers.push_back(root->Child(i)->GetComponent<Engine::RectTransform>());
    return markers;
}

TEST_F(StoryScreen, StartsAtFifteenFramesAndReportsTheStart) {
    auto* story = OpenStory("id-tea");
    ASSERT_NE(story, nullptr);
    EXPECT_EQ(w.Runtime().TargetFrameRate(), GW::Story::TARGET_FPS);
    // Opening the story reports the start once, and the end is not reported until the case is
    // marked as played.
    EXPECT_EQ(Count("gw_start_story"), 1);
    EXPECT_EQ(Count("gw_end_story"), 0);
}

TEST_F(StoryScreen, FillsBothLayoutsAndExpandsTagsInTheCaseTextOnly) {
    auto* story = OpenStory("id-tea");
    ASSERT_NE(story, nullptr);
    for (const auto* data : {&story->m_portraitData, &story->m_landscapeData}) {
        // The tag becomes a sprite here, while the title below keeps it as typed. Fields without a
        // text of their own get the field, the story's name and the language, as in "Who tea en".
        EXPECT_EQ(data->m_text->Text(), "Ask " + WHO + " first");
        EXPECT_EQ(data->m_title->Text(), "Tea [[i:who]]");
        EXPECT_EQ(data->m_who->Text(), "Who tea en");
        EXPECT_EQ(data->m_weapon->Text(), "Weapon tea en");
        EXPECT_EQ(data->m_bodytext->Text(), "BodyText tea en");
    }
}

TEST_F(StoryScreen, TextsFollowTheCurrentLanguage) {
    // Set before the story is opened, so the texts are German from the first fill. One label from
    // each layout is enough to show that both follow.
    w.Runtime().Get<ContentManager>().SetCurrentLanguage("de");
    auto* story = OpenStory("id-tea");
    ASSERT_NE(story, nullptr);
    EXPECT_EQ(story->m_landscapeData.m_text->Text(), "Frag " + WHO + " zuerst");
    EXPECT_EQ(story->m_portraitData.m_why->Text(), "Why tea de");
}

// One story and the figure its gender must select in both layouts.
struct GenderRow {
    const char* name;
    const char* storyId;
    const char* sprite;
};

class StoryGender : public StoryScreen, public testing::WithParamInterface<GenderRow> {};

TEST_P(StoryGender, ShowsTheFigure) {
    auto* story = OpenStory(GetParam().storyId);
    ASSERT_NE(story, nullptr);
    EXPECT_EQ(story->m_portraitData.m_genderImage->GetSprite().Name(), GetParam().sprite);
    EXPECT_EQ(story->m_landscapeData.m_genderImage->GetSprite().Name(), GetParam().sprite);
}

// "odd" has the gender value 2 and still gets the female figure, so the screen needs no sprite for
// other values.
INSTANTIATE_TEST_SUITE_P(Figures, StoryGender,
                         testing::Values(GenderRow{"Male", "id-tea", "Body/Male"},
                                         GenderRow{"Female", "id-gin", "Body/Female"},
                                         GenderRow{"UnnamedValueIsFemale", "id-odd",
                                                   "Body/Female"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoryScreen, PlacesOneMarkerPerWoundFromTheFiguresTopLeftCorner) {
    auto* story = OpenStory("id-tea");
    ASSERT_NE(story, nullptr);
    // The portrait figure is 200 x 400 units.
    ASSERT_EQ(story->m_portraitData.m_bodyRoot->Size(), (Engine::Vec2{200, 400}));
    auto markers = Markers(story->m_portraitData);
    ASSERT_EQ(markers.size(), 3u);
    // Y grows upwards, so a position below the top edge is negative: 0.5 * 200 = 100 across and
    // 0.25 * 400 = 100 down give {100, -100}. In the same way {1, 1} ends at {200, -400}.
    EXPECT_EQ(markers[0]->AnchoredPosition(), (Engine::Vec2{100, -100}));
    EXPECT_EQ(markers[1]->AnchoredPosition(), (Engine::Vec2{0, 0}));
    EXPECT_EQ(markers[2]->AnchoredPosition(), (Engine::Vec2{200, -400}));
    // The landscape figure has a size of its own; the fractions apply to it.
    Engine::Vec2 size = story->m_landscapeData.m_bodyRoot->Size();
    // Expected positions are computed from the measured size, so the check holds for whatever size
    // this layout gives the figure.
    markers = Markers(story->m_landscapeData);
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[0]->AnchoredPosition(), (Engine::Vec2{size.X * 0.5f, -size.Y * 0.25f}));
    EXPECT_EQ(markers[2]->AnchoredPosition(), (Engine::Vec2{size.X, -size.Y}));
    // A story without wounds shows no markers.
    auto* gin = OpenStory("id-gin");
    EXPECT_TRUE(Markers(gin->m_portraitData).empty());
}

TEST_F(StoryScreen, LayoutWithoutWoundTemplateGetsNoMarkersButItsTexts) {
    auto* story = BuildStory("id-tea");
    ASSERT_NE(story, nullptr);
    // Both references are cleared before the first frame, so the screen meets them as null while
    // it fills the layouts. It must skip just these two parts and still fill the rest of this
    // layout and all of the other.
    story->m_landscapeData.m_woundTemplate = nullptr;
    story->m_landscapeData.m_who = nullptr;
    w.Frame();
    EXPECT_TRUE(Markers(story->m_landscapeData).empty());
    EXPECT_EQ(story->m_landscapeData.m_text->Text(), "Ask " + WHO + " first");
    EXPECT_EQ(Markers(story->m_portraitData).size(), 3u);
}

// A second press of the back key neither closes the popup nor leaves the story; only the popup's
// own buttons decide.
TEST_F(StoryScreen, BackKeyShowsThePopupUntilTheUserStays) {
    auto* story = OpenStory("id-tea");
    ASSERT_NE(story, nullptr);
    ASSERT_FALSE(story->m_endStoryPopup->ActiveSelf());
    w.PressBack();
    EXPECT_TRUE(story->m_endStoryPopup->ActiveSelf());
    w.PressBack();
    // A scene change takes effect at the end of a frame, so a few frames pass before the scene is
    // checked.
    w.Frames(3);
    EXPECT_TRUE(story->m_endStoryPopup->ActiveSelf());
    EXPECT_EQ(w.Runtime().ActiveSceneIndex(), GameSceneManager::SCENE_STORY);
    ASSERT_TRUE(w.Tap("CancelEndStory"));
    EXPECT_FALSE(story->m_endStoryPopup->ActiveSelf());
    w.Frames(3);
    // The same object as before, so staying did not reload the scene.
    EXPECT_EQ(w.Find<GW::Story>("Story"), story);
    EXPECT_FALSE(Played("id-tea"));
}

TEST_F(StoryScreen, BackKeyWithoutPopupLeavesAtOnceWithoutMarking) {
    auto* story = BuildStory("id-tea");
    ASSERT_NE(story, nullptr);
    // With no popup to ask the question, the back key leaves directly, and that counts as leaving
    // without marking.
    story->m_endStoryPopup = nullptr;
    w.Frame();
    w.PressBack();
    EXPECT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
    EXPECT_FALSE(Played("id-tea"));
    EXPECT_EQ(Count("gw_end_story"), 0);
    // Leaving clears the hand-over, so the story is not kept there for a later load.
    EXPECT_EQ(w.Runtime().Get<GW::StoryHandOver>().StoryToLoad, nullptr);
}

TEST_F(StoryScreen, MarkingPlayedRecordsItReportsItAndReturnsToTheList) {
    OpenStory("id-tea");
    // This control only opens the popup; the choice made in it is what leaves the story.
    ASSERT_TRUE(w.Tap("BackToStoriesMenu"));
    ASSERT_TRUE(w.Tap("EndStoryPlayed"));
    EXPECT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
    EXPECT_TRUE(Played("id-tea"));
    EXPECT_EQ(Count("gw_end_story"), 1);
    EXPECT_EQ(w.Runtime().Get<GW::StoryHandOver>().StoryToLoad, nullptr);
}

// Counterpart of the test above: the start has been reported, but without the played mark no end
// event follows.
TEST_F(StoryScreen, LeavingUnmarkedSendsOnlyTheStart) {
    OpenStory("id-gin");
    ASSERT_TRUE(w.Tap("BackToStoriesMenu"));
    ASSERT_TRUE(w.Tap("EndStoryNotPlayed"));
    EXPECT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
    EXPECT_FALSE(Played("id-gin"));
    EXPECT_EQ(Count("gw_start_story"), 1);
    EXPECT_EQ(Count("gw_end_story"), 0);
}

TEST_F(StoryScreen, RandomStoryReturnsToTheMenuAndTheNextStoryToTheList) {
    w.Open(GameSceneManager::SCENE_MAIN_MENU);
    ASSERT_TRUE(w.Tap("OpenRandomStory"));
    ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORY));
    // Set by the random story so that its end leads to the main menu. It must be false again after
    // the return, or the next story, opened from the list, would also end in the main menu.
    EXPECT_TRUE(w.Runtime().Get<GW::StoryHandOver>().ReturnToMainMenu);
    ASSERT_TRUE(w.Tap("BackToStoriesMenu"));
    ASSERT_TRUE(w.Tap("EndStoryNotPlayed"));
    EXPECT_TRUE(w.WaitForScene(GameSceneManager::SCENE_MAIN_MENU));
    EXPECT_FALSE(w.Runtime().Get<GW::StoryHandOver>().ReturnToMainMenu);

    ASSERT_TRUE(w.Tap("OpenStoriesMenu"));
    ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
    // Many rows can share this name; Tap() takes the first active one.
    ASSERT_TRUE(w.Tap("StoryEntry"));
    ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORY));
    ASSERT_TRUE(w.Tap("BackToStoriesMenu"));
    ASSERT_TRUE(w.Tap("EndStoryPlayed"));
    EXPECT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
}

TEST_F(StoryScreen, MenuToggleJumpsBetweenHiddenAndShown) {
    auto* story = OpenStory("id-tea");
    ASSERT_NE(story, nullptr);
    auto* panel = story->m_storyMenuPanel;
    auto* icon = story->m_showHideMenuButtonIcon;
    // The toggle moves the panel along X only, so this value must survive each jump.
    float y = panel->AnchoredPosition().Y;
    ASSERT_EQ(panel->AnchoredPosition().X, -475);
    ASSERT_TRUE(w.Tap("ToggleInStoryMenu"));
    // Shown is X = -120 with the icon at 0 degrees, hidden is X = -475 with the icon at 180. The
    // panel jumps within the frame that Tap() runs, without a slide.
    EXPECT_EQ(panel->AnchoredPosition(), (Engine::Vec2{-120, y}));
    EXPECT_EQ(icon->LocalRotation(), 0);
    ASSERT_TRUE(w.Tap("ToggleInStoryMenu"));
    EXPECT_EQ(panel->AnchoredPosition(), (Engine::Vec2{-475, y}));
    EXPECT_EQ(icon->LocalRotation(), 180);

    // Anywhere but hidden counts as shown: the next toggle hides.
    panel->SetAnchoredPosition({-300, y});
    // Called directly, since the panel was put at -300 by hand and only the choice made from that
    // position matters.
    story->ToggleInStoryMenu();
    EXPECT_EQ(panel->AnchoredPosition(), (Engine::Vec2{-475, y}));
    EXPECT_EQ(icon->LocalRotation(), 180);
}

TEST_F(StoryScreen, AbsentReferencesAreSkipped) {
    auto* story = BuildStory("id-tea");
    ASSERT_NE(story, nullptr);
    // Resets every reference of the portrait layout at once. Start, toggle and cancel must all get
    // past the missing objects, and the landscape layout must still be filled.
    story->m_portraitData = {};
    story->m_storyMenuPanel = nullptr;
    story->m_showHideMenuButtonIcon = nullptr;
    w.Frame();
    story->ToggleInStoryMenu();
    story->CancelEndStory();
    EXPECT_EQ(story->m_landscapeData.m_who->Text(), "Who tea en");
}

// A 20 MB case text, as a 31 KB package can carry, under a 3 GB address limit: the screen opens
// with the text cut at the build's 256 KB, between two characters, with a visible ellipsis.
TEST(StoryTextLimit, ATwentyMegabyteTextOpensCutAtACharacterBoundary) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#endif
    // The address limit holds for a whole process, so it is set in a child, where it can't affect
    // the other tests.
    const int status = GW::Test::RunInChild([] {
        // The cast comes before the shift because 3 << 30 is 3221225472, more than a 32-bit int
        // can hold.
        const rlimit limit{rlim_t(3) << 30, rlim_t(3) << 30};
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
        GW::Proto::Gloamwick package;
        StoryDraft big{"big", "id-big"};
        // The single "a" puts the first byte of each two-byte character at an odd offset. Byte
        // 262143, the last one within 256 KB, is therefore the first half of a character.
        std::string text = "a";
        for (int i = 0; i < 10 * 1024 * 1024; ++i)
            text += "\u00e9";
        big.CaseTexts = {{"en", text}};
        GW::Test::AddStory(package, big, ScreenWorld::Now());
        ScreenWorld w{package};
        // Created after the world, so errors logged while the world was set up are not counted.
        GW::Test::LogCapture log;
        w.Runtime().Get<GameSceneManager>().LoadStory(
            w.Runtime().Get<ContentManager>().GetStoryById("id-big"));
        ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORY));
        auto* story = w.Find<GW::Story>("Story");
        ASSERT_NE(story, nullptr);
        w.Frames(3);
        for (const auto* data : {&story->m_portraitData, &story->m_landscapeData}) {
            const std::string& shown = data->m_text->Text();
            // 256 KB falls inside the two bytes of an "\u00e9": the cut goes back one byte.
            EXPECT_EQ(shown.size(), 256u * 1024 - 1 + 3);
            EXPECT_TRUE(shown.ends_with("\u00e9\u2026"));
            EXPECT_TRUE(Engine::Utf8::IsValid(shown));
        }
        // One message although two layouts show the text, and it names the setting that limits the
        // size.
        ASSERT_EQ(log.Errors.size(), 1u);
        EXPECT_NE(log.Errors[0].find("max_text_kb"), std::string::npos);
    });
    EXPECT_EQ(status, 0);
}

// A case text at the 256 KB limit, on a headless display: the screen lays the text out once,
// scrolls to its last words and back to its first, and at each end holds the pictures of the
// lines near the view only, not of the text's thousands of lines.
TEST(StoryTextLimit, ATextAtTheLimitScrollsToItsLastWordsHoldingOnlyWhatIsNearTheView) {
    GW::Proto::Gloamwick package;
    StoryDraft big{"big", "id-big"};
    std::string text = "First words [[i:who]] of the case.\n\n";
    const std::string closing = "and these are the last words";
    // Stops as soon as the text, the closing words and 400 more bytes would reach 262144, so the
    // text ends close below the limit.
    for (int paragraph = 0; text.size() + closing.size() + 400 < 256 * 1024; ++paragraph) {
        // Shifts the numbers by seven per paragraph: the first starts at word0, the second at
        // word7. Neighbouring paragraphs thus differ.
        for (int word = 0; word < 60; ++word)
            text += "word" + std::to_string((paragraph * 7 + word) % 97) + " ";
        text += "[[i:why]]\n\n";
    }
    text += closing;
    // A longer text would be cut, and the closing words that the test scrolls to would be lost.
    ASSERT_LE(text.size(), 256u * 1024);
    big.CaseTexts = {{"en", text}};
    GW::Test::AddStory(package, big, ScreenWorld::Now());
    ScreenWorld w{package};
    // Taller than wide, so the portrait label read below is the one on the screen.
    w.Runtime().SetScreenSize(540, 960);
    std::string error;
    auto display =
        Engine::Display::Create(w.Runtime(), {Engine::Display::Mode::Headless, 540, 960}, error);
    ASSERT_TRUE(display) << error;
    GW::Test::LogCapture log;
    w.Runtime().Get<GameSceneManager>().LoadStory(
        w.Runtime().Get<ContentManager>().GetStoryById("id-big"));
    ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORY));
    // The world steps first and the display draws after it, so the pictures checked later belong
    // to the layout and scroll position of that frame.
    auto frame = [&] {
        w.Frames(1);
        display->DrawFrame();
    };
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_TRUE(log.Errors.empty()) << "the text was not cut: " << log.Errors.size();
    Engine::Label* label = w.Find<GW::Story>("Story")->m_portraitData.m_text;
    ASSERT_NE(label, nullptr);
    // A reference into the label's own layout. It is used until the end of the test, which relies
    // on the layout not being rebuilt; RebuildCount() is checked again at the end.
    const auto& items = label->Layout().Items;
    ASSERT_GT(items.size(), 3000u);
    EXPECT_EQ(label->RebuildCount(), 1) << "measured and drawn from one layout";
    EXPECT_TRUE(label->HoldsPicture(0));
    EXPECT_TRUE(items.front().Text.starts_with("First words"));
    // A bound relative to the text's length: for 3001 items it allows fewer than 300 pictures.
    EXPECT_LT(label->PictureCount(), items.size() / 10);

    // The card's scroll view: the one above the label.
    Engine::ScrollView* scroll = nullptr;
    // Climbs from the label to its ancestors and stops at the nearest scroll view.
    for (auto* o = label->Owner(); o && !scroll; o = o->Parent())
        scroll = o->GetComponent<Engine::ScrollView>();
    ASSERT_NE(scroll, nullptr);
    size_t last = items.size() - 1;
    // Steps back over sprites at the end, as the closing words can only be in a text item.
    while (last > 0 && items[last].IsSprite)
        --last;
    EXPECT_TRUE(items[last].Text.ends_with(closing)) << items[last].Text;
    // Down a screenful a frame, as far as the scroll view goes.
    bool drawnLast = false;
    // The step count is a watchdog: if the offset stopped growing short of the end, the loop would
    // still finish and the check after it would fail.
    for (int step = 0; step < 2000 && scroll->Offset() < scroll->MaxOffset(); ++step) {
        scroll->ScrollBy(800);
        frame();
        // Remembers a hit from any step, as the last words may come near the view before the
        // scroll view reaches its end.
        drawnLast = drawnLast || label->HoldsPicture(last);
        ASSERT_LT(label->PictureCount(), items.size() / 10) << "at " << scroll->Offset();
    }
    EXPECT_EQ(scroll->Offset(), scroll->MaxOffset());
    EXPECT_TRUE(drawnLast) << "the last words were never drawn";
    EXPECT_FALSE(label->HoldsPicture(0));
    EXPECT_LT(label->PictureCount(), items.size() / 10);

    // Jumps back in one go, so the pictures at the top have to be made again and those at the end
    // let go, all without a new layout.
    scroll->SetOffset(0);
    frame();
    frame();
    EXPECT_TRUE(label->HoldsPicture(0));
    EXPECT_FALSE(label->HoldsPicture(last));
    EXPECT_EQ(label->RebuildCount(), 1);
    display.reset();
}

// --- The covered solution ---

using Answer = GW::Story::Answer;
constexpr Answer ANSWERS[] = {Answer::Who, Answer::Why,    Answer::Where,
                              Answer::How, Answer::Weapon, Answer::Body};

// Which answers of a layout lie under an active cover, as a string such as "WhoWhy", plus
// whether its "Show the solution" control shows.
std::string Covered(const GW::Story::SolutionCovers& covers) {
    // Must follow the order of the Covers array, because index i picks both the name and the
    // covers.
    static const char* names[] = {"Who", "Why", "Where", "How", "Weapon", "Body"};
    std::string out;
    for (size_t i = 0; i < GW::Story::ANSWER_COUNT; ++i) {
        EXPECT_FALSE(covers.Covers[i].empty()) << names[i];
        // An answer counts as covered only while all its covers are active, so a partly revealed
        // one is missing from the result. An answer without any cover fails the check and is left
        // out too.
        bool covered = !covers.Covers[i].empty();
        for (auto* cover : covers.Covers[i])
            covered = covered && cover->ActiveSelf();
        if (covered)
            out += names[i];
    }
    if (covers.ShowSolution && covers.ShowSolution->ActiveSelf())
        out += "+Show";
    return out;
}

// A screen size, the stored setting and a series of taps, with the string Covered() must then give
// for both layouts.
struct CoverRow {
    const char* name;
    int width, height;
    bool alwaysShow;
    // Taps by object name, in the active layout.
    std::vector<const char*> taps;
    const char* covered;
};

class StoryCovers : public StoryScreen, public testing::WithParamInterface<CoverRow> {};

TEST_P(StoryCovers, CoverWhatIsNotRevealedInBothLayouts) {
    const CoverRow& row = GetParam();
    // The size and the setting are in place before the story opens, so the screen starts in that
    // layout and state.
    w.Runtime().SetScreenSize(row.width, row.height);
    w.Runtime().Find<GW::AppSettings>()->SetAlwaysShowSolution(row.alwaysShow);
    auto* story = OpenStory("id-tea");
    ASSERT_NE(story, nullptr);
    // Only active objects can be tapped, so the taps land in the visible layout, and the hidden
    // one has to follow by itself.
    for (const char* name : row.taps)
        ASSERT_TRUE(w.Tap(name)) << name;
    // Both layouts show the same state, so a turn keeps what was revealed.
    EXPECT_EQ(Covered(story->m_portraitCovers), row.covered);
    EXPECT_EQ(Covered(story->m_landscapeCovers), row.covered);
    // Only what is on top changes: the labels hold their texts in every state.
    for (const auto* data : {&story->m_portraitData, &story->m_landscapeData}) {
        EXPECT_EQ(data->m_who->Text(), "Who tea en");
        EXPECT_EQ(data->m_bodytext->Text(), "BodyText tea en");
        EXPECT_EQ(data->m_genderImage->GetSprite().Name(), "Body/Male");
    }
}

// Each expected string lists what is still covered: tapping WhoHeading in a covered story removes
// "Who" and keeps the rest with "+Show". An empty string also means that the control for the whole
// solution is gone, which happens as well when the headings are tapped one after another. That row
// needs no VictimHeading, since BodyHeading reveals the same answer.
INSTANTIATE_TEST_SUITE_P(
    States, StoryCovers,
    testing::Values(
        CoverRow{"PortraitCovered", 540, 960, false, {}, "WhoWhyWhereHowWeaponBody+Show"},
        CoverRow{"LandscapeCovered", 1170, 540, false, {}, "WhoWhyWhereHowWeaponBody+Show"},
        CoverRow{
            "PortraitOneHeading", 540, 960, false, {"WhoHeading"}, "WhyWhereHowWeaponBody+Show"},
        CoverRow{
            "LandscapeOneCover", 1170, 540, false, {"WeaponText/Cover"}, "WhoWhyWhereHowBody+Show"},
        // The figure and the body text are one answer: either heading reveals both.
        CoverRow{"PortraitBodyByVictimHeading",
                 540,
                 960,
                 false,
                 {"VictimHeading"},
                 "WhoWhyWhereHowWeapon+Show"},
        CoverRow{"LandscapeBodyByBodyHeading",
                 1170,
                 540,
                 false,
                 {"BodyHeading"},
                 "WhoWhyWhereHowWeapon+Show"},
        CoverRow{"PortraitAll", 540, 960, false, {"ShowSolution"}, ""},
        CoverRow{"LandscapeAll", 1170, 540, false, {"ShowSolution"}, ""},
        CoverRow{"PortraitEveryHeadingIsAll",
                 540,
                 960,
                 false,
                 {"WhoHeading", "WhyHeading", "WhereHeading", "HowHeading", "WeaponHeading",
                  "BodyHeading"},
                 ""},
        CoverRow{"PortraitAlwaysShow", 540, 960, true, {}, ""},
        CoverRow{"LandscapeAlwaysShow", 1170, 540, true, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoryScreen, AlwaysShowIsKeptAndTurningItOffCoversAgain) {
    auto* story = OpenStory("id-tea");
    ASSERT_NE(story, nullptr);
    // Reveals one answer first, so the setting is turned on from a partly covered state.
    ASSERT_TRUE(w.Tap("WhoHeading"));
    ASSERT_FALSE(story->m_overlayCovers.AlwaysShowCheck->ActiveSelf());
    // The control sits in the story's menu, so the panel is brought in before it is tapped.
    ASSERT_TRUE(w.Tap("ToggleInStoryMenu"));
    ASSERT_TRUE(w.Tap("AlwaysShowSolution"));
    EXPECT_TRUE(story->m_overlayCovers.AlwaysShowCheck->ActiveSelf());
    EXPECT_EQ(Covered(story->m_portraitCovers), "");
    EXPECT_EQ(Engine::Platform::Store().GetString(GW::AppSettings::STORED_ALWAYS_SHOW_SOLUTION, ""),
              "1");

    // The next story starts uncovered.
    ASSERT_TRUE(w.Tap("BackToStoriesMenu"));
    ASSERT_TRUE(w.Tap("EndStoryNotPlayed"));
    ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
    // The pointer is replaced because the earlier screen belonged to a scene that has been left.
    story = OpenStory("id-gin");
    ASSERT_NE(story, nullptr);
    EXPECT_TRUE(story->AlwaysShowSolution());
    EXPECT_EQ(Covered(story->m_landscapeCovers), "");

    // Off again: everything is covered, and so are later stories.
    ASSERT_TRUE(w.Tap("ToggleInStoryMenu"));
    ASSERT_TRUE(w.Tap("AlwaysShowSolution"));
    // Turning the setting off covers the open story at once, without reopening it.
    EXPECT_EQ(Covered(story->m_portraitCovers), "WhoWhyWhereHowWeaponBody+Show");
    EXPECT_FALSE(w.Runtime().Find<GW::AppSettings>()->GetAlwaysShowSolution());
}

TEST_F(StoryScreen, CoversLieOverTheirAnswers) {
    auto* story = OpenStory("id-tea");
    ASSERT_NE(story, nullptr);
    // One more frame before the sizes and parents are read.
    w.Frame();
    auto* who = story->m_portraitData.m_who->Owner();
    auto* cover = story->m_portraitCovers.Covers[0].front();
    // As a child of the label's object, the cover moves along with the answer it hides.
    EXPECT_EQ(cover->Parent(), who);
    auto whoRect = who->GetComponent<Engine::RectTransform>()->Size();
    auto coverRect = cover->GetComponent<Engine::RectTransform>()->Size();
    EXPECT_GE(coverRect.X, whoRect.X);
    EXPECT_GE(coverRect.Y, whoRect.Y);
    // The figure's cover is made after its body root, so it is drawn over the wound markers.
    auto* figureRow = story->m_portraitData.m_bodyRoot->Owner()->Parent();
    // Index 5 is the body answer and index 0 above is "who", in the order of the names in
    // Covered().
    auto* figureCover = story->m_portraitCovers.Covers[5].front();
    ASSERT_EQ(figureCover->Parent(), figureRow);
    // Later children are drawn over earlier ones, so the cover has to stay last in the row to hide
    // the markers as well.
    EXPECT_EQ(figureRow->Child(figureRow->ChildCount() - 1), figureCover);
}

// --- A way back from "solved" ---

TEST_F(StoryScreen, PopupOffersMarkAsUnsolvedOnlyForASolvedCase) {
    OpenStory("id-tea");
    ASSERT_TRUE(w.Tap("BackToStoriesMenu"));
    // Find() sees active objects only, so null means that the popup does not offer the choice for
    // a case not yet solved.
    EXPECT_EQ(w.Find<Engine::Button>("EndStoryUnsolved"), nullptr);
    ASSERT_TRUE(w.Tap("EndStoryPlayed"));
    ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
    ASSERT_TRUE(Played("id-tea"));

    OpenStory("id-tea");
    ASSERT_TRUE(w.Tap("BackToStoriesMenu"));
    ASSERT_TRUE(w.Tap("EndStoryUnsolved"));
    ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
    EXPECT_FALSE(Played("id-tea"));
    // The one event comes from the first visit, when the case was marked as played; taking the
    // mark back sends no further one.
    EXPECT_EQ(Count("gw_end_story"), 1);
    EXPECT_EQ(w.Runtime().Get<GW::StoryHandOver>().StoryToLoad, nullptr);
    // Stored as well, not only in memory.
    EXPECT_EQ(Engine::Platform::Store().GetString(GW::AppSettings::STORED_PLAYED_STORIES, ""),
              R"({"Ids":[]})");
}

// --- The window title ---

TEST_F(StoryScreen, TheWindowTitleNamesTheOpenCase) {
    std::string error;
    auto display =
        Engine::Display::Create(w.Runtime(), {Engine::Display::Mode::Headless, 540, 960}, error);
    ASSERT_TRUE(display) << error;
    EXPECT_EQ(display->Title(), "Gloamwick");
    // Chosen before the story opens, so the window shows the German title. Its tag stays as typed,
    // just as in the title label.
    w.Runtime().Get<ContentManager>().SetCurrentLanguage("de");
    OpenStory("id-tea");
    EXPECT_EQ(display->Title(), "Tee [[i:who]] — Gloamwick");
    ASSERT_TRUE(w.Tap("BackToStoriesMenu"));
    ASSERT_TRUE(w.Tap("EndStoryNotPlayed"));
    ASSERT_TRUE(w.WaitForScene(GameSceneManager::SCENE_STORIES_MENU));
    // Leaving the story takes its name out of the window title again.
    EXPECT_EQ(display->Title(), "Gloamwick");
}

}  // namespace
