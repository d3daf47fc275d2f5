// The check of a download against the load: packages of every shape, read whole or while they
// grow, must get the load's verdict, whether the first pass over the arriving bytes stands or the
// file is checked afresh.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "base/Files.h"
#include "content/ContentManager.h"
#include "content/ContentPackage.h"
#include "content/ContentPackageCheck.h"
#include "content/ContentTestSupport.h"
#include "support/TestSupport.h"
#include "zip/ZipHelper.h"

namespace {

// Appends the low `bytes` bytes of the value, lowest byte first, the order ZIP uses for its
// numbers. Put(zip, 0x04034B50, 4) appends 50 4B 03 04, the "PK" mark of a local header. Higher
// bits are dropped, so a two-byte field holds at most 65535.
void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// The name and data go into the archive as they stand. Two entries may share a name, which the
// rows for duplicate "data" entries rely on.
struct Entry {
    std::string Name;
    std::string Data;
    // A CRC other than the data's, written in both headers.
    std::optional<uint32_t> Crc = std::nullopt;
};

// A stored ZIP archive: the entries' data in order, and a directory that lists the entries at
// `listed` (all of them when empty).
std::string StoredZip(const std::vector<Entry>& entries, std::vector<size_t> listed = {}) {
    // An empty list stands for the full directory, so this helper cannot write an archive whose
    // directory lists nothing.
    if (listed.empty())
        for (size_t i = 0; i < entries.size(); ++i)
            listed.push_back(i);
    std::string zip;
    // Both are indexed by the entry's position in `entries`, not by its place in the directory, so
    // a directory that lists just entry 1 still finds that entry's own offset and CRC.
    std::vector<uint32_t> offsets, crcs;
    for (const Entry& e : entries) {
        const uint32_t crc = e.Crc.value_or(static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.Data.data()), e.Data.size())));
        offsets.push_back(static_cast<uint32_t>(zip.size()));
        crcs.push_back(crc);
        Put(zip, 0x04034B50, 4);
        // Version needed 20, no flags, method 0 (stored), time 0 and date 0x21. The date packs day
        // 1, month 1 << 5 and year 0, which is 1 January 1980.
        for (uint32_t v : {20u, 0u, 0u, 0u, 0x21u})
            Put(zip, v, 2);
        Put(zip, crc, 4);
        // The compressed and the plain size are equal because the data is stored.
        Put(zip, static_cast<uint32_t>(e.Data.size()), 4);
        Put(zip, static_cast<uint32_t>(e.Data.size()), 4);
        Put(zip, static_cast<uint32_t>(e.Name.size()), 2);
        Put(zip, 0, 2);
        zip += e.Name + e.Data;
    }
    const auto directory = static_cast<uint32_t>(zip.size());
    // An entry that is not listed keeps its local header and data in the file. With listed = {1},
    // a reader going front to back meets entry 0 first, while the directory leads to entry 1.
    for (size_t i : listed) {
        const Entry& e = entries[i];
        Put(zip, 0x02014B50, 4);
        for (uint32_t v : {20u, 20u, 0u, 0u, 0u, 0x21u})
            Put(zip, v, 2);
        Put(zip, crcs[i], 4);
        Put(zip, static_cast<uint32_t>(e.Data.size()), 4);
        Put(zip, static_cast<uint32_t>(e.Data.size()), 4);
        Put(zip, static_cast<uint32_t>(e.Name.size()), 2);
        // Lengths of the extra field and the comment, the disk number and the internal attributes,
        // all zero; the four bytes after them are the external attributes.
        for (uint32_t v : {0u, 0u, 0u, 0u})
            Put(zip, v, 2);
        Put(zip, 0, 4);
        Put(zip, offsets[i], 4);
        zip += e.Name;
    }
    // Taken before the end record is written, so the size covers the directory's headers and names
    // alone.
    const auto directorySize = static_cast<uint32_t>(zip.size()) - directory;
    Put(zip, 0x06054B50, 4);
    Put(zip, 0, 2);
    Put(zip, 0, 2);
    // The count is written twice, for this disk and for the whole archive, which are the same in
    // an archive on one disk.
    Put(zip, static_cast<uint32_t>(listed.size()), 2);
    Put(zip, static_cast<uint32_t>(listed.size()), 2);
    Put(zip, directorySize, 4);
    Put(zip, directory, 4);
    Put(zip, 0, 2);
    return zip;
}

std::string Message(const std::string& title) {
    GW::Proto::Gloamwick message;
    message.add_stories()->set_title(title);
    return message.SerializeAsString();
}

const std::string GOOD = Message("The Red Room");
// A title that is not UTF-8, which the decoder refuses.
const std::string BAD = [] {
    std::string bytes = Message("The Red Room");
    // The title is the last thing in the message, so this overwrites the second "o" of "Room". The
    // length stays right and the text alone is broken, as 0xFF occurs in no UTF-8 text.
    bytes[bytes.size() - 2] = '\xFF';
    return bytes;
}();

struct Row {
    const char* name;
    std::string package;
    bool accepted;
    // Limits the size of the package file as well as the entry read from it. The row with 100 is
    // refused for the file's size: the headers and names of one stored "data" entry already take
    // 30 + 4 + 46 + 4 + 22 = 106 bytes.
    uint64_t maxBytes = UINT64_MAX;
};

const Row Data[] = {
    {"DeflatedPackage", GW::Test::MakeZip({{"data", GOOD}}), true},
    {"DeflatedBadMessage", GW::Test::MakeZip({{"data", BAD}}), false},
    {"StoredPackage", StoredZip({{"data", GOOD}}), true},
    {"StoredBadMessage", StoredZip({{"data", BAD}}), false},
    {"StoredAfterAnotherEntry", StoredZip({{"readme", "x"}, {"data", GOOD}}), true},
    {"NameInOtherCase", StoredZip({{"DATA", GOOD}}), true},
    {"WrongCrc", StoredZip({{"data", GOOD, 1234}}), false},
    {"DirectoryPlacesDataOnAnotherEntry",
     StoredZip({{"data", GOOD}, {"data", BAD}}, std::vector<size_t>{1}), false},
    {"DirectoryPlacesDataOnAGoodEntryAfterABadOne",
     StoredZip({{"data", BAD}, {"data", GOOD}}, std::vector<size_t>{1}), true},
    {"TwoDataEntries", StoredZip({{"data", GOOD}, {"data", GOOD}}), false},
    {"NoDataEntry", StoredZip({{"other", GOOD}}), false},
    {"EntryOverTheLimit", StoredZip({{"data", GOOD}}), false, 100},
    {"NoArchive", GOOD, false},
    {"EmptyMessage", StoredZip({{"data", ""}}), true},
    {"LargeStoredText",
     StoredZip(
         {{"data", Message(std::string(300000, 'a') + "\xC3\xA9" + std::string(70000, 'b'))}}),
     true},
    {"LargeDeflatedText",
     GW::Test::MakeZip({{"data", Message(std::string(300000, 'a') + "\xC3\xA9")}}), true},
};

// The load's own verdict on the file's bytes.
bool Loads(const std::filesystem::path& path, uint64_t maxBytes) {
    auto bytes = Base::ReadWholeFileBytes(path);
    // A file that cannot be read, is empty or is over the limit is refused before the archive is
    // opened.
    if (!bytes || bytes.Value().empty() || bytes.Value().size() > maxBytes)
        return false;
    Vantik::Zip::ZipHelper::Text error;
    auto entry = Vantik::Zip::ZipHelper::GetEntryFromBytes(bytes.Value(), std::string("data"),
                                                           error, maxBytes);
    return entry && GW::ContentPackage::Decode(std::move(*entry));
}

class ContentPackageCheckTest : public ::testing::TestWithParam<Row> {};

TEST_P(ContentPackageCheckTest, GivesTheVerdictOfTheLoad) {
    GW::Test::TempDir dir;
    const auto path = dir / "content.gw.download";
    GW::Test::WriteFile(path, GetParam().package);
    const uint64_t maxBytes = GetParam().maxBytes;
    // Holds the row to the load first, so that a wrong expectation in the table stops here and is
    // not mistaken for a fault of the check.
    ASSERT_EQ(Loads(path, maxBytes), GetParam().accepted);
    EXPECT_EQ(static_cast<bool>(GW::ContentManager::CheckPackageFile(path.string(), maxBytes)),
              GetParam().accepted);

    // The whole file counts as arrived and the body as ended, so the first pass can run on this
    // thread with no writer beside it.
    std::atomic<uint64_t> arrived{GetParam().package.size()};
    std::atomic<bool> ended{true}, stop{false};
    auto early = GW::ContentPackageCheck::CheckEarly(path.string(), arrived, ended, stop);
    // The rows compare the final verdict alone; whether the first pass was usable may differ from
    // row to row.
    EXPECT_EQ(static_cast<bool>(GW::ContentPackageCheck::Judge(early, path.string(), maxBytes)),
              GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Packages, ContentPackageCheckTest, ::testing::ValuesIn(Data),
                         [](const auto& info) { return std::string(info.param.name); });

// The first pass reads the package while a writer still adds to it, and its verdict is the one
// that stands; a package whose first header lies (a resumed or foreign body) is checked afresh.
TEST(ContentPackageCheckGrowingTest, ChecksTheFileWhileItArrives) {
    GW::Test::TempDir dir;
    const auto path = dir / "content.gw.download";
    // A little over 1 MiB, so it arrives in 257 pieces of at most 4096 bytes. The three-byte euro
    // sign closes the long title.
    const std::string package =
        StoredZip({{"data", Message(std::string(1 << 20, 'q') + "\xE2\x82\xAC")}});
    GW::ContentPackageCheck check;
    check.BodyStarted(path.string(), package.size());
    {
        std::ofstream out(path, std::ios::binary);
        for (size_t at = 0; at < package.size(); at += 4096) {
            const size_t piece = std::min<size_t>(4096, package.size() - at);
            out.write(package.data() + at, static_cast<std::streamsize>(piece));
            // The bytes must reach the file before they are reported as arrived; otherwise the
            // reader could be told of bytes that are still in the stream's buffer.
            out.flush();
            check.BodyArrived(piece);
        }
    }
    check.BodyEnded();
    EXPECT_TRUE(check.Check(path.string(), UINT64_MAX));

    // Check gives the same answer when it falls back to a fresh read, so the first pass is run
    // once more by itself to show that its own verdict is usable.
    std::atomic<uint64_t> arrived{package.size()};
    std::atomic<bool> ended{true}, stop{false};
    auto early = GW::ContentPackageCheck::CheckEarly(path.string(), arrived, ended, stop);
    EXPECT_TRUE(early.Usable);
    EXPECT_TRUE(early.Verdict);
}

TEST(ContentPackageCheckGrowingTest, StopsWhenTheDownloadGoes) {
    GW::Test::TempDir dir;
    const auto path = dir / "content.gw.download";
    // Twenty bytes end inside the first local header, which takes 30 before the name, so the check
    // cannot get past it.
    GW::Test::WriteFile(path, StoredZip({{"data", GOOD}}).substr(0, 20));
    auto check = std::make_unique<GW::ContentPackageCheck>();
    check->BodyStarted(path.string(), 1000);
    check->BodyArrived(20);
    // The body never ends; the check must not wait for it when its download goes.
    check.reset();
    // Getting here is the result: a destructor that waited for the other 980 bytes would hang the
    // test.
    SUCCEED();
}

}  // namespace
