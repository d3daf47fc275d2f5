// Every test program starts with the built-in assets installed: the build settings and other
// services read them before any test body runs.
#include <gtest/gtest.h>

namespace GW {
void InstallBuiltinAssets();
}

namespace {
class BuiltinAssets : public ::testing::Environment {
public:
    void SetUp() override { GW::InstallBuiltinAssets(); }
};
[[maybe_unused]] ::testing::Environment* const g_builtinAssets =
    ::testing::AddGlobalTestEnvironment(new BuiltinAssets);
}  // namespace
