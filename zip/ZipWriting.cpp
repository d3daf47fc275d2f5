// [Writing] of the ZIP helper: create, add, delete; unpacking.

#include "zip/ZipFileAccess.h"
#include "zip/ZipInternal.h"

#include <cerrno>
#include <cstdio>
#include <istream>

namespace Vantik::Zip {

using namespace Internal;

namespace {

// A failed edit must not be carried out by a later, unrelated commit; a pending addition would
// also read from the caller's buffer, which is gone by then. (zip_unchange_all would leave a
// broken entry behind.)
void DropPendingChanges(ZipHelper::ZipFile& zipFile) {
    // A closed file has nothing pending, so there is nothing to discard.
    if (zipFile.IsOpen()) {
        // When the archive cannot be read again it stays closed; later calls report that.
        (void)ZipFileAccess::Discard(zipFile);
    }
}

// Absolute names and ".." segments would put the file outside the target folder.
bool StaysInsideFolder(std::string_view name) {
    // Checked apart from the loop, which sees a leading slash merely as an empty first segment and
    // would let it pass.
    if (!name.empty() && name.front() == '/') {
        return false;
    }
    size_t start = 0;
    // The name is taken one segment at a time. For "a/../b" the first segment is "a" (0 to 1),
    // then start becomes 2 and the segment 2 to 4 is "..", so the name is refused. A name such as
    // "a..b" passes, because whole segments are compared. The condition allows start == size,
    // which "docs/" reaches: substr accepts that position and yields an empty last segment. An
    // empty name passes too.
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

// Closes the file on the early error returns, where the result of fclose no longer matters because
// a failure is already being returned.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Copies one entry to disk piece by piece, so memory use does not grow with the entry. An existing
// file at the target is truncated before the entry is opened; after a failure, whatever was
// written so far stays there.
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
    // A count of 0 marks the end of the entry. Otherwise just the first count bytes of the buffer
    // are valid, since a piece may be shorter than the buffer, and a short fwrite is treated as
    // failure.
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
    // Buffered bytes may reach the disk as late as fclose, so a full disk can show up here first.
    // That is why the success path closes by hand and checks the result; release() keeps
    // FileCloser from closing the same file again.
    if (std::fclose(out.release()) != 0) {
        return FileFailure("Could not write file", target, errno);
    }
    return DONE;
}

}  // namespace

bool ZipHelper::CreateZipFile(const std::filesystem::path& path, bool overrideIfExists,
                              Text& error) {
    return Reported(error,
                    [&]() -> Status {
                        // A folder at the path is no file to keep: creating the file there fails
                        // below.
                        if (!overrideIfExists && fs::exists(path) && !fs::is_directory(path)) {
                            // Keeping an existing file counts as success, and its content is not
                            // looked at, so it need not be an archive.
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

// Passes the text on as raw bytes, without a copy, conversion or terminator. The view must stay
// valid until the call returns.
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
    // Declared outside the lambda so that the opened archive outlives it and can be handed to the
    // overload that does the edit.
    std::unique_ptr<ZipFile> zipFile;
    const bool opened = Reported(error, [&]() -> Status {
                            // Checked before the archive is opened, so a nameless entry fails
                            // without touching the file at the path.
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
    // The && matters: zipFile is null when opening failed, and error already holds that failure.
    return opened && AddEntry(*zipFile, path.string(), name, entryBuffer, error);
}

bool ZipHelper::AddEntry(ZipFile& zipFile, const Text& path, const Text& entryName,
                         std::string_view entryContent, Text& error) {
    return AddEntry(
        zipFile, path, entryName,
        ByteView(reinterpret_cast<const std::uint8_t*>(entryContent.data()), entryContent.size()),
        error);
}

// Runs one edit and throws away its pending changes if it fails. The body has to commit by itself,
// as nothing is committed here. The failure is reported before the discard, so the caller sees the
// cause of the failed edit.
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
        // These three objects build on one another and feed the new entry. libzip reads a source
        // when the archive is written, not when the entry is added, so they must outlive the
        // commit at the end of this lambda.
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
        // The old entry is looked up by the name as given, while the new one is stored under the
        // cleaned name. The deletion stays pending until the commit, so a later failure can still
        // undo it.
        if (const auto found = FindEntry(archive, lookup)) {
            if (zip_delete(archive, *found) < 0) {
                return ZipFailure(archive);
            }
        }
        // The context is on the heap because libzip keeps the pointer beyond this block. Its error
        // must be initialised before the source is made, since libzip may already call the
        // callback while creating it.
        auto* context = new StreamSource{dataSource.GetSource(), {}};
        zip_error_init(&context->Error);
        zip_source_t* source = zip_source_function(archive, StreamSourceCallback, context);
        if (!source) {
            // Without a source nobody else owns the context, so it is released by hand. Once the
            // source exists, the context belongs to it and must not be deleted here.
            zip_error_fini(&context->Error);
            delete context;
            return ZipFailure(archive);
        }
        // ZIP_FL_OVERWRITE replaces an entry that already has the cleaned name; without it libzip
        // would refuse the duplicate.
        const zip_int64_t index = zip_file_add(archive, stored.c_str(), source,
                                               g_nameWriteFlags.load() | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // The archive takes over the source only when the addition succeeds, so on failure it
            // is still ours to free. After this point, freeing it here would be a double free.
            zip_source_free(source);
            return ZipFailure(archive);
        }
        const auto newIndex = static_cast<zip_uint64_t>(index);
        // Directory entries stay stored, as other writers make them.
        const zip_int32_t method = IsDirectoryName(stored) ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        // Compression level 0 means the method's default level, not "no compression". The fixed
        // date and time keep the moment of adding out of the archive.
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
        // A missing entry is no error: the commit then runs without a deletion and its result is
        // returned. A null name is looked up as an empty one.
        if (const auto found = FindEntry(archive, entryName.value_or(""))) {
            if (zip_delete(archive, *found) < 0) {
                return ZipFailure(archive);
            }
        }
        return ZipFileAccess::Commit(zipFile);
    });
}

// Opens the archive for this one deletion and cleans the name first, whereas the overload for an
// open archive looks the name up as given.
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

bool ZipHelper::UnpackEntriesFromZipBytesToFolder(ByteView zipFileBytes,
                                                  const std::filesystem::path& unpakingFolderPath,
                                                  Text& error) {
    return Reported(
               error,
               [&]() -> Status {
                   return ForEachEntry(
                       zipFileBytes,
                       [&](zip_t* archive, zip_uint64_t index, const std::string& name) -> Status {
                           // Must come before the path is joined: operator/ drops the folder
                           // entirely when the right side is absolute.
                           if (!StaysInsideFolder(name)) {
                               return Failure("", "Entry '" + name +
                                                      "' would be unpacked outside the folder '" +
                                                      unpakingFolderPath.string() + "'");
                           }
                           const fs::path target = unpakingFolderPath / name;
                           if (!IsDirectoryName(name)) {
                               return UnpackFile(archive, index, target);
                           }
                           std::error_code failure;
                           if (!fs::is_directory(target, failure)) {
                               // Creates missing parents as well, so "a/b/" makes both folders.
                               // Its return value is no use as a check, being false without an
                               // error when the folder already exists. The error code is what
                               // counts; is_directory may have left "not found" in it, which a
                               // successful creation clears.
                               fs::create_directories(target, failure);
                               if (failure) {
                                   return FileFailure(fs::filesystem_error(
                                       "Could not create folder", target, failure));
                               }
                           }
                           return DONE;
                       });
               })
        .has_value();
}

}  // namespace Vantik::Zip
