// Process-level figures of bench/run: the real app against nginx on 127.0.0.1, headless and in a
// real window under Xvfb.
//   gw_bench_proc --app APP --package-tool TOOL --work DIR [--runs N] [--window S]
//                 [--download-mb M] [--download-runs N] [--only GROUP,...]
//
// [Phone] A low-end phone, roughly: the app under a CFS quota of a quarter of one core, set on a
// cgroup of its own (cgroup v2 "cpu.max" 25000 100000, or v1 cpu.cfs_quota_us 25000 in a period of
// 100000 us, or a systemd scope with CPUQuota=25%). A shell moves itself into the group and then
// becomes the app, so the app never runs outside it.
// Prints one line per figure, "name: value unit", or "name: n/a (reason)". Groups: menu, list,
// steps, window, download, phone.
//
// [Measuring] The app is driven by its --script option. "mark FILE" appends the app's steady
// clock (the same clock as this driver's) when the command ran and when its frame had ended,
// drawn and presented, so a start or a list opening is timed to the frame the player sees. CPU
// time is the sum over the app's threads of /proc/PID/task/*/schedstat; memory is VmRSS and
// VmHWM of /proc/PID/status. A download runs from the moment nginx received the package request
// ($msec minus $request_time in its log) to the installed package file (the app) or to the end of
// the process (curl -o), on the wall clock.
//
// [Work folder] --work is emptied before a run. It must be missing, empty, or made by this tool
// (it carries WORK_MARK); anything else is refused, so a mistyped path never loses a folder.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchContent.h"
#include "testkit/ChildProcess.h"
#include "testkit/Files.h"
#include "testkit/Nginx.h"
#include "testkit/Xvfb.h"

namespace {

namespace fs = std::filesystem;
using GW::Test::ChildProcess;
using GW::Test::ReadFile;
using GW::Test::WriteFile;
using GW::Test::Xvfb;
using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int FPS = 30;
constexpr const char* WORK_MARK = ".gw-bench-proc";

double Ms(Steady::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string Fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// ---------------------------------------------------------------------------------------------
// [Figures]

// The figures of a run, as values: printed the moment they are known, and read back by the
// scenarios that compare with an earlier one.
class Report {
public:
    void Set(const std::string& name, double value, const std::string& unit, int digits) {
        m_values[name] = value;
        std::cout << name << ": " << Fixed(value, digits) << " " << unit << std::endl;
    }
    void Missing(std::initializer_list<std::string> names, const std::string& why) {
        for (const auto& n : names)
            std::cout << n << ": n/a (" << why << ")" << std::endl;
    }
    std::optional<double> Value(const std::string& name) const {
        auto it = m_values.find(name);
        return it == m_values.end() ? std::nullopt : std::optional(it->second);
    }

private:
    std::map<std::string, double> m_values;
};

// ---------------------------------------------------------------------------------------------
// [Measuring]

// CPU time of every thread of the process, in nanoseconds.
uint64_t CpuNanos(pid_t pid) {
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        uint64_t ns = 0;
        if (in >> ns)
            total += ns;
    }
    return total;
}

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM"); -1 when the process is gone.
long StatusKb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

struct Mark {
    Steady::time_point Ran, Drawn;
    double CpuMs = 0;  // the app's CPU time when the frame had ended
};

// Waits for the app's "mark" line in `file`; none when the app ends first or the limit passes.
std::optional<Mark> WaitForMark(const fs::path& file, ChildProcess& app, Steady::duration limit) {
    const auto deadline = Steady::now() + limit;
    while (Steady::now() < deadline) {
        std::istringstream line(ReadFile(file));
        std::string ran, drawn, cpu;
        int64_t t0 = 0, t1 = 0, c = 0;
        if (line >> ran >> t0 >> drawn >> t1 && drawn == "drawn") {
            line >> cpu >> c;
            return Mark{Steady::time_point(std::chrono::nanoseconds(t0)),
                        Steady::time_point(std::chrono::nanoseconds(t1)), c / 1e6};
        }
        if (!app.Running())
            return std::nullopt;
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

struct Steadiness {
    double CorePercent = 0;  // CPU share of one core
    double FrameMs = 0;      // CPU per frame at the target frame rate
    double RssMb = 0;        // the largest resident size seen
};

// Samples an app that sits still for `seconds`.
Steadiness Sample(pid_t pid, double seconds) {
    const uint64_t cpu0 = CpuNanos(pid);
    const auto t0 = Steady::now();
    long rssKb = 0;
    for (int s = 0; s < 8; ++s) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 8));
        rssKb = std::max(rssKb, StatusKb(pid, "VmRSS"));
    }
    const double cpuMs = static_cast<double>(CpuNanos(pid) - cpu0) / 1e6;
    const double wallMs = Ms(Steady::now() - t0);
    // At 30 frames per second; an app that cannot keep that rate shows as ~33 ms.
    return {100.0 * cpuMs / wallMs, cpuMs / (wallMs / 1000.0 * FPS), rssKb / 1024.0};
}

// ---------------------------------------------------------------------------------------------
// [Bench]

struct Options {
    std::string App;
    std::string PackageTool;
    fs::path Work;
    int Runs = 5;
    double DownloadMb = 200;
    int DownloadRuns = 5;
    double WindowSeconds = 8;
    std::set<std::string> Only;
};

enum class Screen { Headless, Window };

struct Bench {
    Options Opt;
    std::unique_ptr<GW::Test::Nginx> Server;
    std::unique_ptr<Xvfb> X;
    fs::path Root;      // what nginx serves
    fs::path Settings;  // the app's build settings, pointing at nginx
    int RunCount = 0;

    // The content server tree: reachability roots, the remote configuration, and build folders
    // with their packages and info files (written by the caller).
    bool StartServer(std::string& why) {
        Root = Opt.Work / "www";
        WriteFile(Root / "index.html", "<html>ok</html>\n");
        Server = std::make_unique<GW::Test::Nginx>(Root, Opt.Work / "nginx");
        if (!Server->Start()) {
            why = "nginx did not start: " + Server->Error();
            return false;
        }
        nlohmann::json settings = {{"maker_site_url", Server->Url("/")},
                                   {"public_site_url", Server->Url("/")},
                                   {"remote_config_url", Server->Url("/remote-config.json")},
                                   {"content_folder_url", Server->Url("/prod/")},
                                   {"analytics_url", ""},
                                   // The 100,000-story package is larger than the default limit.
                                   {"max_package_mb", 1024}};
        Settings = Opt.Work / "settings.json";
        WriteFile(Settings, settings.dump(2));
        return true;
    }

    bool StartDisplay(std::string& why) {
        if (X)
            return true;
        auto x = std::make_unique<Xvfb>();
        if (!x->Start(Opt.Work, why))
            return false;
        X = std::move(x);
        return true;
    }

    void PublishConfig(int contentBuild) {
        nlohmann::json config = {{"entries",
                                  {{"content_build", std::to_string(contentBuild)},
                                   {"content_folder_url", Server->Url("/prod/")},
                                   {"android_build", "0"},
                                   {"ios_build", "0"}}}};
        WriteFile(Root / "remote-config.json", config.dump());
    }

    // The built-in content with a copy of its first story and that story again with a case text
    // of `kb` KB (bench/support), as build `build`; false when it cannot be written.
    bool PublishLongTextBuild(int build, size_t kb) {
        const fs::path folder = Root / "prod" / std::to_string(build) / "AppData";
        const fs::path builtin = fs::path(Opt.App).parent_path() / "assets" / "packages";
        std::vector<std::string> args = {Opt.PackageTool,
                                         "--long-text-from",
                                         (builtin / "content.gw").string(),
                                         "--long-text-kb",
                                         std::to_string(kb),
                                         "--build",
                                         std::to_string(build),
                                         "--out",
                                         (folder / "content.gw").string()};
        auto tool = ChildProcess::Start(args, {Opt.Work / "package.log", true, {}});
        return tool.Wait(600s) == 0 &&
               MakePackage(folder / "applocalization.gw", 0, 0, false, "loc", build);
    }

    bool MakePackage(const fs::path& out, int stories, double paddingMb, bool store,
                     const std::string& tag, int build) {
        std::vector<std::string> args = {Opt.PackageTool,
                                         "--stories",
                                         std::to_string(stories),
                                         "--tag",
                                         tag,
                                         "--build",
                                         std::to_string(build),
                                         "--out",
                                         out.string()};
        if (paddingMb > 0) {
            args.push_back("--padding-mb");
            args.push_back(Fixed(paddingMb, 3));
        }
        if (store)
            args.push_back("--store");
        auto tool = ChildProcess::Start(args, {Opt.Work / "package.log", true, {}});
        return tool.Wait(600s) == 0;
    }

    // A server build folder `build` with both packages; false when they cannot be written.
    bool PublishBuild(int build, int stories) {
        const fs::path folder = Root / "prod" / std::to_string(build) / "AppData";
        const std::string tag = "b" + std::to_string(build);
        return MakePackage(folder / "content.gw", stories, 0, false, tag, build) &&
               MakePackage(folder / "applocalization.gw", 0, 0, false, "loc", build);
    }

    // A data folder whose content equals the server's build `build`, so no update is found.
    fs::path SeedDataFolder(const std::string& name, int build) {
        const fs::path data = Opt.Work / name;
        fs::remove_all(data);
        fs::create_directories(data / "Content" / "AppData");
        for (const auto& e :
             fs::directory_iterator(Root / "prod" / std::to_string(build) / "AppData"))
            fs::copy_file(e.path(), data / "Content" / "AppData" / e.path().filename());
        return data;
    }

    // Put in front of the app's command line (the CPU quota of the phone figure).
    std::vector<std::string> Prefix;

    struct Run {
        ChildProcess App;
        fs::path Dir, Log;
        Steady::time_point Started;
        fs::path MarkFile(int n) const { return Dir / ("mark" + std::to_string(n) + ".txt"); }
    };

    // Starts the app on a script; "MARK1" to "MARK9" in it stand for this run's mark files.
    Run StartApp(const std::string& script, const fs::path& data, Screen screen) {
        Run run;
        run.Dir = Opt.Work / ("run" + std::to_string(++RunCount));
        run.Log = run.Dir / "app.log";
        fs::create_directories(run.Dir);
        std::string text = script;
        for (int n = 1; n <= 9; ++n)
            for (size_t at; (at = text.find("MARK" + std::to_string(n))) != std::string::npos;)
                text.replace(at, 5, run.MarkFile(n).string());
        WriteFile(run.Dir / "script.txt", text);
        std::vector<std::string> args = {Opt.App,
                                         "--data-dir",
                                         data.string(),
                                         "--settings",
                                         Settings.string(),
                                         "--script",
                                         (run.Dir / "script.txt").string()};
        GW::Test::SpawnOptions spawn{run.Log, false, {}};
        if (screen == Screen::Headless)
            args.push_back("--headless");
        else
            spawn.Environment = {{"DISPLAY", X->Display()}, {"SDL_VIDEODRIVER", "x11"}};
        if (!Prefix.empty())
            args.insert(args.begin(), Prefix.begin(), Prefix.end());
        run.Started = Steady::now();
        run.App = ChildProcess::Start(args, spawn);
        return run;
    }

    std::string Tail(const Run& run) {
        std::string log = ReadFile(run.Log);
        if (log.size() > 300)
            log = "..." + log.substr(log.size() - 300);
        for (auto& c : log)
            if (c == '\n')
                c = ' ';
        return log.empty() ? "no output" : log;
    }
};

// ---------------------------------------------------------------------------------------------
// [Scenarios]

const char* MENU_SCRIPT =
    "wait-scene 1 60\n"
    "mark MARK1\n"
    "wait 60\n"
    "quit\n";

// The list opens in the frame after the tap; the mark waits for its second frame, when every
// entry has started and been drawn once.
const char* LIST_SCRIPT =
    "wait-scene 1 60\n"
    "wait-frames 5\n"
    "mark MARK1\n"
    "tap OpenStoriesMenu\n"
    "wait-scene 2 300\n"
    "wait-frames 1\n"
    "mark MARK2\n"
    "wait 120\n"
    "quit\n";

constexpr int MENU_BUILD = 1;
constexpr int DOWNLOAD_BUILD = 3;

// Cold start, idle main menu CPU share and resident size, headless or in a window.
void MenuFigures(Bench& b, Screen screen, Report& report) {
    const bool window = screen == Screen::Window;
    const std::string start = window ? "cold_start_window_ms" : "cold_start_ms";
    const std::string idle = window ? "idle_window_core_percent" : "idle_menu_core_percent";
    std::vector<std::string> names = {start, idle};
    if (!window)
        names.push_back("rss_main_menu_mb");
    auto missing = [&](const std::string& why) {
        for (const auto& n : names)
            report.Missing({n}, why);
    };
    b.PublishConfig(MENU_BUILD);
    std::vector<double> starts;
    for (int i = 0; i < b.Opt.Runs; ++i) {
        const fs::path data = b.SeedDataFolder("menu-data", MENU_BUILD);
        auto run = b.StartApp(MENU_SCRIPT, data, screen);
        auto mark = WaitForMark(run.MarkFile(1), run.App, 90s);
        if (!mark) {
            missing("the main menu did not come up: " + b.Tail(run));
            return;
        }
        starts.push_back(Ms(mark->Drawn - run.Started));
        if (i == b.Opt.Runs - 1) {
            std::this_thread::sleep_for(2s);
            const Steadiness s = Sample(run.App.Pid(), b.Opt.WindowSeconds);
            report.Set(start, Median(starts), "ms", 0);
            report.Set(idle, s.CorePercent, "%", 2);
            if (!window)
                report.Set("rss_main_menu_mb", s.RssMb, "MB", 1);
        }
    }
}

// Opening the story list at three sizes; the idle frame and memory of the larger ones.
void ListFigures(Bench& b, Report& report) {
    const int sizes[] = {1000, 5000, 20000, 100000};
    const int runs = std::max(1, std::min(b.Opt.Runs, 3));
    for (int stories : sizes) {
        const std::string open = "list_open_" + std::to_string(stories) + "_ms";
        const std::string frame = "list_" + std::to_string(stories) + "_frame_ms";
        const int build = 10 + stories / 1000;
        // The main menu over the same package: what the list adds to it is the list's own.
        if (stories == 20000 && b.PublishBuild(build, stories)) {
            b.PublishConfig(build);
            auto run = b.StartApp(MENU_SCRIPT, b.SeedDataFolder("menu20000-data", build),
                                  Screen::Headless);
            if (WaitForMark(run.MarkFile(1), run.App, 90s)) {
                std::this_thread::sleep_for(2s);
                report.Set("rss_menu_20000_mb", Sample(run.App.Pid(), b.Opt.WindowSeconds).RssMb,
                           "MB", 1);
            } else {
                report.Missing({"rss_menu_20000_mb"},
                               "the main menu did not come up: " + b.Tail(run));
            }
        }
        if (!b.PublishBuild(build, stories)) {
            report.Missing({open}, "cannot write the packages");
            continue;
        }
        b.PublishConfig(build);
        std::vector<double> opens;
        std::optional<Steadiness> steady;
        std::string failure;
        for (int i = 0; i < runs && failure.empty(); ++i) {
            const fs::path data = b.SeedDataFolder("list-data", build);
            auto run = b.StartApp(LIST_SCRIPT, data, Screen::Headless);
            auto tapped = WaitForMark(run.MarkFile(1), run.App, 90s);
            auto shown = tapped ? WaitForMark(run.MarkFile(2), run.App, 300s) : std::nullopt;
            if (!shown) {
                failure = "the story list did not come up: " + b.Tail(run);
                break;
            }
            // A list over a package the app refused is an empty one, and quick.
            if (ReadFile(run.Log).find("Couldn't load") != std::string::npos) {
                failure = "the app did not load the package: " + b.Tail(run);
                break;
            }
            opens.push_back(Ms(shown->Drawn - tapped->Ran));
            if (i == runs - 1 && stories >= 5000 && stories <= 20000) {
                std::this_thread::sleep_for(2s);
                steady = Sample(run.App.Pid(), b.Opt.WindowSeconds);
            }
        }
        if (!failure.empty()) {
            report.Missing({open}, failure);
            if (stories >= 5000 && stories <= 20000)
                report.Missing({frame}, failure);
            if (stories == 20000)
                report.Missing({"rss_list_20000_mb"}, failure);
            continue;
        }
        report.Set(open, Median(opens), "ms", 0);
        if (steady)
            report.Set(frame, steady->FrameMs, "ms", 3);
        if (steady && stories == 20000)
            report.Set("rss_list_20000_mb", steady->RssMb, "MB", 1);
    }
}

// The idle frame of a 5,000-entry list in a window.
void WindowListFigure(Bench& b, Report& report) {
    const int build = 15;
    if (!fs::exists(b.Root / "prod" / std::to_string(build)) && !b.PublishBuild(build, 5000)) {
        report.Missing({"list_5000_window_frame_ms"}, "cannot write the packages");
        return;
    }
    b.PublishConfig(build);
    const fs::path data = b.SeedDataFolder("window-list-data", build);
    auto run = b.StartApp(LIST_SCRIPT, data, Screen::Window);
    auto shown = WaitForMark(run.MarkFile(1), run.App, 90s)
                     ? WaitForMark(run.MarkFile(2), run.App, 300s)
                     : std::nullopt;
    if (!shown) {
        report.Missing({"list_5000_window_frame_ms"},
                       "the story list did not come up: " + b.Tail(run));
        return;
    }
    std::this_thread::sleep_for(2s);
    report.Set("list_5000_window_frame_ms", Sample(run.App.Pid(), b.Opt.WindowSeconds).FrameMs,
               "ms", 3);
}

// Opening a story from the list, back to the list, the list to the main menu, and quitting, each
// from the command to the end of the frame that shows the next screen (quitting: to the end of
// the process).
const char* STEPS_SCRIPT =
    "wait-scene 1 60\n"
    "tap OpenStoriesMenu\n"
    "wait-scene 2 300\n"
    "wait-frames 5\n"
    "mark MARK1\n"
    "tap StoryEntry\n"
    "wait-scene 3 60\n"
    "wait-frames 1\n"
    "mark MARK2\n"
    "wait-frames 5\n"
    "tap BackToStoriesMenu\n"
    "wait-frames 2\n"
    "mark MARK3\n"
    "tap EndStoryNotPlayed\n"
    "wait-scene 2 60\n"
    "wait-frames 1\n"
    "mark MARK4\n"
    "wait-frames 5\n"
    "mark MARK5\n"
    "key back\n"
    "wait-scene 1 60\n"
    "wait-frames 1\n"
    "mark MARK6\n"
    "wait-frames 5\n"
    "mark MARK7\n"
    "quit\n";

// A built-in story, then the same story with a case text at the 256 KB limit, in one process:
// each from the command to the end of the story's first frame, and the peak resident size a
// second after it opened.
std::string StoryCostScript() {
    return std::string(
               "wait-scene 1 60\n"
               "tap OpenStoriesMenu\n"
               "wait-scene 2 300\n"
               "wait-frames 5\n"
               "mark MARK1\n"
               "tap StoryEntry@") +
           GW::Bench::LONG_TEXT_REFERENCE_ID +
           "\n"
           "wait-scene 3 60\n"
           "wait-frames 1\n"
           "mark MARK2\n"
           "wait 2\n"
           "tap BackToStoriesMenu\n"
           "wait-frames 2\n"
           "tap EndStoryNotPlayed\n"
           "wait-scene 2 60\n"
           "wait-frames 5\n"
           "mark MARK3\n"
           "tap StoryEntry@" +
           GW::Bench::LONG_TEXT_STORY_ID +
           "\n"
           "wait-scene 3 60\n"
           "wait-frames 1\n"
           "mark MARK4\n"
           "wait 2\n"
           "quit\n";
}

void StoryCostFigures(Bench& b, Report& report) {
    const std::vector<std::string> names = {"story_open_256kb_ratio", "story_open_256kb_extra_mb"};
    const int build = 41;
    if (!fs::exists(b.Root / "prod" / std::to_string(build)) &&
        !b.PublishLongTextBuild(build, 256)) {
        report.Missing({names[0], names[1]}, "cannot write the packages");
        return;
    }
    b.PublishConfig(build);
    std::vector<double> builtinMs, longMs, extraMb, builtinCpuMs, longCpuMs;
    for (int i = 0; i < std::max(1, std::min(b.Opt.Runs, 3)); ++i) {
        auto run = b.StartApp(StoryCostScript(), b.SeedDataFolder("story-cost-data", build),
                              Screen::Headless);
        std::optional<Mark> m[5];
        long rssKb[2] = {0, 0};
        for (int k = 1; k <= 4; ++k) {
            m[k] = WaitForMark(run.MarkFile(k), run.App, 300s);
            if (!m[k]) {
                report.Missing({names[0], names[1]}, "the story did not open (mark " +
                                                         std::to_string(k) + "): " + b.Tail(run));
                return;
            }
            // The peak so far: what laying the text out took at most, not only what it kept.
            if (k % 2 == 0) {
                std::this_thread::sleep_for(1s);
                rssKb[k / 2 - 1] = StatusKb(run.App.Pid(), "VmHWM");
            }
        }
        run.App.Wait(60s);
        builtinMs.push_back(Ms(m[2]->Drawn - m[1]->Ran));
        longMs.push_back(Ms(m[4]->Drawn - m[3]->Ran));
        extraMb.push_back(static_cast<double>(rssKb[1] - rssKb[0]) / 1024.0);
        builtinCpuMs.push_back(m[2]->CpuMs - m[1]->CpuMs);
        longCpuMs.push_back(m[4]->CpuMs - m[3]->CpuMs);
    }
    report.Set(names[0], Median(longMs) / Median(builtinMs), "x", 2);
    report.Set(names[1], Median(extraMb), "MB", 1);
    // The wall times count whole frames; the CPU times show the work inside them.
    std::cerr << "story cost: built-in " << Median(builtinMs) << " ms (CPU " << Median(builtinCpuMs)
              << " ms), 256 KB " << Median(longMs) << " ms (CPU " << Median(longCpuMs) << " ms)\n";
}

void StepFigures(Bench& b, Report& report) {
    const int runs = std::max(1, std::min(b.Opt.Runs, 3));
    for (int stories : {1000, 20000}) {
        const std::string n = std::to_string(stories);
        const std::vector<std::string> names = {"story_open_" + n + "_ms",
                                                "story_back_" + n + "_ms",
                                                "list_to_menu_" + n + "_ms", "quit_" + n + "_ms"};
        const int build = 10 + stories / 1000;
        if (!fs::exists(b.Root / "prod" / std::to_string(build)) &&
            !b.PublishBuild(build, stories)) {
            for (const auto& name : names)
                report.Missing({name}, "cannot write the packages");
            continue;
        }
        b.PublishConfig(build);
        std::vector<std::vector<double>> times(4);
        std::string failure;
        for (int i = 0; i < runs && failure.empty(); ++i) {
            auto run =
                b.StartApp(STEPS_SCRIPT, b.SeedDataFolder("steps-data", build), Screen::Headless);
            std::optional<Mark> m[8];
            for (int k = 1; k <= 7; ++k) {
                m[k] = WaitForMark(run.MarkFile(k), run.App, 300s);
                if (!m[k]) {
                    failure =
                        "the steps did not finish (mark " + std::to_string(k) + "): " + b.Tail(run);
                    break;
                }
            }
            if (!failure.empty())
                break;
            run.App.Wait(60s);
            const auto ended = Steady::now();
            times[0].push_back(Ms(m[2]->Drawn - m[1]->Ran));
            times[1].push_back(Ms(m[4]->Drawn - m[3]->Ran));
            times[2].push_back(Ms(m[6]->Drawn - m[5]->Ran));
            times[3].push_back(Ms(ended - m[7]->Ran));
        }
        for (size_t k = 0; k < names.size(); ++k)
            if (failure.empty())
                // A quit takes a few milliseconds: a whole one would hide its goal of a fifth.
                report.Set(names[k], Median(times[k]), "ms", k == 3 ? 1 : 0);
            else
                report.Missing({names[k]}, failure);
    }
}

// In a window: the CPU of turning the screen with the 20,000 list open (the turn's frames, less
// the idle frames of as long), and of wheel-scrolling the 5,000 list, per frame.
void WindowListMotionFigures(Bench& b, Report& report) {
    const int turnBuild = 30;
    if (!fs::exists(b.Root / "prod" / std::to_string(turnBuild)) &&
        !b.PublishBuild(turnBuild, 20000)) {
        report.Missing({"list_20000_window_turn_cpu_ms"}, "cannot write the packages");
    } else {
        b.PublishConfig(turnBuild);
        const char* script =
            "wait-scene 1 60\n"
            "tap OpenStoriesMenu\n"
            "wait-scene 2 300\n"
            "wait 2\n"
            "mark MARK1\n"
            "wait 2\n"
            "mark MARK2\n"
            "resize 1280 720\n"
            "wait 2\n"
            "mark MARK3\n"
            "quit\n";
        auto run = b.StartApp(script, b.SeedDataFolder("turn-data", turnBuild), Screen::Window);
        auto m1 = WaitForMark(run.MarkFile(1), run.App, 300s);
        auto m2 = m1 ? WaitForMark(run.MarkFile(2), run.App, 60s) : std::nullopt;
        auto m3 = m2 ? WaitForMark(run.MarkFile(3), run.App, 60s) : std::nullopt;
        if (!m3)
            report.Missing({"list_20000_window_turn_cpu_ms"},
                           "the list did not turn: " + b.Tail(run));
        else
            report.Set("list_20000_window_turn_cpu_ms",
                       std::max(0.0, (m3->CpuMs - m2->CpuMs) - (m2->CpuMs - m1->CpuMs)), "ms", 1);
    }

    const int scrollBuild = 15;
    if (!fs::exists(b.Root / "prod" / std::to_string(scrollBuild)) &&
        !b.PublishBuild(scrollBuild, 5000)) {
        report.Missing({"list_5000_window_scroll_frame_ms"}, "cannot write the packages");
        return;
    }
    b.PublishConfig(scrollBuild);
    constexpr int FRAMES = 150;
    std::string script =
        "wait-scene 1 60\n"
        "tap OpenStoriesMenu\n"
        "wait-scene 2 300\n"
        "wait 2\n"
        "mark MARK1\n";
    for (int i = 0; i < FRAMES; ++i)
        script += "scroll StoryList 40\nwait-frames 1\n";
    script += "mark MARK2\nquit\n";
    auto run = b.StartApp(script, b.SeedDataFolder("scroll-data", scrollBuild), Screen::Window);
    auto m1 = WaitForMark(run.MarkFile(1), run.App, 300s);
    auto m2 = m1 ? WaitForMark(run.MarkFile(2), run.App, 120s) : std::nullopt;
    if (!m2) {
        report.Missing({"list_5000_window_scroll_frame_ms"},
                       "the list did not scroll: " + b.Tail(run));
        return;
    }
    report.Set("list_5000_window_scroll_frame_ms", (m2->CpuMs - m1->CpuMs) / FRAMES, "ms", 3);
}

void WindowFigures(Bench& b, Report& report) {
    std::string why;
    if (!b.StartDisplay(why)) {
        report.Missing(
            {"cold_start_window_ms", "idle_window_core_percent", "list_5000_window_frame_ms",
             "list_20000_window_turn_cpu_ms", "list_5000_window_scroll_frame_ms"},
            why);
        return;
    }
    MenuFigures(b, Screen::Window, report);
    WindowListFigure(b, report);
    WindowListMotionFigures(b, report);
}

// The latest finished GET of `uri` with status 200 in nginx's log, after `skip` earlier ones.
std::optional<GW::Test::NginxRequest> PackageRequest(const GW::Test::Nginx& server,
                                                     const std::string& uri, size_t skip) {
    size_t seen = 0;
    std::optional<GW::Test::NginxRequest> found;
    for (const auto& r : server.Requests())
        if (r.Method == "GET" && r.Uri == uri && r.Status == 200 && ++seen > skip)
            found = r;
    return found;
}

// Peak memory above the idle menu during a large download, and the download's wall time against
// curl's for the same file, interleaved, median of the runs.
void DownloadFigures(Bench& b, Report& report) {
    const fs::path folder = b.Root / "prod" / std::to_string(DOWNLOAD_BUILD) / "AppData";
    if (!b.MakePackage(folder / "content.gw", 50, b.Opt.DownloadMb, true, "big", DOWNLOAD_BUILD) ||
        !b.MakePackage(folder / "applocalization.gw", 0, 0, false, "loc", DOWNLOAD_BUILD)) {
        report.Missing({"download_peak_extra_mb", "download_vs_curl_ratio"},
                       "cannot write the packages");
        return;
    }
    b.PublishConfig(DOWNLOAD_BUILD);
    const std::string uri = "/prod/" + std::to_string(DOWNLOAD_BUILD) + "/AppData/content.gw";
    std::vector<double> appSeconds, curlSeconds;
    long hwmKb = -1;
    size_t requests = 0;
    for (int i = 0; i < b.Opt.DownloadRuns; ++i) {
        // The app: the localization package is current, the content package is missing.
        const fs::path data = b.Opt.Work / "download-data";
        fs::remove_all(data);
        fs::create_directories(data / "Content" / "AppData");
        for (const char* f : {"applocalization.gw", "applocalization.json"})
            fs::copy_file(folder / f, data / "Content" / "AppData" / f);
        const fs::path installed = data / "Content" / "AppData" / "content.gw";
        auto run = b.StartApp("wait-scene 1 300\nquit\n", data, Screen::Headless);
        std::optional<double> installedAt;
        const auto limit = Steady::now() + 300s;
        while (Steady::now() < limit && run.App.Running()) {
            if (fs::exists(installed)) {
                installedAt = WallSeconds();
                if (i == 0)
                    hwmKb = StatusKb(run.App.Pid(), "VmHWM");
                break;
            }
            std::this_thread::sleep_for(200us);
        }
        run.App.Kill();
        auto appRequest = installedAt ? PackageRequest(*b.Server, uri, requests) : std::nullopt;
        if (!appRequest) {
            report.Missing({"download_peak_extra_mb", "download_vs_curl_ratio"},
                           "the app did not download the package: " + b.Tail(run));
            return;
        }
        ++requests;
        appSeconds.push_back(*installedAt - (appRequest->Finished - appRequest->Seconds));

        // curl, on the same file from the same server.
        const fs::path out = b.Opt.Work / "curl.out";
        auto curl = ChildProcess::Start({"curl", "-s", "-o", out.string(), b.Server->Url(uri)},
                                        {b.Opt.Work / "curl.log", false, {}});
        const bool fetched = curl.Wait(300s) == 0;
        const double endedAt = WallSeconds();
        fs::remove(out);
        auto curlRequest = fetched ? PackageRequest(*b.Server, uri, requests) : std::nullopt;
        if (!curlRequest) {
            report.Missing({"download_vs_curl_ratio"}, "curl did not fetch the package");
            return;
        }
        ++requests;
        curlSeconds.push_back(endedAt - (curlRequest->Finished - curlRequest->Seconds));
    }
    if (auto idleMb = report.Value("rss_main_menu_mb"))
        report.Set("download_peak_extra_mb", hwmKb / 1024.0 - *idleMb, "MB", 1);
    else
        report.Missing({"download_peak_extra_mb"}, "no idle main-menu figure to compare with");
    report.Set("download_vs_curl_ratio", Median(appSeconds) / Median(curlSeconds), "x", 3);
    std::cerr << "download seconds, app: " << Fixed(Median(appSeconds), 3)
              << ", curl: " << Fixed(Median(curlSeconds), 3) << "\n";
}

// A cgroup file takes a value at the write itself; a refused one fails the flush.
bool WriteControl(const fs::path& file, const std::string& value) {
    std::ofstream out(file);
    out << value << std::flush;
    return static_cast<bool>(out);
}

// A cgroup with a quarter of one core, removed when it goes; Prefix is what starts a command in
// it, empty (with Why set) when this machine allows none.
class QuarterCore {
public:
    QuarterCore() {
        const std::string name = "gw-bench-phone-" + std::to_string(getpid());
        std::error_code ec;
        const fs::path v2 = "/sys/fs/cgroup";
        if (ReadFile(v2 / "cgroup.controllers").find("cpu") != std::string::npos &&
            ReadFile(v2 / "cgroup.subtree_control").find("cpu") != std::string::npos &&
            fs::create_directory(v2 / name, ec) &&
            WriteControl(v2 / name / "cpu.max", "25000 100000")) {
            Use(v2 / name, "cgroup v2 cpu.max 25000 100000");
            return;
        }
        fs::remove(v2 / name, ec);
        const fs::path v1 = "/sys/fs/cgroup/cpu";
        if (fs::exists(v1 / "cpu.cfs_quota_us") && fs::create_directory(v1 / name, ec) &&
            WriteControl(v1 / name / "cpu.cfs_period_us", "100000") &&
            WriteControl(v1 / name / "cpu.cfs_quota_us", "25000")) {
            Use(v1 / name, "cgroup v1 cpu.cfs_quota_us 25000 per 100000");
            return;
        }
        fs::remove(v1 / name, ec);
        if (GW::Test::RunProcess(
                {"systemd-run", "--scope", "--quiet", "-p", "CPUQuota=25%", "true"})
                .Status == 0) {
            Prefix = {"systemd-run", "--scope", "--quiet", "-p", "CPUQuota=25%"};
            How = "systemd-run --scope -p CPUQuota=25%";
            return;
        }
        Why =
            "no cgroup with a CPU quota can be made here (neither cgroup v2 nor v1 cpu, nor "
            "systemd-run); run as root on a machine with cgroups";
    }
    ~QuarterCore() {
        std::error_code ec;
        if (!m_group.empty())
            fs::remove(m_group, ec);
    }
    QuarterCore(const QuarterCore&) = delete;
    QuarterCore& operator=(const QuarterCore&) = delete;

    std::vector<std::string> Prefix;
    std::string How, Why;

private:
    void Use(const fs::path& group, std::string how) {
        m_group = group;
        How = std::move(how);
        Prefix = {"/bin/sh", "-c", "echo $$ > \"$0\" && exec \"$@\"",
                  (group / "cgroup.procs").string()};
    }
    fs::path m_group;
};

// Start and the 5,000-story list under a quarter of one core: from the process start to the end
// of the list's second frame (its rows bound and drawn), headless, median of the runs.
void PhoneFigure(Bench& b, Report& report) {
    const char* name = "phone_start_and_list_5000_seconds";
    QuarterCore quota;
    if (quota.Prefix.empty()) {
        report.Missing({name}, quota.Why);
        return;
    }
    const int build = 15;
    if (!fs::exists(b.Root / "prod" / std::to_string(build)) && !b.PublishBuild(build, 5000)) {
        report.Missing({name}, "cannot write the packages");
        return;
    }
    b.PublishConfig(build);
    const char* script =
        "wait-scene 1 60\n"
        "tap OpenStoriesMenu\n"
        "wait-scene 2 300\n"
        "wait-frames 1\n"
        "mark MARK1\n"
        "quit\n";
    std::vector<double> seconds;
    b.Prefix = quota.Prefix;
    for (int i = 0; i < std::max(1, std::min(b.Opt.Runs, 5)); ++i) {
        auto run = b.StartApp(script, b.SeedDataFolder("phone-data", build), Screen::Headless);
        auto shown = WaitForMark(run.MarkFile(1), run.App, 300s);
        if (!shown) {
            b.Prefix.clear();
            report.Missing({name}, "the story list did not come up: " + b.Tail(run));
            return;
        }
        seconds.push_back(Ms(shown->Drawn - run.Started) / 1000);
        run.App.Wait(60s);
    }
    b.Prefix.clear();
    std::cerr << "phone quota: " << quota.How << "\n";
    report.Set(name, Median(seconds), "s", 2);
}

// Empties the work folder when it is missing, empty or made by this tool.
bool PrepareWork(const fs::path& work, std::string& why) {
    std::error_code ec;
    if (fs::exists(work, ec)) {
        if (!fs::is_directory(work, ec)) {
            why = work.string() + " is not a folder";
            return false;
        }
        if (!fs::is_empty(work, ec) && !fs::exists(work / WORK_MARK, ec)) {
            why = work.string() + " is neither empty nor made by gw_bench_proc (no " + WORK_MARK +
                  " in it); give an empty or new folder";
            return false;
        }
        for (const auto& e : fs::directory_iterator(work, ec))
            fs::remove_all(e.path(), ec);
    }
    fs::create_directories(work, ec);
    if (!WriteFile(work / WORK_MARK, "made by gw_bench_proc; emptied by every run\n")) {
        why = "cannot write into " + work.string();
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    std::vector<std::string> only;
    CLI::App cli{"Measures the app as a process"};
    cli.add_option("--app", opt.App, "The gloamwick binary")->required();
    cli.add_option("--package-tool", opt.PackageTool, "gw_bench_package")->required();
    cli.add_option("--work", opt.Work, "Scratch folder: missing, empty or made by this tool")
        ->required();
    cli.add_option("--runs", opt.Runs, "Cold starts to take the median of");
    cli.add_option("--download-mb", opt.DownloadMb, "Size of the downloaded package");
    cli.add_option("--download-runs", opt.DownloadRuns,
                   "Downloads (app and curl) to take the median of");
    cli.add_option("--window", opt.WindowSeconds, "Seconds of steady state to sample");
    cli.add_option("--only", only,
                   "Groups to measure: menu, list, steps, story, window, download, phone")
        ->delimiter(',');
    CLI11_PARSE(cli, argc, argv);
    opt.Work = fs::absolute(opt.Work);
    opt.Only.insert(only.begin(), only.end());
    std::string why;
    if (!PrepareWork(opt.Work, why)) {
        std::cerr << "gw_bench_proc: --work: " << why << "\n";
        return 2;
    }
    auto wanted = [&](const char* group) { return opt.Only.empty() || opt.Only.count(group); };

    Bench b;
    b.Opt = opt;
    Report report;
    if (!b.StartServer(why)) {
        report.Missing({"cold_start_ms", "idle_menu_core_percent", "rss_main_menu_mb"}, why);
        return 0;
    }
    if ((wanted("menu") || wanted("window") || wanted("download")) &&
        !b.PublishBuild(MENU_BUILD, 20)) {
        report.Missing({"cold_start_ms", "idle_menu_core_percent", "rss_main_menu_mb"},
                       "cannot write the packages");
        return 0;
    }
    if (wanted("menu") || wanted("download"))
        MenuFigures(b, Screen::Headless, report);
    if (wanted("list"))
        ListFigures(b, report);
    if (wanted("steps"))
        StepFigures(b, report);
    if (wanted("story"))
        StoryCostFigures(b, report);
    if (wanted("window"))
        WindowFigures(b, report);
    if (wanted("download"))
        DownloadFigures(b, report);
    if (wanted("phone"))
        PhoneFigure(b, report);
    return 0;
}
