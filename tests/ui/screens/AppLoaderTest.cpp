/*
 * Checks the loader from its size formatting up to whole start sequences. The formatting tests
 * call static functions with fixed inputs, while the sequence tests load the real scene through a
 * shared fixture and drive it frame by frame. What the server should publish and which language is
 * stored must be set before the fixture's launch step, because that step already runs the first
 * frame. Afterwards the tests judge the run by its traces: the active scene, the request paths the
 * server recorded, the captured log and the queued analytics events.
 */
#include <gtest/gtest.h>

#include "ui/AppLoader.h"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/GameSceneManager.h"
#include "content/ContentManager.h"
#include "engine/Assets.h"
#include "engine/GameObject.h"
#include "engine/Platform.h"
#include "engine/ui/Label.h"
#include "engine/ui/Pulse.h"
#include "platform/AnalyticsClient.h"
#include "platform/BuildSettings.h"
#include "scenes/Scenes.h"
#include "settings/DecimalInt.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

namespace {

// One row of the conversion table. The name becomes the test's suffix, so it has to be unique and
// made of letters and digits only.
struct UnitCase {
    std::string name;
    double bytes;
    double value;
    std::string symbol;
};

class ConvertBytesTest : public ::testing::TestWithParam<UnitCase> {};

TEST_P(ConvertBytesTest, LargestFittingBinaryUnit) {
    // No row expects -1 or an empty symbol, so a conversion that leaves its outputs untouched
    // fails even for zero bytes.
    double value = -1;
    std::string symbol;
    GW::AppLoader::ConvertBytesToHigherUnit(GetParam().bytes, value, symbol);
    EXPECT_EQ(symbol, GetParam().symbol);
    EXPECT_DOUBLE_EQ(value, GetParam().value);
}

// The rows sit on both sides of the 1024 steps: 1023 stays in bytes and 1024 becomes 1 KB, while
// 1048575 is still about 1023.999 KB and one byte more makes 1 MB. 1610612736 is 1.5 times 1024
// cubed, hence 1.5 GB.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertBytesTest,
    ::testing::Values(UnitCase{"Zero", 0, 0, "bytes"}, UnitCase{"JustUnderKB", 1023, 1023, "bytes"},
                      UnitCase{"OneKB", 1024, 1, "KB"},
                      UnitCase{"JustUnderMB", 1048575, 1048575.0 / 1024, "KB"},
                      UnitCase{"OneMB", 1048576, 1, "MB"},
                      UnitCase{"OneAndHalfGB", 1610612736, 1.5, "GB"},
                      UnitCase{"OneTB", 1099511627776.0, 1, "TB"},
                      UnitCase{"ThousandTB", 1099511627776.0 * 1000, 1000, "TB"}),
    [](const auto& info) { return info.param.name; });

TEST(AppLoaderTest, ProgressTextShowsBothSizesInTheirOwnUnits) {
    // Plain bytes carry no decimals and larger units carry one. A total of 0 drops the second half
    // of the text, so 1536 bytes of an unstated size read as 1.5 KB alone.
    EXPECT_EQ(GW::AppLoader::FormatProgress(512, 1048576 * 3), "512 bytes / 3.0 MB");
    EXPECT_EQ(GW::AppLoader::FormatProgress(1536, 0), "1.5 KB");
}

}  // namespace

// The loader scene in-process under the manual clock, against a local server that answers the
// reachability checks, publishes a remote configuration and has no content (every package
// request fails, so each update ends in a failed download).
namespace {

// The server's handlers run on httplib's worker threads while the test runs on its own, so the
// recorded paths and the published answer are touched only under the mutex.
class Publisher {
public:
    Publisher() {
        // The lock ends when this lambda returns, which lets the configuration handler lock the
        // same non-recursive mutex again right after. The handlers hold copies of the lambda,
        // since the local is gone once the constructor ends.
        auto record = [this](const httplib::Request& req) {
            std::lock_guard lock(m_mutex);
            m_paths.push_back(req.path);
        };
        // This route does not record its requests, so reachability checks never show up in
        // Paths().
        m_server.Routes().Get(
            "/", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        m_server.Routes().Get("/remote-config.json",
                              [this, record](const httplib::Request& req, httplib::Response& res) {
                                  record(req);
                                  // Status and body are read under one lock, so an answer cannot
                                  // mix the status of one Publish call with the document of
                                  // another.
                                  std::lock_guard lock(m_mutex);
                                  res.status = m_configStatus;
                                  res.set_content(m_config, "application/json");
                              });
        // httplib tries routes in the order they were added, so this catch-all has to come last or
        // it would answer for the two above.
        m_server.Routes().Get(".*", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 404;
        });
        // A fatal ASSERT returns a value-less expression and does not compile in a constructor,
        // hence the EXPECT.
        EXPECT_TRUE(m_server.Start());
    }
    // Call it before Launch if the loader's first fetch is to see the new answer.
    void Publish(int status, const std::string& document) {
        std::lock_guard lock(m_mutex);
        m_configStatus = status;
        m_config = document;
    }
    std::string Url(const std::string& path) const { return m_server.Url(path); }
    std::vector<std::string> Paths() {
        std::lock_guard lock(m_mutex);
        return m_paths;
    }

private:
    GW::Test::LocalHttpServer m_server;
    std::mutex m_mutex;
    std::vector<std::string> m_paths;
    int m_configStatus = 200;
    std::string m_config = R"({"entries": {}})";
};

// Holds the world, the server and the captured log of one start. The loader pointer is set by
// Launch, and the tests read it only while the loader scene is still the active one.
class LoaderSequenceTest : public ::testing::Test {
protected:
    // Starts the loader scene with the build settings pointing at the local server.
    void Launch(const std::string& remoteConfigUrl) {
        // Packages are requested below /prod/, which is how the tests tell them from the
        // configuration. Analytics gets no address: AppOpenLogged reads the event from the
        // client's queue, not from a server.
        nlohmann::json s = {{"maker_site_url", server.Url("/")},
                            {"public_site_url", server.Url("/")},
                            {"remote_config_url", remoteConfigUrl},
                            {"content_folder_url", server.Url("/prod/")},
                            {"analytics_url", ""}};
        settings = std::make_unique<GW::ScopedBuildSettings>(s.dump());
        ASSERT_TRUE(settings->Ok()) << settings->Error();
        GW::RegisterScenes(rt);
        rt.LoadSceneImmediately(GW::GameSceneManager::SCENE_APP_LOADER);
        // One frame runs here, so a test sees the loader as it stands after its first frame.
        world.Frame();
        loader = rt.Find("AppLoader")->GetComponent<GW::AppLoader>();
    }
    bool ReachesMainMenu() {
        return world.RealFramesUntil(
            [&] { return rt.ActiveSceneIndex() == GW::GameSceneManager::SCENE_MAIN_MENU; }, 15);
    }
    bool AppOpenLogged() {
        for (auto& e : rt.Get<GW::AnalyticsClient>().QueuedEvents())
            if (nlohmann::json::parse(e)["name"] == GW::AnalyticsClient::EVENT_APP_OPEN)
                return true;
        return false;
    }
    std::string Text(const char* id) { return rt.Get<GW::ContentManager>().GetAppLocalization(id); }
    static int32_t AppBuild() {
        return GW::ParseDecimalInt32(Engine::Assets::LoadText("Build").value_or(""));
    }

    GW::Test::World world;
    Engine::Runtime& rt = world.Runtime();
    Publisher server;
    std::unique_ptr<GW::ScopedBuildSettings> settings;
    GW::Test::LogCapture log;
    GW::AppLoader* loader = nullptr;
};

// An empty configuration address is what makes the platform unavailable here. The empty path list
// at the end means that neither the configuration nor a package was requested; reachability checks
// would not be listed.
TEST_F(LoaderSequenceTest, UnavailablePlatformLogsItsStatusAndOpensTheMainMenuWithoutUpdating) {
    Launch("");
    EXPECT_EQ(loader->InfoText(), Text("Label.Loading"));
    // While it waits the emblem shows the loader is alive.
    ASSERT_TRUE(loader->m_portraitData.m_waitingPulse && loader->m_landscapeData.m_waitingPulse);
    EXPECT_TRUE(loader->m_portraitData.m_waitingPulse->IsRunning());
    EXPECT_EQ(rt.TargetFrameRate(), GW::AppLoader::TARGET_FPS);
    EXPECT_EQ(rt.VSyncCount(), 0);
    ASSERT_TRUE(ReachesMainMenu());
    auto line = std::find_if(log.Errors.begin(), log.Errors.end(), [](const std::string& l) {
        return l.find("UnavailableMissing") != std::string::npos;
    });
    ASSERT_NE(line, log.Errors.end());
    EXPECT_TRUE(line->starts_with(std::string(17, '=') + " ")) << *line;
    EXPECT_NE(line->find("dependencies"), std::string::npos) << *line;
    EXPECT_FALSE(AppOpenLogged());
    EXPECT_TRUE(server.Paths().empty());
}

TEST_F(LoaderSequenceTest, AFailedFetchStillUpdatesBothPackagesInOrderFromTheDefaultAddress) {
    // The body is valid but comes with status 500. Were it used all the same, the packages would
    // be requested below /prod/7/ instead of /prod/0/.
    server.Publish(500, R"({"entries": {"content_build": 7}})");
    Launch(server.Url("/remote-config.json"));
    ASSERT_TRUE(ReachesMainMenu());
    EXPECT_TRUE(log.HasInfo(std::string(17, '=') + " ")) << "the safe-to-use line";
    EXPECT_TRUE(AppOpenLogged());
    auto paths = server.Paths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), "/remote-config.json");
    // The content build reads as its default 0; the first package is done before the second.
    std::vector<std::string> packages;
    // Repeated requests for one package collapse into one entry, but a return to an earlier
    // package adds another. Interleaved downloads would therefore give three or more entries and
    // fail the comparison.
    for (auto& p : paths) {
        if (p == "/remote-config.json")
            continue;
        EXPECT_TRUE(p.starts_with("/prod/0/AppData/")) << p;
        std::string package =
            p.find("/applocalization.") != std::string::npos ? "applocalization" : "content";
        if (packages.empty() || packages.back() != package)
            packages.push_back(package);
    }
    EXPECT_EQ(packages, (std::vector<std::string>{"applocalization", "content"}));
}

// Without a stored language the store is left alone, which stands for a first start.
struct FirstFrameCase {
    std::string name;
    std::string deviceLocale;
    std::optional<std::string> stored;
    std::string loading;
};

// GoogleTest finds this overload by argument lookup and prints the case name on failure; otherwise
// it would dump the struct's raw bytes.
void PrintTo(const FirstFrameCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LoaderFirstFrameTest : public LoaderSequenceTest,
                             public ::testing::WithParamInterface<FirstFrameCase> {};

// The loader picks the start language before it sets its first text, so the very first frame
// already reads in the player's language, not in English.
TEST_P(LoaderFirstFrameTest, ShowsLoadingInTheStartLanguage) {
    // Device and stored language must be in place before Launch, which already runs the frame
    // under test.
    Engine::Platform::SetSystemLanguage(GetParam().deviceLocale);
    if (GetParam().stored)
        Engine::Platform::Store().SetString("GW.LastLanguage", *GetParam().stored);
    Launch("");
    EXPECT_EQ(loader->InfoText(), GetParam().loading);
    EXPECT_EQ(loader->m_landscapeData.m_infoText->Text(), GetParam().loading);
}

// A stored choice beats the device: French with "ko" stored reads Korean. With nothing stored the
// device decides, and the "C" locale gives English.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoaderFirstFrameTest,
    ::testing::Values(FirstFrameCase{"StoredGerman", "en_US.UTF-8", "de", "Wird geladen…"},
                      FirstFrameCase{"StoredWinsOverTheDevice", "fr_FR.UTF-8", "ko",
                                     "불러오는 중…"},
                      FirstFrameCase{"DeviceFrenchOnFirstStart", "fr_FR.UTF-8", {}, "Chargement…"},
                      FirstFrameCase{"SimplifiedChinese", "en_US.UTF-8", "zh_CN", "加载中…"},
                      FirstFrameCase{"TraditionalChinese", "en_US.UTF-8", "zh_TW", "載入中…"},
                      FirstFrameCase{"English", "C", {}, "Loading…"}),
    [](const auto& info) { return info.param.name; });

// When the text is set, the offset is ignored.
struct GateCase {
    std::string name;
    // The published android_build: the app's own build plus this, or the text when set.
    int offset;
    std::string text;
    bool stops;
};

class VersionGateTest : public LoaderSequenceTest,
                        public ::testing::WithParamInterface<GateCase> {};

// The build is published as a JSON string. If the app's build were 40, offset 1 would publish "41"
// and stop the loader, while 40 and 39 would let it pass.
TEST_P(VersionGateTest, StopsOnlyForANewerPublishedBuild) {
    std::string published =
        GetParam().text.empty() ? std::to_string(AppBuild() + GetParam().offset) : GetParam().text;
    server.Publish(200, nlohmann::json{{"entries", {{"android_build", published}}}}.dump());
    Launch(server.Url("/remote-config.json"));
    if (!GetParam().stops) {
        ASSERT_TRUE(ReachesMainMenu());
        return;
    }
    // The button appearing is the sign that the gate has closed, so the checks below wait for it.
    ASSERT_TRUE(world.RealFramesUntil(
        [&] { return loader->m_portraitData.m_newVersionAvailableButton->ActiveSelf(); }, 15));
    // The gate waits for the player, not for the network: past the start-up deadline it stays,
    // without the control that would skip it.
    world.Frames(static_cast<int>(GW::BuildSettings::Current().StartupDeadlineSeconds() + 1) *
                 GW::AppLoader::TARGET_FPS);
    EXPECT_EQ(rt.ActiveSceneIndex(), GW::GameSceneManager::SCENE_APP_LOADER);
    EXPECT_FALSE(loader->m_portraitData.m_continueButton->ActiveSelf());
    EXPECT_FALSE(loader->m_landscapeData.m_continueButton->ActiveSelf());
    EXPECT_TRUE(loader->m_landscapeData.m_newVersionAvailableButton->ActiveSelf());
    EXPECT_FALSE(loader->m_portraitData.m_infoText->Owner()->ActiveSelf());
    EXPECT_FALSE(loader->m_landscapeData.m_infoText->Owner()->ActiveSelf());
    // The text keeps its last value although both labels that would show it are hidden.
    EXPECT_EQ(loader->InfoText(), Text("Label.CheckingForUpdate"));
    EXPECT_FALSE(loader->m_portraitData.m_waitingPulse->IsRunning()) << "the user has to act now";
    EXPECT_FALSE(loader->m_landscapeData.m_waitingPulse->IsRunning());
    for (auto& p : server.Paths())
        EXPECT_EQ(p, "/remote-config.json") << "no package is checked";
}

// Spaces around the number are accepted, so " 99999 " stops the loader as long as the app's build
// is lower. "99999.0" is larger too, but it is no integer and is ignored rather than read as
// 99999.
INSTANTIATE_TEST_SUITE_P(Cases, VersionGateTest,
                         ::testing::Values(GateCase{"Equal", 0, "", false},
                                           GateCase{"Older", -1, "", false},
                                           GateCase{"Newer", 1, "", true},
                                           GateCase{"Spaced", 0, " 99999 ", true},
                                           GateCase{"NotAnInteger", 0, "99999.0", false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
