#pragma once

#include <memory>

#include "zip/ZipInternal.h"

namespace Vantik::Zip {

// The insides of ZipFile, as values: the throwing members of ZipFile call these too.
struct ZipFileAccess {
    using Bytes = Internal::Bytes;
    using ByteView = Internal::ByteView;
    template <class T>
    using Result = Internal::Result<T>;
    using Status = Internal::Status;
    using ZipFile = ZipHelper::ZipFile;

    static Result<std::unique_ptr<ZipFile>> Open(std::unique_ptr<ZipHelper::FileStream> stream) {
        if (!stream) {
            return Internal::ZipFailure("No file to open as an archive");
        }
        const int flags = stream->Access() == ZipHelper::FileAccess::Read ? ZIP_RDONLY : 0;
        return Opened(std::unique_ptr<ZipFile>(new ZipFile(std::move(stream), {}, flags)));
    }

    static Result<std::unique_ptr<ZipFile>> Create(std::unique_ptr<ZipHelper::FileStream> stream) {
        if (!stream || stream->Access() != ZipHelper::FileAccess::ReadWrite) {
            return Internal::ZipFailure("A new archive needs a file open for reading and writing");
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

    static zip_source_t* Source(const ZipFile& zipFile) { return zipFile.m_source; }
    static Result<zip_t*> Handle(const ZipFile& zipFile) {
        if (!zipFile.m_archive) {
            return Internal::ZipFailure("The archive is closed");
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
            return Internal::ZipFailure(archive.Value());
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
            auto* context = new Internal::FileSource{zipFile.m_stream.get(), 0, {}, -1, {}};
            zip_error_init(&context->Error);
            source = zip_source_function_create(Internal::FileSourceCallback, context, &error);
            if (!source) {
                zip_error_fini(&context->Error);
                delete context;
            }
        } else {
            source =
                zip_source_buffer_create(zipFile.m_bytes.data(), zipFile.m_bytes.size(), 0, &error);
        }
        if (!source) {
            Internal::Failure failure = Internal::ZipFailure(&error);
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
                return Internal::ZipFailure(zip_source_error(zipFile.m_source));
            }
            if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size == 0) {
                return Internal::ZipFailure(Internal::ZipErrorText(ZIP_ER_NOZIP), ZIP_ER_NOZIP);
            }
        }
        zip_error_t error;
        zip_error_init(&error);
        zip_t* archive = zip_open_from_source(zipFile.m_source, zipFile.m_openFlags, &error);
        if (!archive) {
            Internal::Failure failure = Internal::ZipFailure(&error);
            zip_error_fini(&error);
            return failure;
        }
        zip_error_fini(&error);
        // The archive now holds the source's one reference; keep one of our own so that closing
        // the archive leaves the source to us.
        zip_source_keep(zipFile.m_source);
        zipFile.m_archive = archive;
        zipFile.m_openFlags &= ZIP_RDONLY;
        return Internal::DONE;
    }
};

}  // namespace Vantik::Zip
