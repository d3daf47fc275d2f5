// The ZIP helper against archives of other writers (Python's zipfile, Info-ZIP zip), and its own
// archives read back by them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/TestSupport.h"
#include "testkit/ChildProcess.h"
#include "zip/ZipHelper.h"

namespace {

namespace fs = std::filesystem;
using Vantik::Zip::ZipHelper;
using Bytes = ZipHelper::Bytes;
using ByteView = ZipHelper::ByteView;
using Text = ZipHelper::Text;
using FileMode = ZipHelper::FileMode;
using FileAccess = ZipHelper::FileAccess;
using FileShare = ZipHelper::FileShare;
using GW::Test::ReadFile;
using GW::Test::TempDir;
using GW::Test::WriteFile;

// ---------------------------------------------------------------------------------------------
// Helpers: other tools, run as child processes.

using GW::Test::RunProcess;

// Debian's interpreter: the first python3 on PATH is a separate build.
GW::Test::ProcessResult Python(const fs::path& folder, const std::string& script,
                               const std::vector<std::string>& arguments = {}) {
    // The counter lives as long as the process, so two scripts written into the same folder get
    // different names (script0.py, script1.py) and a later call does not overwrite an earlier
    // script.
    static int counter = 0;
    const fs::path file = folder / ("script" + std::to_string(counter++) + ".py");
    WriteFile(file, script);
    std::vector<std::string> argv{"/usr/bin/python3", file.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    GW::Test::RunOptions options;
    // The scripts print names such as "Fälle", and the tests compare that output byte for byte
    // with UTF-8 literals. Without this setting Python would pick the encoding from the caller's
    // locale.
    options.Environment = {{"PYTHONIOENCODING", "utf-8"}};
    return RunProcess(argv, options);
}

// The length comes from the view, so zero bytes inside a std::string are kept, which ReadBytes
// needs for archives. A plain literal is measured up to its first zero byte.
Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}
Bytes ReadBytes(const fs::path& path) {
    return ToBytes(ReadFile(path));
}
std::string ToString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Lists the names through the helper's own enumeration, so a test using it trusts the code under
// test; ReportsStoredNamesInCentralDirectoryOrder checks that same list against Python's. A failed
// enumeration is recorded without stopping, and the names gathered until then are returned.
std::vector<std::string> EntryNames(const Bytes& archive) {
    std::vector<std::string> names;
    Text error;
    EXPECT_TRUE(ZipHelper::EnumEntriesFromZipBytes(archive, error, [&](const std::string& name) {
        names.push_back(name);
    })) << error.value_or("");
    return names;
}

// Each entry as Python sees it: name, method, date, whether bit 11 is set, content.
const char* LIST_ENTRIES_PY = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for i in z.infolist():
        print(i.filename, i.compress_type, ",".join(map(str, i.date_time)),
              "utf8" if i.flag_bits & 0x800 else "plain", z.read(i).decode("utf-8"), sep="|")
)";

// Must stay equal to `data` in FOREIGN_ARCHIVES_PY: the read cases compare the entry Python wrote
// with this text.
const char* DATA_TEXT = "The butler was in the library at nine, the gardener in the greenhouse.";

// ---------------------------------------------------------------------------------------------
// Archives of other writers.

const char* FOREIGN_ARCHIVES_PY = R"(
import os, subprocess, sys, zipfile
out = sys.argv[1]
data = "The butler was in the library at nine, the gardener in the greenhouse."
with zipfile.ZipFile(os.path.join(out, "py_deflate.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("data", data)
    z.writestr("other.txt", "other")
with zipfile.ZipFile(os.path.join(out, "py_cases.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("Data", "first")
    z.writestr("DATA", "second")
with zipfile.ZipFile(os.path.join(out, "py_twice.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("data", "first")
    z.writestr("other.txt", "other")
    z.writestr("data", "second")
with zipfile.ZipFile(os.path.join(out, "py_mixed.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr(zipfile.ZipInfo("data/"), b"")
    z.writestr("data/inner.txt", "inner")
    z.writestr("empty.bin", b"")
    z.writestr("Fälle/Übersicht.txt", "Übersicht")
    z.writestr("stored.txt", "kept as is", compress_type=zipfile.ZIP_STORED)
    z.writestr("bom.txt", b"\xef\xbb\xbfHallo")
    z.writestr("bad.txt", b"a\xffb\xe2\x82")
src = os.path.join(out, "src")
os.makedirs(os.path.join(src, "folder"))
for name, text in [("data", "zip data"), ("folder/file.txt", "nested"),
                   ("Zeugenaussage-ö.txt", "Zeugin")]:
    with open(os.path.join(src, name), "w", encoding="utf-8") as f:
        f.write(text)
subprocess.run(["zip", "-q", "-r", "-X", "../infozip.zip", "data", "folder",
                "Zeugenaussage-ö.txt"], cwd=src, check=True)
)";

// Builds the archives of other writers once per process and shares them, since making them starts
// Python and zip. Tests treat them as read-only; those that need a damaged archive change a copy
// of the bytes.
class ForeignArchives {
public:
    static ForeignArchives& Get() {
        // Made on the first call. If the constructor throws, the static stays unmade, so the next
        // test that asks runs the whole construction again with a new folder and fails with the
        // same kind of message.
        static ForeignArchives archives;
        return archives;
    }
    fs::path Path(const std::string& name) const { return m_dir / name; }
    const fs::path& Folder() const { return m_dir.Path(); }

private:
    // Python gets the folder both as the place for its script and as the argument the archives are
    // written under. The script runs zip with check=True, so a missing or failing zip also ends in
    // a nonzero status here.
    ForeignArchives() {
        const auto made = Python(m_dir.Path(), FOREIGN_ARCHIVES_PY, {m_dir.Path().string()});
        // Thrown rather than recorded, because Get returns a reference and has nothing to hand out
        // without the archives. The script's output goes into the message.
        if (made.Status != 0) {
            throw std::runtime_error("Making the archives failed: " + made.Output);
        }
    }
    // Being a member, it is ready before the constructor body runs the script in it, and it lasts
    // as long as the shared object does.
    TempDir m_dir;
};

// What a request must lead to: the entry's bytes, or one of three refusals, each with its own
// fixed message. Twice covers both equal names and names that differ in case alone.
enum class Expect { Content, NotFound, NotFile, Twice };

struct ReadCase {
    const char* Name;
    const char* Archive;
    const char* Request;
    Expect Outcome;
    // Null for the refusals, where it is not read; an empty string means that a zero-byte entry
    // must be found.
    const char* Content;
    // The name the fixed messages carry: the request after cleaning.
    const char* MessageName = nullptr;
};

class ZipHelperRead : public testing::TestWithParam<ReadCase> {};

// Builds the whole expected message. The suffix is empty for bytes and for an open archive, and "
// '<path>'" for the path form. For the request "\/missing" MessageName is "missing", so the result
// starts "Entry 'missing' not found". The texts are compared in full, spacing and spelling
// included.
std::string Message(const ReadCase& c, const std::string& suffix) {
    const std::string name = c.MessageName ? c.MessageName : c.Request;
    switch (c.Outcome) {
        case Expect::NotFound:
            return "Entry '" + name + "' not found inside zip archive" + suffix;
        case Expect::Twice:
            return "Entry '" + name + "' appears more than once inside zip archive" + suffix;
        // NotFile ends here. Content does not reach this function, since ExpectOutcome asks for a
        // message for refusals alone.
        default:
            return "Entry '" + name + "' isnot a file inside zip archive" + suffix;
    }
}

// Checks both halves of the contract: a result goes with an empty error, a refusal with no result
// and the exact message. The ASSERT leaves just this function, so the caller still tries its other
// forms.
void ExpectOutcome(const ReadCase& c, const std::optional<Bytes>& result, const Text& error,
                   const std::string& messageSuffix, const char* form) {
    // The same checks run for three forms of the call, so a failure has to say which one it came
    // from.
    SCOPED_TRACE(form);
    if (c.Outcome == Expect::Content) {
        EXPECT_EQ(error, std::nullopt);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(ToString(*result), c.Content);
    } else {
        EXPECT_EQ(result, std::nullopt);
        EXPECT_EQ(error, Message(c, messageSuffix));
    }
}

// Sends one request through three ways in: bytes in memory, a path, and an archive already open.
// Names are cleaned and matched without regard to case in each of them, so they must agree on the
// result; the messages differ in the suffix alone.
TEST_P(ZipHelperRead, BytesFileAndOpenArchiveFormsAgree) {
    const ReadCase& c = GetParam();
    const fs::path path = ForeignArchives::Get().Path(c.Archive);
    const Bytes bytes = ReadBytes(path);

    // Starts with leftover text so that a successful call has to clear it; with an empty start, a
    // call that never touched the error would pass.
    Text error = "stale";
    auto fromBytes = ZipHelper::GetEntryFromBytes(bytes, c.Request, error);
    ExpectOutcome(c, fromBytes, error, "", "GetEntryFromBytes");

    error = "stale";
    auto fromPath = ZipHelper::GetEntry(path, c.Request, error);
    // The path form is the one whose message also names the archive, in quotes after a space.
    ExpectOutcome(c, fromPath, error, " '" + path.string() + "'", "GetEntry (path)");

    auto zipFile = ZipHelper::ZipFile::Open(
        ZipHelper::TryOpenFile(1, 0, path, FileMode::Open, FileAccess::Read, FileShare::Read));
    error = "stale";
    auto fromOpen = ZipHelper::GetEntryZipFile(*zipFile, c.Request, error);
    ExpectOutcome(c, fromOpen, error, "", "GetEntryZipFile");
}

INSTANTIATE_TEST_SUITE_P(
    ForeignWriters, ZipHelperRead,
    testing::Values(
        ReadCase{"PythonDeflate", "py_deflate.zip", "data", Expect::Content, DATA_TEXT},
        ReadCase{"CapitalLetters", "py_deflate.zip", "DATA", Expect::Content, DATA_TEXT},
        ReadCase{"LeadingSlash", "py_deflate.zip", "/data", Expect::Content, DATA_TEXT},
        ReadCase{"LeadingBackslashes", "py_deflate.zip", "\\\\data", Expect::Content, DATA_TEXT},
        // Python's zipfile reads the last of them: neither is taken.
        ReadCase{"TwoCaseVariants", "py_cases.zip", "data", Expect::Twice, nullptr},
        ReadCase{"SameNameTwice", "py_twice.zip", "DATA", Expect::Twice, nullptr},
        ReadCase{"OtherEntryOfAnArchiveWithTwins", "py_twice.zip", "other.txt", Expect::Content,
                 "other"},
        ReadCase{"DirectoryEntry", "py_mixed.zip", "data/", Expect::NotFile, nullptr},
        ReadCase{"ZeroByteEntry", "py_mixed.zip", "empty.bin", Expect::Content, ""},
        ReadCase{"NonAsciiNameInOtherCase", "py_mixed.zip", "fälle/übersicht.txt", Expect::Content,
                 "Übersicht"},
        ReadCase{"StoredEntry", "py_mixed.zip", "stored.txt", Expect::Content, "kept as is"},
        ReadCase{"Missing", "py_mixed.zip", "missing.txt", Expect::NotFound, nullptr},
        ReadCase{"MissingNamedAfterCleaning", "py_mixed.zip", "\\/missing", Expect::NotFound,
                 nullptr, "missing"},
        ReadCase{"InfoZipFile", "infozip.zip", "data", Expect::Content, "zip data"},
        ReadCase{"InfoZipNestedWithBackslash", "infozip.zip", "Folder\\File.TXT", Expect::Content,
                 "nested"},
        ReadCase{"InfoZipDirectory", "infozip.zip", "FOLDER/", Expect::NotFile, nullptr},
        ReadCase{"InfoZipUtf8NameWithoutFlag", "infozip.zip", "ZEUGENAUSSAGE-Ö.TXT",
                 Expect::Content, "Zeugin"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.Name; });

// Reads as text must not tidy the content: the three bytes of a byte order mark stay at the front,
// and bytes that are not UTF-8 become replacement characters instead of making the read fail.
TEST(ZipHelperReadText, KeepsByteOrderMarkAndReplacesInvalidBytes) {
    const fs::path path = ForeignArchives::Get().Path("py_mixed.zip");
    const Bytes bytes = ReadBytes(path);
    struct Row {
        const char* Entry;
        Text Expected;
    };
    // The second expected text is split into two literals because "b" is a hex digit: written as
    // one, "\xBDb" would be taken as a single escape.
    const Row rows[] = {
        {"bom.txt", "\xEF\xBB\xBFHallo"},
        // A lone 0xFF and a cut-off three-byte sequence: one U+FFFD each.
        {"bad.txt",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {"Fälle/Übersicht.txt", "Übersicht"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Entry);
        Text error;
        EXPECT_EQ(ZipHelper::GetEntryFromBytesAsString(bytes, row.Entry, error), row.Expected);
        EXPECT_EQ(error, std::nullopt);
        EXPECT_EQ(ZipHelper::GetEntryAsString(path, row.Entry, error), row.Expected);
        EXPECT_EQ(error, std::nullopt);
    }
    Text error;
    // A missing entry gives no text at all, which callers can tell apart from the empty text of a
    // zero-byte entry.
    EXPECT_EQ(ZipHelper::GetEntryFromBytesAsString(bytes, "nothing", error), std::nullopt);
    EXPECT_EQ(error, "Entry 'nothing' not found inside zip archive");
}

TEST(ZipHelperReadOffset, ReadsAnArchiveThatStartsInsideTheArray) {
    // The archive starts at index 100, behind filler. The positions stored in a ZIP count from the
    // archive's own start, so the reader has to work on the part from the offset on; counting from
    // the array's start would land 100 bytes too early.
    Bytes bytes(100, 0x5A);
    const Bytes archive = ReadBytes(ForeignArchives::Get().Path("py_deflate.zip"));
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    Text error;
    EXPECT_EQ(ZipHelper::GetEntryFromBytesAsString(bytes, 100, "data", error), DATA_TEXT);
    EXPECT_EQ(error, std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Bytes that are no readable archive.

struct BadBytesCase {
    const char* Name;
    // Takes the good archive by value and returns the bytes to read, so each case damages its own
    // copy.
    Bytes (*Make)(Bytes archive);
    // INT32_MAX is a marker for "one past the size", because the table is built before the
    // archive's size is known; other values are used as they stand.
    int Offset;
    const char* ErrorKind;
};

class ZipHelperBadBytes : public testing::TestWithParam<BadBytesCase> {};

// Both the byte and the text form have to report damage through the error and return nothing. An
// exception that got out would fail the test as well.
TEST_P(ZipHelperBadBytes, FailWithADescription) {
    const BadBytesCase& c = GetParam();
    Bytes bytes = c.Make(ReadBytes(ForeignArchives::Get().Path("py_deflate.zip")));
    // Offset size + 1 is the first one that lies outside even an empty rest of the array, so it
    // must count as a bad argument and not as a bad archive.
    const int offset = c.Offset == INT32_MAX ? static_cast<int>(bytes.size()) + 1 : c.Offset;

    Text error;
    EXPECT_EQ(ZipHelper::GetEntryFromBytes(bytes, offset, "data", error), std::nullopt);
    ASSERT_TRUE(error.has_value());
    // rfind with position 0 can match at the very start alone, so this is a "starts with" check.
    // The text after the kind is left open, as it may come from the library.
    EXPECT_EQ(error->rfind(c.ErrorKind, 0), 0u) << *error;
    // The kind by itself is not enough: some text has to follow it.
    EXPECT_GT(error->size(), std::string(c.ErrorKind).size()) << "the description is missing";

    EXPECT_EQ(ZipHelper::GetEntryFromBytesAsString(bytes, offset, "data", error), std::nullopt);
    EXPECT_EQ(error->rfind(c.ErrorKind, 0), 0u) << *error;
}

// Cutting 30 bytes removes the 22-byte end record and the last 8 bytes of the central directory.
// The garbage case is longer than an end record, so its size alone does not rule it out as an
// archive.
INSTANTIATE_TEST_SUITE_P(
    Damage, ZipHelperBadBytes,
    testing::Values(
        BadBytesCase{"EmptyArray", [](Bytes) { return Bytes{}; }, 0, "ZipError: "},
        BadBytesCase{"Garbage",
                     [](Bytes) { return ToBytes(std::string(300, 'x') + "no archive here"); }, 0,
                     "ZipError: "},
        BadBytesCase{"CentralDirectoryCutOff",
                     [](Bytes b) { return Bytes(b.begin(), b.end() - 30); }, 0, "ZipError: "},
        BadBytesCase{"FirstHalfOnly",
                     [](Bytes b) { return Bytes(b.begin(), b.begin() + b.size() / 2); }, 0,
                     "ZipError: "},
        // The compressed data of "data" starts after its 30-byte header and 4-byte name.
        BadBytesCase{"DamagedCompressedData",
                     [](Bytes b) {
                         // The data starts at 30 + 4 = 34, so this flips its third to twelfth
                         // byte. The headers stay whole: the entry is still found, and the failure
                         // has to come from reading its content.
                         for (size_t i = 36; i < 46; ++i) {
                             b[i] ^= 0xFF;
                         }
                         return b;
                     },
                     0, "ZipError: "},
        BadBytesCase{"OffsetBeyondTheEnd", [](Bytes b) { return b; }, INT32_MAX,
                     "ArgumentOutOfRange: "},
        BadBytesCase{"NegativeOffset", [](Bytes b) { return b; }, -1, "ArgumentOutOfRange: "}),
    [](const testing::TestParamInfo<BadBytesCase>& info) { return info.param.Name; });

// ---------------------------------------------------------------------------------------------
// Declared sizes: refused before anything is allocated for them.

// "data": 1,000 letters, deflated to a few bytes.
const char* REPETITIVE_ARCHIVE_PY = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("data", "a" * 1000)
)";

// Writes sizes into the first local header and the first central directory record, as a
// hostile archive would; 0 leaves a size as written.
Bytes DeclareSizes(Bytes archive, std::uint32_t size, std::uint32_t compressed) {
    // Writes a value as four bytes, lowest first, the order ZIP uses: 0x7FFFFFFF becomes FF FF FF
    // 7F. The `value &&` in the loop condition is what makes 0 write nothing.
    auto put = [&](size_t at, std::uint32_t value) {
        for (int i = 0; value && i < 4; ++i) {
            archive[at + static_cast<size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    // The first local header is at byte 0 of the archive, with the compressed size at 18 and the
    // full size at 22.
    put(18, compressed);
    put(22, size);
    // Looks for the signature "PK" 01 02 that opens a central directory record, where the sizes
    // sit at 20 and 24. Both places are changed so that the two records still agree with each
    // other; otherwise a mismatch could be what gets refused, and not the size.
    for (size_t i = 0; i + 4 <= archive.size(); ++i) {
        if (archive[i] == 0x50 && archive[i + 1] == 0x4B && archive[i + 2] == 0x01 &&
            archive[i + 3] == 0x02) {
            put(i + 20, compressed);
            put(i + 24, size);
            // The first record is enough, as the archive this is used on has one entry.
            break;
        }
    }
    return archive;
}

struct DeclaredSizeCase {
    const char* Name;
    std::uint32_t Declared;  // 0: as written
    std::uint32_t Compressed;
    // The most bytes the caller accepts, inclusive: the 1000-byte entry is read at a limit of 1000
    // and refused at 999.
    std::uint64_t Limit;
    // Empty: the entry is read; else the start of the error.
    const char* Error;
    // GoogleTest finds this by its name and prints the case through it. Without it the struct
    // would be shown as raw bytes, pointers among them.
    friend void PrintTo(const DeclaredSizeCase& c, std::ostream* os) { *os << c.Name; }
};

class ZipHelperDeclaredSize : public testing::TestWithParam<DeclaredSizeCase> {};

// An empty Error means that the entry must be read in full; otherwise the call must return
// nothing, with an error that begins as given. The result is compared whole, so a shortened read
// would fail too.
TEST_P(ZipHelperDeclaredSize, RefusedBeforeReadingWhenBeyondALimit) {
    const DeclaredSizeCase& c = GetParam();
    // Python runs once for all the cases, and what stays is the bytes. DeclareSizes takes its
    // archive by value, so one case's changed sizes do not show in the next.
    static const Bytes archive = [] {
        TempDir dir;
        const auto made = Python(dir.Path(), REPETITIVE_ARCHIVE_PY, {(dir / "a.zip").string()});
        EXPECT_EQ(made.Status, 0) << made.Output;
        return ReadBytes(dir / "a.zip");
    }();
    const Bytes bytes = DeclareSizes(archive, c.Declared, c.Compressed);
    Text error;
    const auto entry = ZipHelper::GetEntryFromBytes(bytes, "data", error, c.Limit);
    if (std::string(c.Error).empty()) {
        EXPECT_EQ(error, std::nullopt);
        EXPECT_EQ(entry, ToBytes(std::string(1000, 'a')));
        return;
    }
    EXPECT_EQ(entry, std::nullopt);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->rfind(c.Error, 0), 0u) << *error;
}

// The expected errors show which check answers. 0x80000000 is 2147483648 and gets the "too large"
// text; one byte less gets the text comparing it with its compressed size. 0x0BFFFF9A is
// 201326490: against 0x7FFF0000 that is a ratio of about 11 to 1, which Deflate can reach, so the
// archive's own length has to settle it.
INSTANTIATE_TEST_SUITE_P(
    Limits, ZipHelperDeclaredSize,
    testing::Values(
        DeclaredSizeCase{"AsWritten", 0, 0, ZipHelper::MAX_ENTRY_BYTES, ""},
        DeclaredSizeCase{"AtTheCallersLimit", 0, 0, 1000, ""},
        DeclaredSizeCase{"BeyondTheCallersLimit", 0, 0, 999,
                         "ZipError: Entry 'data' declares 1000 bytes, more than the 999 bytes "
                         "allowed here"},
        // Two gigabytes less one byte from a few compressed bytes: once allocated in full.
        DeclaredSizeCase{"MoreThanDeflateCanExpand", 0x7FFFFFFF, 0, ZipHelper::MAX_ENTRY_BYTES,
                         "ZipError: Entry 'data' declares 2147483647 bytes from "},
        // Found by the fuzzer: a compressed size the ratio would allow, but no archive holds.
        DeclaredSizeCase{"CompressedSizeBeyondTheArchive", 0x7FFF0000, 0x0BFFFF9A,
                         ZipHelper::MAX_ENTRY_BYTES,
                         "ZipError: Entry 'data' declares 201326490 compressed bytes in an "
                         "archive of "},
        DeclaredSizeCase{"TwoGigabytes", 0x80000000, 0, ZipHelper::MAX_ENTRY_BYTES,
                         "ZipError: Entry 'data' is too large to read (2147483648 bytes)"}),
    [](const testing::TestParamInfo<DeclaredSizeCase>& info) { return info.param.Name; });

// The forms that take an open archive differ. With a label ("pkg") the name is used without
// cleaning and a library failure is thrown; GetEntryZipFile, without a label, puts the same
// failure into the error.
TEST(ZipHelperOpenArchive, UsesTheNameAsGivenAndLetsLibraryFailuresThrough) {
    TempDir dir;
    const fs::path path = dir / "damaged.zip";
    Bytes bytes = ReadBytes(ForeignArchives::Get().Path("py_deflate.zip"));
    // The same ten bytes as in the DamagedCompressedData case: they belong to "data", so
    // "other.txt" stays readable and shows that damage to one entry does not spoil another.
    for (size_t i = 36; i < 46; ++i) {
        bytes[i] ^= 0xFF;
    }
    WriteFile(path, ToString(bytes));
    auto zipFile = ZipHelper::ZipFile::Open(
        ZipHelper::TryOpenFile(1, 0, path, FileMode::Open, FileAccess::Read, FileShare::Read));

    Text error;
    // Case is still ignored in this form; it is just the leading slash that is not removed, as the
    // next call shows.
    EXPECT_EQ(ZipHelper::GetEntryAsString(*zipFile, "pkg", "OTHER.TXT", error), "other");
    EXPECT_EQ(ZipHelper::GetEntry(*zipFile, "pkg", "/other.txt", error), std::nullopt);
    // The label stands where the path form puts the path. It is free text: nothing called "pkg"
    // exists.
    EXPECT_EQ(error, "Entry '/other.txt' not found inside zip archive 'pkg'");

    // The damaged entry is found, and the failure comes while its content is read. The next call
    // repeats the request through the form that reports instead of throwing.
    EXPECT_THROW(ZipHelper::GetEntry(*zipFile, "pkg", "data", error), ZipHelper::ZipException);
    EXPECT_EQ(ZipHelper::GetEntryZipFile(*zipFile, "data", error), std::nullopt);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->rfind("ZipError: ", 0), 0u) << *error;
}

// ---------------------------------------------------------------------------------------------
// Archives the helper writes.

class ScopedTimeZone {
public:
    // Sets the zone for the whole process until the object goes out of scope, so it has to be made
    // before the code whose dates are being tested.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            // Copied into a string, because the pointer from getenv need not stay valid once
            // setenv changes the variable.
            m_old = old;
        }
        setenv("TZ", zone, 1);
        // The C library keeps its own reading of TZ; this makes it take up the new value, and the
        // destructor does the same after putting the old one back.
        tzset();
    }
    ~ScopedTimeZone() {
        // An unset TZ and an empty one mean different things, so the optional remembers which it
        // was, and an unset variable is removed again.
        if (m_old) {
            setenv("TZ", m_old->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

struct ZoneCase {
    const char* Name;
    // A POSIX zone rule, whose sign runs opposite to the usual one: "EST5" is five hours behind
    // UTC, "<+14>-14" is fourteen hours ahead. The rules carry their own offsets, so no zone
    // database is needed.
    const char* Zone;
};

class ZipHelperWrite : public testing::TestWithParam<ZoneCase> {};

// Makes the archive from nothing, the first AddEntry creating the file, and leaves three entries
// after four additions, as the third replaces the first. A failed ASSERT ends this function but
// not the test that called it.
void BuildPackage(const fs::path& path) {
    Text error;
    // The view points into a temporary that lives until the call is over, so the helper has to be
    // done with the bytes when it returns.
    ASSERT_TRUE(ZipHelper::AddEntry(path, "data", ByteView(ToBytes(DATA_TEXT)), error))
        << error.value_or("");
    EXPECT_EQ(error, std::nullopt);
    ASSERT_TRUE(ZipHelper::AddEntry(path, "Fälle/Akte-ß.txt", std::string_view("Akte"), error))
        << error.value_or("");
    // Cleaned to "DATA", which replaces "data" and moves to the end.
    ASSERT_TRUE(ZipHelper::AddEntry(path, "\\DATA", std::string_view("second"), error))
        << error.value_or("");
    // An empty view still makes an entry, which Python later lists with the Deflate method and no
    // content.
    ASSERT_TRUE(ZipHelper::AddEntry(path, "empty", ByteView(), error)) << error.value_or("");
}

TEST_P(ZipHelperWrite, OtherToolsReadDeflateFixedDateAndUtf8Names) {
    // Set before anything is written. A date taken through local time would shift by the zone's
    // offset, and 1 January 1980 is the earliest day a ZIP date can hold, so a shift backwards
    // could not even be stored.
    ScopedTimeZone zone(GetParam().Zone);
    TempDir dir;
    const fs::path path = dir / "pkg.gw";
    BuildPackage(path);

    // Python also runs testzip, which checks the stored checksums. In the listing 8 is Deflate,
    // and the entry order shows that the replaced "data" gave up its first place.
    const auto listed = Python(dir.Path(), LIST_ENTRIES_PY, {path.string()});
    ASSERT_EQ(listed.Status, 0) << listed.Output;
    // libzip sets bit 11 only for names that are not plain ASCII.
    EXPECT_EQ(listed.Output,
              "Fälle/Akte-ß.txt|8|1980,1,1,0,0,0|utf8|Akte\n"
              "DATA|8|1980,1,1,0,0,0|plain|second\n"
              "empty|8|1980,1,1,0,0,0|plain|\n");
    // A second, independent reader: unzip unpacks each entry in memory and compares the checksums,
    // and a warning too gives a nonzero status.
    const auto tested = RunProcess({"unzip", "-t", path.string()});
    EXPECT_EQ(tested.Status, 0) << tested.Output;

    // Same input, same bytes: the packages are reproducible.
    const fs::path again = dir / "again.gw";
    // Built under another file name, so the comparison would also show a path or a time of writing
    // that had got into the bytes.
    BuildPackage(again);
    EXPECT_EQ(ReadFile(again), ReadFile(path));
}

INSTANTIATE_TEST_SUITE_P(TimeZones, ZipHelperWrite,
                         testing::Values(ZoneCase{"Utc", "UTC0"},
                                         ZoneCase{"NewYork", "EST5EDT,M3.2.0,M11.1.0"},
                                         ZoneCase{"Kiritimati", "<+14>-14"}),
                         [](const testing::TestParamInfo<ZoneCase>& info) {
                             return info.param.Name;
                         });

// Follows one file through its states: foreign text that is kept, then cut to zero bytes, then
// turned into an archive by the first AddEntry. CreateZipFile itself writes no archive, as the
// zero size shows.
TEST(ZipHelperCreateZipFile, KeepsOrTruncatesAndAddEntryMakesTheArchive) {
    TempDir dir;
    const fs::path path = dir / "pkg.gw";
    WriteFile(path, "keep me");
    Text error = "stale";
    EXPECT_TRUE(ZipHelper::CreateZipFile(path, false, error));
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(ReadFile(path), "keep me");

    EXPECT_TRUE(ZipHelper::CreateZipFile(path, true, error));
    EXPECT_EQ(fs::file_size(path), 0u);
    // A zero-byte file is readable but holds no archive, so reading reports that and not a missing
    // entry. AddEntry, on the other hand, accepts such a file and starts an archive in it.
    EXPECT_EQ(ZipHelper::GetEntry(path, "data", error), std::nullopt);
    EXPECT_EQ(error, "ZipError: Not a zip archive");

    EXPECT_TRUE(ZipHelper::AddEntry(path, "data", std::string_view("case"), error));
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(EntryNames(ReadBytes(path)), std::vector<std::string>{"data"});
    EXPECT_EQ(ZipHelper::GetEntryAsString(path, "data", error), "case");

    // Missing parent folders are not created; the system's own description has to reach the
    // caller.
    EXPECT_FALSE(ZipHelper::CreateZipFile(dir / "no-folder" / "pkg.gw", true, error));
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("No such file or directory"), std::string::npos) << *error;

    // A folder where the file belongs is a failure, not an archive that already exists.
    fs::create_directories(dir / "folder.gw");
    EXPECT_FALSE(ZipHelper::CreateZipFile(dir / "folder.gw", false, error));
    ASSERT_TRUE(error.has_value());
    // Found although the call asked to keep what exists: the flag `false` means success for an
    // existing file, not for anything that happens to be at the path.
    EXPECT_EQ(error->rfind("AccessDenied: ", 0), 0u) << *error;
}

// Deleting follows the same cleaning and matching as reading: "B.TXT" removes "b.txt" and "/a.txt"
// removes "a.txt".
TEST(ZipHelperDeleteEntry, RemovesOnlyTheMatchAndKeepsAnEmptyArchive) {
    TempDir dir;
    const fs::path path = dir / "pkg.gw";
    Text error;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        ASSERT_TRUE(ZipHelper::AddEntry(path, name, std::string_view(name), error));
    }
    EXPECT_TRUE(ZipHelper::DeleteEntry(path, "B.TXT", error));
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(EntryNames(ReadBytes(path)), (std::vector<std::string>{"a.txt", "c.txt"}));

    const std::string before = ReadFile(path);
    // A name that is not there counts as success, since the entry is absent either way, and the
    // file must not change by a single byte.
    EXPECT_TRUE(ZipHelper::DeleteEntry(path, "nothing.txt", error));
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(ReadFile(path), before);

    EXPECT_TRUE(ZipHelper::DeleteEntry(path, "/a.txt", error));
    // Removes the last entry. The file has to stay a valid archive with no entries: Python must
    // open it and list nothing, and a file that had been deleted would give a nonzero status.
    EXPECT_TRUE(ZipHelper::DeleteEntry(path, "c.txt", error)) << error.value_or("");
    const auto listed = Python(dir.Path(), LIST_ENTRIES_PY, {path.string()});
    EXPECT_EQ(listed.Status, 0) << listed.Output;
    EXPECT_EQ(listed.Output, "");
}

// The same edits without reopening the file. The inner block ends before Python reads, so the
// archive object is gone and has let go of the file by then.
TEST(ZipHelperOpenArchive, EditsThroughOneArchiveObject) {
    TempDir dir;
    const fs::path path = dir / "pkg.gw";
    Text error;
    ASSERT_TRUE(ZipHelper::AddEntry(path, "seed", std::string_view("s"), error));
    {
        auto zipFile = ZipHelper::ZipFile::Open(ZipHelper::TryOpenFile(
            1, 0, path, FileMode::Open, FileAccess::ReadWrite, FileShare::ReadWrite));
        EXPECT_TRUE(
            ZipHelper::AddEntry(*zipFile, path.string(), "one", std::string_view("1"), error));
        EXPECT_TRUE(
            ZipHelper::AddEntry(*zipFile, path.string(), "two", ByteView(ToBytes("2")), error));
        // Reads an entry added a moment earlier through the same object, so an addition has to be
        // visible without reopening.
        EXPECT_EQ(ZipHelper::GetEntryZipFileAsString(*zipFile, "ONE", error), "1");
        EXPECT_TRUE(ZipHelper::DeleteEntry(*zipFile, path.string(), "Seed", error));
        EXPECT_EQ(error, std::nullopt);
    }
    const auto listed = Python(dir.Path(), LIST_ENTRIES_PY, {path.string()});
    // The seed is gone and the additions keep their order. The fixed date and the Deflate method
    // hold for this form as they do for the path form.
    EXPECT_EQ(listed.Output, "one|8|1980,1,1,0,0,0|plain|1\ntwo|8|1980,1,1,0,0,0|plain|2\n");

    // An archive in memory is read-only: the addition fails and leaves it readable.
    const Bytes bytes = ReadBytes(path);
    // The bytes are declared before the archive object and so outlive it, whether or not the
    // object keeps a copy.
    auto inMemory = ZipHelper::ZipFile::OpenBytes(bytes);
    EXPECT_FALSE(ZipHelper::AddEntry(*inMemory, "", "three", std::string_view("3"), error));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->rfind("ZipError: ", 0), 0u) << *error;
    // The refused addition must not leave the object half changed: an entry that was there before
    // still reads.
    EXPECT_EQ(ZipHelper::GetEntryZipFileAsString(*inMemory, "two", error), "2");
}

// An addition that cannot be committed has to be dropped from the open archive. If it stayed
// pending, the next successful commit would write "lost" together with "kept".
TEST(ZipHelperOpenArchive, FailedCommitLeavesNothingPendingForTheNextOne) {
    TempDir dir;
    const fs::path path = dir / "pkg.gw";
    Text error;
    ASSERT_TRUE(ZipHelper::AddEntry(path, "seed", std::string_view("s"), error));
    // Claims write access over a descriptor that cannot write, so the commit fails.
    const int readOnly = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    // The stream is told that it may write, so the addition gets past the access check and fails
    // when the bytes are to go to the file.
    auto zipFile = ZipHelper::ZipFile::Open(
        std::make_unique<ZipHelper::FileStream>(readOnly, FileAccess::ReadWrite, path));
    EXPECT_FALSE(ZipHelper::AddEntry(*zipFile, "", "lost", std::string_view("x"), error));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->rfind("ZipError: ", 0), 0u) << *error;

    const int readWrite = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(readWrite, 0);
    // Puts the writable file behind the descriptor number that the archive already holds. The same
    // archive object can now commit, which reopening it would not test. The extra descriptor can
    // then be closed, because the number it was copied to keeps the file open.
    ASSERT_EQ(::dup2(readWrite, readOnly), readOnly);
    ::close(readWrite);
    EXPECT_TRUE(ZipHelper::AddEntry(*zipFile, "", "kept", std::string_view("y"), error))
        << error.value_or("");
    // Closed before the file is read again by path, so that nothing is still waiting to be
    // written.
    zipFile->Close();
    EXPECT_EQ(EntryNames(ReadBytes(path)), (std::vector<std::string>{"seed", "kept"}));
}

// ---------------------------------------------------------------------------------------------
// Edits that fail leave the archive as it was.

std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The order of a directory iterator is not specified, so the names are sorted to make the
    // comparison steady. Any extra name in the list is a leftover of an edit.
    std::sort(names.begin(), names.end());
    return names;
}

// Bytes that Deflate cannot shrink.
Bytes Noise(size_t size) {
    // A linear congruential generator with a fixed start, so each run tests the same bytes.
    // Unsigned arithmetic wraps at 32 bits by definition. The top byte is taken because the low
    // bits of such a generator repeat after a few steps, which Deflate would exploit; the first
    // byte is 211.
    Bytes bytes(size);
    std::uint32_t state = 12345;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

TEST(ZipHelperAtomicEdit, CommitBeyondTheFileSizeLimitLeavesTheArchiveWhole) {
    TempDir dir;
    const fs::path path = dir / "pkg.gw";
    Text error;
    ASSERT_TRUE(ZipHelper::AddEntry(path, "data", std::string_view(DATA_TEXT), error));
    const std::string before = ReadFile(path);
    // 262144 bytes that do not shrink against a limit of 65536: the write has to fail partway,
    // while the small archive already there stays well below the limit.
    const Bytes big = Noise(256 * 1024);

    // The limit applies to the process, so it is set in a child.
    const int status = GW::Test::RunInChild([&] {
        // Without this the kernel ends the process at the limit instead of failing the write.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are the same. A process without privileges cannot raise its hard
        // limit again, which is one more reason to keep this out of the test process.
        const rlimit limit{64 * 1024, 64 * 1024};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        Text childError;
        EXPECT_FALSE(ZipHelper::AddEntry(path, "big", ByteView(big), childError));
        ASSERT_TRUE(childError.has_value());
        EXPECT_EQ(childError->rfind("ZipError: ", 0), 0u) << *childError;
        // Replacing is the harder case: the old "data" must not be given up before the new one is
        // completely written.
        EXPECT_FALSE(ZipHelper::AddEntry(path, "data", ByteView(big), childError));
    });
    EXPECT_EQ(status, 0);
    // Compared from outside the child, after both failed edits: the old bytes are all there, and
    // the folder holds no other file.
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"pkg.gw"})
        << "the temporary file is removed";
    EXPECT_EQ(ZipHelper::GetEntryAsString(path, "data", error), DATA_TEXT);

    // Without the limit the same edit goes through, and only the archive is left.
    EXPECT_TRUE(ZipHelper::AddEntry(path, "big", ByteView(big), error)) << error.value_or("");
    EXPECT_EQ(EntryNames(ReadBytes(path)), (std::vector<std::string>{"data", "big"}));
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"pkg.gw"});
}

struct RefusedEditCase {
    const char* Name;
    // Makes what is in the way; returns what keeps it there (a reader, say) until the call ends.
    std::function<std::shared_ptr<void>(const fs::path& path)> Prepare;
    // Optional, so that a name that is absent can be tried as well as an empty one.
    Text EntryName;
    // The whole error, or only its beginning.
    std::string (*Error)(const fs::path& path);
    // False where the rest of the message comes from the library; Error then gives the beginning
    // alone.
    bool WholeError = true;
    friend void PrintTo(const RefusedEditCase& c, std::ostream* os) { *os << c.Name; }
};

// Three cases share this text: an empty name, no name, and one that is empty once its slashes are
// cleaned away. The path is ignored; the parameter is there to fit the type of
// RefusedEditCase::Error.
std::string NamelessError(const fs::path&) {
    return "InvalidArgument: An entry needs a name; the archive was left as it was";
}

class ZipHelperRefusedEdit : public testing::TestWithParam<RefusedEditCase> {};

// Each case starts from an archive with two entries, so a refusal that quietly began a new archive
// would show as lost content. File and folder are compared, as a temporary file left behind would
// count as a change too.
TEST_P(ZipHelperRefusedEdit, AddEntryFailsAndTheFileStaysAsItWas) {
    const RefusedEditCase& c = GetParam();
    TempDir dir;
    const fs::path path = dir / "pkg.gw";
    Text error;
    ASSERT_TRUE(ZipHelper::AddEntry(path, "data", std::string_view(DATA_TEXT), error));
    ASSERT_TRUE(ZipHelper::AddEntry(path, "other.txt", std::string_view("other"), error));
    // Kept in a variable until the test ends: a temporary would let go of the reader before
    // AddEntry runs. An empty Prepare means that nothing stands in the way.
    const auto holder = c.Prepare ? c.Prepare(path) : nullptr;
    // Taken after Prepare, because the damaged case rewrites the file; what must survive is the
    // archive as AddEntry meets it.
    const std::string before = ReadFile(path);

    error = "stale";
    EXPECT_FALSE(ZipHelper::AddEntry(path, c.EntryName, std::string_view("new"), error));
    ASSERT_TRUE(error.has_value());
    if (c.WholeError) {
        EXPECT_EQ(*error, c.Error(path));
    } else {
        EXPECT_EQ(error->rfind(c.Error(path), 0), 0u) << *error;
    }
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"pkg.gw"});
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ZipHelperRefusedEdit,
    testing::Values(
        // Waits through all five attempts (about four seconds). Starting a new archive then
        // would throw away every entry of this one.
        RefusedEditCase{"ReaderHoldsTheArchive",
                        [](const fs::path& path) -> std::shared_ptr<void> {
                            // A shared_ptr<void> remembers how to destroy the object it was made
                            // from, so the stream is closed as its real type. It shares the file
                            // for reading alone, which keeps AddEntry from opening it to write,
                            // while ReadFile can still look at it.
                            return ZipHelper::TryOpenFile(1, 0, path, FileMode::Open,
                                                          FileAccess::Read, FileShare::Read);
                        },
                        "new.txt",
                        [](const fs::path& path) {
                            return "IOError: The zip archive '" + path.string() +
                                   "' stayed in use through 5 attempts to open it; it was left "
                                   "as it was";
                        }},
        // An archive whose directory claims an entry more than it holds is damaged, not
        // "no archive": it is not replaced by a new one.
        RefusedEditCase{"DamagedArchive",
                        [](const fs::path& path) -> std::shared_ptr<void> {
                            std::string bytes = ReadFile(path);
                            // The end record's two entry counts.
                            bytes[bytes.size() - 14] += 1;
                            // The end record is the last 22 bytes, with the entry counts of this
                            // disk and of the whole archive at 8 and 10, so at size - 14 and size
                            // - 12. Raising both from 2 to 3 keeps them equal to each other but
                            // wrong for the directory. This holds as long as the archive has no
                            // comment behind the record.
                            bytes[bytes.size() - 12] += 1;
                            WriteFile(path, bytes);
                            return nullptr;
                        },
                        "new.txt", [](const fs::path&) { return std::string("ZipError: "); },
                        false},
        RefusedEditCase{"EmptyName", nullptr, "", NamelessError},
        RefusedEditCase{"NullName", nullptr, std::nullopt, NamelessError},
        RefusedEditCase{"OnlySlashes", nullptr, "\\//", NamelessError}),
    [](const testing::TestParamInfo<RefusedEditCase>& info) { return info.param.Name; });

// The counterpart of the DamagedArchive case: text with no trace of an archive has no entries to
// lose, so AddEntry starts afresh instead of refusing.
TEST(ZipHelperAtomicEdit, AFileThatIsNoArchiveIsReplacedByANewOne) {
    TempDir dir;
    const fs::path path = dir / "pkg.gw";
    WriteFile(path, "<html>a captive portal page</html>");
    Text error;
    EXPECT_TRUE(ZipHelper::AddEntry(path, "data", std::string_view("case"), error))
        << error.value_or("");
    EXPECT_EQ(EntryNames(ReadBytes(path)), std::vector<std::string>{"data"});
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"pkg.gw"});

    // An archive held open keeps reading the entries it was opened with; the nameless edit is
    // refused there too.
    auto zipFile = ZipHelper::ZipFile::Open(ZipHelper::TryOpenFile(
        1, 0, path, FileMode::Open, FileAccess::ReadWrite, FileShare::ReadWrite));
    // The name "/" is empty once cleaned, so the open-archive form has to refuse it before
    // touching the archive, with the same text as the path form.
    EXPECT_FALSE(ZipHelper::AddEntry(*zipFile, "", "/", std::string_view("x"), error));
    EXPECT_EQ(error, "InvalidArgument: An entry needs a name; the archive was left as it was");
    EXPECT_EQ(ZipHelper::GetEntryZipFileAsString(*zipFile, "data", error), "case");
}

// ---------------------------------------------------------------------------------------------
// Whole archives: enumerate and unpack.

TEST(ZipHelperEnumEntries, ReportsStoredNamesInCentralDirectoryOrder) {
    const fs::path path = ForeignArchives::Get().Path("py_mixed.zip");
    const Bytes bytes = ReadBytes(path);
    const auto listed = Python(ForeignArchives::Get().Folder(),
                               "import sys, zipfile\n"
                               "print(*zipfile.ZipFile(sys.argv[1]).namelist(), sep='\\n')\n",
                               {path.string()});
    ASSERT_EQ(listed.Status, 0) << listed.Output;
    std::string names;
    // Joined the way Python prints the list, one name to a line with a line end after the last.
    // Directory entries such as "data/" and non-ASCII names are part of the comparison.
    for (const auto& name : EntryNames(bytes)) {
        names += name + "\n";
    }
    EXPECT_EQ(names, listed.Output);

    Text error;
    // Without a callback the call still opens and checks the archive, so it can serve as a test of
    // whether bytes are an archive.
    EXPECT_TRUE(ZipHelper::EnumEntriesFromZipBytes(bytes, error, nullptr));
    EXPECT_FALSE(ZipHelper::EnumEntriesFromZipBytes(ToBytes("not an archive"), error, nullptr));
    EXPECT_EQ(error, "ZipError: Not a zip archive");

    // An exception from the callback does not pass through the helper. It ends the enumeration at
    // once, so there is no third call, and comes back as the error "Error: " followed by its text.
    int calls = 0;
    EXPECT_FALSE(ZipHelper::EnumEntriesFromZipBytes(bytes, error, [&](const std::string&) {
        if (++calls == 2) {
            throw std::runtime_error("stop here");
        }
    }));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(error, "Error: stop here");
}

// One archive and what unpacking it must leave. A failing case with Refused set expects the
// message about leaving the folder; one without it expects an IOError.
struct UnpackCase {
    const char* Name;
    // Written to the archive in this order, which matters: a directory entry has to come before
    // the files that need its folder.
    std::vector<std::string> Entries;
    bool FolderExists;
    bool Succeeds;
    // Checked for failing cases too: entries unpacked before the refused one stay, so "ok.txt" is
    // expected although "../escape.txt" ends the run.
    std::vector<std::string> Files;
    const char* Refused = nullptr;
};

class ZipHelperUnpack : public testing::TestWithParam<UnpackCase> {};

// Directory entries end in "/"; a file holds "content of " and its name.
const char* UNPACK_ARCHIVE_PY = R"(
import sys, zipfile
names = open(sys.argv[2], encoding="utf-8").read().splitlines()
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name in names:
        if name.endswith("/"):
            z.writestr(zipfile.ZipInfo(name), b"")
        else:
            z.writestr(zipfile.ZipInfo(name), "content of " + name)
)";

TEST_P(ZipHelperUnpack, WritesInsideTheFolderOnly) {
    const UnpackCase& c = GetParam();
    TempDir dir;
    // One level below the test's own folder, so that a name with ".." that got through would land
    // in `dir`, where the check at the end looks for it.
    const fs::path out = dir / "out";
    fs::create_directories(out);
    if (c.FolderExists) {
        fs::create_directories(out / "folder");
    }
    std::string list;
    for (const auto& entry : c.Entries) {
        list += entry + "\n";
    }
    // Passed as a file and not as arguments, so that Python reads the names as UTF-8, one to a
    // line.
    WriteFile(dir / "names.txt", list);
    const auto made = Python(dir.Path(), UNPACK_ARCHIVE_PY,
                             {(dir / "in.zip").string(), (dir / "names.txt").string()});
    ASSERT_EQ(made.Status, 0) << made.Output;

    Text error;
    EXPECT_EQ(ZipHelper::UnpackEntriesFromZipBytesToFolder(ReadBytes(dir / "in.zip"), out, error),
              c.Succeeds);
    if (c.Succeeds) {
        EXPECT_EQ(error, std::nullopt);
    } else if (c.Refused) {
        EXPECT_EQ(error, "Entry '" + std::string(c.Refused) +
                             "' would be unpacked outside the folder '" + out.string() + "'");
    } else {
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->rfind("IOError: ", 0), 0u) << *error;
    }
    for (const auto& file : c.Files) {
        EXPECT_EQ(ReadFile(out / file), "content of " + file) << file;
    }
    // "../escape.txt" and "folder/../../escape.txt" both lead from `out` to this path; the
    // absolute name would lead to the root of the file system, checked next.
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
    EXPECT_FALSE(fs::exists("/escape.txt"));
}

// Folders come from directory entries alone: "a/b/c/" makes all three levels, but
// "folder/file.txt" fails unless the folder exists already. A directory entry is held to the same
// rule as a file, so "../" is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Entries, ZipHelperUnpack,
    testing::Values(
        UnpackCase{
            "DirectoryThenFile", {"folder/", "folder/file.txt"}, false, true, {"folder/file.txt"}},
        UnpackCase{"NestedDirectories",
                   {"a/b/c/", "a/b/c/deep.txt", "top.txt"},
                   false,
                   true,
                   {"a/b/c/deep.txt", "top.txt"}},
        UnpackCase{"FileWithoutItsFolder", {"folder/file.txt"}, false, false, {}},
        UnpackCase{"FileIntoExistingFolder", {"folder/file.txt"}, true, true, {"folder/file.txt"}},
        UnpackCase{"ParentSegment",
                   {"ok.txt", "../escape.txt"},
                   false,
                   false,
                   {"ok.txt"},
                   "../escape.txt"},
        UnpackCase{"ParentSegmentInside",
                   {"folder/", "folder/../../escape.txt"},
                   false,
                   false,
                   {},
                   "folder/../../escape.txt"},
        UnpackCase{"AbsoluteName", {"/escape.txt"}, false, false, {}, "/escape.txt"},
        UnpackCase{"ParentDirectoryEntry", {"../"}, false, false, {}, "../"}),
    [](const testing::TestParamInfo<UnpackCase>& info) { return info.param.Name; });

// ---------------------------------------------------------------------------------------------
// Opening files with retries.

template <typename Open>
std::error_code OpenFailure(Open open) {
    // Turns a thrown filesystem_error into its code for comparison. If nothing is thrown the code
    // is 0, which matches none of the expected errors; exceptions of another type pass through and
    // fail the test.
    try {
        open();
    } catch (const fs::filesystem_error& failure) {
        return failure.code();
    }
    return {};
}

// OpenOrCreate would make the file on the first attempt, so its absence shows that zero tries
// really means none. The result is then null, not an exception.
TEST(ZipHelperTryOpenFile, NoTriesTouchesNothing) {
    TempDir dir;
    EXPECT_EQ(ZipHelper::TryOpenFile(0, 1000, dir / "new.zip", FileMode::OpenOrCreate,
                                     FileAccess::ReadWrite, FileShare::ReadWrite),
              nullptr);
    EXPECT_FALSE(fs::exists(dir / "new.zip"));
}

TEST(ZipHelperTryOpenFile, LastFailureReachesTheCaller) {
    TempDir dir;
    const fs::path file = dir / "pkg.gw";
    WriteFile(file, "x");
    // Three attempts are made, and the caller still gets the system's own code instead of a
    // general "gave up".
    EXPECT_EQ(OpenFailure([&] {
                  ZipHelper::TryOpenFile(3, 1, dir / "missing.gw", FileMode::Open, FileAccess::Read,
                                         FileShare::Read);
              }).value(),
              ENOENT);
    // Linux itself lets a folder be opened for reading, so the helper has to see to it that a
    // folder is refused.
    EXPECT_EQ(OpenFailure([&] {
                  ZipHelper::TryOpenFile(3, 1, dir.Path(), FileMode::Open, FileAccess::Read,
                                         FileShare::Read);
              }).value(),
              EISDIR);

    // A reader that lets others only read keeps writers out, not other readers.
    auto reader =
        ZipHelper::TryOpenFile(1, 0, file, FileMode::Open, FileAccess::Read, FileShare::Read);
    ASSERT_NE(reader, nullptr);
    EXPECT_NE(ZipHelper::TryOpenFile(1, 0, file, FileMode::Open, FileAccess::Read, FileShare::Read),
              nullptr);
    // The writer meets the lock on both attempts. EWOULDBLOCK tells the caller that the file is in
    // use, unlike the codes above, which say that it cannot be opened at all.
    EXPECT_EQ(OpenFailure([&] {
                  ZipHelper::TryOpenFile(2, 1, file, FileMode::Open, FileAccess::ReadWrite,
                                         FileShare::ReadWrite);
              }).value(),
              EWOULDBLOCK);
    // Ends the reader's hold; the same request for write access then succeeds on a single attempt.
    reader.reset();
    EXPECT_NE(ZipHelper::TryOpenFile(1, 0, file, FileMode::Open, FileAccess::ReadWrite,
                                     FileShare::ReadWrite),
              nullptr);
}

// These wait through all five attempts (about four seconds).
struct MissingFileCase {
    const char* Name;
    // A plain function pointer, which lambdas without captures convert to; true means that the
    // call succeeded.
    bool (*Call)(const fs::path& path, Text& error);
};

class ZipHelperMissingFile : public testing::TestWithParam<MissingFileCase> {};

TEST_P(ZipHelperMissingFile, FailsWithTheFileNotFoundDescription) {
    TempDir dir;
    Text error;
    EXPECT_FALSE(GetParam().Call(dir / "missing.gw", error));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->rfind("IOError: ", 0), 0u) << *error;
    EXPECT_NE(error->find("No such file or directory"), std::string::npos) << *error;
    // DeleteEntry must not create the archive it was asked to edit, whereas AddEntry does make a
    // missing one.
    EXPECT_FALSE(fs::exists(dir / "missing.gw"));
}

INSTANTIATE_TEST_SUITE_P(
    PathForms, ZipHelperMissingFile,
    testing::Values(MissingFileCase{"GetEntry",
                                    [](const fs::path& path, Text& error) {
                                        // The entry itself is of no interest here, so the optional
                                        // is reduced to whether there was one, the same kind of
                                        // answer as DeleteEntry gives.
                                        return ZipHelper::GetEntry(path, "data", error).has_value();
                                    }},
                    MissingFileCase{"DeleteEntry",
                                    [](const fs::path& path, Text& error) {
                                        return ZipHelper::DeleteEntry(path, "data", error);
                                    }}),
    [](const testing::TestParamInfo<MissingFileCase>& info) { return info.param.Name; });

}  // namespace
