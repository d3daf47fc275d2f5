// The ZIP helper on libzip.
//
// [Failures]        failures as values inside the helper; the one boundary that reports them
// [Shared rules]    name encoding, name cleaning, lookup, UTF-8 text
// [Data sources]    an open file and an input stream as libzip sources
// [Types]           FileStream, ZipFile, StaticDataSourceHelper
// [Opening files]   one attempt, and the retries
// [Reading]         one entry, from bytes, an open archive or a file
// [Writing]         create, add, delete
// [Whole archives]  enumerate, unpack

#include "delivery/ZipHelper.h"
#include "engine/Utf8.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <limits>
#include <new>
#include <streambuf>
#include <system_error>
#include <thread>
#include <type_traits>
#include <variant>

namespace Vantik::Zip {

namespace fs = std::filesystem;
using Bytes = ZipHelper::Bytes;
using ByteView = ZipHelper::ByteView;
using Text = ZipHelper::Text;

// ---------------------------------------------------------------------------------------------
// [Failures]

namespace Internal {

// A failure inside the helper. Only the public forms turn it into `error` or an exception.
struct Failure {
    Failure() = default;
    Failure(std::string kind, std::string message, int zipCode = ZIP_ER_OK)
        : Kind(std::move(kind)), Message(std::move(message)), ZipCode(zipCode) {}

    // "ZipError", "IOError", "AccessDenied", ...; empty for the fixed messages, which stand alone.
    std::string Kind;
    std::string Message;
    // libzip's code when libzip failed, so that "not an archive" can be told from damage.
    int ZipCode = ZIP_ER_OK;
    // The standard library's own description when a file could not be opened or written; the
    // forms that throw rethrow it as it is.
    std::optional<fs::filesystem_error> File;

    std::string Text() const { return Kind.empty() ? Message : Kind + ": " + Message; }
};

// A value or the failure that kept it from being made.
template <class T>
class [[nodiscard]] Result {
public:
    using ValueType = T;

    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_value(std::move(failure)) {}

    explicit operator bool() const { return m_value.index() == 0; }
    T& Value() { return std::get<0>(m_value); }
    const Failure& Error() const { return std::get<1>(m_value); }

private:
    std::variant<T, Failure> m_value;
};

// The result of a step that makes nothing.
using Status = Result<std::monostate>;
constexpr std::monostate DONE{};

}  // namespace Internal

using Internal::DONE;
using Internal::Failure;
using Internal::Result;
using Internal::Status;

namespace {

std::string FileFailureKind(int code) {
    switch (code) {
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return "AccessDenied";
        case EINVAL:
            return "InvalidArgument";
        default:
            return "IOError";
    }
}

Failure FileFailure(const char* what, const fs::path& path, int code) {
    Failure failure;
    failure.File.emplace(what, path, std::error_code(code, std::generic_category()));
    failure.Kind = FileFailureKind(code);
    failure.Message = failure.File->what();
    return failure;
}

Failure FileFailure(const fs::filesystem_error& error) {
    Failure failure;
    failure.File = error;
    failure.Kind = FileFailureKind(error.code().value());
    failure.Message = error.what();
    return failure;
}

Failure ZipFailure(std::string message, int code = ZIP_ER_OK) {
    return Failure("ZipError", std::move(message), code);
}

Failure ZipFailure(zip_error_t* error) {
    return ZipFailure(zip_error_strerror(error), zip_error_code_zip(error));
}

Failure ZipFailure(zip_t* archive) {
    return ZipFailure(zip_get_error(archive));
}

std::string ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// The forms that let failures through throw them as the caller knows them.
[[noreturn]] void Throw(const Failure& failure) {
    if (failure.File) {
        throw *failure.File;
    }
    throw ZipHelper::ZipException(failure.Message);
}

template <class T>
T OrThrow(Result<T> result) {
    if (!result) {
        Throw(result.Error());
    }
    return std::move(result.Value());
}

// What escapes as an exception (an allocation, a caller's callback), as one line: its kind and
// its message.
std::string Describe(const std::exception& failure) {
    std::string kind = "Error";
    if (dynamic_cast<const ZipHelper::ZipException*>(&failure)) {
        kind = "ZipError";
    } else if (auto* file = dynamic_cast<const fs::filesystem_error*>(&failure)) {
        kind = FileFailureKind(file->code().value());
    } else if (auto* system = dynamic_cast<const std::system_error*>(&failure)) {
        kind = FileFailureKind(system->code().value());
    } else if (dynamic_cast<const std::bad_alloc*>(&failure)) {
        kind = "OutOfMemory";
    } else if (dynamic_cast<const std::out_of_range*>(&failure)) {
        kind = "ArgumentOutOfRange";
    } else if (dynamic_cast<const std::invalid_argument*>(&failure)) {
        kind = "InvalidArgument";
    }
    return kind + ": " + failure.what();
}

}  // namespace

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
        error = Describe(failure);
    } catch (...) {
        error = "Error: unknown failure";
    }
    return std::optional<Value>();
}

namespace {

// ---------------------------------------------------------------------------------------------
// [Shared rules]

// The ZIP date field counts from 1980, so the fixed 1970 stamp is stored as its earliest value.
constexpr zip_uint16_t FIXED_DOS_TIME = 0x0000;
constexpr zip_uint16_t FIXED_DOS_DATE = 0x0021;
constexpr size_t COPY_BUFFER_SIZE = 4096;
constexpr int PATH_TRIES = 5;
constexpr int PATH_RETRY_MS = 1000;

// libzip has no process-wide code page; the encoding is chosen per call by these flags.
std::atomic<zip_flags_t> g_nameReadFlags{ZIP_FL_ENC_GUESS};
std::atomic<zip_flags_t> g_nameWriteFlags{ZIP_FL_ENC_GUESS};

// Only these are worth waiting for: the file may appear, be unlocked or the disk recover.
bool IsRetryable(const std::error_code& code) {
    const int value = code.value();
    return value != EACCES && value != EPERM && value != EISDIR && value != EROFS &&
           value != EINVAL && value != EFAULT;
}

// The stored-name form: relative, forward slashes, no root.
std::string CleanName(const Text& name) {
    std::string cleaned = name.value_or("");
    if (!cleaned.empty() && cleaned.front() == '/') {
        cleaned.erase(0, 1);
    }
    for (char& c : cleaned) {
        if (c == '\\') {
            c = '/';
        }
    }
    const size_t first = cleaned.find_first_not_of('/');
    cleaned.erase(0, first == std::string::npos ? cleaned.size() : first);
    return cleaned;
}

bool IsDirectoryName(std::string_view name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// UTF-8 text from bytes: a byte-order mark stays (U+FEFF), invalid sequences become U+FFFD.
std::string DecodeUtf8(ByteView bytes) {
    return Engine::Utf8::ToValidText(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Text ToText(const std::optional<Bytes>& bytes) {
    if (!bytes) {
        return std::nullopt;
    }
    return DecodeUtf8(*bytes);
}

locale_t CaseLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

char32_t UpperCase(char32_t c) {
    if (const locale_t locale = CaseLocale()) {
        return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale));
    }
    return c < 0x80 ? static_cast<char32_t>(std::toupper(static_cast<int>(c))) : c;
}

// Case-insensitive and independent of the user's locale; invalid bytes must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const size_t startA = i, startB = j;
        const auto ca = Engine::Utf8::NextCodePoint(a, i);
        const auto cb = Engine::Utf8::NextCodePoint(b, j);
        if (ca && cb) {
            if (*ca != *cb && UpperCase(*ca) != UpperCase(*cb)) {
                return false;
            }
        } else if (a.substr(startA, i - startA) != b.substr(startB, j - startB)) {
            return false;
        }
    }
    return i == a.size() && j == b.size();
}

Result<std::string> StoredName(zip_t* archive, zip_uint64_t index) {
    const char* name = zip_get_name(archive, index, g_nameReadFlags.load());
    if (!name) {
        return ZipFailure(archive);
    }
    return std::string(name);
}

// The first entry in central-directory order whose name matches without regard to case.
std::optional<zip_uint64_t> FindEntry(zip_t* archive, std::string_view name) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // Entries deleted but not yet committed have no name.
        const char* stored =
            zip_get_name(archive, static_cast<zip_uint64_t>(i), g_nameReadFlags.load());
        if (stored && EqualsIgnoreCase(stored, name)) {
            return static_cast<zip_uint64_t>(i);
        }
    }
    return std::nullopt;
}

struct EntryFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryFile = std::unique_ptr<zip_file_t, EntryFileCloser>;

Result<EntryFile> OpenEntry(zip_t* archive, zip_uint64_t index) {
    EntryFile file(zip_fopen_index(archive, index, 0));
    if (!file) {
        return ZipFailure(archive);
    }
    return file;
}

// Reads up to `size` bytes of decompressed data; 0 at the end. Damaged data (a bad Deflate
// stream, a CRC mismatch) is a failure.
Result<size_t> ReadInto(zip_file_t* file, std::uint8_t* data, size_t size) {
    const zip_int64_t count = zip_fread(file, data, size);
    if (count < 0) {
        return ZipFailure(zip_file_strerror(file));
    }
    return static_cast<size_t>(count);
}

// Reads the decompressed data in 4 KiB pieces; 0 at the end.
Result<size_t> ReadPiece(zip_file_t* file, std::array<std::uint8_t, COPY_BUFFER_SIZE>& buffer) {
    return ReadInto(file, buffer.data(), buffer.size());
}

// A plain Deflate entry inflated in one call from its compressed bytes, its CRC checked; false
// when it is not such an entry or anything is amiss. libzip's own reader feeds zlib a few
// kilobytes at a time, which makes a large package take a fifth longer; whatever this path
// declines goes that way, which then also words the error.
bool InflateWhole(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat, Bytes& result) {
    constexpr zip_uint64_t NEEDED =
        ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if ((stat.valid & NEEDED) != NEEDED || stat.comp_method != ZIP_CM_DEFLATE ||
        stat.encryption_method != ZIP_EM_NONE || stat.comp_size > UINT32_MAX ||
        result.size() > UINT32_MAX)
        return false;
    EntryFile file(zip_fopen_index(archive, index, ZIP_FL_COMPRESSED));
    if (!file) {
        zip_error_clear(archive);
        return false;
    }
    std::unique_ptr<std::uint8_t[]> compressed(new std::uint8_t[stat.comp_size + 1]);
    const zip_int64_t read = zip_fread(file.get(), compressed.get(), stat.comp_size + 1);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.comp_size)
        return false;
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = compressed.get();
    stream.avail_in = static_cast<uInt>(stat.comp_size);
    stream.next_out = result.data();
    stream.avail_out = static_cast<uInt>(result.size());
    const int status = inflate(&stream, Z_FINISH);
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0 && stream.avail_out == 0;
    inflateEnd(&stream);
    return whole && crc32_z(0, result.data(), result.size()) == stat.crc;
}

// The core of every read: lookup, the two fixed messages, the size checks, then the whole entry
// in one array of its recorded size. `archiveSuffix` is empty for the short messages.
Result<Bytes> ReadEntry(zip_t* archive, zip_uint64_t archiveBytes, const std::string& name,
                        const std::string& archiveSuffix,
                        std::uint64_t maxBytes = ZipHelper::MAX_ENTRY_BYTES) {
    const auto index = FindEntry(archive, name);
    if (!index) {
        return Failure("", "Entry '" + name + "' not found inside zip archive" + archiveSuffix);
    }
    auto stored = StoredName(archive, *index);
    if (!stored) {
        return stored.Error();
    }
    if (IsDirectoryName(stored.Value())) {
        return Failure("", "Entry '" + name + "' isnot a file inside zip archive" + archiveSuffix);
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, *index, 0, &stat) < 0) {
        return ZipFailure(archive);
    }
    if ((stat.valid & ZIP_STAT_SIZE) == 0) {
        return ZipFailure("Entry '" + name + "' records no size");
    }
    if (stat.size > ZipHelper::MAX_ENTRY_BYTES) {
        return ZipFailure("Entry '" + name + "' is too large to read (" +
                          std::to_string(stat.size) + " bytes)");
    }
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
    constexpr zip_uint64_t RATIO = ZipHelper::MAX_DEFLATE_RATIO;
    if ((stat.valid & ZIP_STAT_COMP_SIZE) != 0 &&
        stat.comp_size <= std::numeric_limits<zip_uint64_t>::max() / RATIO &&
        stat.size > stat.comp_size * RATIO) {
        return ZipFailure("Entry '" + name + "' declares " + std::to_string(stat.size) +
                          " bytes from " + std::to_string(stat.comp_size) +
                          " compressed bytes, more than Deflate can expand them to");
    }
    Bytes result(static_cast<size_t>(stat.size));
    if (InflateWhole(archive, *index, stat, result)) {
        return result;
    }
    auto file = OpenEntry(archive, *index);
    if (!file) {
        return file.Error();
    }
    // Straight into the result, in as few reads as the library needs; then one more read must
    // find the end.
    size_t filled = 0;
    while (filled < result.size()) {
        auto count = ReadInto(file.Value().get(), result.data() + filled, result.size() - filled);
        if (!count) {
            return count.Error();
        }
        if (count.Value() == 0) {
            break;
        }
        filled += count.Value();
    }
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

std::string LongSuffix(const Text& zipFileName) {
    return " '" + zipFileName.value_or("") + "'";
}

// ---------------------------------------------------------------------------------------------
// [Data sources]

// An empty archive: just the end-of-central-directory record.
constexpr std::array<std::uint8_t, 22> EMPTY_ARCHIVE = {0x50, 0x4B, 0x05, 0x06};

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

zip_int64_t Fail(zip_error_t* error, int zipCode, int systemCode) {
    zip_error_set(error, zipCode, systemCode);
    return -1;
}

bool CurrentSize(int fd, zip_uint64_t& size, zip_error_t* error) {
    struct stat info;
    if (fstat(fd, &info) < 0) {
        Fail(error, ZIP_ER_READ, errno);
        return false;
    }
    size = static_cast<zip_uint64_t>(info.st_size);
    return true;
}

void DropTemporary(FileSource& source) {
    if (source.TempFd >= 0) {
        ::close(source.TempFd);
        ::unlink(source.TempPath.c_str());
    }
    source.TempFd = -1;
    source.TempPath.clear();
}

bool BeginTemporary(FileSource& source) {
    DropTemporary(source);
    // Replacing the file is writing it: an opener that cannot write must not replace it either.
    const int mode = fcntl(source.Stream->Descriptor(), F_GETFL);
    if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY) {
        Fail(&source.Error, ZIP_ER_WRITE, mode < 0 ? errno : EBADF);
        return false;
    }
    // Beside the archive, so that the rename stays within one file system.
    std::string pattern = source.Stream->Path().string() + ".XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        Fail(&source.Error, ZIP_ER_TMPOPEN, errno);
        return false;
    }
    source.TempFd = fd;
    source.TempPath = std::move(pattern);
    return true;
}

bool WriteTemporary(FileSource& source, const void* data, size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    size_t written = 0;
    while (written < size) {
        const ssize_t count = ::write(source.TempFd, bytes + written, size - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail(&source.Error, ZIP_ER_WRITE, errno);
            return false;
        }
        written += static_cast<size_t>(count);
    }
    return true;
}

void SyncFolderOf(const fs::path& path) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // The rename is done either way; this only makes it survive a power cut sooner.
        (void)::fsync(fd);
        ::close(fd);
    }
}

bool CommitTemporary(FileSource& source);

zip_int64_t FileSourceCallback(void* userdata, void* data, zip_uint64_t length,
                               zip_source_cmd_t command) {
    auto* source = static_cast<FileSource*>(userdata);
    const int fd = source->Stream->Descriptor();
    switch (command) {
        case ZIP_SOURCE_OPEN:
            source->ReadOffset = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            auto* out = static_cast<std::uint8_t*>(data);
            zip_uint64_t done = 0;
            while (done < length) {
                const ssize_t count = pread(fd, out + done, length - done,
                                            static_cast<off_t>(source->ReadOffset + done));
                if (count < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    return Fail(&source->Error, ZIP_ER_READ, errno);
                }
                if (count == 0) {
                    break;
                }
                done += static_cast<zip_uint64_t>(count);
            }
            source->ReadOffset += done;
            return static_cast<zip_int64_t>(done);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source->Error);
            zip_uint64_t size = 0;
            if (!stat || !CurrentSize(fd, size, &source->Error)) {
                return -1;
            }
            zip_stat_init(stat);
            stat->size = size;
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(*stat);
        }
        case ZIP_SOURCE_SEEK: {
            zip_uint64_t size = 0;
            if (!CurrentSize(fd, size, &source->Error)) {
                return -1;
            }
            const zip_int64_t offset = zip_source_seek_compute_offset(source->ReadOffset, size,
                                                                      data, length, &source->Error);
            if (offset < 0) {
                return -1;
            }
            source->ReadOffset = static_cast<zip_uint64_t>(offset);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(source->ReadOffset);
        case ZIP_SOURCE_BEGIN_WRITE:
            return BeginTemporary(*source) ? 0 : -1;
        case ZIP_SOURCE_WRITE:
            return WriteTemporary(*source, data, length) ? static_cast<zip_int64_t>(length) : -1;
        case ZIP_SOURCE_SEEK_WRITE: {
            zip_uint64_t size = 0;
            const off_t current = ::lseek(source->TempFd, 0, SEEK_CUR);
            if (current < 0) {
                return Fail(&source->Error, ZIP_ER_SEEK, errno);
            }
            if (!CurrentSize(source->TempFd, size, &source->Error)) {
                return -1;
            }
            const zip_int64_t offset = zip_source_seek_compute_offset(
                static_cast<zip_uint64_t>(current), size, data, length, &source->Error);
            if (offset < 0) {
                return -1;
            }
            if (::lseek(source->TempFd, static_cast<off_t>(offset), SEEK_SET) < 0) {
                return Fail(&source->Error, ZIP_ER_SEEK, errno);
            }
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: {
            const off_t current = ::lseek(source->TempFd, 0, SEEK_CUR);
            return current < 0 ? Fail(&source->Error, ZIP_ER_TELL, errno)
                               : static_cast<zip_int64_t>(current);
        }
        case ZIP_SOURCE_COMMIT_WRITE:
            return CommitTemporary(*source) ? 0 : -1;
        case ZIP_SOURCE_ROLLBACK_WRITE:
            DropTemporary(*source);
            return 0;
        case ZIP_SOURCE_REMOVE:
            // libzip removes an archive left without entries. The file belongs to the caller,
            // so it stays, as a valid empty archive.
            return BeginTemporary(*source) &&
                           WriteTemporary(*source, EMPTY_ARCHIVE.data(), EMPTY_ARCHIVE.size()) &&
                           CommitTemporary(*source)
                       ? 0
                       : -1;
        case ZIP_SOURCE_ACCEPT_EMPTY:
            return 0;
        case ZIP_SOURCE_SUPPORTS: {
            zip_int64_t supported = ZIP_SOURCE_SUPPORTS_SEEKABLE |
                                    ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
            if (source->Stream->Access() == ZipHelper::FileAccess::ReadWrite) {
                supported |= ZIP_SOURCE_SUPPORTS_WRITABLE;
            }
            return supported;
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&source->Error, data, length);
        case ZIP_SOURCE_FREE:
            DropTemporary(*source);
            zip_error_fini(&source->Error);
            delete source;
            return 0;
        default:
            return Fail(&source->Error, ZIP_ER_OPNOTSUPP, 0);
    }
}

// A new entry's content, read from the stream of a StaticDataSourceHelper.
struct StreamSource {
    std::istream* Stream;
    zip_error_t Error;
};

bool StreamSize(std::istream& stream, zip_uint64_t& size) {
    stream.clear();
    const auto current = stream.tellg();
    stream.seekg(0, std::ios::end);
    const auto end = stream.tellg();
    stream.seekg(current);
    if (current < 0 || end < 0 || !stream) {
        return false;
    }
    size = static_cast<zip_uint64_t>(end);
    return true;
}

zip_int64_t StreamSourceCallback(void* userdata, void* data, zip_uint64_t length,
                                 zip_source_cmd_t command) {
    auto* source = static_cast<StreamSource*>(userdata);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            source->Stream->clear();
            if (!source->Stream->seekg(0)) {
                return Fail(&source->Error, ZIP_ER_SEEK, 0);
            }
            return 0;
        case ZIP_SOURCE_READ: {
            if (length == 0) {
                return 0;
            }
            source->Stream->read(static_cast<char*>(data), static_cast<std::streamsize>(length));
            if (source->Stream->bad()) {
                return Fail(&source->Error, ZIP_ER_READ, 0);
            }
            return static_cast<zip_int64_t>(source->Stream->gcount());
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source->Error);
            zip_uint64_t size = 0;
            if (!stat) {
                return -1;
            }
            if (!StreamSize(*source->Stream, size)) {
                return Fail(&source->Error, ZIP_ER_SEEK, 0);
            }
            zip_stat_init(stat);
            stat->size = size;
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(*stat);
        }
        case ZIP_SOURCE_SEEK: {
            zip_uint64_t size = 0;
            if (!StreamSize(*source->Stream, size)) {
                return Fail(&source->Error, ZIP_ER_SEEK, 0);
            }
            const auto current = static_cast<zip_uint64_t>(source->Stream->tellg());
            const zip_int64_t offset =
                zip_source_seek_compute_offset(current, size, data, length, &source->Error);
            if (offset < 0) {
                return -1;
            }
            source->Stream->clear();
            source->Stream->seekg(static_cast<std::streamoff>(offset));
            return 0;
        }
        case ZIP_SOURCE_TELL: {
            source->Stream->clear();
            const auto position = source->Stream->tellg();
            if (position < 0) {
                return Fail(&source->Error, ZIP_ER_TELL, 0);
            }
            return static_cast<zip_int64_t>(position);
        }
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_SEEKABLE;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&source->Error, data, length);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&source->Error);
            delete source;
            return 0;
        default:
            return Fail(&source->Error, ZIP_ER_OPNOTSUPP, 0);
    }
}

// A read-only, seekable stream over bytes it does not copy.
class MemoryBuffer : public std::streambuf {
public:
    explicit MemoryBuffer(ByteView bytes) {
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
        setg(begin, begin, begin + bytes.size());
    }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override {
        if ((which & std::ios_base::in) == 0) {
            return pos_type(off_type(-1));
        }
        const off_type size = egptr() - eback();
        off_type target = offset;
        if (direction == std::ios_base::cur) {
            target += gptr() - eback();
        } else if (direction == std::ios_base::end) {
            target += size;
        }
        if (target < 0 || target > size) {
            return pos_type(off_type(-1));
        }
        setg(eback(), eback() + target, egptr());
        return pos_type(target);
    }

    pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// [Types]

// The insides of ZipFile, as values: the throwing members of ZipFile call these too.
struct ZipFileAccess {
    using ZipFile = ZipHelper::ZipFile;

    static Result<std::unique_ptr<ZipFile>> Open(std::unique_ptr<ZipHelper::FileStream> stream) {
        if (!stream) {
            return ZipFailure("No file to open as an archive");
        }
        const int flags = stream->Access() == ZipHelper::FileAccess::Read ? ZIP_RDONLY : 0;
        return Opened(std::unique_ptr<ZipFile>(new ZipFile(std::move(stream), {}, flags)));
    }

    static Result<std::unique_ptr<ZipFile>> Create(std::unique_ptr<ZipHelper::FileStream> stream) {
        if (!stream || stream->Access() != ZipHelper::FileAccess::ReadWrite) {
            return ZipFailure("A new archive needs a file open for reading and writing");
        }
        return Opened(std::unique_ptr<ZipFile>(
            new ZipFile(std::move(stream), {}, ZIP_CREATE | ZIP_TRUNCATE)));
    }

    static Result<std::unique_ptr<ZipFile>> OpenBytes(ByteView bytes) {
        return Opened(std::unique_ptr<ZipFile>(new ZipFile(nullptr, bytes, ZIP_RDONLY)));
    }

    // After a commit the stream goes on with the file that replaced the old one.
    static void Adopt(ZipHelper::FileStream& stream, int fd) {
        if (stream.m_fd >= 0) {
            ::close(stream.m_fd);
        }
        stream.m_fd = fd;
    }

    // The archive of a ZipFile just opened, which is never closed.
    static zip_t* Archive(const ZipFile& zipFile) { return zipFile.m_archive; }

    // The length of the archive's contents; an entry's compressed bytes lie within it.
    static zip_uint64_t Size(const ZipFile& zipFile) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (!zipFile.m_source || zip_source_stat(zipFile.m_source, &stat) < 0 ||
            (stat.valid & ZIP_STAT_SIZE) == 0) {
            return std::numeric_limits<zip_uint64_t>::max();
        }
        return stat.size;
    }

    static Result<zip_t*> Handle(const ZipFile& zipFile) {
        if (!zipFile.m_archive) {
            return ZipFailure("The archive is closed");
        }
        return zipFile.m_archive;
    }

    // Writes the pending changes; on failure they stay pending.
    static Status Commit(ZipFile& zipFile) {
        auto archive = Handle(zipFile);
        if (!archive) {
            return archive.Error();
        }
        if (zip_close(archive.Value()) < 0) {
            return ZipFailure(archive.Value());
        }
        zipFile.m_archive = nullptr;
        // A source that libzip has written (or removed) does not read again: start a fresh one
        // on the same contents.
        Release(zipFile);
        return Reopen(zipFile);
    }

    static Status Discard(ZipFile& zipFile) {
        Release(zipFile);
        return Reopen(zipFile);
    }

    // Drops the open archive (and its pending changes) and our source reference.
    static void Release(ZipFile& zipFile) {
        if (zipFile.m_archive) {
            zip_discard(zipFile.m_archive);
            zipFile.m_archive = nullptr;
        }
        if (zipFile.m_source) {
            zip_source_free(zipFile.m_source);
            zipFile.m_source = nullptr;
        }
    }

private:
    static Result<std::unique_ptr<ZipFile>> Opened(std::unique_ptr<ZipFile> zipFile) {
        if (auto opened = Reopen(*zipFile); !opened) {
            return opened.Error();
        }
        return zipFile;
    }

    static Result<zip_source_t*> NewSource(ZipFile& zipFile) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = nullptr;
        if (zipFile.m_stream) {
            auto* context = new FileSource{zipFile.m_stream.get(), 0, {}, -1, {}};
            zip_error_init(&context->Error);
            source = zip_source_function_create(FileSourceCallback, context, &error);
            if (!source) {
                zip_error_fini(&context->Error);
                delete context;
            }
        } else {
            source =
                zip_source_buffer_create(zipFile.m_bytes.data(), zipFile.m_bytes.size(), 0, &error);
        }
        if (!source) {
            Failure failure = ZipFailure(&error);
            zip_error_fini(&error);
            return failure;
        }
        zip_error_fini(&error);
        return source;
    }

    static Status Reopen(ZipFile& zipFile) {
        if (!zipFile.m_source) {
            auto source = NewSource(zipFile);
            if (!source) {
                return source.Error();
            }
            zipFile.m_source = source.Value();
        }
        // libzip takes an empty file for an empty archive; here it is no archive at all, so that
        // an empty file is never mistaken for a package.
        if ((zipFile.m_openFlags & ZIP_TRUNCATE) == 0) {
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_source_stat(zipFile.m_source, &stat) < 0) {
                return ZipFailure(zip_source_error(zipFile.m_source));
            }
            if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size == 0) {
                return ZipFailure(ZipErrorText(ZIP_ER_NOZIP), ZIP_ER_NOZIP);
            }
        }
        zip_error_t error;
        zip_error_init(&error);
        zip_t* archive = zip_open_from_source(zipFile.m_source, zipFile.m_openFlags, &error);
        if (!archive) {
            Failure failure = ZipFailure(&error);
            zip_error_fini(&error);
            return failure;
        }
        zip_error_fini(&error);
        // The archive now holds the source's one reference; keep one of our own so that closing
        // the archive leaves the source to us.
        zip_source_keep(zipFile.m_source);
        zipFile.m_archive = archive;
        zipFile.m_openFlags &= ZIP_RDONLY;
        return DONE;
    }
};

namespace {

bool CommitTemporary(FileSource& source) {
    // The new file takes the old one's permissions, not the temporary file's 0600.
    struct stat info;
    if (fstat(source.Stream->Descriptor(), &info) == 0) {
        (void)fchmod(source.TempFd, info.st_mode & 07777);
    }
    if (::fsync(source.TempFd) != 0) {
        Fail(&source.Error, ZIP_ER_WRITE, errno);
        DropTemporary(source);
        return false;
    }
    if (::rename(source.TempPath.c_str(), source.Stream->Path().c_str()) != 0) {
        Fail(&source.Error, ZIP_ER_RENAME, errno);
        DropTemporary(source);
        return false;
    }
    SyncFolderOf(source.Stream->Path());
    ZipFileAccess::Adopt(*source.Stream, source.TempFd);
    source.TempFd = -1;
    source.TempPath.clear();
    source.ReadOffset = 0;
    return true;
}

}  // namespace

ZipHelper::FileStream::FileStream(int fd, FileAccess access, std::filesystem::path path)
    : m_fd(fd), m_access(access), m_path(std::move(path)) {}

ZipHelper::FileStream::~FileStream() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

ZipHelper::ZipFile::ZipFile(std::unique_ptr<FileStream> stream, ByteView bytes, int openFlags)
    : m_stream(std::move(stream)), m_bytes(bytes), m_openFlags(openFlags) {}

ZipHelper::ZipFile::~ZipFile() {
    Close();
}

std::unique_ptr<ZipHelper::ZipFile> ZipHelper::ZipFile::Open(std::unique_ptr<FileStream> stream) {
    return OrThrow(ZipFileAccess::Open(std::move(stream)));
}

std::unique_ptr<ZipHelper::ZipFile> ZipHelper::ZipFile::Create(std::unique_ptr<FileStream> stream) {
    return OrThrow(ZipFileAccess::Create(std::move(stream)));
}

std::unique_ptr<ZipHelper::ZipFile> ZipHelper::ZipFile::OpenBytes(ByteView bytes) {
    return OrThrow(ZipFileAccess::OpenBytes(bytes));
}

void ZipHelper::ZipFile::Commit() {
    OrThrow(ZipFileAccess::Commit(*this));
}

void ZipHelper::ZipFile::Discard() {
    OrThrow(ZipFileAccess::Discard(*this));
}

void ZipHelper::ZipFile::Close() {
    ZipFileAccess::Release(*this);
    m_stream.reset();
}

::zip* ZipHelper::ZipFile::Handle() const {
    return OrThrow(ZipFileAccess::Handle(*this));
}

ZipHelper::StaticDataSourceHelper::StaticDataSourceHelper(std::istream& inputStream)
    : m_stream(nullptr) {
    SetStream(inputStream);
}

void ZipHelper::StaticDataSourceHelper::SetStream(std::istream& inputStream) {
    m_stream = &inputStream;
    m_stream->clear();
    m_stream->seekg(0);
}

void ZipHelper::SetZipDefaultEncoding() {
    // Names are read as their stored bytes, which are UTF-8 whether or not bit 11 says so, and
    // written as UTF-8 (libzip sets bit 11 for every name that is not plain ASCII).
    g_nameReadFlags.store(ZIP_FL_ENC_RAW);
    g_nameWriteFlags.store(ZIP_FL_ENC_UTF_8);
}

namespace {

// A failed edit must not be carried out by a later, unrelated commit; a pending addition would
// also read from the caller's buffer, which is gone by then. (zip_unchange_all would leave a
// broken entry behind.)
void DropPendingChanges(ZipHelper::ZipFile& zipFile) {
    if (zipFile.IsOpen()) {
        // When the archive cannot be read again it stays closed; later calls report that.
        (void)ZipFileAccess::Discard(zipFile);
    }
}

// ---------------------------------------------------------------------------------------------
// [Opening files]

using FileStreamPtr = std::unique_ptr<ZipHelper::FileStream>;

Result<FileStreamPtr> OpenFileOnce(const fs::path& path, ZipHelper::FileMode mode,
                                   ZipHelper::FileAccess access, ZipHelper::FileShare share) {
    using FileMode = ZipHelper::FileMode;
    using FileAccess = ZipHelper::FileAccess;
    if (path.empty()) {
        return FileFailure("Cannot open a file without a path", path, EINVAL);
    }
    if (access == FileAccess::Read && mode != FileMode::Open) {
        return FileFailure("Creating a file needs write access", path, EINVAL);
    }
    int flags = O_CLOEXEC | (access == FileAccess::Read ? O_RDONLY : O_RDWR);
    if (mode != FileMode::Open) {
        flags |= O_CREAT;
    }
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        return FileFailure("Could not open file", path, errno);
    }
    struct Guard {
        int fd;
        ~Guard() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    } guard{fd};
    struct stat info;
    if (fstat(fd, &info) < 0) {
        return FileFailure("Could not open file", path, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return FileFailure("Could not open file", path, EISDIR);
    }
    // A writer must not open while someone holds the file and lets others only read it.
    if (access == FileAccess::ReadWrite) {
        if (flock(fd, LOCK_EX | LOCK_NB) < 0) {
            return FileFailure("The file is in use", path, errno);
        }
        flock(fd, LOCK_UN);
    }
    if (share == ZipHelper::FileShare::Read && flock(fd, LOCK_SH | LOCK_NB) < 0) {
        return FileFailure("The file is in use", path, errno);
    }
    // Truncate only after the checks, so a refused open leaves the file as it was.
    if (mode == FileMode::Create && ftruncate(fd, 0) < 0) {
        return FileFailure("Could not truncate file", path, errno);
    }
    guard.fd = -1;
    return FileStreamPtr(new ZipHelper::FileStream(fd, access, path));
}

// Null, untouched, when numTries is below 1.
Result<FileStreamPtr> TryOpen(std::int32_t numTries, std::int32_t sleepTime, const fs::path& path,
                              ZipHelper::FileMode fileMode, ZipHelper::FileAccess fileAccess,
                              ZipHelper::FileShare fileShare) {
    for (std::int32_t attempt = 0; attempt < numTries; ++attempt) {
        auto opened = OpenFileOnce(path, fileMode, fileAccess, fileShare);
        if (opened || !IsRetryable(opened.Error().File->code()) || attempt == numTries - 1) {
            return opened;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepTime));
    }
    return FileStreamPtr();
}

bool IsLocked(const Failure& failure) {
    return failure.File && failure.File->code().value() == EWOULDBLOCK;
}

// Waiting did not help; starting a new archive instead would lose every entry of this one.
Failure InUse(const fs::path& path) {
    return Failure("IOError", "The zip archive '" + path.string() + "' stayed in use through " +
                                  std::to_string(PATH_TRIES) +
                                  " attempts to open it; it was left as it was");
}

Failure NamelessEntry() {
    return Failure("InvalidArgument", "An entry needs a name; the archive was left as it was");
}

// The archive file opened for an edit. Only a file that is missing, empty or no archive at all
// gets a new, empty archive, which replaces it on the first commit; a locked or damaged archive
// is a failure and stays as it is.
Result<std::unique_ptr<ZipHelper::ZipFile>> OpenOrStartArchive(const fs::path& path) {
    using FileAccess = ZipHelper::FileAccess;
    using FileMode = ZipHelper::FileMode;
    using FileShare = ZipHelper::FileShare;
    if (fs::exists(path)) {
        auto stream = TryOpen(PATH_TRIES, PATH_RETRY_MS, path, FileMode::Open,
                              FileAccess::ReadWrite, FileShare::ReadWrite);
        if (stream) {
            auto existing = ZipFileAccess::Open(std::move(stream.Value()));
            if (existing || existing.Error().ZipCode != ZIP_ER_NOZIP) {
                return existing;
            }
        } else if (IsLocked(stream.Error())) {
            return InUse(path);
        } else if (stream.Error().File->code().value() != ENOENT) {
            return stream.Error();
        }
    }
    auto stream = TryOpen(PATH_TRIES, PATH_RETRY_MS, path, FileMode::OpenOrCreate,
                          FileAccess::ReadWrite, FileShare::ReadWrite);
    if (!stream) {
        return IsLocked(stream.Error()) ? InUse(path) : stream.Error();
    }
    return ZipFileAccess::Create(std::move(stream.Value()));
}

}  // namespace

std::unique_ptr<ZipHelper::FileStream> ZipHelper::TryOpenFile(
    std::int32_t numTries, std::int32_t sleepTime, const std::filesystem::path& path,
    FileMode fileMode, FileAccess fileAccess, FileShare fileShare) {
    return OrThrow(TryOpen(numTries, sleepTime, path, fileMode, fileAccess, fileShare));
}

// ---------------------------------------------------------------------------------------------
// [Reading]

std::optional<Bytes> ZipHelper::GetEntryFromBytes(ByteView zipFileBytes, const Text& entryName,
                                                  Text& error, std::uint64_t maxEntryBytes) {
    return GetEntryFromBytes(zipFileBytes, 0, entryName, error, maxEntryBytes);
}

std::optional<Bytes> ZipHelper::GetEntryFromBytes(ByteView zipFileBytes, std::int32_t offset,
                                                  const Text& entryName, Text& error,
                                                  std::uint64_t maxEntryBytes) {
    return Reported(error, [&]() -> Result<Bytes> {
        const std::string name = CleanName(entryName);
        if (offset < 0 || static_cast<size_t>(offset) > zipFileBytes.size()) {
            return Failure("ArgumentOutOfRange",
                           "Offset " + std::to_string(offset) + " lies outside the " +
                               std::to_string(zipFileBytes.size()) + " bytes");
        }
        auto zipFile = ZipFileAccess::OpenBytes(zipFileBytes.subspan(static_cast<size_t>(offset)));
        if (!zipFile) {
            return zipFile.Error();
        }
        return ReadEntry(ZipFileAccess::Archive(*zipFile.Value()),
                         ZipFileAccess::Size(*zipFile.Value()), name, "", maxEntryBytes);
    });
}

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

std::optional<Bytes> ZipHelper::GetEntry(ZipFile& zipFile, const Text& zipFileName,
                                         const Text& entryName, Text& error) {
    // This form reports only the fixed messages; the library's failures reach the caller.
    SetZipDefaultEncoding();
    error.reset();
    auto result = ReadEntry(zipFile.Handle(), ZipFileAccess::Size(zipFile), entryName.value_or(""),
                            LongSuffix(zipFileName));
    if (result) {
        return std::move(result.Value());
    }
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

// ---------------------------------------------------------------------------------------------
// [Writing]

bool ZipHelper::CreateZipFile(const std::filesystem::path& path, bool overrideIfExists,
                              Text& error) {
    return Reported(error,
                    [&]() -> Status {
                        // A folder at the path is no file to keep: creating the file there fails
                        // below.
                        if (!overrideIfExists && fs::exists(path) && !fs::is_directory(path)) {
                            return DONE;
                        }
                        // Nothing is committed, so the file is left empty; AddEntry turns it into
                        // an archive.
                        auto stream = OpenFileOnce(path, FileMode::Create, FileAccess::ReadWrite,
                                                   FileShare::ReadWrite);
                        if (!stream) {
                            return stream.Error();
                        }
                        auto zipFile = ZipFileAccess::Create(std::move(stream.Value()));
                        if (!zipFile) {
                            return zipFile.Error();
                        }
                        return DONE;
                    })
        .has_value();
}

bool ZipHelper::AddEntry(const std::filesystem::path& path, const Text& entryName,
                         std::string_view entryContent, Text& error) {
    return AddEntry(
        path, entryName,
        ByteView(reinterpret_cast<const std::uint8_t*>(entryContent.data()), entryContent.size()),
        error);
}

bool ZipHelper::AddEntry(const std::filesystem::path& path, const Text& entryName,
                         ByteView entryBuffer, Text& error) {
    const std::string name = CleanName(entryName);
    std::unique_ptr<ZipFile> zipFile;
    const bool opened = Reported(error, [&]() -> Status {
                            if (name.empty()) {
                                return NamelessEntry();
                            }
                            auto archive = OpenOrStartArchive(path);
                            if (!archive) {
                                return archive.Error();
                            }
                            zipFile = std::move(archive.Value());
                            return DONE;
                        }).has_value();
    return opened && AddEntry(*zipFile, path.string(), name, entryBuffer, error);
}

bool ZipHelper::AddEntry(ZipFile& zipFile, const Text& path, const Text& entryName,
                         std::string_view entryContent, Text& error) {
    return AddEntry(
        zipFile, path, entryName,
        ByteView(reinterpret_cast<const std::uint8_t*>(entryContent.data()), entryContent.size()),
        error);
}

template <class Body>
bool ZipHelper::Edited(ZipFile& zipFile, Text& error, Body&& body) {
    const bool done = Reported(error, std::forward<Body>(body)).has_value();
    if (!done) {
        DropPendingChanges(zipFile);
    }
    return done;
}

bool ZipHelper::AddEntry(ZipFile& zipFile, const Text& zipName, const Text& entryName,
                         ByteView entryBuffer, Text& error) {
    (void)zipName;
    return Edited(zipFile, error, [&]() -> Status {
        MemoryBuffer buffer(entryBuffer);
        std::istream memory(&buffer);
        StaticDataSourceHelper dataSource(memory);
        auto handle = ZipFileAccess::Handle(zipFile);
        if (!handle) {
            return handle.Error();
        }
        zip_t* archive = handle.Value();
        const std::string lookup = entryName.value_or("");
        const std::string stored = CleanName(lookup);
        if (stored.empty()) {
            return NamelessEntry();
        }
        if (const auto found = FindEntry(archive, lookup)) {
            if (zip_delete(archive, *found) < 0) {
                return ZipFailure(archive);
            }
        }
        auto* context = new StreamSource{dataSource.GetSource(), {}};
        zip_error_init(&context->Error);
        zip_source_t* source = zip_source_function(archive, StreamSourceCallback, context);
        if (!source) {
            zip_error_fini(&context->Error);
            delete context;
            return ZipFailure(archive);
        }
        const zip_int64_t index = zip_file_add(archive, stored.c_str(), source,
                                               g_nameWriteFlags.load() | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            return ZipFailure(archive);
        }
        const auto newIndex = static_cast<zip_uint64_t>(index);
        // Directory entries stay stored, as other writers make them.
        const zip_int32_t method = IsDirectoryName(stored) ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        if (zip_set_file_compression(archive, newIndex, method, 0) < 0 ||
            zip_file_set_dostime(archive, newIndex, FIXED_DOS_TIME, FIXED_DOS_DATE, 0) < 0) {
            return ZipFailure(archive);
        }
        // The buffer lives until this returns, so the commit has to happen here.
        return ZipFileAccess::Commit(zipFile);
    });
}

bool ZipHelper::DeleteEntry(ZipFile& zipFile, const Text& zipName, const Text& entryName,
                            Text& error) {
    (void)zipName;
    return Edited(zipFile, error, [&]() -> Status {
        auto handle = ZipFileAccess::Handle(zipFile);
        if (!handle) {
            return handle.Error();
        }
        zip_t* archive = handle.Value();
        if (const auto found = FindEntry(archive, entryName.value_or(""))) {
            if (zip_delete(archive, *found) < 0) {
                return ZipFailure(archive);
            }
        }
        return ZipFileAccess::Commit(zipFile);
    });
}

bool ZipHelper::DeleteEntry(const std::filesystem::path& path, const Text& entryName, Text& error) {
    std::unique_ptr<ZipFile> zipFile;
    const bool opened = Reported(error, [&]() -> Status {
                            auto stream = TryOpen(PATH_TRIES, PATH_RETRY_MS, path, FileMode::Open,
                                                  FileAccess::ReadWrite, FileShare::ReadWrite);
                            if (!stream) {
                                return stream.Error();
                            }
                            auto opened = ZipFileAccess::Open(std::move(stream.Value()));
                            if (!opened) {
                                return opened.Error();
                            }
                            zipFile = std::move(opened.Value());
                            return DONE;
                        }).has_value();
    return opened && DeleteEntry(*zipFile, path.string(), CleanName(entryName), error);
}

// ---------------------------------------------------------------------------------------------
// [Whole archives]

namespace {

// Absolute names and ".." segments would put the file outside the target folder.
bool StaysInsideFolder(std::string_view name) {
    if (!name.empty() && name.front() == '/') {
        return false;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        if (name.substr(start, end - start) == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

Status UnpackFile(zip_t* archive, zip_uint64_t index, const fs::path& target) {
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(target.c_str(), "wb"));
    if (!out) {
        return FileFailure("Could not create file", target, errno);
    }
    auto entry = OpenEntry(archive, index);
    if (!entry) {
        return entry.Error();
    }
    std::array<std::uint8_t, COPY_BUFFER_SIZE> buffer;
    for (;;) {
        auto count = ReadPiece(entry.Value().get(), buffer);
        if (!count) {
            return count.Error();
        }
        if (count.Value() == 0) {
            break;
        }
        if (std::fwrite(buffer.data(), 1, count.Value(), out.get()) != count.Value()) {
            return FileFailure("Could not write file", target, errno);
        }
    }
    if (std::fclose(out.release()) != 0) {
        return FileFailure("Could not write file", target, errno);
    }
    return DONE;
}

}  // namespace

bool ZipHelper::UnpackEntriesFromZipBytesToFolder(ByteView zipFileBytes,
                                                  const std::filesystem::path& unpakingFolderPath,
                                                  Text& error) {
    return Reported(error,
                    [&]() -> Status {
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
                            if (!StaysInsideFolder(name.Value())) {
                                return Failure("", "Entry '" + name.Value() +
                                                       "' would be unpacked outside the folder '" +
                                                       unpakingFolderPath.string() + "'");
                            }
                            const fs::path target = unpakingFolderPath / name.Value();
                            if (IsDirectoryName(name.Value())) {
                                std::error_code failure;
                                if (!fs::is_directory(target, failure)) {
                                    fs::create_directories(target, failure);
                                    if (failure) {
                                        return FileFailure(fs::filesystem_error(
                                            "Could not create folder", target, failure));
                                    }
                                }
                                continue;
                            }
                            if (auto unpacked = UnpackFile(archive, index, target); !unpacked) {
                                return unpacked.Error();
                            }
                        }
                        return DONE;
                    })
        .has_value();
}

bool ZipHelper::EnumEntriesFromZipBytes(ByteView zipFileBytes, Text& error,
                                        const EntryCallback& callback) {
    return Reported(error,
                    [&]() -> Status {
                        auto zipFile = ZipFileAccess::OpenBytes(zipFileBytes);
                        if (!zipFile) {
                            return zipFile.Error();
                        }
                        zip_t* archive = ZipFileAccess::Archive(*zipFile.Value());
                        const zip_int64_t count = zip_get_num_entries(archive, 0);
                        for (zip_int64_t i = 0; i < count; ++i) {
                            auto name = StoredName(archive, static_cast<zip_uint64_t>(i));
                            if (!name) {
                                return name.Error();
                            }
                            // A callback's own failure is reported as it is thrown (by the
                            // boundary).
                            if (callback) {
                                callback(name.Value());
                            }
                        }
                        return DONE;
                    })
        .has_value();
}

}  // namespace Vantik::Zip
