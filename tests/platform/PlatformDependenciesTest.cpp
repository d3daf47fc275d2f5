/*
 * Puts a set of build settings in force, runs the dependency check and compares the status it
 * reports. The status follows from the addresses alone: they are judged by their form, with no
 * server behind them in these cases. The check hands back a task that is already complete, so no
 * frames have to run.
 */
#include "platform/PlatformDependencies.h"

#include <gtest/gtest.h>

#include "platform/BuildSettings.h"

namespace {

// One set of overrides and the status it must lead to. Keys that the settings text does not name
// keep their built-in values.
struct DepCase {
    std::string name;
    friend void PrintTo(const DepCase& c, std::ostream* os) { *os << c.name; }
    std::string settings;
    GW::DependencyStatus expected;
};

class PlatformDependenciesTest : public ::testing::TestWithParam<DepCase> {};

TEST_P(PlatformDependenciesTest, ReportsWhetherTheSettingsAreUsable) {
    // Must be alive before the check starts, since the check reads the current settings.
    GW::ScopedBuildSettings settings(GetParam().settings);
    ASSERT_TRUE(settings.Ok()) << settings.Error();
    auto task = GW::PlatformDependencies::CheckAndFixDependenciesAsync();
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_EQ(task.Result(), GetParam().expected);
    EXPECT_STREQ(GW::DependencyStatusName(task.Result()),
                 GW::DependencyStatusName(GetParam().expected));
}

// The last two cases show that both addresses count: a file: address for the configuration is
// invalid, and so is a collector address without a web scheme, even next to a good configuration
// address.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformDependenciesTest,
    ::testing::Values(
        DepCase{"Usable",
                R"({"remote_config_url": "https://c.example/rc.json", "analytics_url": ""})",
                GW::DependencyStatus::Available},
        DepCase{
            "UsableWithCollector",
            R"({"remote_config_url": "http://127.0.0.1:1/rc", "analytics_url": "http://127.0.0.1:1/a"})",
            GW::DependencyStatus::Available},
        DepCase{"NoConfigAddress", R"({"remote_config_url": ""})",
                GW::DependencyStatus::UnavailableMissing},
        DepCase{"ConfigNotWeb", R"({"remote_config_url": "file:///etc/passwd"})",
                GW::DependencyStatus::UnavailableInvalid},
        DepCase{"CollectorNotWeb",
                R"({"remote_config_url": "https://c.example/rc", "analytics_url": "collector"})",
                GW::DependencyStatus::UnavailableInvalid}),
    [](const auto& info) { return info.param.name; });

// Names end up in messages, so the two failures must be told apart by name as well as by value.
TEST(PlatformDependencyNamesTest, AreDistinct) {
    EXPECT_STREQ(GW::DependencyStatusName(GW::DependencyStatus::Available), "Available");
    EXPECT_STRNE(GW::DependencyStatusName(GW::DependencyStatus::UnavailableMissing),
                 GW::DependencyStatusName(GW::DependencyStatus::UnavailableInvalid));
}

}  // namespace
