// The app's entry point: command line, platform services, the runtime and its frame loop.
#include <CLI/CLI.hpp>
#include <SDL.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Runtime.h"
#include "engine/ScriptDriver.h"
#include "platform/BuildSettings.h"
#include "scenes/Scenes.h"

namespace GW {
void InstallBuiltinAssets();
}

namespace {

// An empty string means the option was not given, and negative frames mean no limit.
struct Options {
    std::string dataDir;
    std::string settingsFile;
    std::string script;
    std::string size = "540x960";
    bool headless = false;
    long long frames = -1;
};

// Accepts two numbers from 1 to 16384 joined by a lowercase x, such as "540x960". The final peek
// rejects trailing text, as in "540x960px". On failure w and h may already have been changed.
bool ParseSize(const std::string& text, int& w, int& h) {
    char x = 0;
    std::istringstream in(text);
    if (!(in >> w >> x >> h) || x != 'x' || w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return false;
    return in.peek() == EOF;
}

std::filesystem::path DefaultDataFolder() {
    char* pref = SDL_GetPrefPath("Gloamwick", "Gloamwick");
    // SDL returns null on failure, and the current folder is used then. The path copies the text,
    // so SDL's buffer can be freed right after.
    std::filesystem::path p = pref ? pref : ".";
    SDL_free(pref);
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    CLI::App cli{"Gloamwick: a library of crime stories"};
    cli.set_version_flag("--version", std::string("gloamwick ") + Engine::Platform::AppVersion());
    cli.add_option("--data-dir", opt.dataDir, "Folder for downloaded content and stored settings");
    cli.add_option("--settings", opt.settingsFile, "JSON file overriding the build settings");
    cli.add_flag("--headless", opt.headless, "Render offscreen, without a window");
    cli.add_option("--size", opt.size, "Screen size WxH (wider than tall is landscape)");
    cli.add_option("--script", opt.script, "Drive the app from a script and exit with its result");
    cli.add_option("--frames", opt.frames, "Quit after this many frames")->check(CLI::NonNegativeNumber);
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also throws for --help and --version, with exit code 0; cli.exit prints their
        // text. Real usage errors return 2, like the other bad arguments below.
        if (e.get_exit_code() == 0)
            return cli.exit(e);
        std::cerr << "gloamwick: " << e.what() << "\n";
        return 2;
    }
    int width = 0, height = 0;
    if (!ParseSize(opt.size, width, height)) {
        std::cerr << "gloamwick: --size: '" << opt.size << "' is not WIDTHxHEIGHT\n";
        return 2;
    }

    GW::InstallBuiltinAssets();
    // Before anything reads them: the services take their addresses from the build settings.
    std::string settingsError;
    if (!GW::BuildSettings::Load(opt.settingsFile, settingsError)) {
        std::cerr << "gloamwick: --settings: " << settingsError << "\n";
        return 2;
    }
    std::filesystem::path data = opt.dataDir.empty() ? DefaultDataFolder() : std::filesystem::path(opt.dataDir);
    std::error_code ec;
    // With the error code passed in, a folder that cannot be created does not throw, and startup
    // goes on.
    std::filesystem::create_directories(data, ec);
    Engine::Platform::SetDataFolder(data);

    // Declared outside the runtime's block, so the driver outlives the runtime it is attached to.
    // The script is loaded before that runtime exists, so a bad one ends the program before any
    // scene opens.
    Engine::ScriptDriver driver;
    if (!opt.script.empty()) {
        std::ifstream in(opt.script, std::ios::binary);
        if (!in) {
            std::cerr << "gloamwick: --script: cannot read '" << opt.script << "'\n";
            return 2;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        std::string error;
        if (!driver.Load(ss.str(), error)) {
            std::cerr << "gloamwick: " << opt.script << ": " << error << "\n";
            return 2;
        }
    }

    Engine::RealClock clock;
    int exitCode = 0;
    {
        // The inner block destroys the runtime before main returns, which is why the exit code is
        // copied out at its end.
        Engine::Runtime runtime(clock);
        runtime.SetScreenSize(width, height);
        // Scenes must be registered before index 0, the loader, can be loaded.
        GW::RegisterScenes(runtime);
        if (!opt.script.empty())
            driver.Attach(runtime);
        runtime.LoadSceneImmediately(0);
        while (!runtime.QuitRequested()) {
            runtime.RunFrame();
            // Tested after the frame has run, so --frames 0 still runs one frame.
            if (opt.frames >= 0 && runtime.FrameCount() >= opt.frames)
                runtime.RequestQuit(0);
            // Once a quit is requested, the program leaves without waiting out the frame.
            if (!runtime.QuitRequested())
                runtime.WaitForNextFrame();
        }
        exitCode = runtime.ExitCode();
    }
    return exitCode;
}
