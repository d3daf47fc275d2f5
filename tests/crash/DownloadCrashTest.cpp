// Kills the real app with SIGKILL while it downloads a large content package from nginx on
// 127.0.0.1 (during the transfer, during the transfer that resumes an interrupted one, and right
// around the moment the package file is replaced), restarts it offline each time, and checks that
// it always comes up with a whole package, the old or the new one, and with a readable settings
// file.
//
// The server publishes a new content build before every start, alternating two packages that
// tell apart by their story ids, so every start finds an update whatever the last one left; after
// a kill during the transfer the same build stays published for one more start, which resumes.
// GW_CRASH_SEED picks other kill moments; the seed in use is printed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "bench/support/BenchContent.h"
#include "support/LocalHttpServer.h"
#include "support/NginxServer.h"
#include "support/TestSupport.h"
#include "testkit/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int KILLS = 30;
constexpr double PACKAGE_MB = 40;
constexpr int BUILD = 2;

struct Package {
    std::string Tag;
    int Stories = 0;
    fs::path Path;
    uint64_t Size = 0;
    std::string Sha1;
};

// The app's output goes to a log that every start appends to.
GW::Test::ChildProcess StartApp(const std::vector<std::string>& args, const fs::path& output) {
    return GW::Test::ChildProcess::Start(args, {output, true, {}});
}

ino_t Inode(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Size of a file written since `since`; 0 for a missing file or one left by an earlier start.
off_t FreshSize(const fs::path& path, const timespec& since) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    const bool fresh = st.st_mtim.tv_sec > since.tv_sec ||
                       (st.st_mtim.tv_sec == since.tv_sec && st.st_mtim.tv_nsec >= since.tv_nsec);
    return fresh ? st.st_size : 0;
}

class DownloadCrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto [tag, stories] : {std::pair{"A", 30}, std::pair{"B", 40}}) {
            GW::Bench::LibraryOptions options;
            options.Stories = stories;
            options.Tag = tag;
            options.PaddingBytes = static_cast<size_t>(PACKAGE_MB * 1024 * 1024);
            Package p{tag, stories, m_work / (std::string(tag) + ".gw"), 0, {}};
            std::string error;
            ASSERT_TRUE(GW::Bench::WritePackage(GW::Bench::MakeLibrary(options), p.Path,
                                                GW::Bench::Compression::Store, error))
                << error;
            p.Size = fs::file_size(p.Path);
            p.Sha1 = GW::Bench::Sha1OfFile(p.Path);
            m_packages.push_back(p);
        }
        GW::Bench::LibraryOptions loc;
        loc.Stories = 0;
        std::string error;
        ASSERT_TRUE(GW::Bench::WritePackage(GW::Bench::MakeLibrary(loc), m_work / "loc.gw",
                                            GW::Bench::Compression::Deflate, error));
        m_locInfo = GW::Bench::InfoJson(BUILD, fs::file_size(m_work / "loc.gw"),
                                        GW::Bench::Sha1OfFile(m_work / "loc.gw"));

        GW::Test::WriteFile(m_root / "index.html", "ok\n");
        ASSERT_TRUE(m_server.Start()) << m_server.Error();
        WriteSettings(m_work / "online.json", m_server.Url("/"));
        WriteSettings(m_work / "offline.json",
                      "http://127.0.0.1:" + std::to_string(GW::Test::ClosedPort()) + "/");

        // The app starts out with package A installed as a finished download.
        const fs::path folder = m_data / "Content" / "AppData";
        fs::create_directories(folder);
        fs::copy_file(m_packages[0].Path, folder / "content.gw");
        GW::Test::WriteFile(folder / "content.json",
                            GW::Bench::InfoJson(1, m_packages[0].Size, m_packages[0].Sha1));
        fs::copy_file(m_work / "loc.gw", folder / "applocalization.gw");
        GW::Test::WriteFile(folder / "applocalization.json", m_locInfo);
    }

    static void WriteSettings(const fs::path& file, const std::string& site) {
        nlohmann::json s = {{"maker_site_url", site},
                            {"public_site_url", site},
                            {"remote_config_url", site + "remote-config.json"},
                            {"content_folder_url", site + "prod/"},
                            {"analytics_url", ""}};
        GW::Test::WriteFile(file, s.dump());
    }

    // Makes `package` the newest content on the server. The folder's build stays (the app keeps
    // its remote configuration for an hour), and so does the info file's, which must name its
    // folder; another SHA1 under the same build is an update all the same.
    void Publish(int serial, const Package& package) {
        const fs::path folder = m_root / "prod" / std::to_string(BUILD) / "AppData";
        fs::create_directories(folder);
        // Swapped in by rename, so nginx never serves a file that is being written.
        fs::remove(folder / "content.gw.new");
        fs::create_hard_link(package.Path, folder / "content.gw.new");
        fs::rename(folder / "content.gw.new", folder / "content.gw");
        GW::Test::WriteFile(folder / "content.json.new",
                            GW::Bench::InfoJson(BUILD, package.Size, package.Sha1));
        fs::rename(folder / "content.json.new", folder / "content.json");
        if (serial > 0)
            return;
        fs::copy_file(m_work / "loc.gw", folder / "applocalization.gw");
        GW::Test::WriteFile(folder / "applocalization.json", m_locInfo);
        nlohmann::json config = {{"entries",
                                  {{"content_build", std::to_string(BUILD)},
                                   {"content_folder_url", m_server.Url("/prod/")},
                                   {"android_build", "0"},
                                   {"ios_build", "0"}}}};
        GW::Test::WriteFile(m_root / "remote-config.json", config.dump());
    }

    GW::Test::ChildProcess StartOnline() {
        return StartApp({GW_APP_PATH, "--headless", "--data-dir", m_data.string(), "--settings",
                         (m_work / "online.json").string()},
                        m_work / "online.log");
    }

    // The tag of the package the app loads offline, checked to be whole; empty on failure.
    std::string CheckOffline() {
        const fs::path listing = m_work / "stories.jsonl";
        fs::remove(listing);
        auto list = StartApp({GW_APP_PATH, "--data-dir", m_data.string(), "--settings",
                              (m_work / "offline.json").string(), "--list-stories"},
                             listing);
        EXPECT_EQ(list.Wait(60s), 0) << "--list-stories failed";
        std::map<std::string, int> tags;
        std::istringstream lines(GW::Test::ReadFile(listing));
        for (std::string line; std::getline(lines, line);) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.contains("id") && j["id"].is_string())
                ++tags[j["id"].get<std::string>().substr(0, 1)];
        }
        std::string tag;
        for (const auto& p : m_packages)
            if (tags.size() == 1 && tags.count(p.Tag) && tags[p.Tag] == p.Stories)
                tag = p.Tag;
        EXPECT_FALSE(tag.empty()) << "no whole package offline; listing:\n"
                                  << GW::Test::ReadFile(listing);

        // A full start without network must reach the main menu.
        GW::Test::WriteFile(m_work / "menu.txt", "wait-scene 1 30\nquit\n");
        auto app = StartApp(
            {GW_APP_PATH, "--headless", "--data-dir", m_data.string(), "--settings",
             (m_work / "offline.json").string(), "--script", (m_work / "menu.txt").string()},
            m_work / "offline.log");
        EXPECT_EQ(app.Wait(60s), 0) << GW::Test::ReadFile(m_work / "offline.log");

        const fs::path settings = m_data / "settings.json";
        if (fs::exists(settings)) {
            auto doc = nlohmann::json::parse(GW::Test::ReadFile(settings), nullptr, false);
            EXPECT_TRUE(doc.is_object()) << "damaged settings file:\n"
                                         << GW::Test::ReadFile(settings);
        }
        return tag;
    }

    GW::Test::TempDir m_tmp;
    fs::path m_work = m_tmp / "work";
    fs::path m_root = m_tmp / "www";
    fs::path m_data = m_tmp / "data";
    GW::Test::NginxServer m_server{m_root};
    std::vector<Package> m_packages;
    std::string m_locInfo;
};

TEST_F(DownloadCrashTest, AlwaysStartsWithAWholePackageAfterSigkill) {
    uint32_t seed = 20240611;
    if (const char* s = std::getenv("GW_CRASH_SEED"))
        seed = static_cast<uint32_t>(std::strtoul(s, nullptr, 10));
    std::cout << "GW_CRASH_SEED=" << seed << "\n";
    std::mt19937 rng(seed);
    const fs::path package = m_data / "Content" / "AppData" / "content.gw";
    const fs::path partial = m_data / "Content" / "AppData" / "content.gw.download";

    // One start runs to its end, to learn how long a download and its replace take.
    std::string current = "A";
    Publish(0, m_packages[1]);
    const ino_t before = Inode(package);
    auto started = Clock::now();
    auto app = StartOnline();
    auto asked = [&] {
        for (const auto& r : m_server.Requests())
            if (r.find("/remote-config.json") != std::string::npos)
                return true;
        return false;
    };
    while (Inode(package) == before && Clock::now() - started < 120s) {
        if (Clock::now() - started > 30s && !asked()) {
            app.Kill();
            GTEST_SKIP() << "this build's start-up does not look for content updates";
        }
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(200ms);
    const auto fullRun = Clock::now() - started;
    app.Kill();
    ASSERT_NE(Inode(package), before) << "the app did not install the download:\n"
                                      << GW::Test::ReadFile(m_work / "online.log");
    current = CheckOffline();
    ASSERT_EQ(current, "B");

    int transfers = 0, replaces = 0, resumes = 0, keptOld = 0, gotNew = 0;
    for (int i = 0; i < KILLS && !HasFailure(); ++i) {
        const Package& next = m_packages[current == "A" ? 1 : 0];
        Publish(1 + i, next);
        const ino_t old = Inode(package);
        timespec startedWall{};
        ::clock_gettime(CLOCK_REALTIME, &startedWall);
        started = Clock::now();
        app = StartOnline();
        const auto limit = started + 60s;
        std::string moment;
        switch (i % 3) {
            case 0: {  // any moment of the start
                std::uniform_real_distribution<double> at(0, 1.1);
                std::this_thread::sleep_until(
                    started + std::chrono::duration_cast<Clock::duration>(fullRun * at(rng)));
                moment = "at random";
                break;
            }
            case 1: {  // during the transfer
                std::uniform_real_distribution<double> share(0.02, 0.98);
                const auto bytes = static_cast<off_t>(share(rng) * static_cast<double>(next.Size));
                while (Clock::now() < limit && Inode(package) == old &&
                       FreshSize(partial, startedWall) < bytes)
                    std::this_thread::sleep_for(200us);
                moment = "during the transfer";
                ++transfers;
                break;
            }
            default: {  // just after the package was replaced, before or while the info is written
                while (Clock::now() < limit && Inode(package) == old)
                    std::this_thread::sleep_for(100us);
                std::uniform_int_distribution<int> us(0, 3000);
                std::this_thread::sleep_for(std::chrono::microseconds(us(rng)));
                moment = "around the replace";
                ++replaces;
                break;
            }
        }
        app.Kill();
        SCOPED_TRACE("kill " + std::to_string(i + 1) + " " + moment);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        const std::string tag = CheckOffline();
        std::cout << "kill " << i + 1 << " " << moment << " at " << ms << " ms: " << current
                  << " installed, " << next.Tag << " offered, " << (tag.empty() ? "?" : tag)
                  << " after restart\n";
        EXPECT_TRUE(tag == current || tag == next.Tag);
        (tag == current ? keptOld : gotNew) += 1;
        if (!tag.empty())
            current = tag;

        // The same build once more: this start resumes the interrupted transfer, and is killed
        // while the rest arrives.
        if (i % 3 != 1 || !fs::exists(partial) || HasFailure())
            continue;
        const off_t had = static_cast<off_t>(fs::file_size(partial));
        const ino_t beforeResume = Inode(package);
        timespec resumedWall{};
        ::clock_gettime(CLOCK_REALTIME, &resumedWall);
        const auto resumed = Clock::now();
        app = StartOnline();
        std::uniform_real_distribution<double> share(0.05, 0.95);
        const auto bytes =
            had + static_cast<off_t>(share(rng) * static_cast<double>(next.Size - had));
        while (Clock::now() < resumed + 60s && Inode(package) == beforeResume &&
               FreshSize(partial, resumedWall) < bytes)
            std::this_thread::sleep_for(200us);
        app.Kill();
        ++resumes;
        SCOPED_TRACE("kill " + std::to_string(i + 1) + " during the resumed transfer");
        const std::string afterResume = CheckOffline();
        std::cout << "kill " << i + 1 << " during the transfer resumed at " << had
                  << " bytes: " << current << " installed, " << next.Tag << " offered, "
                  << (afterResume.empty() ? "?" : afterResume) << " after restart\n";
        EXPECT_TRUE(afterResume == current || afterResume == next.Tag);
        if (!afterResume.empty())
            current = afterResume;
    }
    // Both sides of the replace were hit.
    EXPECT_GT(keptOld, 0);
    EXPECT_GT(gotNew, 0);
    EXPECT_EQ(transfers, KILLS / 3);
    EXPECT_EQ(replaces, KILLS / 3);
    // Some of those starts went on where the killed one stopped: nginx sent the rest.
    EXPECT_GT(resumes, 0);
    const auto requests = m_server.Requests();
    EXPECT_GT(std::count_if(requests.begin(), requests.end(),
                            [](const std::string& r) {
                                return r.starts_with("GET /prod/2/AppData/content.gw 206");
                            }),
              0);
}

}  // namespace
