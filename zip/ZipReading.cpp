// [Reading] of the ZIP helper: one entry, from bytes, an open archive or a file; enumerating.

#include "zip/ZipFileAccess.h"
#include "zip/ZipInternal.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace Vantik::Zip {

using namespace Internal;

namespace Internal {

namespace {

// A plain Deflate entry inflated in one call from its compressed bytes, its CRC checked; false
// when it is not such an entry or anything is amiss. libzip's own reader feeds zlib a few
// kilobytes at a time, which makes a large package take a fifth longer; whatever this path
// declines goes that way, which then also words the error.
bool InflateWhole(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat, Bytes& result) {
    // libzip sets a bit in valid for each field it has filled. The tests here and below read these
    // four, so an entry lacking one of them is left to the slower path.
    constexpr zip_uint64_t NEEDED =
        ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    // zlib counts its input and output in 32-bit fields, so a larger size would be cut short by
    // the casts to uInt below. The caller has already sized result to the entry's recorded size.
    if ((stat.valid & NEEDED) != NEEDED || stat.comp_method != ZIP_CM_DEFLATE ||
        stat.encryption_method != ZIP_EM_NONE || stat.comp_size > UINT32_MAX ||
        result.size() > UINT32_MAX)
        return false;
    // With ZIP_FL_COMPRESSED libzip hands out the entry's bytes as stored, without inflating them
    // or checking their CRC; both are done here.
    EntryFile file(zip_fopen_index(archive, index, ZIP_FL_COMPRESSED));
    if (!file) {
        // Declining is not a failure, so the error is not left on the archive for the caller,
        // which goes on to OpenEntry.
        zip_error_clear(archive);
        return false;
    }
    // One byte more than recorded is asked for, so that surplus data shows up in the count: for a
    // comp_size of 100 the read asks for 101 and must get exactly 100. The plain new[] also spares
    // zeroing a buffer that is about to be overwritten.
    std::unique_ptr<std::uint8_t[]> compressed(new std::uint8_t[stat.comp_size + 1]);
    const zip_int64_t read = zip_fread(file.get(), compressed.get(), stat.comp_size + 1);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.comp_size)
        return false;
    z_stream stream{};
    // Negative window bits select raw Deflate: a ZIP entry carries no zlib header or checksum
    // trailer, and inflate would reject the data if it expected them.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = compressed.get();
    stream.avail_in = static_cast<uInt>(stat.comp_size);
    stream.next_out = result.data();
    stream.avail_out = static_cast<uInt>(result.size());
    // Z_FINISH suits a single call, as the whole input and room for the whole output are present.
    // The stream must end with both used up: if 1000 bytes are recorded but the stream yields 990,
    // avail_out stays at 10 and the entry is declined.
    const int status = inflate(&stream, Z_FINISH);
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0 && stream.avail_out == 0;
    // Every path after a successful inflateInit2 passes here, which frees zlib's internal state; a
    // return added in between would leak it.
    inflateEnd(&stream);
    // Raw inflate verifies no checksum itself, so the recorded CRC is compared over the finished
    // output.
    return whole && crc32_z(0, result.data(), result.size()) == stat.crc;
}

}  // namespace

// Finds an entry and judges it by its directory record before any of its data is read, so that
// ReadEntry and EntryStream::Open apply the same rules. The failures made with an empty kind
// matter to GetEntry on an open archive: it returns those as message text and throws the ones that
// have a kind.
Result<VettedEntry> VetEntry(zip_t* archive, zip_uint64_t archiveBytes, const std::string& name,
                             const std::string& archiveSuffix, std::uint64_t maxBytes) {
    // The match ignores case, so "README.txt" finds "readme.TXT", and two entries that differ
    // merely in case count as duplicates below.
    const auto index = FindEntry(archive, name);
    if (!index) {
        return Failure("", "Entry '" + name + "' not found inside zip archive" + archiveSuffix);
    }
    // Readers disagree on which of two such entries counts (Python's zipfile takes the last), so
    // a reviewer's tool could show other content than the app reads: neither is read.
    if (HasSecondEntry(archive, *index, name)) {
        return Failure(
            "", "Entry '" + name + "' appears more than once inside zip archive" + archiveSuffix);
    }
    auto stored = StoredName(archive, *index);
    if (!stored) {
        return stored.Error();
    }
    // A directory gets here when it is asked for with its slash: "docs/" matches the stored
    // "docs/", while "docs" has already failed as not found.
    if (IsDirectoryName(stored.Value())) {
        return Failure("", "Entry '" + name + "' isnot a file inside zip archive" + archiveSuffix);
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, *index, 0, &stat) < 0) {
        return ZipFailure(archive);
    }
    // The size is needed further on: ReadEntry allocates by it, and both readers use it to tell
    // where the data must end.
    if ((stat.valid & ZIP_STAT_SIZE) == 0) {
        return ZipFailure("Entry '" + name + "' records no size");
    }
    // This cap holds whatever the caller passes as maxBytes, and it comes first, so a generous
    // limit cannot lift it.
    if (stat.size > ZipHelper::MAX_ENTRY_BYTES) {
        return ZipFailure("Entry '" + name + "' is too large to read (" +
                          std::to_string(stat.size) + " bytes)");
    }
    // A size equal to the limit still passes; one byte more is refused.
    if (stat.size > maxBytes) {
        return ZipFailure("Entry '" + name + "' declares " + std::to_string(stat.size) +
                          " bytes, more than the " + std::to_string(maxBytes) +
                          " bytes allowed here");
    }
    // A few bytes of directory must not make the reader allocate gigabytes: neither by a large
    // size nor by a compressed size the archive cannot hold. (An entry added but not yet
    // committed has no compressed size.)
    if ((stat.valid & ZIP_STAT_COMP_SIZE) != 0 && stat.comp_size > archiveBytes) {
        return ZipFailure("Entry '" + name + "' declares " + std::to_string(stat.comp_size) +
                          " compressed bytes in an archive of " + std::to_string(archiveBytes) +
                          " bytes");
    }
    // The division comes first so that the product cannot wrap around. Where comp_size * RATIO
    // would not fit in 64 bits, no recorded size could exceed it, so skipping the test loses
    // nothing. A comp_size of 0 lets through a size of 0 and nothing larger.
    constexpr zip_uint64_t RATIO = ZipHelper::MAX_DEFLATE_RATIO;
    if ((stat.valid & ZIP_STAT_COMP_SIZE) != 0 &&
        stat.comp_size <= std::numeric_limits<zip_uint64_t>::max() / RATIO &&
        stat.size > stat.comp_size * RATIO) {
        return ZipFailure("Entry '" + name + "' declares " + std::to_string(stat.size) +
                          " bytes from " + std::to_string(stat.comp_size) +
                          " compressed bytes, more than Deflate can expand them to");
    }
    return VettedEntry{*index, stat};
}

// Vets the entry, tries the one-call inflate and otherwise reads through libzip. Either way the
// result is returned when exactly the recorded number of bytes came out, not with a part of them.
Result<Bytes> ReadEntry(zip_t* archive, zip_uint64_t archiveBytes, const std::string& name,
                        const std::string& archiveSuffix, std::uint64_t maxBytes) {
    auto vetted = VetEntry(archive, archiveBytes, name, archiveSuffix, maxBytes);
    if (!vetted) {
        return vetted.Error();
    }
    const zip_uint64_t index = vetted.Value().Index;
    const zip_stat_t& stat = vetted.Value().Stat;
    // The full size is allocated before any data is seen, which is acceptable because VetEntry has
    // bounded it by both limits and by the compressed size.
    Bytes result(static_cast<size_t>(stat.size));
    // A declined attempt may have written part of result. That does no harm, as the loop below
    // starts again at 0 and success requires each byte to be overwritten.
    if (InflateWhole(archive, index, stat, result)) {
        return result;
    }
    auto file = OpenEntry(archive, index);
    if (!file) {
        return file.Error();
    }
    // Straight into the result, in as few reads as the library needs; then one more read must
    // find the end.
    size_t filled = 0;
    // A read may deliver fewer bytes than asked for, so filled moves by the actual count and the
    // next request shrinks to what is missing.
    while (filled < result.size()) {
        auto count = ReadInto(file.Value().get(), result.data() + filled, result.size() - filled);
        if (!count) {
            return count.Error();
        }
        // The data ended early. Leaving the loop with filled short skips the probe for the end and
        // leads to the "less data" failure.
        if (count.Value() == 0) {
            break;
        }
        filled += count.Value();
    }
    // An empty entry skips the loop and still comes here. libzip compares the CRC on reaching the
    // end of the data, so this extra read also brings out a mismatch that the reads before it did
    // not report.
    if (filled == result.size()) {
        std::uint8_t beyond;
        auto count = ReadInto(file.Value().get(), &beyond, 1);
        if (!count) {
            return count.Error();
        }
        if (count.Value() != 0) {
            return ZipFailure("Entry '" + name + "' holds more data than its recorded size");
        }
    }
    // Returning the array with a zero-filled tail would pass damage off as content.
    if (filled != result.size()) {
        return ZipFailure("Entry '" + name + "' holds less data than its recorded size");
    }
    return result;
}

// The leading space lets callers append the result straight to "inside zip archive": "a.zip" gives
// " 'a.zip'", and a missing name gives " ''".
std::string LongSuffix(const Text& zipFileName) {
    return " '" + zipFileName.value_or("") + "'";
}

// Opens the bytes once and calls visit for the entries in directory order. The archive handle is
// valid during the visit and must not be kept, because the archive goes away when this function
// returns.
Status ForEachEntry(ByteView zipFileBytes,
                    const std::function<Status(zip_t*, zip_uint64_t, const std::string&)>& visit) {
    auto zipFile = ZipFileAccess::OpenBytes(zipFileBytes);
    if (!zipFile) {
        return zipFile.Error();
    }
    zip_t* archive = ZipFileAccess::Archive(*zipFile.Value());
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        auto name = StoredName(archive, index);
        if (!name) {
            return name.Error();
        }
        // The first failing visit ends the walk, and its status is passed on unchanged; later
        // entries are not looked at.
        if (auto visited = visit(archive, index, name.Value()); !visited) {
            return visited;
        }
    }
    return DONE;
}

}  // namespace Internal

std::optional<Bytes> ZipHelper::GetEntryFromBytes(ByteView zipFileBytes, const Text& entryName,
                                                  Text& error, std::uint64_t maxEntryBytes) {
    return GetEntryFromBytes(zipFileBytes, 0, entryName, error, maxEntryBytes);
}

std::optional<Bytes> ZipHelper::GetEntryFromBytes(ByteView zipFileBytes, std::int32_t offset,
                                                  const Text& entryName, Text& error,
                                                  std::uint64_t maxEntryBytes) {
    return Reported(error, [&]() -> Result<Bytes> {
        const std::string name = CleanName(entryName);
        // An offset equal to the size is allowed and leaves an empty view for OpenBytes to judge.
        // With 100 bytes, 0 to 100 pass while -1 and 101 fail. subspan below needs this check,
        // since it makes none of its own.
        if (offset < 0 || static_cast<size_t>(offset) > zipFileBytes.size()) {
            return Failure("ArgumentOutOfRange",
                           "Offset " + std::to_string(offset) + " lies outside the " +
                               std::to_string(zipFileBytes.size()) + " bytes");
        }
        auto zipFile = ZipFileAccess::OpenBytes(zipFileBytes.subspan(static_cast<size_t>(offset)));
        if (!zipFile) {
            return zipFile.Error();
        }
        // The archive lives until this lambda ends, and ReadEntry returns bytes of its own, so
        // nothing in the result refers to it.
        return ReadEntry(ZipFileAccess::Archive(*zipFile.Value()),
                         ZipFileAccess::Size(*zipFile.Value()), name, "", maxEntryBytes);
    });
}

// File reads from Archive. Members are destroyed in reverse order, so File closes while its
// archive still exists; keep File declared after Archive.
struct ZipHelper::EntryStream::State {
    std::unique_ptr<ZipFile> Archive;
    EntryFile File;
    std::string Name;
    std::uint64_t Size = 0;
    // Counts the recorded bytes not yet handed out: it starts at Size and falls to 0, at which
    // point Read switches to looking for the end.
    std::uint64_t Left = 0;
    // Empty when the stored bytes could not be located; reading through File works all the same.
    std::optional<Placement> Place;
};

namespace {

// The stored bytes of an entry begin where libzip starts to read them: one raw byte read, the
// archive's file stands just past it.
std::optional<ZipHelper::EntryStream::Placement> PlaceEntry(const ZipHelper::ZipFile& zipFile,
                                                            zip_uint64_t index,
                                                            const zip_stat_t& stat) {
    constexpr zip_uint64_t NEEDED = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                    ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    // An entry without stored bytes has no first byte to read, so the method below would find
    // nothing. An encrypted entry is left out as well, since Placement has no field to say so.
    if ((stat.valid & NEEDED) != NEEDED || stat.encryption_method != ZIP_EM_NONE ||
        stat.comp_size == 0) {
        return std::nullopt;
    }
    zip_t* archive = ZipFileAccess::Archive(zipFile);
    // A handle apart from the one Open keeps for reading, closed again on return. The raw form is
    // needed because a decompressing read could take in more than one stored byte to produce its
    // first output byte.
    EntryFile raw(zip_fopen_index(archive, index, ZIP_FL_COMPRESSED));
    std::uint8_t first;
    if (!raw || zip_fread(raw.get(), &first, 1) != 1) {
        zip_error_clear(archive);
        return std::nullopt;
    }
    // This relies on the source callbacks moving their position by just the bytes they deliver.
    // For data starting at 62, reading one byte leaves the position at 63, and after - 1 gives 62.
    const zip_int64_t after = zip_source_tell(ZipFileAccess::Source(zipFile));
    // Covers a failed tell, which is -1, and keeps the subtraction below from wrapping around as
    // an unsigned number.
    if (after < 1) {
        return std::nullopt;
    }
    return ZipHelper::EntryStream::Placement{static_cast<std::uint64_t>(after - 1), stat.comp_size,
                                             stat.size, stat.crc, stat.comp_method};
}

}  // namespace

ZipHelper::EntryStream::EntryStream(std::unique_ptr<State> state) : m_state(std::move(state)) {}

// Defined here because State is complete in this file; destroying a unique_ptr to an incomplete
// type does not compile.
ZipHelper::EntryStream::~EntryStream() = default;

// Prepares an entry for reading in pieces, with the checks of the whole read but without holding
// its content in memory. Returns null on failure.
std::unique_ptr<ZipHelper::EntryStream> ZipHelper::EntryStream::Open(
    const std::filesystem::path& path, const Text& entryName, Text& error,
    std::uint64_t maxEntryBytes) {
    auto opened = Reported(error, [&]() -> Result<std::unique_ptr<State>> {
        auto state = std::make_unique<State>();
        state->Name = CleanName(entryName);
        auto stream = OpenFileOnce(path, FileMode::Open, FileAccess::Read, FileShare::Read);
        if (!stream) {
            return stream.Error();
        }
        auto zipFile = ZipFileAccess::Open(std::move(stream.Value()));
        if (!zipFile) {
            return zipFile.Error();
        }
        // The state takes over the archive before any handle is drawn from it. Otherwise the
        // archive would close at the end of the lambda, while File still needed it.
        state->Archive = std::move(zipFile.Value());
        zip_t* archive = ZipFileAccess::Archive(*state->Archive);
        auto vetted =
            VetEntry(archive, ZipFileAccess::Size(*state->Archive), state->Name, "", maxEntryBytes);
        if (!vetted) {
            return vetted.Error();
        }
        auto file = OpenEntry(archive, vetted.Value().Index);
        if (!file) {
            return file.Error();
        }
        state->File = std::move(file.Value());
        state->Size = state->Left = vetted.Value().Stat.size;
        // Done last and without an error check: an entry that cannot be placed is still a readable
        // stream.
        state->Place = PlaceEntry(*state->Archive, vetted.Value().Index, vetted.Value().Stat);
        return state;
    });
    if (!opened) {
        return nullptr;
    }
    return std::unique_ptr<EntryStream>(new EntryStream(std::move(*opened)));
}

// The recorded uncompressed size, which stays the same while Read moves on.
std::uint64_t ZipHelper::EntryStream::Size() const {
    return m_state->Size;
}

std::optional<ZipHelper::EntryStream::Placement> ZipHelper::EntryStream::Place() const {
    return m_state->Place;
}

// Returns how many bytes were stored in data, possibly fewer than size. With 10 bytes recorded and
// a buffer of 4, full reads give 4, 4, 2 and then 0. Callers should go on until that 0, because
// the call that returns it is the one that checks the end of the data. A size of 0 also gives 0,
// while data may still be left.
std::optional<size_t> ZipHelper::EntryStream::Read(std::uint8_t* data, size_t size, Text& error) {
    return Reported(error, [&]() -> Result<size_t> {
        State& s = *m_state;
        if (s.Left == 0) {
            // One more read must find the end, as the whole read's does.
            std::uint8_t beyond;
            auto count = ReadInto(s.File.get(), &beyond, 1);
            if (!count) {
                return count.Error();
            }
            if (count.Value() != 0) {
                return ZipFailure("Entry '" + s.Name + "' holds more data than its recorded size");
            }
            return size_t{0};
        }
        // The minimum is taken in 64 bits and is at most size, so the cast loses nothing. It also
        // keeps Left from going below zero.
        const size_t wanted = static_cast<size_t>(std::min<std::uint64_t>(size, s.Left));
        auto count = ReadInto(s.File.get(), data, wanted);
        if (!count) {
            return count.Error();
        }
        // Nothing read although bytes are still owed means the data is short; a request for 0
        // bytes is exempt.
        if (count.Value() == 0 && wanted > 0) {
            return ZipFailure("Entry '" + s.Name + "' holds less data than its recorded size");
        }
        s.Left -= count.Value();
        return count.Value();
    });
}

// A failed read gives no text, whereas an empty entry gives an empty text. Bytes that are not
// valid UTF-8 are replaced, so use the Bytes form for binary content.
Text ZipHelper::GetEntryFromBytesAsString(ByteView zipFileBytes, const Text& entryName,
                                          Text& error) {
    return ToText(GetEntryFromBytes(zipFileBytes, entryName, error));
}

Text ZipHelper::GetEntryFromBytesAsString(ByteView zipFileBytes, std::int32_t offset,
                                          const Text& entryName, Text& error) {
    return ToText(GetEntryFromBytes(zipFileBytes, offset, entryName, error));
}

std::optional<Bytes> ZipHelper::GetEntryZipFile(ZipFile& zipFile, const Text& entryName,
                                                Text& error) {
    return Reported(error, [&]() -> Result<Bytes> {
        const std::string name = CleanName(entryName);
        auto archive = ZipFileAccess::Handle(zipFile);
        if (!archive) {
            return archive.Error();
        }
        return ReadEntry(archive.Value(), ZipFileAccess::Size(zipFile), name, "");
    });
}

Text ZipHelper::GetEntryZipFileAsString(ZipFile& zipFile, const Text& entryName, Text& error) {
    return ToText(GetEntryZipFile(zipFile, entryName, error));
}

// Unlike the other forms this one passes the entry name on as given, without CleanName, so
// "/a.txt" keeps its slash when it is compared with the stored names.
std::optional<Bytes> ZipHelper::GetEntry(ZipFile& zipFile, const Text& zipFileName,
                                         const Text& entryName, Text& error) {
    // This form reports only the fixed messages; the library's failures reach the caller.
    SetZipDefaultEncoding();
    // Reported is not used here, so a message from an earlier call has to be cleared by hand.
    error.reset();
    auto result = ReadEntry(zipFile.Handle(), ZipFileAccess::Size(zipFile), entryName.value_or(""),
                            LongSuffix(zipFileName));
    if (result) {
        return std::move(result.Value());
    }
    // A kind marks a failure that is thrown; an empty kind marks one of VetEntry's fixed messages,
    // such as a missing or repeated entry, which is returned as text.
    if (!result.Error().Kind.empty()) {
        Throw(result.Error());
    }
    error = result.Error().Message;
    return std::nullopt;
}

Text ZipHelper::GetEntryAsString(ZipFile& zipFile, const Text& zipFileName, const Text& entryName,
                                 Text& error) {
    return ToText(GetEntry(zipFile, zipFileName, entryName, error));
}

// Opens the archive for this one read and closes it again. The path goes into the suffix, so a
// missing entry is reported together with its archive.
std::optional<Bytes> ZipHelper::GetEntry(const std::filesystem::path& path, const Text& entryName,
                                         Text& error) {
    return Reported(error, [&]() -> Result<Bytes> {
        const std::string name = CleanName(entryName);
        auto stream = TryOpen(PATH_TRIES, PATH_RETRY_MS, path, FileMode::Open, FileAccess::Read,
                              FileShare::Read);
        if (!stream) {
            return stream.Error();
        }
        auto zipFile = ZipFileAccess::Open(std::move(stream.Value()));
        if (!zipFile) {
            return zipFile.Error();
        }
        return ReadEntry(ZipFileAccess::Archive(*zipFile.Value()),
                         ZipFileAccess::Size(*zipFile.Value()), name, LongSuffix(path.string()));
    });
}

Text ZipHelper::GetEntryAsString(const std::filesystem::path& path, const Text& entryName,
                                 Text& error) {
    return ToText(GetEntry(path, entryName, error));
}

// Returns true when the walk reached the end. With an empty callback the names are still read one
// by one, so a name that cannot be read makes the call fail even then.
bool ZipHelper::EnumEntriesFromZipBytes(ByteView zipFileBytes, Text& error,
                                        const EntryCallback& callback) {
    return Reported(error,
                    [&]() -> Status {
                        return ForEachEntry(zipFileBytes,
                                            [&](zip_t*, zip_uint64_t, const std::string& name) {
                                                // A callback's own failure is reported as it is
                                                // thrown (by the boundary).
                                                if (callback) {
                                                    callback(name);
                                                }
                                                return Status(DONE);
                                            });
                    })
        .has_value();
}

}  // namespace Vantik::Zip
