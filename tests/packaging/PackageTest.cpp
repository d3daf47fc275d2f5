// The Debian package as CPack builds it from this build tree: lintian finds nothing that applies,
// the desktop entry and the metadata in it validate and declare the phone form factor, and its
// screenshots are pictures the repository holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "support/TestSupport.h"
#include "testkit/ChildProcess.h"

namespace GW::Test {
namespace {

namespace fs = std::filesystem;

constexpr const char* APP_ID = "org.gloamwick.Gloamwick";

// lintian tags that do not apply to this package, each with the reason. Keep it short: a tag
// belongs here only when the package is right and lintian cannot know it. None today.
const std::map<std::string, std::string> ACCEPTED_TAGS = {};

class PackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        out = new TempDir();
        fs::path cpack = fs::path(GW_CMAKE_COMMAND).parent_path() / "cpack";
        // Into a folder of its own, so that the package of scripts/package stays as it was.
        RunOptions options;
        options.Limit = std::chrono::minutes(4);
        auto made = RunProcess(
            {cpack.string(), "-G", "DEB", "--config",
             std::string(GW_BINARY_DIR) + "/CPackConfig.cmake", "-D",
             "CPACK_OUTPUT_FILE_PREFIX=" + out->Path().string(), "-B", out->Path().string()},
            options);
        packOutput = made.Output;
        for (const auto& entry : fs::directory_iterator(out->Path()))
            if (entry.path().extension() == ".deb")
                deb = entry.path();
        if (made.Status != 0 || deb.empty())
            return;
        tree = out->Path() / "tree";
        auto unpacked = RunProcess({"dpkg-deb", "-x", deb.string(), tree.string()});
        if (unpacked.Status != 0)
            packOutput += unpacked.Output;
    }
    static void TearDownTestSuite() {
        delete out;
        out = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(deb.empty()) << packOutput;
        ASSERT_TRUE(fs::is_directory(tree / "usr")) << packOutput;
    }

    static std::string Field(const std::string& name) {
        RunOptions quiet;
        quiet.CollectErrors = false;
        auto shown = RunProcess({"dpkg-deb", "-f", deb.string(), name}, quiet);
        std::string value = shown.Output;
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    }

    static inline TempDir* out = nullptr;
    static inline fs::path deb;
    static inline fs::path tree;
    static inline std::string packOutput;
};

TEST_F(PackageTest, LintianFindsNoErrorOrWarningThatApplies) {
    RunOptions options;
    options.Limit = std::chrono::minutes(4);
    // Errors and warnings only; information tags (hardening of a debug build) are not faults.
    auto lint = RunProcess({"lintian", "--fail-on", "none", "--tag-display-limit", "0",
                            "--display-level", ">=warning", deb.string()},
                           options);
    ASSERT_EQ(lint.Status, 0) << lint.Output;
    std::regex hint(R"(([EW]): [^ ]+: ([a-z0-9-]+)(.*))");
    std::istringstream lines(lint.Output);
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, m, hint)) {
            EXPECT_TRUE(ACCEPTED_TAGS.count(m[2].str())) << line;
        }
    }
    // lintian itself must have run: a package it could not read gives no tags either.
    EXPECT_EQ(lint.Output.find("is not a readable file"), std::string::npos) << lint.Output;
}

TEST_F(PackageTest, ControlFieldsNameARealMaintainerAndAFittingSection) {
    std::string maintainer = Field("Maintainer");
    EXPECT_TRUE(std::regex_match(maintainer, std::regex(R"(.+ <[^@ ]+@[^@ ]+\.[a-z]+>)")))
        << maintainer;
    EXPECT_EQ(maintainer.find("localhost"), std::string::npos) << maintainer;
    EXPECT_NE(Field("Section"), "games");
    // The changelog's newest entry is this version.
    auto changelog = RunProcess({"sh", "-c", "zcat \"$1\" | head -n 1", "sh",
                                 (tree / "usr/share/doc/gloamwick/changelog.gz").string()});
    EXPECT_EQ(changelog.Output.rfind("gloamwick (" + Field("Version") + ") ", 0), 0)
        << changelog.Output;
}

TEST_F(PackageTest, EveryProgramHasItsManualPage) {
    int programs = 0;
    for (const auto& entry : fs::directory_iterator(tree / "usr/bin")) {
        ++programs;
        std::string name = entry.path().filename().string();
        fs::path page = tree / "usr/share/man/man1" / (name + ".1.gz");
        ASSERT_TRUE(fs::is_regular_file(page)) << name;
        // groff renders it without a warning.
        auto shown =
            RunProcess({"sh", "-c", "zcat \"$1\" | groff -man -Tutf8 -ww -z", "sh", page.string()});
        EXPECT_EQ(shown.Status, 0) << name << shown.Output;
        EXPECT_EQ(shown.Output, "") << name;
    }
    // The app and the collector; gwpack too, except in a build that borrows the machine's.
    EXPECT_EQ(programs, GW_SHIPS_GWPACK ? 3 : 2);
}

TEST_F(PackageTest, EntryAndMetadataValidateAndDeclareThePhoneFormFactor) {
    fs::path desktop = tree / "usr/share/applications" / (std::string(APP_ID) + ".desktop");
    fs::path meta = tree / "usr/share/metainfo" / (std::string(APP_ID) + ".metainfo.xml");
    auto entryCheck = RunProcess({"desktop-file-validate", desktop.string()});
    EXPECT_EQ(entryCheck.Status, 0) << entryCheck.Output;
    EXPECT_EQ(entryCheck.Output, "");
    auto metaCheck = RunProcess({"appstreamcli", "validate", "--no-net", meta.string()});
    EXPECT_EQ(metaCheck.Status, 0) << metaCheck.Output;

    EXPECT_NE(ReadFile(desktop).find("\nX-Purism-FormFactor=Workstation;Mobile;\n"),
              std::string::npos);
    std::string xml = ReadFile(meta);
    EXPECT_TRUE(std::regex_search(
        xml, std::regex(R"(<requires>\s*<display_length compare="ge">360</display_length>)")))
        << xml;
    EXPECT_TRUE(std::regex_search(
        xml,
        std::regex(R"(<supports>[^/]*(<control>[a-z]+</control>\s*)*<control>touch</control>)")))
        << xml;
    // The app's own words, not an older wording of them.
    EXPECT_NE(xml.find("\"Mark as solved\""), std::string::npos);
    EXPECT_EQ(xml.find("played"), std::string::npos);
}

// Each screenshot the metadata lists is a picture of docs/screens, at the size it states, so a
// renamed or reshot screen cannot leave the metadata pointing at nothing.
TEST_F(PackageTest, ScreenshotsArePicturesOfTheRepository) {
    std::string xml =
        ReadFile(tree / "usr/share/metainfo" / (std::string(APP_ID) + ".metainfo.xml"));
    std::regex image(
        R"re(<image type="source" width="([0-9]+)" height="([0-9]+)">[^<]*/docs/screens/([a-z0-9-]+\.png)</image>)re");
    int shots = 0;
    std::smatch m;
    for (auto start = xml.cbegin(); std::regex_search(start, xml.cend(), m, image);
         start = m.suffix().first) {
        ++shots;
        fs::path png = fs::path(GW_SOURCE_DIR) / "docs/screens" / m[3].str();
        ASSERT_TRUE(fs::is_regular_file(png)) << png;
        auto size = RunProcess({"identify", "-format", "%wx%h", png.string()});
        EXPECT_EQ(size.Output, m[1].str() + "x" + m[2].str()) << png;
    }
    EXPECT_GE(shots, 3);
    EXPECT_NE(xml.find("<screenshot type=\"default\">"), std::string::npos);
}

}  // namespace
}  // namespace GW::Test
