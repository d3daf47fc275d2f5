// The data folder of earlier versions, <user data>/Gloamwick/Gloamwick/, moves to
// <user data>/gloamwick/ on the first start, with everything in it; nothing is lost when the new
// folder is already in use or an earlier version still runs on the old one.
#include <gtest/gtest.h>

#include "base/FileLock.h"
#include "support/TestSupport.h"
#include "testkit/ChildProcess.h"

namespace GW::Test {
namespace {

namespace fs = std::filesystem;

class DataFolderMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeOld();
        WriteFile(
            home / "settings.json",
            R"({"maker_site_url": "http://127.0.0.1:9/", "public_site_url": "http://127.0.0.1:9/",
                      "remote_config_url": "", "analytics_url": ""})");
    }

    // The app as a user starts it: no --data-dir, the user's home, no XDG_DATA_HOME.
    ProcessResult Start(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {"env",
                                         "-u",
                                         "XDG_DATA_HOME",
                                         "HOME=" + home.Path().string(),
                                         GW_APP_PATH,
                                         "--settings",
                                         (home / "settings.json").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunProcess(argv);
    }

    void MakeOld() {
        fs::create_directories(old / "Content/AppData");
        WriteFile(old / "Content/AppData/content.json", R"({"Build":7})");
        WriteFile(old / "settings.json",
                  R"({"GW.LastLanguage":"de","GW.PlayedStories":"[\"x\"]"})");
    }

    TempDir home;
    const fs::path share = home.Path() / ".local/share";
    const fs::path old = share / "Gloamwick/Gloamwick";
    const fs::path now = share / "gloamwick";
};

TEST_F(DataFolderMoveTest, TheFirstStartMovesTheDoubledFolderWithItsContents) {
    auto r = Start({"--list-stories"});
    ASSERT_EQ(r.Status, 0) << r.Output;
    EXPECT_FALSE(fs::exists(share / "Gloamwick")) << "the emptied parent is removed too";
    EXPECT_EQ(ReadFile(now / "Content/AppData/content.json"), R"({"Build":7})");
    // The stored language came along: the list is German.
    EXPECT_NE(r.Output.find("Das Glockenspiel"), std::string::npos) << r.Output;

    // A later start finds nothing to move and keeps what it has.
    r = Start({"--list-stories"});
    ASSERT_EQ(r.Status, 0) << r.Output;
    EXPECT_EQ(ReadFile(now / "Content/AppData/content.json"), R"({"Build":7})");
}

TEST_F(DataFolderMoveTest, WhenBothHoldDataTheNewOneIsKeptAndTheOldLeftAlone) {
    fs::create_directories(now);
    WriteFile(now / "RemoteConfig.json", R"({"entries":{}})");
    auto r = Start({"--list-stories", "--verbose"});
    ASSERT_EQ(r.Status, 0) << r.Output;
    EXPECT_NE(r.Output.find("the earlier folder '" + old.string() + "' is left as it was"),
              std::string::npos)
        << r.Output;
    EXPECT_EQ(ReadFile(old / "Content/AppData/content.json"), R"({"Build":7})");
    EXPECT_EQ(ReadFile(now / "RemoteConfig.json"), R"({"entries":{}})");
    EXPECT_FALSE(fs::exists(now / "Content"));
}

// An earlier version still running on the old folder keeps it: the new start then meets its
// lock there and leaves as a second instance does.
TEST_F(DataFolderMoveTest, AnEarlierVersionStillRunningKeepsItsFolder) {
    Base::FileLock running(old / "Instance.lock");
    ASSERT_TRUE(running.IsHeld()) << running.Error();
    auto r = Start({"--headless", "--frames", "3"});
    EXPECT_EQ(r.Status, 3) << r.Output;
    EXPECT_NE(r.Output.find("is already using the data folder '" + old.string()), std::string::npos)
        << r.Output;
    EXPECT_EQ(ReadFile(old / "Content/AppData/content.json"), R"({"Build":7})");
    EXPECT_FALSE(fs::exists(now / "Content"));
}

}  // namespace
}  // namespace GW::Test
