#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ContentTestSupport.h"
#include "content/ContentManager.h"
#include "engine/Assets.h"
#include "engine/Platform.h"
#include "platform/BuildSettings.h"
#include "settings/AppSettings.h"
#include "support/TestSupport.h"

namespace GW::Test {

using namespace std::chrono_literals;

// A fixed "now" for every content test: 2024-03-15T12:00:00Z.
inline const std::chrono::system_clock::time_point NOW =
    std::chrono::sys_days{std::chrono::year{2024} / 3 / 15} + 12h;
constexpr auto DAY = std::chrono::hours(24);

// A world on a manual clock with a fixed UTC time and no built-in packages unless a test adds one.
class ContentFixture : public ::testing::Test {
protected:
    ContentFixture() {
        Engine::Platform::SetUtcClock([] { return NOW; });
        // The build settings (the package size limit) come from the assets taken away next.
        BuildSettings::Current();
        Engine::Assets::SetTable({});
        // The settings service sits in the loader scene, ahead of the content service.
        world.Runtime().CreateObject("AppSettings")->AddComponent<AppSettings>();
    }

    std::filesystem::path DataPackagePath(const std::string& name) const {
        return world.DataFolder() / "Content" / "AppData" / name;
    }
    void WriteDataPackage(const std::string& name, const std::string& bytes) {
        WriteFile(DataPackagePath(name), bytes);
    }
    void SetBuiltin(const std::string& name, const std::string& bytes) {
        Engine::Assets::SetOverride(name, Bytes(bytes));
    }

    // Creates the service and runs its start step.
    ContentManager& StartService() {
        auto* content = &world.Runtime().Get<ContentManager>();
        world.Frame();
        return *content;
    }

    static std::vector<std::string> Ids(const ContentManager::StoryList& stories) {
        std::vector<std::string> ids;
        for (auto& story : stories)
            ids.push_back(story->has_id() ? story->id().value() : "<no id>");
        return ids;
    }

    World world;
    LogCapture log;
};

}  // namespace GW::Test
