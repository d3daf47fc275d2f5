#include "engine/Platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/Clock.h"
#include "engine/Runtime.h"
#include "support/TestSupport.h"

namespace {

using Engine::Platform;

// The replaced language, clock and URL opener belong to the runtime that was current when they
// were set: the next runtime starts from the real services, and outside any runtime a
// replacement is refused with an error instead of being kept where the app would never look.
TEST(PlatformTest, ReplacementsBelongToTheCurrentRuntime) {
    const auto fixed = std::chrono::system_clock::time_point(std::chrono::hours(24));
    std::string opened;
    {
        Engine::ManualClock clock;
        Engine::Runtime runtime(clock);
        Platform::SetSystemLanguage("de_DE.UTF-8");
        Platform::SetUtcClock([fixed] { return fixed; });
        Platform::SetUrlOpener([&](const std::string& url) { opened = url; });
        EXPECT_EQ(Platform::SystemLanguage(), "de_DE.UTF-8");
        EXPECT_EQ(Platform::UtcNow(), fixed);
        Platform::OpenUrl("https://example.org/a");
        EXPECT_EQ(opened, "https://example.org/a");
    }
    {
        Engine::ManualClock clock;
        Engine::Runtime runtime(clock);
        EXPECT_NE(Platform::UtcNow(), fixed);
        GW::Test::LogCapture log;
        Platform::OpenUrl("https://example.org/b");
        EXPECT_EQ(opened, "https://example.org/a");
        EXPECT_TRUE(log.HasInfo("https://example.org/b"));
    }

    GW::Test::LogCapture log;
    Platform::SetUrlOpener([&](const std::string& url) { opened = url; });
    EXPECT_TRUE(log.HasError("URL opener replaced outside a runtime"));
    Platform::OpenUrl("https://example.org/c");
    EXPECT_EQ(opened, "https://example.org/a");
    EXPECT_NE(Platform::UtcNow(), fixed);
    EXPECT_GE(Platform::RandomRange(3, 5), 3);
    EXPECT_LT(Platform::RandomRange(3, 5), 5);
}

}  // namespace
