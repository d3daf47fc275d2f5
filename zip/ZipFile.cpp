// [Types] of the ZIP helper: FileStream, ZipFile, StaticDataSourceHelper; opening files.

#include "zip/ZipFileAccess.h"
#include "zip/ZipInternal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <istream>
#include <thread>

namespace Vantik::Zip {

using namespace Internal;

namespace Internal {

namespace {

// EWOULDBLOCK is what a non-blocking flock reports when another holder's lock conflicts. A failure
// without a file error, such as one from libzip, is never a lock.
bool IsLocked(const Failure& failure) {
    return failure.File && failure.File->code().value() == EWOULDBLOCK;
}

// Waiting did not help; starting a new archive instead would lose every entry of this one.
Failure InUse(const fs::path& path) {
    return Failure("IOError", "The zip archive '" + path.string() + "' stayed in use through " +
                                  std::to_string(PATH_TRIES) +
                                  " attempts to open it; it was left as it was");
}

}  // namespace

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
    // O_TRUNC is left out on purpose even for Create, because the lock checks below need an open
    // descriptor and must come before any content is lost.
    if (mode != FileMode::Open) {
        flags |= O_CREAT;
    }
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        return FileFailure("Could not open file", path, errno);
    }
    // Closes the descriptor on every early return below. The returned failure is built first, so
    // errno is read before close can change it.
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
    // A directory opens without error for reading, so it has to be turned away here.
    if (S_ISDIR(info.st_mode)) {
        return FileFailure("Could not open file", path, EISDIR);
    }
    // A writer must not open while someone holds the file and lets others only read it.
    if (access == FileAccess::ReadWrite) {
        // The exclusive lock is only a probe: it fails while another open file holds the shared
        // lock taken further down, and is released at once. Two openers that both share ReadWrite
        // therefore hold no lock and do not exclude each other.
        if (flock(fd, LOCK_EX | LOCK_NB) < 0) {
            return FileFailure("The file is in use", path, errno);
        }
        flock(fd, LOCK_UN);
    }
    // This lock is kept until the descriptor is closed, so it lasts as long as the FileStream. It
    // must follow the probe, whose unlock would otherwise drop it.
    if (share == ZipHelper::FileShare::Read && flock(fd, LOCK_SH | LOCK_NB) < 0) {
        return FileFailure("The file is in use", path, errno);
    }
    // Truncate only after the checks, so a refused open leaves the file as it was.
    if (mode == FileMode::Create && ftruncate(fd, 0) < 0) {
        return FileFailure("Could not truncate file", path, errno);
    }
    // From here the FileStream owns the descriptor, and the guard must not close it too.
    guard.fd = -1;
    return FileStreamPtr(new ZipHelper::FileStream(fd, access, path));
}

Result<FileStreamPtr> TryOpen(std::int32_t numTries, std::int32_t sleepTime, const fs::path& path,
                              ZipHelper::FileMode fileMode, ZipHelper::FileAccess fileAccess,
                              ZipHelper::FileShare fileShare) {
    // Sleeps only between attempts: 5 tries with 1000 ms give at most 4 s of sleeping. A failure
    // that is not retryable returns at once. With numTries below 1 the loop is skipped and the
    // result is a success holding a null pointer, so callers with a variable count must check for
    // that.
    for (std::int32_t attempt = 0; attempt < numTries; ++attempt) {
        auto opened = OpenFileOnce(path, fileMode, fileAccess, fileShare);
        if (opened || !IsRetryable(opened.Error().File->code()) || attempt == numTries - 1) {
            return opened;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepTime));
    }
    return FileStreamPtr();
}

Failure NamelessEntry() {
    return Failure("InvalidArgument", "An entry needs a name; the archive was left as it was");
}

// Tries the existing file first and falls through to a new archive in just two cases: libzip finds
// no archive in it (ZipFileAccess reports an empty file the same way), or the file is gone by the
// time it is opened. Any other failure returns, so a damaged archive is not replaced.
Result<std::unique_ptr<ZipHelper::ZipFile>> OpenOrStartArchive(const fs::path& path) {
    using FileAccess = ZipHelper::FileAccess;
    using FileMode = ZipHelper::FileMode;
    using FileShare = ZipHelper::FileShare;
    if (fs::exists(path)) {
        auto stream = TryOpen(PATH_TRIES, PATH_RETRY_MS, path, FileMode::Open,
                              FileAccess::ReadWrite, FileShare::ReadWrite);
        if (stream) {
            // The stream moves into the call, so when this fails the file is already closed before
            // it is opened again below.
            auto existing = ZipFileAccess::Open(std::move(stream.Value()));
            if (existing || existing.Error().Code != ZIP_ER_NOZIP) {
                return existing;
            }
        } else if (IsLocked(stream.Error())) {
            return InUse(path);
        } else if (stream.Error().File->code().value() != ENOENT) {
            return stream.Error();
        }
    }
    // OpenOrCreate rather than Create, so the old bytes are not truncated here; they stay until
    // the first commit replaces them.
    auto stream = TryOpen(PATH_TRIES, PATH_RETRY_MS, path, FileMode::OpenOrCreate,
                          FileAccess::ReadWrite, FileShare::ReadWrite);
    if (!stream) {
        return IsLocked(stream.Error()) ? InUse(path) : stream.Error();
    }
    return ZipFileAccess::Create(std::move(stream.Value()));
}

}  // namespace Internal

ZipHelper::FileStream::FileStream(int fd, FileAccess access, std::filesystem::path path)
    : m_fd(fd), m_access(access), m_path(std::move(path)) {}

ZipHelper::FileStream::~FileStream() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// Only stores its arguments. ZipFileAccess builds the source and opens the archive afterwards, and
// then reduces the flags to ZIP_RDONLY, so that reopening after a commit does not start an empty
// archive again.
ZipHelper::ZipFile::ZipFile(std::unique_ptr<FileStream> stream, ByteView bytes, int openFlags)
    : m_stream(std::move(stream)), m_bytes(bytes), m_openFlags(openFlags) {}

ZipHelper::ZipFile::~ZipFile() {
    Close();
}

// The stream is taken over even if this throws; the file is then closed.
std::unique_ptr<ZipHelper::ZipFile> ZipHelper::ZipFile::Open(std::unique_ptr<FileStream> stream) {
    return OrThrow(ZipFileAccess::Open(std::move(stream)));
}

std::unique_ptr<ZipHelper::ZipFile> ZipHelper::ZipFile::Create(std::unique_ptr<FileStream> stream) {
    return OrThrow(ZipFileAccess::Create(std::move(stream)));
}

// The null stream makes ZipFileAccess read from the bytes instead of a file.
std::unique_ptr<ZipHelper::ZipFile> ZipHelper::ZipFile::OpenBytes(ByteView bytes) {
    return OrThrow(ZipFileAccess::OpenBytes(bytes));
}

// Success closes the libzip archive and opens a fresh one, so a pointer obtained earlier from
// Handle must not be used afterwards. The same holds for Discard.
void ZipHelper::ZipFile::Commit() {
    OrThrow(ZipFileAccess::Commit(*this));
}

void ZipHelper::ZipFile::Discard() {
    OrThrow(ZipFileAccess::Discard(*this));
}

// The libzip source keeps a raw pointer to the stream, so it is released before the stream is
// destroyed. A second call, such as the destructor's after an explicit Close, finds nothing left
// to release.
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

// The state is cleared first because seekg does nothing on a stream whose fail bit is set, as it
// is after reading past the end.
void ZipHelper::StaticDataSourceHelper::SetStream(std::istream& inputStream) {
    m_stream = &inputStream;
    m_stream->clear();
    m_stream->seekg(0);
}

// Reported calls this before each operation's body. The flags are process-wide atomics and the
// values are constant, so repeated or concurrent calls end in the same state.
void ZipHelper::SetZipDefaultEncoding() {
    // Names are read as their stored bytes, which are UTF-8 whether or not bit 11 says so, and
    // written as UTF-8 (libzip sets bit 11 for every name that is not plain ASCII).
    g_nameReadFlags.store(ZIP_FL_ENC_RAW);
    g_nameWriteFlags.store(ZIP_FL_ENC_UTF_8);
}

std::unique_ptr<ZipHelper::FileStream> ZipHelper::TryOpenFile(
    std::int32_t numTries, std::int32_t sleepTime, const std::filesystem::path& path,
    FileMode fileMode, FileAccess fileAccess, FileShare fileShare) {
    return OrThrow(TryOpen(numTries, sleepTime, path, fileMode, fileAccess, fileShare));
}

}  // namespace Vantik::Zip
