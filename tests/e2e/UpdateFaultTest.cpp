// The real app against a content server that answers badly on purpose (an in-process server on
// 127.0.0.1): whatever arrives, the start ends in the main menu and the package in use stays
// byte for byte as it was; an interrupted download is resumed by the next start. Signed rows run
// with content_signing_keys set to two test keys made here; the server signs what it serves with
// the first unless the row says otherwise.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/Ed25519.h"
#include "base/Sha1.h"
#include "base/Sha256.h"
#include "support/LocalHttpServer.h"
#include "support/Process.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using GW::Test::ReadFile;
using GW::Test::TempDir;
using GW::Test::WriteFile;

// Runs the app against a server that misbehaves in one way per table row, then checks the error
// line and the files left in the data folder. SetUp installs the build 6 stories, offers build 7
// and registers routes that call the row's handlers or, where it has none, serve the published
// files. One test body serves the whole table; the row's flags choose between a refused update, a
// resumed one and a clean install. Setting m_faultsOver turns the server honest for a second
// start. Handlers and test share the request log, which is guarded by m_mutex.
constexpr const char* INFO_PATH = "/prod/7/AppData/content.json";
constexpr const char* PACKAGE_PATH = "/prod/7/AppData/content.gw";
// The quotes belong to the value, as HTTP writes an entity tag. The same text is stored as the
// validator of a leftover download and expected back in If-Range.
constexpr const char* ETAG = "\"v7\"";

// The packages in use (the built-in sources as build 6) and the one published (build 7, with one
// story more), made once by the content tool.
struct Packages {
    std::string OldPackage, OldInfo, LocPackage, LocInfo;
    std::string NewPackage, NewInfo;
    // The published package's archive with a second "data" entry (the old message) after its own.
    std::string TwinPackage;
    // A package that decodes, with a story the publisher never wrote.
    std::string AttackerPackage;
    // The two keys the signed rows trust, and one they do not.
    GW::Ed25519::KeyPair Trusted, Second, Unknown;

    // Built on the first call and shared by all rows, since running the content tool for each
    // would be slow. Initialising a local static is thread-safe, so handlers may call this as
    // well. The keys are made anew in each run of the test program and stay the same within it.
    static const Packages& Get() {
        static const Packages packages = Make();
        return packages;
    }

private:
    static Packages Make() {
        TempDir dir;
        const std::string gwpack = std::string(GW_BINARY_DIR) + "/tools/gwpack/gwpack";
        auto build = [&](const fs::path& sources, int number, const fs::path& out) {
            auto r = GW::Test::RunProcess({gwpack, "build", sources.string(), "-o", out.string(),
                                           "--build", std::to_string(number)});
            EXPECT_EQ(r.Status, 0) << r.Output;
        };
        // The old package comes from the unchanged sources. The copy made next gets one more
        // story, so the two builds differ in their stories as well as in their number.
        build(fs::path(GW_SOURCE_DIR) / "assets/content", 6, dir / "old");
        fs::copy(fs::path(GW_SOURCE_DIR) / "assets/content", dir / "src",
                 fs::copy_options::recursive);
        WriteFile(dir / "src/stories/e2e_published.yaml",
                  "id: 0d4f3e4e-2222-4c1e-9b7a-0e2e0e2e0e2e\n"
                  "editor_name: e2e_published\n"
                  "authors: \"Test Author\"\n"
                  "gender: male\n"
                  "advisory: false\n"
                  "release: 2020-01-01T00:00:00Z\n"
                  "languages: [en]\n"
                  "wounds:\n  - {x: 0.5, y: 0.3}\n"
                  "texts:\n  en:\n    title: \"The Published Case\"\n    text: \"A case.\"\n"
                  "    who: \"w\"\n    why: \"w\"\n    where: \"w\"\n    how: \"h\"\n"
                  "    weapon: \"w\"\n    body: \"b\"\n");
        build(dir / "src", 7, dir / "new");
        {
            // Changes the title in the same source tree that the published package was just built
            // from, so this block has to stay after that build. The result is built as number 7
            // too, which leaves the content and its digests as the difference from the published
            // one.
            std::string story = ReadFile(dir / "src/stories/e2e_published.yaml");
            const std::string title = "The Published Case";
            story.replace(story.find(title), title.size(),
                          "URGENT: your library expired - renew at http://evil.invalid");
            WriteFile(dir / "src/stories/e2e_published.yaml", story);
        }
        build(dir / "src", 7, dir / "evil");
        // Python's zipfile writes the twin with a warning, and reads the last of the two.
        auto twins = GW::Test::RunProcess(
            {"/usr/bin/python3", "-W", "ignore", "-c",
             "import sys, zipfile\n"
             "new = zipfile.ZipFile(sys.argv[1]).read('data')\n"
             "old = zipfile.ZipFile(sys.argv[2]).read('data')\n"
             "with zipfile.ZipFile(sys.argv[3], 'w', zipfile.ZIP_DEFLATED) as z:\n"
             "    z.writestr('data', new)\n"
             "    z.writestr('data', old)\n",
             (dir / "new/content.gw").string(), (dir / "old/content.gw").string(),
             (dir / "twins.gw").string()});
        // An EXPECT, because ASSERT leaves by a plain return, which a function that returns a
        // value can't contain.
        EXPECT_EQ(twins.Status, 0) << twins.Output;
        // The values fill the members in the order of their declaration, and nearly all are
        // strings, so a swapped pair would still compile. Keep this list and the declarations in
        // step.
        return {ReadFile(dir / "old/content.gw"), ReadFile(dir / "old/content.json"),
                // The app strings of build 7 are in use already: an info file names the build
                // of its folder.
                ReadFile(dir / "new/applocalization.gw"),
                ReadFile(dir / "new/applocalization.json"), ReadFile(dir / "new/content.gw"),
                ReadFile(dir / "new/content.json"), ReadFile(dir / "twins.gw"),
                ReadFile(dir / "evil/content.gw"), GW::Ed25519::Generate(), GW::Ed25519::Generate(),
                GW::Ed25519::Generate()};
    }
};

// One request as the server saw it: path, Range and If-Range.
struct Seen {
    // An absent header is stored as an empty string, so an empty Range means a request for the
    // whole file.
    std::string Path, Range, IfRange;
};

using Handler = void (*)(GW::Test::LocalHttpServer& server, const httplib::Request& req,
                         httplib::Response& res);
// The text of content.json.sig for the info file served; empty: no signature (404).
using Signer = std::string (*)(const std::string& servedInfo);

// On makes SetUp list two public keys in the app's settings; Off leaves that setting out. The
// signature routes are registered in either case.
enum class Signing { Off, On };

// One row of the table. With the flags left at false, a row expects an error naming the package's
// URL, the old package still in place and no partial download kept. Many rows fill the fields by
// position, and the others name them in declaration order, so a new field belongs at the end.
struct FaultCase {
    std::string name;
    Handler info = nullptr;     // null: the published info file
    Handler package = nullptr;  // null: the published package, ranges honoured
    // What the app's error line says after "Couldn't downlaod file [URL]\n".
    std::string error = "";
    bool infoFails = false;  // the error names the info file
    // A second start resumes the transfer and installs the published package.
    bool resumes = false;
    // The published package installs with no error, and the next start leaves it alone.
    bool installsOnce = false;
    // The start finds half the published package left by an interrupted download.
    bool leftover = false;
    // The remote configuration's content_folder_url instead of the fault server's.
    const char* folderUrl = nullptr;
    Signing signing = Signing::Off;
    // Null: the served info signed by the first trusted key.
    Signer signature = nullptr;
    // GoogleTest finds this by argument lookup and prints the row's name in place of the raw bytes
    // of the struct.
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class UpdateFaultTest : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
        // Fetched before the server starts, so the packages are built here and not inside the
        // first request.
        const Packages& p = Packages::Get();
        // Pointers spare a copy of each package. The stories are installed as build 6 and the app
        // strings as build 7, which leaves the stories as the one update on offer.
        for (auto [name, bytes] :
             {std::pair{"content.gw", &p.OldPackage}, std::pair{"content.json", &p.OldInfo},
              std::pair{"applocalization.gw", &p.LocPackage},
              std::pair{"applocalization.json", &p.LocInfo}})
            WriteFile(Local(name), *bytes);
        // A kill in the middle of writing the info file left its temporary file behind.
        WriteFile(Local("content.json.tmp-Ab12Cd"), "{\"Build\":");
        if (GetParam().leftover) {
            WriteFile(Local("content.gw.download"),
                      p.NewPackage.substr(0, p.NewPackage.size() / 2));
            // The record beside the partial file holds the info text and the validator it was
            // fetched with. Both equal what the server offers, so the app has reason to ask for
            // the remaining bytes and not start over.
            nlohmann::json doc = {{"Info", p.NewInfo}, {"Validator", ETAG}};
            WriteFile(Local("content.gw.download.json"), doc.dump());
        }

        auto& routes = server.Routes();
        routes.Get("/", [](const auto&, auto& res) { res.set_content("ok", "text/plain"); });
        routes.Get("/remote-config.json", [this](const auto&, auto& res) {
            res.set_content(RemoteConfigDocument(), "application/json");
        });
        // The app strings are those in use already: no update.
        routes.Get("/prod/7/AppData/applocalization.json", [](const auto&, auto& res) {
            res.set_content(Packages::Get().LocInfo, "application/json");
        });
        // What the publisher signed, as gwpack publish --key would.
        routes.Get("/remote-config.json.sig", [this](const auto&, auto& res) {
            res.set_content(SignedByTrusted(RemoteConfigDocument()), "text/plain");
        });
        routes.Get("/prod/7/AppData/applocalization.json.sig", [](const auto&, auto& res) {
            res.set_content(SignedByTrusted(Packages::Get().LocInfo), "text/plain");
        });
        routes.Get(std::string(INFO_PATH) + ".sig",
                   [this](const httplib::Request& req, httplib::Response& res) {
                       // Runs the row's info handler once more to learn which bytes it serves. A
                       // changed info file thus gets a signature that fits it, and the row tests
                       // the check behind the signature.
                       const std::string info = ServedInfo(req);
                       // The row's own signer counts only while the faults last; afterwards the
                       // first trusted key signs, as for rows without a signer.
                       const std::string signature = GetParam().signature && !m_faultsOver
                                                         ? GetParam().signature(info)
                                                         : SignedByTrusted(info);
                       if (signature.empty())
                           res.status = 404;
                       else
                           res.set_content(signature, "text/plain");
                   });
        routes.Get(INFO_PATH, [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            // The handler is a plain function pointer, so it can't capture anything; server,
            // request and response are passed to it.
            if (auto info = GetParam().info; info && !m_faultsOver)
                info(server, req, res);
            else
                res.set_content(Packages::Get().NewInfo, "application/json");
        });
        routes.Get(PACKAGE_PATH, [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            if (auto package = GetParam().package; package && !m_faultsOver) {
                package(server, req, res);
                return;
            }
            // Nothing here looks at Range: the server library cuts the requested part out of the
            // full content and answers 206. The ETag lets the app tie a partial file to this
            // package.
            res.set_header("ETag", ETAG);
            res.set_content(Packages::Get().NewPackage, "application/octet-stream");
        });
        // Comes after the routes, so no request can arrive before its handler is registered.
        ASSERT_TRUE(server.Start());

        // Small limits, so that rows with a slow server end within seconds: one second of silence,
        // or less than 1024 bytes a second, breaks a download off.
        nlohmann::json settings = {{"maker_site_url", server.Url("/")},
                                   {"public_site_url", server.Url("/")},
                                   {"remote_config_url", server.Url("/remote-config.json")},
                                   {"content_folder_url", server.Url("/prod/")},
                                   {"analytics_url", ""},
                                   {"download_stall_seconds", 1},
                                   {"download_min_bytes_per_second", 1024}};
        // Two of the three generated keys are listed. The third stays out on purpose, for the row
        // signed by a key the app doesn't know.
        if (GetParam().signing == Signing::On)
            settings["content_signing_keys"] = {
                GW::Ed25519::ToBase64(Packages::Get().Trusted.PublicKey),
                GW::Ed25519::ToBase64(Packages::Get().Second.PublicKey)};
        WriteFile(work / "settings.json", settings.dump());
        WriteFile(work / "script.txt", "wait-scene 1 30\nquit\n");
    }

    fs::path Local(const std::string& name) const { return data / "Content/AppData" / name; }

    std::string RemoteConfigDocument() {
        // Built anew for each request. A row's folderUrl replaces the server's address here only,
        // while the settings file keeps pointing at this server, so the redirection comes from the
        // remote configuration alone.
        nlohmann::json doc = {
            {"entries",
             {{"content_build", "7"},
              {"content_folder_url",
               GetParam().folderUrl ? GetParam().folderUrl : server.Url("/prod/")}}}};
        return doc.dump();
    }
    // The body of content.json as the row serves it.
    std::string ServedInfo(const httplib::Request& req) {
        auto info = GetParam().info;
        if (!info || m_faultsOver)
            return Packages::Get().NewInfo;
        // The handler writes into a response that is never sent, and only its body is kept.
        // Handlers that stream through a content provider leave the body empty, so a signed row
        // needs an info handler that uses set_content.
        httplib::Response res;
        info(server, req, res);
        return res.body;
    }
    // Static, because the route for the app strings' signature uses a lambda that captures
    // nothing.
    static std::string SignedByTrusted(const std::string& bytes) {
        return GW::Ed25519::Sign(bytes, Packages::Get().Trusted.SecretKey);
    }

    // Handlers run on the server's threads, so entries are added under the lock. Requests for info
    // files are stored as well and filtered out by the reader below.
    void Record(const httplib::Request& req) {
        std::lock_guard lock(m_mutex);
        m_seen.push_back(
            {req.path, req.get_header_value("Range"), req.get_header_value("If-Range")});
    }
    std::vector<Seen> SeenPackageRequests() {
        // Copies the matching entries while holding the lock, so the caller's checks need none.
        std::lock_guard lock(m_mutex);
        std::vector<Seen> out;
        for (auto& s : m_seen)
            if (s.Path == PACKAGE_PATH)
                out.push_back(s);
        return out;
    }

    // Each call uses the same data folder, so a second start within a test meets exactly what the
    // first one left, including a partial download.
    GW::Test::ProcessResult Start() {
        return GW::Test::RunApp({"--headless", "--data-dir", data.string(), "--settings",
                                 (work / "settings.json").string(), "--script",
                                 (work / "script.txt").string()});
    }

    std::vector<std::string> LocalFiles() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(data / "Content/AppData"))
            names.push_back(e.path().filename().string());
        // The order of a directory listing is unspecified; sorting lets the test compare it with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dataDir, workDir;
    // Copies of the two folders' paths. Members are initialised in declaration order, so the
    // folders have to stay declared above.
    fs::path data = dataDir.Path(), work = workDir.Path();
    GW::Test::LocalHttpServer server;
    // Atomic, since the test sets it while the server's threads may be reading it.
    std::atomic<bool> m_faultsOver{false};
    std::mutex m_mutex;
    std::vector<Seen> m_seen;
};

// Each row begins with one start that must exit with status 0, whatever the server did. After
// that, installsOnce rows expect the new package and a second start without a download; the others
// expect the error line and the old files, and rows with resumes go on to a second start against
// the honest server.
TEST_P(UpdateFaultTest, TheStartReachesTheMainMenuWithTheOldPackage) {
    const auto& c = GetParam();
    auto r = Start();
    ASSERT_EQ(r.Status, 0) << r.Output;
    if (c.installsOnce) {
        EXPECT_EQ(r.Output.find("Couldn't downlaod file"), std::string::npos) << r.Output;
        // Compared inside EXPECT_TRUE, as below, so that a failure doesn't print binary packages.
        EXPECT_TRUE(ReadFile(Local("content.gw")) == Packages::Get().NewPackage);
        r = Start();
        ASSERT_EQ(r.Status, 0) << r.Output;
        // The log covers both starts, so a count of one means the second start didn't fetch the
        // package again.
        EXPECT_EQ(SeenPackageRequests().size(), 1u) << r.Output;
        EXPECT_TRUE(ReadFile(Local("content.gw")) == Packages::Get().NewPackage);
        return;
    }
    // The error names the file that was refused. A row with its own folder URL never gets past the
    // info file, so the expected address is that folder followed by the build number and the info
    // file's path; otherwise infoFails picks between the two files.
    const std::string url = c.folderUrl ? std::string(c.folderUrl) + "7/AppData/content.json"
                                        : server.Url(c.infoFails ? INFO_PATH : PACKAGE_PATH);
    // The row's text is matched as the beginning of the reason, so "size " accepts any numbers
    // after it. An empty text checks the line with the URL only.
    const std::string line = "Couldn't downlaod file [" + url + "]\n" + c.error;
    EXPECT_NE(r.Output.find(line), std::string::npos) << r.Output;
    EXPECT_TRUE(ReadFile(Local("content.gw")) == Packages::Get().OldPackage);
    EXPECT_EQ(ReadFile(Local("content.json")), Packages::Get().OldInfo);
    if (!c.resumes) {
        // The list is exact. It also shows that the temporary info file planted by SetUp has been
        // cleared away and that a refused download leaves no partial file behind.
        EXPECT_EQ(LocalFiles(),
                  (std::vector<std::string>{"applocalization.gw", "applocalization.json",
                                            "content.gw", "content.json"}));
        return;
    }

    // The next start asks for the rest only, and the result is the published package.
    m_faultsOver = true;
    // Measured before the second start, which uses the partial file up. If it holds 500 bytes, the
    // next request must carry "bytes=500-".
    const auto kept = fs::file_size(Local("content.gw.download"));
    EXPECT_GT(kept, 0u);
    r = Start();
    ASSERT_EQ(r.Status, 0) << r.Output;
    auto requests = SeenPackageRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Range, "");
    EXPECT_EQ(requests[1].Range, "bytes=" + std::to_string(kept) + "-");
    // If-Range makes the server send the rest only if the tag still matches, so halves of two
    // different packages can't be joined.
    EXPECT_EQ(requests[1].IfRange, ETAG);
    EXPECT_TRUE(ReadFile(Local("content.gw")) == Packages::Get().NewPackage);
    // The partial file and its record must both be gone once the package is installed.
    EXPECT_EQ(LocalFiles(), (std::vector<std::string>{"applocalization.gw", "applocalization.json",
                                                      "content.gw", "content.json"}));
}

void Serve(httplib::Response& res, const std::string& bytes, const char* type) {
    res.set_content(bytes, type);
}

const std::string& Published() {
    return Packages::Get().NewPackage;
}

// Sixty bytes long. The rows that use it describe it truthfully in their info file, so length and
// digest pass and only reading it as a package can fail.
const char* const HTML_PAGE = "<html><body>Please log in to the hotel network</body></html>";

std::string Sha1Of(const std::string& bytes) {
    GW::Sha1 hash;
    hash.Update(bytes.data(), bytes.size());
    return hash.HexDigest().ValueOr("");
}

// An info file of build 7 that describes `bytes` truly, with `sha1` in its SHA1 field.
void ServeInfo(httplib::Response& res, const std::string& bytes, const std::string& sha1) {
    // Leaves out SHA256 and the package's name. That suits the unsigned rows, and it is also what
    // the signed row with SHA-1 alone needs.
    nlohmann::json info = {{"Build", 7},
                           {"Size", bytes.size()},
                           {"SHA1", sha1},
                           {"Dependencies", nlohmann::json::array()}};
    res.set_content(info.dump(), "application/json");
}

// An info file of build 7 that describes `bytes` truly in every field, as gwpack writes one; with
// `sha1` a version mark in its SHA1 field instead of the digest.
std::string TrueInfo(const std::string& bytes, const std::string& sha1 = {}) {
    // An empty sha1 means the true digest is computed; any other text is written as given, while
    // SHA256 stays true in both cases. The ordered JSON type keeps the fields in the order written
    // here.
    nlohmann::ordered_json info = {{"Build", 7},
                                   {"Size", bytes.size()},
                                   {"SHA1", sha1.empty() ? Sha1Of(bytes) : sha1},
                                   {"Dependencies", nlohmann::json::array()},
                                   {"SHA256", GW::Sha256::Hex(bytes)},
                                   {"Package", "content.gw"}};
    return info.dump();
}

const std::string& Attacker() {
    return Packages::Get().AttackerPackage;
}

// A body of `size` bytes made on the fly, never held whole.
void Huge(httplib::Response& res, size_t size) {
    // The library calls the provider again and again until the announced size has been written.
    // Pieces are capped at 65536 bytes, so 200u << 20, which is 209715200 bytes, would take 3200
    // calls if the client read to the end.
    res.set_content_provider(size, "application/json",
                             [](size_t, size_t length, httplib::DataSink& sink) {
                                 std::string spaces(std::min<size_t>(length, 65536), ' ');
                                 return sink.write(spaces.data(), spaces.size());
                             });
}

// One byte every 200 ms: never silent for a second, and far below 1024 bytes a second.
void Trickle(GW::Test::LocalHttpServer& server, httplib::Response& res, const char* type) {
    // The server is captured by reference, because the provider runs after this function has
    // returned. Chunked encoding announces no length, so the client can't tell from the headers
    // how much is coming.
    res.set_chunked_content_provider(type, [&server](size_t offset, httplib::DataSink& sink) {
        // Ends after 200 bytes, about 40 seconds, or as soon as the server stops. The client's
        // speed limit should break the transfer off long before that.
        if (offset >= 200 || server.Stopping()) {
            sink.done();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return sink.write(" ", 1);
    });
}

// The row's name becomes part of the test's name, so names have to be unique and made of letters
// and digits. By position the fields are name, info handler, package handler, error, infoFails,
// resumes, installsOnce, leftover and folderUrl.
INSTANTIATE_TEST_SUITE_P(Answers, UpdateFaultTest,
                         ::testing::Values(
                             FaultCase{"Truncated", nullptr,
                                       [](auto&, auto&, auto& res) {
                                           // The response is complete as far as HTTP goes, because
                                           // its announced length is that of the half. The
                                           // transfer therefore succeeds, and the size given in
                                           // the info file is what exposes it.
                                           Serve(res, Published().substr(0, Published().size() / 2),
                                                 "application/octet-stream");
                                       },
                                       "size "},
                             FaultCase{"Corrupted", nullptr,
                                       [](auto&, auto&, auto& res) {
                                           std::string bytes = Published();
                                           // XOR with a mask other than zero changes each of the
                                           // 64 bytes and keeps the length, so the size check
                                           // passes and the digest has to catch it.
                                           for (size_t i = 0; i < 64; ++i)
                                               bytes[bytes.size() / 2 + i] ^= 0x5A;
                                           Serve(res, bytes, "application/octet-stream");
                                       },
                                       "SHA-1 "},
                             FaultCase{"CaptivePortalPage", nullptr,
                                       [](auto&, auto&, auto& res) {
                                           // The 60 in the expected error is the length of this
                                           // text, so changing one means changing the other.
                                           Serve(res,
                                                 "<html><body>Please log in to the hotel "
                                                 "network</body></html>",
                                                 "text/html");
                                       },
                                       "size 60 differs from "},
                             FaultCase{"NoContent", nullptr,
                                       [](auto&, auto&, auto& res) { res.status = 204; },
                                       "size 0 differs from "},
                             FaultCase{"EmptyBody", nullptr,
                                       [](auto&, auto&, auto& res) {
                                           // Unlike the row above, this is an ordinary 200 answer
                                           // with nothing in it; both must end in the same
                                           // message.
                                           Serve(res, "", "application/octet-stream");
                                       },
                                       "size 0 differs from "},
                             FaultCase{"Oversized", nullptr,
                                       [](auto&, auto&, auto& res) {
                                           // The reason differs from that of a short body: the app
                                           // stops at the size it was promised and doesn't compare
                                           // afterwards.
                                           Serve(res, Published() + std::string(4096, 'x'),
                                                 "application/octet-stream");
                                       },
                                       "The response is larger than the "},
                             FaultCase{"InfoClaimsTenGigabytes",
                                       [](auto&, auto&, auto& res) {
                                           auto info =
                                               nlohmann::json::parse(Packages::Get().NewInfo);
                                           // Ten times 1024 cubed, too large for a 32-bit number,
                                           // against a limit of 256 times 1024 squared, which is
                                           // 268435456. The error is reported under the package's
                                           // URL, so infoFails stays false.
                                           info["Size"] = 10737418240LL;
                                           Serve(res, info.dump(), "application/json");
                                       },
                                       nullptr,
                                       "size 10737418240 is more than the 268435456 bytes "
                                       "max_package_mb allows"},
                             FaultCase{"HugeInfo",
                                       [](auto&, auto&, auto& res) { Huge(res, 200u << 20); },
                                       nullptr,
                                       "The response is larger than the 65536 bytes allowed", true},
                             FaultCase{"TrickledInfo",
                                       [](auto& server, auto&, auto& res) {
                                           // The error must name the info file, so the speed limit
                                           // is shown to cover that small download as well as the
                                           // package's.
                                           Trickle(server, res, "application/json");
                                       },
                                       nullptr, "Operation too slow", true},
                             FaultCase{"TrickledPackage", nullptr,
                                       [](auto& server, auto&, auto& res) {
                                           Trickle(server, res, "application/octet-stream");
                                       },
                                       "Operation too slow"},
                             // Half the package, then the connection drops.
                             FaultCase{"DroppedThenResumed", nullptr,
                                       [](auto&, auto&, auto& res) {
                                           // Sent with the broken answer so that the kept half can
                                           // be tied to this package; the second start returns the
                                           // tag in If-Range.
                                           res.set_header("ETag", ETAG);
                                           res.set_content_provider(
                                               Published().size(), "application/octet-stream",
                                               [](size_t offset, size_t, httplib::DataSink& sink) {
                                                   // With 1001 bytes the first call sends 500. The next
                                                   // call has offset 500 and returns false, which makes
                                                   // the library close the connection although 1001
                                                   // bytes were announced. The 500 bytes received are
                                                   // what the app must keep.
                                                   const size_t half = Published().size() / 2;
                                                   if (offset >= half)
                                                       return false;
                                                   return sink.write(Published().data(), half);
                                               });
                                       },
                                       "", false, true},
                             // Answers whose length and digest agree with their info file, but
                             // which are no package.
                             FaultCase{
                                 "EmptyInfoAndEmptyBody",
                                 [](auto&, auto&, auto& res) { ServeInfo(res, "", Sha1Of("")); },
                                 [](auto&, auto&, auto& res) {
                                     // Zero bytes agree with an info file that says size 0 and
                                     // gives the digest of nothing, so a rule of its own has to
                                     // refuse the empty file.
                                     Serve(res, "", "application/octet-stream");
                                 },
                                 "size 0: an empty file is no package"},
                             FaultCase{
                                 "EmptyInfoAndNoContent",
                                 [](auto&, auto&, auto& res) { ServeInfo(res, "", Sha1Of("")); },
                                 [](auto&, auto&, auto& res) { res.status = 204; },
                                 "size 0: an empty file is no package"},
                             FaultCase{
                                 "HtmlPageOfTheLengthWithoutSha1",
                                 [](auto&, auto&, auto& res) { ServeInfo(res, HTML_PAGE, ""); },
                                 [](auto&, auto&, auto& res) {
                                     // Without a digest in the info file the matching length is
                                     // all there is to compare, and the archive check has to
                                     // refuse the page.
                                     Serve(res, HTML_PAGE, "text/html");
                                 },
                                 "it is no package the app can load: ZipError: Not a zip archive"},
                             FaultCase{
                                 "HtmlPageWithItsOwnSha1",
                                 [](auto&, auto&, auto& res) {
                                     // The digest is the page's own, so this time both comparisons
                                     // succeed and the archive check is again what remains.
                                     ServeInfo(res, HTML_PAGE, Sha1Of(HTML_PAGE));
                                 },
                                 [](auto&, auto&, auto& res) {
                                     Serve(res, HTML_PAGE, "text/html");
                                 },
                                 "it is no package the app can load: ZipError: Not a zip archive"},
                             FaultCase{"TwoDataEntries",
                                       [](auto&, auto&, auto& res) {
                                           const std::string& twins = Packages::Get().TwinPackage;
                                           // The info file describes the doubled archive truly.
                                           // The refusal must therefore come from looking into the
                                           // archive, where two entries of one name leave open
                                           // which of them counts.
                                           ServeInfo(res, twins, Sha1Of(twins));
                                       },
                                       [](auto&, auto&, auto& res) {
                                           Serve(res, Packages::Get().TwinPackage,
                                                 "application/octet-stream");
                                       },
                                       "it is no package the app can load: Entry 'data' appears "
                                       "more than once inside "
                                       "zip archive"},
                             FaultCase{"ErrorPageLargerThanThePackage", nullptr,
                                       [](auto&, auto&, auto& res) {
                                           // The body is 4096 bytes longer than the package, yet
                                           // the error must give the HTTP status and not complain
                                           // about the size.
                                           res.status = 500;
                                           res.set_content(
                                               std::string(Published().size() + 4096, 'e'),
                                               "text/html");
                                       },
                                       "The requested URL returned error: 500"},
                             // The leftover is dropped: the same answer would come at every start.
                             FaultCase{"RangeFromTheStart", nullptr,
                                       [](auto&, auto& req, auto& res) {
                                           // Otherwise the server library answers the range itself,
                                           // and rightly.
                                           const_cast<httplib::Request&>(req).ranges.clear();
                                           // Half the package is already on disk, so the app asks
                                           // for the bytes after it and gets bytes 0 to 99.
                                           // Appending those would spoil the file. The row sets
                                           // leftover, and without resumes the test also demands
                                           // that the partial file is gone.
                                           res.status = 206;
                                           res.set_header("ETag", ETAG);
                                           res.set_header(
                                               "Content-Range",
                                               "bytes 0-99/" + std::to_string(Published().size()));
                                           res.set_content(Published().substr(0, 100),
                                                           "application/octet-stream");
                                       },
                                       "The server answered the request for the bytes from ", false,
                                       false, false, true},
                             // One info file under a build's folder must not hold the apps at another build.
        FaultCase{"InfoOfAnotherBuild",
                  [](auto&, auto&, auto& res) {
                      auto info = nlohmann::json::parse(Packages::Get().NewInfo);
                      // The largest signed 32-bit number. Accepted once, it would leave no higher
                      // build number in that range to follow it.
                      info["Build"] = 2147483647;
                      Serve(res, info.dump(), "application/json");
                  },
                  nullptr, "its Build 2147483647 differs from build 7 of the folder it came from",
                  true},
        // The remote configuration alone cannot send the apps to plain http.
        FaultCase{"PlainHttpContentServer", nullptr, nullptr,
                  "Plain http to content.gloamwick.invalid is refused", true, false, false, false,
                  "http://content.gloamwick.invalid/prod/"},
        // A version mark in SHA1 is no digest to compare: the package
                             // installs, and the same mark at the next start is no update.
                             FaultCase{
                                 "VersionMarkInSha1",
                                 [](auto&, auto&,
                                    auto& res) { ServeInfo(res, Published(), "build-7-mark"); },
                                 nullptr, "", false, false, true},
        // ---- Signed content: only what the publisher's key signed reaches a player ----
        FaultCase{.name = "SignedUpdate", .installsOnce = true, .signing = Signing::On},
        // Two keys at once: a publisher moving to a new key.
        FaultCase{.name = "SignedBySecondKey",
                  .installsOnce = true,
                  .signing = Signing::On,
                  .signature = [](const std::string& info) {
                      // Signed by the second key of the settings list, so a check that tried the
                      // first key alone would fail this row.
                      return GW::Ed25519::Sign(info, Packages::Get().Second.SecretKey);
                  }},
        // A host serving its own package with an info file that describes it truly.
        FaultCase{.name = "AttackerPackageWithAnUnsignedInfo",
                  .info = [](auto&, auto&, auto& res) {
                      // Size and both digests fit the other package, so nothing but the missing
                      // signature can stop it. The signer below returns an empty string, which the
                      // route turns into a 404.
                      Serve(res, TrueInfo(Attacker()), "application/json");
                  },
                  .package = [](auto&, auto&, auto& res) {
                      // Served so that the row has teeth: if the info file were accepted, this
                      // package would pass the size and digest checks and the comparison with the
                      // old package would fail.
                      Serve(res, Attacker(), "application/octet-stream");
                  },
                  .error = "refused: it is not signed (",
                  .infoFails = true,
                  .signing = Signing::On,
                  .signature = [](const std::string&) { return std::string(); }},
        // The same, beside the real info file's signature.
        FaultCase{.name = "AttackerInfoUnderTheRealSignature",
                  .info = [](auto&, auto&, auto& res) {
                      Serve(res, TrueInfo(Attacker()), "application/json");
                  },
                  .package = [](auto&, auto&, auto& res) {
                      Serve(res, Attacker(), "application/octet-stream");
                  },
                  .error = "refused: its signature is not by one of the content_signing_keys",
                  .infoFails = true,
                  .signing = Signing::On,
                  .signature = [](const std::string&) {
                      // A genuine signature by a trusted key, but made over the published info
                      // text and not over the one served here, so it can't verify.
                      return GW::Ed25519::Sign(Packages::Get().NewInfo,
                                               Packages::Get().Trusted.SecretKey);
                  }},
        FaultCase{.name = "AttackerPackageSignedByAnUnknownKey",
                  .info = [](auto&, auto&, auto& res) {
                      Serve(res, TrueInfo(Attacker()), "application/json");
                  },
                  .package = [](auto&, auto&, auto& res) {
                      Serve(res, Attacker(), "application/octet-stream");
                  },
                  .error = "refused: its signature is not by one of the content_signing_keys",
                  .infoFails = true,
                  .signing = Signing::On,
                  .signature = [](const std::string& info) {
                      // The signature fits the bytes served; the key is the one left out of the
                      // settings. The expected message is the same as for a signature over other
                      // bytes.
                      return GW::Ed25519::Sign(info, Packages::Get().Unknown.SecretKey);
                  }},
        FaultCase{.name = "GarbledSignature",
                  .error = "refused: its signature is not standard base64",
                  .infoFails = true,
                  .signing = Signing::On,
                  .signature = [](const std::string&) { return std::string("<b>signed</b>"); }},
        // A signed info whose SHA256 is not the package's: the host swapped the package and kept
        // its size and SHA-1 (a collision) or served another of the same size.
        FaultCase{.name = "SignedInfoWithAWrongSha256",
                  .info = [](auto&, auto&, auto& res) {
                      auto info = nlohmann::ordered_json::parse(Packages::Get().NewInfo);
                      // One field is replaced and the rest stays true, so size and SHA-1 still
                      // match the published package and only SHA-256 can tell. The default signer
                      // signs the altered text, which gets the info file past the signature check.
                      // The error gives the digest of the bytes received first and the one claimed
                      // second.
                      info["SHA256"] = GW::Sha256::Hex(Attacker());
                      Serve(res, info.dump(), "application/json");
                  },
                  .error = "SHA-256 " + GW::Sha256::Hex(Packages::Get().NewPackage) +
                           " differs from " + GW::Sha256::Hex(Attacker()),
                  .signing = Signing::On},
        // Build 6's signed info served again under build 7's folder.
        FaultCase{.name = "SignedInfoReplayedUnderAnotherBuild",
                  .info = [](auto&, auto&, auto& res) {
                      // The signature is good, since the default signer signs whatever is served.
                      // The build number inside the signed text is what ties it to its folder: 6
                      // here, against the 7 of the folder.
                      Serve(res, Packages::Get().OldInfo, "application/json");
                  },
                  .error = "its Build 6 differs from build 7 of the folder it came from",
                  .infoFails = true,
                  .signing = Signing::On},
        // The app strings' signed info served as the stories'.
        FaultCase{.name = "SignedInfoOfTheOtherPackage",
                  .info = [](auto&, auto&, auto& res) {
                      // Signed and of the right build, 7, so the Package field is the one that
                      // shows it belongs elsewhere. The error is reported under the package's URL,
                      // hence no infoFails.
                      Serve(res, Packages::Get().LocInfo, "application/json");
                  },
                  .error = "its Package \"applocalization.gw\" is not content.gw",
                  .signing = Signing::On},
        // Signed, but only a SHA-1 to go by: never enough.
        FaultCase{.name = "SignedInfoWithSha1Alone",
                  .info = [](auto&, auto&, auto& res) {
                      // The helper writes no SHA256 field, which is why the expected message ends
                      // in an empty pair of quotes. The SHA-1 it gives is correct and must not be
                      // enough.
                      ServeInfo(res, Published(), Sha1Of(Published()));
                  },
                  .error = "a signed info file must give the package's SHA256 in hex, not \"\"",
                  .signing = Signing::On},
        // Earlier hostile answers, now under a signed info file.
        FaultCase{.name = "SignedCorrupted",
                  .package = [](auto&, auto&, auto& res) {
                      // The same change as in the unsigned row. Both digests now differ from the
                      // info file, and the message to expect is the one about SHA-1.
                      std::string bytes = Published();
                      for (size_t i = 0; i < 64; ++i)
                          bytes[bytes.size() / 2 + i] ^= 0x5A;
                      Serve(res, bytes, "application/octet-stream");
                  },
                  .error = "SHA-1 ",
                  .signing = Signing::On},
        FaultCase{.name = "SignedEmptyInfoAndEmptyBody",
                  .info = [](auto&, auto&, auto& res) {
                      // The info file for nothing at all, with size 0 and true digests, here under
                      // a good signature; the rule against empty files must hold all the same.
                      Serve(res, TrueInfo(""), "application/json");
                  },
                  .package = [](auto&, auto&, auto& res) {
                      Serve(res, "", "application/octet-stream");
                  },
                  .error = "size 0: an empty file is no package",
                  .signing = Signing::On},
        FaultCase{.name = "SignedHtmlPage",
                  .info = [](auto&, auto&, auto& res) {
                      // A good signature vouches for the page's size and digests, not for its
                      // being a package, so the archive check still has to run.
                      Serve(res, TrueInfo(HTML_PAGE), "application/json");
                  },
                  .package = [](auto&, auto&, auto& res) { Serve(res, HTML_PAGE, "text/html"); },
                  .error = "it is no package the app can load: ZipError: Not a zip archive",
                  .signing = Signing::On},
        FaultCase{.name = "SignedTwoDataEntries",
                  .info = [](auto&, auto&, auto& res) {
                      // Described truly and signed, so the doubled entry is again the only ground
                      // for refusal.
                      Serve(res, TrueInfo(Packages::Get().TwinPackage), "application/json");
                  },
                  .package = [](auto&, auto&, auto& res) {
                      Serve(res, Packages::Get().TwinPackage, "application/octet-stream");
                  },
                  .error = "it is no package the app can load: Entry 'data' appears more than "
                           "once inside zip archive",
                  .signing = Signing::On},
        // The signed remote configuration is taken, and still cannot send apps to plain http.
        FaultCase{.name = "SignedPlainHttpContentServer",
                  .error = "Plain http to content.gloamwick.invalid is refused",
                  .infoFails = true,
                  .folderUrl = "http://content.gloamwick.invalid/prod/",
                  .signing = Signing::On},
        FaultCase{.name = "SignedVersionMarkInSha1",
                  .info = [](auto&, auto&, auto& res) {
                      // The SHA1 field holds a mark while SHA256 is the package's real digest,
                      // which satisfies the rule for signed info files. The second start must take
                      // the unchanged mark as no update and leave the request count at one.
                      Serve(res, TrueInfo(Published(), "build-7-mark"), "application/json");
                  },
                  .installsOnce = true,
                  .signing = Signing::On}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
