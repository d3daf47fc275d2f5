// [Shared rules] of the ZIP helper: names, lookup, reading an entry's data.

#include "base/Utf8.h"
#include "zip/ZipInternal.h"

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cwctype>

namespace Vantik::Zip {

namespace Internal {

namespace {

// UTF-8 text from bytes: a byte-order mark stays (U+FEFF), invalid sequences become U+FFFD.
std::string DecodeUtf8(ByteView bytes) {
    return Engine::Utf8::ToValidText(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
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

}  // namespace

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

Text ToText(const std::optional<Bytes>& bytes) {
    if (!bytes) {
        return std::nullopt;
    }
    return DecodeUtf8(*bytes);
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

bool HasSecondEntry(zip_t* archive, zip_uint64_t first, std::string_view name) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = static_cast<zip_int64_t>(first) + 1; i < count; ++i) {
        const char* stored =
            zip_get_name(archive, static_cast<zip_uint64_t>(i), g_nameReadFlags.load());
        if (stored && EqualsIgnoreCase(stored, name)) {
            return true;
        }
    }
    return false;
}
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

}  // namespace Internal

}  // namespace Vantik::Zip
