// Process-level figures of bench/run: the real app, headless, against nginx on 127.0.0.1.
//   gw_bench_proc --app APP --package-tool TOOL --work DIR [--runs N] [--download-mb M]
// Prints one line per figure, "name: value unit", or "name: n/a (reason)".
//
// [Measuring] The app is driven by its --script option. "dump FIFO" after "wait-scene 1" marks
// the first main-menu frame: the driver sees the moment the app opens the named pipe. CPU time is
// the sum over the app's threads of /proc/PID/task/*/schedstat (nanoseconds); memory is VmRSS and
// VmHWM of /proc/PID/status. Download times come from nginx's $request_time for the package
// request, for the app and for curl alike.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int FPS = 30;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

double Ms(Clock::duration d) {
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

// ---------------------------------------------------------------------------------------------
// [Processes]

pid_t Spawn(const std::vector<std::string>& args, const fs::path& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the child; kills it when it outlives the limit. True when it exited with status 0.
bool Reap(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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

// Opens the named pipe for reading and waits until the app opens it for writing; reads to EOF.
std::optional<Clock::time_point> WaitForPipe(const fs::path& fifo, pid_t pid,
                                             std::chrono::seconds limit) {
    int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    const auto deadline = Clock::now() + limit;
    std::optional<Clock::time_point> opened;
    char buf[65536];
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, 1);
        if (r > 0 && (p.revents & POLLIN)) {
            if (!opened)
                opened = Clock::now();
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n == 0)
                break;
            continue;
        }
        if (opened && (p.revents & POLLHUP))
            break;
        int status = 0;
        if (!opened && ::waitpid(pid, &status, WNOHANG) == pid)
            break;
    }
    ::close(fd);
    return opened;
}

// ---------------------------------------------------------------------------------------------
// [Server]

int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

bool Accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// nginx in the foreground on a free port, serving `root`; its log has one line per request:
// "$request_time $status $body_bytes_sent $request_method $request_uri".
class Nginx {
public:
    Nginx(fs::path root, fs::path prefix) : m_root(std::move(root)), m_prefix(std::move(prefix)) {}
    ~Nginx() { Stop(); }

    bool Start() {
        for (int attempt = 0; attempt < 5 && m_pid < 0; ++attempt)
            StartOnce();
        return m_pid > 0;
    }

    void Stop() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        Reap(m_pid, 5000ms);
        m_pid = -1;
    }

    std::string Url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    fs::path AccessLog() const { return m_prefix / "access.log"; }

    // Request times in seconds of finished GETs whose URI ends with `suffix`, in order.
    std::vector<double> RequestTimes(const std::string& suffix) const {
        std::vector<double> times;
        std::ifstream in(AccessLog());
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            double seconds;
            int status;
            long bytes;
            std::string method, uri;
            if (words >> seconds >> status >> bytes >> method >> uri && method == "GET" &&
                status == 200 && uri.size() >= suffix.size() &&
                uri.compare(uri.size() - suffix.size(), suffix.size(), suffix) == 0)
                times.push_back(seconds);
        }
        return times;
    }

private:
    void StartOnce() {
        m_port = FreePort();
        fs::create_directories(m_prefix);
        const std::string p = m_prefix.string();
        std::ostringstream conf;
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << p
             << "/nginx.pid;\nerror_log " << p << "/error.log warn;\n"
             << "events { worker_connections 64; }\nhttp {\n"
             << "  log_format timing '$request_time $status $body_bytes_sent $request_method "
                "$request_uri';\n"
             << "  access_log " << p << "/access.log timing;\n";
        for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf << "  " << t << "_temp_path " << p << "/" << t << ";\n";
        conf << "  sendfile on;\n  types { application/json json; }\n"
             << "  default_type application/octet-stream;\n"
             << "  server {\n    listen 127.0.0.1:" << m_port << ";\n    root " << m_root.string()
             << ";\n  }\n}\n";
        WriteText(m_prefix / "nginx.conf", conf.str());
        pid_t pid = Spawn(
            {"/usr/sbin/nginx", "-p", p + "/", "-c", p + "/nginx.conf", "-e", p + "/error.log"},
            m_prefix / "output.log");
        if (pid < 0)
            return;
        const auto deadline = Clock::now() + 10s;
        int status = 0;
        while (Clock::now() < deadline) {
            if (Accepts(m_port)) {
                m_pid = pid;
                return;
            }
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return;
            std::this_thread::sleep_for(10ms);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }

    fs::path m_root, m_prefix;
    int m_port = -1;
    pid_t m_pid = -1;
};

// ---------------------------------------------------------------------------------------------
// [Scenarios]

struct Options {
    std::string App;
    std::string PackageTool;
    fs::path Work;
    int Runs = 5;
    double DownloadMb = 200;
    double WindowSeconds = 8;
};

struct Bench {
    Options Opt;
    std::unique_ptr<Nginx> Server;
    fs::path Root;      // what nginx serves
    fs::path Settings;  // the app's build settings, pointing at nginx
    int RunCount = 0;

    // The content server tree: reachability roots, the remote configuration, and build folders
    // with their packages and info files (written by the caller).
    bool StartServer(std::string& why) {
        Root = Opt.Work / "www";
        WriteText(Root / "index.html", "<html>ok</html>\n");
        Server = std::make_unique<Nginx>(Root, Opt.Work / "nginx");
        if (!Server->Start()) {
            why = "nginx did not start: " + ReadText(Opt.Work / "nginx" / "error.log");
            return false;
        }
        nlohmann::json settings = {{"maker_site_url", Server->Url("/")},
                                   {"public_site_url", Server->Url("/")},
                                   {"remote_config_url", Server->Url("/remote-config.json")},
                                   {"content_folder_url", Server->Url("/prod/")},
                                   {"analytics_url", ""}};
        Settings = Opt.Work / "settings.json";
        WriteText(Settings, settings.dump(2));
        return true;
    }

    void PublishConfig(int contentBuild) {
        nlohmann::json config = {{"entries",
                                  {{"content_build", std::to_string(contentBuild)},
                                   {"content_folder_url", Server->Url("/prod/")},
                                   {"android_build", "0"},
                                   {"ios_build", "0"}}}};
        WriteText(Root / "remote-config.json", config.dump());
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
        pid_t pid = Spawn(args, Opt.Work / "package.log");
        return pid > 0 && Reap(pid, 600000ms);
    }

    // A data folder whose content equals the server's build `build`, so no update is found.
    void SeedDataFolder(const fs::path& data, const fs::path& buildFolder) {
        fs::create_directories(data / "Content" / "AppData");
        for (const auto& e : fs::directory_iterator(buildFolder / "AppData"))
            fs::copy_file(e.path(), data / "Content" / "AppData" / e.path().filename(),
                          fs::copy_options::overwrite_existing);
    }

    struct Run {
        pid_t Pid = -1;
        fs::path Data, Fifo, Log;
        Clock::time_point Started;
    };

    Run StartApp(const std::string& script, const fs::path& data) {
        Run run;
        const fs::path dir = Opt.Work / ("run" + std::to_string(++RunCount));
        fs::create_directories(dir);
        run.Data = data;
        run.Fifo = dir / "menu.fifo";
        run.Log = dir / "app.log";
        ::mkfifo(run.Fifo.c_str(), 0600);
        std::string text = script;
        for (size_t at; (at = text.find("FIFO")) != std::string::npos;)
            text.replace(at, 4, run.Fifo.string());
        WriteText(dir / "script.txt", text);
        run.Started = Clock::now();
        run.Pid = Spawn({Opt.App, "--headless", "--data-dir", data.string(), "--settings",
                         Settings.string(), "--script", (dir / "script.txt").string()},
                        run.Log);
        return run;
    }

    std::string Tail(const Run& run) {
        std::string log = ReadText(run.Log);
        if (log.size() > 300)
            log = "..." + log.substr(log.size() - 300);
        for (auto& c : log)
            if (c == '\n')
                c = ' ';
        return log;
    }
};

const char* MENU_SCRIPT =
    "wait-scene 1 60\n"
    "dump FIFO\n"
    "wait 30\n"
    "quit\n";

const char* LIST_SCRIPT =
    "wait-scene 1 60\n"
    "tap OpenStoriesMenu\n"
    "wait-scene 2 60\n"
    "wait-frames 5\n"
    "dump FIFO\n"
    "wait 30\n"
    "quit\n";

void NotAvailable(std::initializer_list<const char*> names, const std::string& why) {
    for (const char* n : names)
        std::cout << n << ": n/a (" << why << ")\n";
}

// Cold start, idle main menu CPU share and resident size.
void MenuFigures(Bench& b) {
    const fs::path build = b.Root / "prod" / "1";
    if (!b.MakePackage(build / "AppData" / "content.gw", 20, 0, false, "menu", 1) ||
        !b.MakePackage(build / "AppData" / "applocalization.gw", 0, 0, false, "loc", 1)) {
        NotAvailable({"cold_start_ms", "idle_menu_core_percent", "rss_main_menu_mb"},
                     "cannot write the packages");
        return;
    }
    b.PublishConfig(1);
    std::vector<double> starts;
    double corePercent = -1, rssMb = -1;
    std::string failure;
    for (int i = 0; i < b.Opt.Runs; ++i) {
        const fs::path data = b.Opt.Work / ("menu-data" + std::to_string(i));
        fs::remove_all(data);
        b.SeedDataFolder(data, build);
        auto run = b.StartApp(MENU_SCRIPT, data);
        auto menu = WaitForPipe(run.Fifo, run.Pid, 90s);
        if (!menu) {
            failure = "the main menu did not come up: " + b.Tail(run);
            ::kill(run.Pid, SIGKILL);
            Reap(run.Pid, 5000ms);
            break;
        }
        starts.push_back(Ms(*menu - run.Started));
        if (i == b.Opt.Runs - 1) {
            std::this_thread::sleep_for(2s);
            const uint64_t cpu0 = CpuNanos(run.Pid);
            const auto t0 = Clock::now();
            long rssKb = 0;
            for (int s = 0; s < 8; ++s) {
                std::this_thread::sleep_for(std::chrono::duration<double>(b.Opt.WindowSeconds / 8));
                rssKb = std::max(rssKb, StatusKb(run.Pid, "VmRSS"));
            }
            const uint64_t cpu1 = CpuNanos(run.Pid);
            corePercent = 100.0 * static_cast<double>(cpu1 - cpu0) / 1e6 / Ms(Clock::now() - t0);
            rssMb = rssKb / 1024.0;
        }
        ::kill(run.Pid, SIGKILL);
        Reap(run.Pid, 5000ms);
    }
    if (!failure.empty()) {
        NotAvailable({"cold_start_ms", "idle_menu_core_percent", "rss_main_menu_mb"}, failure);
        return;
    }
    std::cout << "cold_start_ms: " << Fixed(Median(starts), 0) << " ms\n";
    std::cout << "idle_menu_core_percent: " << Fixed(corePercent, 2) << " %\n";
    std::cout << "rss_main_menu_mb: " << Fixed(rssMb, 1) << " MB\n";
}

// CPU time per frame on a story list of 5,000 entries.
void ListFigure(Bench& b) {
    const fs::path build = b.Root / "prod" / "2";
    if (!b.MakePackage(build / "AppData" / "content.gw", 5000, 0, false, "list", 2) ||
        !b.MakePackage(build / "AppData" / "applocalization.gw", 0, 0, false, "loc", 2)) {
        NotAvailable({"list_5000_frame_ms"}, "cannot write the packages");
        return;
    }
    b.PublishConfig(2);
    const fs::path data = b.Opt.Work / "list-data";
    fs::remove_all(data);
    b.SeedDataFolder(data, build);
    auto run = b.StartApp(LIST_SCRIPT, data);
    auto shown = WaitForPipe(run.Fifo, run.Pid, 180s);
    if (!shown) {
        NotAvailable({"list_5000_frame_ms"}, "the story list did not come up: " + b.Tail(run));
    } else {
        std::this_thread::sleep_for(2s);
        const uint64_t cpu0 = CpuNanos(run.Pid);
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(b.Opt.WindowSeconds));
        const uint64_t cpu1 = CpuNanos(run.Pid);
        const double wallMs = Ms(Clock::now() - t0);
        const double cpuMs = static_cast<double>(cpu1 - cpu0) / 1e6;
        // At 30 frames per second; a list that cannot keep that rate shows as ~33 ms.
        std::cout << "list_5000_frame_ms: " << Fixed(cpuMs / (wallMs / 1000.0 * FPS), 3) << " ms\n";
    }
    ::kill(run.Pid, SIGKILL);
    Reap(run.Pid, 5000ms);
}

// Peak memory above the idle menu during a large download, and its throughput against curl.
void DownloadFigures(Bench& b, double idleMb) {
    const fs::path build = b.Root / "prod" / "3";
    if (!b.MakePackage(build / "AppData" / "content.gw", 50, b.Opt.DownloadMb, true, "big", 3) ||
        !b.MakePackage(build / "AppData" / "applocalization.gw", 0, 0, false, "loc", 3)) {
        NotAvailable({"download_peak_extra_mb", "download_vs_curl_ratio"},
                     "cannot write the packages");
        return;
    }
    b.PublishConfig(3);
    const fs::path data = b.Opt.Work / "download-data";
    fs::remove_all(data);
    // The localization package is current; the content package is missing, so it is fetched.
    fs::create_directories(data / "Content" / "AppData");
    for (const char* f : {"applocalization.gw", "applocalization.json"})
        fs::copy_file(build / "AppData" / f, data / "Content" / "AppData" / f);
    const fs::path info = data / "Content" / "AppData" / "content.json";
    auto run = b.StartApp("wait-scene 1 300\nquit\n", data);
    long hwmKb = -1;
    const auto started = Clock::now();
    while (Clock::now() < started + 300s) {
        // An app that never asks for its configuration will not download either.
        if (Clock::now() > started + 60s && b.Server->RequestTimes("/remote-config.json").empty())
            break;
        // The info file is written right after the package: the download has ended, and the
        // package is not decoded yet.
        if (fs::exists(info)) {
            hwmKb = StatusKb(run.Pid, "VmHWM");
            break;
        }
        int status = 0;
        if (::waitpid(run.Pid, &status, WNOHANG) == run.Pid) {
            run.Pid = -1;
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    if (run.Pid > 0) {
        ::kill(run.Pid, SIGKILL);
        Reap(run.Pid, 5000ms);
    }
    const auto appTimes = b.Server->RequestTimes("/content.gw");
    if (hwmKb < 0 || appTimes.empty()) {
        NotAvailable({"download_peak_extra_mb", "download_vs_curl_ratio"},
                     "the app did not download the package: " + b.Tail(run));
        return;
    }
    if (idleMb > 0)
        std::cout << "download_peak_extra_mb: " << Fixed(hwmKb / 1024.0 - idleMb, 1) << " MB\n";
    else
        NotAvailable({"download_peak_extra_mb"}, "no idle main-menu figure to compare with");

    const std::string url = b.Server->Url("/prod/3/AppData/content.gw");
    for (int i = 0; i < 3; ++i) {
        pid_t curl = Spawn({"curl", "-s", "-o", (b.Opt.Work / "curl.out").string(), url},
                           b.Opt.Work / "curl.log");
        Reap(curl, 120000ms);
    }
    fs::remove(b.Opt.Work / "curl.out");
    auto times = b.Server->RequestTimes("/content.gw");
    std::vector<double> curlTimes(times.begin() + static_cast<long>(appTimes.size()), times.end());
    if (curlTimes.empty() || appTimes.back() <= 0) {
        NotAvailable({"download_vs_curl_ratio"}, "curl did not fetch the package");
        return;
    }
    // Throughput ratio: the app's bytes per second over curl's.
    std::cout << "download_vs_curl_ratio: " << Fixed(Median(curlTimes) / appTimes.back(), 3)
              << " x\n";
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    CLI::App cli{"Measures the app as a process"};
    cli.add_option("--app", opt.App, "The gloamwick binary")->required();
    cli.add_option("--package-tool", opt.PackageTool, "gw_bench_package")->required();
    cli.add_option("--work", opt.Work, "Scratch folder")->required();
    cli.add_option("--runs", opt.Runs, "Cold starts to take the median of");
    cli.add_option("--download-mb", opt.DownloadMb, "Size of the downloaded package");
    cli.add_option("--window", opt.WindowSeconds, "Seconds of steady state to sample");
    CLI11_PARSE(cli, argc, argv);
    opt.Work = fs::absolute(opt.Work);
    fs::remove_all(opt.Work);
    fs::create_directories(opt.Work);

    Bench b;
    b.Opt = opt;
    std::string why;
    if (!b.StartServer(why)) {
        NotAvailable({"cold_start_ms", "idle_menu_core_percent", "list_5000_frame_ms",
                      "rss_main_menu_mb", "download_peak_extra_mb", "download_vs_curl_ratio"},
                     why);
        return 0;
    }
    std::ostringstream menu;
    auto* old = std::cout.rdbuf(menu.rdbuf());
    MenuFigures(b);
    std::cout.rdbuf(old);
    std::cout << menu.str() << std::flush;
    double idleMb = -1;
    if (auto at = menu.str().find("rss_main_menu_mb: ");
        at != std::string::npos && menu.str().find("n/a", at) != at + 18)
        idleMb = std::atof(menu.str().c_str() + at + 18);
    ListFigure(b);
    std::cout << std::flush;
    DownloadFigures(b, idleMb);
    return 0;
}
