// Moving a folder with everything in it, on one file system and across two, and refusing to
// move over a folder that holds anything.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/FolderMove.h"
#include "support/TestSupport.h"

namespace GW::Test {
namespace {

namespace fs = std::filesystem;

// A small data folder: a nested package, a settings file and a link, as the app leaves them.
void MakeTree(const fs::path& root) {
    fs::create_directories(root / "Content/AppData");
    WriteFile(root / "Content/AppData/content.gw", std::string("PK\x03\x04\0\xff", 6));
    WriteFile(root / "settings.json", R"({"GW.LastLanguage":"de"})");
    fs::create_symlink("settings.json", root / "link");
}

void ExpectTree(const fs::path& root) {
    EXPECT_EQ(ReadFile(root / "Content/AppData/content.gw"), std::string("PK\x03\x04\0\xff", 6));
    EXPECT_EQ(ReadFile(root / "settings.json"), R"({"GW.LastLanguage":"de"})");
    ASSERT_TRUE(fs::is_symlink(root / "link"));
    EXPECT_EQ(fs::read_symlink(root / "link"), "settings.json");
}

TEST(FolderMoveTest, MovesEverythingOnOneFileSystem) {
    const struct {
        const char* name;
        bool targetMadeAhead;
    } Data[] = {{"TargetAbsent", false}, {"TargetAnEmptyFolder", true}};
    for (const auto& row : Data) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        MakeTree(dir / "old");
        if (row.targetMadeAhead)
            fs::create_directory(dir / "new");
        auto moved = Base::MoveFolder(dir / "old", dir / "new");
        ASSERT_TRUE(moved) << moved.Error().Text();
        EXPECT_FALSE(fs::exists(dir / "old"));
        ExpectTree(dir / "new");
    }
}

TEST(FolderMoveTest, CopiesAcrossFileSystemsAndThenRemovesTheOriginal) {
    TempDir dir;
    // /dev/shm is a tmpfs of its own on Linux; elsewhere there is no second file system to use.
    struct stat shm {
    }, tmp{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.Path().c_str(), &tmp) != 0 ||
        shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "no second file system beside " << dir.Path();
    fs::path old = fs::path("/dev/shm") / ("gw-move-" + dir.Path().filename().string());
    MakeTree(old);
    auto moved = Base::MoveFolder(old, dir / "new");
    std::error_code ec;
    bool oldLeft = fs::exists(old);
    fs::remove_all(old, ec);
    ASSERT_TRUE(moved) << moved.Error().Text();
    EXPECT_FALSE(oldLeft);
    EXPECT_FALSE(fs::exists(dir / "new.moving"));
    ExpectTree(dir / "new");
}

TEST(FolderMoveTest, RefusesATargetThatHoldsAnythingAndTouchesNeither) {
    TempDir dir;
    MakeTree(dir / "old");
    fs::create_directory(dir / "new");
    WriteFile(dir / "new/settings.json", "{}");
    auto moved = Base::MoveFolder(dir / "old", dir / "new");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.Error().Kind, "AlreadyExists");
    ExpectTree(dir / "old");
    EXPECT_EQ(ReadFile(dir / "new/settings.json"), "{}");

    EXPECT_FALSE(Base::MoveFolder(dir / "absent", dir / "elsewhere"));
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

}  // namespace
}  // namespace GW::Test
