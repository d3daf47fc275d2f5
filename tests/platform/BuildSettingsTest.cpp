/*
 * Checks the build settings at two levels: by loading JSON into the process-wide
 * GW::BuildSettings, and by running the app itself with --settings. The fixture resets the
 * settings before and after a test body, because Current() is state shared by the whole process.
 * Tests write an override into a temporary folder, load it and read the merged result through
 * Current(); a refused file must also leave the earlier values in force. The app tests can't see
 * that state in the child process, so they judge it by its exit status and stderr.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/Ed25519.h"
#include "engine/Assets.h"
#include "platform/BuildSettings.h"
#include "support/TestSupport.h"

namespace GW {
// Declared by hand instead of through a header, so a change to the definition's name or namespace
// shows up as a link error in this test.
void InstallBuiltinAssets();
}

namespace {

class BuildSettingsTest : public ::testing::Test {
protected:
    // Also runs for the parameterised suite below, so a case starts from settings that no earlier
    // test has overridden.
    void SetUp() override {
        GW::InstallBuiltinAssets();
        GW::BuildSettings::Reset();
    }
    // The settings outlive the fixture object; an override left loaded would reach the next suite
    // in the same executable.
    void TearDown() override { GW::BuildSettings::Reset(); }
    GW::Test::TempDir dir;
};

TEST_F(BuildSettingsTest, BuiltinSettingsAreTheAssetFile) {
    // The expected values come from the source tree at run time, so most edits to the asset need
    // no change here.
    auto file = nlohmann::json::parse(
        GW::Test::ReadFile(std::string(GW_SOURCE_DIR) + "/assets/settings.json"));
    // An empty path names no override file, so what Current() gives afterwards is the built-in
    // asset alone.
    auto loaded = GW::BuildSettings::Load({});
    ASSERT_TRUE(loaded) << loaded.Error().Text();
    const auto& s = GW::BuildSettings::Current();
    EXPECT_EQ(s.MakerSiteUrl(), file["maker_site_url"]);
    EXPECT_EQ(s.PublicSiteUrl(), file["public_site_url"]);
    EXPECT_EQ(s.RemoteConfigUrl(), file["remote_config_url"]);
    EXPECT_EQ(s.ContentFolderUrl(), file["content_folder_url"]);
    EXPECT_EQ(s.AnalyticsUrl(), file["analytics_url"]);
    EXPECT_EQ(s.DownloadStallSeconds(), file["download_stall_seconds"].get<double>());
    EXPECT_EQ(s.DownloadMinBytesPerSecond(), file["download_min_bytes_per_second"].get<double>());
    EXPECT_EQ(s.MaxPackageMb(), file["max_package_mb"].get<double>());
    // These three are pinned as literals, so a change of default has to be made here too. The byte
    // getters return scaled sizes: 256 * 1024 is 262144 bytes of text and 256 * 1024 * 1024 is
    // 268435456 bytes of package.
    EXPECT_EQ(s.StartupDeadlineSeconds(), 15);
    EXPECT_EQ(s.MaxTextBytes(), 256u * 1024);
    EXPECT_EQ(s.MaxPackageBytes(), 256u * 1024 * 1024);
    // The content server's address ends in the folder the remote default promises.
    EXPECT_TRUE(s.ContentFolderUrl().ends_with("/prod/"));
    // A development build takes unsigned content, as the local recipe serves it.
    EXPECT_TRUE(s.ContentSigningKeys().empty());
}

TEST_F(BuildSettingsTest, AFileOverridesOnlyTheKeysItNames) {
    auto file = dir / "override.json";
    GW::Test::WriteFile(file,
                        R"({"maker_site_url": "http://127.0.0.1:1", "download_stall_seconds": 2.5,
                  "download_min_bytes_per_second": 0, "max_package_mb": 0.5})");
    auto loaded = GW::BuildSettings::Load(file);
    ASSERT_TRUE(loaded) << loaded.Error().Text();
    const auto& s = GW::BuildSettings::Current();
    EXPECT_EQ(s.MakerSiteUrl(), "http://127.0.0.1:1");
    EXPECT_EQ(s.DownloadStallSeconds(), 2.5);
    // Zero is a legal minimum speed, while a package size of zero is refused in the cases further
    // down.
    EXPECT_EQ(s.DownloadMinBytesPerSecond(), 0);
    // 0.5 * 1024 * 1024 is 524288, so the fraction has to survive until after the scaling; cutting
    // 0.5 to a whole number first would give 0.
    EXPECT_EQ(s.MaxPackageBytes(), 512u * 1024);
    // The file leaves this key out, so the built-in value shows through. It is written out here
    // and has to follow the asset.
    EXPECT_EQ(s.PublicSiteUrl(), "https://www.google.com");
}

TEST_F(BuildSettingsTest, SigningKeysAreReadAsTheirRawBytes) {
    // 32 bytes is the length of an Ed25519 public key. The two differ, so swapped or repeated
    // entries would fail the comparison, and 0xfe is not valid UTF-8, so the keys must be handled
    // as bytes and not as text.
    const std::string first(32, '\x01'), second(32, '\xfe');
    auto file = dir / "keys.json";
    GW::Test::WriteFile(
        file, nlohmann::json{{"content_signing_keys",
                              {GW::Ed25519::ToBase64(first), GW::Ed25519::ToBase64(second)}}}
                  .dump());
    auto loaded = GW::BuildSettings::Load(file);
    ASSERT_TRUE(loaded) << loaded.Error().Text();
    EXPECT_EQ(GW::BuildSettings::Current().ContentSigningKeys(),
              (std::vector<std::string>{first, second}));
}

TEST_F(BuildSettingsTest, ScopedSettingsAreUndoneAtTheEndOfTheScope) {
    // Copied into a string of its own, so the override inside the scope cannot change the value
    // compared at the end.
    std::string before = GW::BuildSettings::Current().RemoteConfigUrl();
    {
        GW::ScopedBuildSettings scoped(R"({"remote_config_url": "http://127.0.0.1:9/rc"})");
        // If this assertion returns early, the destructor of scoped still runs and takes the
        // override back.
        ASSERT_TRUE(scoped.Ok()) << scoped.Error();
        EXPECT_EQ(GW::BuildSettings::Current().RemoteConfigUrl(), "http://127.0.0.1:9/rc");
    }
    EXPECT_EQ(GW::BuildSettings::Current().RemoteConfigUrl(), before);
}

// One refused file and a piece of the message it must give. PrintTo lets GoogleTest show the
// case's name instead of dumping the struct. The struct stays an aggregate, so the braces in the
// table fill name, text and expectedError in that order.
struct BadFileCase {
    std::string name;
    friend void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }
    std::string text;
    std::string expectedError;
};

class BadSettingsFileTest : public BuildSettingsTest,
                            public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadSettingsFileTest, IsRefusedWithOneLineNamingTheFileOrKey) {
    auto file = dir / "bad.json";
    GW::Test::WriteFile(file, GetParam().text);
    // Read with no override loaded since the fixture's reset, so it is the value a refused file
    // has to leave in place.
    std::string before = GW::BuildSettings::Current().MakerSiteUrl();
    auto loaded = GW::BuildSettings::Load(file);
    // Must stop the test on failure, because the lines below read the error of a failed load.
    ASSERT_FALSE(loaded);
    const std::string error = loaded.Error().Text();
    EXPECT_NE(error.find(GetParam().expectedError), std::string::npos) << error;
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // A refused file changes nothing, not even the keys it got right.
    EXPECT_EQ(GW::BuildSettings::Current().MakerSiteUrl(), before);
}

// UnknownKey also holds a valid maker_site_url, which makes it the case that would expose a partly
// applied file. The AsText cases show that a quoted number is not converted. Sizes and deadlines
// refuse 0, while speeds and stall times are refused from below 0. 1e300 is valid JSON but far
// above the limit of 1000000, so it must be caught before it becomes a byte count.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSettingsFileTest,
    ::testing::Values(
        BadFileCase{"UnknownKey", R"({"maker_site_url": "http://a", "colour": "red"})",
                    "key 'colour' is not a build setting"},
        BadFileCase{"TextAsNumber", R"({"maker_site_url": 5})",
                    "key 'maker_site_url' must be a string"},
        BadFileCase{"NullUrl", R"({"analytics_url": null})",
                    "key 'analytics_url' must be a string"},
        BadFileCase{"StallAsText", R"({"download_stall_seconds": "30"})",
                    "key 'download_stall_seconds' must be a number"},
        BadFileCase{"StallAsBool", R"({"download_stall_seconds": true})",
                    "key 'download_stall_seconds' must be a number"},
        BadFileCase{"NegativeStall", R"({"download_stall_seconds": -1})",
                    "key 'download_stall_seconds' must not be negative"},
        BadFileCase{"NegativeMinimumSpeed", R"({"download_min_bytes_per_second": -1})",
                    "key 'download_min_bytes_per_second' must not be negative"},
        BadFileCase{"MinimumSpeedAsText", R"({"download_min_bytes_per_second": "1k"})",
                    "key 'download_min_bytes_per_second' must be a number"},
        BadFileCase{"NoPackageSize", R"({"max_package_mb": 0})",
                    "key 'max_package_mb' must be more than 0 and at most 1000000"},
        BadFileCase{"HugePackageSize", R"({"max_package_mb": 1e300})",
                    "key 'max_package_mb' must be more than 0 and at most 1000000"},
        BadFileCase{"NoStartupDeadline", R"({"startup_deadline_seconds": 0})",
                    "key 'startup_deadline_seconds' must be more than 0 and at most 86400"},
        BadFileCase{"StartupDeadlineAsText", R"({"startup_deadline_seconds": "15"})",
                    "key 'startup_deadline_seconds' must be a number"},
        BadFileCase{"NoTextSize", R"({"max_text_kb": 0})",
                    "key 'max_text_kb' must be more than 0 and at most 1000000"},
        BadFileCase{"SigningKeyNotAList",
                    R"({"content_signing_keys": "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE="})",
                    "key 'content_signing_keys' must be a list of public keys"},
        BadFileCase{"SigningKeyNotBase64", R"({"content_signing_keys": ["not a key!"]})",
                    "entry 1 is not standard base64; paste the line gwpack keygen prints"},
        // A secret key pasted by mistake is 64 bytes.
        BadFileCase{
            "SigningKeyOfTheWrongLength",
            R"({"content_signing_keys": ["AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQ=="]})",
            "decodes to 64 bytes, not the 32 of a public key"},
        BadFileCase{"NotJson", "{\"maker_site_url\": \n", "not valid JSON"},
        BadFileCase{"Empty", "", "not valid JSON"},
        BadFileCase{"NotAnObject", R"(["maker_site_url"])", "must hold a JSON object"}),
    [](const auto& info) { return info.param.name; });

TEST_F(BuildSettingsTest, AMissingFileIsNamed) {
    auto absent = GW::BuildSettings::Load(dir / "absent.json");
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.Error().Text(), "cannot read '" + (dir / "absent.json").string() + "'");
    // The folder exists, yet it must fail like an absent file. On Linux a folder can be opened for
    // reading and fails at the read, so a successful open is not enough to accept it.
    auto folder = GW::BuildSettings::Load(dir.Path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.Error().Text(), "cannot read '" + dir.Path().string() + "'");
}

// Runs the app and returns its exit status and what it wrote to stderr.
std::pair<int, std::string> RunApp(const std::string& args, const std::filesystem::path& errFile) {
    // The shell parses this line. The app and error paths are quoted here, but args goes in as it
    // stands, so callers quote the paths inside it.
    std::string cmd =
        std::string("'") + GW_APP_PATH + "' " + args + " >/dev/null 2>'" + errFile.string() + "'";
    int status = std::system(cmd.c_str());
    // std::system returns a wait status, not an exit code, so the macros unpack it; a shell that
    // did not exit normally becomes -1, which no real exit code equals. The error file is read
    // once the command has ended.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, GW::Test::ReadFile(errFile)};
}

TEST_F(BuildSettingsTest, TheAppExitsWithStatus2OnABadSettingsFile) {
    auto file = dir / "bad.json";
    GW::Test::WriteFile(file, R"({"public_site_url": ["x"]})");
    auto data = dir / "data";
    auto [status, err] = RunApp("--data-dir '" + data.string() +
                                    "' --headless --frames 1 --settings '" + file.string() + "'",
                                dir / "err.txt");
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("key 'public_site_url' must be a string"), std::string::npos) << err;
    // Exactly one line break means the app wrote its one-line message and no further lines.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

    auto [missingStatus, missingErr] =
        RunApp("--data-dir '" + data.string() + "' --headless --frames 1 --settings '" +
                   (dir / "none.json").string() + "'",
               dir / "err2.txt");
    // A file that cannot be read ends the app with the same status as one with a bad value.
    EXPECT_EQ(missingStatus, 2);
    EXPECT_NE(missingErr.find("none.json"), std::string::npos) << missingErr;
}

TEST_F(BuildSettingsTest, TheAppRunsWithAGoodSettingsFile) {
    auto file = dir / "good.json";
    GW::Test::WriteFile(
        file,
        R"({"maker_site_url": "http://127.0.0.1:1", "public_site_url": "http://127.0.0.1:1"})");
    auto [status, err] = RunApp("--data-dir '" + (dir / "data").string() +
                                    "' --headless --frames 1 --settings '" + file.string() + "'",
                                dir / "err.txt");
    // Text on stderr does not fail this test; it is shown to explain a wrong status.
    EXPECT_EQ(status, 0) << err;
}

}  // namespace
