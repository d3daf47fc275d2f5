#include "base/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

namespace Base {

namespace fs = std::filesystem;

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return m_fd; }

private:
    int m_fd;
};

Failure OutOfMemory(const fs::path& path) {
    return Failure(Failure::OUT_OF_MEMORY, "Not enough memory to read '" + path.string() + "'");
}

template <class Buffer>
Result<Buffer> ReadWhole(const fs::path& path, size_t maxBytes = SIZE_MAX) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0)
        return Failure::OfFile("Could not open file", path, errno);
    struct stat info;
    if (::fstat(fd.Get(), &info) != 0)
        return Failure::OfFile("Could not read file", path, errno);
    if (S_ISDIR(info.st_mode))
        return Failure::OfFile("Could not read file", path, EISDIR);
    if (!S_ISREG(info.st_mode))
        return Failure::OfFile("Not a regular file", path, EINVAL);
    if (static_cast<uintmax_t>(info.st_size) > maxBytes)
        return Failure::OfFile("File too large", path, EFBIG);
    Buffer bytes;
    // A file larger than the memory at hand fails like any other read.
    auto grow = [&](size_t size) {
        try {
            bytes.resize(size);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    };
    auto readInto = [&](void* data, size_t size) {
        ssize_t count;
        do {
            count = ::read(fd.Get(), data, size);
        } while (count < 0 && errno == EINTR);
        return count;
    };
    // The recorded size is a hint only: the file may grow or shrink while it is read (and the
    // kernel's own files report 0).
    if (!grow(static_cast<size_t>(info.st_size)))
        return OutOfMemory(path);
    size_t filled = 0;
    for (;;) {
        if (filled < bytes.size()) {
            const ssize_t count = readInto(bytes.data() + filled, bytes.size() - filled);
            if (count < 0)
                return Failure::OfFile("Could not read file", path, errno);
            if (count == 0)
                break;
            filled += static_cast<size_t>(count);
            continue;
        }
        // Usually the end: finding it with a small read spares a large package a copy.
        char more[4096];
        const ssize_t count = readInto(more, sizeof more);
        if (count < 0)
            return Failure::OfFile("Could not read file", path, errno);
        if (count == 0)
            break;
        if (filled + static_cast<size_t>(count) > maxBytes)
            return Failure::OfFile("File too large", path, EFBIG);
        if (!grow(filled + static_cast<size_t>(count)))
            return OutOfMemory(path);
        std::memcpy(bytes.data() + filled, more, static_cast<size_t>(count));
        filled += static_cast<size_t>(count);
    }
    bytes.resize(filled);
    return bytes;
}

Status WriteAll(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return Failure::OfFile("Could not write file", path, errno);
        }
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return DONE;
}

}  // namespace

Result<std::string> ReadWholeFile(const fs::path& path) {
    return ReadWhole<std::string>(path);
}

Result<std::vector<std::uint8_t>> ReadWholeFileBytes(const fs::path& path) {
    return ReadWhole<std::vector<std::uint8_t>>(path);
}

Result<std::string> ReadWholeFile(const fs::path& path, size_t maxBytes) {
    return ReadWhole<std::string>(path, maxBytes);
}

void SyncFolderOf(const fs::path& path) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) {
        // The rename is done either way; this only makes it survive a power cut sooner.
        (void)::fsync(fd.Get());
    }
}

Status MoveIntoPlace(int fd, const fs::path& written, const fs::path& path) {
    if (::fsync(fd) != 0)
        return Failure::OfFile("Could not write file", written, errno);
    if (::rename(written.c_str(), path.c_str()) != 0)
        return Failure::OfFile("Could not replace file", path, errno);
    SyncFolderOf(path);
    return DONE;
}

Status MoveIntoPlace(const fs::path& written, const fs::path& path) {
    Descriptor fd(::open(written.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return Failure::OfFile("Could not open file", written, errno);
    return MoveIntoPlace(fd.Get(), written, path);
}

Status WriteFileAtomically(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec);
    // Beside the file, so that the rename stays within one file system.
    std::string temporary = path.string() + ".tmp-XXXXXX";
    Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.Get() < 0)
        return Failure::OfFile("Could not create a temporary file for", path, errno);
    // A failure names the file the caller asked for, not the temporary one.
    auto written = WriteAll(fd.Get(), bytes, path);
    if (written) {
        // mkostemp makes the file 0600; the stored file is an ordinary one.
        (void)::fchmod(fd.Get(), 0644);
        // Once the data is synced, closing cannot lose it: the descriptor closes with fd.
        written = MoveIntoPlace(fd.Get(), temporary, path);
        if (!written && written.Error().File->path1() == temporary)
            written =
                Failure::OfFile("Could not write file", path, written.Error().File->code().value());
    }
    if (!written)
        ::unlink(temporary.c_str());
    return written;
}

}  // namespace Base
