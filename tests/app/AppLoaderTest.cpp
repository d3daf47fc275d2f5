/*
 * Checks how byte counts become readable text. A table of sizes runs through
 * ConvertBytesToHigherUnit one row at a time, and a separate test checks whole progress strings.
 * Rows sit on both sides of the KB and MB boundaries, so a wrong comparison there fails under the
 * row's own name.
 */
#include <gtest/gtest.h>

#include "app/AppLoader.h"

namespace {

struct UnitCase {
    std::string name;
    double bytes;
    double value;
    std::string symbol;
};

class ConvertBytesTest : public ::testing::TestWithParam<UnitCase> {};

TEST_P(ConvertBytesTest, LargestFittingBinaryUnit) {
    // Starts at -1, so the Zero row passes only if the call really writes 0.
    double value = -1;
    std::string symbol;
    GW::AppLoader::ConvertBytesToHigherUnit(GetParam().bytes, value, symbol);
    EXPECT_EQ(symbol, GetParam().symbol);
    EXPECT_DOUBLE_EQ(value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertBytesTest,
                         ::testing::Values(UnitCase{"Zero", 0, 0, "bytes"}, UnitCase{"JustUnderKB", 1023, 1023, "bytes"},
                                           UnitCase{"OneKB", 1024, 1, "KB"},
                                           UnitCase{"JustUnderMB", 1048575, 1048575.0 / 1024, "KB"},
                                           UnitCase{"OneMB", 1048576, 1, "MB"},
                                           UnitCase{"OneAndHalfGB", 1610612736, 1.5, "GB"},
                                           UnitCase{"OneTB", 1099511627776.0, 1, "TB"},
                                           UnitCase{"ThousandTB", 1099511627776.0 * 1000, 1000, "TB"}),
                         [](const auto& info) { return info.param.name; });

TEST(AppLoaderTest, ProgressTextShowsBothSizesInTheirOwnUnits) {
    EXPECT_EQ(GW::AppLoader::FormatProgress(512, 1048576 * 3), "512 bytes / 3.0 MB");
    // A total of 0 drops the slash and the second size: 1536 / 1024 gives "1.5 KB" alone.
    EXPECT_EQ(GW::AppLoader::FormatProgress(1536, 0), "1.5 KB");
}

}  // namespace
