// [Data sources] of the ZIP helper: an open file and an input stream as libzip sources.

#include "base/Files.h"
#include "zip/ZipFileAccess.h"
#include "zip/ZipInternal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <istream>

namespace Vantik::Zip {

namespace Internal {

namespace {

// An empty archive: just the end-of-central-directory record.
constexpr std::array<std::uint8_t, 22> EMPTY_ARCHIVE = {0x50, 0x4B, 0x05, 0x06};

// Returns -1, libzip's sign of failure, so a callback can record the error and return in one
// statement.
zip_int64_t Fail(zip_error_t* error, int zipCode, int systemCode) {
    zip_error_set(error, zipCode, systemCode);
    return -1;
}

// Asked anew each time, because the length can change and a commit puts another file behind the
// stream.
bool CurrentSize(int fd, zip_uint64_t& size, zip_error_t* error) {
    struct stat info;
    if (fstat(fd, &info) < 0) {
        Fail(error, ZIP_ER_READ, errno);
        return false;
    }
    size = static_cast<zip_uint64_t>(info.st_size);
    return true;
}

// A TempFd of 0 or more means that a temporary file exists and belongs to this source. Resetting
// it to -1 makes a second call do nothing, so rollback, a failed commit and the final free may
// each call this.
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
    // The access mode is a small number rather than a set of bits, and O_RDONLY is 0 on Linux, so
    // it has to be masked and compared. EBADF is what write itself reports for a read-only
    // descriptor.
    if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY) {
        Fail(&source.Error, ZIP_ER_WRITE, mode < 0 ? errno : EBADF);
        return false;
    }
    // Beside the archive, so that the rename stays within one file system.
    std::string pattern = source.Stream->Path().string() + ".XXXXXX";
    // mkostemp replaces the six X's inside pattern, which therefore holds the real path when it is
    // moved to TempPath. O_CLOEXEC keeps the descriptor from programs started meanwhile.
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        Fail(&source.Error, ZIP_ER_TMPOPEN, errno);
        return false;
    }
    source.TempFd = fd;
    source.TempPath = std::move(pattern);
    return true;
}

// Writes at the temporary file's own position, which ZIP_SOURCE_SEEK_WRITE may have moved. write
// may take fewer bytes than offered, hence the loop; the result is all or a failure.
bool WriteTemporary(FileSource& source, const void* data, size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    size_t written = 0;
    while (written < size) {
        const ssize_t count = ::write(source.TempFd, bytes + written, size - written);
        if (count < 0) {
            // A signal interrupted the call before anything was written, so the same bytes are
            // offered again.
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

bool CommitTemporary(FileSource& source);

// Measures by seeking to the end and then back to where the stream stood, so asking for the size
// does not disturb reading. The state is cleared first, because a read that ran into the end
// leaves the stream failed and tellg would return -1.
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

}  // namespace

// Serves libzip's commands for an archive file. Reading uses the stream's descriptor with
// ReadOffset, writing uses TempFd with its own position, so the old content stays readable while
// the new archive is being written. Commit swaps the two. A failure is -1 with the details in
// source->Error, which libzip fetches through ZIP_SOURCE_ERROR.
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
                // pread takes its position as an argument and leaves the descriptor's own
                // untouched, so ReadOffset alone decides where reading goes on.
                const ssize_t count = pread(fd, out + done, length - done,
                                            static_cast<off_t>(source->ReadOffset + done));
                if (count < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    return Fail(&source->Error, ZIP_ER_READ, errno);
                }
                // The end of the file is not an error: if 4096 bytes are asked for and 100 remain,
                // 100 are returned, and the next read returns 0.
                if (count == 0) {
                    break;
                }
                done += static_cast<zip_uint64_t>(count);
            }
            source->ReadOffset += done;
            return static_cast<zip_int64_t>(done);
        }
        case ZIP_SOURCE_CLOSE:
            // The descriptor stays open, as it belongs to the stream and libzip may open the
            // source again.
            return 0;
        case ZIP_SOURCE_STAT: {
            // The macro gives null and sets the error when the buffer libzip passed is too small
            // for the struct.
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source->Error);
            zip_uint64_t size = 0;
            if (!stat || !CurrentSize(fd, size, &source->Error)) {
                return -1;
            }
            // zip_stat_init clears the valid bits, so it has to come before the size and its bit
            // are set.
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
            // Works out the target from the start, the current position or the end, and refuses
            // one outside the file. In 1000 bytes, -22 from the end gives 978.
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
            // libzip expects the number of bytes written; WriteTemporary either writes them all or
            // fails, so it is the full length.
            return WriteTemporary(*source, data, length) ? static_cast<zip_int64_t>(length) : -1;
        case ZIP_SOURCE_SEEK_WRITE: {
            zip_uint64_t size = 0;
            // The write position is kept by the system in the descriptor, not in the source, so it
            // is asked for here.
            const off_t current = ::lseek(source->TempFd, 0, SEEK_CUR);
            if (current < 0) {
                return Fail(&source->Error, ZIP_ER_SEEK, errno);
            }
            // The range for seeking is what the temporary file holds so far, not the size of the
            // old archive.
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
        // Takes the same three steps as an ordinary save and stops at the first that fails. If the
        // write fails, the temporary file stays until a later DropTemporary, at the latest when
        // the source is freed.
        case ZIP_SOURCE_REMOVE:
            // libzip removes an archive left without entries. The file belongs to the caller,
            // so it stays, as a valid empty archive.
            return BeginTemporary(*source) &&
                           WriteTemporary(*source, EMPTY_ARCHIVE.data(), EMPTY_ARCHIVE.size()) &&
                           CommitTemporary(*source)
                       ? 0
                       : -1;
        // The answer 0 makes libzip refuse a file of zero bytes as an archive. It asks because the
        // command is listed under ZIP_SOURCE_SUPPORTS; otherwise it would take such a file for an
        // empty archive.
        case ZIP_SOURCE_ACCEPT_EMPTY:
            return 0;
        case ZIP_SOURCE_SUPPORTS: {
            zip_int64_t supported = ZIP_SOURCE_SUPPORTS_SEEKABLE |
                                    ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
            // Without this bit libzip treats the archive as read-only and refuses changes to it.
            if (source->Stream->Access() == ZipHelper::FileAccess::ReadWrite) {
                supported |= ZIP_SOURCE_SUPPORTS_WRITABLE;
            }
            return supported;
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&source->Error, data, length);
        case ZIP_SOURCE_FREE:
            // The last command a source receives. A temporary file left by an unfinished save is
            // removed here, before the source that knows its path is deleted.
            DropTemporary(*source);
            zip_error_fini(&source->Error);
            delete source;
            return 0;
        default:
            return Fail(&source->Error, ZIP_ER_OPNOTSUPP, 0);
    }
}

// The reading counterpart for an input stream. The position is kept in the stream itself, so
// nobody else may move it between two calls.
zip_int64_t StreamSourceCallback(void* userdata, void* data, zip_uint64_t length,
                                 zip_source_cmd_t command) {
    auto* source = static_cast<StreamSource*>(userdata);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            // A stream that has failed ignores seekg, so the state left by an earlier read to the
            // end is cleared first.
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
            // A read that meets the end sets the fail and end flags too, which is normal here, so
            // bad alone counts as an error. gcount then gives the short count, and 0 on the read
            // after that.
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
            // StreamSize has just cleared the state and restored the position, so tellg gives the
            // true one here.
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
            // After a short read the stream is in a failed state and tellg would give -1 although
            // the position is known.
            source->Stream->clear();
            const auto position = source->Stream->tellg();
            if (position < 0) {
                return Fail(&source->Error, ZIP_ER_TELL, 0);
            }
            return static_cast<zip_int64_t>(position);
        }
        case ZIP_SOURCE_SUPPORTS:
            // No write support is announced, so an archive opened from a stream can be read but
            // not changed.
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

// Lays a read area over the given bytes without copying them, so they must outlive the buffer.
// setg demands non-const pointers; no write area is set up, so the cast does not open the bytes to
// writing.
MemoryBuffer::MemoryBuffer(ByteView bytes) {
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    setg(begin, begin, begin + bytes.size());
}

// The base class refuses every seek, and StreamSourceCallback needs them; tellg too comes through
// here, as a move by 0 from the current position.
MemoryBuffer::pos_type MemoryBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                             std::ios_base::openmode which) {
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
    // The position just past the last byte is allowed, which is how StreamSize measures: in 100
    // bytes, 0 from the end gives 100. A refused target leaves the position as it was.
    if (target < 0 || target > size) {
        return pos_type(off_type(-1));
    }
    // setg sets the position for any size, whereas gbump takes an int and could not cover a large
    // buffer.
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

MemoryBuffer::pos_type MemoryBuffer::seekpos(pos_type position, std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

namespace {

bool CommitTemporary(FileSource& source) {
    // The new file takes the old one's permissions, not the temporary file's 0600.
    struct stat info;
    // Done before the move, so the archive's path does not show the narrower permissions for a
    // while. The mask drops the file type bits in st_mode. If either call fails, the commit goes
    // on with the permissions the temporary file has.
    if (fstat(source.Stream->Descriptor(), &info) == 0) {
        (void)fchmod(source.TempFd, info.st_mode & 07777);
    }
    auto moved = Base::MoveIntoPlace(source.TempFd, source.TempPath, source.Stream->Path());
    if (!moved) {
        // libzip words a failed sync and a failed rename differently.
        const auto& file = *moved.Error().File;
        Fail(&source.Error, file.path1() == source.TempPath ? ZIP_ER_WRITE : ZIP_ER_RENAME,
             file.code().value());
        DropTemporary(source);
        return false;
    }
    // The stream takes over the new file's descriptor, since its old one still refers to the file
    // that was replaced. TempFd and TempPath are then cleared, or the next DropTemporary would
    // close the descriptor now in use.
    ZipFileAccess::Adopt(*source.Stream, source.TempFd);
    source.TempFd = -1;
    source.TempPath.clear();
    // The old offset means nothing in the new content, so reading starts from the beginning.
    source.ReadOffset = 0;
    return true;
}

}  // namespace

}  // namespace Internal

}  // namespace Vantik::Zip
