// The loader's progress bar, seen in the real app while a package arrives slowly.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/LocalHttpServer.h"
#include "support/Process.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Finds the first object of a name in a dump.
const nlohmann::json* FindNamed(const nlohmann::json& o, const std::string& name,
                                const std::string& under) {
    // The prefix tells apart objects of the same name in different parts of the scene. An object
    // that has a name must also have a path, as the const lookup does not check for a missing key.
    if (o.contains("name") && o["name"] == name && o["path"].get<std::string>().starts_with(under))
        return &o;
    // Goes depth first and tests an object before what it holds, so an outer match wins over an
    // inner one. The result points into the caller's document, which must outlive it.
    for (const char* key : {"objects", "children"})
        if (o.contains(key))
            for (auto& c : o[key])
                if (auto* f = FindNamed(c, name, under))
                    return f;
    return nullptr;
}

// The server holds back the second half of the package until the app's script has written its
// dump, so the dump is sure to show a download in progress. The script then waits for the menu,
// and the test reads the dump after the app has quit.
TEST(LoaderProgressTest, ShowsReceivedAndTotalSizeWhileAPackageDownloads) {
    GW::Test::TempDir work, data;
    auto published = work.Path() / "www";
    auto r = GW::Test::RunProcess({GW_BINARY_DIR "/tools/gwpack/gwpack", "publish",
                                   GW_SOURCE_DIR "/assets/content", "--build", "3", "-o",
                                   published.string()});
    ASSERT_EQ(r.Status, 0) << r.Output;
    // Both are kept in memory for the handlers, which refer to them, and the package is compared
    // with the downloaded copy at the end.
    std::string package = GW::Test::ReadFile(published / "prod/3/AppData/content.gw");
    std::string info = GW::Test::ReadFile(published / "prod/3/AppData/content.json");

    GW::Test::LocalHttpServer server;
    auto& routes = server.Routes();
    routes.Get("/", [](const auto&, auto& res) { res.set_content("ok", "text/plain"); });
    // The document is built for each request, so the server's address is asked for only once it is
    // running.
    routes.Get("/remote-config.json", [&](const auto&, auto& res) {
        nlohmann::json doc = {
            {"entries", {{"content_build", "3"}, {"content_folder_url", server.Url("/prod/")}}}};
        res.set_content(doc.dump(), "application/json");
    });
    routes.Get("/prod/3/AppData/content.json",
               [&](const auto&, auto& res) { res.set_content(info, "application/json"); });
    // Half the package, then the rest once the app has shown (and dumped) its progress.
    auto dump = work.Path() / "tree.json";
    routes.Get("/prod/3/AppData/content.gw", [&](const auto&, httplib::Response& res) {
        // httplib calls the provider again, with the offset moved on, until the full size is sent.
        // For 1001 bytes the first call sends 500 and the second, at offset 500, the other 501.
        res.set_content_provider(
            package.size(), "application/octet-stream",
            [&](size_t offset, size_t, httplib::DataSink& sink) {
                size_t half = package.size() / 2;
                if (offset == 0)
                    return sink.write(package.data(), half);
                // Waits at most 400 times 50 ms, or 20 seconds. If no dump appears, the rest is
                // sent anyway, so the app is not left waiting and the checks below report the
                // failure.
                for (int i = 0; i < 400 && !fs::exists(dump) && !server.Stopping(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return sink.write(package.data() + offset, package.size() - offset);
            });
    });
    ASSERT_TRUE(server.Start());

    nlohmann::json settings = {{"maker_site_url", server.Url("/")},
                               {"public_site_url", server.Url("/")},
                               {"remote_config_url", server.Url("/remote-config.json")},
                               {"content_folder_url", server.Url("/prod/")},
                               {"analytics_url", ""}};
    GW::Test::WriteFile(work.Path() / "settings.json", settings.dump());
    // The dump must come before the wait for scene 1, because it is what releases the rest of the
    // package.
    GW::Test::WriteFile(work.Path() / "script.txt",
                        "wait-active Portrait/Progress 30\nwait-frames 2\ndump " + dump.string() +
                            "\nwait-scene 1 30\nquit\n");
    r = GW::Test::RunApp({"--headless", "--data-dir", data.Path().string(), "--settings",
                          (work.Path() / "settings.json").string(), "--script",
                          (work.Path() / "script.txt").string()});
    ASSERT_EQ(r.Status, 0) << r.Output;

    auto tree = nlohmann::json::parse(GW::Test::ReadFile(dump));
    // Scene 0 is the loader; the script waits for scene 1 only after the dump.
    ASSERT_EQ(tree["scene"], 0);
    auto* bar = FindNamed(tree, "Progress", "Portrait/");
    ASSERT_TRUE(bar);
    EXPECT_TRUE((*bar)["active"].get<bool>());
    // The search starts at the bar, so a Caption elsewhere in the scene cannot match.
    auto* caption = FindNamed(*bar, "Caption", "Portrait/");
    ASSERT_TRUE(caption);
    std::string text = (*caption)["text"];
    // The separator and the unit are checked but not the numbers, which depend on the size of the
    // package.
    EXPECT_NE(text.find(" / "), std::string::npos) << text;
    EXPECT_NE(text.find("KB"), std::string::npos) << text;
    auto* info_label = FindNamed(tree, "InfoText", "Portrait/");
    ASSERT_TRUE(info_label);
    EXPECT_TRUE((*info_label)["active"].get<bool>());
    // And the download then completes: the package is in the data folder.
    EXPECT_EQ(GW::Test::ReadFile(data.Path() / "Content/AppData/content.gw"), package);
}

}  // namespace
