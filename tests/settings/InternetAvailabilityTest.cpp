/*
 * Runs the availability service against local web servers and checks when each of its two results
 * appears and changes. A cycle asks the maker's site first and the public site once that check has
 * ended, then pauses for the interval. Quillwave() holds the result for maker_site_url and
 * Google() the one for public_site_url. Each test makes its sites first, then the settings with
 * their addresses, then the Checker, so that they are torn down in the reverse order and the
 * service never outlives what it asks.
 */
#include "settings/InternetAvailability.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/BuildSettings.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

namespace {

using GW::InternetAvailability;

// Slow is a 200 that comes after 800 ms, well within the request time-out; Never holds the answer
// until after the client has given up.
enum class Answer { Ok, NoContent, NotFound, ServerError, Slow, Never };

// A web site root whose answer the test chooses, and changes while the app runs.
class Site {
public:
    explicit Site(Answer answer) : m_answer(answer) {
        // The handler runs on a server thread and reads the current answer for each request, so
        // Set takes effect from the next request on. The route is in place before Start.
        m_server.Routes().Get("/", [this](const httplib::Request&, httplib::Response& res) {
            // Counted before the answer is chosen, so a request shows up in Requests() even while
            // its answer is held back.
            m_server.RecordRequest();
            switch (m_answer.load()) {
                case Answer::Ok:
                    res.status = 200;
                    break;
                case Answer::NoContent:
                    res.status = 204;
                    break;
                case Answer::NotFound:
                    res.status = 404;
                    break;
                case Answer::ServerError:
                    res.status = 500;
                    break;
                case Answer::Slow:
                    std::this_thread::sleep_for(std::chrono::milliseconds(800));
                    res.status = 200;
                    break;
                case Answer::Never:
                    m_server.WaitForStop(30);
                    res.status = 200;
                    break;
            }
        });
        EXPECT_TRUE(m_server.Start());
    }
    void Set(Answer answer) { m_answer = answer; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_server.Port()); }
    int Requests() const { return m_server.RequestCount(); }

private:
    // Atomic because the test thread writes it while a server thread reads it. Declared before the
    // server, so it is destroyed after the server whose handler uses it.
    std::atomic<Answer> m_answer;
    GW::Test::LocalHttpServer m_server;
};

// The addresses are pasted in without JSON escaping, so they must not hold quotes or backslashes.
std::string SettingsFor(const std::string& maker, const std::string& pub) {
    return R"({"maker_site_url": ")" + maker + R"(", "public_site_url": ")" + pub + R"("})";
}

// A world with the service in it. The interval is set before the first frame runs, and the default
// of 30 seconds is meant for tests that look at the first cycle.
struct Checker {
    explicit Checker(float intervalSec = 30) {
        auto* object = world.Runtime().CreateObject("InternetAvailability");
        Service = object->AddComponent<InternetAvailability>();
        Service->SetCheckIntervalSec(intervalSec);
    }
    GW::Test::World world;
    InternetAvailability* Service = nullptr;
};

// With closedPort set, the public address is a port where nothing listens, and answer plays no
// part.
struct ReachCase {
    std::string name;
    friend void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }
    Answer answer;
    bool closedPort;
    bool reachable;
};

class PublicSiteAnswerTest : public ::testing::TestWithParam<ReachCase> {};

TEST_P(PublicSiteAnswerTest, IsReachableOnlyOnStatus200) {
    Site maker(Answer::Ok);
    Site pub(GetParam().answer);
    std::string pubUrl = GetParam().closedPort
                             ? "http://127.0.0.1:" + std::to_string(GW::Test::ClosedPort())
                             : pub.Url();
    GW::ScopedBuildSettings settings(SettingsFor(maker.Url(), pubUrl));
    Checker checker;
    // The public check comes last in the cycle, so once it is in, the maker's result can be read
    // without another wait.
    ASSERT_TRUE(
        checker.world.RealFramesUntil([&] { return checker.Service->Google().IsChecked; }, 10));
    EXPECT_EQ(checker.Service->Google().IsReachable, GetParam().reachable);
    EXPECT_TRUE(checker.Service->Quillwave().IsChecked);
    EXPECT_TRUE(checker.Service->Quillwave().IsReachable);
}

// NoContent shows that the status must be exactly 200: a 204 is a success in HTTP, yet the site
// counts as not reachable.
INSTANTIATE_TEST_SUITE_P(Cases, PublicSiteAnswerTest,
                         ::testing::Values(ReachCase{"Ok", Answer::Ok, false, true},
                                           ReachCase{"SlowOk", Answer::Slow, false, true},
                                           ReachCase{"NoContent", Answer::NoContent, false, false},
                                           ReachCase{"NotFound", Answer::NotFound, false, false},
                                           ReachCase{"ServerError", Answer::ServerError, false,
                                                     false},
                                           ReachCase{"ClosedPort", Answer::Ok, true, false}),
                         [](const auto& info) { return info.param.name; });

TEST(InternetAvailabilityTest, OfflineAtLaunchBothSitesEndCheckedAndUnreachable) {
    std::string closed = "http://127.0.0.1:" + std::to_string(GW::Test::ClosedPort());
    GW::ScopedBuildSettings settings(SettingsFor(closed, closed));
    Checker checker;
    // No frame has run yet, so an unchecked site can still be told apart from one that was checked
    // and not reached.
    EXPECT_FALSE(checker.Service->Google().IsChecked);
    ASSERT_TRUE(
        checker.world.RealFramesUntil([&] { return checker.Service->Google().IsChecked; }, 10));
    EXPECT_FALSE(checker.Service->Google().IsReachable);
    EXPECT_TRUE(checker.Service->Quillwave().IsChecked);
    EXPECT_FALSE(checker.Service->Quillwave().IsReachable);
}

TEST(InternetAvailabilityTest, ThePublicSiteIsCheckedOnlyAfterTheMakersCheckEnds) {
    Site maker(Answer::Ok);
    // The 800 ms delay opens a gap between the two results, in which the test can see one without
    // the other.
    Site pub(Answer::Slow);
    GW::ScopedBuildSettings settings(SettingsFor(maker.Url(), pub.Url()));
    Checker checker;
    ASSERT_TRUE(
        checker.world.RealFramesUntil([&] { return checker.Service->Quillwave().IsChecked; }, 10));
    // The maker's result is in, but the first cycle is not over.
    EXPECT_TRUE(checker.Service->Quillwave().IsReachable);
    EXPECT_FALSE(checker.Service->Google().IsChecked);
    ASSERT_TRUE(
        checker.world.RealFramesUntil([&] { return checker.Service->Google().IsChecked; }, 10));
    EXPECT_TRUE(checker.Service->Google().IsReachable);
}

TEST(InternetAvailabilityTest, ASilentMakerSiteHoldsThePublicCheckForOneTimeOut) {
    Site maker(Answer::Never);
    Site pub(Answer::Ok);
    GW::ScopedBuildSettings settings(SettingsFor(maker.Url(), pub.Url()));
    Checker checker;
    auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        checker.world.RealFramesUntil([&] { return checker.Service->Quillwave().IsChecked; }, 10));
    // Real time, taken at the end of the maker's check. The limit of 10 in the wait bounds it from
    // above, the next line from below, with one second of tolerance.
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Bounded by the request time-out, not by the silent server's 30 seconds.
    EXPECT_GT(waited, InternetAvailability::REQUEST_TIMEOUT_SECONDS - 1);
    EXPECT_FALSE(checker.Service->Quillwave().IsReachable);
    // No request has reached the public site while the maker's check was pending, and its own
    // check still follows after the failure.
    EXPECT_EQ(pub.Requests(), 0);
    EXPECT_FALSE(checker.Service->Google().IsChecked);
    ASSERT_TRUE(
        checker.world.RealFramesUntil([&] { return checker.Service->Google().IsChecked; }, 10));
    EXPECT_TRUE(checker.Service->Google().IsReachable);
    EXPECT_EQ(pub.Requests(), 1);
}

TEST(InternetAvailabilityTest, CyclesRepeatAfterTheIntervalAndPickUpAReturningSite) {
    Site maker(Answer::Ok);
    Site pub(Answer::ServerError);
    GW::ScopedBuildSettings settings(SettingsFor(maker.Url(), pub.Url()));
    // A shorter interval of 10 seconds, so that the test can pass through several cycles.
    Checker checker(10);
    auto& world = checker.world;
    ASSERT_TRUE(world.RealFramesUntil([&] { return checker.Service->Google().IsChecked; }, 10));
    EXPECT_FALSE(checker.Service->Google().IsReachable);
    EXPECT_EQ(maker.Requests(), 1);
    EXPECT_EQ(pub.Requests(), 1);

    pub.Set(Answer::Ok);
    // The pause runs on the app's clock: 9.9 seconds of frames send nothing.
    world.Frames(297);
    // Real time for a request sent too early to reach the server and be counted. The 297 frames
    // before it are 9.9 seconds at 30 frames a second, and the one after it brings the clock to
    // about 9.93, still short of 10.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    world.Frame();
    EXPECT_EQ(maker.Requests(), 1);
    // These frames finish the pause and run the second cycle, which asks each site once more: both
    // counts go from 1 to 2.
    ASSERT_TRUE(world.RealFramesUntil([&] { return checker.Service->Google().IsReachable; }, 10));
    EXPECT_TRUE(checker.Service->Google().IsChecked);
    EXPECT_EQ(maker.Requests(), 2);
    EXPECT_EQ(pub.Requests(), 2);

    pub.Set(Answer::NotFound);
    // The third cycle meets the 404. IsReachable follows the latest answer in both directions.
    ASSERT_TRUE(world.RealFramesUntil([&] { return !checker.Service->Google().IsReachable; }, 10));
    // A failed check never takes back that the site was checked.
    EXPECT_TRUE(checker.Service->Google().IsChecked);
}

}  // namespace
