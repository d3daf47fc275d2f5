// Two real app processes on one data folder: the second leaves at once, naming the folder and the
// first; once the first is gone, even killed, its lock is taken over.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/Process.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(SingleInstanceTest, ASecondInstanceExitsWithCode3UntilTheFirstIsGone) {
    GW::Test::TempDir work, data;
    // Offline: nothing answers on the discard port, so the loader goes straight to the menu.
    nlohmann::json settings = {{"maker_site_url", "http://127.0.0.1:9/"},
                               {"public_site_url", "http://127.0.0.1:9/"},
                               {"remote_config_url", "http://127.0.0.1:9/config.json"},
                               {"content_folder_url", "http://127.0.0.1:9/prod/"},
                               {"analytics_url", ""}};
    GW::Test::WriteFile(work.Path() / "settings.json", settings.dump());
    GW::Test::WriteFile(work.Path() / "script.txt", "wait-scene 1 30\nwait 60\nquit\n");
    GW::Test::SpawnOptions quiet;
    quiet.Output = work.Path() / "first.log";
    auto first = GW::Test::ChildProcess::Start(
        {GW_APP_PATH, "--headless", "--data-dir", data.Path().string(), "--settings",
         (work.Path() / "settings.json").string(), "--script",
         (work.Path() / "script.txt").string()},
        quiet);
    ASSERT_TRUE(first.Started()) << first.Error();
    const fs::path lock = data.Path() / "Instance.lock";
    const std::string pid = std::to_string(first.Pid());
    // Its process id, and the note that it listens for a request to raise its window.
    const std::string held = pid + " raise-on-SIGUSR1\n";
    for (int i = 0; i < 500 && GW::Test::ReadFile(lock) != held; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(GW::Test::ReadFile(lock), held);

    const std::vector<std::string> second = {"--headless",
                                             "--data-dir",
                                             data.Path().string(),
                                             "--settings",
                                             (work.Path() / "settings.json").string(),
                                             "--frames",
                                             "3"};
    auto r = GW::Test::RunApp(second);
    EXPECT_EQ(r.Status, 3) << r.Output;
    EXPECT_NE(r.Output.find("another instance (process " + pid +
                            ") is already using the data folder '" + data.Path().string() + "'"),
              std::string::npos)
        << r.Output;

    // A crash leaves the file behind, but no process holds its lock any more.
    first.Kill();
    ASSERT_TRUE(fs::exists(lock));
    r = GW::Test::RunApp(second);
    EXPECT_EQ(r.Status, 0) << r.Output;
}

// The second start asks the holder of the lock to raise its window with a signal whose default
// action ends a process: a lock naming another program must not end that program, whether it
// wrote no note (an earlier version, a tool) or the app's own (under an emulator every program
// has the emulator's name, so the note is what tells).
TEST(SingleInstanceTest, AHolderThatIsAnotherProgramIsLeftAlone) {
    if (::access("/usr/bin/flock", X_OK) != 0)
        GTEST_SKIP() << "flock (util-linux) is not installed";
    for (const char* note : {"", " raise-on-SIGUSR1"}) {
        SCOPED_TRACE(std::string("note '") + note + "'");
        GW::Test::TempDir data;
        const fs::path lock = data.Path() / "Instance.lock";
        GW::Test::WriteFile(lock, "");
        auto holder = GW::Test::ChildProcess::Start(
            {"/usr/bin/flock", "--no-fork", lock.string(), "sleep", "30"});
        ASSERT_TRUE(holder.Started()) << holder.Error();
        GW::Test::WriteFile(lock, std::to_string(holder.Pid()) + note + "\n");
        // Until flock holds it, the app would take the lock itself.
        GW::Test::ProcessResult r;
        for (int i = 0; i < 100; ++i) {
            r = GW::Test::RunApp(
                {"--headless", "--data-dir", data.Path().string(), "--frames", "1"});
            if (r.Status == 3)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(r.Status, 3) << r.Output;
        EXPECT_NE(r.Output.find("(process " + std::to_string(holder.Pid()) + ")"),
                  std::string::npos)
            << r.Output;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(holder.Running()) << "the signal went to a program that is not the app";
        holder.Kill();
    }
}

}  // namespace
