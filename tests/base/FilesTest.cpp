/*
 * Checks atomic writing, moving a finished file into place, and reading whole files, against real
 * files in temporary folders. Most failure tests look at two things: the error's kind, code or
 * path, and what is left on disk afterwards. Folder listings are compared exactly, so a forgotten
 * temporary file fails a test even when the contents are right. Two tests change process-wide
 * state, a file size limit and an alarm, and must put it back before they assert.
 */
#include "base/Files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using GW::Test::ReadFile;
using GW::Test::TempDir;
using GW::Test::WriteFile;

// Lists the direct entries only, files and folders alike. Sorting is needed because
// directory_iterator gives no fixed order.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFileAtomicallyTest, CreatesTheFileAndItsFolders) {
    TempDir dir;
    const fs::path path = dir / "a/b/settings.json";
    // The length is given because the text holds a NUL: built from the bare literal, the string
    // would end after "{" and the test would miss a writer that stops at the NUL.
    ASSERT_TRUE(Base::WriteFileAtomically(path, std::string("{\0}", 3)));
    EXPECT_EQ(ReadFile(path), std::string("{\0}", 3));
    EXPECT_EQ(Names(dir / "a/b"), std::vector<std::string>{"settings.json"});
    // An ordinary file, not the temporary file's 0600.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

// A reader that opened the old file keeps reading the old bytes: the new file took its name by a
// rename instead of being written over it.
TEST(WriteFileAtomicallyTest, ReplacesTheFileWholeByARename) {
    TempDir dir;
    const fs::path path = dir / "queue.json";
    ASSERT_TRUE(WriteFile(path, "old contents"));
    // The open stream stays tied to the old file itself, not to its name. Nothing is read until
    // after the replacement, so bytes written over the old file would show up in the buffer.
    std::FILE* reader = std::fopen(path.c_str(), "rb");
    ASSERT_NE(reader, nullptr);

    ASSERT_TRUE(Base::WriteFileAtomically(path, "new"));

    char buffer[32] = {};
    const size_t count = std::fread(buffer, 1, sizeof buffer, reader);
    std::fclose(reader);
    EXPECT_EQ(std::string(buffer, count), "old contents");
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"queue.json"});
}

// The disk fills up mid-write (here: the process's file size limit): the old file stays whole
// and no temporary file is left behind.
TEST(WriteFileAtomicallyTest, AFailedWriteLeavesTheOldFile) {
    TempDir dir;
    const fs::path path = dir / "cache.json";
    ASSERT_TRUE(WriteFile(path, "old"));

    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // ordinary "File too large" error.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // The 4096 bytes written below cannot fit in 1024. Only the soft limit is lowered, so the
    // process may raise it again without special rights.
    limited.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    auto written = Base::WriteFileAtomically(path, std::string(4096, 'x'));
    // Limit and handler are restored before the first assertion on the result, because a failed
    // ASSERT returns at once and would leave both in force for later tests.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_FALSE(written);
    EXPECT_EQ(written.Error().Kind, "IOError");
    // It names the file asked for, not the temporary one.
    EXPECT_NE(written.Error().Text().find("File too large [" + path.string() + "]"),
              std::string::npos)
        << written.Error().Text();
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"cache.json"});
}

TEST(WriteFileAtomicallyTest, AFolderInTheWayFailsAndIsLeftAlone) {
    TempDir dir;
    // The folder in the way is not empty, so the test also shows that its contents survive the
    // failed write.
    fs::create_directories(dir / "settings.json/inside");
    auto written = Base::WriteFileAtomically(dir / "settings.json", "{}");
    ASSERT_FALSE(written);
    EXPECT_NE(written.Error().Text().find((dir / "settings.json").string()), std::string::npos)
        << written.Error().Text();
    EXPECT_TRUE(fs::is_directory(dir / "settings.json/inside"));
    // The failed write leaves no temporary file beside the folder.
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"settings.json"});
}

TEST(MoveIntoPlaceTest, AFailedRenameLeavesTheWrittenFile) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "package.download", "bytes"));
    // The target's parent folder does not exist, and it is not created here, unlike in
    // WriteFileAtomically.
    auto moved = Base::MoveIntoPlace(dir / "package.download", dir / "missing/package.gw");
    ASSERT_FALSE(moved);
    // File is empty for errors without a file system cause, so it is checked before it is
    // dereferenced.
    ASSERT_TRUE(moved.Error().File);
    EXPECT_EQ(moved.Error().File->code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(ReadFile(dir / "package.download"), "bytes");

    // The source outlived the failure, so the same file can be moved again to a target that works.
    ASSERT_TRUE(Base::MoveIntoPlace(dir / "package.download", dir / "package.gw"));
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"package.gw"});
}

TEST(ReadWholeFileTest, ReadsEveryByte) {
    TempDir dir;
    // 70000 bytes is more than 64 KiB, so one read of that size would not be enough. As 7 is odd,
    // i * 7 cut to a char runs through all 256 values, NUL and newline included: i = 37 gives 259,
    // stored as 3.
    std::string bytes(70000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(WriteFile(dir / "data", bytes));
    ASSERT_TRUE(WriteFile(dir / "empty", ""));

    auto text = Base::ReadWholeFile(dir / "data");
    ASSERT_TRUE(text) << text.Error().Text();
    EXPECT_EQ(text.Value(), bytes);
    auto raw = Base::ReadWholeFileBytes(dir / "data");
    ASSERT_TRUE(raw);
    EXPECT_EQ(std::string(raw.Value().begin(), raw.Value().end()), bytes);
    // An empty file is a success with empty text, not an error.
    auto empty = Base::ReadWholeFile(dir / "empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.Value(), "");
}

// Files of the kernel's own report a size of 0 and still have contents.
TEST(ReadWholeFileTest, ReadsPastTheRecordedSize) {
    auto status = Base::ReadWholeFile("/proc/self/status");
    ASSERT_TRUE(status) << status.Error().Text();
    EXPECT_NE(status.Value().find("Pid:"), std::string::npos);
}

// One way for a path to be unreadable: make puts the obstacle at the given path, and kind and code
// are what the error must then carry.
struct UnreadableCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* kind;
    std::errc code;
};

// The Missing row makes nothing, which leaves the path absent in its new temporary folder.
const UnreadableCase UnreadableCases[] = {
    {"Missing", [](const fs::path&) {}, "IOError", std::errc::no_such_file_or_directory},
    {"Folder", [](const fs::path& p) { fs::create_directory(p); }, "AccessDenied",
     std::errc::is_a_directory},
    // Opening a FIFO for reading would wait for a writer that never comes.
    {"Fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "InvalidArgument",
     std::errc::invalid_argument},
};

class ReadWholeFileFailureTest : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(ReadWholeFileFailureTest, FailsAtOnceAndNamesThePath) {
    const auto& c = GetParam();
    TempDir dir;
    const fs::path path = dir / "settings.json";
    c.make(path);
    // A read that blocks ends the test program instead of hanging the suite.
    alarm(10);
    auto text = Base::ReadWholeFile(path);
    auto bytes = Base::ReadWholeFileBytes(path);
    // Cancelled before the first ASSERT: a failure there returns early, and a pending alarm would
    // then end the program during some later test.
    alarm(0);
    ASSERT_FALSE(text);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(text.Error().Kind, c.kind);
    // Guards the dereference on the next line: without a stored file error there is no code to
    // compare.
    ASSERT_TRUE(text.Error().File);
    EXPECT_EQ(text.Error().File->code(), c.code);
    EXPECT_NE(text.Error().Message.find(path.string()), std::string::npos) << text.Error().Message;
}

INSTANTIATE_TEST_SUITE_P(Files, ReadWholeFileFailureTest, ::testing::ValuesIn(UnreadableCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
