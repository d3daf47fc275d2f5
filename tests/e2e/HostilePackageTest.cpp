// The real app started on hostile packages in its data folder, with its memory limited as on a
// small device: it comes up on the built-in library, says why, removes the copy, and the next
// start is an ordinary one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/LocalHttpServer.h"
#include "support/Process.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using GW::Test::ReadFile;
using GW::Test::TempDir;
using GW::Test::WriteFile;

// AddressSanitizer reserves terabytes of address space, so its builds run without the limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t MEMORY_LIMIT = 0;
#else
constexpr uint64_t MEMORY_LIMIT = uint64_t(1) << 30;
#endif

// Debian's interpreter streams the big entry through zlib, so neither side holds it whole.
const char* MAKE_PACKAGES_PY = R"(
import struct, sys, zipfile
out = sys.argv[1]

def varint(n):
    b = bytearray()
    while True:
        if n < 0x80:
            b.append(n)
            return bytes(b)
        b.append((n & 0x7F) | 0x80)
        n >>= 7

# One story (Gloamwick field 10) whose text (field 4) is 700 MB.
text = 700 * 1024 * 1024
uid = b"\x0a\x03big"
story = b"\x0a" + varint(len(uid)) + uid + b"\x12\x03big" + b"\x22" + varint(text)
with zipfile.ZipFile(out + "/text700.gw", "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    with z.open("data", "w") as f:
        f.write(b"\x52" + varint(len(story) + text) + story)
        chunk = b"a" * (1 << 20)
        for _ in range(700):
            f.write(chunk)

# A few bytes whose "data" entry declares two gigabytes less one byte.
with zipfile.ZipFile(out + "/declares2g.gw", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("data", b"\x52\x00" * 50)
b = bytearray(open(out + "/declares2g.gw", "rb").read())
struct.pack_into("<I", b, 22, 0x7FFFFFFF)
struct.pack_into("<I", b, b.find(b"PK\x01\x02") + 24, 0x7FFFFFFF)
open(out + "/declares2g.gw", "wb").write(b)

# Two "data" entries: this interpreter would read the last, the app never takes either.
import warnings
warnings.simplefilter("ignore")
with zipfile.ZipFile(out + "/twins.gw", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("data", b"")
    z.writestr("data", b"\x52\x00")
)";

const fs::path& Packages() {
    static TempDir dir;
    static const bool made = [] {
        WriteFile(dir / "make.py", MAKE_PACKAGES_PY);
        auto r = GW::Test::RunProcess(
            {"/usr/bin/python3", (dir / "make.py").string(), dir.Path().string()});
        EXPECT_EQ(r.Status, 0) << r.Output;
        return r.Status == 0;
    }();
    (void)made;
    return dir.Path();
}

struct HostileCase {
    std::string name;
    std::string package;
    std::string settings;  // laid over the offline settings
    std::string reason;    // what the error line says after the path
    bool needsTheLimit = false;
    friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }
};

class HostilePackageTest : public ::testing::TestWithParam<HostileCase> {
protected:
    std::vector<std::string> Arguments(std::vector<std::string> rest) const {
        std::vector<std::string> args{"--data-dir", data.Path().string(), "--settings",
                                      (work / "settings.json").string()};
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    }

    TempDir data, work;
};

TEST_P(HostilePackageTest, TheStartFallsBackToTheBuiltinLibraryAndTheNextStartIsFine) {
    const auto& c = GetParam();
    if (c.needsTheLimit && MEMORY_LIMIT == 0)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
    const fs::path package = data / "Content/AppData/content.gw";
    const std::string bytes = ReadFile(Packages() / c.package);
    ASSERT_FALSE(bytes.empty());
    WriteFile(package, bytes);
    WriteFile(data / "Content/AppData/content.json", R"({"Build":9,"Size":)" +
                                                         std::to_string(bytes.size()) +
                                                         R"(,"SHA1":"","Dependencies":[]})");
    auto settings = nlohmann::json::parse(c.settings);
    for (const char* key : {"maker_site_url", "public_site_url", "remote_config_url"})
        settings[key] = "http://127.0.0.1:" + std::to_string(GW::Test::ClosedPort()) + "/";
    WriteFile(work / "settings.json", settings.dump());
    WriteFile(work / "script.txt", "wait-scene 1 30\nquit\n");
    const auto builtin = GW::Test::RunApp(
        {"--list-stories", "--lang", "en", "--data-dir", (work / "clean").string()});
    ASSERT_EQ(builtin.Status, 0) << builtin.Output;

    auto first = GW::Test::RunAppWithMemoryLimit(
        Arguments({"--headless", "--script", (work / "script.txt").string()}), MEMORY_LIMIT);
    ASSERT_EQ(first.Status, 0) << first.Output;
    const std::string line = "Couldn't load " + package.string() + ": " + c.reason;
    EXPECT_NE(first.Output.find(line), std::string::npos) << first.Output;
    EXPECT_NE(first.Output.find("; the file is removed"), std::string::npos) << first.Output;
    EXPECT_FALSE(fs::exists(package));

    auto second = GW::Test::RunAppWithMemoryLimit(Arguments({"--list-stories", "--lang", "en"}),
                                                  MEMORY_LIMIT);
    ASSERT_EQ(second.Status, 0) << second.Output;
    EXPECT_EQ(second.Output.find("Couldn't load"), std::string::npos) << second.Output;
    EXPECT_EQ(second.Output, builtin.Output) << "the built-in stories";
}

INSTANTIATE_TEST_SUITE_P(
    Packages, HostilePackageTest,
    ::testing::Values(
        // Even where the settings would allow the size, a few bytes cannot hold it.
        HostileCase{"DeclaresTwoGigabytes", "declares2g.gw", R"({"max_package_mb": 4096})",
                    "ZipError: Entry 'data' declares 2147483647 bytes from "},
        // Refused from its declared size by the default max_package_mb, before any reading.
        HostileCase{"HoldsA700MbText", "text700.gw", "{}",
                    "ZipError: Entry 'data' declares 734003224 bytes, more than the 268435456 "
                    "bytes allowed here"},
        HostileCase{"TwoDataEntries", "twins.gw", "{}",
                    "Entry 'data' appears more than once inside zip archive"},
        // Allowed by the settings, but more than the memory holds: reading or decoding it runs
        // out, whichever allocation comes first.
        HostileCase{"HoldsA700MbTextBeyondTheMemory", "text700.gw", R"({"max_package_mb": 4096})",
                    "", true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
