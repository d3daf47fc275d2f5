// The real app, headless, started on a data folder whose own files are anything but what it wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "support/NginxServer.h"
#include "support/Process.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using GW::Test::ReadFile;
using GW::Test::RunProcess;
using GW::Test::TempDir;
using GW::Test::WriteFile;

// The test switches on this twice, once to plant the damage and once to check what was set aside,
// so a new kind needs a case in both places.
enum class Plant { Fifo, Folder, Bytes };

// Each row is one kind of damage, done to every entry of Files in a single run. The name ends up
// in the test's name, so it must be unique and made of letters, digits or underscores.
const struct {
    const char* name;
    Plant plant;
    std::string bytes;
} Data[] = {
    {"Fifo", Plant::Fifo, ""},
    {"Folder", Plant::Folder, ""},
    {"TwoMegabytes", Plant::Bytes, "[\"" + std::string(2 * 1024 * 1024, 'x') + "\"]"},
    {"NestedHundredThousandDeep", Plant::Bytes,
     std::string(100000, '[') + std::string(100000, ']')},
    {"InvalidUtf8", Plant::Bytes, "[\"\xff\xfe\"]"},
    {"Truncated", Plant::Bytes, "{\"GW.LastLanguage\": \"en\", \"GW.Pla"},
};

// Every file the app reads back from its data folder, and what a good one holds.
const struct {
    const char* path;
    // Gets the document only after it parsed. contains() is false for anything but an object, so
    // an array in the wrong file fails the check instead of throwing.
    bool (*good)(const nlohmann::json&);
} Files[] = {
    {"settings.json", [](const nlohmann::json& j) { return j.is_object(); }},
    {"AnalyticsQueue.json", [](const nlohmann::json& j) { return j.is_array(); }},
    {"RemoteConfig.json", [](const nlohmann::json& j) { return j.contains("fetch_time"); }},
    {"Content/AppData/content.json", [](const nlohmann::json& j) { return j.contains("SHA1"); }},
};

// The parameter is an index into Data. SetUp and Launch must not call GetParam, because the TEST_F
// below uses the same fixture without a parameter.
class DataFolderDamageTest : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        fs::create_directories(www.Path());
        WriteFile(www.Path() / "index.html", "<!doctype html><title>ok</title>\n");
        ASSERT_TRUE(server.Start()) << server.Error();
        // The config carries the server's own address, so it is written once the server runs. Its
        // build number has to match the one published below.
        nlohmann::json config = {
            {"entries", {{"content_build", "7"}, {"content_folder_url", server.Url("/prod/")}}}};
        WriteFile(www.Path() / "remote-config.json", config.dump());
        auto r = RunProcess({std::string(GW_BINARY_DIR) + "/tools/gwpack/gwpack", "publish",
                             (fs::path(GW_SOURCE_DIR) / "assets/content").string(), "--build", "7",
                             "-o", www.Path().string()});
        ASSERT_EQ(r.Status, 0) << r.Output;
    }

    // prefix runs the app under another command (prlimit).
    GW::Test::ProcessResult Launch(std::vector<std::string> prefix = {}) {
        // These settings live in the work folder and are passed with --settings. They are not the
        // settings.json in the data folder, which the app writes itself and the test damages.
        nlohmann::json s = {{"maker_site_url", server.Url("/")},
                            {"public_site_url", server.Url("/")},
                            {"remote_config_url", server.Url("/remote-config.json")},
                            {"content_folder_url", server.Url("/prod/")},
                            {"analytics_url", ""},
                            {"download_stall_seconds", 10}};
        WriteFile(work.Path() / "settings.json", s.dump());
        // Choosing a language stores the settings; a story's start queues an event.
        WriteFile(work.Path() / "script.txt",
                  "wait-scene 1 30\nwait-frames 2\nselect LanguagesPortrait de\nwait-frames 2\n"
                  "tap OpenRandomStory\nwait-scene 3 10\nwait-frames 2\nquit\n");
        std::vector<std::string> command = std::move(prefix);
        for (std::string part :
             {std::string(GW_APP_PATH), std::string("--headless"), std::string("--size"),
              std::string("540x960"), std::string("--data-dir"), data.Path().string(),
              std::string("--settings"), (work.Path() / "settings.json").string(),
              std::string("--script"), (work.Path() / "script.txt").string()})
            command.push_back(std::move(part));
        return RunProcess(command);
    }

    // The server is built from www's path, so www must be declared before it; it is also destroyed
    // after it. The data folder lasts for the whole test, so a second Launch finds what the first
    // one left.
    TempDir www, data, work;
    GW::Test::NginxServer server{www.Path()};
};

TEST_P(DataFolderDamageTest, StartReachesTheMenuKeepsTheOldFileAndWritesAGoodOne) {
    const auto& row = Data[GetParam()];
    // A first start writes every file, so the second one finds each where it looks.
    ASSERT_EQ(Launch().Status, 0);
    for (auto& file : Files) {
        fs::path path = data.Path() / file.path;
        ASSERT_TRUE(fs::is_regular_file(path)) << file.path;
        // The good file has to go first: mkfifo fails on a path that exists, and a directory
        // cannot replace a file.
        fs::remove(path);
        switch (row.plant) {
            case Plant::Fifo:
                // Opening a FIFO for plain reading blocks until a writer comes, so an app that did
                // so here would hang.
                ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
                break;
            case Plant::Folder:
                fs::create_directory(path);
                // The file inside shows later that the folder was moved with its contents, not
                // emptied or made anew.
                WriteFile(path / "inside", "kept");
                break;
            case Plant::Bytes:
                WriteFile(path, row.bytes);
                break;
        }
    }
    auto r = Launch();
    ASSERT_EQ(r.Status, 0) << r.Output;
    for (auto& file : Files) {
        SCOPED_TRACE(file.path);
        fs::path path = data.Path() / file.path;
        fs::path aside = path;
        // Appends to the name without a separator: settings.json becomes settings.json.damaged.
        // With /= it would be a path below the file.
        aside += ".damaged";
        EXPECT_NE(r.Output.find("'" + path.string() + "' is damaged"), std::string::npos)
            << r.Output;
        switch (row.plant) {
            case Plant::Fifo:
                // Only the type is checked, since reading a FIFO without a writer would block the
                // test.
                EXPECT_TRUE(fs::is_fifo(aside));
                break;
            case Plant::Folder:
                EXPECT_EQ(ReadFile(aside / "inside"), "kept");
                break;
            case Plant::Bytes:
                EXPECT_EQ(ReadFile(aside), row.bytes);
                break;
        }
        ASSERT_TRUE(fs::is_regular_file(path));
        // With exceptions turned off, bad JSON gives a discarded value, which is tested before
        // good() sees it.
        auto doc = nlohmann::json::parse(ReadFile(path), nullptr, false);
        EXPECT_TRUE(!doc.is_discarded() && file.good(doc)) << ReadFile(path);
    }
}

// A file size limit below the size of a package: the download fails as on a full disk, and the app
// goes on with its built-in content instead of being killed by SIGXFSZ.
TEST_F(DataFolderDamageTest, AFileSizeLimitIsAWriteErrorNotAKill) {
    // The limit is 16384 bytes for any one file the process writes. The "--" ends prlimit's own
    // options, so those after it reach the app. The text looked for below is the system's message
    // for EFBIG.
    auto r = Launch({"prlimit", "--fsize=16384", "--"});
    ASSERT_EQ(r.Status, 0) << r.Output;
    EXPECT_NE(r.Output.find("File too large"), std::string::npos) << r.Output;
}

// The range leaves out its end, so six rows give the indices 0 to 5, and a new row in Data is
// picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Rows, DataFolderDamageTest, ::testing::Range<size_t>(0, std::size(Data)),
                         [](const auto& info) { return std::string(Data[info.param].name); });

}  // namespace
