// The data side of the content service: package loads, story order, new and played state,
// lookup by id and the random pick.
#include <unistd.h>

#include <map>
#include <optional>
#include <set>

#include "ContentFixture.h"
#include "support/Process.h"
#include "ui/StoriesMenu.h"

namespace GW::Test {
namespace {

// Gives every story's title key the same English text. With an empty titleText no string is added,
// so title lookups in such a package find nothing.
Proto::Gloamwick ContentWithStories(const std::vector<Proto::Story>& stories,
                                    const std::string& titleText = "") {
    Proto::Gloamwick message;
    for (auto& story : stories)
        *message.add_stories() = story;
    if (!titleText.empty())
        for (auto& story : stories)
            AddString(*message.mutable_storieslocalization(), story.title(), {{"en", titleText}});
    return message;
}

// [SECTION] Package loads.

enum class Source { None, DataFolder, BuiltIn };

// One starting situation: what lies in the data folder, whether a built-in copy exists, and which
// of the two must end up in use.
struct LoadCase {
    std::string name;
    std::optional<std::string> dataFile;  // absent: no file in the data folder
    bool builtin;
    // None means that the story list ends up empty, either because no copy was usable or because
    // the copy in use holds no stories.
    Source expected;
    bool
        damaged;  // the data-folder copy is unusable: one error line, the file and its info removed
};
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

// The two copies differ in their story id, so the id in the list tells which one was loaded.
std::string DataCopy() {
    return MakePackage(ContentWithStories({MakeStory("from-data", NOW - 100 * DAY)}));
}
std::string BuiltinCopy() {
    return MakePackage(ContentWithStories({MakeStory("from-builtin", NOW - 100 * DAY)}));
}

// A zero-byte file counts as no copy at all: the built-in one is used without an error and the
// file stays. A file with content that can't be used counts as damaged. Cutting the archive to 40
// bytes loses the directory that a zip keeps at its end.
std::vector<LoadCase> LoadCases() {
    Proto::Story story = MakeStory("from-data", NOW - 100 * DAY);
    Proto::Gloamwick message = ContentWithStories({story});
    return {
        {"NoFileUsesBuiltin", std::nullopt, true, Source::BuiltIn, false},
        {"DataFolderCopyWins", DataCopy(), true, Source::DataFolder, false},
        {"ZeroByteFileUsesBuiltin", "", true, Source::BuiltIn, false},
        {"EntryNameInCapitals", MakeZip({{"DATA", message.SerializeAsString()}}), true,
         Source::DataFolder, false},
        // An empty "data" entry is a valid, empty library: it is used, not replaced.
        {"ZeroByteDataEntryIsAnEmptyLibrary", MakeZip({{"data", ""}}), true, Source::None, false},
        {"NotAZipUsesBuiltin", "this is no archive", true, Source::BuiltIn, true},
        {"TruncatedZipUsesBuiltin", DataCopy().substr(0, 40), true, Source::BuiltIn, true},
        {"NoDataEntryUsesBuiltin", MakeZip({{"other", message.SerializeAsString()}}), true,
         Source::BuiltIn, true},
        {"DataIsDirectoryUsesBuiltin", MakeZip({{"data/", ""}}), true, Source::BuiltIn, true},
        {"NotAMessageUsesBuiltin", MakeZip({{"data", "\xff\xff\xff\xff garbage"}}), true,
         Source::BuiltIn, true},
        {"NeitherCopy", std::nullopt, false, Source::None, false},
        {"ZeroByteFileAndNoBuiltin", "", false, Source::None, false},
        {"DamagedAndNoBuiltin", "this is no archive", false, Source::None, true},
    };
}

class PackageLoadTest : public ContentFixture, public ::testing::WithParamInterface<LoadCase> {};

// Sets up both copies before the service starts, because the start step is what chooses between
// them. The checks then cover the story list, the build number, the error log and what is left in
// the data folder.
TEST_P(PackageLoadTest, StartStepTakesTheUsableCopy) {
    const auto& c = GetParam();
    auto info = DataPackagePath("content.json");
    // The info file goes with the package, so a row without a data file has neither. Build 3
    // against build 2 shows whether the number was taken from the right copy.
    if (c.dataFile) {
        WriteDataPackage("content.gw", *c.dataFile);
        WriteFile(info, R"({"Build":3})");
    }
    if (c.builtin) {
        SetBuiltin("content.gw", BuiltinCopy());
        SetBuiltin("content.json", R"({"Build":2})");
    }

    auto& content = StartService();
    // The build shown is the one of the copy in use, from its own info file.
    if (c.expected == Source::DataFolder) {
        EXPECT_EQ(content.ContentBuild(), 3);
    } else if (c.expected == Source::BuiltIn) {
        EXPECT_EQ(content.ContentBuild(), 2);
    }

    std::vector<std::string> expected;
    if (c.expected == Source::DataFolder)
        expected = {"from-data"};
    if (c.expected == Source::BuiltIn)
        expected = {"from-builtin"};
    EXPECT_EQ(Ids(content.Stories()), expected);
    // A damaged copy costs one error line and takes its info file with it; otherwise build 3 would
    // remain on disk without the package it describes.
    if (c.damaged) {
        EXPECT_EQ(log.Errors.size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(DataPackagePath("content.gw")));
        EXPECT_FALSE(std::filesystem::exists(info));
    } else {
        EXPECT_TRUE(log.Errors.empty());
        // An accepted file stays, and so does a zero-byte one: it is passed over but not removed.
        EXPECT_EQ(std::filesystem::exists(DataPackagePath("content.gw")), c.dataFile.has_value());
    }
    if (c.expected == Source::None) {
        // Without stories the pick gives null, and a key without a text comes back as itself, so
        // callers must expect both.
        EXPECT_EQ(content.RandomStory(), nullptr);
        EXPECT_EQ(content.GetStoryLocalization("Title.x"), "Title.x");
    }
}

INSTANTIATE_TEST_SUITE_P(Content, PackageLoadTest, ::testing::ValuesIn(LoadCases()),
                         [](const auto& info) { return info.param.name; });

class PackageReloadTest : public ContentFixture {};

// At a later reload a damaged file must not cause a fall back to the built-in copy, as it does at
// the start. The built-in copy is provided here so that a wrong fallback would show up as
// "from-builtin".
TEST_F(PackageReloadTest, DamagedDownloadOnLaterReloadKeepsContentInUse) {
    WriteDataPackage("content.gw", DataCopy());
    SetBuiltin("content.gw", BuiltinCopy());
    auto& content = StartService();
    auto held = content.Stories().at(0);

    WriteDataPackage("content.gw", "damaged download");
    WriteFile(DataPackagePath("content.json"), "{}");
    content.ReloadContentData();

    EXPECT_EQ(Ids(content.Stories()), std::vector<std::string>{"from-data"});
    // Compares pointers, not contents: the list must still hold the very same story object, not an
    // equal one parsed again.
    EXPECT_EQ(content.Stories().at(0), held);
    EXPECT_EQ(log.Errors.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(DataPackagePath("content.gw")));
    EXPECT_FALSE(std::filesystem::exists(DataPackagePath("content.json")));
}

TEST_F(PackageReloadTest, UnusableCopyThatCannotBeRemovedIsReportedSo) {
    WriteDataPackage("content.gw", "damaged download");
    SetBuiltin("content.gw", BuiltinCopy());
    auto folder = DataPackagePath("content.gw").parent_path();
    // Removing a file needs write permission on its folder, not on the file. Read and execute
    // remain, so the damaged package can still be found and opened.
    std::filesystem::permissions(
        folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Root removes files from any folder; the start runs in a child that has given that up.
    const int status = RunInChild([&] {
        ASSERT_TRUE(DropFilePermissionOverrides());
        // If the folder were still writable, the removal would succeed and the checks below would
        // test the wrong case.
        ASSERT_NE(::access(folder.c_str(), W_OK), 0) << "the folder is still writable";
        auto& content = StartService();
        EXPECT_EQ(Ids(content.Stories()), std::vector<std::string>{"from-builtin"});
        ASSERT_EQ(log.Errors.size(), 1u);
        // A failed removal adds no second error line; the one line for the damaged package says it
        // as well.
        EXPECT_NE(log.Errors[0].find("could not be removed"), std::string::npos) << log.Errors[0];
        EXPECT_TRUE(std::filesystem::exists(DataPackagePath("content.gw")));
    });
    // The mode is stored on disk and outlasts the child process, so the parent has to restore it,
    // whatever the child's outcome.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_EQ(status, 0);
}

// A directory in the package's place is not treated as a damaged download: nothing is logged,
// nothing is removed, and the built-in copy is used.
TEST_F(PackageReloadTest, UnreadablePathUsesBuiltinQuietly) {
    std::filesystem::create_directories(DataPackagePath("content.gw"));
    SetBuiltin("content.gw", BuiltinCopy());
    auto& content = StartService();
    EXPECT_EQ(Ids(content.Stories()), std::vector<std::string>{"from-builtin"});
    EXPECT_TRUE(log.Errors.empty());
    EXPECT_TRUE(std::filesystem::is_directory(DataPackagePath("content.gw")));
}

// The app's own strings come in a separate package, which follows the same rule at the start: one
// error, the damaged file removed, the built-in copy used.
TEST_F(PackageReloadTest, DamagedAppLocalizationFallsBackToBuiltinAtStart) {
    Proto::Gloamwick appLoc;
    AddString(*appLoc.mutable_applocalization(), "Label.Loading", {{"en", "Loading"}});
    SetBuiltin("applocalization.gw", MakePackage(appLoc));
    WriteDataPackage("applocalization.gw", "garbage");

    auto& content = StartService();

    EXPECT_EQ(content.GetAppLocalization("Label.Loading"), "Loading");
    EXPECT_EQ(log.Errors.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(DataPackagePath("applocalization.gw")));
}

// A StoryPtr taken before a reload must stay readable after the list has been replaced, so code
// that is showing a story needs no lock on the content. The service itself no longer finds the old
// id.
TEST_F(PackageReloadTest, StoryHeldAcrossReloadStaysValid) {
    WriteDataPackage("content.gw", MakePackage(ContentWithStories(
                                       {MakeStory("old", NOW - 100 * DAY)}, "The old story")));
    auto& content = StartService();
    ContentManager::StoryPtr held = content.GetStoryById("old");
    ASSERT_NE(held, nullptr);

    WriteDataPackage("content.gw",
                     MakePackage(ContentWithStories({MakeStory("new", NOW - 100 * DAY)})));
    content.ReloadContentData();

    EXPECT_EQ(Ids(content.Stories()), std::vector<std::string>{"new"});
    EXPECT_EQ(content.GetStoryById("old"), nullptr);
    EXPECT_EQ(held->id().value(), "old");
    EXPECT_EQ(held->title(), "Title.old");
}

// [SECTION] Story order.

class StoryOrderTest : public ContentFixture {};

// Sorting puts new, unplayed stories in front and keeps the existing order inside both groups. Of
// the package order A, B, C, D, only B and D are fresh, as A is 40 days old and C has been played.
// That gives B, D and then A, C, although C is newer than A.
TEST_F(StoryOrderTest, FreshStoriesFirstThenPlayedOnesLeaveTheFrontGroup) {
    auto a = MakeStory("A", NOW - 40 * DAY);
    auto b = MakeStory("B", NOW - 2 * DAY);
    auto c = MakeStory("C", NOW - 3 * DAY);
    auto d = MakeStory("D", NOW - 4 * DAY);
    MarkPlayed(c);
    WriteDataPackage("content.gw", MakePackage(ContentWithStories({a, b, c, d})));
    auto& content = StartService();
    EXPECT_EQ(Ids(content.Stories()), (std::vector<std::string>{"B", "D", "A", "C"}));

    MarkPlayed(b);
    // Marking a story as played doesn't move it; the order changes with the next sort. B then
    // leaves the front group but stays ahead of A and C.
    content.SortStories();
    EXPECT_EQ(Ids(content.Stories()), (std::vector<std::string>{"D", "B", "A", "C"}));

    // Stories always compare by the order of the previous sort, not the package order.
    MarkPlayed(d);
    // Now no story is fresh, so the order stays D, B, A, C. Sorting from the package order would
    // give A, B, C, D.
    content.SortStories();
    EXPECT_EQ(Ids(content.Stories()), (std::vector<std::string>{"D", "B", "A", "C"}));
}

// A missing release time makes a story not fresh, while a missing id does not. The one without an
// id therefore stays in front, ahead of "fresh" as in the package, and "no-time" drops from first
// to last.
TEST_F(StoryOrderTest, StoriesWithoutUsableReleaseTimeAreNotFresh) {
    auto noTime = MakeStory("no-time", NOW);
    noTime.clear_releasetimestamp();
    auto noId = MakeStory("", NOW - DAY);
    noId.clear_id();
    auto fresh = MakeStory("fresh", NOW - DAY);
    WriteDataPackage("content.gw", MakePackage(ContentWithStories({noTime, noId, fresh})));
    auto& content = StartService();
    EXPECT_EQ(Ids(content.Stories()), (std::vector<std::string>{"<no id>", "fresh", "no-time"}));
}

struct NewCase {
    std::string name;
    // Changes the story in place; it starts out released at NOW, so a row only states how it
    // differs.
    std::function<void(Proto::Story&)> release;
    bool expected;
};
void PrintTo(const NewCase& c, std::ostream* os) {
    *os << c.name;
}

// Rebuilds the story from its id alone, so any other change made before this call is lost. The
// rows that differ by one nanosecond need a system clock that counts in nanoseconds, as
// libstdc++'s does; with a coarser one they would not compile.
void ReleasedAt(Proto::Story& story, std::chrono::system_clock::time_point when) {
    story = MakeStory(story.id().value(), when);
}

class IsNewStoryTest : public ContentFixture, public ::testing::WithParamInterface<NewCase> {};

// The story is in no package: IsNewStory judges the message it is given against the fixed clock.
TEST_P(IsNewStoryTest, ThirtyDaysWithFractions) {
    auto story = MakeStory("s", NOW);
    GetParam().release(story);
    auto& content = StartService();
    EXPECT_EQ(content.IsNewStory(story), GetParam().expected);
}

// A story is new while its age is below thirty days, so at exactly thirty days it no longer is. A
// release time in the future counts as new. Timestamps outside the range that protobuf allows, or
// with negative nanoseconds, count as having no usable time.
INSTANTIATE_TEST_SUITE_P(
    Content, IsNewStoryTest,
    ::testing::Values(
        NewCase{"ExactlyThirtyDays", [](auto& s) { ReleasedAt(s, NOW - 30 * DAY); }, false},
        NewCase{"ThirtyDaysAndANanosecond", [](auto& s) { ReleasedAt(s, NOW - 30 * DAY - 1ns); },
                false},
        NewCase{"ANanosecondShortOfThirtyDays",
                [](auto& s) { ReleasedAt(s, NOW - 30 * DAY + 1ns); }, true},
        NewCase{"TwentyNineDays23Hours", [](auto& s) { ReleasedAt(s, NOW - 29 * DAY - 23h); },
                true},
        NewCase{"Now", [](auto& s) { ReleasedAt(s, NOW); }, true},
        NewCase{"Tomorrow", [](auto& s) { ReleasedAt(s, NOW + DAY); }, true},
        NewCase{"Absent", [](auto& s) { s.clear_releasetimestamp(); }, false},
        NewCase{"BeyondYear9999",
                [](auto& s) { s.mutable_releasetimestamp()->set_seconds(253402300800); }, false},
        NewCase{"BeforeYearOne",
                [](auto& s) { s.mutable_releasetimestamp()->set_seconds(-62135596801); }, false},
        NewCase{"NegativeNanos", [](auto& s) { s.mutable_releasetimestamp()->set_nanos(-1); },
                false},
        NewCase{"LastInstantOfYear9999",
                [](auto& s) {
                    // One second less than in the BeyondYear9999 row, and with the largest
                    // nanosecond part: the last valid instant, which must be accepted without
                    // overflowing when its age is worked out.
                    s.mutable_releasetimestamp()->set_seconds(253402300799);
                    s.mutable_releasetimestamp()->set_nanos(999'999'999);
                },
                true}),
    [](const auto& info) { return info.param.name; });

// An empty id never counts as played, even after it was marked. Otherwise one such mark would
// cover every story with an empty id.
TEST_F(StoryOrderTest, PlayedNeedsANonEmptyRecordedId) {
    auto played = MakeStory("p", NOW);
    auto other = MakeStory("q", NOW);
    auto emptyId = MakeStory("", NOW);
    MarkPlayed(played);
    MarkPlayed(emptyId);
    auto& content = StartService();
    EXPECT_TRUE(content.IsStoryPlayed(played));
    EXPECT_FALSE(content.IsStoryPlayed(other));
    EXPECT_FALSE(content.IsStoryPlayed(emptyId));
}

// [SECTION] Lookup by id.

TEST_F(StoryOrderTest, GetStoryByIdFollowsTheCurrentOrder) {
    // Two stories share an id, and the older one comes first in the package. Only the sorted order
    // can make the second one the match.
    auto first = MakeStory("shared", NOW - 100 * DAY);
    first.set_title("first in package");
    auto second = MakeStory("shared", NOW - DAY);
    second.set_title("second in package");
    auto emptyId = MakeStory("", NOW - 100 * DAY);
    auto noId = MakeStory("", NOW - 100 * DAY);
    noId.clear_id();
    noId.set_title("no id");
    WriteDataPackage("content.gw", MakePackage(ContentWithStories({noId, first, second, emptyId})));
    auto& content = StartService();

    // The fresh one is listed first, so it is the one found.
    ASSERT_NE(content.GetStoryById("shared"), nullptr);
    EXPECT_EQ(content.GetStoryById("shared")->title(), "second in package");
    EXPECT_EQ(content.GetStoryById("SHARED"), nullptr);
    EXPECT_EQ(content.GetStoryById("missing"), nullptr);
    ASSERT_NE(content.GetStoryById(""), nullptr);
    // The sorted list is second, noId, first, emptyId. An empty id finds the last of them, so the
    // lookup passes over noId, whose id is unset, although reading an unset id also gives an empty
    // string.
    EXPECT_EQ(content.GetStoryById("").get(), content.Stories().back().get());
}

// [SECTION] Language filter and random pick.

struct FilterCase {
    std::string name;
    std::vector<std::string> enabled;
    std::string lang;
    bool expected;
};
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class LanguageFilterTest : public ::testing::TestWithParam<FilterCase> {};

// Codes must match exactly, including case and region, with one exception: zh_CN is looked up as
// zh_TW. A story that lists only zh_CN is therefore enabled for neither of the two.
TEST_P(LanguageFilterTest, ExactCodesWithTheChineseRule) {
    auto story = MakeStory("s", NOW, GetParam().enabled);
    EXPECT_EQ(StoriesMenu::IsStoryLanguageEnabled(story, GetParam().lang), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Content, LanguageFilterTest,
    ::testing::Values(FilterCase{"TraditionalServesSimplified", {"zh_TW"}, "zh_CN", true},
                      FilterCase{"SimplifiedEntryIsNeverRead", {"zh_CN"}, "zh_CN", false},
                      FilterCase{"Traditional", {"en", "zh_TW"}, "zh_TW", true},
                      FilterCase{"SimplifiedDoesNotServeTraditional", {"zh_CN"}, "zh_TW", false},
                      FilterCase{"CaseSensitive", {"en"}, "EN", false},
                      FilterCase{"RegionIsPartOfTheCode", {"pt"}, "pt_BR", false},
                      FilterCase{"SecondOfSeveral", {"en", "de"}, "de", true},
                      FilterCase{"NoLanguages", {}, "en", false},
                      FilterCase{"EmptyCode", {"en"}, "", false}),
    [](const auto& info) { return info.param.name; });

class RandomStoryTest : public ContentFixture {};

TEST_F(RandomStoryTest, OnlyStoriesOfTheCurrentLanguageSpreadOverCandidates) {
    // A fixed seed makes the picks repeat from run to run, so the count check below can't fail by
    // chance.
    Engine::Platform::SeedRandom(7);
    WriteDataPackage("content.gw", MakePackage(ContentWithStories({
                                       MakeStory("en-1", NOW - 100 * DAY, {"en"}),
                                       MakeStory("de-1", NOW - 100 * DAY, {"de"}),
                                       MakeStory("en-2", NOW - DAY, {"en", "de"}),
                                       MakeStory("none", NOW - DAY, {}),
                                       MakeStory("en-3", NOW - 50 * DAY, {"fr", "en"}),
                                       MakeStory("tw", NOW - DAY, {"zh_TW"}),
                                   })));
    auto& content = StartService();
    auto order = Ids(content.Stories());

    std::map<std::string, int> picks;
    for (int i = 0; i < 600; ++i) {
        auto story = content.RandomStory();
        ASSERT_NE(story, nullptr);
        ++picks[story->id().value()];
    }
    // Three stories list "en", so 600 picks average 200 each. The lower bound of 100 leaves room
    // for uneven luck but catches a pick that favours one story.
    EXPECT_EQ(picks.size(), 3u);
    for (auto& [id, count] : picks) {
        EXPECT_TRUE(id == "en-1" || id == "en-2" || id == "en-3") << id;
        EXPECT_GT(count, 100) << id;
    }
    // Picking must not reorder the list that the menu shows.
    EXPECT_EQ(Ids(content.Stories()), order);

    // The pick follows the language set at that moment and uses the same Chinese rule as the
    // filter, so the zh_TW story is the only candidate.
    content.SetCurrentLanguage("zh_CN");
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(content.RandomStory()->id().value(), "tw");
}

// The language limits the pick, not the list: the German story is still listed, though it can't be
// picked.
TEST_F(RandomStoryTest, NoCandidateGivesNoStory) {
    WriteDataPackage("content.gw", MakePackage(ContentWithStories({MakeStory("de", NOW, {"de"})})));
    auto& content = StartService();
    EXPECT_EQ(content.RandomStory(), nullptr);
    EXPECT_EQ(Ids(content.Stories()), std::vector<std::string>{"de"});
}

}  // namespace
}  // namespace GW::Test

namespace GW::Test {
namespace {

// The packages built into the app are usable as they ship.
TEST(BuiltinPackagesTest, StartWithoutDownloadsHasStoriesAndAppStrings) {
    // Builds its own world instead of using ContentFixture, because the fixture empties the asset
    // table that the built-in packages come from. The settings service is still created first, as
    // there.
    World world;
    LogCapture log;
    world.Runtime().CreateObject("AppSettings")->AddComponent<AppSettings>();
    auto* content = &world.Runtime().Get<ContentManager>();
    world.Frame();
    // Stops the test here when the list is empty, since front() on it would be undefined
    // behaviour.
    ASSERT_FALSE(content->Stories().empty());
    // A lookup returns the key itself when there is no text, so a result that differs from the key
    // proves that the string was found.
    EXPECT_NE(content->GetAppLocalization("Label.Loading"), "Label.Loading");
    auto first = content->Stories().front();
    EXPECT_NE(content->GetStoryLocalization(first->title()), first->title());
    // Their info file ships with them.
    EXPECT_GT(content->ContentBuild(), 0);
    EXPECT_TRUE(log.Errors.empty());
}

}  // namespace
}  // namespace GW::Test
