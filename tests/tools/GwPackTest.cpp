// gwpack run as its authors run it: a real process on real files in a temp folder.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/Ed25519.h"
#include "delivery/DownloadInfo.h"
#include "engine/Assets.h"
#include "proto/Stories.pb.h"
#include "support/NginxServer.h"
#include "support/TestSupport.h"
#include "zip/ZipHelper.h"

namespace {

namespace fs = std::filesystem;
using GW::Test::ReadFile;
using GW::Test::TempDir;
using GW::Test::WriteFile;

// Both roots come from the build as string macros, so the tests don't depend on the current
// directory. GWPACK is the tool's binary in the build tree, so the tool has to be built before
// these tests run.
const fs::path GWPACK = fs::path(GW_BINARY_DIR) / "tools/gwpack/gwpack";
// The tests only read this folder, and those that change sources work on a copy in a temp folder.
// Its contents are fixed by numbers further down: 2 stories, 16 story strings, 44 app strings, a
// content.gw of 1000 bytes and the line numbers in the lint rows. An edit to the fixture therefore
// means going through those numbers too.
const fs::path FIXTURE = fs::path(GW_SOURCE_DIR) / "tests/tools/fixtures/content";

// Inside single quotes the shell leaves each character alone except the single quote itself, so
// that one is written by closing the string, adding an escaped quote and opening it again: it's
// becomes 'it'\''s'. An empty string becomes '', which still reaches the program as an argument;
// the test of gwpack new with an empty name needs that.
std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Exit starts at -1, a value that no test expects, so a run without a normal exit can't pass for
// one of the codes 0 to 4 that the tests compare with.
struct RunResult {
    int Exit = -1;
    std::string Out, Err;
};

// The program runs through the shell with each output stream sent to its own file, so a test can
// tell what went to stdout from what went to stderr. A quoted name without a slash, such as
// sha1sum, is still looked up on the PATH. The call waits for the program to end, so consecutive
// runs in a test never overlap.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
    TempDir capture;
    std::string command = ShellQuote(program);
    for (const auto& a : args)
        command += " " + ShellQuote(a);
    command += " >" + ShellQuote((capture / "out").string()) + " 2>" +
               ShellQuote((capture / "err").string());
    // This is a wait status and not the exit code: on Linux a program that exits with 1 gives 256
    // here. The macros below take the code out of it. If the shell can't find the program, the
    // code is 127.
    int status = std::system(command.c_str());
    RunResult r;
    r.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Both files are read into strings while capture is still in scope, so the result doesn't
    // depend on the temp folder after the return.
    r.Out = ReadFile(capture / "out");
    r.Err = ReadFile(capture / "err");
    return r;
}

RunResult GwPack(const std::vector<std::string>& args) {
    return RunProgram(GWPACK.string(), args);
}

// Archives written by another ZIP writer (Python's zipfile).
void MakeZip(const fs::path& path,
             const std::vector<std::pair<std::string, std::string>>& entries) {
    // Each entry's bytes go into a scratch file that the script opens in binary mode. Only names
    // and paths are written into the Python source, so entry contents may hold quotes, control
    // bytes or bytes that are no valid text.
    TempDir scratch;
    std::string script =
        "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
    // Scratch files are named by position (e0, e1 and so on) and not by entry, because an entry
    // name such as "data/" can't be a file name, and "DATA" and "data" would be one file where the
    // file system ignores case.
    int i = 0;
    for (const auto& [name, bytes] : entries) {
        auto file = scratch / ("e" + std::to_string(i++));
        WriteFile(file, bytes);
        // dump() adds the quotes and escapes, and the JSON string it gives also reads as a Python
        // string literal for the names and paths used here.
        script += "z.writestr(" + nlohmann::json(name).dump() + ", open(" +
                  nlohmann::json(file.string()).dump() + ", 'rb').read())\n";
    }
    script += "z.close()\n";
    WriteFile(scratch / "make.py", script);
    // ASSERT_EQ can stand here only because the function returns void. It leaves MakeZip alone,
    // not the test that called it: the test is marked as failed but goes on with whatever archive
    // is there.
    ASSERT_EQ(RunProgram("/usr/bin/python3", {(scratch / "make.py").string(), path.string()}).Exit,
              0);
}

// Counts matches that don't overlap, since each search starts behind the last match: "aa" occurs
// once in "aaa". The part must not be empty, because the search would then find the same place
// again and the loop would not end.
int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size()))
        ++n;
    return n;
}

TEST(GwPackBuild, SameSourcesAndBuildGiveIdenticalBytes) {
    TempDir tmp;
    // A copy has fresh file times, so equal bytes also show that no time leaks into a package.
    fs::copy(FIXTURE, tmp / "src", fs::copy_options::recursive);
    // Three packages are made: a and b from the same sources and build number but different
    // folders, and c from the sources of a with another build number. Comparing a with b shows
    // that neither path nor file time matters, and comparing a with c shows where the build number
    // goes.
    ASSERT_EQ(GwPack({"build", FIXTURE.string(), "-o", (tmp / "a").string(), "--build", "5"}).Exit,
              0);
    ASSERT_EQ(
        GwPack({"build", (tmp / "src").string(), "-o", (tmp / "b").string(), "--build", "5"}).Exit,
        0);
    ASSERT_EQ(GwPack({"build", FIXTURE.string(), "-o", (tmp / "c").string(), "--build", "6"}).Exit,
              0);
    for (const char* name :
         {"content.gw", "applocalization.gw", "content.json", "applocalization.json"}) {
        SCOPED_TRACE(name);
        // Checked first because two empty results would also compare equal and let the next line
        // pass without showing anything.
        EXPECT_FALSE(ReadFile(tmp / "a" / name).empty());
        EXPECT_EQ(ReadFile(tmp / "a" / name), ReadFile(tmp / "b" / name));
    }
    // The build number is held in the info file and not in the package, so builds 5 and 6 of the
    // same sources share content.gw byte for byte while content.json differs. Publishing an
    // earlier build again under a new number relies on this.
    EXPECT_EQ(ReadFile(tmp / "a/content.gw"), ReadFile(tmp / "c/content.gw"));
    EXPECT_NE(ReadFile(tmp / "a/content.json"), ReadFile(tmp / "c/content.json"));
}

TEST(GwPackBuild, InfoFilesCarryBuildSizeRealDigestsAndPackageName) {
    TempDir tmp;
    ASSERT_EQ(GwPack({"build", FIXTURE.string(), "-o", tmp.Path().string(), "--build", "42"}).Exit,
              0);
    for (const char* base : {"content", "applocalization"}) {
        SCOPED_TRACE(base);
        auto package = tmp / (std::string(base) + ".gw");
        // The digests come from the system's own tools, so a mistake in gwpack's hashing can't
        // confirm itself.
        RunResult sha = RunProgram("sha1sum", {package.string()});
        RunResult sha256 = RunProgram("sha256sum", {package.string()});
        ASSERT_EQ(sha.Exit, 0);
        ASSERT_EQ(sha256.Exit, 0);
        // The whole file is compared as text, which fixes the key order and the lack of spaces as
        // well as the values. Both tools print the hex digest first and the file name after it, so
        // the first 40 characters are the SHA-1 and the first 64 the SHA-256.
        std::string expected = "{\"Build\":42,\"Size\":" + std::to_string(fs::file_size(package)) +
                               ",\"SHA1\":\"" + sha.Out.substr(0, 40) +
                               "\",\"Dependencies\":[],\"SHA256\":\"" + sha256.Out.substr(0, 64) +
                               "\",\"Package\":\"" + base + ".gw\"}";
        EXPECT_EQ(ReadFile(tmp / (std::string(base) + ".json")), expected);
    }
}

TEST(GwPackBuild, PackageIsOneDeflatedDataEntryWithTheFixedTime) {
    TempDir tmp;
    // No --build is given: build accepts that, while publish refuses it.
    ASSERT_EQ(GwPack({"build", FIXTURE.string(), "-o", tmp.Path().string()}).Exit, 0);
    WriteFile(tmp / "show.py",
              "import sys, zipfile\n"
              "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
              "    print(i.filename, i.compress_type, i.date_time)\n");
    for (const char* name : {"content.gw", "applocalization.gw"}) {
        RunResult r =
            RunProgram("/usr/bin/python3", {(tmp / "show.py").string(), (tmp / name).string()});
        // The script prints one line per entry, so an exact match also shows that "data" is the
        // sole entry. Method 8 is deflate, and 1 January 1980 is the earliest time that a ZIP
        // entry's time field can hold; with a fixed time the package bytes can't depend on the
        // clock.
        EXPECT_EQ(r.Out, "data 8 (1980, 1, 1, 0, 0, 0)\n") << name << r.Err;
        // unzip -t unpacks the entry and compares its CRC, so the archive is also read by a tool
        // that shares no code with gwpack.
        EXPECT_EQ(RunProgram("unzip", {"-tq", (tmp / name).string()}).Exit, 0) << name;
    }
}

TEST(GwPackBuild, MissingOrEmptySourcesGiveAnEmptyLibrary) {
    TempDir tmp;
    // The two rows differ in what is there: "empty" has a stories folder without files, and
    // "absent" does not exist at all. Neither has app strings. build makes packages of both,
    // whereas publish refuses sources without app strings, as the refusal rows further down show.
    fs::create_directories(tmp / "empty/stories");
    for (const char* src : {"empty", "absent"}) {
        SCOPED_TRACE(src);
        auto out = tmp / (std::string(src) + "-out");
        ASSERT_EQ(GwPack({"build", (tmp / src).string(), "-o", out.string()}).Exit, 0);
        RunResult content = GwPack({"inspect", "--json", (out / "content.gw").string()});
        ASSERT_EQ(content.Exit, 0) << content.Err;
        auto json = nlohmann::json::parse(content.Out);
        // json is not const, so asking for a missing key adds a null, and a null counts as empty.
        // The check therefore passes both for an empty list and for a key that was left out.
        EXPECT_TRUE(json["Stories"].empty());
        EXPECT_TRUE(json["StoriesLocalization"]["Strings"].empty());
        RunResult app = GwPack({"inspect", (out / "applocalization.gw").string()});
        ASSERT_EQ(app.Exit, 0);
        EXPECT_NE(app.Out.find("Stories: 0 items"), std::string::npos) << app.Out;
        EXPECT_NE(app.Out.find("Strings: 0 entries"), std::string::npos) << app.Out;
    }
}

TEST(GwPackBuild, RefusesSourcesWithErrorsAndWritesNothing) {
    TempDir tmp;
    fs::copy(FIXTURE, tmp / "src", fs::copy_options::recursive);
    // The bracket opens a list that never closes, so the YAML can't be parsed. The two fixture
    // stories beside it are still valid, which shows that a single bad file stops the whole build.
    WriteFile(tmp / "src/stories/broken.yaml", "id: [unclosed\n");
    RunResult r = GwPack({"build", (tmp / "src").string(), "-o", (tmp / "out").string()});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_NE(r.Err.find("broken.yaml:"), std::string::npos) << r.Err;
    // The error has to be found before output begins. Otherwise a failed run could leave a package
    // behind that looks like the result of these sources.
    EXPECT_FALSE(fs::exists(tmp / "out/content.gw"));
}

TEST(GwPackPublish, WritesTheServerTreeForTheBuild) {
    TempDir tmp;
    ASSERT_EQ(
        GwPack({"publish", FIXTURE.string(), "--build", "12", "-o", (tmp / "root").string()}).Exit,
        0);
    ASSERT_EQ(
        GwPack({"build", FIXTURE.string(), "-o", (tmp / "built").string(), "--build", "12"}).Exit,
        0);
    // The tree is ROOT/prod/BUILD/AppData. With a folder per build number, a new build doesn't
    // touch the files that a client of an older build is reading.
    auto app = tmp / "root/prod/12/AppData";
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(app))
        files.push_back(e.path().filename().string());
    // A directory iterator gives entries in no set order, so the names are sorted before they are
    // compared. The comparison of the full list also fails on an extra file, not just on a missing
    // one.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"applocalization.gw", "applocalization.json",
                                               "content.gw", "content.json"}));
    // Publish must make the same bytes as build for the same sources and number, so a package
    // inspected after build is the one that gets served.
    for (const auto& f : files)
        EXPECT_EQ(ReadFile(app / f), ReadFile(tmp / "built" / f)) << f;
    EXPECT_EQ(nlohmann::json::parse(ReadFile(app / "content.json"))["Build"], 12);
    EXPECT_NE(GwPack({"publish", FIXTURE.string(), "-o", (tmp / "root2").string()}).Exit, 0)
        << "the build number is required";
}

TEST(GwPackPublish, ServedTreeReadsAsTheAppReadsIt) {
    TempDir tmp;
    ASSERT_EQ(GwPack({"publish", FIXTURE.string(), "--build", "7", "-o", tmp.Path().string()}).Exit,
              0);
    // The temp folder is the server's root, so the request paths below start at /prod. The port is
    // asked for only after Start has succeeded, when the server has one.
    GW::Test::NginxServer server(tmp.Path());
    ASSERT_TRUE(server.Start()) << server.Error();
    httplib::Client client("127.0.0.1", server.Port());
    // With both limits at five seconds, a server that doesn't answer makes the test fail instead
    // of hang.
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    for (const char* base : {"content", "applocalization"}) {
        SCOPED_TRACE(base);
        auto package = client.Get("/prod/7/AppData/" + std::string(base) + ".gw");
        auto infoFile = client.Get("/prod/7/AppData/" + std::string(base) + ".json");
        // A request without an answer gives a result that converts to false, and it must not be
        // dereferenced. This check has to come before the status and body are read.
        ASSERT_TRUE(package && infoFile);
        ASSERT_EQ(package->status, 200);
        ASSERT_EQ(infoFile->status, 200);

        auto info = GW::DownloadInfo::FromJsonBytes(infoFile->body);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->Build, 7);
        // Size is compared with the bytes that arrived over HTTP, so a server that changed or cut
        // the package on the way would show here.
        EXPECT_EQ(info->Size, static_cast<int64_t>(package->body.size()));
        EXPECT_EQ(info->SHA1.size(), 40u);
        EXPECT_TRUE(info->Dependencies.empty());
        // The info file is already in the form the app writes its local copy in.
        EXPECT_EQ(info->ToJson(), infoFile->body);

        using Vantik::Zip::ZipHelper;
        ZipHelper::Text error;
        // The entry is taken from the downloaded bytes in memory, without a file in between.
        // Success is told by the error text: it stays without a value when the entry was read, so
        // it is checked before data is used.
        auto data = ZipHelper::GetEntryFromBytes(
            ZipHelper::ByteView(reinterpret_cast<const uint8_t*>(package->body.data()),
                                package->body.size()),
            ZipHelper::Text("data"), error);
        ASSERT_FALSE(error.has_value()) << *error;
        GW::Proto::Gloamwick decoded;
        // The message is parsed from a pointer and a length because its bytes are binary and may
        // hold zeros; the parser takes the length as an int.
        ASSERT_TRUE(decoded.ParseFromArray(data->data(), static_cast<int>(data->size())));
        if (std::string(base) == "content") {
            // Two stories with eight text ids each make the 16 strings. The other package holds
            // the 44 strings of the app's own screens, and the two string tables sit in different
            // fields of the same message type.
            EXPECT_EQ(decoded.stories_size(), 2);
            EXPECT_EQ(decoded.storieslocalization().strings_size(), 16);
        } else {
            EXPECT_EQ(decoded.applocalization().strings_size(), 44);
        }
    }
}

// The package is built once for the whole suite, as each build starts a process, and the tests
// share it through the static pointer. They may only read it: a test that changed the files would
// alter what the others see, in whatever order they run.
class GwPackInspect : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_out = new TempDir;
        ASSERT_EQ(
            GwPack({"build", FIXTURE.string(), "-o", s_out->Path().string(), "--build", "3"}).Exit,
            0);
    }
    // Deleting the pointer ends the TempDir after the last test of the suite. Its constructor runs
    // in SetUpTestSuite, so no folder is made while static objects are being initialised.
    static void TearDownTestSuite() { delete s_out; }
    static fs::path Package(const char* name) { return s_out->Path() / name; }
    static TempDir* s_out;
};
TempDir* GwPackInspect::s_out = nullptr;

// The names come from the compiled message's descriptor and not from a list kept here. A field
// added to Story is then expected in the JSON at once, and the test fails until inspect prints it.
// The names are sorted because the descriptor gives them in order of declaration.
std::vector<std::string> FieldNames(const google::protobuf::Descriptor* d) {
    std::vector<std::string> names;
    for (int i = 0; i < d->field_count(); ++i)
        names.push_back(d->field(i)->name());
    std::sort(names.begin(), names.end());
    return names;
}

// The top-level keys of one object, sorted like FieldNames so that the two lists can be compared
// directly. Nested objects are not entered.
std::vector<std::string> Keys(const nlohmann::json& object) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : object.items())
        keys.push_back(k);
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST_F(GwPackInspect, JsonShowsEveryFieldOfEveryStory) {
    RunResult r = GwPack({"inspect", "--json", Package("content.gw").string()});
    ASSERT_EQ(r.Exit, 0) << r.Err;
    auto json = nlohmann::json::parse(r.Out);
    ASSERT_EQ(json["Stories"].size(), 2u);
    // Each story must show exactly the message's fields, also those that hold a default value.
    // Protobuf's standard JSON leaves such fields out, so inspect can't rely on the default
    // settings for it.
    for (const auto& story : json["Stories"])
        EXPECT_EQ(Keys(story), FieldNames(GW::Proto::Story::descriptor()));

    const auto& alpha = json["Stories"][0];
    EXPECT_EQ(alpha["Id"]["Value"], "11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(alpha["EditorName"], "alpha_case");
    EXPECT_EQ(alpha["Authors"], "A. Writer & B. Writer");
    // A story holds ids in its text fields, and the texts themselves are in StoriesLocalization.
    // An id is the story's prefix and a suffix, so "Story.alpha_case." and "Who" give
    // "Story.alpha_case.Who". The source field body becomes BodyText here.
    const std::pair<const char*, const char*> ids[] = {
        {"Title", "Title"}, {"Text", "Text"}, {"Who", "Who"},       {"Why", "Why"},
        {"Where", "Where"}, {"How", "How"},   {"Weapon", "Weapon"}, {"BodyText", "BodyText"}};
    for (const auto& [field, suffix] : ids)
        EXPECT_EQ(alpha[field], std::string("Story.alpha_case.") + suffix);
    EXPECT_EQ(alpha["StringIdPrefix"], "Story.alpha_case.");
    // GT_MALE has the number 0 and the advisory below is false. Both are protobuf defaults, so
    // these two lines fail if default values are dropped from the output.
    EXPECT_EQ(alpha["BodyGender"], "GT_MALE");
    EXPECT_EQ(alpha["ShowParentalAdvisory"], false);
    // The half second from the source survives into the package and its JSON form, so release
    // times aren't cut to whole seconds.
    EXPECT_EQ(alpha["ReleaseTimestamp"], "2026-01-02T03:04:05.500Z");
    EXPECT_EQ(alpha["EnabledLanguages"], nlohmann::json({"en", "de"}));
    EXPECT_EQ(alpha["Wounds"], nlohmann::json::parse(R"([{"X":0.25,"Y":0.75}])"));

    const auto& beta = json["Stories"][1];
    EXPECT_EQ(beta["BodyGender"], "GT_FEMALE");
    EXPECT_EQ(beta["ShowParentalAdvisory"], true);
    // The languages stay in the order the source lists them and are not sorted: zh_TW comes before
    // en.
    EXPECT_EQ(beta["EnabledLanguages"], nlohmann::json({"zh_TW", "en"}));
    EXPECT_EQ(beta["Wounds"], nlohmann::json::parse(R"([{"X":0.5,"Y":0.1},{"X":0,"Y":1}])"));

    const auto& strings = json["StoriesLocalization"]["Strings"];
    EXPECT_EQ(strings.size(), 16u);  // eight ids per story
    // A blank line in the source's text block is kept as two line breaks, and the tags stay in the
    // string as they were written.
    EXPECT_EQ(strings["Story.alpha_case.Text"]["Strings"]["en"],
              "First line.\n\n[[i:who]] Who? [[i:weapon]] With what?");
    EXPECT_EQ(strings["Story.alpha_case.BodyText"]["Strings"]["de"], "Ein Schlag.");
    EXPECT_EQ(strings["Story.beta_case.Weapon"]["Strings"]["zh_TW"], "毛地黃");
    EXPECT_EQ(strings["Story.beta_case.Weapon"]["Strings"]["zh_CN"], "毛地黄");
    // The story enables only zh_TW and en, yet there is also a zh_CN text, because the build
    // derives one from zh_TW. EnabledLanguages itself doesn't gain the derived language.
    EXPECT_EQ(Keys(strings["Story.beta_case.Title"]["Strings"]),
              (std::vector<std::string>{"en", "zh_CN", "zh_TW"}));
    // Passes when the key is missing and when it is null, and fails only when a value is there.
    // The content package must not carry the app's strings.
    EXPECT_FALSE(json.contains("AppLocalization") && !json["AppLocalization"].is_null());
}

TEST_F(GwPackInspect, JsonOfTheAppStringsHasEveryIdInEveryLanguage) {
    RunResult r = GwPack({"inspect", "--json", Package("applocalization.gw").string()});
    ASSERT_EQ(r.Exit, 0) << r.Err;
    auto json = nlohmann::json::parse(r.Out);
    EXPECT_TRUE(json["Stories"].empty());
    const auto& strings = json["AppLocalization"]["Strings"];
    EXPECT_EQ(strings.size(), 44u);
    for (const auto& [id, entry] : strings.items()) {
        // zh_CN made from zh_TW (the fixture's texts are Latin, so the same).
        EXPECT_EQ(entry["Strings"].size(), 16u) << id;
        EXPECT_EQ(entry["Strings"]["zh_CN"], entry["Strings"]["zh_TW"]) << id;
        EXPECT_EQ(entry["IsManuallyAdded"], false) << id;
    }
    EXPECT_EQ(strings["Label.Loading"]["Strings"]["pt_BR"], "Loading pt_BR");
}

TEST_F(GwPackInspect, TextShowsEveryFieldInPackageOrder) {
    RunResult r = GwPack({"inspect", Package("content.gw").string()});
    ASSERT_EQ(r.Exit, 0) << r.Err;
    size_t at = 0;
    // Each search starts where the previous match began, so the list shows that no expected line
    // comes before its predecessor; other output may stand between them. The number of seconds is
    // the release time in Unix form: 1767225600 for the start of 2026, 86400 for one day and 11045
    // for 03:04:05 make 1767323045, and the 500000000 nanoseconds are the .500 of the comment
    // line.
    for (const char* line :
         {"Stories: 2 items",
          "[0]:",
          "Value: \"11111111-2222-4333-8444-555555555555\"",
          "EditorName: \"alpha_case\"",
          "Title: \"Story.alpha_case.Title\"",
          "Text:",
          "Authors:",
          "Who:",
          "Why:",
          "Where:",
          "How:",
          "Weapon:",
          "BodyGender: GT_MALE (0)",
          "BodyText:",
          "Wounds: 1 item",
          "X: 0.25",
          "Y: 0.75",
          "ShowParentalAdvisory: false",
          "seconds: 1767323045",
          "nanos: 500000000",
          "# 2026-01-02T03:04:05.500Z",
          "StringIdPrefix: \"Story.alpha_case.\"",
          "EnabledLanguages: 2 items",
          "[0]: \"en\"",
          "[1]: \"de\"",
          "[1]:",
          "BodyGender: GT_FEMALE (1)",
          "AppLocalization: (absent)",
          "StoriesLocalization:",
          "Strings: 16 entries",
          "\"Story.alpha_case.Text\":",
          "\"en\": \"First line.\\n\\n[[i:who]] Who? [[i:weapon]] With what?\""}) {
        size_t found = r.Out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << r.Out;
        at = found;
    }
}

struct BadPackageCase {
    std::string name;
    // The list, not rawBytes, decides how the file is made: with entries the archive is written by
    // MakeZip and rawBytes is ignored.
    std::vector<std::pair<std::string, std::string>> entries;  // none: the file is not a ZIP
    std::string rawBytes;
    std::string expectedError;
};
// GoogleTest finds this overload through the argument's type and prints the row's name where it
// would otherwise dump the struct. It therefore has to stay in the namespace of the struct.
void PrintTo(const BadPackageCase& c, std::ostream* os) {
    *os << c.name;
}

class GwPackInspectBad : public testing::TestWithParam<BadPackageCase> {};

TEST_P(GwPackInspectBad, FailsWithTheReason) {
    const auto& c = GetParam();
    TempDir tmp;
    auto path = tmp / "package.gw";
    if (c.entries.empty())
        WriteFile(path, c.rawBytes);
    else
        MakeZip(path, c.entries);
    // Text and JSON output must fail alike. Stdout has to stay empty, so that a caller who pipes
    // the result gets nothing at all and not the start of a document, and the reason goes to
    // stderr.
    for (bool json : {false, true}) {
        std::vector<std::string> args = {"inspect", path.string()};
        if (json)
            args.push_back("--json");
        RunResult r = GwPack(args);
        EXPECT_EQ(r.Exit, 1);
        EXPECT_TRUE(r.Out.empty()) << r.Out;
        EXPECT_NE(r.Err.find(c.expectedError), std::string::npos) << r.Err;
    }
}

// NotAZip and EmptyFile expect only the file name at the start of the message, while the other
// rows name what was wrong inside the archive. OnlyADataFolder shows that neither a folder entry
// "data/" nor a file below it counts as the entry "data". The last argument turns a row's name
// into the test's name, so names must be unique and consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Tools, GwPackInspectBad,
    testing::Values(
        BadPackageCase{"NotAZip", {}, "<html>Not Found</html>", "package.gw: "},
        BadPackageCase{"EmptyFile", {}, "", "package.gw: "},
        BadPackageCase{
            "NoDataEntry", {{"readme.txt", "hi"}}, "", "Entry 'data' not found inside zip archive"},
        BadPackageCase{"OnlyADataFolder",
                       {{"data/", ""}, {"data/x", "1"}},
                       "",
                       "Entry 'data' not found inside zip archive"},
        BadPackageCase{
            "DataIsNotAMessage", {{"data", "\x52\x0a\x01"}}, "", "not a valid Gloamwick message"}),
    [](const testing::TestParamInfo<BadPackageCase>& info) { return info.param.name; });

TEST(GwPackInspectOther, ForeignArchivesReadLikeTheApp) {
    TempDir tmp;
    // A zero-byte "data" entry is an empty library; the lookup ignores case, and a name that two
    // entries share is refused, as other readers would take the other one.
    MakeZip(tmp / "empty.gw", {{"other", "x"}, {"data", ""}});
    RunResult empty = GwPack({"inspect", "--json", (tmp / "empty.gw").string()});
    ASSERT_EQ(empty.Exit, 0) << empty.Err;
    // Both sides are parsed, so the layout of the output doesn't matter. The string tables were
    // never set in the empty message and are left out, while the story list is shown as an empty
    // array.
    EXPECT_EQ(nlohmann::json::parse(empty.Out), nlohmann::json::parse(R"({"Stories":[]})"));

    GW::Proto::Gloamwick message;
    message.add_stories()->set_editorname("upper");
    // 2 is not among the gender values that inspect prints by name (0 and 1). The message still
    // carries the number, and both output forms have to show it bare rather than fail or replace
    // it.
    message.add_stories()->set_bodygender(static_cast<GW::Proto::GenderType>(2));
    // The names differ only in case, so a lookup that ignores case finds two entries. The archive
    // is refused even though one of them is spelt exactly "data".
    MakeZip(tmp / "twins.gw", {{"DATA", message.SerializeAsString()}, {"data", "other"}});
    RunResult twins = GwPack({"inspect", "--json", (tmp / "twins.gw").string()});
    EXPECT_NE(twins.Exit, 0);
    EXPECT_NE(twins.Err.find("Entry 'data' appears more than once inside zip archive"),
              std::string::npos)
        << twins.Err;
    MakeZip(tmp / "upper.gw", {{"DATA", message.SerializeAsString()}, {"other", "ignored"}});
    RunResult upper = GwPack({"inspect", "--json", (tmp / "upper.gw").string()});
    ASSERT_EQ(upper.Exit, 0) << upper.Err;
    auto json = nlohmann::json::parse(upper.Out);
    EXPECT_EQ(json["Stories"][0]["EditorName"], "upper");
    EXPECT_EQ(json["Stories"][1]["BodyGender"], 2);
    // The text form writes a known gender as a name with its number, such as "GT_MALE (0)". For an
    // unknown one only the number remains; the line break in the search text shows that nothing
    // follows it.
    EXPECT_NE(GwPack({"inspect", (tmp / "upper.gw").string()}).Out.find("BodyGender: 2\n"),
              std::string::npos);

    EXPECT_EQ(GwPack({"inspect", (tmp / "missing.gw").string()}).Exit, 1);
}

// One valid story added to the fixture; each lint case breaks it (or the string table) in one way.
const char* CASE_STORY = R"(id: 99999999-8888-4777-8666-555555555555
editor_name: case
authors: "D. Writer"
gender: female
release: 2026-03-01T00:00:00Z
languages: [en]
wounds:
  - {x: 0.5, y: 0.5}
texts:
  en:
    title: Case
    text: |
      Opening.

      [[i:who]] Who did it?
    who: W
    why: Y
    where: H
    how: O
    weapon: P
    body: B
)";

struct LintCase {
    std::string name;
    std::string file;  // below the content folder
    std::string from, to;
    std::string expected;  // "file:line: error: ..." start of the one error line
};
void PrintTo(const LintCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture's content with CASE_STORY added, in a temp folder.
class GwPackLintSources : public testing::Test {
protected:
    // Runs before each test, so each gets a fresh copy and an edit can't reach the next row. The
    // added story makes three in all, and its file is called case.yaml because lint wants the file
    // name to match the editor name.
    void SetUp() override {
        fs::copy(FIXTURE, m_tmp / "src", fs::copy_options::recursive);
        WriteFile(m_tmp / "src/stories/case.yaml", CASE_STORY);
    }
    fs::path Src() const { return m_tmp / "src"; }
    TempDir m_tmp;
};

// The parameter comes in through a second base class, so rows run by TEST_P and single tests run
// by TEST_F share the same prepared folder.
class GwPackLint : public GwPackLintSources, public testing::WithParamInterface<LintCase> {};

// The starting point for the lint rows: without an edit there is no error and not even a warning.
// Whatever a row reports was therefore caused by its own replacement.
TEST_F(GwPackLintSources, CleanSourcesPass) {
    RunResult r = GwPack({"lint", Src().string()});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    EXPECT_NE(r.Out.find("3 stories, 44 app strings, no errors"), std::string::npos) << r.Out;
}

TEST_P(GwPackLint, ReportsTheErrorWithFileAndLine) {
    const auto& c = GetParam();
    auto path = Src() / c.file;
    std::string text = ReadFile(path);
    size_t at = text.find(c.from);
    // Stops the row when the fixture no longer holds the text to be replaced. Without this,
    // replace would throw for a position past the end, and the failure would not say which text
    // was missing.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    WriteFile(path, text);

    RunResult r = GwPack({"lint", Src().string()});
    EXPECT_EQ(r.Exit, 1);
    // Exactly one error, so one mistake in a source must not bring further errors with it, for
    // example a missing text on top of the bad line that held it.
    EXPECT_EQ(CountOf(r.Err, ": error: "), 1) << r.Err;
    // The expected text starts with the file's path below the content folder. Joining it to Src()
    // as if it were a path gives the absolute path, line number and message in one string, just as
    // lint prints them.
    EXPECT_NE(r.Err.find((Src() / c.expected).string()), std::string::npos) << r.Err;
    // build applies the same checks.
    EXPECT_EQ(GwPack({"build", Src().string(), "-o", (m_tmp / "out").string()}).Exit, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, GwPackLint,
    testing::Values(
        LintCase{"MalformedYaml", "stories/case.yaml", "title: Case", "title: Case: more",
                 "stories/case.yaml:11: error: malformed YAML"},
        LintCase{"DuplicateStoryId", "stories/case.yaml", "99999999-8888-4777-8666-555555555555",
                 "11111111-2222-4333-8444-555555555555",
                 "stories/case.yaml:1: error: duplicate story id "
                 "'11111111-2222-4333-8444-555555555555', "
                 "already used by "},
        // Two files never share a name, so a repeated editor name is a name that is not its
        // file's.
        LintCase{"DuplicateEditorName", "stories/case.yaml", "editor_name: case",
                 "editor_name: beta_case",
                 "stories/case.yaml:2: error: editor name 'beta_case' differs from the file name "
                 "case.yaml; name the file after it, or change the editor name ("},
        LintCase{"EditorNameIsNotTheFileName", "stories/case.yaml", "editor_name: case",
                 "editor_name: case_two",
                 "stories/case.yaml:2: error: editor name 'case_two' differs from the file name "
                 "case.yaml; name the file after it, or change the editor name\n"},
        LintCase{"TabInTheIndentation", "stories/case.yaml", "    who: W\n", "\twho: W\n",
                 "stories/case.yaml:16: error: tab in the indentation; YAML indents with spaces "
                 "only"},
        LintCase{"TabsAfterSpaces", "stories/case.yaml", "    who: W\n    why: Y\n",
                 "  \twho: W\n  \twhy: Y\n",
                 "stories/case.yaml:16: error: tab in the indentation (and on 1 more line(s)); "
                 "YAML indents with spaces only"},
        LintCase{"TranslationLosesATag", "stories/alpha_case.yaml", "[[i:who]] Wer?", "Wer?",
                 "stories/alpha_case.yaml:26: error: de 'text': tags [[i:weapon]] differ from the "
                 "en tags [[i:who]] [[i:weapon]]; a translation keeps the same tags in the same "
                 "order"},
        LintCase{"TranslationReordersTags", "stories/alpha_case.yaml",
                 "[[i:who]] Wer? [[i:weapon]] Womit?", "[[i:weapon]] Womit? [[i:who]] Wer?",
                 "stories/alpha_case.yaml:26: error: de 'text': tags [[i:weapon]] [[i:who]] "
                 "differ from the en tags [[i:who]] [[i:weapon]]"},
        LintCase{"TranslationAddsATagToAnAnswer", "stories/beta_case.yaml", "who: 園丁",
                 "who: \"[[i:who]] 園丁\"",
                 "stories/beta_case.yaml:24: error: zh_TW 'who': tags [[i:who]] differ from the "
                 "en tags (none)"},
        LintCase{"MissingReleaseTime", "stories/case.yaml", "release: 2026-03-01T00:00:00Z\n", "",
                 "stories/case.yaml:1: error: missing release time"},
        LintCase{"EmptyReleaseTime", "stories/case.yaml", "release: 2026-03-01T00:00:00Z",
                 "release:", "stories/case.yaml:1: error: missing release time"},
        LintCase{"BadReleaseTime", "stories/case.yaml", "2026-03-01T00:00:00Z", "1 March 2026",
                 "stories/case.yaml:5: error: release time '1 March 2026'"},
        LintCase{"NoTextsForEnabledLanguage", "stories/case.yaml", "[en]", "[en, th]",
                 "stories/case.yaml:6: error: no texts for enabled language 'th'"},
        LintCase{"OneTextMissing", "stories/case.yaml", "    where: H\n", "",
                 "stories/case.yaml:10: error: missing 'where' text for enabled language 'en'"},
        LintCase{"EmptyText", "stories/case.yaml", "    how: O", "    how: \"\"",
                 "stories/case.yaml:19: error: missing 'how' text"},
        LintCase{
            "UnknownTagClass", "stories/case.yaml", "[[i:who]]", "[[x:who]]",
            "stories/case.yaml:15: error: en case text: tag \"[[x:who]]\" has the unknown class"},
        LintCase{
            "UnknownIconName", "stories/case.yaml", "[[i:who]]", "[[i:Who]]",
            "stories/case.yaml:15: error: en case text: tag \"[[i:Who]]\" names the unknown icon"},
        LintCase{"UnknownIconWithSpace", "stories/case.yaml", "[[i:who]]", "[[i: who]]",
                 "stories/case.yaml:15: error: en case text: tag \"[[i: who]]\""},
        LintCase{"UnknownStoryField", "stories/case.yaml", "gender: female\n",
                 "gender: female\ncolour: red\n",
                 "stories/case.yaml:5: error: unknown field 'colour' in a story"},
        LintCase{"UnknownTextField", "stories/case.yaml", "    body: B\n",
                 "    body: B\n    subtitle: S\n",
                 "stories/case.yaml:22: error: unknown field 'subtitle' in the 'en' texts"},
        LintCase{"UnknownWoundField", "stories/case.yaml", "{x: 0.5, y: 0.5}",
                 "{x: 0.5, y: 0.5, z: 1}",
                 "stories/case.yaml:8: error: unknown field 'z' in a wound"},
        LintCase{"UnknownTextLanguage", "stories/case.yaml", "  en:\n", "  xx: {}\n  en:\n",
                 "stories/case.yaml:10: error: unknown field 'xx' in texts"},
        LintCase{"DuplicateKey", "stories/case.yaml", "    who: W\n", "    who: W\n    who: V\n",
                 "stories/case.yaml:17: error: duplicate key 'who'"},
        LintCase{"WoundOffTheFigure", "stories/case.yaml", "y: 0.5}", "y: 1.5}",
                 "stories/case.yaml:8: error: wound y 1.5 lies outside the figure"},
        LintCase{"TooManyWounds", "stories/case.yaml", "  - {x: 0.5, y: 0.5}\n",
                 "  - {x: 0.5, y: 0.5}\n  - {x: 0.5, y: 0.5}\n  - {x: 0.5, y: 0.5}\n  - {x: 0.5, "
                 "y: 0.5}\n"
                 "  - {x: 0.5, y: 0.5}\n",
                 "stories/case.yaml:8: error: wounds must be a list of 1 to 4 markers"},
        LintCase{"ChineseUnderZhCn", "stories/case.yaml", "[en]", "[en, zh_CN]",
                 "stories/case.yaml:6: error: 'zh_CN' stories are offered under zh_TW: list "
                 "zh_TW; the zh_CN texts are made from its texts unless the story gives them"},
        LintCase{"SimplifiedTextsNotAMapping", "stories/beta_case.yaml", "  zh_TW:\n",
                 "  zh_CN: 貝塔\n  zh_TW:\n",
                 "stories/beta_case.yaml:21: error: no texts for enabled language 'zh_CN'"},
        LintCase{"SimplifiedTextMissing", "stories/beta_case.yaml", "  zh_TW:\n",
                 "  zh_CN:\n    title: 贝塔\n    text: \"[[i:where]] 在哪里？\"\n    who: 园丁\n"
                 "    why: 嫉妒\n    where: 温室\n    how: 毒药\n    weapon: 毛地黄\n  zh_TW:\n",
                 "stories/beta_case.yaml:21: error: missing 'body' text for enabled language "
                 "'zh_CN'"},
        LintCase{"NamesNotAMapping", "stories/case.yaml", "texts:\n", "names: [Kelsey]\ntexts:\n",
                 "stories/case.yaml:9: error: names map a language to the names"},
        LintCase{"NamesOfAnUnknownLanguage", "stories/case.yaml", "texts:\n",
                 "names: {xx: [Kelsey]}\ntexts:\n",
                 "stories/case.yaml:9: error: unknown language 'xx' in names"},
        LintCase{"NamesNotAList", "stories/case.yaml", "texts:\n", "names: {en: Kelsey}\ntexts:\n",
                 "stories/case.yaml:9: error: the names of 'en' must be a list"},
        LintCase{"TextNotUtf8", "stories/case.yaml", "    who: W\n", "    who: W\xe9\n",
                 "stories/case.yaml:16: error: text is not valid UTF-8"},
        // A surrogate written as UTF-8 bytes, as CESU-8 writers do.
        LintCase{"EncodedSurrogate", "stories/case.yaml", "    who: W\n",
                 "    who: W\xed\xa0\x80\n",
                 "stories/case.yaml:16: error: text is not valid UTF-8"},
        LintCase{"TextAboveMaxTextKb", "stories/case.yaml", "    who: W\n",
                 "    who: W" + std::string(256 * 1024, 'w') + "\n",
                 "stories/case.yaml:16: error: text of 256 KB is longer than the 256 KB the app "
                 "shows (max_text_kb)"},
        LintCase{"AppStringNotUtf8", "app_strings.yaml", "th: \"Loading th\"",
                 "th: \"Loading th\xff\"", "app_strings.yaml:2: error: text is not valid UTF-8"},
        LintCase{"BadGender", "stories/case.yaml", "gender: female", "gender: f",
                 "stories/case.yaml:4: error: gender 'f' must be male or female"},
        LintCase{"AppStringMissingALanguage", "app_strings.yaml", ", th: \"Loading th\"", "",
                 "app_strings.yaml:2: error: 'Label.Loading' has no text for th"},
        LintCase{"AppStringUnknownLanguage", "app_strings.yaml", "th: \"Loading th\"",
                 "th: \"Loading th\", xx: \"?\"",
                 "app_strings.yaml:2: error: unknown field 'xx' in 'Label.Loading'"},
        LintCase{"AppStringIdMissing", "app_strings.yaml", "Button.Stay:", "Button.Stay.Typo:",
                 "app_strings.yaml:1: error: missing string id 'Button.Stay'"},
        LintCase{"AppStringLosesPlaceholder", "app_strings.yaml", "de: \"Progress {0} de\"",
                 "de: \"Progress {1}\"",
                 "app_strings.yaml:33: error: 'Download.Progress' in de must hold the same "
                 "placeholders as in en ({0})"},
        // What a writer gets wrong in a text, said with the fix.
        LintCase{"CommentCutsAText", "stories/case.yaml", "    weapon: P",
                 "    weapon: Oil can #2 from the store, then the poker.",
                 "stories/case.yaml:20: error: en 'weapon': YAML reads \"#2 from the store, then "
                 "the poker.\" as a comment (a '#' after a space starts one), so the text ends at "
                 "\"Oil can\"; put it in double quotes: weapon: \"Oil can #2 from the store, then "
                 "the poker.\", or write it as a block on the lines after 'weapon: |'"},
        LintCase{"CommentCutsATextOnItsSecondLine", "stories/case.yaml", "    how: O\n",
                 "    how: Down the stairs,\n      all #3 of them.\n",
                 "stories/case.yaml:20: error: en 'how': YAML reads \"#3 of them.\" as a comment "
                 "(a '#' after a space starts one), so the text ends at \"Down the stairs, "
                 "all\"; put the whole text in double quotes, or write"},
        LintCase{"CommentCutsTheAuthors", "stories/case.yaml", "authors: \"D. Writer\"",
                 "authors: D. Writer #1 & B. Writer",
                 "stories/case.yaml:3: error: 'authors': YAML reads \"#1 & B. Writer\" as a "
                 "comment"},
        LintCase{"ColonInAText", "stories/case.yaml", "    weapon: P",
                 "    weapon: The brass oil can: heavy.",
                 "stories/case.yaml:20: error: malformed YAML: illegal map value; the text of "
                 "'weapon' holds ': ', which YAML reads as the start of another field: put the "
                 "text in double quotes (weapon: \"The brass oil can: heavy.\"), or write it as "
                 "a block on the lines after 'weapon: |'"},
        LintCase{"PlaceholderOfGwPackNew", "stories/case.yaml", "    who: W",
                 "    who: Who did it, and who they are.",
                 "stories/case.yaml:16: error: en 'who' is still the placeholder text of gwpack "
                 "new (\"Who did it, and who they are.\"); write the case's own text"},
        LintCase{"PlaceholderInsideACaseText", "stories/case.yaml", "      Opening.",
                 "      Opening.\n\n      What happened, told so that a careful reader can find "
                 "every answer in it.",
                 "stories/case.yaml:15: error: en 'text' is still the placeholder text of gwpack "
                 "new"},
        LintCase{"MalformedAppStrings", "app_strings.yaml", "Label.CheckingForUpdate: {",
                 "Label.CheckingForUpdate: [", "app_strings.yaml:3: error: malformed YAML"}),
    [](const testing::TestParamInfo<LintCase>& info) { return info.param.name; });

// Applies the checks to the content that ships with the app. Only errors fail this test; warnings
// are let through, as they don't stop a build either.
TEST(GwPackLintContent, BuiltInContentPasses) {
    RunResult r = GwPack({"lint", (fs::path(GW_SOURCE_DIR) / "assets/content").string()});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(CountOf(r.Err, ": error: "), 0) << r.Err;
}

// Findings that do not stop a build: each row edits the sources and expects exactly one warning.
struct LintWarningCase {
    std::string name;
    std::string file;
    // The edits are made in order and each searches the text left by those before it.
    // LongTextSameAsEnglish needs two, since the English and the German answer must both change to
    // the same sentence.
    std::vector<std::pair<std::string, std::string>> edits;  // from, to
    std::string expected;  // "file:line: warning: ..." start of the warning line; empty: none
};
void PrintTo(const LintWarningCase& c, std::ostream* os) {
    *os << c.name;
}

class GwPackLintWarning : public GwPackLintSources,
                          public testing::WithParamInterface<LintWarningCase> {};

// A warning leaves the exit code at 0, so only stderr tells it from a clean run. Rows with an
// expected text must give that one warning and no second one.
TEST_P(GwPackLintWarning, WarnsWithoutFailing) {
    const auto& c = GetParam();
    auto path = Src() / c.file;
    std::string text = ReadFile(path);
    for (const auto& [from, to] : c.edits) {
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    WriteFile(path, text);

    RunResult r = GwPack({"lint", Src().string()});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(CountOf(r.Err, ": error: "), 0) << r.Err;
    // An empty expectation stands for sources that look suspicious but are fine. Such a row wants
    // stderr to be wholly empty, which also rules out a different warning.
    if (c.expected.empty()) {
        EXPECT_EQ(r.Err, "");
        return;
    }
    EXPECT_EQ(CountOf(r.Err, ": warning: "), 1) << r.Err;
    EXPECT_NE(r.Err.find((Src() / c.expected).string()), std::string::npos) << r.Err;
}

// At 45 characters this is long enough for lint to suspect a missing translation when two
// languages share it. The five letters of "Money" are not, since short words are often the same in
// two languages. One row uses each, so the limit has to stay between these lengths.
const std::string LONG_ENGLISH = "Money, and a great deal of it, owed for years";

INSTANTIATE_TEST_SUITE_P(
    Tools, GwPackLintWarning,
    testing::Values(
        LintWarningCase{"TagWithoutClass",
                        "stories/case.yaml",
                        {{"[[i:who]]", "[[who]]"}},
                        "stories/case.yaml:15: warning: en case text: tag \"[[who]]\""},
        LintWarningCase{"UnclosedTag",
                        "stories/case.yaml",
                        {{"[[i:who]]", "[[i:who"}},
                        "stories/case.yaml:15: warning: en case text: unclosed \"[[\""},
        LintWarningCase{
            "LongTextSameAsEnglish",
            "stories/alpha_case.yaml",
            {{"why: Money", "why: " + LONG_ENGLISH}, {"why: Geld", "why: " + LONG_ENGLISH}},
            "stories/alpha_case.yaml:28: warning: de 'why' is the same as the en text: "
            "untranslated?"},
        LintWarningCase{"ShortTextSameAsEnglishIsFine",
                        "stories/alpha_case.yaml",
                        {{"why: Geld", "why: Money"}},
                        ""},
        LintWarningCase{
            "AppStringInSimplifiedChineseIsUsed",
            "app_strings.yaml",
            {{"zh_TW: \"Loading zh_TW\"", "zh_TW: \"Loading zh_TW\", zh_CN: \"Loading zh_CN\""}},
            ""},
        LintWarningCase{"SimplifiedTextsWithoutTraditional",
                        "stories/alpha_case.yaml",
                        {{"texts:\n", "texts:\n  zh_CN: {title: 阿尔法}\n"}},
                        "stories/alpha_case.yaml:11: warning: texts for 'zh_CN' are not used: "
                        "'zh_TW' is not in languages"},
        LintWarningCase{"NameInNoText",
                        "stories/alpha_case.yaml",
                        {{"texts:\n", "names: {de: [Keslsey]}\ntexts:\n"}},
                        "stories/alpha_case.yaml:10: warning: de name 'Keslsey' occurs in no de "
                        "text; is it spelt as in the texts?"},
        LintWarningCase{"NamesOfALanguageWithoutTexts",
                        "stories/alpha_case.yaml",
                        {{"texts:\n", "names: {th: [วิกเตอร์]}\ntexts:\n"}},
                        "stories/alpha_case.yaml:10: warning: names for 'th' are not used"},
        LintWarningCase{"LineBreaksInsideAParagraph",
                        "stories/case.yaml",
                        {{"    body: B",
                          "    body: |\n      One blow\n      to the head,\n      "
                          "made before the fall.\n\n      Nothing else."}},
                        "stories/case.yaml:22: warning: en 'body': a line break inside a "
                        "paragraph (and 1 more in this text); the app breaks the line there, "
                        "mid-sentence: write each paragraph on one line, with a blank line between "
                        "paragraphs"},
        LintWarningCase{"HashInsideAWordIsText",
                        "stories/case.yaml",
                        {{"weapon: P", "weapon: Oil can#2, the poker"}},
                        ""},
        LintWarningCase{"QuotedHashIsText",
                        "stories/case.yaml",
                        {{"weapon: P", "weapon: \"Oil can #2: the poker\""}},
                        ""},
        LintWarningCase{"TextsOfALanguageNotListed",
                        "stories/alpha_case.yaml",
                        {{"[en, de]", "[en]"}},
                        "stories/alpha_case.yaml:24: warning: texts for 'de' are not used"}),
    [](const testing::TestParamInfo<LintWarningCase>& info) { return info.param.name; });

// Replaces the first occurrence of each pair in turn and returns the changed text. An ASSERT can't
// be used in a function that returns a value, so a text that isn't found marks the test as failed,
// its edit is skipped and the remaining edits are still made.
std::string Edited(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& edits) {
    for (const auto& [from, to] : edits) {
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    }
    return text;
}

// The simplified Chinese texts come from the traditional ones through OpenCC's Taiwan-to-mainland
// tables with phrases, unless a source writes them; the app then lists simplified titles.
TEST_F(GwPackLintSources, BuildMakesSimplifiedChineseUnlessASourceGivesIt) {
    const fs::path story = Src() / "stories/beta_case.yaml", strings = Src() / "app_strings.yaml";
    // The two words tell phrase conversion from conversion by character. 檔案 is replaced as a
    // phrase and becomes 文件, while 檔 on its own only changes its form and becomes 档.
    WriteFile(story, Edited(ReadFile(story), {{"title: 貝塔", "title: 隨機檔案"},
                                              {"weapon: 毛地黃", "weapon: 檔"}}));
    // One app string gets its own zh_CN text, which has to be kept, and the other has only zh_TW,
    // from which zh_CN is made.
    WriteFile(strings, Edited(ReadFile(strings),
                              {{"zh_TW: \"Loading zh_TW\"", "zh_TW: \"載入中\", zh_CN: \"自己的\""},
                               {"zh_TW: \"Title zh_TW\"", "zh_TW: \"語言\""}}));
    // This story writes both Chinese versions itself. Only zh_TW joins the languages list, because
    // lint refuses zh_CN there: its stories are offered under zh_TW. The simplified title differs
    // in wording from the traditional one, so a converted text could not pass for it.
    WriteFile(Src() / "stories/case.yaml",
              Edited(CASE_STORY, {{"[en]", "[en, zh_TW]"},
                                  {"texts:\n",
                                   "texts:\n  zh_TW: {title: 隨機, text: \"開場。\\n[[i:who]] "
                                   "誰？\", who: 誰, why: 為, where: 裡, how: 麼, weapon: 劍, "
                                   "body: 體}\n  zh_CN: {title: 自己的标题, text: \"开场。\\n"
                                   "[[i:who]] 谁？\", who: 谁, why: 为, where: 里, how: 么, "
                                   "weapon: 剑, body: 体}\n"}}));
    const fs::path out = m_tmp / "out";
    RunResult built = GwPack({"build", Src().string(), "-o", out.string()});
    ASSERT_EQ(built.Exit, 0) << built.Err;

    RunResult content = GwPack({"inspect", "--json", (out / "content.gw").string()});
    ASSERT_EQ(content.Exit, 0) << content.Err;
    // Kept as a value and not as a reference: the parsed document is a temporary that is gone at
    // the end of this statement, and a reference into it would dangle.
    const auto texts = nlohmann::json::parse(content.Out)["StoriesLocalization"]["Strings"];
    EXPECT_EQ(texts["Story.beta_case.Title"]["Strings"]["zh_CN"], "随机文件");
    EXPECT_EQ(texts["Story.beta_case.Weapon"]["Strings"]["zh_CN"], "档");
    EXPECT_EQ(texts["Story.beta_case.Title"]["Strings"]["zh_TW"], "隨機檔案");
    EXPECT_EQ(texts["Story.case.Title"]["Strings"]["zh_CN"], "自己的标题");
    // alpha_case has no traditional texts, so there is nothing to convert and no zh_CN entry
    // appears.
    EXPECT_FALSE(texts["Story.alpha_case.Title"]["Strings"].contains("zh_CN"));

    RunResult app = GwPack({"inspect", "--json", (out / "applocalization.gw").string()});
    ASSERT_EQ(app.Exit, 0) << app.Err;
    const auto appTexts = nlohmann::json::parse(app.Out)["AppLocalization"]["Strings"];
    EXPECT_EQ(appTexts["Label.Loading"]["Strings"]["zh_CN"], "自己的");
    EXPECT_EQ(appTexts["Menu.Title"]["Strings"]["zh_CN"], "语言");

    TempDir data;
    // The app is given a data folder in which the built package lies at
    // Content/AppData/content.gw, so that it lists the stories of this build.
    fs::create_directories(data / "Content/AppData");
    fs::copy_file(out / "content.gw", data / "Content/AppData/content.gw");
    std::vector<std::string> titles;
    for (const char* lang : {"zh_CN", "zh_TW"}) {
        // Runs the app itself and not gwpack, once per language. It prints one JSON object per
        // line, and the titles of both runs go into one list: the first two come from zh_CN, the
        // last two from zh_TW. alpha_case is in neither, as it has no Chinese texts.
        RunResult listed = RunProgram(
            GW_APP_PATH, {"--list-stories", "--lang", lang, "--data-dir", data.Path().string()});
        ASSERT_EQ(listed.Exit, 0) << listed.Err;
        std::istringstream lines(listed.Out);
        for (std::string line; std::getline(lines, line);)
            titles.push_back(nlohmann::json::parse(line)["title"]);
    }
    // Newest first, as the story list orders them.
    EXPECT_EQ(titles, (std::vector<std::string>{"随机文件", "自己的标题", "隨機檔案", "隨機"}));
}

// Each name listed for a language is joined in that language's texts, and only there.
TEST_F(GwPackLintSources, BuildJoinsTheNamesOfALanguage) {
    // The German list holds a name and a longer one that begins with it. The edited text uses
    // both, so the build has to look for the longer name first; otherwise "Isle" would be left
    // without joiners.
    const fs::path story = Src() / "stories/alpha_case.yaml";
    WriteFile(story,
              Edited(ReadFile(story), {{"texts:\n", "names: {de: [Kelsey, Kelsey Isle]}\ntexts:\n"},
                                       {"why: Geld", "why: Geld von Kelsey Isle, nicht Kelsey"}}));
    // A Thai base keeps its marks: the joiners go between user-perceived characters.
    WriteFile(Src() / "stories/case.yaml",
              Edited(CASE_STORY, {{"[en]", "[en, th]"},
                                  {"texts:\n",
                                   "names: {th: [วิกเตอร์]}\ntexts:\n  th: {title: ก, text: "
                                   "\"ข\\n\\n[[i:who]] ใคร\", who: คุณวิกเตอร์, why: ง, where: จ, "
                                   "how: ฉ, weapon: ช, body: ซ}\n"}}));
    const fs::path out = m_tmp / "out";
    RunResult built = GwPack({"build", Src().string(), "-o", out.string()});
    ASSERT_EQ(built.Exit, 0) << built.Err;
    // Also shows that lint's warning about a listed name found in no text stays silent here, so
    // the Thai name was found although it is written together with the word before it.
    EXPECT_EQ(built.Err, "");
    RunResult content = GwPack({"inspect", "--json", (out / "content.gw").string()});
    const auto why = nlohmann::json::parse(
        content.Out)["StoriesLocalization"]["Strings"]["Story.alpha_case.Why"]["Strings"];
    // The longer name wins; no joiner beside the space.
    const std::string wj = "\u2060";
    // U+2060 is the word joiner, an invisible character that forbids a line break where it stands.
    // A word gets one fewer than it has letters: five in Kelsey and three in Isle. The space
    // between them stays free, so a line may still break there.
    EXPECT_EQ(why["de"], "Geld von K" + wj + "e" + wj + "l" + wj + "s" + wj + "e" + wj + "y I" +
                             wj + "s" + wj + "l" + wj + "e, nicht K" + wj + "e" + wj + "l" + wj +
                             "s" + wj + "e" + wj + "y");
    // The list belongs to German, so the English text of the same field comes through without
    // joiners.
    EXPECT_EQ(why["en"], "Money");
    // The name has six user-perceived characters and gets five joiners. Vowel signs and marks stay
    // attached to their base letter, and the three letters in front of the name get none.
    EXPECT_EQ(nlohmann::json::parse(
                  content.Out)["StoriesLocalization"]["Strings"]["Story.case.Who"]["Strings"]["th"],
              "คุณวิ\u2060ก\u2060เ\u2060ต\u2060อ\u2060ร์");
}

// A copied story keeps its id; the error belongs in the newer file (the later release), whatever
// the file names, and names the file that had the id first.
TEST_F(GwPackLintSources, DuplicateIdIsReportedInTheNewerFileAndNamesTheOther) {
    // A row gives the file whose id is overwritten, the file the id is taken from, and which of
    // the two has the later release. The rows are chosen so that the newer file is once the edited
    // one and once the untouched one. Neither the order of the names nor the edit can then decide
    // where the error goes.
    struct Case {
        const char* name;
        const char* edited;  // takes the id of the other
        const char* other;
        const char* newer;
    };
    for (const Case& c :
         {Case{"newer sorts last", "case.yaml", "alpha_case.yaml", "case.yaml"},
          Case{"newer sorts first", "beta_case.yaml", "alpha_case.yaml", "alpha_case.yaml"}}) {
        SCOPED_TRACE(c.name);
        // Each row works on its own copy, since the loop runs twice inside one test and the
        // duplicate id of the first row would otherwise add an error to the second.
        TempDir tmp;
        fs::copy(Src(), tmp / "src", fs::copy_options::recursive);
        auto stories = tmp / "src/stories";
        // Takes the id from the first line, which must be "id: " and the id without quotes. The 4
        // is the length of "id: ": with a 36-character id the line break is at position 40, and 40
        // - 4 gives the length.
        auto idOf = [&](const char* file) {
            std::string text = ReadFile(stories / file);
            return text.substr(4, text.find('\n') - 4);
        };
        std::string edited = ReadFile(stories / c.edited);
        edited.replace(4, edited.find('\n') - 4, idOf(c.other));
        WriteFile(stories / c.edited, edited);
        // Whichever file of the pair is not the newer one. In the second row alpha_case.yaml is
        // newer though beta_case.yaml was edited, so the error must stand in alpha_case.yaml and
        // name beta_case.yaml.
        std::string older = std::string(c.newer) == c.edited ? c.other : c.edited;

        RunResult r = GwPack({"lint", (tmp / "src").string()});
        EXPECT_EQ(r.Exit, 1);
        EXPECT_EQ(CountOf(r.Err, ": error: "), 1) << r.Err;
        EXPECT_NE(
            r.Err.find((stories / c.newer).string() + ":1: error: duplicate story id '" +
                       idOf(c.other) + "', already used by " + (stories / older).string() + ":1"),
            std::string::npos)
            << r.Err;
    }
}

// README "Writing content" shows a finished case; pasted as it stands it must lint clean.
TEST(GwPackReadme, ExampleCaseLintsAsPasted) {
    std::string readme = ReadFile(fs::path(GW_SOURCE_DIR) / "README.md");
    size_t section = readme.find("## Writing content");
    ASSERT_NE(section, std::string::npos);
    // The search starts at the section's heading, so a YAML block earlier in the README isn't
    // taken by mistake. The first block after the heading has to be the finished case.
    size_t start = readme.find("```yaml\n", section);
    ASSERT_NE(start, std::string::npos);
    // Skips the opening fence: three backticks, the four letters of yaml and the line break make 8
    // characters.
    start += 8;
    size_t end = readme.find("```", start);
    ASSERT_NE(end, std::string::npos);
    std::string example = readme.substr(start, end - start);
    // Lint requires a story's file to be named after its editor name, so the name is read from the
    // example and the README may change it freely. The match refers to positions inside example,
    // so example must not change while name is in use.
    std::smatch name;
    ASSERT_TRUE(std::regex_search(example, name, std::regex("editor_name: ([a-z0-9_]+)")));

    TempDir tmp;
    fs::copy(FIXTURE, tmp / "src", fs::copy_options::recursive);
    WriteFile(tmp / "src/stories" / (name[1].str() + ".yaml"), example);
    RunResult r = GwPack({"lint", (tmp / "src").string()});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    // Two fixture stories and the example make three. An example named like a fixture story would
    // overwrite that file and leave only two.
    EXPECT_NE(r.Out.find("3 stories"), std::string::npos) << r.Out;
}

TEST(GwPackLanguages, ListsTheAppsLanguageTable) {
    RunResult r = GwPack({"languages"});
    ASSERT_EQ(r.Exit, 0) << r.Err;
    // One line per language, sixteen in all, each with its code, its own name and a third code
    // after tabs. For zh_CN the third code is zh_TW, the language under which its stories are
    // offered; for en it is en itself.
    EXPECT_EQ(CountOf(r.Out, "\n"), 16) << r.Out;
    EXPECT_TRUE(r.Out.starts_with("en\tEnglish\ten\n")) << r.Out;
    EXPECT_NE(r.Out.find("\nzh_CN\t简体中文\tzh_TW\nzh_TW\t繁體中文\tzh_TW\n"), std::string::npos)
        << r.Out;
}

// gwpack new: a story file with its own id and the current time, whose every text is a
// placeholder that lint refuses until the writer replaces it.
TEST(GwPackNew, WritesASkeletonThatLintRefusesUntilFilledAndNeverOverwrites) {
    TempDir tmp;
    fs::copy(FIXTURE, tmp / "src", fs::copy_options::recursive);
    // Rounded down because the skeleton's release time has whole seconds. A story made at 12.7 s
    // is stamped 12, and an unrounded start of 12.6 would then seem to lie after it.
    auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    RunResult first = GwPack({"new", "fresh_case", (tmp / "src").string()});
    ASSERT_EQ(first.Exit, 0) << first.Err;
    auto after = std::chrono::system_clock::now();
    ASSERT_EQ(GwPack({"new", "second_case", (tmp / "src").string()}).Exit, 0);
    auto path = tmp / "src/stories/fresh_case.yaml";
    const std::string written = ReadFile(path);

    // Untouched, each of its nine texts (the authors and the eight English texts) is an error on
    // its own line, and nothing else is.
    RunResult untouched = GwPack({"lint", (tmp / "src").string()});
    EXPECT_EQ(untouched.Exit, 1);
    // Two untouched skeletons with nine placeholders each give 18. Both counts must be 18, which
    // shows that each error is about a placeholder and that none has another cause.
    EXPECT_EQ(CountOf(untouched.Err, ": error: "), 18) << untouched.Err;
    EXPECT_EQ(CountOf(untouched.Err, " is still the placeholder text of gwpack new"), 18)
        << untouched.Err;
    // Each field is counted twice, once per skeleton, so that a total of 18 can't come from one
    // field reported too often and another one missed.
    for (const char* field : {"'authors'", "en 'title'", "en 'text'", "en 'who'", "en 'why'",
                              "en 'where'", "en 'how'", "en 'weapon'", "en 'body'"})
        EXPECT_EQ(CountOf(untouched.Err, std::string(field) + " is still the placeholder"), 2)
            << field;
    EXPECT_EQ(CountOf(untouched.Err, ": warning: "), 0) << untouched.Err;

    // Filled in by replacing the placeholder lines, both skeletons lint clean.
    for (const char* name : {"fresh_case", "second_case"}) {
        auto file = tmp / "src/stories" / (std::string(name) + ".yaml");
        std::string text = ReadFile(file);
        text = std::regex_replace(text, std::regex("\"First Author & Second Author\""),
                                  "\"A. Writer\"");
        // A match begins with the line break before a field and stops ahead of the one that ends
        // it, so that the next line can match as well. $1 puts back the indentation and the
        // field's name. The text field is not in the list, as its placeholder is a block on the
        // following lines and is replaced by the next statement.
        text = std::regex_replace(
            text, std::regex("\n(    (title|who|why|where|how|weapon|body)): [^\n]*"),
            "\n$1: Filled in.");
        text = std::regex_replace(text, std::regex("What happened, [^\n]*"), "It happened.");
        WriteFile(file, text);
    }
    RunResult lint = GwPack({"lint", (tmp / "src").string()});
    EXPECT_EQ(lint.Exit, 0) << lint.Err;
    EXPECT_EQ(lint.Err, "");
    EXPECT_NE(lint.Out.find("4 stories"), std::string::npos) << lint.Out;

    RunResult json = GwPack({"build", (tmp / "src").string(), "-o", (tmp / "out").string()});
    ASSERT_EQ(json.Exit, 0) << json.Err;
    auto decoded =
        nlohmann::json::parse(GwPack({"inspect", "--json", (tmp / "out/content.gw").string()}).Out);
    // Stories are looked up by editor name, so the test doesn't depend on the order in which the
    // build writes them.
    std::map<std::string, nlohmann::json> byName;
    for (const auto& story : decoded["Stories"])
        byName[story["EditorName"]] = story;
    ASSERT_TRUE(byName.count("fresh_case") && byName.count("second_case"));
    const auto& fresh = byName["fresh_case"];
    std::string id = fresh["Id"]["Value"];
    // The form of a random UUID, version 4: the third group starts with 4 and the fourth with 8,
    // 9, a or b. Comparing the ids of the two skeletons then shows that the id isn't a fixed one.
    EXPECT_TRUE(std::regex_match(
        id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << id;
    EXPECT_NE(id, byName["second_case"]["Id"]["Value"]);
    EXPECT_EQ(fresh["EnabledLanguages"], nlohmann::json({"en"}));
    // Released now, so the case shows as new; whole seconds.
    std::tm utc{};
    std::istringstream(fresh["ReleaseTimestamp"].get<std::string>()) >>
        std::get_time(&utc, "%Y-%m-%dT%H:%M:%SZ");
    // timegm reads the broken-down time as UTC. mktime would take it as local time and shift the
    // release by the machine's time zone, so the comparison would fail in most places.
    auto release = std::chrono::system_clock::from_time_t(timegm(&utc));
    EXPECT_GE(release, before);
    EXPECT_LE(release, after);
    for (const char* field : {"Title", "Text", "Who", "Why", "Where", "How", "Weapon", "BodyText"})
        EXPECT_FALSE(decoded["StoriesLocalization"]["Strings"]
                            [std::string("Story.fresh_case.") + field]["Strings"]["en"]
                                .get<std::string>()
                                .empty())
            << field;

    // By now the file holds the writer's texts and no longer the skeleton. Running new again for
    // the same name must fail and leave exactly these bytes, so finished work can't be replaced by
    // placeholders.
    const std::string filled = ReadFile(path);
    EXPECT_NE(filled, written);
    RunResult again = GwPack({"new", "fresh_case", (tmp / "src").string()});
    EXPECT_EQ(again.Exit, 1);
    EXPECT_NE(again.Err.find("fresh_case.yaml already exists"), std::string::npos) << again.Err;
    EXPECT_EQ(ReadFile(path), filled);

    // One name breaks the allowed spelling, one contains a path that would lead out of the stories
    // folder, and one is empty. All three are refused for the name itself.
    for (const char* bad : {"Fresh-Case", "../escape", ""}) {
        RunResult r = GwPack({"new", bad, (tmp / "src").string()});
        EXPECT_EQ(r.Exit, 1) << bad;
        EXPECT_NE(r.Err.find("is not an editor name"), std::string::npos) << bad << r.Err;
    }
    RunResult noFolder = GwPack({"new", "lost_case", (tmp / "absent").string()});
    EXPECT_EQ(noFolder.Exit, 1);
    EXPECT_NE(noFolder.Err.find("no content folder"), std::string::npos) << noFolder.Err;
    // A mistyped folder must not be created on the way to the error, so the failed run leaves
    // nothing at that path.
    EXPECT_FALSE(fs::exists(tmp / "absent"));
}

// Publishing twice under one ROOT: the second run is guarded against changing what apps and
// caches already hold.
struct PublishCase {
    std::string name;
    // The first publish always succeeds; the fields after it describe the second run. Its exit
    // codes are 0 when it published or had nothing to do, 3 for a number below the highest
    // published one, and 4 when it would change a build that is already out.
    int firstBuild;
    bool changeSources;  // between the two runs
    int secondBuild;
    bool force;
    int exit;
    std::string message;  // part of the output
    bool firstFilesStay;  // the first build's files are untouched
};
void PrintTo(const PublishCase& c, std::ostream* os) {
    *os << c.name;
}

class GwPackPublishGuard : public testing::TestWithParam<PublishCase> {};

// Publishes once, gives the files a known old time, optionally changes a story and publishes
// again. Bytes and times together show whether the second run left a file alone or wrote the same
// contents anew, which bytes alone could not tell.
TEST_P(GwPackPublishGuard, RefusesOrPublishesAsAsked) {
    const auto& c = GetParam();
    TempDir tmp;
    fs::copy(FIXTURE, tmp / "src", fs::copy_options::recursive);
    auto root = tmp / "root";
    ASSERT_EQ(GwPack({"publish", (tmp / "src").string(), "--build", std::to_string(c.firstBuild),
                      "-o", root.string()})
                  .Exit,
              0);
    auto firstFolder = root / "prod" / std::to_string(c.firstBuild) / "AppData";
    const std::vector<std::string> names = {"content.gw", "content.json", "applocalization.gw",
                                            "applocalization.json"};
    // An old time on every file shows whether the second run touched it.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    std::map<std::string, std::string> firstBytes;
    for (const auto& n : names) {
        firstBytes[n] = ReadFile(firstFolder / n);
        fs::last_write_time(firstFolder / n, old);
    }
    if (c.changeSources) {
        auto story = tmp / "src/stories/alpha_case.yaml";
        std::string text = ReadFile(story);
        // The search text ends with the line break, so only a title that is exactly Alpha matches;
        // its 13 characters are replaced with it. The new title ends up in content.gw and, through
        // size and digests, in content.json.
        text.replace(text.find("title: Alpha\n"), 13, "title: Alpha, revised\n");
        WriteFile(story, text);
    }
    std::vector<std::string> args = {"publish", (tmp / "src").string(),
                                     "--build", std::to_string(c.secondBuild),
                                     "-o",      root.string()};
    if (c.force)
        args.push_back("--force");
    RunResult r = GwPack(args);
    EXPECT_EQ(r.Exit, c.exit) << r.Err;
    // A successful run reports on stdout and a refusal on stderr, so the row's message is looked
    // for in both joined together.
    EXPECT_NE((r.Out + r.Err).find(c.message), std::string::npos) << r.Out << r.Err;

    for (const auto& n : names) {
        SCOPED_TRACE(n);
        // False in a single row, the forced publish under the same number. In the others the first
        // build has to keep both its bytes and its times, even when a lower build is forced in
        // beside it.
        if (c.firstFilesStay) {
            EXPECT_EQ(ReadFile(firstFolder / n), firstBytes[n]);
            EXPECT_EQ(fs::last_write_time(firstFolder / n), old);
        }
    }
    auto secondFolder = root / "prod" / std::to_string(c.secondBuild) / "AppData";
    if (c.exit == 0) {
        // What is published is what build makes of the same sources.
        ASSERT_EQ(GwPack({"build", (tmp / "src").string(), "-o", (tmp / "expected").string(),
                          "--build", std::to_string(c.secondBuild)})
                      .Exit,
                  0);
        for (const auto& n : names)
            EXPECT_EQ(ReadFile(secondFolder / n), ReadFile(tmp / "expected" / n)) << n;
    } else if (c.secondBuild != c.firstBuild) {
        // A refused build must not leave its numbered folder behind. With equal numbers this can't
        // be asked, as the folder is there from the first run.
        EXPECT_FALSE(fs::exists(secondFolder.parent_path()));
    }
    // No staging folder is left in the served tree.
    std::vector<std::string> entries;
    // Only folders named after the two builds may lie under prod. Anything else would be left over
    // from preparing a build and would be served along with the rest.
    for (const auto& e : fs::directory_iterator(root / "prod"))
        entries.push_back(e.path().filename().string());
    for (const auto& e : entries)
        EXPECT_TRUE(e == std::to_string(c.firstBuild) || e == std::to_string(c.secondBuild)) << e;
}

// The rows cover three questions. Publishing the same sources under the same number is no error
// and writes nothing. Changed sources under a published number, and a number below the highest
// one, are refused unless --force is given. A higher number needs no force even with changed
// sources, which is the normal way to publish.
INSTANTIATE_TEST_SUITE_P(
    Tools, GwPackPublishGuard,
    testing::Values(
        PublishCase{"SameSourcesAgain", 5, false, 5, false, 0, "build 5 is already published in",
                    true},
        PublishCase{"ChangedSourcesUnderAPublishedBuild", 5, true, 5, false, 4,
                    "error: build 5 is already published in", true},
        PublishCase{"ChangedSourcesUnderAPublishedBuildForced", 5, true, 5, true, 0,
                    "build 5 published in", false},
        PublishCase{"LowerBuild", 5, false, 4, false, 3,
                    "error: build 4 is below build 5, the highest published under", true},
        PublishCase{"LowerBuildForced", 5, false, 4, true, 0, "build 4 published in", true},
        PublishCase{"HigherBuild", 5, true, 6, false, 0, "build 6 published in", true}),
    [](const testing::TestParamInfo<PublishCase>& info) { return info.param.name; });

// Runs that must not reach a server tree, each with the exit and the advice it gives.
struct RefusalCase {
    std::string name;
    // Prepares the folder (tmp/src holds a copy of the fixture, tmp/root a published build 5)
    // and gives the arguments.
    std::vector<std::string> (*args)(const fs::path& tmp);
    // 1 when the sources or the tree are unfit for the command, 2 when the command line itself is
    // wrong.
    int exit;
    std::string message;  // on stderr
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class GwPackRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(GwPackRefusal, ExitsWithAdviceAndWritesNothing) {
    const auto& c = GetParam();
    TempDir tmp;
    fs::copy(FIXTURE, tmp / "src", fs::copy_options::recursive);
    const fs::path root = tmp / "root";
    ASSERT_EQ(GwPack({"publish", (tmp / "src").string(), "--build", "5", "-o", root.string()}).Exit,
              0);
    // The row's function runs only now, after build 5 has been published from the intact sources.
    // Its edits to tmp/src therefore affect the second run alone.
    RunResult r = GwPack(c.args(tmp.Path()));
    EXPECT_EQ(r.Exit, c.exit) << r.Err;
    EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
    std::vector<std::string> builds;
    for (const auto& e : fs::directory_iterator(root / "prod"))
        builds.push_back(e.path().filename().string());
    // Build 5 must be all that lies under prod: no folder of the refused build 6 and no
    // half-prepared one. The rc.json checked next is what the remote-config rows would have
    // written.
    EXPECT_EQ(builds, std::vector<std::string>{"5"});
    EXPECT_FALSE(fs::exists(tmp / "rc.json"));
}

// 6 is above the published 5, so the guard against lower or repeated numbers can't be what stops
// the run, and the refusal has to come from the sources or options of the row.
std::vector<std::string> PublishAs6(const fs::path& tmp, const fs::path& src) {
    return {"publish", src.string(), "--build", "6", "-o", (tmp / "root").string()};
}

// The lambdas capture nothing, which lets them convert to the plain function pointer in the
// struct; a row gets at its folder only through tmp. The first two rows pass folders that exist
// but are not content folders, a mistake that build would turn into an empty library and that
// publish must catch. The rows with exit 2 are about options, the others about content or about a
// build that isn't in the tree.
INSTANTIATE_TEST_SUITE_P(
    Tools, GwPackRefusal,
    testing::Values(
        RefusalCase{"RepositoryRoot",
                    [](const fs::path& tmp) { return PublishAs6(tmp, GW_SOURCE_DIR); }, 1,
                    "holds no stories (stories/*.yaml); give the content folder, such as "
                    "assets/content"},
        RefusalCase{
            "AssetsFolder",
            [](const fs::path& tmp) { return PublishAs6(tmp, fs::path(GW_SOURCE_DIR) / "assets"); },
            1, "holds no stories"},
        RefusalCase{"NoAppStrings",
                    [](const fs::path& tmp) {
                        fs::remove(tmp / "src/app_strings.yaml");
                        return PublishAs6(tmp, tmp / "src");
                    },
                    1,
                    "app_strings.yaml lacks the en text of 44 string id(s) the screens show: "
                    "Label.Loading, "},
        RefusalCase{"AppStringWithoutEnglish",
                    [](const fs::path& tmp) {
                        std::string text = ReadFile(tmp / "src/app_strings.yaml");
                        // The replaced text ends just behind the English entry, so the other
                        // languages remain and the YAML stays valid. What fails is the missing
                        // English text of this one id, and the message has to name it.
                        const std::string en = "Button.Quit: {en: \"Quit en\", ";
                        text.replace(text.find(en), en.size(), "Button.Quit: {");
                        WriteFile(tmp / "src/app_strings.yaml", text);
                        return PublishAs6(tmp, tmp / "src");
                    },
                    1, "Button.Quit"},
        RefusalCase{"LintError",
                    [](const fs::path& tmp) {
                        WriteFile(tmp / "src/stories/broken.yaml", "id: [\n");
                        return PublishAs6(tmp, tmp / "src");
                    },
                    1, "broken.yaml:"},
        RefusalCase{
            "FromAnUnpublishedBuild",
            [](const fs::path& tmp) {
                return std::vector<std::string>{
                    "publish", "--from", "3", "--build", "6", "-o", (tmp / "root").string()};
            },
            1, "build 3 is not published under "},
        RefusalCase{"BothSourcesAndFrom",
                    [](const fs::path& tmp) {
                        auto args = PublishAs6(tmp, tmp / "src");
                        args.insert(args.end(), {"--from", "5"});
                        return args;
                    },
                    2, "give either SRC or --from BUILD"},
        RefusalCase{"UnknownOption",
                    [](const fs::path& tmp) {
                        auto args = PublishAs6(tmp, tmp / "src");
                        args.push_back("--sign-it");
                        return args;
                    },
                    2, "Usage: publish [OPTIONS] [SRC]"},
        RefusalCase{
            "RemoteConfigForAnUnpublishedBuild",
            [](const fs::path& tmp) {
                return std::vector<std::string>{
                    "remote-config",           (tmp / "root").string(), "--build", "6", "-o",
                    (tmp / "rc.json").string()};
            },
            1, "build 6 is not published in "},
        RefusalCase{"RemoteConfigWithoutBuild",
                    [](const fs::path& tmp) {
                        return std::vector<std::string>{"remote-config", (tmp / "root").string(),
                                                        "-o", (tmp / "rc.json").string()};
                    },
                    2, "--build is required"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Plays through taking back a bad release. Build 4 is good and build 5 has a wrong title, so build
// 4 is published again as 6. The number has to rise because publish refuses one below the highest,
// and the remote configuration then points to 6.
TEST(GwPackRepublish, AnEarlierBuildReturnsUnderANewNumberWithItsRemoteConfiguration) {
    TempDir tmp;
    fs::copy(FIXTURE, tmp / "src", fs::copy_options::recursive);
    const std::string root = (tmp / "root").string();
    ASSERT_EQ(GwPack({"publish", (tmp / "src").string(), "--build", "4", "-o", root}).Exit, 0);
    std::string text = ReadFile(tmp / "src/stories/alpha_case.yaml");
    text.replace(text.find("title: Alpha\n"), 13, "title: Alpha, wrong\n");
    WriteFile(tmp / "src/stories/alpha_case.yaml", text);
    ASSERT_EQ(GwPack({"publish", (tmp / "src").string(), "--build", "5", "-o", root}).Exit, 0);

    RunResult back = GwPack({"publish", "--from", "4", "--build", "6", "-o", root});
    ASSERT_EQ(back.Exit, 0) << back.Err;
    const fs::path four = tmp / "root/prod/4/AppData", six = tmp / "root/prod/6/AppData";
    for (const char* package : {"content.gw", "applocalization.gw"}) {
        // Compared inside EXPECT_TRUE, so that a failure prints the package's name and not two
        // blobs of binary data.
        EXPECT_TRUE(ReadFile(six / package) == ReadFile(four / package)) << package;
        const std::string info = fs::path(package).replace_extension(".json").string();
        // ordered_json keeps the keys in the order of the file. The plain json type sorts them,
        // and dump() would then differ from what gwpack wrote even with equal values. Only Build
        // may change; size and digests stay, since the package bytes are the same.
        auto expected = nlohmann::ordered_json::parse(ReadFile(four / info));
        expected["Build"] = 6;
        EXPECT_EQ(ReadFile(six / info), expected.dump()) << info;
    }
    // Again: nothing changes.
    EXPECT_EQ(GwPack({"publish", "--from", "4", "--build", "6", "-o", root}).Exit, 0);

    // Without --base the document is made from nothing and holds only what the options give: the
    // build number and the folder's address.
    RunResult config =
        GwPack({"remote-config", root, "--build", "6", "-o", (tmp / "rc.json").string(),
                "--content-folder-url", "https://cdn.example/prod/"});
    ASSERT_EQ(config.Exit, 0) << config.Err;
    EXPECT_EQ(nlohmann::json::parse(ReadFile(tmp / "rc.json")),
              nlohmann::json::parse(R"({"entries": {"content_build": 6,
                                        "content_folder_url": "https://cdn.example/prod/"}})"));
    // Another document's entries stay; only the build changes.
    WriteFile(tmp / "base.json", R"({"entries": {"android_build": "12", "content_build": 2}})");
    // With --base the given document is the starting point: content_build goes from 2 to 6, and
    // android_build stays the string "12" without turning into a number. The address from the run
    // before is gone, as the output file is overwritten and not merged.
    ASSERT_EQ(GwPack({"remote-config", root, "--build", "6", "--base", (tmp / "base.json").string(),
                      "-o", (tmp / "rc.json").string()})
                  .Exit,
              0);
    EXPECT_EQ(nlohmann::json::parse(ReadFile(tmp / "rc.json")),
              nlohmann::json::parse(R"({"entries": {"android_build": "12", "content_build": 6}})"));
}

// ---- Signing ----

// The public key of a `gwpack keygen` run, from the settings line it prints.
std::string PublicKeyOfLine(const std::string& line) {
    // keygen prints the key as a settings line, which is a key and a JSON array but no whole
    // document. The prefix is cut off so that the rest can be parsed, and rfind with position 0 is
    // true only if the line starts with it.
    const std::string prefix = "\"content_signing_keys\": ";
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    auto keys = nlohmann::json::parse(line.substr(prefix.size()));
    EXPECT_EQ(keys.size(), 1u);
    return keys[0].get<std::string>();
}

// A signed tree: build 3 published and its remote configuration, both with the key `key`.
class GwPackSigned : public testing::Test {
protected:
    // The order matters: publish needs the key file, and remote-config needs the published build.
    // rc.json is put inside root, so that verify, which looks through the tree, covers it along
    // with the info files.
    void SetUp() override {
        RunResult made = GwPack({"keygen", key.string()});
        ASSERT_EQ(made.Exit, 0) << made.Err;
        publicKey = PublicKeyOfLine(made.Out.substr(0, made.Out.find('\n')));
        ASSERT_EQ(GwPack({"publish", FIXTURE.string(), "--build", "3", "-o", root.string(), "--key",
                          key.string()})
                      .Exit,
                  0);
        ASSERT_EQ(GwPack({"remote-config", root.string(), "--build", "3", "-o",
                          (root / "rc.json").string(), "--key", key.string()})
                      .Exit,
                  0);
    }
    // Repeats the option for each key, as a tree may hold builds signed with different keys. A
    // file passes when one of the given keys fits.
    RunResult Verify(const std::vector<std::string>& keys) {
        std::vector<std::string> args = {"verify", root.string()};
        for (const auto& k : keys) {
            args.push_back("--public-key");
            args.push_back(k);
        }
        return GwPack(args);
    }

    // Must be declared before key and root. Members are initialised in the order of their
    // declaration, and both paths are built from this folder.
    TempDir tmp;
    fs::path key = tmp / "publisher.key", root = tmp / "root";
    std::string publicKey;
};

TEST_F(GwPackSigned, KeygenPublishAndVerifyRoundTrip) {
    // The secret key: its owner's alone, never printed, never replaced.
    const std::string secret = ReadFile(key);
    // Mode 0600, so neither group nor others have access. Comparing all permission bits also fails
    // if an extra one is set, such as execute.
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    auto raw = GW::Ed25519::SecretKeyFromText(secret);
    ASSERT_TRUE(raw);
    // Deriving the public key from the stored secret must give the one keygen printed, which shows
    // that file and settings line belong to the same pair.
    EXPECT_EQ(GW::Ed25519::ToBase64(GW::Ed25519::PublicKeyOf(raw.Value())), publicKey);
    RunResult again = GwPack({"keygen", key.string()});
    EXPECT_EQ(again.Exit, 1);
    EXPECT_NE(again.Err.find("exists already"), std::string::npos) << again.Err;
    EXPECT_EQ(ReadFile(key), secret);

    // Every info file and the remote configuration carry a signature of their exact bytes.
    const auto pub = GW::Ed25519::PublicKeyFromText(publicKey).Value();
    for (const fs::path& file : {root / "prod/3/AppData/content.json",
                                 root / "prod/3/AppData/applocalization.json", root / "rc.json"}) {
        SCOPED_TRACE(file.string());
        // The signature lies beside its file under the same name with .sig added, and it covers
        // the file's exact bytes. A rewrite of the JSON that changes only its layout therefore
        // makes it invalid.
        EXPECT_TRUE(GW::Ed25519::Verify(ReadFile(file), ReadFile(file.string() + ".sig"), {pub}));
    }
    RunResult verified = Verify({publicKey});
    EXPECT_EQ(verified.Exit, 0) << verified.Err;
    // The three files are content.json and applocalization.json of build 3 and rc.json. Packages
    // are not counted: they have no signature of their own and are covered through the size and
    // digest in their signed info file.
    EXPECT_EQ(verified.Out, "gwpack: 3 file(s) signed and matching in " + root.string() + "\n");

    // A new key: builds signed with it verify beside the old ones while both are given.
    const fs::path next = tmp / "next.key";
    RunResult made = GwPack({"keygen", next.string()});
    ASSERT_EQ(made.Exit, 0);
    const std::string nextKey = PublicKeyOfLine(made.Out.substr(0, made.Out.find('\n')));
    ASSERT_EQ(GwPack({"publish", "--from", "3", "--build", "4", "-o", root.string(), "--key",
                      next.string()})
                  .Exit,
              0);
    EXPECT_EQ(Verify({publicKey, nextKey}).Exit, 0) << Verify({publicKey, nextKey}).Err;
    RunResult oldOnly = Verify({publicKey});
    EXPECT_EQ(oldOnly.Exit, 1);
    // Build 4 has two info files signed with the new key, hence two failures. Build 3 and rc.json
    // still carry signatures of the old key and pass.
    EXPECT_EQ(CountOf(oldOnly.Err, "not by one of the content_signing_keys"), 2) << oldOnly.Err;
    EXPECT_NE(oldOnly.Err.find(root.string() + "/prod/4/AppData/content.json: "), std::string::npos)
        << oldOnly.Err;

    // Signing build 4 again with the old key replaces its signatures alone, without --force.
    const fs::path four = root / "prod/4/AppData";
    // Taken before the new signing, so that the checks below can show that only the .sig files
    // changed.
    const std::string package = ReadFile(four / "content.gw"),
                      info = ReadFile(four / "content.json");
    // Publishing into an existing number is refused when it would change files, but here package
    // and info bytes come out the same and only the signer differs. That is why the run needs no
    // --force. Afterwards the old key alone verifies the whole tree again.
    RunResult resigned = GwPack(
        {"publish", "--from", "3", "--build", "4", "-o", root.string(), "--key", key.string()});
    EXPECT_EQ(resigned.Exit, 0) << resigned.Err;
    EXPECT_TRUE(ReadFile(four / "content.gw") == package);
    EXPECT_EQ(ReadFile(four / "content.json"), info);
    EXPECT_EQ(Verify({publicKey}).Exit, 0);

    // Looks for the first 40 characters and not for the whole secret, so that a message that
    // prints only part of the key is caught as well.
    for (const RunResult& r : {again, verified, made, oldOnly, resigned})
        EXPECT_EQ((r.Out + r.Err).find(secret.substr(0, 40)), std::string::npos);
}

TEST_F(GwPackSigned, RefusesKeysThatAreNoKeys) {
    // The file holds a well-formed key of the wrong kind, which is what a mix-up of the two would
    // give. It must be refused before the tree is touched, so prod/5 may not exist.
    WriteFile(tmp / "public.key", publicKey + "\n");
    RunResult r = GwPack({"publish", FIXTURE.string(), "--build", "5", "-o", root.string(), "--key",
                          (tmp / "public.key").string()});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_NE(r.Err.find("is no secret key written by gwpack keygen"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(root / "prod/5"));
    // A secret key given as a public one is refused without being echoed.
    const std::string secret = ReadFile(key);
    // The secret without the file's last character is passed where a public key belongs. The
    // message refers to the argument by its number and its decoded length of 64 bytes, so the
    // value itself stays out of terminals and logs.
    RunResult wrong = Verify({secret.substr(0, secret.size() - 1)});
    EXPECT_EQ(wrong.Exit, 2);
    EXPECT_NE(wrong.Err.find("--public-key number 1 decodes to 64 bytes"), std::string::npos)
        << wrong.Err;
    EXPECT_EQ(wrong.Err.find(secret.substr(0, 40)), std::string::npos);
}

// A published tree changed after signing: verify names the file and says what is wrong.
struct TamperCase {
    std::string name;
    // Changes the signed tree in one way. It runs after the fixture has published and signed
    // everything, so the change is the only thing wrong with the tree.
    void (*tamper)(const fs::path& root);
    std::string failure;  // "<file below the root>: <why>"
};
void PrintTo(const TamperCase& c, std::ostream* os) {
    *os << c.name;
}

class GwPackVerifyTampered : public GwPackSigned, public testing::WithParamInterface<TamperCase> {};

// Verify must name the file, relative to the root, and the reason. Stdout has to be empty, so the
// line that reports success can't appear beside a failure.
TEST_P(GwPackVerifyTampered, NamesTheFileThatFails) {
    GetParam().tamper(root);
    RunResult r = Verify({publicKey});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_NE(r.Err.find("gwpack: " + root.string() + "/" + GetParam().failure), std::string::npos)
        << r.Err;
    EXPECT_EQ(r.Out, "");
}

// The rows follow what depends on what: the package is checked against size and digest in the info
// file, the info file against its signature, and the signed build number against the folder's
// name. The fixture's content.gw has 1000 bytes, so one more makes the 1001 of the first message.
// A fixture change that alters the package's size has to be carried over to that row.
INSTANTIATE_TEST_SUITE_P(
    Tools, GwPackVerifyTampered,
    testing::Values(
        TamperCase{"PackageGrown",
                   [](const fs::path& root) {
                       auto path = root / "prod/3/AppData/content.gw";
                       WriteFile(path, ReadFile(path) + "x");
                   },
                   "prod/3/AppData/content.gw: its 1001 bytes are not the Size content.json gives"},
        TamperCase{"PackageChangedInPlace",
                   [](const fs::path& root) {
                       auto path = root / "prod/3/AppData/applocalization.gw";
                       std::string bytes = ReadFile(path);
                       // Flips one bit in the middle, which changes the byte whatever its value
                       // and leaves the length alone. The size check passes, so only the digest
                       // can find it.
                       bytes[bytes.size() / 2] ^= 0x01;
                       WriteFile(path, bytes);
                   },
                   "prod/3/AppData/applocalization.gw: its SHA-256 is not the SHA256 "
                   "applocalization.json gives"},
        TamperCase{"InfoEdited",
                   [](const fs::path& root) {
                       auto path = root / "prod/3/AppData/content.json";
                       // A space at the end leaves the JSON equal in meaning but not in bytes, so
                       // this fails only because the signature covers the exact bytes.
                       WriteFile(path, ReadFile(path) + " ");
                   },
                   "prod/3/AppData/content.json: its signature is not by one of the "
                   "content_signing_keys"},
        TamperCase{"SignatureRemoved",
                   [](const fs::path& root) {
                       fs::remove(root / "prod/3/AppData/applocalization.json.sig");
                   },
                   "prod/3/AppData/applocalization.json: has no signature "
                   "(prod/3/AppData/applocalization.json.sig)"},
        TamperCase{"RemoteConfigurationUnsigned",
                   [](const fs::path& root) { fs::remove(root / "rc.json.sig"); },
                   "rc.json: has no signature (rc.json.sig)"},
        // Signed files copied under another build's folder still verify as signed.
        TamperCase{"BuildCopiedUnderAnotherNumber",
                   [](const fs::path& root) {
                       // The copy creates the AppData folder but not the one above it, so prod/9
                       // has to exist first. The signatures are copied too and still fit, so only
                       // the Build inside the info file, which is 3, reveals the wrong folder.
                       fs::create_directories(root / "prod/9");
                       fs::copy(root / "prod/3/AppData", root / "prod/9/AppData");
                   },
                   "prod/9/AppData/content.json: its Build is not 9, the build of its folder"}),
    [](const testing::TestParamInfo<TamperCase>& info) { return info.param.name; });

TEST(GwPackVersion, PrintsTheVersion) {
    RunResult r = GwPack({"--version"});
    EXPECT_EQ(r.Exit, 0);
    // The whole output is compared, so a new version number has to be entered here as well.
    EXPECT_EQ(r.Out, "gwpack 0.1.0\n");
}

TEST(GwPackPublishGuardMessage, SaysWhichFilesWouldChangeAndWhatToDo) {
    TempDir tmp;
    fs::copy(FIXTURE, tmp / "src", fs::copy_options::recursive);
    auto root = (tmp / "root").string();
    ASSERT_EQ(GwPack({"publish", (tmp / "src").string(), "--build", "9", "-o", root}).Exit, 0);
    auto story = tmp / "src/stories/beta_case.yaml";
    std::string text = ReadFile(story);
    // The 16 is the length of "body: Blue lips." including the full stop, so the new sentence
    // replaces the old one completely.
    text.replace(text.find("body: Blue lips."), 16, "body: Blue lips, cold hands.");
    WriteFile(story, text);
    RunResult overwrite = GwPack({"publish", (tmp / "src").string(), "--build", "9", "-o", root});
    EXPECT_EQ(overwrite.Exit, 4);
    // A story text is stored in content.gw alone, and content.json follows through its size and
    // digests. The app's strings are unchanged, so their two files must not be listed.
    EXPECT_NE(overwrite.Err.find("these sources would change content.gw, content.json; "),
              std::string::npos)
        << overwrite.Err;
    EXPECT_NE(overwrite.Err.find("Publish with a higher --build, or pass --force to replace it"),
              std::string::npos)
        << overwrite.Err;
    RunResult lower = GwPack({"publish", (tmp / "src").string(), "--build", "3", "-o", root});
    EXPECT_EQ(lower.Exit, 3);
    // The suggested number is one above the highest published build, 9 + 1, and not one above the
    // refused 3. The sources differ here as well, but the low number decides the exit code.
    EXPECT_NE(lower.Err.find("Publish with --build 10, or pass --force"), std::string::npos)
        << lower.Err;
}

}  // namespace

namespace GW {
// Declared in GW and outside the unnamed namespace. Inside it, the declaration would name a
// different function that exists only in this translation unit, and the call below would not link.
void InstallBuiltinAssets();
}

namespace {

// Compares the packages built into the program with a fresh build of assets/content, byte for
// byte. This can hold only because equal sources give equal packages. After an edit to those
// sources it fails until the embedded packages are made again.
TEST(GwPackBuiltIn, AppCarriesThePackagesOfItsContentSources) {
    // Registers the embedded files; it has to run before LoadBytes is asked for them by name.
    GW::InstallBuiltinAssets();
    TempDir tmp;
    ASSERT_EQ(GwPack({"build", (fs::path(GW_SOURCE_DIR) / "assets/content").string(), "-o",
                      tmp.Path().string()})
                  .Exit,
              0);
    for (const char* name : {"content.gw", "applocalization.gw"}) {
        auto embedded = Engine::Assets::LoadBytes(name);
        ASSERT_TRUE(embedded.has_value()) << name;
        EXPECT_EQ(std::string(embedded->begin(), embedded->end()), ReadFile(tmp / name)) << name;
    }
}

}  // namespace
