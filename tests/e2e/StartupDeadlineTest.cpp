// The real app, headless, against servers that hold the loader: it always reaches the main menu,
// by the player's choice or by the deadline, and a download it breaks off resumes next time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/LocalHttpServer.h"
#include "support/Process.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Publishes the content sources as build 3, serves them from an HTTP server inside the test
// process and runs the app against it as a child process. The two flags make the server withhold
// the configuration or stop half-way through the package. A test sets them before Launch, which
// writes the settings and the script and returns the app's status and output. Handlers log the
// Range header of each package request under the mutex, and the tests judge a start by that log,
// the output and the files left in the data folder.
class StartupDeadlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto r = GW::Test::RunProcess({GW_BINARY_DIR "/tools/gwpack/gwpack", "publish",
                                       GW_SOURCE_DIR "/assets/content", "--build", "3", "-o",
                                       (work.Path() / "www").string()});
        ASSERT_EQ(r.Status, 0) << r.Output;
        auto& routes = server.Routes();
        routes.Get("/", [](const auto&, auto& res) { res.set_content("ok", "text/plain"); });
        routes.Get("/remote-config.json", [this](const auto&, auto& res) {
            // Accepts the connection and never answers, until the test is over.
            while (holdConfig && !server.Stopping())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            nlohmann::json doc = {
                {"entries",
                 {{"content_build", "3"}, {"content_folder_url", server.Url("/prod/")}}}};
            res.set_content(doc.dump(), "application/json");
        });
        routes.Get(R"(/prod/3/AppData/(.*))",
                   [this](const httplib::Request& req, httplib::Response& res) {
                       const std::string name = req.matches[1];
                       // Shared ownership, because the content provider below runs after this
                       // handler has returned and still reads the bytes.
                       auto file = std::make_shared<std::string>(
                           GW::Test::ReadFile(work.Path() / "www/prod/3/AppData" / name));
                       if (name != "content.gw") {
                           res.set_content(*file, "application/octet-stream");
                           return;
                       }
                       {
                           // Info files and app strings returned above, so the log gets exactly
                           // one entry for each request of content.gw.
                           std::lock_guard<std::mutex> lock(mutex);
                           ranges.push_back(req.get_header_value("Range"));
                       }
                       res.set_header("ETag", "\"content-3\"");
                       // Half the package, then nothing while the trickle lasts.
                       res.set_content_provider(
                           file->size(), "application/octet-stream",
                           [this, file](size_t offset, size_t, httplib::DataSink& sink) {
                               // With 1001 bytes, half is 500: the first call writes bytes 0 to
                               // 499, the next comes with offset 500 and waits in the loop. With
                               // the flag off, one call writes everything from the offset, which
                               // for a resumed request is the first byte asked for.
                               const size_t half = file->size() / 2;
                               if (offset < half && stallHalfway)
                                   return sink.write(file->data() + offset, half - offset);
                               while (stallHalfway && !server.Stopping())
                                   std::this_thread::sleep_for(std::chrono::milliseconds(20));
                               return sink.write(file->data() + offset, file->size() - offset);
                           });
                   });
        ASSERT_TRUE(server.Start());
    }

    GW::Test::ProcessResult Launch(const std::string& script, double deadlineSeconds) {
        // The stall limit of 120 seconds and the minimum speed of 0 keep the download's own limits
        // out of play, so a deadline of a few seconds is what ends a stalled transfer.
        nlohmann::json settings = {{"maker_site_url", server.Url("/")},
                                   {"public_site_url", server.Url("/")},
                                   {"remote_config_url", server.Url("/remote-config.json")},
                                   {"content_folder_url", server.Url("/prod/")},
                                   {"analytics_url", ""},
                                   {"download_stall_seconds", 120},
                                   {"download_min_bytes_per_second", 0},
                                   {"startup_deadline_seconds", deadlineSeconds}};
        GW::Test::WriteFile(work.Path() / "settings.json", settings.dump());
        GW::Test::WriteFile(work.Path() / "script.txt", script);
        return GW::Test::RunApp({"--headless", "--verbose", "--data-dir", data.Path().string(),
                                 "--settings", (work.Path() / "settings.json").string(), "--script",
                                 (work.Path() / "script.txt").string()});
    }

    // Returns a copy taken under the lock, so the caller can inspect it while handlers may still
    // append.
    std::vector<std::string> Ranges() {
        std::lock_guard<std::mutex> lock(mutex);
        return ranges;
    }

    GW::Test::TempDir work, data;
    std::atomic<bool> holdConfig{false}, stallHalfway{false};
    std::mutex mutex;
    std::vector<std::string> ranges;
    // Last, so that it stops before the flags and the log its handlers use go away.
    GW::Test::LocalHttpServer server;
};

TEST_F(StartupDeadlineTest, ContinueLeavesANeverAnsweringServerAtOnce) {
    holdConfig = true;
    // Without the control the app would wait for the configuration far beyond these limits.
    auto r = Launch(
        "wait-active Portrait/ContinueWithoutUpdating 10\n"
        "expect Portrait/ContinueWithoutUpdating/Caption Continue without updating\n"
        "tap ContinueWithoutUpdating\nwait-scene 1 1\nquit\n",
        600);
    EXPECT_EQ(r.Status, 0) << r.Output;
}

TEST_F(StartupDeadlineTest, TheDeadlineOpensTheMenuAndTheNextStartResumesTheDownload) {
    stallHalfway = true;
    // The script waits well beyond the deadline of 4, so reaching scene 1 is left to the deadline.
    auto r = Launch("wait-scene 1 20\nquit\n", 4);
    ASSERT_EQ(r.Status, 0) << r.Output;
    EXPECT_NE(r.Output.find("going on with the content installed"), std::string::npos) << r.Output;
    const fs::path package = data.Path() / "Content/AppData/content.gw";
    const auto whole = fs::file_size(work.Path() / "www/prod/3/AppData/content.gw");
    EXPECT_FALSE(fs::exists(package));
    ASSERT_TRUE(fs::exists(package.string() + ".download"));
    const auto kept = fs::file_size(package.string() + ".download");
    // The same integer division as in the handler, so an odd size rounds the same way on both
    // sides.
    EXPECT_EQ(kept, whole / 2);

    stallHalfway = false;
    r = Launch("wait-scene 1 20\nquit\n", 4);
    ASSERT_EQ(r.Status, 0) << r.Output;
    auto asked = Ranges();
    // The log spans both starts: one request each. The first carried no Range header, which reads
    // as an empty string; the second asks from the first missing byte, so 500 kept bytes give
    // "bytes=500-".
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "");
    EXPECT_EQ(asked[1], "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(fs::file_size(package), whole);
}

}  // namespace
