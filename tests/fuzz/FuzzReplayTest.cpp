// Replays every saved fuzz input (seed corpus and recorded crashes) through the entry functions
// that the libFuzzer targets call, so a fixed crash stays fixed in the ordinary test build.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "fuzz/FuzzEntries.h"
#include "support/TestSupport.h"

namespace GW::Fuzz {
// Names the target in test output instead of its bytes.
void PrintTo(const Target& target, std::ostream* out) {
    *out << target.Name;
}
}  // namespace GW::Fuzz

namespace {

namespace fs = std::filesystem;

const fs::path FUZZ_DIR = fs::path(GW_SOURCE_DIR) / "fuzz";

std::vector<fs::path> InputsOf(std::string_view target) {
    std::vector<fs::path> files;
    for (const char* kind : {"corpus", "regressions"}) {
        fs::path dir = FUZZ_DIR / kind / target;
        if (!fs::is_directory(dir))
            continue;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file() && e.path().filename().string()[0] != '.')
                files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzReplayTest : public ::testing::TestWithParam<GW::Fuzz::Target> {};

TEST_P(FuzzReplayTest, EverySavedInputPasses) {
    auto files = InputsOf(GetParam().Name);
    EXPECT_FALSE(files.empty()) << "no seed corpus in fuzz/corpus/" << GetParam().Name;
    for (const auto& f : files) {
        SCOPED_TRACE(f.string());
        std::string bytes = GW::Test::ReadFile(f);
        // A broken invariant aborts; -1 only marks an input the fuzzer should not keep.
        const int result =
            GetParam().Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_TRUE(result == 0 || result == -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplayTest, ::testing::ValuesIn(GW::Fuzz::Targets()),
                         [](const auto& info) { return std::string(info.param.Name); });

// A folder of inputs without a target would never be replayed.
TEST(FuzzReplayTest, EveryInputFolderBelongsToATarget) {
    std::set<std::string> names;
    for (const auto& t : GW::Fuzz::Targets())
        names.insert(std::string(t.Name));
    for (const char* kind : {"corpus", "regressions"}) {
        for (const auto& e : fs::directory_iterator(FUZZ_DIR / kind)) {
            if (e.is_directory()) {
                EXPECT_TRUE(names.count(e.path().filename().string())) << e.path();
            }
        }
    }
}

}  // namespace
