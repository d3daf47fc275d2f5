/*
 * Checks how AppSettings fetches a remote configuration, activates it, keeps it in a cache file
 * and stays on the defaults when that fails. A ConfigServer answers on this machine, the fixture
 * points remote_config_url at it, and a later Launch on the same data folder plays a restart.
 * Tests publish a document, initialise, run frames until the task ends, then compare getters,
 * request counts, logs and the cache file. Where age matters they replace the UTC clock after
 * building the Launch and before initialising. The last group adds signing keys and checks which
 * signatures let a new document in.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/Ed25519.h"
#include "engine/Platform.h"
#include "platform/BuildSettings.h"
#include "platform/RemoteConfig.h"
#include "settings/AppSettings.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

namespace {

using GW::AppSettings;

// Publishes a remote configuration document; the test changes what it answers.
class ConfigServer {
public:
    // httplib runs the handlers on threads of its own, so the answer's fields are guarded by
    // m_mutex and m_hang is atomic. Both routes are set up before the server starts.
    ConfigServer() {
        m_server.Routes().Get("/remote-config.json",
                              [this](const httplib::Request&, httplib::Response& res) {
                                  // Counted before the hang, so a test can wait until a request
                                  // has arrived while its answer is still held back.
                                  m_server.RecordRequest();
                                  // Tested before the lock is taken, so a held request does not
                                  // block Publish() or Sign().
                                  if (m_hang) {
                                      m_server.WaitForStop(30);
                                      return;
                                  }
                                  std::lock_guard lock(m_mutex);
                                  res.status = m_status;
                                  res.set_content(m_body, "application/json");
                              });
        // This route records nothing, so Requests() counts fetches of the document, and a signed
        // fetch still counts as one.
        m_server.Routes().Get("/remote-config.json.sig",
                              [this](const httplib::Request&, httplib::Response& res) {
                                  std::lock_guard lock(m_mutex);
                                  if (m_signature.empty())
                                      res.status = 404;
                                  else
                                      res.set_content(m_signature, "text/plain");
                              });
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and does not
        // compile in a constructor.
        EXPECT_TRUE(m_server.Start());
    }
    // Empty: no signature file (404).
    void Sign(const std::string& signature) {
        std::lock_guard lock(m_mutex);
        m_signature = signature;
    }
    // Body and status change under one lock, so a request cannot get the new body with the old
    // status. The signature is set by a separate call, so a test makes both calls before it starts
    // a fetch.
    void Publish(const std::string& body, int status = 200) {
        std::lock_guard lock(m_mutex);
        m_body = body;
        m_status = status;
    }
    // Nothing clears the flag again: once set, later requests for the document hang too.
    void Hang() { m_hang = true; }
    std::string Url() const { return m_server.Url("/remote-config.json"); }
    int Requests() const { return m_server.RequestCount(); }

private:
    GW::Test::LocalHttpServer m_server;
    std::mutex m_mutex;
    // A valid document with no values, served until a test publishes its own.
    std::string m_body = R"({"entries": {}})";
    std::string m_signature;
    int m_status = 200;
    std::atomic<bool> m_hang{false};
};

// One launch on a data folder that outlives it.
struct Launch {
    // The folder is set before the component is created, and the frame lets the component start
    // before a test asks it to initialise.
    explicit Launch(const std::filesystem::path& data) {
        Engine::Platform::SetDataFolder(data);
        Settings = world.Runtime().CreateObject("AppSettings")->AddComponent<AppSettings>();
        world.Frame();
    }
    // Runs InitializeRemoteConfig to its end.
    GW::Task<> Initialize() {
        auto task = Settings->InitializeRemoteConfig();
        // The answer comes over a real connection, so frames are run until the task is done or the
        // limit of 10 is reached. EXPECT is used because this function returns a value; after a
        // timeout the caller gets the unfinished task and its own status check fails too.
        EXPECT_TRUE(world.RealFramesUntil([&] { return task.IsDone(); }, 10));
        return task;
    }
    GW::Test::World world;
    AppSettings* Settings = nullptr;
};

class RemoteConfigTest : public ::testing::Test {
protected:
    // The raw strings close around the address to form one JSON object with the single key
    // remote_config_url.
    RemoteConfigTest() : settings(R"({"remote_config_url": ")" + server.Url() + R"("})") {}
    // Read from the settings in force and not written out, so the expectations follow the built-in
    // default.
    std::string DefaultFolder() const { return GW::BuildSettings::Current().ContentFolderUrl(); }

    // The order of these members matters: they are built from top to bottom, and settings needs
    // the server's address, so server must come first.
    ConfigServer server;
    GW::ScopedBuildSettings settings;
    GW::Test::TempDir data;
};

TEST_F(RemoteConfigTest, FetchedValuesAreActivatedAndReadThroughEveryGetter) {
    // Builds may be JSON numbers or text: 21 is read as it is, and " 15 " gives 15 once its spaces
    // are dropped.
    server.Publish(R"({"entries": {"ios_build": 21, "android_build": " 15 ", "content_build": 7,
                      "content_folder_url": "http://127.0.0.1:1/cdn/prod/",
                      "app_google_play_link": "https://play.example/gw",
                      "app_apple_appstore_link": "https://apps.example/gw", "unknown_key": "kept"}})");
    Launch launch(data.Path());
    // Started directly and not through Initialize(), which would run the task to its end and hide
    // the state before activation.
    auto task = launch.Settings->InitializeRemoteConfig();
    // Until the fetch is activated, reads give the defaults.
    EXPECT_EQ(task.Status(), GW::TaskStatus::Running);
    EXPECT_EQ(launch.Settings->GetContentBuild(), 0);
    EXPECT_EQ(launch.Settings->GetContentFolderUrl(), DefaultFolder());
    ASSERT_TRUE(launch.world.RealFramesUntil([&] { return task.IsDone(); }, 10));
    EXPECT_EQ(task.Status(), GW::TaskStatus::Completed) << task.Error();
    EXPECT_EQ(launch.Settings->GetIOSBuild(), 21);
    EXPECT_EQ(launch.Settings->GetAndroidBuild(), 15);
    EXPECT_EQ(launch.Settings->GetContentBuild(), 7);
    EXPECT_EQ(launch.Settings->GetContentFolderUrl(), "http://127.0.0.1:1/cdn/prod/");
    // The build folder is the folder address, the content build and a closing slash: ".../prod/"
    // with build 7 gives ".../prod/7/".
    EXPECT_EQ(launch.Settings->GetBuildContentFolderUrl(), "http://127.0.0.1:1/cdn/prod/7/");
    EXPECT_EQ(launch.Settings->GetGooglePlayAppLink(), "https://play.example/gw");
    EXPECT_EQ(launch.Settings->GetAppleAppStoreAppLink(), "https://apps.example/gw");
    // A key without a getter of its own is kept too and can be read by name.
    EXPECT_EQ(launch.world.Runtime().Get<GW::RemoteConfig>().GetString("unknown_key"), "kept");
    EXPECT_EQ(server.Requests(), 1);
}

// The published text is pasted into the document unquoted, so a case that wants a JSON string
// brings its own quotes.
struct BuildCase {
    std::string name;
    friend void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }
    std::string published;  // JSON value of "content_build"
    std::string path;
};

class ContentBuildPathTest : public RemoteConfigTest,
                             public ::testing::WithParamInterface<BuildCase> {};

TEST_P(ContentBuildPathTest, NamesTheBuildFolderUnderTheDefaultAddress) {
    server.Publish(R"({"entries": {"content_build": )" + GetParam().published + "}}");
    Launch launch(data.Path());
    ASSERT_TRUE(launch.Initialize().IsCompleted());
    std::string url = launch.Settings->GetBuildContentFolderUrl();
    // Guards the cut below, which takes the last 6 characters for "/prod/" without looking at
    // them.
    ASSERT_TRUE(DefaultFolder().ends_with("/prod/"));
    // "/prod/" is 6 characters long, and the case's path puts it back with the build behind it, so
    // the check covers the join between folder and build.
    EXPECT_EQ(url, DefaultFolder().substr(0, DefaultFolder().size() - 6) + GetParam().path);
}

// Text and numbers follow the same rule: a whole number within 32 bits is used and the rest give
// build 0. 15.0 gives 0 although its value is whole, because it is written as a decimal. A
// negative build is not replaced, so -3 appears in the path.
INSTANTIATE_TEST_SUITE_P(Cases, ContentBuildPathTest,
                         ::testing::Values(BuildCase{"Number", "7", "/prod/7/"},
                                           BuildCase{"Text", R"("7")", "/prod/7/"},
                                           BuildCase{"Spaced", R"(" 12 ")", "/prod/12/"},
                                           BuildCase{"Word", R"("seven")", "/prod/0/"},
                                           BuildCase{"Decimal", "15.0", "/prod/0/"},
                                           BuildCase{"Fraction", "7.5", "/prod/0/"},
                                           BuildCase{"Overflow", "4294967296", "/prod/0/"},
                                           BuildCase{"Negative", "-3", "/prod/-3/"}),
                         [](const auto& info) { return info.param.name; });

// The folder address as the remote configuration gives it; the build folder is always below it.
TEST_F(RemoteConfigTest, TheBuildFolderIsBelowTheFolderWithOrWithoutItsSlash) {
    const struct {
        const char* name;
        const char* folder;
        const char* build;
    } cases[] = {
        {"with the slash", "http://127.0.0.1:1/cdn/prod/", "http://127.0.0.1:1/cdn/prod/3/"},
        {"without it", "http://127.0.0.1:1/cdn/prod", "http://127.0.0.1:1/cdn/prod/3/"},
        {"a host alone", "http://127.0.0.1:1", "http://127.0.0.1:1/3/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each round: on a shared one the fetch kept by the first round would be
        // less than an hour old, and the later documents would never be asked for.
        GW::Test::TempDir folder;
        server.Publish(std::string(R"({"entries": {"content_build": 3, "content_folder_url": ")") +
                       c.folder + "\"}}");
        Launch launch(folder.Path());
        ASSERT_TRUE(launch.Initialize().IsCompleted());
        // The getter returns the address exactly as published; the missing slash is added when the
        // build folder is formed.
        EXPECT_EQ(launch.Settings->GetContentFolderUrl(), c.folder);
        EXPECT_EQ(launch.Settings->GetBuildContentFolderUrl(), c.build);
    }
}

TEST_F(RemoteConfigTest, AFetchIsReusedForAnHourEvenAfterARestart) {
    // Taken once and copied into the clock functions, so time stands still within a launch and the
    // ages below are exact.
    auto start = std::chrono::system_clock::now();
    server.Publish(R"({"entries": {"content_build": 7}})");
    {
        Launch first(data.Path());
        // Set before initialising, because the fetch is stored with the time this clock gives.
        Engine::Platform::SetUtcClock([start] { return start; });
        ASSERT_TRUE(first.Initialize().IsCompleted());
        EXPECT_EQ(first.Settings->GetContentBuild(), 7);
    }
    EXPECT_TRUE(std::filesystem::exists(data / GW::RemoteConfig::CACHE_FILE));
    // The server now answers 8, so reading 7 later proves that the kept values were used.
    server.Publish(R"({"entries": {"content_build": 8}})");
    {
        Launch second(data.Path());
        // 3599 seconds is one short of the hour, so the kept fetch still counts and the request
        // count stays at 1.
        Engine::Platform::SetUtcClock([start] { return start + std::chrono::seconds(3599); });
        // A new launch starts on the defaults, then activates the kept values without asking.
        EXPECT_EQ(second.Settings->GetContentBuild(), 0);
        ASSERT_TRUE(second.Initialize().IsCompleted());
        EXPECT_EQ(second.Settings->GetContentBuild(), 7);
        EXPECT_EQ(server.Requests(), 1);
    }
    {
        Launch third(data.Path());
        // 3601 seconds is one past the hour, so the server is asked again and its 8 replaces the
        // kept 7.
        Engine::Platform::SetUtcClock([start] { return start + std::chrono::seconds(3601); });
        ASSERT_TRUE(third.Initialize().IsCompleted());
        EXPECT_EQ(third.Settings->GetContentBuild(), 8);
        EXPECT_EQ(server.Requests(), 2);
    }
}

TEST_F(RemoteConfigTest, AKeptFetchFromTheFutureIsNotTrusted) {
    auto start = std::chrono::system_clock::now();
    server.Publish(R"({"entries": {"content_build": 7}})");
    {
        Launch first(data.Path());
        Engine::Platform::SetUtcClock([start] { return start; });
        ASSERT_TRUE(first.Initialize().IsCompleted());
    }
    Launch second(data.Path());
    // Five hours back makes the kept fetch minus five hours old. That is less than an hour, so a
    // test of the age against the upper limit alone would accept it and go on doing so until the
    // clock caught up.
    Engine::Platform::SetUtcClock([start] { return start - std::chrono::hours(5); });
    ASSERT_TRUE(second.Initialize().IsCompleted());
    // The second request shows that the kept fetch was passed over.
    EXPECT_EQ(server.Requests(), 2);
}

struct FailCase {
    std::string name;
    friend void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }
    int status;
    std::string body;
    // A document refused as a whole is logged with the reason; a failed fetch is not.
    std::string refusal = "";
};

class FailedFetchTest : public RemoteConfigTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailedFetchTest, FaultsAndLeavesTheDefaults) {
    server.Publish(GetParam().body, GetParam().status);
    // In place before the fetch starts, so an error logged on the way is counted.
    GW::Test::LogCapture log;
    Launch launch(data.Path());
    auto task = launch.Initialize();
    EXPECT_EQ(task.Status(), GW::TaskStatus::Faulted);
    if (GetParam().refusal.empty()) {
        // GoogleTest evaluates the streamed text on failure alone, so Errors[0] is not read when
        // the list is empty.
        EXPECT_TRUE(log.Errors.empty()) << log.Errors[0];
    } else {
        ASSERT_EQ(log.Errors.size(), 1u);
        const std::string prefix = "Remote configuration from " + server.Url() + " refused: ";
        // Searching backwards from position 0 can match at the very start or not at all, so this
        // tests that the message begins with the prefix.
        EXPECT_EQ(log.Errors[0].rfind(prefix, 0), 0u) << log.Errors[0];
        EXPECT_NE(log.Errors[0].find(GetParam().refusal), std::string::npos) << log.Errors[0];
    }
    EXPECT_FALSE(task.Error().empty());
    EXPECT_EQ(launch.Settings->GetAndroidBuild(), 0);
    EXPECT_EQ(launch.Settings->GetContentFolderUrl(), DefaultFolder());
    // With no content build the number is 0, so the address is still well formed and ends in "0/".
    EXPECT_EQ(launch.Settings->GetBuildContentFolderUrl(), DefaultFolder() + "0/");
    EXPECT_EQ(launch.Settings->GetGooglePlayAppLink(), "");
    // Nothing was kept, so the next launch asks again.
    EXPECT_FALSE(std::filesystem::exists(data / GW::RemoteConfig::CACHE_FILE));
}

// The 404 and 500 answers carry a good document with build 9, so the status alone has to turn them
// down. 1e400 is correct JSON syntax but too large for a double. The last body holds 65 * 1024
// characters in one value, over the 64 KiB limit, and its empty refusal means it counts as a
// failed fetch that logs nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedFetchTest,
    ::testing::Values(FailCase{"NotFound", 404, R"({"entries": {"android_build": 9}})"},
                      FailCase{"ServerError", 500, R"({"entries": {"android_build": 9}})"},
                      FailCase{"NotJson", 200, "android_build=9", "not valid JSON"},
                      FailCase{"NumberOutOfRange", 200, R"({"entries": {"android_build": 1e400}})",
                               "number overflow"},
                      FailCase{"NoEntries", 200, R"({"android_build": 9})", "no \"entries\""},
                      FailCase{"EntriesNotAnObject", 200, R"({"entries": [9]})", "no \"entries\""},
                      // Aborted at 64 KiB, long before the whole body is in memory.
                      FailCase{"TooLarge", 200,
                               R"({"entries": {"app_google_play_link": ")" +
                                   std::string(65 * 1024, 'x') + R"("}})"}),
    [](const auto& info) { return info.param.name; });

TEST_F(RemoteConfigTest, AnUnreachableServerFaultsTheTask) {
    // Laid over the fixture's own settings for this test and destroyed before them, so the scopes
    // are undone in reverse order. It is built before the Launch, so the address is in force when
    // the fetch starts.
    GW::ScopedBuildSettings closed(R"({"remote_config_url": "http://127.0.0.1:)" +
                                   std::to_string(GW::Test::ClosedPort()) +
                                   R"(/remote-config.json"})");
    Launch launch(data.Path());
    auto task = launch.Initialize();
    EXPECT_EQ(task.Status(), GW::TaskStatus::Faulted);
    EXPECT_EQ(launch.Settings->GetContentBuild(), 0);
}

TEST_F(RemoteConfigTest, AnExpiredKeptFetchIsNotActivatedWhenTheNewFetchFails) {
    auto start = std::chrono::system_clock::now();
    server.Publish(R"({"entries": {"android_build": 9}})");
    {
        Launch first(data.Path());
        Engine::Platform::SetUtcClock([start] { return start; });
        ASSERT_TRUE(first.Initialize().IsCompleted());
    }
    // From here on a new fetch must fail, which leaves the expired copy as the one possible source
    // of the 9.
    server.Publish("", 500);
    Launch second(data.Path());
    // Two hours is past the one hour for which a kept fetch is reused, so this launch has to ask
    // the server.
    Engine::Platform::SetUtcClock([start] { return start + std::chrono::hours(2); });
    EXPECT_TRUE(second.Initialize().IsFaulted());
    // The default 0 and not the old 9: an expired copy is no fallback.
    EXPECT_EQ(second.Settings->GetAndroidBuild(), 0);
}

TEST_F(RemoteConfigTest, ACanceledFetchCancelsTheTaskAndLeavesTheDefaults) {
    server.Hang();
    Launch launch(data.Path());
    auto task = launch.Settings->InitializeRemoteConfig();
    // Waits until the request has reached the server, so the cancel below hits a fetch that is
    // under way.
    ASSERT_TRUE(launch.world.RealFramesUntil([&] { return server.Requests() == 1; }, 10));
    EXPECT_EQ(task.Status(), GW::TaskStatus::Running);
    launch.world.Runtime().Get<GW::RemoteConfig>().CancelFetch();
    // No frame runs between the cancel and this check, so the task must already have ended when
    // CancelFetch() returns.
    EXPECT_EQ(task.Status(), GW::TaskStatus::Canceled);
    EXPECT_EQ(launch.Settings->GetContentBuild(), 0);
}

TEST_F(RemoteConfigTest, NoAddressFaultsAtOnce) {
    GW::ScopedBuildSettings none(R"({"remote_config_url": ""})");
    Launch launch(data.Path());
    auto task = launch.Settings->InitializeRemoteConfig();
    // Checked without running a frame: with no address to ask, the task has faulted by the time
    // the call returns.
    EXPECT_TRUE(task.IsFaulted());
    EXPECT_EQ(launch.Settings->GetBuildContentFolderUrl(), DefaultFolder() + "0/");
}

// The raw text of a cache file that must not be used.
struct CacheCase {
    std::string name;
    friend void PrintTo(const CacheCase& c, std::ostream* os) { *os << c.name; }
    std::string kept;
};

class DamagedCacheTest : public RemoteConfigTest,
                         public ::testing::WithParamInterface<CacheCase> {};

TEST_P(DamagedCacheTest, CostsOneFetch) {
    // Written before the Launch, so the component finds the damaged file as if an earlier run had
    // left it.
    GW::Test::WriteFile(data / GW::RemoteConfig::CACHE_FILE, GetParam().kept);
    server.Publish(R"({"entries": {"content_build": 3}})");
    Launch launch(data.Path());
    ASSERT_TRUE(launch.Initialize().IsCompleted());
    // Where the damaged file holds a build it is 9 and the server's is 3, so the value read tells
    // which source was used.
    EXPECT_EQ(launch.Settings->GetContentBuild(), 3);
    // One request: the damage neither stops the launch nor makes it ask twice.
    EXPECT_EQ(server.Requests(), 1);
}

// The numbers sit at different limits. 9000000000000000000 fits a signed 64-bit integer but
// overflows once seconds are turned into the finer ticks of a system clock. 18000000000000000000
// fits an unsigned 64-bit integer and no signed one. The negative time does the same at the low
// end. The text "1700000000" is not converted to a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedCacheTest,
    ::testing::Values(
        CacheCase{"Truncated", "{\"fetch_time\": "},
        CacheCase{"TimeAsText", R"({"fetch_time": "1700000000", "entries": {"content_build": 9}})"},
        CacheCase{"TimeBeyondTheClock",
                  R"({"fetch_time": 9000000000000000000, "entries": {"content_build": 9}})"},
        CacheCase{"TimeBeyondSigned",
                  R"({"fetch_time": 18000000000000000000, "entries": {"content_build": 9}})"},
        CacheCase{"TimeBefore1970",
                  R"({"fetch_time": -9000000000000000000, "entries": {"content_build": 9}})"}),
    [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

// With signing keys set, a fetched document replaces the kept one only when one of the keys
// signed its exact bytes; any other answer leaves the kept values as they were.
struct SignedCase {
    // The signature is a function and not a text because the keys are made anew in each run.
    // Lambdas without captures convert to this plain pointer.
    std::string name;
    friend void PrintTo(const SignedCase& c, std::ostream* os) { *os << c.name; }
    // The signature file's text for the published document, made with the keys below.
    std::string (*signature)(const std::string& document);
    std::string refusal;  // empty: accepted
};

// The pairs are made once, on the first call, and stay the same for the whole run, so the public
// keys given to the settings match the secret keys used by the cases. which must be 0, 1 or 2;
// pair 2 is never listed in the settings and plays the unknown signer.
const GW::Ed25519::KeyPair& Key(int which) {
    static const GW::Ed25519::KeyPair keys[] = {GW::Ed25519::Generate(), GW::Ed25519::Generate(),
                                                GW::Ed25519::Generate()};
    return keys[which];
}

class SignedConfigTest : public RemoteConfigTest, public ::testing::WithParamInterface<SignedCase> {
protected:
    SignedConfigTest()
        : keys(nlohmann::json{
              {"content_signing_keys",
               {GW::Ed25519::ToBase64(Key(0).PublicKey), GW::Ed25519::ToBase64(Key(1).PublicKey)}}}
                   .dump()) {}
    // Built after the base class, so the keys are added on top of the settings that hold the
    // server's address, and taken back first. The test needs both in force at once.
    GW::ScopedBuildSettings keys;
};

TEST_P(SignedConfigTest, OnlyASignedDocumentReplacesTheKeptOne) {
    // Checked here because the fixture's constructor cannot use ASSERT; without the keys the
    // refusals below would be tested against the wrong settings.
    ASSERT_TRUE(keys.Ok()) << keys.Error();
    auto start = std::chrono::system_clock::now();
    const std::string kept = R"({"entries": {"android_build": 9}})";
    server.Publish(kept);
    // The first document is signed with a listed key as well, because the first launch must accept
    // it before there is a kept copy to protect.
    server.Sign(GW::Ed25519::Sign(kept, Key(0).SecretKey));
    {
        Launch first(data.Path());
        Engine::Platform::SetUtcClock([start] { return start; });
        ASSERT_TRUE(first.Initialize().IsCompleted());
        EXPECT_EQ(first.Settings->GetAndroidBuild(), 9);
    }
    // A copy of the file's bytes, compared at the end to show that a refused document did not
    // touch it.
    const auto cache = GW::Test::ReadFile(data / GW::RemoteConfig::CACHE_FILE);

    const std::string next = R"({"entries": {"android_build": 10}})";
    server.Publish(next);
    // A case without a signature returns an empty text, which makes the server answer 404 for the
    // signature file.
    server.Sign(GetParam().signature(next));
    // Started after the first launch, so the counts below belong to the second one.
    GW::Test::LogCapture log;
    Launch second(data.Path());
    // Past the hour, so the kept copy cannot be reused and the new document really is fetched and
    // checked.
    Engine::Platform::SetUtcClock([start] { return start + std::chrono::hours(2); });
    auto task = second.Initialize();
    if (GetParam().refusal.empty()) {
        EXPECT_TRUE(task.IsCompleted()) << task.Error();
        EXPECT_EQ(second.Settings->GetAndroidBuild(), 10);
        EXPECT_TRUE(log.Errors.empty()) << log.Errors[0];
        return;
    }
    EXPECT_TRUE(task.IsFaulted());
    // One error per refusal. The assertion must stop the test, since the lines below read
    // Errors[0].
    ASSERT_EQ(log.Errors.size(), 1u);
    EXPECT_EQ(log.Errors[0].rfind("Remote configuration from " + server.Url() + " refused: ", 0),
              0u)
        << log.Errors[0];
    EXPECT_NE(log.Errors[0].find(GetParam().refusal), std::string::npos) << log.Errors[0];
    EXPECT_NE(second.Settings->GetAndroidBuild(), 10);
    // The whole file is compared, so a refused document may not refresh the stored fetch time
    // either.
    EXPECT_EQ(GW::Test::ReadFile(data / GW::RemoteConfig::CACHE_FILE), cache);
}

// The address in the Unsigned case stops at the colon, because the table is built before a server
// has picked its port. Together the newline cases fix the format: the text may end in one newline
// or none, and a second one makes it bad base64. The second key is accepted just like the first,
// so the order of the keys in the settings does not matter here.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignedConfigTest,
    ::testing::Values(
        SignedCase{"ByTheFirstKey",
                   [](const std::string& doc) { return GW::Ed25519::Sign(doc, Key(0).SecretKey); },
                   ""},
        // Two keys at once let a publisher move to a new one.
        SignedCase{"ByTheSecondKey",
                   [](const std::string& doc) { return GW::Ed25519::Sign(doc, Key(1).SecretKey); },
                   ""},
        SignedCase{"WithoutANewline",
                   [](const std::string& doc) {
                       // The signature text ends in a newline; dropping that last character must
                       // not change the verdict.
                       std::string text = GW::Ed25519::Sign(doc, Key(0).SecretKey);
                       text.pop_back();
                       return text;
                   },
                   ""},
        SignedCase{"Unsigned", [](const std::string&) { return std::string(); },
                   "it is not signed (" + std::string("http://127.0.0.1:")},
        SignedCase{"ByAnUnknownKey",
                   [](const std::string& doc) { return GW::Ed25519::Sign(doc, Key(2).SecretKey); },
                   "its signature is not by one of the content_signing_keys"},
        // The signature of the document as the publisher wrote it, before a host changed it.
        SignedCase{"OfOtherBytes",
                   [](const std::string&) {
                       // A genuine signature by a listed key, but over the document with build 9
                       // while the server publishes build 10. It must be refused because the bytes
                       // differ, not because of the signer.
                       return GW::Ed25519::Sign(R"({"entries": {"android_build": 9}})",
                                                Key(0).SecretKey);
                   },
                   "its signature is not by one of the content_signing_keys"},
        SignedCase{"NotBase64", [](const std::string&) { return std::string("signed!\n"); },
                   "its signature is not standard base64"},
        SignedCase{
            "TwoNewlines",
            [](const std::string& doc) { return GW::Ed25519::Sign(doc, Key(0).SecretKey) + "\n"; },
            "its signature is not standard base64"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
