// The app's entry point: command line, platform services, the runtime and its frame loop.
#include <SDL.h>
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "base/FileLock.h"
#include "base/Files.h"
#include "base/FolderMove.h"
#include "base/Languages.h"
#include "content/StoryListing.h"
#include "engine/Display.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Runtime.h"
#include "engine/ScriptDriver.h"
#include "engine/ui/UiGallery.h"
#include "main/InstanceRaise.h"
#include "platform/BuildSettings.h"
#include "scenes/Scenes.h"

namespace GW {
void InstallBuiltinAssets();
}

namespace {

constexpr long long MAX_FRAMES = 1'000'000'000;
// In the data folder; held by the running app.
constexpr const char* INSTANCE_LOCK_FILE = "Instance.lock";

struct Options {
    std::string dataDir;
    std::string settingsFile;
    std::string script;
    std::string size = "540x960";
    bool headless = false;
    bool verbose = false;
    bool gallery = false;
    long long frames = -1;
    bool listStories = false;
    std::string lang;
};

// Both sides must lie in 1 to 16384. On false, w and h may already have been changed, so callers
// must not use them.
bool ParseSize(const std::string& text, int& w, int& h) {
    char x = 0;
    std::istringstream in(text);
    if (!(in >> w >> x >> h) || x != 'x' || w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return false;
    // Refuses anything after the height: "540x960px" reads as 540, x and 960, but then "p" is left
    // over.
    return in.peek() == EOF;
}

// Earlier versions kept their data in <user data>/Gloamwick/Gloamwick/. Moves that folder to
// `folder` (where SDL has just made an empty one) and returns the folder to use. Nothing is lost:
// a folder that cannot be moved, or that an earlier version is still running on, is used where
// it is; when both hold data, the new one is kept and the old one left alone.
std::filesystem::path MoveDoubledDataFolder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    fs::path old = folder.parent_path() / "Gloamwick" / "Gloamwick";
    std::error_code ec;
    // Where names ignore case, the old folder lies inside the new one: leave it there.
    if (!fs::is_directory(old, ec) || fs::equivalent(old.parent_path(), folder, ec))
        return folder;
    if (fs::exists(folder, ec) && !fs::is_empty(folder, ec)) {
        Engine::Log::Info("Data folder: using '" + folder.string() + "'; the earlier folder '" +
                          old.string() + "' is left as it was");
        return folder;
    }
    {
        // Held through the move: an earlier version starting meanwhile finds the folder in use.
        Base::FileLock running(old / INSTANCE_LOCK_FILE);
        if (running.IsHeldElsewhere())
            return old;
        if (auto moved = Base::MoveFolder(old, folder); !moved) {
            Engine::Log::Error("gloamwick: " + moved.Error().Text() + "; using '" + old.string() +
                               "' as the data folder");
            return old;
        }
    }
    fs::remove(old.parent_path(), ec);  // only when empty
    Engine::Log::Info("Data folder: moved '" + old.string() + "' to '" + folder.string() + "'");
    return folder;
}

std::filesystem::path DefaultDataFolder() {
    // One lower-case name, as desktop programs name their folders: ~/.local/share/gloamwick/.
    char* pref = SDL_GetPrefPath("", "gloamwick");
    if (!pref)
        return ".";
    std::filesystem::path p = pref;
    SDL_free(pref);
    return MoveDoubledDataFolder(p.has_filename() ? p : p.parent_path());
}

// The store link comes from the remote configuration: hand only web addresses to the system.
void OpenWebUrl(const std::string& url) {
    bool web = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
    if (!web || url.find_first_of(" \t\r\n") != std::string::npos) {
        Engine::Log::Error("Not opening '" + url + "': only http and https addresses are opened");
        return;
    }
    Engine::Log::Info("Open URL: " + url);
    if (SDL_OpenURL(url.c_str()) != 0)
        Engine::Log::Error(std::string("Cannot open '") + url + "': " + SDL_GetError());
}

}  // namespace

int main(int argc, char** argv) {
    // A file size limit then fails a write like a full disk does, instead of killing the app.
    std::signal(SIGXFSZ, SIG_IGN);
    Options opt;
    CLI::App cli{"Gloamwick: a library of crime stories"};
    cli.set_version_flag("--version", std::string("gloamwick ") + Engine::Platform::AppVersion());
    cli.add_option("--data-dir", opt.dataDir, "Folder for downloaded content and stored settings");
    cli.add_option("--settings", opt.settingsFile, "JSON file overriding the build settings");
    cli.add_flag("--headless", opt.headless, "Render offscreen, without a window");
    cli.add_flag("--verbose", opt.verbose,
                 "Print diagnostic lines (window, display, services) on standard output");
    cli.add_option(
        "--size", opt.size,
        "Screen size WxH (wider than tall is landscape); without it the window fits the display");
    cli.add_option("--script", opt.script, "Drive the app from a script and exit with its result");
    cli.add_flag("--gallery", opt.gallery,
                 "Show the UI control gallery instead of the app (screenshots, checks)");
    // A count of frames, not any number a long long holds: a billion frames is a year at 30 fps.
    cli.add_option("--frames", opt.frames, "Quit after this many frames")
        ->check(CLI::Range(0LL, MAX_FRAMES));
    auto* listStories = cli.add_flag(
        "--list-stories", opt.listStories,
        "Print the stories the story list would show, one JSON object per line, and exit");
    cli.add_option("--lang", opt.lang, "Language for --list-stories (not stored)")
        ->needs(listStories)
        ->check(CLI::IsMember(GW::LanguageCodes()));
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0)
            return cli.exit(e);
        std::cerr << "gloamwick: " << e.what() << "\n";
        return 2;
    }
    // Quiet by default: errors go to standard error, the diagnostic lines only with --verbose.
    if (!opt.verbose)
        Engine::Log::SetSink([](Engine::LogLevel level, std::string_view message) {
            if (level != Engine::LogLevel::Error)
                return;
            std::cerr << message << (message.ends_with('\n') ? "" : "\n") << std::flush;
        });
    int width = 0, height = 0;
    if (!ParseSize(opt.size, width, height)) {
        std::cerr << "gloamwick: --size: '" << opt.size << "' is not WIDTHxHEIGHT\n";
        return 2;
    }

    GW::InstallBuiltinAssets();
    // Before anything reads them: the services take their addresses from the build settings.
    if (auto loaded = GW::BuildSettings::Load(opt.settingsFile); !loaded) {
        std::cerr << "gloamwick: --settings: " << loaded.Error().Text() << "\n";
        return 2;
    }
    std::filesystem::path data =
        opt.dataDir.empty() ? DefaultDataFolder() : std::filesystem::path(opt.dataDir);
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    // Without a usable folder every stored setting and download would fail quietly.
    if (!std::filesystem::is_directory(data)) {
        std::cerr << "gloamwick: " << (opt.dataDir.empty() ? "data folder" : "--data-dir")
                  << ": cannot use '" << data.string() << "' as the data folder"
                  << (ec ? ": " + ec.message() : std::string()) << "\n";
        return 2;
    }
    Engine::Platform::SetDataFolder(data);

    if (opt.listStories)
        return GW::StoryListing::Run(std::cout,
                                     cli.count("--lang") ? std::optional(opt.lang) : std::nullopt);

    // Two apps on one data folder would each overwrite the other's played marks and downloads.
    // The one that runs brings its window forward when another start finds it.
    GW::InstanceRaise::Listen();
    Base::FileLock instanceLock(data / INSTANCE_LOCK_FILE, GW::InstanceRaise::LOCK_NOTE);
    if (instanceLock.IsHeldElsewhere()) {
        GW::InstanceRaise::Ask(instanceLock.Holder(), instanceLock.HolderNote());
        std::cerr << "gloamwick: another instance"
                  << (instanceLock.Holder().empty() ? std::string()
                                                    : " (process " + instanceLock.Holder() + ")")
                  << " is already using the data folder '" << data.string()
                  << "'; close it, or start this one with another --data-dir\n";
        return 3;
    }
    // An unusable lock file must not stop a start; the app then runs unguarded.
    if (!instanceLock.IsHeld())
        std::cerr << "gloamwick: cannot guard the data folder: " << instanceLock.Error() << "\n";

    Engine::ScriptDriver driver;
    if (!opt.script.empty()) {
        auto text = Base::ReadWholeFile(opt.script);
        if (!text) {
            std::cerr << "gloamwick: --script: cannot read '" << opt.script << "'\n";
            return 2;
        }
        std::string error;
        if (!driver.Load(text.Value(), error)) {
            std::cerr << "gloamwick: " << opt.script << ": " << error << "\n";
            return 2;
        }
    }

    Engine::RealClock clock;
    int exitCode = 0;
    {
        Engine::Runtime runtime(clock);
        // The opener belongs to the runtime: set before it, it would not reach the app.
        if (!opt.headless)
            Engine::Platform::SetUrlOpener(OpenWebUrl);
        runtime.SetScreenSize(width, height);
        // The display: a window whose shape is the screen, or an offscreen surface with --headless.
        std::string displayError;
        Engine::Display::Options displayOptions;
        displayOptions.Kind =
            opt.headless ? Engine::Display::Mode::Headless : Engine::Display::Mode::Window;
        displayOptions.Width = width;
        displayOptions.Height = height;
        // Without --size the window fits the display, then comes back where the user left it.
        displayOptions.WindowSizing = cli.count("--size") ? Engine::Display::Sizing::Fixed
                                                          : Engine::Display::Sizing::FitDisplay;
        displayOptions.PlacementKey = "GW.Window";
        displayOptions.IconAsset = "sprites/UI/Logo.svg";
        // The name of the installed desktop entry (packaging/).
        displayOptions.AppId = "org.gloamwick.Gloamwick";
        auto display = Engine::Display::Create(runtime, displayOptions, displayError);
        if (!display) {
            bool hinted = displayError.find("--headless") != std::string::npos;
            std::cerr << "gloamwick: " << displayError << (hinted ? "" : " (try --headless)")
                      << "\n";
            return 2;
        }
        if (opt.gallery)
            runtime.SetScenes({Engine::UiGallery::Build});
        else
            GW::RegisterScenes(runtime);
        if (!opt.script.empty())
            driver.Attach(runtime);
        runtime.LoadSceneImmediately(0);
        while (!runtime.QuitRequested()) {
            runtime.RunFrame();
            if (GW::InstanceRaise::Take())
                display->Raise();
            if (opt.frames >= 0 && runtime.FrameCount() >= opt.frames)
                runtime.RequestQuit(0);
            if (!runtime.QuitRequested())
                runtime.WaitForNextFrame();
        }
        exitCode = runtime.ExitCode();
    }
    return exitCode;
}
