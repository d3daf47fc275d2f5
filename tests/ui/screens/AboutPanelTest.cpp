// The About panel of the main menu and the first start's usage question: what the panel shows,
// the switch that stops usage events (and empties their queue), and the card asked only once.
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ScreenTestSupport.h"
#include "app/GameSceneManager.h"
#include "content/ContentManager.h"
#include "engine/GameObject.h"
#include "engine/KeyValueStore.h"
#include "engine/Platform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/RectTransform.h"
#include "platform/AnalyticsClient.h"
#include "platform/BuildSettings.h"
#include "settings/AppSettings.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"
#include "ui/AboutPanel.h"

namespace {

using GW::AnalyticsClient;
using GW::GameSceneManager;
using GW::Test::ScreenWorld;

GW::Proto::Gloamwick Library() {
    GW::Proto::Gloamwick package;
    GW::Test::AddStory(package, {"only", "id-only"}, ScreenWorld::Now());
    return package;
}

std::string StoredChoice() {
    return Engine::Platform::Store().GetString(AnalyticsClient::STORED_USAGE_EVENTS, "(none)");
}

class AboutScreen : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        const bool landscape = GetParam();
        w.Runtime().SetScreenSize(landscape ? 960 : 540, landscape ? 540 : 960);
        w.Open(GameSceneManager::SCENE_MAIN_MENU);
        about = w.Find<GW::AboutPanel>("MainMenu");
        ASSERT_NE(about, nullptr);
    }
    bool Shows(const char* name) { return w.Find<Engine::RectTransform>(name) != nullptr; }
    std::string Text(const char* name) {
        auto* label = w.Find<Engine::Label>(name);
        return label ? label->Text() : "(none)";
    }

    ScreenWorld w{Library()};
    GW::AboutPanel* about = nullptr;
};

TEST_P(AboutScreen, ShowsTheVersionTheContentBuildTheDataFolderAndTheLicences) {
    EXPECT_FALSE(Shows("AboutPanel"));
    ASSERT_TRUE(w.Tap("OpenAbout"));
    ASSERT_TRUE(about->IsOpen());
    auto& settings = *w.Runtime().Find<GW::AppSettings>();
    EXPECT_EQ(Text("AboutPanel/Panel/Scroll/Content/Version"),
              Engine::Platform::AppVersion() + " (" + std::to_string(settings.GetAppBuild()) + ")");
    // The library's own build (here the test library's info file), not the build the remote
    // configuration asks for.
    const int32_t shown = w.Runtime().Get<GW::ContentManager>().ContentBuild();
    EXPECT_GT(shown, 0);
    EXPECT_EQ(Text("AboutPanel/Panel/Scroll/Content/ContentBuild"), std::to_string(shown));
    EXPECT_EQ(Text("AboutPanel/Panel/Scroll/Content/DataFolder"),
              w.GetWorld().DataFolder().string());
    const std::string licences = Text("AboutPanel/Panel/Scroll/Content/Licences");
    for (const char* shipped :
         {"SDL2 ", "SDL2_ttf", "SDL2_image", "libcurl", "libzip", "Protocol Buffers", "ICU",
          "JSON for Modern C++", "CLI11", "OpenSSL", "Noto Sans CJK", "Loma", "DejaVu"})
        EXPECT_NE(licences.find(shipped), std::string::npos) << shipped;
    // Mail addresses in the copyright lines are shown as written, not taken for markup.
    EXPECT_NE(w.Find<Engine::Label>("AboutPanel/Panel/Scroll/Content/Licences")
                  ->PlainText()
                  .find("Copyright 2013-2022 Niels Lohmann"),
              std::string::npos);
}

// The opener in the corner hides while the panel is open: its own close control is there.
TEST_P(AboutScreen, TheBackKeyAndTheCloseControlLeaveIt) {
    ASSERT_TRUE(w.Tap("OpenAbout"));
    EXPECT_FALSE(Shows("OpenAbout"));
    w.PressBack();
    EXPECT_FALSE(about->IsOpen());
    EXPECT_TRUE(Shows("OpenAbout"));
    // Closing it is not leaving the menu.
    EXPECT_EQ(w.Runtime().ActiveSceneIndex(), GameSceneManager::SCENE_MAIN_MENU);
    ASSERT_TRUE(w.Tap("OpenAbout"));
    ASSERT_TRUE(w.Tap("CloseAbout"));
    EXPECT_FALSE(about->IsOpen());
    EXPECT_FALSE(Shows("AboutPanel"));
    EXPECT_TRUE(Shows("OpenAbout"));
}

// The card stands where the emblem was, beside the controls: scripts reach the menu as before.
TEST_P(AboutScreen, TheFirstStartAsksOnceAndTheMenuWorksWhileItAsks) {
    EXPECT_EQ(StoredChoice(), "(none)");
    EXPECT_TRUE(Shows("UsagePrompt"));
    EXPECT_FALSE(Shows("Logo"));
    for (const char* control : {"OpenStoriesMenu", "OpenRandomStory", "ExitApp", "OpenAbout"})
        EXPECT_NE(w.Find<Engine::Button>(control), nullptr) << control;
    // The default is to share; "OK" keeps it and answers.
    EXPECT_NE(w.Find<Engine::RectTransform>("UsagePromptSwitch/Box/Check"), nullptr);
    ASSERT_TRUE(w.Tap("UsagePromptOk"));
    EXPECT_EQ(StoredChoice(), "on");
    EXPECT_FALSE(Shows("UsagePrompt"));
    EXPECT_TRUE(Shows("Logo"));
    // Back from the list, or after a turn, the question does not come again.
    w.Open(GameSceneManager::SCENE_STORIES_MENU);
    w.Open(GameSceneManager::SCENE_MAIN_MENU);
    EXPECT_FALSE(Shows("UsagePrompt"));
    w.Runtime().SetScreenSize(w.Runtime().ScreenHeight(), w.Runtime().ScreenWidth());
    w.Frames(30);
    EXPECT_FALSE(Shows("UsagePrompt"));
    EXPECT_TRUE(Shows("Logo"));
}

TEST_P(AboutScreen, TheAboutSwitchAnswersTheFirstStartQuestionToo) {
    ASSERT_TRUE(Shows("UsagePrompt"));
    ASSERT_TRUE(w.Tap("OpenAbout"));
    ASSERT_TRUE(w.Tap("UsageSwitch"));
    EXPECT_EQ(StoredChoice(), "off");
    EXPECT_FALSE(Shows("AboutPanel/Panel/Scroll/Content/UsageSwitch/Box/Check"));
    ASSERT_TRUE(w.Tap("CloseAbout"));
    EXPECT_FALSE(Shows("UsagePrompt"));
}

TEST_P(AboutScreen, TheCardsSwitchSaysNoAtOnce) {
    ASSERT_TRUE(w.Tap("UsagePromptSwitch"));
    EXPECT_EQ(w.Runtime().Get<AnalyticsClient>().GetSharing(), AnalyticsClient::Sharing::Off);
    EXPECT_FALSE(Shows("UsagePromptSwitch/Box/Check"));
    // The card stays until "OK", showing what was chosen.
    EXPECT_TRUE(Shows("UsagePrompt"));
    ASSERT_TRUE(w.Tap("UsagePromptOk"));
    EXPECT_EQ(StoredChoice(), "off");
    EXPECT_FALSE(Shows("UsagePrompt"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, AboutScreen, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Landscape" : "Portrait"; });

// A start with the choice already made shows no card.
TEST(AboutFirstStart, AnAnsweredChoiceShowsNoCard) {
    ScreenWorld w{Library()};
    Engine::Platform::Store().SetString(AnalyticsClient::STORED_USAGE_EVENTS, "off");
    w.Open(GameSceneManager::SCENE_MAIN_MENU);
    EXPECT_EQ(w.Find<Engine::RectTransform>("UsagePrompt"), nullptr);
    EXPECT_NE(w.Find<Engine::RectTransform>("Logo"), nullptr);
}

// The switch off: the waiting events go, nothing new is queued, nothing reaches the collector;
// switched on again, the next event does (the collector was listening all along).
TEST(AboutUsageSwitch, OffEmptiesTheQueueAndNothingIsSent) {
    GW::Test::LocalHttpServer collector;
    std::mutex mutex;
    std::vector<std::string> bodies;
    collector.Routes().Post("/collect", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        bodies.push_back(req.body);
        res.status = 204;
    });
    ASSERT_TRUE(collector.Start());
    GW::ScopedBuildSettings settings(R"({"analytics_url": ")" + collector.Url("/collect") +
                                     R"("})");
    ScreenWorld w{Library()};
    w.Open(GameSceneManager::SCENE_MAIN_MENU);
    auto& client = w.Runtime().Get<AnalyticsClient>();
    client.LogEvent("before", {});
    ASSERT_GT(client.QueuedCount(), 0u);

    ASSERT_TRUE(w.Tap("OpenAbout"));
    ASSERT_TRUE(w.Tap("UsageSwitch"));
    EXPECT_EQ(client.QueuedCount(), 0u);
    EXPECT_EQ(nlohmann::json::parse(
                  GW::Test::ReadFile(w.GetWorld().DataFolder() / AnalyticsClient::QUEUE_FILE)),
              nlohmann::json::array());
    client.LogEvent("while-off", {});
    EXPECT_EQ(client.QueuedCount(), 0u);
    client.Flush();
    w.Frames(static_cast<int>(AnalyticsClient::BATCH_DELAY_SECONDS * 30) + 5);
    w.GetWorld().RealFramesUntil([] { return false; }, 0.3);
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(bodies.empty());
    }

    ASSERT_TRUE(w.Tap("UsageSwitch"));
    client.LogEvent("after", {});
    client.Flush();
    ASSERT_TRUE(w.GetWorld().RealFramesUntil([&] { return client.QueuedCount() == 0; }, 10));
    std::lock_guard lock(mutex);
    ASSERT_EQ(bodies.size(), 1u);
    auto events = nlohmann::json::parse(bodies[0])["events"];
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["name"], "after");
}

}  // namespace
