#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The ZIP library's archive and data-source objects; only zip/ sees their insides.
struct zip;
struct zip_source;

namespace Vantik::Zip {

// The helper's own access to the insides of its types (zip/ZipFileAccess.h).
struct ZipFileAccess;

// Reads and edits ZIP archives (Deflate). Stateless: every operation is class-level.
//
// Conventions shared by every operation:
// - `error` is set to null at the start and stays null on success; on failure it holds a fixed
//   message or the failure's description ("Kind: message"). No operation returns a result together
//   with an error.
// - Entries are looked up without regard to case. An edit takes the first match in
//   central-directory order; a read refuses a name that matches two entries.
// - Names are read as UTF-8 whatever the archive's flags say, and written as UTF-8.
// - The forms that take a name to clean first turn null into "", drop a leading root, turn
//   backslashes into slashes and drop leading slashes.
class ZipHelper {
public:
    using Bytes = std::vector<std::uint8_t>;
    using ByteView = std::span<const std::uint8_t>;
    // A text that may be null.
    using Text = std::optional<std::string>;
    using EntryCallback = std::function<void(const std::string&)>;

    enum class FileMode { Open, OpenOrCreate, Create };
    enum class FileAccess { Read, ReadWrite };
    enum class FileShare { Read, ReadWrite };

    // A failure reported by the ZIP library. Only `GetEntry` and `GetEntryAsString` on an open
    // archive, and the `ZipFile` operations themselves, let it reach the caller.
    class ZipException : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // An open file, closed with the object. Sharing is kept with advisory locks: an opener that
    // lets others only read holds a shared lock, and a writer will not open while one is held.
    class FileStream {
    public:
        // Takes over an open descriptor.
        FileStream(int fd, FileAccess access, std::filesystem::path path);
        ~FileStream();
        FileStream(const FileStream&) = delete;
        FileStream& operator=(const FileStream&) = delete;

        int Descriptor() const { return m_fd; }
        FileAccess Access() const { return m_access; }
        const std::filesystem::path& Path() const { return m_path; }

    private:
        friend struct ZipFileAccess;

        int m_fd;
        FileAccess m_access;
        std::filesystem::path m_path;
    };

    // An open archive. It owns the stream it was opened on and closes it with itself. Changes
    // made through the helper are written by `Commit`, after which the archive reads the new
    // contents; closing without a commit drops pending changes.
    class ZipFile {
    public:
        // Throw ZipException when the stream holds no readable archive.
        static std::unique_ptr<ZipFile> Open(std::unique_ptr<FileStream> stream);
        // A new, empty archive that replaces the file's former contents on the first commit.
        static std::unique_ptr<ZipFile> Create(std::unique_ptr<FileStream> stream);
        // A read-only archive over bytes that are not copied and must outlive the object.
        static std::unique_ptr<ZipFile> OpenBytes(ByteView bytes);

        ~ZipFile();
        ZipFile(const ZipFile&) = delete;
        ZipFile& operator=(const ZipFile&) = delete;

        // Throws ZipException if the changes cannot be written; they stay pending then.
        void Commit();
        // Drops pending changes and reads the archive again as last committed.
        void Discard();
        void Close();
        bool IsOpen() const { return m_archive != nullptr; }
        // The library's archive; throws ZipException once closed.
        ::zip* Handle() const;

    private:
        friend struct ZipFileAccess;

        ZipFile(std::unique_ptr<FileStream> stream, ByteView bytes, int openFlags);

        // The archive's contents: an open file, or else bytes in memory.
        std::unique_ptr<FileStream> m_stream;
        ByteView m_bytes;
        ::zip_source* m_source = nullptr;
        ::zip* m_archive = nullptr;
        int m_openFlags = 0;
    };

    // The data source from which the writer reads a new entry's content. It does not own the
    // stream; the stream must stay open until the archive is committed.
    class StaticDataSourceHelper {
    public:
        explicit StaticDataSourceHelper(std::istream& inputStream);
        void SetStream(std::istream& inputStream);
        std::istream* GetSource() const { return m_stream; }

    private:
        std::istream* m_stream;
    };

    // Opens a file, retrying I/O failures (missing, locked, in use) after `sleepTime` ms; the last
    // such failure, and any other failure (access denied, invalid path) at once, is thrown as
    // std::filesystem::filesystem_error. Null, untouched, when `numTries` is below 1.
    static std::unique_ptr<FileStream> TryOpenFile(std::int32_t numTries, std::int32_t sleepTime,
                                                   const std::filesystem::path& path,
                                                   FileMode fileMode, FileAccess fileAccess,
                                                   FileShare fileShare);

    // The largest entry any form reads.
    static constexpr std::uint64_t MAX_ENTRY_BYTES = 2147483647;
    // Deflate expands a byte to at most this many, so an entry that declares more than its
    // compressed size times this is damaged or hostile, and is refused before anything is
    // allocated for it.
    static constexpr std::uint64_t MAX_DEFLATE_RATIO = 1032;

    // One entry of an archive held in memory, from `offset` to the end; the bytes are not copied.
    // An entry that declares more than maxEntryBytes is refused before it is read.
    static std::optional<Bytes> GetEntryFromBytes(ByteView zipFileBytes, const Text& entryName,
                                                  Text& error,
                                                  std::uint64_t maxEntryBytes = MAX_ENTRY_BYTES);
    static std::optional<Bytes> GetEntryFromBytes(ByteView zipFileBytes, std::int32_t offset,
                                                  const Text& entryName, Text& error,
                                                  std::uint64_t maxEntryBytes = MAX_ENTRY_BYTES);
    static Text GetEntryFromBytesAsString(ByteView zipFileBytes, const Text& entryName,
                                          Text& error);
    static Text GetEntryFromBytesAsString(ByteView zipFileBytes, std::int32_t offset,
                                          const Text& entryName, Text& error);

    // One entry of an archive file read in pieces, judged as GetEntryFromBytes judges the file's
    // bytes (lookup, sizes, damaged data, CRC) while only a piece is held at a time.
    class EntryStream {
    public:
        // Null, with `error` set, when the entry would not be read.
        static std::unique_ptr<EntryStream> Open(const std::filesystem::path& path,
                                                 const Text& entryName, Text& error,
                                                 std::uint64_t maxEntryBytes = MAX_ENTRY_BYTES);
        ~EntryStream();
        EntryStream(const EntryStream&) = delete;
        EntryStream& operator=(const EntryStream&) = delete;

        // The recorded size, which the entry must hold exactly.
        std::uint64_t Size() const;
        // Up to `size` bytes; 0 only after exactly Size() bytes. Null, with `error` set, when the
        // data is damaged or holds more or less than recorded.
        std::optional<size_t> Read(std::uint8_t* data, size_t size, Text& error);

        // Where and how the entry's stored bytes lie in the file, as the reader takes them from
        // the central directory and the local header.
        struct Placement {
            std::uint64_t DataOffset = 0;
            std::uint64_t CompressedSize = 0;
            std::uint64_t Size = 0;
            std::uint32_t Crc = 0;
            std::uint16_t Method = 0;
        };
        // Null when that cannot be told (an encrypted or empty entry).
        std::optional<Placement> Place() const;

        struct State;

    private:
        explicit EntryStream(std::unique_ptr<State> state);
        std::unique_ptr<State> m_state;
    };

    // One entry of an archive the caller holds open; it is neither closed nor changed.
    static std::optional<Bytes> GetEntryZipFile(ZipFile& zipFile, const Text& entryName,
                                                Text& error);
    static Text GetEntryZipFileAsString(ZipFile& zipFile, const Text& entryName, Text& error);
    // As above, but the name is used as given, messages name `zipFileName`, and failures of the
    // ZIP library are thrown (ZipException).
    static std::optional<Bytes> GetEntry(ZipFile& zipFile, const Text& zipFileName,
                                         const Text& entryName, Text& error);
    static Text GetEntryAsString(ZipFile& zipFile, const Text& zipFileName, const Text& entryName,
                                 Text& error);

    // Archive files by path. Opening retries for up to 4 s while the file is missing or locked,
    // so these block; keep them off threads that must stay responsive.
    static std::optional<Bytes> GetEntry(const std::filesystem::path& path, const Text& entryName,
                                         Text& error);
    static Text GetEntryAsString(const std::filesystem::path& path, const Text& entryName,
                                 Text& error);
    // Leaves an existing file alone unless `overrideIfExists`; otherwise leaves an empty file,
    // which the path form of AddEntry turns into an archive.
    static bool CreateZipFile(const std::filesystem::path& path, bool overrideIfExists,
                              Text& error);

    // Adds or replaces an entry (Deflate, stamped 1980-01-01 00:00, UTF-8 name). The path forms
    // start a new archive when the file is missing, empty or not an archive.
    static bool AddEntry(const std::filesystem::path& path, const Text& entryName,
                         std::string_view entryContent, Text& error);
    static bool AddEntry(const std::filesystem::path& path, const Text& entryName,
                         ByteView entryBuffer, Text& error);
    static bool AddEntry(ZipFile& zipFile, const Text& path, const Text& entryName,
                         std::string_view entryContent, Text& error);
    static bool AddEntry(ZipFile& zipFile, const Text& zipName, const Text& entryName,
                         ByteView entryBuffer, Text& error);

    // True also when there was no such entry.
    static bool DeleteEntry(ZipFile& zipFile, const Text& zipName, const Text& entryName,
                            Text& error);
    static bool DeleteEntry(const std::filesystem::path& path, const Text& entryName, Text& error);

    // Writes every entry below the folder. Folders come only from directory entries; an entry
    // that would land outside the folder (absolute name, ".." segment) stops the unpacking.
    static bool UnpackEntriesFromZipBytesToFolder(ByteView zipFileBytes,
                                                  const std::filesystem::path& unpakingFolderPath,
                                                  Text& error);
    // Reports every stored name, uncleaned, in central-directory order. With a null callback it
    // only checks that the archive can be read.
    static bool EnumEntriesFromZipBytes(ByteView zipFileBytes, Text& error,
                                        const EntryCallback& callback);

private:
    static void SetZipDefaultEncoding();
    // The error plumbing of every form that reports through `error`: the name encoding, `error`
    // reset, and the body's failure (a value, or what a callback or an allocation throws) as text.
    template <class Body>
    static auto Reported(Text& error, Body&& body);
    // Reported, for an edit of an open archive: a failed edit leaves nothing pending.
    template <class Body>
    static bool Edited(ZipFile& zipFile, Text& error, Body&& body);
};

}  // namespace Vantik::Zip
