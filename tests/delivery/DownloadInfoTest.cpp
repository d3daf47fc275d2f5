#include "delivery/DownloadInfo.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

using GW::DownloadInfo;

// Size and Dependencies keep their defaults, so the comparison cases differ only in build and
// hash.
DownloadInfo Info(int32_t build, std::string sha1) {
    DownloadInfo info;
    info.Build = build;
    info.SHA1 = std::move(sha1);
    return info;
}

// ---- IsNewer ----

struct NewerCase {
    std::string name;
    DownloadInfo local, remote;
    bool newer;
    friend void PrintTo(const NewerCase& c, std::ostream* os) { *os << c.name; }
};

class DownloadInfoNewerTest : public ::testing::TestWithParam<NewerCase> {};

// The call reads backwards: local.IsNewer(remote) is true when the argument, not the object, is
// the newer one. Local build 7 against remote build 8 gives true.
TEST_P(DownloadInfoNewerTest, DecidesByBuildThenSha1) {
    EXPECT_EQ(GetParam().local.IsNewer(GetParam().remote), GetParam().newer);
}

// The hash matters only when the builds are equal: 9 against 8 stays false although the hashes
// differ. It is compared exactly, so "abc" and "ABC" count as different and give true.
INSTANTIATE_TEST_SUITE_P(
    Versions, DownloadInfoNewerTest,
    ::testing::Values(NewerCase{"HigherBuild", Info(7, "a"), Info(8, "a"), true},
                      NewerCase{"HigherBuildOtherSha1", Info(7, "a"), Info(8, "b"), true},
                      NewerCase{"SameBuildSameSha1", Info(8, "abc"), Info(8, "abc"), false},
                      NewerCase{"SameBuildSha1CaseDiffers", Info(8, "abc"), Info(8, "ABC"), true},
                      NewerCase{"LowerBuildOtherSha1", Info(9, "a"), Info(8, "b"), false},
                      NewerCase{"BothWithoutSha1", Info(8, ""), Info(8, ""), false}),
    [](const auto& info) { return info.param.name; });

// ---- Reading and writing ----

TEST(DownloadInfoJsonTest, NewRecordWritesAllFourKeysCompactly) {
    EXPECT_EQ(DownloadInfo().ToJson(), R"({"Build":0,"Size":0,"SHA1":"","Dependencies":[]})");
}

// The size of 5000000000 does not fit in 32 bits, so the round trip also fails if Size is ever
// narrowed. Unknown keys are skipped both at the top level and inside a dependency.
TEST(DownloadInfoJsonTest, AnyKeyOrderAndExtraKeysReadAsTheCanonicalForm) {
    GW::Test::LogCapture log;
    const std::string canonical =
        R"({"Build":12,"Size":5000000000,"SHA1":"9f86d08","Dependencies":[{"Category":"AppData","FileName":"a.gw"}]})";
    auto shuffled = DownloadInfo::FromJson(R"({
        "Dependencies": [ { "FileName": "a.gw", "Extra": 1, "Category": "AppData" } ],
        "Publisher": "gwpack",
        "SHA1": "9f86d08",
        "Size": 5000000000,
        "Build": 12
    })");
    auto plain = DownloadInfo::FromJson(canonical);
    ASSERT_TRUE(shuffled && plain);
    EXPECT_EQ(*shuffled, *plain);
    EXPECT_EQ(shuffled->ToJson(), canonical);
    EXPECT_TRUE(log.Errors.empty());
}

// The signed fields follow the four old ones, so an info file without them keeps its bytes.
TEST(DownloadInfoJsonTest, Sha256AndPackageAreKeptAfterTheFourKeys) {
    GW::Test::LogCapture log;
    const std::string canonical =
        R"({"Build":7,"Size":3,"SHA1":"a","Dependencies":[],"SHA256":"b","Package":"content.gw"})";
    auto info = DownloadInfo::FromJson(
        R"({"Package":"content.gw","SHA256":"b","Dependencies":[],"SHA1":"a","Size":3,"Build":7})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->SHA256, "b");
    EXPECT_EQ(info->Package, "content.gw");
    EXPECT_EQ(info->ToJson(), canonical);
    info->Package.clear();
    EXPECT_EQ(info->ToJson(), R"({"Build":7,"Size":3,"SHA1":"a","Dependencies":[],"SHA256":"b"})");
    EXPECT_FALSE(DownloadInfo::FromJson(R"({"Build":7,"SHA256":64})"));
    EXPECT_EQ(log.Errors.size(), 1u);
}

TEST(DownloadInfoJsonTest, MissingKeysKeepNewRecordValues) {
    auto info = DownloadInfo::FromJson(R"({"Build":3})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Build, 3);
    EXPECT_EQ(info->Size, 0);
    EXPECT_EQ(info->SHA1, "");
    EXPECT_TRUE(info->Dependencies.empty());
}

// Null is accepted here for the text and the list only; both number fields carry real values.
TEST(DownloadInfoJsonTest, NullTextAndListReadAsNewRecordValues) {
    GW::Test::LogCapture log;
    auto info = DownloadInfo::FromJson(R"({"Build":5,"Size":9,"SHA1":null,"Dependencies":null})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Build, 5);
    EXPECT_EQ(info->SHA1, "");
    EXPECT_TRUE(info->Dependencies.empty());
    EXPECT_TRUE(log.Errors.empty());
}

// A dependency's texts are optional, so an absent one is written as null and comes back absent.
// This differs from SHA1, where null turns into an empty string.
TEST(DownloadInfoJsonTest, DependencyWithoutTextsRoundTripsAsNull) {
    DownloadInfo info;
    info.Dependencies.push_back({});
    info.Dependencies.push_back({"AppData", std::nullopt});
    std::string json = info.ToJson();
    EXPECT_EQ(json,
              R"({"Build":0,"Size":0,"SHA1":"","Dependencies":[{"Category":null,"FileName":null},)"
              R"({"Category":"AppData","FileName":null}]})");
    auto back = DownloadInfo::FromJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, info);
}

TEST(DownloadInfoJsonTest, BytesWithByteOrderMarkAreRead) {
    auto info = DownloadInfo::FromJsonBytes("\xEF\xBB\xBF{\"Build\":4,\"SHA1\":\"x\"}");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Build, 4);
    EXPECT_EQ(info->SHA1, "x");
}

// Each damaged spot becomes one U+FFFD (EF BF BD), and the cut-off pair E2 82 yields a single one,
// not two. The literals are split before "b" because it is a hex digit and would otherwise be
// taken into the preceding escape.
TEST(DownloadInfoJsonTest, InvalidUtf8ReadsAsReplacementCharacters) {
    GW::Test::LogCapture log;
    // A Latin-1 byte in a key the record ignores, a lone byte and a cut-off sequence in SHA1.
    auto info = DownloadInfo::FromJsonBytes(
        "{\"Publisher\":\"M\xFCller\",\"Build\":2,\"SHA1\":\"a\xFF"
        "b\xE2\x82\"}");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Build, 2);
    EXPECT_EQ(info->SHA1,
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    EXPECT_TRUE(log.Errors.empty());
    // Valid two-byte and four-byte sequences must pass through unchanged.
    EXPECT_EQ(DownloadInfo::FromJson("{\"SHA1\":\"\xC3\xA9\xF0\x9F\x94\x8E\"}")->SHA1,
              "\xC3\xA9\xF0\x9F\x94\x8E");
}

TEST(DownloadInfoJsonTest, NegativeSizeAndZeroBuildAreAccepted) {
    auto info = DownloadInfo::FromJson(R"({"Build":0,"Size":-5,"SHA1":""})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Size, -5);
}

// ---- Failures ----

struct BadJsonCase {
    std::string name;
    std::string text;
    friend void PrintTo(const BadJsonCase& c, std::ostream* os) { *os << c.name; }
};

class DownloadInfoBadJsonTest : public ::testing::TestWithParam<BadJsonCase> {};

// A failure must give an empty result and exactly one error entry. The size is asserted first
// because the following lines index that entry. The prefix is compared byte for byte, so the
// logged text and this string have to change together.
TEST_P(DownloadInfoBadJsonTest, GivesNullAndOneParseLine) {
    GW::Test::LogCapture log;
    EXPECT_FALSE(DownloadInfo::FromJson(GetParam().text));
    ASSERT_EQ(log.Errors.size(), 1u);
    const std::string prefix = "Couldn't parse downlaod info file!\n";
    EXPECT_EQ(log.Errors[0].substr(0, prefix.size()), prefix);
    EXPECT_GT(log.Errors[0].size(), prefix.size())
        << "the failure's description follows the fixed line";
}

// The number cases sit just outside what is accepted: 2147483648 is one more than a signed 32-bit
// Build can hold, and 18446744073709551615 fits only an unsigned 64-bit integer, while Size is
// signed. The fraction 1.5 is refused, not truncated, and "12" in quotes is not converted. A null
// document fails even though null is fine for SHA1 or Dependencies.
INSTANTIATE_TEST_SUITE_P(
    Texts, DownloadInfoBadJsonTest,
    ::testing::Values(BadJsonCase{"HtmlPage", "<html><body>502 Bad Gateway</body></html>"},
                      BadJsonCase{"Empty", ""}, BadJsonCase{"Truncated", R"({"Build":12,"Size":)"},
                      BadJsonCase{"TopLevelArray", R"([{"Build":1}])"},
                      BadJsonCase{"TopLevelNull", "null"},
                      BadJsonCase{"BuildAsText", R"({"Build":"12"})"},
                      BadJsonCase{"BuildFraction", R"({"Build":1.5})"},
                      BadJsonCase{"BuildBeyond32Bits", R"({"Build":2147483648})"},
                      BadJsonCase{"SizeAsText", R"({"Size":"100"})"},
                      BadJsonCase{"SizeBeyond64Bits", R"({"Size":18446744073709551615})"},
                      BadJsonCase{"Sha1AsNumber", R"({"SHA1":123})"},
                      BadJsonCase{"DependenciesAsObject", R"({"Dependencies":{}})"},
                      BadJsonCase{"DependencyAsText", R"({"Dependencies":["a.gw"]})"},
                      BadJsonCase{"DependencyNameAsNumber",
                                  R"({"Dependencies":[{"FileName":5}]})"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
