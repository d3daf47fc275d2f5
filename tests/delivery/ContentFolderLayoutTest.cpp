/*
 * Checks how ContentDownloadManger turns a category and file name into paths under the data
 * folder, and how it creates those folders. Path expectations are built from the folder that the
 * fixture's World supplies, so they hold wherever that folder lies. The folder tests work on the
 * real file system, while the extension test is pure text and needs no fixture.
 */
#include <gtest/gtest.h>

#include "delivery/ContentDownloadManger.h"
#include "engine/Platform.h"
#include "support/TestSupport.h"

namespace {

using GW::ContentDownloadManger;
namespace fs = std::filesystem;

class ContentFolderLayoutTest : public ::testing::Test {
protected:
    GW::Test::World m_world;
    std::string Data() const { return m_world.DataFolder().string(); }
};

TEST_F(ContentFolderLayoutTest, ContentFolderIgnoresATrailingSlashOnTheDataFolder) {
    std::string expected = Data() + "/Content/";
    EXPECT_EQ(ContentDownloadManger::GetContentPath(), expected);
    // Simply appending "/Content/" to this value would give "//Content/", so the second check
    // shows that the slash is not doubled.
    Engine::Platform::SetDataFolder(Data() + "/");
    EXPECT_EQ(ContentDownloadManger::GetContentPath(), expected);
}

// The package and info values are relative to the content folder, and the test puts that prefix in
// front. The key is compared as it stands, with no folder.
struct PathCase {
    std::string name;
    std::string category, file;
    std::string package, info, key;
    friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface adds only the parameter, because the fixture already derives from
// testing::Test and TestWithParam would bring in a second copy of that base.
class ContentFilePathTest : public ContentFolderLayoutTest,
                            public ::testing::WithParamInterface<PathCase> {};

TEST_P(ContentFilePathTest, BuildsPackageInfoAndKey) {
    const auto& c = GetParam();
    std::string content = Data() + "/Content/";
    EXPECT_EQ(ContentDownloadManger::PrepareFilePath(c.category, c.file), content + c.package);
    EXPECT_EQ(ContentDownloadManger::PrepareInfoFilePath(c.category, c.file), content + c.info);
    EXPECT_EQ(ContentDownloadManger::PrepareKey(c.category, c.file), c.key);
}

// Only the last extension gives way to ".json": "a.b.gw" becomes "a.b.json", while "readme" has
// none and gains one. The name field becomes part of the test name, so it must be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Names, ContentFilePathTest,
    ::testing::Values(PathCase{"ContentPackage", "AppData", "content.gw", "AppData/content.gw",
                               "AppData/content.json", "AppData.content.gw"},
                      PathCase{"LocalizationPackage", "AppData", "applocalization.gw",
                               "AppData/applocalization.gw", "AppData/applocalization.json",
                               "AppData.applocalization.gw"},
                      PathCase{"SeveralDots", "AppData", "a.b.gw", "AppData/a.b.gw",
                               "AppData/a.b.json", "AppData.a.b.gw"},
                      PathCase{"NoDot", "AppData", "readme", "AppData/readme",
                               "AppData/readme.json", "AppData.readme"}),
    [](const auto& info) { return info.param.name; });

TEST(RemoveUrlExtensionTest, CutsFromTheLastDotAnywhereInTheText) {
    EXPECT_EQ(ContentDownloadManger::RemoveUrlExtension("AppData/content.gw"), "AppData/content");
    EXPECT_EQ(ContentDownloadManger::RemoveUrlExtension("a.b.gw"), "a.b");
    EXPECT_EQ(ContentDownloadManger::RemoveUrlExtension("AppData/readme"), "AppData/readme");
    // The search covers folder parts too.
    EXPECT_EQ(ContentDownloadManger::RemoveUrlExtension("v1.2/readme"), "v1");
    EXPECT_EQ(ContentDownloadManger::RemoveUrlExtension(""), "");
}

TEST_F(ContentFolderLayoutTest, PreparingFoldersCreatesThemOnceAndKeepsWhatIsThere) {
    EXPECT_TRUE(ContentDownloadManger::PrepareContentFolder());
    EXPECT_TRUE(fs::is_directory(Data() + "/Content"));
    EXPECT_TRUE(ContentDownloadManger::PrepareFileDirectory("AppData"));
    // Written between the two calls, so the second one meets a folder with content and must still
    // return true without emptying it.
    GW::Test::WriteFile(Data() + "/Content/AppData/content.gw", "kept");
    EXPECT_TRUE(ContentDownloadManger::PrepareFileDirectory("AppData"));
    EXPECT_EQ(GW::Test::ReadFile(Data() + "/Content/AppData/content.gw"), "kept");
}

TEST_F(ContentFolderLayoutTest, AFolderThatCannotBeCreatedGivesFalseWithoutALogLine) {
    GW::Test::LogCapture log;
    // A regular file takes the path that the directory needs, so creation fails on the content
    // folder itself and on the category folder below it.
    GW::Test::WriteFile(Data() + "/Content", "a file where the folder belongs");
    EXPECT_FALSE(ContentDownloadManger::PrepareContentFolder());
    EXPECT_FALSE(ContentDownloadManger::PrepareFileDirectory("AppData"));
    EXPECT_TRUE(log.Errors.empty());
    EXPECT_TRUE(log.Infos.empty());
}

}  // namespace
