/*
 * Checks the settings store against real files in a temporary folder: what one store writes, a
 * second one opened on the same path must read back. The cases are an ordinary write, a file whose
 * JSON is cut off, and a folder that refuses writes. The two failing cases also capture the log,
 * because the failure has to be reported as well as survived.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/KeyValueStore.h"
#include "support/Process.h"
#include "support/TestSupport.h"

namespace {

using GW::Test::LogCapture;
using GW::Test::TempDir;

TEST(KeyValueStoreTest, ValuesSurviveAReopenAndNoTemporaryFileIsLeft) {
    TempDir dir;
    {
        Engine::KeyValueStore store(dir / "settings.json");
        EXPECT_EQ(store.GetString("GW.LastLanguage", "en"), "en");
        EXPECT_TRUE(store.SetString("GW.LastLanguage", "de"));
        EXPECT_TRUE(store.SetString("GW.PlayedStories", "{\"Ids\":[\"a\"]}"));
    }
    // The first store went out of scope above, so these values can only come from the file.
    Engine::KeyValueStore reopened(dir / "settings.json");
    EXPECT_EQ(reopened.GetString("GW.LastLanguage"), "de");
    EXPECT_EQ(reopened.GetString("GW.PlayedStories"), "{\"Ids\":[\"a\"]}");
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path()))
        files += e.is_regular_file();
    // A temporary file left beside settings.json would make this 2.
    EXPECT_EQ(files, 1);
}

TEST(KeyValueStoreTest, DamagedFileReadsAsEmptyIsLoggedAndIsReplacedOnTheNextWrite) {
    TempDir dir;
    GW::Test::WriteFile(dir / "settings.json", "{\"GW.LastLanguage\": \"de\"");  // cut short
    // Capturing starts before the store is opened, so an error logged while it reads the file is
    // caught too.
    LogCapture log;
    Engine::KeyValueStore store(dir / "settings.json");
    EXPECT_FALSE(store.HasKey("GW.LastLanguage"));
    EXPECT_TRUE(log.HasError("damaged"));
    store.SetString("k", "v");
    Engine::KeyValueStore reopened(dir / "settings.json");
    EXPECT_EQ(reopened.GetString("k"), "v");
}

TEST(KeyValueStoreTest, WriteToAnUnwritableFolderFailsWithoutLosingTheOldFile) {
    TempDir dir;
    auto file = dir / "settings.json";
    Engine::KeyValueStore store(file);
    store.SetString("k", "old");
    std::filesystem::permissions(
        dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Root writes anywhere; the write is tried in a child that has given that power up.
    const int status = GW::Test::RunInChild([&] {
        ASSERT_TRUE(GW::Test::DropFilePermissionOverrides());
        ASSERT_NE(::access(dir.Path().c_str(), W_OK), 0) << "the folder is still writable";
        LogCapture log;
        EXPECT_FALSE(store.SetString("k", "new"));
        EXPECT_TRUE(log.HasError("Cannot store settings"));
    });
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(status, 0);
    // A fresh store has to read the file, whereas the old object could answer from memory.
    EXPECT_EQ(Engine::KeyValueStore(file).GetString("k"), "old");
}

}  // namespace
