// Update checks and downloads against real servers on 127.0.0.1:
//   [nginx]  a static content server tree for the normal paths
//   [faults] an in-process server for errors, stalls and broken bodies
//   [cancel] cancellation and progress, with a server held at a gate
#include "delivery/ContentDownloadManger.h"

#include <gtest/gtest.h>

#include <zlib.h>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/Sha1.h"
#include "engine/HttpClient.h"
#include "platform/BuildSettings.h"
#include "settings/AppSettings.h"
#include "support/LocalHttpServer.h"
#include "support/NginxServer.h"
#include "support/TestSupport.h"

namespace {

using GW::CheckDownloadUpdateContext;
using GW::ContentDownloadManger;
using GW::DownloadInfo;
using GW::DownloadResult;
namespace fs = std::filesystem;

// CATEGORY and PACKAGE together name the download. With these two values the manager uses the key
// "AppData.content.gw" and the relative URL "AppData/content.gw", and
// SuccessfulDownloadLeavesPackageAndCompactInfo expects both strings literally, so a change here
// must be made there too.
constexpr const char* CATEGORY = "AppData";
constexpr const char* PACKAGE = "content.gw";

// Package bytes that are not text: every byte value, NULs included.
std::string PackageBytes(size_t size, unsigned seed) {
    // 131 is odd, so i * 131 runs through all 256 byte values, and i / 251 shifts the pattern so
    // that it does not simply repeat after 256 bytes. With seed 1, byte 0 is 7 and byte 256 is 8.
    // Neighbouring seeds differ by 7 in each byte, which gives bodies of equal length and
    // different content.
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xFF);
    return bytes;
}

std::string Sha1Hex(const std::string& bytes) {
    return GW::Sha1::Hex(bytes).Value();
}

// Fields not set here keep their defaults, which is why the JSON expected from such an info ends
// in an empty "Dependencies" list. Nothing ties size or sha1 to real bytes, so a test can announce
// values that do not fit the body it serves.
DownloadInfo MakeInfo(int32_t build, int64_t size, std::string sha1) {
    DownloadInfo info;
    info.Build = build;
    info.Size = size;
    info.SHA1 = std::move(sha1);
    return info;
}

// What a publishing tool might serve: pretty-printed, with a key the app does not know.
std::string ServedInfoJson(const DownloadInfo& info) {
    // The text differs on purpose from what DownloadInfo::ToJson() writes, so a test that compares
    // the stored info file with the compact form shows that it was parsed and written anew rather
    // than copied. The SHA1 is pasted in unescaped and must hold no quotes or backslashes.
    return "{\n  \"Publisher\": \"test\",\n  \"Build\": " + std::to_string(info.Build) +
           ",\n  \"Size\": " + std::to_string(info.Size) + ",\n  \"SHA1\": \"" + info.SHA1 +
           "\",\n  \"Dependencies\": []\n}\n";
}

// Holds a server handler until the test opens it (bounded, so a failed test cannot hang).
class Gate {
public:
    // The flag is set under the mutex, so a waiter cannot miss it between testing the predicate
    // and going to sleep. The gate never closes again: once open, later calls of Wait() return at
    // once, and opening it twice does no harm.
    void Open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }
    void Wait() {
        std::unique_lock lock(m_mutex);
        // The predicate covers both a gate opened before the wait began and a spurious wake-up.
        // The result is ignored, so after 20 seconds the handler goes on as if the gate had been
        // opened.
        m_cv.wait_for(lock, std::chrono::seconds(20), [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// Common ground of the download tests: a runtime world with one manager, helpers that plant or
// read the local copy, and helpers that run frames until a check or a download has ended.
// Downloads move forward while the world runs frames, so a test starts one, waits through WaitDone
// and then looks at the record, the files and the captured log. Derived fixtures supply the server
// and must call this SetUp first, because it creates the manager.
class DownloadTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        m_manager = m_world.Runtime()
                        .CreateObject("ContentDownloadManger")
                        ->AddComponent<ContentDownloadManger>();
        ASSERT_EQ(m_world.Runtime().Find<ContentDownloadManger>(), m_manager);
    }

    // The source is set on the class, not on m_manager, and a later call replaces it, as
    // UnreachableServerMeansNoUpdate does. The URL is captured by value because the source is
    // called long after this function has returned. It has to end in a slash, since relative paths
    // such as "AppData/content.json" are appended to it.
    static void UseServer(std::string buildFolderUrl) {
        ContentDownloadManger::SetBuildContentFolderUrlSource(
            [buildFolderUrl] { return buildFolderUrl; });
    }

    static std::string LocalPackage() {
        return ContentDownloadManger::PrepareFilePath(CATEGORY, PACKAGE);
    }
    static std::string LocalInfo() {
        return ContentDownloadManger::PrepareInfoFilePath(CATEGORY, PACKAGE);
    }

    // The info is written as given and not compared with the bytes, so a test can also plant a
    // copy whose length or SHA-1 contradicts its info file.
    static void PutLocalCopy(const std::string& bytes, const DownloadInfo& info) {
        GW::Test::WriteFile(LocalPackage(), bytes);
        GW::Test::WriteFile(LocalInfo(), info.ToJson());
    }

    // Listing the whole folder lets a test notice forgotten temporary files such as
    // "content.gw.download". With the error_code overload a missing folder gives an empty list
    // instead of an exception, and sorting is needed because directory iteration has no fixed
    // order.
    static std::vector<std::string> CategoryFiles() {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto& entry :
             fs::directory_iterator(ContentDownloadManger::GetContentPath() + CATEGORY, ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs an update check to its end, frame by frame.
    bool RunCheck(const std::shared_ptr<CheckDownloadUpdateContext>& context,
                  const std::string& relativePath = {}) {
        // The test holds the routine itself and steps it once a frame with the runtime's clock;
        // Step returns true when the check has finished. The answer is then in
        // context->IsUpdateAvailable, while the return value here says just whether the check
        // ended in time.
        Engine::Routine check =
            m_manager->CheckForDownloadUpdate(context, CATEGORY, PACKAGE, relativePath);
        return m_world.RealFramesUntil([&] { return check.Step(m_world.Runtime().TimeNanos()); });
    }

    // The limit must stay well above the stall limit a test uses, or the wait would give up before
    // the manager reports the stall. With 0.5 seconds in the fault tests, 20 leaves ample room.
    bool WaitDone(const std::shared_ptr<DownloadResult>& download, double seconds = 20) {
        return m_world.RealFramesUntil([&] { return download->IsDone; }, seconds);
    }

    // An ended download has let go of its request and is no longer found under its key, whether it
    // succeeded, failed or was cancelled. The record itself lives on through the caller's
    // shared_ptr, so its result can still be read.
    void ExpectEnded(const std::shared_ptr<DownloadResult>& download, bool successful) {
        EXPECT_TRUE(download->IsDone);
        EXPECT_EQ(download->IsSuccessful, successful);
        EXPECT_EQ(download->Request, nullptr);
        EXPECT_FALSE(m_manager->IsDownloadInProgress(download->Key));
        EXPECT_EQ(m_manager->GetDownloadInProgress(download->Key), nullptr);
    }

    // Members are built in this order and destroyed in reverse: the log capture exists before the
    // world is created and is still there while the world is torn down.
    GW::Test::LogCapture m_log;
    GW::Test::World m_world;
    ContentDownloadManger* m_manager = nullptr;
};

// ---- [nginx] ----

class NginxDownloadTest : public DownloadTestBase {
protected:
    // The published folder prod/12 agrees with build 12 in m_servedInfo and with the URL given to
    // UseServer. All three have to change together, or the requests would miss the files or the
    // info would name another build.
    void SetUp() override {
        DownloadTestBase::SetUp();
        PublishPackage("prod/12/AppData/content", m_served, m_servedInfo);
        m_nginx = std::make_unique<GW::Test::NginxServer>(m_tree.Path());
        ASSERT_TRUE(m_nginx->Start()) << m_nginx->Error();
        UseServer(m_nginx->Url("/prod/12/"));
    }

    // Package and info share one path and differ in the extension, because the manager finds the
    // info file by replacing the package's extension with ".json". The info is the caller's and is
    // not derived from the bytes.
    void PublishPackage(const std::string& pathWithoutExtension, const std::string& bytes,
                        const DownloadInfo& info) {
        GW::Test::WriteFile(m_tree / (pathWithoutExtension + ".gw"), bytes);
        GW::Test::WriteFile(m_tree / (pathWithoutExtension + ".json"), ServedInfoJson(info));
    }

    const std::string m_served = PackageBytes(300000, 1);
    // Its initialiser hashes m_served, so it must stay declared below it; members are initialised
    // in the order of their declaration.
    const DownloadInfo m_servedInfo = MakeInfo(12, 300000, Sha1Hex(m_served));
    GW::Test::TempDir m_tree;
    // Created in SetUp, after the tree has been filled. Being declared after m_tree, it is
    // destroyed first, so the server goes before the folder it serves from.
    std::unique_ptr<GW::Test::NginxServer> m_nginx;
};

TEST_F(NginxDownloadTest, FreshDataFolderWantsAnUpdateWithoutARequest) {
    auto context = std::make_shared<CheckDownloadUpdateContext>();
    // The routine is stepped by hand instead of through RunCheck, to show that a single step
    // decides. Without a local copy there is nothing to compare, so no request is needed. The
    // client's active count is checked as well, since a request just started might not have
    // reached nginx's log yet.
    Engine::Routine check = m_manager->CheckForDownloadUpdate(context, CATEGORY, PACKAGE);
    EXPECT_TRUE(check.Step(m_world.Runtime().TimeNanos())) << "decided at once";
    EXPECT_TRUE(context->IsUpdateAvailable);
    EXPECT_EQ(m_world.Runtime().Get<Engine::HttpClient>().ActiveCount(), 0u);
    EXPECT_TRUE(m_nginx->Requests().empty());
}

TEST_F(NginxDownloadTest, PackageOfTheWrongLengthWantsAnUpdateWithoutARequest) {
    // The file has 100 bytes and its info says 101, while build and SHA1 equal the served ones.
    // Comparing the infos would therefore say "no update", and the wrong length is the sole reason
    // for the expected yes.
    PutLocalCopy(PackageBytes(100, 2), MakeInfo(12, 101, m_servedInfo.SHA1));
    auto context = std::make_shared<CheckDownloadUpdateContext>();
    ASSERT_TRUE(RunCheck(context));
    EXPECT_TRUE(context->IsUpdateAvailable);
    EXPECT_TRUE(m_nginx->Requests().empty());
}

// One local state to be compared with the served build 12. GoogleTest finds the friend PrintTo by
// argument-dependent lookup and prints the name on failure instead of a dump of the struct's
// bytes; the other case structs below do the same.
struct CheckCase {
    std::string name;
    int32_t localBuild;
    std::string localSha1;
    bool update;
    friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

class NginxUpdateCheckTest : public NginxDownloadTest,
                             public ::testing::WithParamInterface<CheckCase> {};

TEST_P(NginxUpdateCheckTest, ComparesTheLocalInfoWithTheServedOne) {
    const auto& c = GetParam();
    // An empty SHA1 in the case stands for the served one.
    PutLocalCopy(PackageBytes(50, 3),
                 MakeInfo(c.localBuild, 50, c.localSha1.empty() ? m_servedInfo.SHA1 : c.localSha1));
    auto context = std::make_shared<CheckDownloadUpdateContext>();
    context->IsUpdateAvailable = !c.update;  // the check resets it
    ASSERT_TRUE(RunCheck(context));
    EXPECT_EQ(context->IsUpdateAvailable, c.update);
    // One info request, past any cache, and the package is not fetched.
    EXPECT_EQ(m_nginx->WaitForRequests(1),
              std::vector<std::string>{"GET /prod/12/AppData/content.json 200 no-cache"});
    EXPECT_TRUE(m_log.Errors.empty());
}

// The served build decides first: against 12, a local 11 wants the update and a local 13 does not,
// even though its SHA1 differs. When the builds are equal the SHA1 decides, so a package published
// again under the same build is still picked up.
INSTANTIATE_TEST_SUITE_P(Builds, NginxUpdateCheckTest,
                         ::testing::Values(CheckCase{"EqualBuildAndSha1", 12, "", false},
                                           CheckCase{"HigherServedBuild", 11, "", true},
                                           CheckCase{"LowerServedBuild", 13, "other", false},
                                           CheckCase{"EqualBuildOtherSha1", 12, "c0ffee11", true}),
                         [](const auto& info) { return info.param.name; });

// The local build 7 is below the served 12, so the built-in comparison would ask for an update.
// The callback returns false and wins, and the pair it recorded shows that it receives the local
// info first and the remote one second.
TEST_F(NginxDownloadTest, CallbackDecidesInsteadOfIsNewer) {
    PutLocalCopy(PackageBytes(50, 3), MakeInfo(7, 50, "local"));
    auto context = std::make_shared<CheckDownloadUpdateContext>();
    std::pair<int32_t, int32_t> seen{};
    context->CheckDownloadInfoCallback = [&](const DownloadInfo& local,
                                             const DownloadInfo& remote) {
        seen = {local.Build, remote.Build};
        return false;
    };
    ASSERT_TRUE(RunCheck(context));
    EXPECT_FALSE(context->IsUpdateAvailable) << "IsNewer would have said yes";
    EXPECT_EQ(seen, std::make_pair(7, 12));
}

TEST_F(NginxDownloadTest, SuccessfulDownloadLeavesPackageAndCompactInfo) {
    // An older but consistent copy is in place ("old package" is 11 bytes long), so the download
    // has to replace files and not merely create them.
    PutLocalCopy("old package", MakeInfo(11, 11, "old"));
    auto download = m_manager->Download(CATEGORY, PACKAGE);
    EXPECT_EQ(download->Key, "AppData.content.gw");
    EXPECT_EQ(download->DownloadRelativeUrl, "AppData/content.gw");
    EXPECT_EQ(download->DownloadFilePath, LocalPackage());
    EXPECT_EQ(download->DownloadInfoFilePath, LocalInfo());
    EXPECT_TRUE(m_manager->IsDownloadInProgress("AppData.content.gw"));
    EXPECT_FALSE(download->IsDone);
    ASSERT_TRUE(WaitDone(download));

    ExpectEnded(download, true);
    EXPECT_EQ(download->BytesToDownload, 300000u);
    // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, so a mismatch does not print 300000
    // binary bytes twice.
    EXPECT_TRUE(GW::Test::ReadFile(LocalPackage()) == m_served);
    EXPECT_EQ(GW::Test::ReadFile(LocalInfo()), R"({"Build":12,"Size":300000,"SHA1":")" +
                                                   m_servedInfo.SHA1 + R"(","Dependencies":[]})");
    EXPECT_TRUE(ContentDownloadManger::CheckIfDownloadExists(CATEGORY, PACKAGE));
    // Exactly these two names: the temporary file the body streamed into and the resume data
    // beside it must be gone after a success.
    EXPECT_EQ(CategoryFiles(), (std::vector<std::string>{"content.gw", "content.json"}));
    EXPECT_TRUE(m_log.Errors.empty());

    auto context = std::make_shared<CheckDownloadUpdateContext>();
    ASSERT_TRUE(RunCheck(context));
    EXPECT_FALSE(context->IsUpdateAvailable) << "the downloaded copy is the served one";
}

TEST_F(NginxDownloadTest, JoinedDownloadsMakeOneTransfer) {
    // An empty relative path means the same as leaving it out, and both calls have the same key,
    // so the second one gets the running record back. Two log lines, one for the info and one for
    // the package, prove that nothing was fetched twice.
    auto first = m_manager->Download(CATEGORY, PACKAGE);
    auto second = m_manager->Download(CATEGORY, PACKAGE, "");
    EXPECT_EQ(first, second);
    ASSERT_TRUE(WaitDone(first));
    EXPECT_TRUE(first->IsSuccessful);
    EXPECT_EQ(m_nginx->WaitForRequests(2),
              (std::vector<std::string>{"GET /prod/12/AppData/content.json 200 no-cache",
                                        "GET /prod/12/AppData/content.gw 200 -"}));

    // An ended record is never reused.
    auto third = m_manager->Download(CATEGORY, PACKAGE);
    // The third call transfers everything again although the local copy is already current, which
    // brings the log to four requests. Download() does not ask whether an update is needed; that
    // is the job of CheckForDownloadUpdate.
    EXPECT_NE(third, first);
    ASSERT_TRUE(WaitDone(third));
    EXPECT_EQ(m_nginx->WaitForRequests(4).size(), 4u);
}

// The relative path changes what is fetched, not where it is stored: "extra/pack v2.gw" ends up as
// content.gw, with its info in content.json. The space is sent as %20 in both URLs, and the info
// URL again comes from replacing the extension.
TEST_F(NginxDownloadTest, ExplicitRelativePathIsFetchedEscapedAndStoredByName) {
    const std::string other = PackageBytes(777, 9);
    PublishPackage("prod/12/extra/pack v2", other, MakeInfo(12, 777, Sha1Hex(other)));
    auto download = m_manager->Download(CATEGORY, PACKAGE, "extra/pack v2.gw");
    ASSERT_TRUE(WaitDone(download));
    EXPECT_TRUE(download->IsSuccessful);
    EXPECT_TRUE(GW::Test::ReadFile(LocalPackage()) == other);
    EXPECT_EQ(GW::Test::ReadFile(LocalInfo()),
              R"({"Build":12,"Size":777,"SHA1":")" + Sha1Hex(other) + R"(","Dependencies":[]})");
    EXPECT_EQ(m_nginx->WaitForRequests(2),
              (std::vector<std::string>{"GET /prod/12/extra/pack%20v2.json 200 no-cache",
                                        "GET /prod/12/extra/pack%20v2.gw 200 -"}));
}

TEST_F(NginxDownloadTest, UnreachableServerMeansNoUpdate) {
    // The local build 1 is far below the served 12, so a server that answered would lead to an
    // update. The "no" can thus come only from the failed request: a player without network keeps
    // the copy at hand.
    PutLocalCopy(PackageBytes(50, 3), MakeInfo(1, 50, "old"));
    std::string base = "http://127.0.0.1:" + std::to_string(GW::Test::ClosedPort()) + "/prod/12/";
    UseServer(base);
    auto context = std::make_shared<CheckDownloadUpdateContext>();
    ASSERT_TRUE(RunCheck(context));
    EXPECT_FALSE(context->IsUpdateAvailable);
    ASSERT_EQ(m_log.Errors.size(), 1u);
    // The spelling "downlaod" is part of the text the manager logs, so it has to match letter for
    // letter. What follows the line break comes from the HTTP client and is checked merely for
    // being there.
    std::string prefix = "Couldn't downlaod file [" + base + "AppData/content.json]\n";
    EXPECT_EQ(m_log.Errors[0].substr(0, prefix.size()), prefix);
    EXPECT_GT(m_log.Errors[0].size(), prefix.size()) << "the client's error text follows";
}

// What an interrupted download left: the first half, and beside it the info and validator it
// was fetched under. nginx answers If-Range with the rest (206) or, for a changed file, whole.
struct ResumeCase {
    std::string name;
    bool sameInfo;       // the leftover is of the served info
    bool sameValidator;  // and the served file has not changed since
    bool infoBesideIt;
    std::string answer;  // nginx's status for the package request
    friend void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }
};

class NginxResumeTest : public NginxDownloadTest, public ::testing::WithParamInterface<ResumeCase> {
protected:
    // Asks nginx for the validator of the served file, so a leftover can be planted that looks as
    // if it had been fetched under it. This HEAD request is logged too and takes the first place
    // in the log that the test reads later.
    std::string ServedETag() {
        auto head = m_world.Runtime().Get<Engine::HttpClient>().Send(
            Engine::HttpMethod::Head, m_nginx->Url("/prod/12/AppData/content.gw"));
        EXPECT_TRUE(m_world.RealFramesUntil([&] { return head->IsDone(); }));
        return head->ResponseHeader("ETag");
    }
};

TEST_P(NginxResumeTest, ALeftoverIsResumedOnlyForTheSameFile) {
    const auto& c = GetParam();
    const std::string etag = ServedETag();
    ASSERT_FALSE(etag.empty());
    PutLocalCopy("old package", MakeInfo(11, 11, "old"));
    // The first 150000 of the 300000 served bytes. Since they are a true prefix, appending the
    // rest after a 206 gives the whole package, while appending a full 200 answer to them would
    // not; the comparison with m_served at the end catches such a mix-up.
    GW::Test::WriteFile(LocalPackage() + ".download", m_served.substr(0, m_served.size() / 2));
    if (c.infoBesideIt) {
        const DownloadInfo info = c.sameInfo ? m_servedInfo : MakeInfo(11, 300000, "other");
        // "Info" holds the info's JSON as a string inside the outer document, not as a nested
        // object. The made-up validator "0-0" does not match the ETag nginx gives the file, so
        // If-Range fails and nginx sends the file whole.
        nlohmann::json leftover = {{"Info", info.ToJson()},
                                   {"Validator", c.sameValidator ? etag : "\"0-0\""}};
        GW::Test::WriteFile(LocalPackage() + ".download.json", leftover.dump());
    }
    auto download = m_manager->Download(CATEGORY, PACKAGE);
    ASSERT_TRUE(WaitDone(download));
    ExpectEnded(download, true);
    EXPECT_TRUE(GW::Test::ReadFile(LocalPackage()) == m_served);
    EXPECT_EQ(CategoryFiles(), (std::vector<std::string>{"content.gw", "content.json"}));
    // Three requests are expected: the HEAD from ServedETag, then the info, then the package.
    // Index 2 is therefore the package request, and its status tells whether nginx sent the rest
    // or the whole file.
    auto log = m_nginx->WaitForRequests(3);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2], "GET /prod/12/AppData/content.gw " + c.answer + " -");
    EXPECT_TRUE(m_log.Errors.empty()) << m_log.Errors[0];
}

// Resuming needs all three: the same info, the same validator, and the file that records them. In
// OfAnotherVersion the validator still matches, so the 200 shows that the manager itself gave up
// the leftover because its info differs; in FileChangedOnTheServer it is nginx that declines to
// continue.
INSTANTIATE_TEST_SUITE_P(Leftovers, NginxResumeTest,
                         ::testing::Values(ResumeCase{"SameFile", true, true, true, "206"},
                                           ResumeCase{"FileChangedOnTheServer", true, false, true,
                                                      "200"},
                                           ResumeCase{"OfAnotherVersion", false, true, true, "200"},
                                           ResumeCase{"WithoutItsInfo", true, true, false, "200"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(NginxDownloadTest, UpdateCheckRemovesALeftoverOfAnotherVersion) {
    // The installed copy is the served one, so no download will follow that could clean up. The
    // check itself has to remove the half file and the info beside it, which belong to build 11
    // while the server offers 12.
    PutLocalCopy(m_served, m_servedInfo);
    GW::Test::WriteFile(LocalPackage() + ".download", "an older half");
    GW::Test::WriteFile(
        LocalPackage() + ".download.json",
        nlohmann::json{{"Info", MakeInfo(11, 300000, "x").ToJson()}, {"Validator", "\"1-2\""}}
            .dump());
    auto context = std::make_shared<CheckDownloadUpdateContext>();
    ASSERT_TRUE(RunCheck(context));
    EXPECT_FALSE(context->IsUpdateAvailable);
    EXPECT_EQ(CategoryFiles(), (std::vector<std::string>{"content.gw", "content.json"}));
}

// ---- [faults] ----

constexpr const char* INFO_PATH = "/prod/12/AppData/content.json";
constexpr const char* PACKAGE_PATH = "/prod/12/AppData/content.gw";

// Fixture for servers that misbehave: it starts with an old copy installed, serves the info and
// package from handlers inside the test process, and lets a test assert that a failed download
// changed nothing on disk. The default handlers count their requests, so a test can also show that
// one was never made. The stall limit is cut to half a second to keep the tests with silent
// servers short.
class FaultDownloadTest : public DownloadTestBase {
protected:
    void SetUp() override {
        DownloadTestBase::SetUp();
        PutLocalCopy(m_oldPackage, m_oldInfo);
        ContentDownloadManger::SetStallSecondsSource([] { return 0.5; });
    }

    void StartServer() {
        ASSERT_TRUE(m_server.Start());
        UseServer(m_server.Url("/prod/12/"));
    }

    void ServeInfo(const DownloadInfo& info) {
        // The JSON text is built once and moved into the handler as its own copy, so the info
        // passed in may be a temporary.
        m_server.Routes().Get(
            INFO_PATH, [this, json = ServedInfoJson(info)](const auto&, httplib::Response& res) {
                ++m_infoRequests;
                res.set_content(json, "application/json");
            });
    }

    void ServePackage(std::string bytes) {
        m_server.Routes().Get(PACKAGE_PATH, [this, bytes](const auto&, httplib::Response& res) {
            ++m_packageRequests;
            res.set_content(bytes, "application/octet-stream");
        });
    }

    // The folder listing is compared besides the two contents, so a failed download that left its
    // temporary file or resume data behind is caught as well.
    void ExpectOldCopyUntouched() {
        EXPECT_EQ(GW::Test::ReadFile(LocalPackage()), m_oldPackage);
        EXPECT_EQ(GW::Test::ReadFile(LocalInfo()), m_oldInfo.ToJson());
        EXPECT_EQ(CategoryFiles(), (std::vector<std::string>{"content.gw", "content.json"}));
    }

    // First line of the error the manager logs for a failed transfer; the reason follows directly
    // after the line break. The server's URL is part of it, so it is asked for after
    // StartServer().
    std::string DownloadError(const std::string& path) const {
        return "Couldn't downlaod file [" + m_server.Url(path) + "]\n";
    }

    const std::string m_oldPackage = "old package";
    const DownloadInfo m_oldInfo = MakeInfo(11, 11, "old");
    GW::Test::LocalHttpServer m_server;
    // Atomic because handlers raise them on the server's threads while the test reads them on its
    // own.
    std::atomic<int> m_infoRequests{0}, m_packageRequests{0};
};

// The two functions install the route for the info and for the package; where one is null the test
// installs a normal answer, so a case breaks one step and leaves the other alone. errorPath names
// the request that the logged error must mention.
struct FaultCase {
    std::string name;
    std::function<void(httplib::Server&, GW::Test::LocalHttpServer&)>
        info;  // null: a valid info file
    std::function<void(httplib::Server&, GW::Test::LocalHttpServer&)> package;  // null: the package
    std::string errorPath;  // "": the parse line instead of a download error
    std::string errorText;  // "": any text
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class FaultCaseTest : public FaultDownloadTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultCaseTest, EndsFailedAndLeavesTheOldCopy) {
    const auto& c = GetParam();
    if (c.info)
        c.info(m_server.Routes(), m_server);
    else
        ServeInfo(MakeInfo(12, 2000, "new"));
    if (c.package)
        c.package(m_server.Routes(), m_server);
    else
        ServePackage(PackageBytes(2000, 4));
    StartServer();

    auto download = m_manager->Download(CATEGORY, PACKAGE);
    ASSERT_TRUE(WaitDone(download));
    ExpectEnded(download, false);
    ExpectOldCopyUntouched();
    // One failure gives one log entry, not one for each step that could not go on. The text after
    // the prefix is compared in full where the case knows it, and otherwise merely has to be
    // there.
    ASSERT_EQ(m_log.Errors.size(), 1u);
    std::string prefix =
        c.errorPath.empty() ? "Couldn't parse downlaod info file!\n" : DownloadError(c.errorPath);
    EXPECT_EQ(m_log.Errors[0].substr(0, prefix.size()), prefix) << m_log.Errors[0];
    if (c.errorText.empty())
        EXPECT_GT(m_log.Errors[0].size(), prefix.size());
    else
        EXPECT_EQ(m_log.Errors[0], prefix + c.errorText);
    // A failed transfer must also be gone from the client. This matters for the stall cases, where
    // the server still holds its side of the connection open.
    EXPECT_EQ(m_world.Runtime().Get<Engine::HttpClient>().ActiveCount(), 0u);
}

// Works in stages: Status(404) returns a function that takes a path, and that one returns the
// installer a FaultCase stores. Status and path are captured by value at each stage, because the
// installer runs when the test does, long after the case table was written.
auto Status(int status) {
    return [status](const std::string& path) {
        return [path, status](httplib::Server& s, GW::Test::LocalHttpServer&) {
            s.Get(path, [status](const auto&, httplib::Response& res) {
                res.status = status;
                res.set_content("<html>error</html>", "text/html");
            });
        };
    };
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FaultCaseTest,
    ::testing::Values(
        FaultCase{"InfoNotFound", Status(404)(INFO_PATH), nullptr, INFO_PATH,
                  "The requested URL returned error: 404"},
        FaultCase{"InfoServerError", Status(500)(INFO_PATH), nullptr, INFO_PATH,
                  "The requested URL returned error: 500"},
        FaultCase{"InfoIsAnHtmlPage",
                  [](httplib::Server& s, GW::Test::LocalHttpServer&) {
                      // The page is sent with status 200, so the transfer itself succeeds and the
                      // failure shows up when the text is parsed. That is why this case leaves
                      // errorPath empty and expects the parse message.
                      s.Get(INFO_PATH, [](const auto&, httplib::Response& res) {
                          res.set_content("<html><body>Welcome</body></html>", "text/html");
                      });
                  },
                  nullptr, "", ""},
        FaultCase{"InfoNeverAnswers",
                  [](httplib::Server& s, GW::Test::LocalHttpServer& server) {
                      // Not even a header is sent while the server runs, so this covers a stall
                      // before the first byte; PackageStalls below covers one in the middle of a
                      // body.
                      s.Get(INFO_PATH,
                            [&server](const auto&, httplib::Response&) { server.WaitForStop(); });
                  },
                  nullptr, INFO_PATH, "Transfer stalled: no data received for 0.5 seconds"},
        FaultCase{"PackageNotFound", nullptr, Status(404)(PACKAGE_PATH), PACKAGE_PATH,
                  "The requested URL returned error: 404"},
        FaultCase{"PackageServerError", nullptr, Status(500)(PACKAGE_PATH), PACKAGE_PATH,
                  "The requested URL returned error: 500"},
        FaultCase{"PackageDroppedHalfway", nullptr,
                  [](httplib::Server& s, GW::Test::LocalHttpServer&) {
                      s.Get(PACKAGE_PATH, [](const auto&, httplib::Response& res) {
                          // The header announces 2000 bytes. The first call, at offset 0, writes
                          // 1000 of them, and the next, at offset 1000, returns false, which ends
                          // the connection. The client is left with a body shorter than its
                          // announced length.
                          res.set_content_provider(
                              2000, "application/octet-stream",
                              [](size_t offset, size_t, httplib::DataSink& sink) {
                                  if (offset > 0)
                                      return false;  // closes the connection
                                  std::string half = PackageBytes(1000, 4);
                                  return sink.write(half.data(), half.size());
                              });
                      });
                  },
                  PACKAGE_PATH, ""},
        FaultCase{"PackageStalls", nullptr,
                  [](httplib::Server& s, GW::Test::LocalHttpServer& server) {
                      s.Get(PACKAGE_PATH, [&server](const auto&, httplib::Response& res) {
                          res.set_content_provider(
                              2000, "application/octet-stream",
                              [&server](size_t offset, size_t, httplib::DataSink& sink) {
                                  // After ten bytes the connection stays open but silent. The
                                  // expected message shows that the limit applies to the pause
                                  // between data and is not switched off once a transfer has
                                  // begun.
                                  if (offset > 0) {
                                      server.WaitForStop();
                                      return false;
                                  }
                                  return sink.write("0123456789", 10);
                              });
                      });
                  },
                  PACKAGE_PATH, "Transfer stalled: no data received for 0.5 seconds"}),
    [](const auto& info) { return info.param.name; });

TEST_F(FaultDownloadTest, FailedInfoFetchNeverRequestsThePackage) {
    // The package route is installed and would answer, so a count of 0 means that the manager
    // stopped after the failed info request, not that the package could not be reached.
    Status(404)(INFO_PATH)(m_server.Routes(), m_server);
    ServePackage("new");
    StartServer();
    auto download = m_manager->Download(CATEGORY, PACKAGE);
    ASSERT_TRUE(WaitDone(download));
    EXPECT_FALSE(download->IsSuccessful);
    EXPECT_EQ(m_packageRequests, 0);
}

TEST_F(FaultDownloadTest, PackageThatCannotBeWrittenEndsFailedBesideTheOldCopy) {
    ServeInfo(MakeInfo(12, 2000, "new"));
    ServePackage(PackageBytes(2000, 4));
    StartServer();
    // A folder in the way of the temporary file the body streams into, not empty, so it is not
    // cleared away as an old leftover.
    fs::create_directory(LocalPackage() + ".download");
    GW::Test::WriteFile(LocalPackage() + ".download/in the way", "x");
    auto download = m_manager->Download(CATEGORY, PACKAGE);
    ASSERT_TRUE(WaitDone(download));
    ExpectEnded(download, false);
    // ExpectOldCopyUntouched() does not fit here, since the folder standing in the way is still
    // listed in the category folder; package and info are compared one by one instead.
    EXPECT_EQ(GW::Test::ReadFile(LocalPackage()), m_oldPackage);
    EXPECT_EQ(GW::Test::ReadFile(LocalInfo()), m_oldInfo.ToJson());
    ASSERT_EQ(m_log.Errors.size(), 1u);
    EXPECT_NE(m_log.Errors[0].find(LocalPackage() + ".download"), std::string::npos)
        << m_log.Errors[0];
}

TEST_F(FaultDownloadTest, CategoryFolderThatCannotBeCreatedEndsFailed) {
    // Removes the content folder with the old copy in it and puts a plain file of the same name in
    // its place, so creating the category folder below it must fail. GetContentPath() ends with a
    // separator, which is cut off to get the file's name.
    fs::remove_all(ContentDownloadManger::GetContentPath());
    GW::Test::WriteFile(ContentDownloadManger::GetContentPath().substr(
                            0, ContentDownloadManger::GetContentPath().size() - 1),
                        "a file where the folder belongs");
    ServeInfo(MakeInfo(12, 3, "new"));
    ServePackage("new");
    StartServer();
    auto download = m_manager->Download(CATEGORY, PACKAGE);
    ASSERT_TRUE(WaitDone(download));
    ExpectEnded(download, false);
    EXPECT_EQ(m_log.Errors.size(), 1u);
}

// A body that is not the package its info describes never replaces the old one.
struct VerifyCase {
    std::string name;
    int64_t servedSize;
    std::string body;
    std::string servedSha1;  // "<body>": the SHA-1 of the body
    std::string error;       // "": the download succeeds
    friend void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }
};

class VerifyDownloadTest : public FaultDownloadTest,
                           public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(VerifyDownloadTest, OnlyTheAnnouncedSizeAndSha1ReplaceThePackage) {
    const auto& c = GetParam();
    const std::string sha1 = c.servedSha1 == "<body>" ? Sha1Hex(c.body) : c.servedSha1;
    ServeInfo(MakeInfo(12, c.servedSize, sha1));
    ServePackage(c.body);
    StartServer();
    auto download = m_manager->Download(CATEGORY, PACKAGE);
    ASSERT_TRUE(WaitDone(download));
    // The case's error text doubles as the expected outcome: empty means that the download
    // succeeds. On success the log must be empty too, and on failure the old copy must be intact
    // with the one error matching completely.
    ExpectEnded(download, c.error.empty());
    if (c.error.empty()) {
        EXPECT_TRUE(GW::Test::ReadFile(LocalPackage()) == c.body);
        EXPECT_TRUE(ContentDownloadManger::CheckIfDownloadExists(CATEGORY, PACKAGE));
        EXPECT_TRUE(m_log.Errors.empty());
        return;
    }
    ExpectOldCopyUntouched();
    ASSERT_EQ(m_log.Errors.size(), 1u);
    EXPECT_EQ(m_log.Errors[0], DownloadError(PACKAGE_PATH) + c.error);
}

const std::string BODY = PackageBytes(20, 5);

// Meant for ASCII such as hex digests: toupper has no defined result for the negative values a
// plain char can hold, so do not use it on package bytes.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), ::toupper);
    return text;
}

// The size is a limit during the transfer and an exact demand after it: 20 bytes against 5 are cut
// off on the way, 20 against 5000 are found too short at the end. The SHA-1 is compared without
// regard to case, and an empty one skips that comparison. In the last case the lengths agree and
// the seeds 5 and 6 differ, so nothing but the digest can tell.
INSTANTIATE_TEST_SUITE_P(
    Bodies, VerifyDownloadTest,
    ::testing::Values(
        VerifyCase{"Matches", 20, BODY, "<body>", ""},
        VerifyCase{"Sha1InCapitals", 20, BODY, Upper(Sha1Hex(BODY)), ""},
        VerifyCase{"NoSha1IsCheckedBySizeAlone", 20, BODY, "", ""},
        // Aborted at the first byte past the size.
        VerifyCase{"LongerThanItsSize", 5, BODY, "<body>",
                   "The response is larger than the 5 bytes allowed"},
        // Refused before any transfer: an empty file is no package.
        VerifyCase{"SizeZero", 0, BODY, "<body>", "size 0: an empty file is no package"},
        VerifyCase{"ShorterThanItsSize", 5000, BODY, "<body>", "size 20 differs from 5000"},
        VerifyCase{"EmptyBody", 20, "", "<body>", "size 0 differs from 20"},
        VerifyCase{"SameLengthOtherBytes", 20, BODY, Sha1Hex(PackageBytes(20, 6)),
                   "SHA-1 " + Sha1Hex(BODY) + " differs from " + Sha1Hex(PackageBytes(20, 6))}),
    [](const auto& info) { return info.param.name; });

// The gzip form of bytes, as an object store keeps a file uploaded with Content-Encoding: gzip.
std::string Gzip(const std::string& bytes) {
    // Zeroing the struct selects zlib's default allocators. In the window argument 15 is the
    // largest window, and adding 16 makes zlib write a gzip header and trailer instead of its own
    // format, which is what Content-Encoding: gzip calls for.
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY),
              Z_OK);
    // deflateBound gives the worst-case size for these settings, so a single deflate call with
    // Z_FINISH is enough and must return Z_STREAM_END. The string is cut to the bytes really
    // written afterwards. The const_cast is there because next_in is not const by default; zlib
    // only reads the input.
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Files served with a content encoding: what curl decodes arrives as the file; an info file that
// still does not parse says how it was sent.
TEST_F(FaultDownloadTest, FilesSentWithAContentEncodingArriveDecoded) {
    const std::string package = PackageBytes(3000, 8);
    // Size and SHA-1 describe the 3000 decoded bytes, not the gzip data on the wire. The download
    // can pass its checks only if both are applied after decoding.
    const std::string info = ServedInfoJson(MakeInfo(12, 3000, Sha1Hex(package)));
    m_server.Routes().Get(INFO_PATH, [info](const auto&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        // Not a type cpp-httplib would compress once more on its own.
        res.set_content(Gzip(info), "application/octet-stream");
    });
    m_server.Routes().Get(PACKAGE_PATH, [package](const auto&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(Gzip(package), "application/octet-stream");
    });
    StartServer();
    auto download = m_manager->Download(CATEGORY, PACKAGE);
    ASSERT_TRUE(WaitDone(download));
    ExpectEnded(download, true);
    EXPECT_TRUE(GW::Test::ReadFile(LocalPackage()) == package);
    EXPECT_EQ(GW::Test::ReadFile(LocalInfo()), MakeInfo(12, 3000, Sha1Hex(package)).ToJson());
    EXPECT_TRUE(m_log.Errors.empty()) << m_log.Errors[0];
}

TEST_F(FaultDownloadTest, AnInfoFileThatStillDoesNotParseNamesItsEncoding) {
    // Compressed twice but labelled once, as when a gzip file is uploaded with gzip encoding.
    const std::string info = ServedInfoJson(MakeInfo(12, 20, "new"));
    m_server.Routes().Get(INFO_PATH, [info](const auto&, httplib::Response& res) {
        // The client undoes the one encoding the header names and is left with gzip data, which is
        // not JSON. The error begins with the usual parse line and ends with the hint about the
        // encoding; the parser's own words in between are not compared.
        res.set_header("Content-Encoding", "gzip");
        res.set_content(Gzip(Gzip(info)), "application/octet-stream");
    });
    ServePackage(PackageBytes(20, 4));
    StartServer();
    auto download = m_manager->Download(CATEGORY, PACKAGE);
    ASSERT_TRUE(WaitDone(download));
    ExpectEnded(download, false);
    ExpectOldCopyUntouched();
    EXPECT_EQ(m_packageRequests, 0);
    ASSERT_EQ(m_log.Errors.size(), 1u);
    const std::string& error = m_log.Errors[0];
    EXPECT_TRUE(error.starts_with("Couldn't parse downlaod info file!\n")) << error;
    EXPECT_TRUE(
        error.ends_with("\n(sent with Content-Encoding: gzip; store info files without a "
                        "content encoding)"))
        << error;
}

// ---- [cancel] ----

class GatedDownloadTest : public FaultDownloadTest {
protected:
    // Serves the first ten bytes of twenty, then waits for the gate.
    void ServeGatedPackage(int64_t servedSize) {
        // Raised from the 0.5 seconds set in SetUp, since a transfer held at the gate would
        // otherwise end as stalled before the test has looked at it.
        ContentDownloadManger::SetStallSecondsSource([] { return 20.0; });
        // The SHA-1 belongs to the full twenty bytes whatever size is announced, so a servedSize
        // other than 20 makes the size the one thing that is wrong.
        ServeInfo(MakeInfo(12, servedSize, Sha1Hex("0123456789abcdefghij")));
        m_server.Routes().Get(PACKAGE_PATH, [this](const auto&, httplib::Response& res) {
            ++m_packageRequests;
            res.set_header("ETag", "\"twenty\"");
            res.set_content_provider(20, "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The first call sends ten bytes, which brings the count
                                         // to a known value; the second, at offset 10, blocks on a
                                         // server thread until the test opens the gate. The ETag
                                         // set above gives the manager a validator to store for a
                                         // later resume.
                                         if (offset == 0)
                                             return sink.write("0123456789", 10);
                                         m_gate.Wait();
                                         return sink.write("abcdefghij", 10);
                                     });
        });
        StartServer();
    }

    // The count cannot run past 10 while the gate is closed, so testing for equality works. IsDone
    // is part of the condition so that an early failure ends the wait at once; callers then assert
    // that the download is still running.
    bool WaitForFirstBytes(const std::shared_ptr<DownloadResult>& download) {
        return m_world.RealFramesUntil(
            [&] { return download->DownloadBytes == 10 || download->IsDone; });
    }

    void TearDown() override {
        // Handlers wait on the gate: release and join them before the gate goes away.
        m_gate.Open();
        m_server.Stop();
        FaultDownloadTest::TearDown();
    }

    // As a member of the derived class it is destroyed before m_server in the base, while handlers
    // may still use it. That is why TearDown stops the server explicitly instead of leaving it to
    // the destructors.
    Gate m_gate;
};

struct ProgressCase {
    std::string name;
    int64_t servedSize;
    double progress;
    friend void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }
};

class ProgressTest : public GatedDownloadTest,
                     public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressTest, ProgressIsBytesSoFarOverServedSize) {
    ServeGatedPackage(GetParam().servedSize);
    auto download = m_manager->Download(CATEGORY, PACKAGE);
    ASSERT_TRUE(WaitForFirstBytes(download));
    ASSERT_FALSE(download->IsDone);
    EXPECT_NE(download->Request, nullptr);
    EXPECT_EQ(download->BytesToDownload, static_cast<uint64_t>(GetParam().servedSize));
    // Ten bytes have arrived: 10 / 20 is 0.5 and 10 / 40 is 0.25. Both are exact in binary, so
    // comparing doubles for equality works here; a case with another ratio might need a tolerance.
    EXPECT_EQ(download->Progress, GetParam().progress);
    EXPECT_EQ(GW::Test::ReadFile(LocalPackage()), m_oldPackage)
        << "the package path never holds a partial file";
    // Should the app stop now, the next start can resume: beside the partial file are the info
    // and the validator it is being fetched under.
    const auto leftover = nlohmann::json::parse(
        GW::Test::ReadFile(LocalPackage() + ".download.json"), nullptr, false);
    ASSERT_TRUE(leftover.is_object());
    EXPECT_EQ(leftover["Info"],
              MakeInfo(12, GetParam().servedSize, Sha1Hex("0123456789abcdefghij")).ToJson());
    EXPECT_EQ(leftover["Validator"], "\"twenty\"");
    m_gate.Open();
    ASSERT_TRUE(WaitDone(download));
    // Twenty bytes are the package only when the info says twenty.
    EXPECT_EQ(download->IsSuccessful, GetParam().servedSize == 20);
    EXPECT_EQ(GW::Test::ReadFile(LocalPackage()),
              GetParam().servedSize == 20 ? "0123456789abcdefghij" : m_oldPackage);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProgressTest,
                         ::testing::Values(ProgressCase{"Half", 20, 0.5},
                                           ProgressCase{"SizeLargerThanTheBody", 40, 0.25}),
                         [](const auto& info) { return info.param.name; });

TEST_F(GatedDownloadTest, CancelMidTransferEndsFailedAndRemovesTheLocalCopy) {
    ServeGatedPackage(20);
    auto download = m_manager->Download(CATEGORY, PACKAGE);
    ASSERT_TRUE(WaitForFirstBytes(download));
    ASSERT_FALSE(download->IsDone);
    // Keeps the request alive past the cancellation, as the record drops its own pointer and
    // ExpectEnded demands that it is null.
    auto request = download->Request;

    // No frame runs between this call and the checks, so cancelling has to do its work at once:
    // end the record, abort the request and delete the files. Unlike a failed download, a
    // cancelled one also removes the copy that was installed before.
    m_manager->CancelDownloadInProgress(CATEGORY, PACKAGE);
    ExpectEnded(download, false);
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->Error(), "aborted");
    EXPECT_EQ(m_world.Runtime().Get<Engine::HttpClient>().ActiveCount(), 0u);
    EXPECT_TRUE(CategoryFiles().empty()) << "old package, old info and the partial body are gone";

    m_gate.Open();
    // The condition is never true, so this simply runs frames for 0.3 seconds, giving the rest of
    // the body, now released, a chance to arrive and wrongly bring a file back.
    m_world.RealFramesUntil([] { return false; }, 0.3);
    EXPECT_TRUE(CategoryFiles().empty());
    EXPECT_FALSE(download->IsSuccessful);
    EXPECT_TRUE(m_log.Errors.empty()) << "a cancellation is no error";
}

TEST_F(GatedDownloadTest, CancelWhileTheInfoFileIsFetchedDropsItsResult) {
    m_server.Routes().Get(INFO_PATH, [this](const auto&, httplib::Response& res) {
        ++m_infoRequests;
        m_gate.Wait();
        res.set_content(ServedInfoJson(MakeInfo(12, 3, "new")), "application/json");
    });
    ServePackage("new");
    StartServer();
    auto download = m_manager->Download(CATEGORY, PACKAGE);
    ASSERT_TRUE(m_world.RealFramesUntil([&] { return m_infoRequests == 1; }));
    // The record's Request is still null while the info file is being fetched; ProgressTest sees
    // it set during the package transfer. Cancelling therefore has to work without a request on
    // the record.
    EXPECT_EQ(download->Request, nullptr);

    m_manager->CancelDownloadInProgress(CATEGORY, PACKAGE);
    ExpectEnded(download, false);
    m_gate.Open();
    // Lets the info request come to its end in the client, then runs three more frames so that any
    // step waiting for its result would get its turn. A package request or a new file after that
    // would mean the cancelled download had carried on.
    m_world.RealFramesUntil(
        [&] { return m_world.Runtime().Get<Engine::HttpClient>().ActiveCount() == 0; }, 5);
    m_world.Frames(3);
    EXPECT_EQ(m_packageRequests, 0);
    EXPECT_TRUE(CategoryFiles().empty());
}

TEST_F(GatedDownloadTest, CancelWithoutADownloadTouchesNothing) {
    StartServer();
    // The deletion seen in the tests above belongs to cancelling a running download. With none
    // under this key, the installed copy stays.
    m_manager->CancelDownloadInProgress(CATEGORY, PACKAGE);
    ExpectOldCopyUntouched();
}

TEST_F(GatedDownloadTest, DownloadAfterACancelIsANewRecord) {
    ServeGatedPackage(20);
    auto first = m_manager->Download(CATEGORY, PACKAGE);
    // Cancelled before a single frame has run, and the same key is then used again at once. The
    // gate is opened before the second call so that its transfer runs through; the first record
    // must stay ended and not be revived.
    m_manager->CancelDownloadInProgress(CATEGORY, PACKAGE);
    m_gate.Open();
    auto second = m_manager->Download(CATEGORY, PACKAGE);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->IsDone);
    ASSERT_TRUE(WaitDone(second));
    EXPECT_TRUE(second->IsSuccessful);
    EXPECT_EQ(GW::Test::ReadFile(LocalPackage()), "0123456789abcdefghij");
}

TEST_F(GatedDownloadTest, DownloadsOfOtherKeysRunSideBySide) {
    ServeGatedPackage(20);
    // The second package gets plain routes that do not touch the gate. Its download can therefore
    // finish while the first is held after ten bytes, which shows that downloads with different
    // keys do not wait for each other.
    m_server.Routes().Get(
        "/prod/12/AppData/applocalization.json", [](const auto&, httplib::Response& res) {
            res.set_content(ServedInfoJson(MakeInfo(12, 4, Sha1Hex("locs"))), "application/json");
        });
    m_server.Routes().Get("/prod/12/AppData/applocalization.gw",
                          [](const auto&, httplib::Response& res) {
                              res.set_content("locs", "application/octet-stream");
                          });
    auto content = m_manager->Download(CATEGORY, PACKAGE);
    auto localization = m_manager->Download(CATEGORY, "applocalization.gw");
    EXPECT_NE(content, localization);
    ASSERT_TRUE(WaitDone(localization));
    EXPECT_TRUE(localization->IsSuccessful);
    EXPECT_FALSE(content->IsDone) << "still held at the gate";
    EXPECT_TRUE(ContentDownloadManger::CheckIfDownloadExists(CATEGORY, "applocalization.gw"));
    m_gate.Open();
    ASSERT_TRUE(WaitDone(content));
    EXPECT_TRUE(content->IsSuccessful);
}

}  // namespace

namespace {

// Without a source set, the build folder comes from the settings service: the remote
// configuration's content folder and content build.
TEST_F(NginxDownloadTest, BuildFolderComesFromTheRemoteConfiguration) {
    // An empty function removes the source that SetUp installed; otherwise the manager would keep
    // using it and the settings would never be asked.
    ContentDownloadManger::SetBuildContentFolderUrlSource({});
    // The folder "/prod/" and the build 12 have to be joined to "/prod/12/", which the two logged
    // package and info requests confirm.
    GW::Test::WriteFile(m_tree / "remote.json", R"({"entries":{"content_folder_url":")" +
                                                    m_nginx->Url("/prod/") +
                                                    R"(","content_build":12}})");
    GW::ScopedBuildSettings settings(R"({"remote_config_url":")" + m_nginx->Url("/remote.json") +
                                     R"("})");
    ASSERT_TRUE(settings.Ok()) << settings.Error();
    m_world.Runtime().CreateObject("AppSettings")->AddComponent<GW::AppSettings>();
    // The configuration must have arrived before the download starts, because the build folder is
    // taken from it. Its own request is the first entry of the log, so info and package are found
    // at 1 and 2.
    auto task = m_world.Runtime().Find<GW::AppSettings>()->InitializeRemoteConfig();
    ASSERT_TRUE(m_world.RealFramesUntil([&] { return task.IsDone(); }));
    ASSERT_TRUE(task.IsCompleted());

    auto download = m_manager->Download(CATEGORY, PACKAGE);
    ASSERT_TRUE(WaitDone(download));
    EXPECT_TRUE(download->IsSuccessful);
    auto log = m_nginx->WaitForRequests(3);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "GET /prod/12/AppData/content.json 200 no-cache");
    EXPECT_EQ(log[2], "GET /prod/12/AppData/content.gw 200 -");
}

}  // namespace

namespace {

TEST_F(FaultDownloadTest, StallLimitComesFromTheBuildSettings) {
    ContentDownloadManger::SetStallSecondsSource({});
    // 0.25 differs from the 0.5 of SetUp, so the number in the logged message proves which source
    // was used. The object lives to the end of the test and so covers the whole download.
    GW::ScopedBuildSettings settings(R"({"download_stall_seconds":0.25})");
    ASSERT_TRUE(settings.Ok()) << settings.Error();
    m_server.Routes().Get(INFO_PATH,
                          [this](const auto&, httplib::Response&) { m_server.WaitForStop(); });
    StartServer();
    auto download = m_manager->Download(CATEGORY, PACKAGE);
    ASSERT_TRUE(WaitDone(download));
    EXPECT_FALSE(download->IsSuccessful);
    ASSERT_EQ(m_log.Errors.size(), 1u);
    EXPECT_EQ(m_log.Errors[0],
              DownloadError(INFO_PATH) + "Transfer stalled: no data received for 0.25 seconds");
    ExpectOldCopyUntouched();
}

}  // namespace

namespace {

// The whole path on a tree made by the content tool: publish, serve, check, download, check again.
TEST_F(DownloadTestBase, PublishedTreeDownloadsBothPackages) {
    const fs::path gwpack = fs::path(GW_BINARY_DIR) / "tools/gwpack/gwpack";
    if (!fs::exists(gwpack))
        GTEST_SKIP() << "gwpack was not built";
    GW::Test::TempDir tree;
    // The single quotes keep paths with spaces in one piece for the shell. Only standard output is
    // discarded, so the tool's error messages still appear in the test log.
    std::string command = "'" + gwpack.string() +
                          "' publish '" GW_SOURCE_DIR "/assets/content' --build 12 -o '" +
                          tree.Path().string() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    GW::Test::NginxServer nginx(tree.Path());
    ASSERT_TRUE(nginx.Start()) << nginx.Error();
    UseServer(nginx.Url("/prod/12/"));

    for (const std::string name : {"applocalization.gw", "content.gw"}) {
        SCOPED_TRACE(name);
        auto context = std::make_shared<CheckDownloadUpdateContext>();
        // RunCheck is tied to PACKAGE, so the check is started and stepped here with the name of
        // the current package.
        Engine::Routine check = m_manager->CheckForDownloadUpdate(context, CATEGORY, name);
        ASSERT_TRUE(
            m_world.RealFramesUntil([&] { return check.Step(m_world.Runtime().TimeNanos()); }));
        EXPECT_TRUE(context->IsUpdateAvailable);

        auto download = m_manager->Download(CATEGORY, name);
        ASSERT_TRUE(WaitDone(download));
        EXPECT_TRUE(download->IsSuccessful);
        const fs::path served = tree / "prod/12/AppData";
        std::string base = ContentDownloadManger::RemoveUrlExtension(name);
        EXPECT_TRUE(GW::Test::ReadFile(ContentDownloadManger::PrepareFilePath(CATEGORY, name)) ==
                    GW::Test::ReadFile(served / name));
        // The served info is parsed and written out again before comparing, since the manager
        // stores its own compact form and the tool may lay out the file differently.
        auto servedInfo = DownloadInfo::FromJson(GW::Test::ReadFile(served / (base + ".json")));
        ASSERT_TRUE(servedInfo);
        EXPECT_EQ(GW::Test::ReadFile(ContentDownloadManger::PrepareInfoFilePath(CATEGORY, name)),
                  servedInfo->ToJson());
        EXPECT_TRUE(ContentDownloadManger::CheckIfDownloadExists(CATEGORY, name));

        auto again = std::make_shared<CheckDownloadUpdateContext>();
        Engine::Routine recheck = m_manager->CheckForDownloadUpdate(again, CATEGORY, name);
        ASSERT_TRUE(
            m_world.RealFramesUntil([&] { return recheck.Step(m_world.Runtime().TimeNanos()); }));
        EXPECT_FALSE(again->IsUpdateAvailable);
    }
    // Three requests for each of the two packages: the first check needs none because no local
    // copy exists, the download fetches info and package, and the second check fetches the info
    // once more.
    EXPECT_EQ(nginx.WaitForRequests(6).size(), 6u);
    EXPECT_TRUE(m_log.Errors.empty());
}

}  // namespace
