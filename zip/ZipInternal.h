#pragma once

// What the parts of the ZIP helper share; nothing outside zip/ includes this.
//
// [Failures]        failures as values inside the helper; the one boundary that reports them
//                   (ZipFailures.cpp)
// [Shared rules]    name encoding, name cleaning, lookup, reading an entry's data (ZipShared.cpp)
// [Data sources]    an open file and an input stream as libzip sources (ZipSources.cpp)
// [Types]           FileStream, ZipFile, StaticDataSourceHelper; opening files (ZipFile.cpp)
// [Reading]         one entry, from bytes, an open archive or a file; enumerating (ZipReading.cpp)
// [Writing]         create, add, delete; unpacking (ZipWriting.cpp)

#include <zip.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "base/Result.h"
#include "zip/ZipHelper.h"

namespace Vantik::Zip::Internal {

namespace fs = std::filesystem;
using Bytes = ZipHelper::Bytes;
using ByteView = ZipHelper::ByteView;
using Text = ZipHelper::Text;
using Base::DONE;
using Base::Failure;
using Base::Result;
using Base::Status;

// ---------------------------------------------------------------------------------------------
// [Failures]

inline Failure FileFailure(const char* what, const fs::path& path, int code) {
    return Failure::OfFile(what, path, code);
}
inline Failure FileFailure(const fs::filesystem_error& error) {
    return Failure::OfFile(error);
}
Failure ZipFailure(std::string message, int code = ZIP_ER_OK);
Failure ZipFailure(zip_error_t* error);
Failure ZipFailure(zip_t* archive);
std::string ZipErrorText(int code);

// The forms that let failures through throw them as the caller knows them.
[[noreturn]] void Throw(const Failure& failure);

template <class T>
T OrThrow(Result<T> result) {
    if (!result) {
        Throw(result.Error());
    }
    return std::move(result.Value());
}

// What escapes as an exception (an allocation, a caller's callback), as one line: its kind and
// its message.
std::string Describe(const std::exception& failure);

// ---------------------------------------------------------------------------------------------
// [Shared rules]

// The ZIP date field counts from 1980, so the fixed 1970 stamp is stored as its earliest value.
constexpr zip_uint16_t FIXED_DOS_TIME = 0x0000;
constexpr zip_uint16_t FIXED_DOS_DATE = 0x0021;
constexpr size_t COPY_BUFFER_SIZE = 4096;
constexpr int PATH_TRIES = 5;
constexpr int PATH_RETRY_MS = 1000;

// libzip has no process-wide code page; the encoding is chosen per call by these flags.
inline std::atomic<zip_flags_t> g_nameReadFlags{ZIP_FL_ENC_GUESS};
inline std::atomic<zip_flags_t> g_nameWriteFlags{ZIP_FL_ENC_GUESS};

bool IsRetryable(const std::error_code& code);
std::string CleanName(const Text& name);
bool IsDirectoryName(std::string_view name);
Text ToText(const std::optional<Bytes>& bytes);
Result<std::string> StoredName(zip_t* archive, zip_uint64_t index);
std::optional<zip_uint64_t> FindEntry(zip_t* archive, std::string_view name);
// Whether an entry after `first` has the same name without regard to case.
bool HasSecondEntry(zip_t* archive, zip_uint64_t first, std::string_view name);

struct EntryFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryFile = std::unique_ptr<zip_file_t, EntryFileCloser>;

Result<EntryFile> OpenEntry(zip_t* archive, zip_uint64_t index);
Result<size_t> ReadInto(zip_file_t* file, std::uint8_t* data, size_t size);
Result<size_t> ReadPiece(zip_file_t* file, std::array<std::uint8_t, COPY_BUFFER_SIZE>& buffer);

// ---------------------------------------------------------------------------------------------
// [Data sources]

// An archive on an open file. libzip writes the new archive into a temporary file beside it,
// which is synced and renamed over the archive when libzip commits: until then the original
// stays whole and readable, and a commit that fails (full disk, file size limit) leaves it so.
struct FileSource {
    ZipHelper::FileStream* Stream;
    zip_uint64_t ReadOffset = 0;
    zip_error_t Error;
    // The archive being written, or -1.
    int TempFd = -1;
    std::string TempPath;
};

zip_int64_t FileSourceCallback(void* userdata, void* data, zip_uint64_t length,
                               zip_source_cmd_t command);

// A new entry's content, read from the stream of a StaticDataSourceHelper.
struct StreamSource {
    std::istream* Stream;
    zip_error_t Error;
};

zip_int64_t StreamSourceCallback(void* userdata, void* data, zip_uint64_t length,
                                 zip_source_cmd_t command);

// A read-only, seekable stream over bytes it does not copy.
class MemoryBuffer : public std::streambuf {
public:
    explicit MemoryBuffer(ByteView bytes);

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
};

// ---------------------------------------------------------------------------------------------
// [Types]

using FileStreamPtr = std::unique_ptr<ZipHelper::FileStream>;

Result<FileStreamPtr> OpenFileOnce(const fs::path& path, ZipHelper::FileMode mode,
                                   ZipHelper::FileAccess access, ZipHelper::FileShare share);
// Null, untouched, when numTries is below 1.
Result<FileStreamPtr> TryOpen(std::int32_t numTries, std::int32_t sleepTime, const fs::path& path,
                              ZipHelper::FileMode fileMode, ZipHelper::FileAccess fileAccess,
                              ZipHelper::FileShare fileShare);
Failure NamelessEntry();
// The archive file opened for an edit. Only a file that is missing, empty or no archive at all
// gets a new, empty archive, which replaces it on the first commit; a locked or damaged archive
// is a failure and stays as it is.
Result<std::unique_ptr<ZipHelper::ZipFile>> OpenOrStartArchive(const fs::path& path);

// ---------------------------------------------------------------------------------------------
// [Reading]

// An entry that passed the lookup, the two fixed messages and the size checks of a read.
struct VettedEntry {
    zip_uint64_t Index;
    zip_stat_t Stat;
};
Result<VettedEntry> VetEntry(zip_t* archive, zip_uint64_t archiveBytes, const std::string& name,
                             const std::string& archiveSuffix, std::uint64_t maxBytes);
// The core of every read: lookup, the two fixed messages, the size checks, then the whole entry
// in one array of its recorded size. `archiveSuffix` is empty for the short messages.
Result<Bytes> ReadEntry(zip_t* archive, zip_uint64_t archiveBytes, const std::string& name,
                        const std::string& archiveSuffix,
                        std::uint64_t maxBytes = ZipHelper::MAX_ENTRY_BYTES);
std::string LongSuffix(const Text& zipFileName);
// Calls visit(archive, index, stored name) for every entry of an archive held in memory, in
// central-directory order and with the name uncleaned; stops at the first failure.
Status ForEachEntry(ByteView zipFileBytes,
                    const std::function<Status(zip_t*, zip_uint64_t, const std::string&)>& visit);

}  // namespace Vantik::Zip::Internal

namespace Vantik::Zip {

template <class Body>
auto ZipHelper::Reported(Text& error, Body&& body) {
    using Value = typename std::invoke_result_t<Body&>::ValueType;
    SetZipDefaultEncoding();
    error.reset();
    try {
        auto result = body();
        if (result) {
            return std::optional<Value>(std::move(result.Value()));
        }
        error = result.Error().Text();
    } catch (const std::exception& failure) {
        error = Internal::Describe(failure);
    } catch (...) {
        error = "Error: unknown failure";
    }
    return std::optional<Value>();
}

}  // namespace Vantik::Zip
