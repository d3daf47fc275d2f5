/*
 * Checks the limits on JSON nesting and file size, and what becomes of a damaged file. The depth
 * cases sit in one table; each row drives the scan and, where it is too deep, the parser as well.
 * The file cases each work in a temporary folder of their own, so they share no state.
 */
#include "engine/DataFile.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace {

std::string Nested(int depth) {
    return std::string(static_cast<size_t>(depth), '[') +
           std::string(static_cast<size_t>(depth), ']');
}

// The rows assume a limit of 64 levels. Braces and brackets add up: one object around 64 arrays
// makes 65, which is too deep.
const struct {
    const char* name;
    std::string text;
    bool deeper;
} Data[] = {
    {"AtTheLimit", Nested(64), false},
    {"OneBeyond", Nested(65), true},
    {"ObjectsCountToo", "{\"a\":" + Nested(64) + "}", true},
    {"SiblingsDoNotAddUp", Nested(60) + Nested(60) + Nested(60), false},
    {"BracketsInsideAStringDoNot", "[\"" + std::string(100, '[') + "\"]", false},
    // An escaped quote does not end the string, so the brackets after it stay inside it.
    {"EscapedQuoteKeepsTheString", "[\"\\\"" + std::string(100, '{') + "\"]", false},
    // An escaped backslash does end it: the brackets after the closing quote count.
    {"EscapedBackslashEndsIt", "[\"\\\\\"," + std::string(100, '[') + "]", true},
};

class JsonDepthTest : public ::testing::TestWithParam<size_t> {};

TEST_P(JsonDepthTest, ScanAgreesWithTheNesting) {
    const auto& row = Data[GetParam()];
    EXPECT_EQ(Engine::JsonNestsDeeperThan(row.text, Engine::JSON_MAX_DEPTH), row.deeper);
    // Only the rows that are too deep are parsed: the sibling row is three arrays side by side,
    // which is not one JSON document.
    if (row.deeper) {
        EXPECT_TRUE(Engine::ParseBoundedJson(row.text).is_discarded());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, JsonDepthTest, ::testing::Range<size_t>(0, std::size(Data)),
                         [](const auto& info) { return std::string(Data[info.param].name); });

TEST(DataFileTest, AFileAboveTheCapIsDamagedAndNoFileIsMissing) {
    GW::Test::TempDir dir;
    GW::Test::WriteFile(dir / "big.json", std::string(2049, ' '));
    auto big = Engine::ReadDataFile(dir / "big.json", 2048);
    EXPECT_EQ(big.Status, Engine::DataFileStatus::Damaged);
    EXPECT_EQ(big.Problem, "larger than 2048 bytes");
    EXPECT_EQ(Engine::ReadDataFile(dir / "none.json", 2048).Status,
              Engine::DataFileStatus::Missing);
}

TEST(DataFileTest, SettingAsideReplacesTheOlderDamagedCopy) {
    GW::Test::TempDir dir;
    GW::Test::LogCapture log;
    GW::Test::WriteFile(dir / "s.json", "first");
    Engine::SetDamagedFileAside(dir / "s.json", "Stored settings", "not valid JSON");
    GW::Test::WriteFile(dir / "s.json", "second");
    // s.json.damaged exists by now from the first call, so this one has to replace it.
    Engine::SetDamagedFileAside(dir / "s.json", "Stored settings", "not valid JSON");
    EXPECT_FALSE(std::filesystem::exists(dir / "s.json"));
    EXPECT_EQ(GW::Test::ReadFile(dir / "s.json.damaged"), "second");
    // One error per call; stopping here on a wrong count keeps Errors[1] in range.
    ASSERT_EQ(log.Errors.size(), 2u);
    EXPECT_NE(log.Errors[1].find("kept as '" + (dir / "s.json.damaged").string() + "'"),
              std::string::npos);
}

}  // namespace
