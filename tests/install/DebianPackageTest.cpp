// The Debian package CPack makes of this build (scripts/package): for the build's architecture
// (arm64 for the phones' cross build), depending on that architecture's libraries, and its
// program, unpacked into a scratch root and started from there (through the emulator in a cross
// build), lists the same stories as the build's own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TestSupport.h"
#include "testkit/ChildProcess.h"

namespace GW::Test {
namespace {

namespace fs = std::filesystem;

// Runs a shell command; its output (errors included) goes to `out`.
int Shell(const std::string& cmd, const TempDir& dir, std::string& out) {
    int rc = std::system((cmd + " > \"" + (dir / "out.txt").string() + "\" 2>&1").c_str());
    out = ReadFile(dir / "out.txt");
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

TEST(DebianPackageTest, HoldsTheProgramForTheBuildsArchitectureAndItListsTheStories) {
    TempDir dir;
    std::string out;
    const bool cross = std::string(GW_EMULATOR_WORDS).size() > 0;
    std::string arch = "arm64";
    if (!cross) {
        ASSERT_EQ(Shell("dpkg --print-architecture", dir, out), 0) << out;
        arch = Trimmed(out);
    }

    // Into a folder of its own, so the test never replaces the package scripts/package made.
    const fs::path cpackDir = dir / "cpack";
    ASSERT_EQ(Shell(std::string(cross ? "DEB_HOST_ARCH=arm64 " : "") +
                        "\"" GW_CPACK_COMMAND "\" -G DEB --config \"" GW_BINARY_DIR
                        "/CPackConfig.cmake\"" +
                        " -D CPACK_OUTPUT_FILE_PREFIX=\"" + cpackDir.string() + "\"",
                    dir, out),
              0)
        << out;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(cpackDir))
        if (entry.path().extension() == ".deb")
            deb = entry.path();
    ASSERT_FALSE(deb.empty()) << out;
    EXPECT_NE(deb.filename().string().find("_" + arch + ".deb"), std::string::npos) << deb;

    ASSERT_EQ(Shell("dpkg-deb -f \"" + deb.string() + "\" Architecture", dir, out), 0) << out;
    EXPECT_EQ(Trimmed(out), arch);
    ASSERT_EQ(Shell("dpkg-deb -f \"" + deb.string() + "\" Depends", dir, out), 0) << out;
    EXPECT_NE(out.find("libsdl2-2.0-0"), std::string::npos) << out;

    const fs::path root = dir / "root";
    ASSERT_EQ(Shell("dpkg-deb -x \"" + deb.string() + "\" \"" + root.string() + "\"", dir, out), 0)
        << out;
    const fs::path program = root / "usr/bin/gloamwick";
    ASSERT_TRUE(fs::is_regular_file(program));
    if (cross) {
        ASSERT_EQ(Shell("file -b \"" + program.string() + "\"", dir, out), 0) << out;
        EXPECT_NE(out.find("ARM aarch64"), std::string::npos) << out;
    }

    std::string listed;
    ASSERT_EQ(Shell("cd / && " GW_EMULATOR_WORDS "\"" + program.string() +
                        "\" --list-stories --lang en --data-dir \"" + (dir / "data1").string() +
                        "\" 2>/dev/null",
                    dir, listed),
              0)
        << listed;
    EXPECT_NE(listed.find("{\"id\":"), std::string::npos) << listed;
    RunOptions quiet;
    quiet.CollectErrors = false;
    auto own = RunProcess(
        {GW_APP_PATH, "--list-stories", "--lang", "en", "--data-dir", (dir / "data2").string()},
        quiet);
    ASSERT_EQ(own.Status, 0) << own.Output;
    EXPECT_EQ(listed, own.Output);
}

}  // namespace
}  // namespace GW::Test
