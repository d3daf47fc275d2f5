// The real app, headless, driven by scripts against nginx serving a published content tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "support/LocalHttpServer.h"
#include "support/NginxServer.h"
#include "support/Process.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using GW::Test::ReadFile;
using GW::Test::TempDir;
using GW::Test::WriteFile;

using GW::Test::ProcessResult;
using GW::Test::RunProcess;

// Publishes content builds with the real content tool into a folder served by nginx, runs the app
// against it and checks what was requested and which stories are then available. SetUp offers
// build 7 with one recognisable extra story; a test changes the published tree or the
// configuration document, launches the app and reads the server's log. The data folder lasts for
// the whole test, so a later launch starts from what an earlier one installed. The log is read in
// slices: each NewRequests call consumes what came before it, so tests call it to discard traffic
// they don't want to count.
std::string Gwpack() {
    return std::string(GW_BINARY_DIR) + "/tools/gwpack/gwpack";
}

// A content server: published builds under www/prod/N/, a remote configuration document and a
// root page answering the reachability checks.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(www.Path());
        WriteFile(www.Path() / "index.html", "<!doctype html><title>ok</title>\n");
        ASSERT_TRUE(server.Start()) << server.Error();
        // Written after the server has started, since the document contains the server's own URL.
        SetRemoteConfig({{"content_build", "7"}});
        Publish(7, Sources());
    }

    // The built-in sources plus one extra story, so that downloaded content is recognisable.
    fs::path Sources(const std::string& extraTitle = "The Downloaded Case") {
        // The title doubles as the folder name, so each title has its own source tree. A repeated
        // call returns the tree already made, as when a test calls this again with the default
        // title that SetUp used.
        fs::path src = sources.Path() / extraTitle;
        if (fs::exists(src))
            return src;
        fs::copy(fs::path(GW_SOURCE_DIR) / "assets/content", src, fs::copy_options::recursive);
        WriteFile(src / "stories/e2e_downloaded.yaml",
                  "id: 0d4f3e4e-1111-4c1e-9b7a-0e2e0e2e0e2e\n"
                  "editor_name: e2e_downloaded\n"
                  "authors: \"Test Author\"\n"
                  "gender: female\n"
                  "advisory: false\n"
                  "release: 2020-01-01T00:00:00Z\n"
                  "languages: [en]\n"
                  "wounds:\n  - {x: 0.5, y: 0.3}\n"
                  "texts:\n  en:\n    title: \"" +
                      extraTitle +
                      "\"\n    text: \"A case.\"\n"
                      "    who: \"w\"\n    why: \"w\"\n    where: \"w\"\n    how: \"h\"\n    "
                      "weapon: \"w\"\n    body: \"b\"\n");
        return src;
    }

    // Adds the folder of the given build beside those published earlier. Tests rely on build 7
    // still being there after build 8 is published, because they copy its packages or republish
    // them.
    void Publish(int build, const fs::path& src) {
        auto r = RunProcess({Gwpack(), "publish", src.string(), "--build", std::to_string(build),
                             "-o", www.Path().string()});
        ASSERT_EQ(r.Status, 0) << r.Output;
    }

    void SetRemoteConfig(std::map<std::string, std::string> entries) {
        // Here emplace adds the folder URL only when the caller's map has none, so a caller may
        // pass its own. The map is taken by value and the caller's copy stays as it was.
        entries.emplace("content_folder_url", server.Url("/prod/"));
        nlohmann::json doc = {{"entries", entries}};
        WriteFile(www.Path() / "remote-config.json", doc.dump());
    }

    // The public site is the one address a caller can change. Pointing it elsewhere leaves the
    // configuration and content addresses working, so requests missing from the log are the app's
    // decision and no failure to connect.
    fs::path Settings(const std::string& publicSite) {
        nlohmann::json s = {{"maker_site_url", server.Url("/")},
                            {"public_site_url", publicSite},
                            {"remote_config_url", server.Url("/remote-config.json")},
                            {"content_folder_url", server.Url("/prod/")},
                            {"analytics_url", ""},
                            {"download_stall_seconds", 10}};
        fs::path file = work.Path() / "settings.json";
        WriteFile(file, s.dump());
        return file;
    }

    // An empty publicSite means this test's own server; a default argument can't name the member
    // that knows the URL. Script and settings are rewritten for each launch, while the data folder
    // is kept.
    ProcessResult Launch(const std::string& script, const std::string& publicSite = "") {
        fs::path scriptFile = work.Path() / "script.txt";
        WriteFile(scriptFile, script);
        return RunProcess({GW_APP_PATH, "--headless", "--size", "540x960", "--data-dir",
                           data.Path().string(), "--settings",
                           Settings(publicSite.empty() ? server.Url("/") : publicSite).string(),
                           "--script", scriptFile.string()});
    }

    std::vector<std::string> Stories() {
        // Asks the app itself for its stories, in a run without settings or script, so the titles
        // come from whatever content it loads from the data folder.
        auto r = RunProcess(
            {GW_APP_PATH, "--list-stories", "--lang", "en", "--data-dir", data.Path().string()});
        EXPECT_EQ(r.Status, 0) << r.Output;
        std::vector<std::string> titles;
        size_t pos = 0;
        while (pos < r.Output.size()) {
            // For "ab\ncd" the first pass takes "ab" and moves to 3; the second finds no newline,
            // takes "cd" to the end and sets the position to 5, which ends the loop.
            size_t end = r.Output.find('\n', pos);
            auto line =
                r.Output.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            pos = end == std::string::npos ? r.Output.size() : end + 1;
            // With exceptions turned off, a line that isn't JSON gives a discarded value, which is
            // no object, so log lines mixed into the output are skipped.
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.contains("title"))
                titles.push_back(j["title"]);
        }
        return titles;
    }

    // Requests since the last call, as "METHOD URI STATUS".
    std::vector<std::string> NewRequests() {
        auto all = server.Requests();
        // With 12 requests seen and 20 in the log this copies the last 8. The minimum keeps the
        // start iterator inside the log should it ever hold fewer entries than were seen before.
        std::vector<std::string> fresh(all.begin() + static_cast<long>(std::min(seen, all.size())),
                                       all.end());
        seen = all.size();
        return fresh;
    }

    // Matches part of an entry such as "GET /a/content.gw 200". A part ending in " 200" counts
    // complete answers only, and ".gw " with its space matches a package name right before the
    // status.
    static int Count(const std::vector<std::string>& log, const std::string& part) {
        return static_cast<int>(std::count_if(
            log.begin(), log.end(), [&](auto& l) { return l.find(part) != std::string::npos; }));
    }

    static bool Has(const std::vector<std::string>& titles, const std::string& t) {
        return std::find(titles.begin(), titles.end(), t) != titles.end();
    }

    TempDir www, data, work, sources;
    // Must follow the folders: its initialiser reads the path of www, and being destroyed first it
    // is gone before the folder it serves is.
    GW::Test::NginxServer server{www.Path()};
    size_t seen = 0;
};

const std::string TO_MAIN_MENU = "wait-scene 1 30\nwait-frames 2\nquit\n";

TEST_F(StartupTest, FirstLaunchDownloadsBothPackagesAndTheSecondOnlyChecks) {
    auto r = Launch(TO_MAIN_MENU);
    ASSERT_EQ(r.Status, 0) << r.Output;
    auto log = NewRequests();
    EXPECT_EQ(Count(log, "GET /remote-config.json"), 1);
    for (const char* file :
         {"/prod/7/AppData/applocalization.json", "/prod/7/AppData/applocalization.gw",
          "/prod/7/AppData/content.json", "/prod/7/AppData/content.gw"})
        EXPECT_EQ(Count(log, std::string("GET ") + file + " 200"), 1) << file;
    EXPECT_TRUE(fs::exists(data.Path() / "Content/AppData/content.gw"));
    EXPECT_TRUE(Has(Stories(), "The Downloaded Case"));

    r = Launch(TO_MAIN_MENU);
    ASSERT_EQ(r.Status, 0) << r.Output;
    // Only the second launch's requests, as the call above took those of the first. The two info
    // files are asked for again, which is how the app learns that nothing changed.
    log = NewRequests();
    EXPECT_EQ(Count(log, "GET /prod/7/AppData/applocalization.json"), 1);
    EXPECT_EQ(Count(log, "GET /prod/7/AppData/content.json"), 1);
    EXPECT_EQ(Count(log, ".gw "), 0) << "no package is fetched again";
}

TEST_F(StartupTest, NewerContentBuildDownloadsOnlyThatPackage) {
    ASSERT_EQ(Launch(TO_MAIN_MENU).Status, 0);
    // Discards the first launch's requests; its downloads would otherwise count below.
    NewRequests();
    // Build 8 changes the stories; the app strings stay those of build 7.
    Publish(8, Sources("The Second Edition"));
    // Package and info file are copied as a pair, so the info file still describes the package
    // beside it and both equal what is installed.
    for (const char* f : {"applocalization.gw", "applocalization.json"})
        fs::copy_file(www.Path() / "prod/7/AppData" / f, www.Path() / "prod/8/AppData" / f,
                      fs::copy_options::overwrite_existing);
    SetRemoteConfig({{"content_build", "8"}});
    // An hour later: the fetched configuration has expired.
    fs::remove(data.Path() / "RemoteConfig.json");
    auto r = Launch(TO_MAIN_MENU);
    ASSERT_EQ(r.Status, 0) << r.Output;
    auto log = NewRequests();
    EXPECT_EQ(Count(log, "GET /prod/8/AppData/content.gw 200"), 1);
    EXPECT_EQ(Count(log, "applocalization.gw"), 0);
    auto titles = Stories();
    EXPECT_TRUE(Has(titles, "The Second Edition"));
    EXPECT_FALSE(Has(titles, "The Downloaded Case"));
}

// Apps never take a lower build: a bad build is undone by publishing the good one's packages
// again under the next number, with the remote configuration gwpack writes for it.
TEST_F(StartupTest, AnEarlierBuildRepublishedUnderTheNextNumberIsInstalled) {
    ASSERT_EQ(Launch(TO_MAIN_MENU).Status, 0);
    Publish(8, Sources("The Mistaken Edition"));
    SetRemoteConfig({{"content_build", "8"}});
    fs::remove(data.Path() / "RemoteConfig.json");
    ASSERT_EQ(Launch(TO_MAIN_MENU).Status, 0);
    // Proves that the unwanted build really got installed. Without it, the checks at the end would
    // also pass if build 8 had never arrived.
    ASSERT_TRUE(Has(Stories(), "The Mistaken Edition"));

    // No source folder is given: the packages come from build 7 as already published in the same
    // output tree.
    auto back =
        RunProcess({Gwpack(), "publish", "--from", "7", "--build", "9", "-o", www.Path().string()});
    ASSERT_EQ(back.Status, 0) << back.Output;
    auto config = RunProcess({Gwpack(), "remote-config", www.Path().string(), "--build", "9",
                              "--content-folder-url", server.Url("/prod/"), "-o",
                              (www.Path() / "remote-config.json").string()});
    ASSERT_EQ(config.Status, 0) << config.Output;
    fs::remove(data.Path() / "RemoteConfig.json");
    NewRequests();
    auto r = Launch(TO_MAIN_MENU);
    ASSERT_EQ(r.Status, 0) << r.Output;
    EXPECT_EQ(Count(NewRequests(), "GET /prod/9/AppData/content.gw 200"), 1);
    auto titles = Stories();
    EXPECT_TRUE(Has(titles, "The Downloaded Case"));
    EXPECT_FALSE(Has(titles, "The Mistaken Edition"));
    // Compared inside EXPECT_TRUE so that a failure doesn't print two binary packages. Build 9
    // must carry build 7's package byte for byte.
    EXPECT_TRUE(ReadFile(data.Path() / "Content/AppData/content.gw") ==
                ReadFile(www.Path() / "prod/7/AppData/content.gw"));
}

TEST_F(StartupTest, NewerAppStringsDownloadOnlyThatPackageAndTheMenuShowsThem) {
    ASSERT_EQ(Launch(TO_MAIN_MENU).Status, 0);
    NewRequests();
    // Build 8 changes one app string; the stories stay those of build 7.
    fs::path src = sources.Path() / "Renamed";
    // A copy under another name, because the tree returned by Sources is shared between calls and
    // must not take the edit below.
    fs::copy(Sources(), src, fs::copy_options::recursive);
    std::string strings = ReadFile(src / "app_strings.yaml");
    // Key and English text are matched together across the line break, so the same word elsewhere
    // in the file is left alone.
    const std::string title = "Menu.Title:\n  en: \"Gloamwick\"";
    auto at = strings.find(title);
    // Has to stop the test here: replace would throw if handed npos as its position.
    ASSERT_NE(at, std::string::npos);
    strings.replace(at, title.size(), "Menu.Title:\n  en: \"Gloamwick Eight\"");
    WriteFile(src / "app_strings.yaml", strings);
    Publish(8, src);
    // The mirror of the story update: this time the stories' pair stays that of build 7 and the
    // app strings differ.
    for (const char* f : {"content.gw", "content.json"})
        fs::copy_file(www.Path() / "prod/7/AppData" / f, www.Path() / "prod/8/AppData" / f,
                      fs::copy_options::overwrite_existing);
    SetRemoteConfig({{"content_build", "8"}});
    fs::remove(data.Path() / "RemoteConfig.json");
    // The expect line checks the title on the menu itself, so it covers the new strings being
    // loaded in the same start that fetched them.
    auto r = Launch("wait-scene 1 30\nwait-frames 2\nexpect Title Gloamwick Eight\nquit\n");
    ASSERT_EQ(r.Status, 0) << r.Output;
    auto log = NewRequests();
    EXPECT_EQ(Count(log, "GET /prod/8/AppData/applocalization.gw 200"), 1);
    EXPECT_EQ(Count(log, "content.gw"), 0);
    EXPECT_TRUE(Has(Stories(), "The Downloaded Case"));
}

// The visible objects of one name in a dump: "path" -> active.
std::map<std::string, bool> Objects(const nlohmann::json& tree, const std::string& name) {
    std::map<std::string, bool> found;
    // A std::function, since the lambda calls itself by name to go down through the children.
    // Objects are keyed by path, so equal names under Portrait and Landscape stay separate. Each
    // object needs a name, because reading a missing key of a const document is not allowed.
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& o) {
        if (o["name"] == name)
            found[o["path"]] = o["active"];
        if (o.contains("children"))
            for (auto& c : o["children"])
                walk(c);
    };
    for (auto& o : tree["objects"])
        walk(o);
    return found;
}

TEST_F(StartupTest, NewerPublishedAppBuildStopsAtTheNewVersionButtons) {
    SetRemoteConfig({{"content_build", "7"}, {"android_build", "999999"}});
    fs::path portrait = work.Path() / "portrait.json", landscape = work.Path() / "landscape.json";
    // Waits for a time and not for scene 1, which this start must not reach. The resize then swaps
    // the sides to landscape before the second dump.
    auto r = Launch("wait 3\ndump " + portrait.string() + "\nresize 960 540\nwait 1.5\ndump " +
                    landscape.string() + "\nquit\n");
    ASSERT_EQ(r.Status, 0) << r.Output;
    for (auto [file, layout] :
         {std::pair{portrait, "Portrait/"}, std::pair{landscape, "Landscape/"}}) {
        auto tree = nlohmann::json::parse(ReadFile(file));
        EXPECT_EQ(tree["scene"], 0);
        auto buttons = Objects(tree, "OpenStore");
        auto labels = Objects(tree, "InfoText");
        ASSERT_EQ(buttons.size(), 2u);
        ASSERT_EQ(labels.size(), 2u);
        // Each layout has its own button, and only the one for the current shape may be active: in
        // the portrait dump that is the path beginning with "Portrait/", in the other the one
        // beginning with "Landscape/".
        for (auto& [path, active] : buttons)
            EXPECT_EQ(active, path.starts_with(layout)) << path;
        for (auto& [path, active] : labels)
            EXPECT_FALSE(active) << path;
    }
    EXPECT_EQ(Count(NewRequests(), ".gw "), 0);
}

TEST_F(StartupTest, UnreachablePublicSiteGoesStraightToTheMainMenuWithBuiltInContent) {
    std::string closed = "http://127.0.0.1:" + std::to_string(GW::Test::ClosedPort()) + "/";
    auto r = Launch(TO_MAIN_MENU, closed);
    ASSERT_EQ(r.Status, 0) << r.Output;
    auto log = NewRequests();
    // Configuration and content would both have been reachable, so zero requests show that the
    // failed check alone ended the online part of the start.
    EXPECT_EQ(Count(log, "remote-config"), 0);
    EXPECT_EQ(Count(log, "/prod/"), 0);
    auto queue = data.Path() / "AnalyticsQueue.json";
    // A missing queue file passes too, and the order matters: the file is read only if it exists.
    EXPECT_TRUE(!fs::exists(queue) || ReadFile(queue).find("app_open") == std::string::npos);
    auto titles = Stories();
    // Some stories must be listed, or the absence of the downloaded one would prove nothing.
    EXPECT_FALSE(titles.empty());
    EXPECT_FALSE(Has(titles, "The Downloaded Case"));
}

TEST_F(StartupTest, FailedDownloadKeepsTheContentInUseAndStillOpensTheMainMenu) {
    // The info file stays and still announces the package, so the app tries the download and meets
    // the missing file.
    fs::remove(www.Path() / "prod/7/AppData/content.gw");
    auto r = Launch(TO_MAIN_MENU);
    ASSERT_EQ(r.Status, 0) << r.Output;
    // Must match the app's message letter for letter, spelling included.
    EXPECT_NE(r.Output.find("Couldn't downlaod file ["), std::string::npos) << r.Output;
    auto titles = Stories();
    EXPECT_FALSE(titles.empty());
    EXPECT_FALSE(Has(titles, "The Downloaded Case"));
    EXPECT_FALSE(fs::exists(data.Path() / "Content/AppData/content.gw"));
}

}  // namespace
