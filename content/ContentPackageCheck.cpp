/*
 * Judges a zip package while it is still being downloaded, so that little work is left once the
 * last byte is in. BodyStarted starts a thread that follows the growing file, unpacks its first
 * entry and streams the content through ContentMessageCheck; BodyArrived and BodyEnded tell that
 * thread through shared atomics how far it may read. Check ends the wait, joins the thread and
 * hands its result to Judge. There the early verdict counts only if the zip directory places the
 * "data" entry on exactly the bytes the thread read; otherwise the finished file is checked whole.
 */
#include "content/ContentPackageCheck.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <vector>

#include "content/ContentManager.h"
#include "content/ContentMessageCheck.h"
#include "zip/ZipHelper.h"

namespace GW {

namespace {

// The package file as it grows: bytes up to what the download has handed to it, and to the end
// of the file once the download has ended. A read waits for more while there is none yet.
class GrowingFile {
public:
    // The three flags are held by reference and belong to the caller, so they must outlive this
    // object. The file is not opened here, as it may not exist yet.
    GrowingFile(std::string path, const std::atomic<uint64_t>& arrived,
                const std::atomic<bool>& ended, const std::atomic<bool>& stop)
        : m_path(std::move(path)), m_arrived(arrived), m_ended(ended), m_stop(stop) {}
    ~GrowingFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;

    // Up to `size` bytes; 0 at the end of the whole file.
    Base::Result<size_t> Read(uint8_t* data, size_t size) {
        for (;;) {
            if (m_stop.load(std::memory_order_acquire))
                return Base::Failure("", "the check was stopped");
            // Loaded before the read below: a read of zero bytes means the end only if the
            // download had already ended by then. Asked afterwards, bytes written in between would
            // be lost.
            const bool whole = m_ended.load(std::memory_order_acquire);
            const uint64_t limit = whole ? UINT64_MAX : m_arrived.load(std::memory_order_acquire);
            // The download opens the file for its first byte: only then is it the new one.
            if (m_fd < 0 && limit > 0) {
                m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
                // Until the download has ended, a failed open is simply tried again after the
                // wait.
                if (m_fd < 0 && whole)
                    return Base::Failure::OfFile("Could not open file", m_path, errno);
            }
            if (m_fd >= 0 && m_pos < limit) {
                // Never past what has arrived: with 100000 bytes arrived, the position at 65536
                // and room for 65536, this asks for 34464.
                const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, limit - m_pos));
                const ssize_t count = ::pread(m_fd, data, wanted, static_cast<off_t>(m_pos));
                // An interrupted read is no failure; it falls through to the wait and is repeated
                // from the same position.
                if (count < 0 && errno != EINTR)
                    return Base::Failure::OfFile("Could not read file", m_path, errno);
                if (count > 0) {
                    m_pos += static_cast<uint64_t>(count);
                    m_waitUs = MIN_WAIT_US;
                    return static_cast<size_t>(count);
                }
                if (count == 0 && whole)
                    return size_t{0};
            }
            // Quick while the bytes pour in, seldom while a slow transfer trickles.
            std::this_thread::sleep_for(std::chrono::microseconds(m_waitUs));
            // The wait doubles from 100 microseconds up to the cap of 4000, and goes back to 100
            // as soon as a read brings bytes.
            m_waitUs = std::min(m_waitUs * 2, MAX_WAIT_US);
        }
    }

    // Exactly `size` bytes, or false.
    bool ReadExactly(uint8_t* data, size_t size) {
        // One read may bring less than asked for, so it goes on until the count is met. A size of
        // zero succeeds without touching the file.
        while (size > 0) {
            auto count = Read(data, size);
            if (!count || count.Value() == 0)
                return false;
            data += count.Value();
            size -= count.Value();
        }
        return true;
    }

private:
    std::string m_path;
    const std::atomic<uint64_t>& m_arrived;
    const std::atomic<bool>& m_ended;
    const std::atomic<bool>& m_stop;
    static constexpr int MIN_WAIT_US = 100;
    static constexpr int MAX_WAIT_US = 4000;

    int m_fd = -1;
    uint64_t m_pos = 0;
    int m_waitUs = MIN_WAIT_US;
};

// Little-endian number of up to four bytes, built from the last byte down: 50 4B 03 04 gives
// 0x04034B50.
uint32_t Le(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

constexpr uint16_t STORED = 0;
constexpr uint16_t DEFLATED = 8;
constexpr size_t PIECE_BYTES = 1 << 16;

// The entry's content out of its stored bytes, with its CRC. Only the clean case counts: Deflate
// data that ends exactly at its compressed size with exactly the recorded size, as the load's own
// one-call inflate wants it; anything else fails the source and leaves the verdict to the file.
class EntryContent {
public:
    EntryContent(GrowingFile& file, uint16_t method, uint64_t compressedSize, uint64_t size)
        : m_file(file), m_method(method), m_compressedLeft(compressedSize), m_size(size) {
        if (m_method == DEFLATED) {
            m_in.resize(PIECE_BYTES);
            // Negative window bits mean raw Deflate without a zlib header, which is how zip stores
            // it. If this fails, m_inflating stays false, each inflating read fails and the
            // destructor has nothing to release.
            m_inflating = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
        }
    }
    ~EntryContent() {
        if (m_inflating)
            inflateEnd(&m_stream);
    }
    EntryContent(const EntryContent&) = delete;
    EntryContent& operator=(const EntryContent&) = delete;

    bool Clean() const { return m_clean; }
    uint32_t Crc() const { return m_crc; }

    Base::Result<size_t> Read(uint8_t* data, size_t size) {
        auto count = m_method == STORED ? ReadStored(data, size) : Inflate(data, size);
        if (!count)
            m_clean = false;
        else
            m_crc = static_cast<uint32_t>(crc32_z(m_crc, data, count.Value()));
        return count;
    }

private:
    Base::Result<size_t> ReadStored(uint8_t* data, size_t size) {
        // The end comes from the count, not from the file, since more of the zip follows the
        // entry's bytes.
        if (m_produced == m_size)
            return size_t{0};
        auto count =
            m_file.Read(data, static_cast<size_t>(std::min<uint64_t>(size, m_size - m_produced)));
        if (count && count.Value() == 0)
            return Base::Failure("", "the entry ends early");
        if (count)
            m_produced += count.Value();
        return count;
    }

    // Reads input only when the last piece is used up, and never beyond the entry's compressed
    // bytes. It also returns true when nothing is left to read, so callers must test for that
    // themselves.
    bool Refill() {
        if (m_stream.avail_in > 0 || m_compressedLeft == 0)
            return true;
        auto count = m_file.Read(
            m_in.data(), static_cast<size_t>(std::min<uint64_t>(m_in.size(), m_compressedLeft)));
        if (!count || count.Value() == 0)
            return false;
        m_compressedLeft -= count.Value();
        m_stream.next_in = m_in.data();
        m_stream.avail_in = static_cast<uInt>(count.Value());
        return true;
    }

    Base::Result<size_t> Inflate(uint8_t* data, size_t size) {
        const Base::Failure unclean("", "the entry is not plain Deflate data of its sizes");
        if (!m_inflating)
            return unclean;
        if (m_produced == m_size) {
            // The stream must end here, on the last compressed byte.
            uint8_t beyond;
            // All the content is out, but the stream's end mark may still be unread. Inflating
            // into a single spare byte finds it: if that byte gets filled, the data is longer than
            // recorded. An entry of size zero comes here on its first read.
            while (!m_streamEnded) {
                if (!Refill())
                    return unclean;
                m_stream.next_out = &beyond;
                m_stream.avail_out = 1;
                const int status = inflate(&m_stream, Z_NO_FLUSH);
                if (m_stream.avail_out == 0 || (status != Z_OK && status != Z_STREAM_END))
                    return unclean;
                if (status == Z_STREAM_END)
                    m_streamEnded = true;
                else if (m_stream.avail_in == 0 && m_compressedLeft == 0)
                    return unclean;
            }
            // Compressed bytes left over also count against the entry: a stream ending after 498
            // of 500 recorded bytes is refused here.
            if (m_stream.avail_in != 0 || m_compressedLeft != 0)
                return unclean;
            return size_t{0};
        }
        // The stream ended in an earlier call with fewer bytes than recorded.
        if (m_streamEnded)
            return unclean;
        const auto room = static_cast<uInt>(
            std::min<uint64_t>({size, m_size - m_produced, static_cast<uint64_t>(UINT32_MAX)}));
        m_stream.next_out = data;
        m_stream.avail_out = room;
        // Inflate can take input and give no output yet, as within a block's header. Returning
        // zero then would read as the end of the entry, so this repeats until at least one byte is
        // out.
        while (m_stream.avail_out == room) {
            if (!Refill())
                return unclean;
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                m_streamEnded = true;
                break;
            }
            if (status != Z_OK)
                return unclean;
            if (m_stream.avail_in == 0 && m_compressedLeft == 0 && m_stream.avail_out == room)
                return unclean;
        }
        const size_t count = room - m_stream.avail_out;
        if (count == 0)
            return unclean;
        m_produced += count;
        return count;
    }

    GrowingFile& m_file;
    uint16_t m_method;
    uint64_t m_compressedLeft;
    uint64_t m_size;
    uint64_t m_produced = 0;
    std::vector<uint8_t> m_in;
    z_stream m_stream{};
    bool m_inflating = false;
    bool m_streamEnded = false;
    bool m_clean = true;
    uint32_t m_crc = 0;
};

// The refusals of the file itself, before any of it is read, as the load makes them.
Base::Status CheckFileSize(const std::string& path, uint64_t maxBytes) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // A file that is missing, empty or too big goes to the ordinary check, which gives the answer
    // for it.
    if (ec || size > maxBytes || size == 0)
        return ContentManager::CheckPackageFile(path, maxBytes);
    return Base::DONE;
}

}  // namespace

ContentPackageCheck::~ContentPackageCheck() {
    Stop();
}

void ContentPackageCheck::Stop() {
    // A waiting read sees the flag after its current sleep, about 4 milliseconds at most, and
    // fails, so the join does not depend on the download going on.
    m_stop.store(true, std::memory_order_release);
    if (m_thread.joinable())
        m_thread.join();
}

void ContentPackageCheck::BodyStarted(const std::string& path, uint64_t size) {
    (void)size;
    // The earlier thread must be gone before the flags are reset, as it reads the same ones and
    // writes m_early. The count starts at zero so that the new thread does not open a file left at
    // this path.
    Stop();
    m_stop = false;
    m_ended = false;
    m_arrived = 0;
    m_early.reset();
    m_thread =
        std::thread([this, path] { m_early = CheckEarly(path, m_arrived, m_ended, m_stop); });
}

void ContentPackageCheck::BodyArrived(uint64_t bytes) {
    // Takes the size of the new piece, not the total: 4096 and then 1000 make 5096. The bytes must
    // be in the file before this call, since the reader may fetch them at once.
    m_arrived.fetch_add(bytes, std::memory_order_release);
}

void ContentPackageCheck::BodyEnded() {
    m_ended.store(true, std::memory_order_release);
}

Base::Status ContentPackageCheck::Check(const std::string& path, uint64_t maxBytes) {
    // Set here too, so that the join cannot wait forever for bytes when BodyEnded was not called.
    // The join must come before m_early is read, because the thread writes it last.
    m_ended.store(true, std::memory_order_release);
    if (m_thread.joinable())
        m_thread.join();
    return Judge(m_early.value_or(Early{}), path, maxBytes);
}

ContentPackageCheck::Early ContentPackageCheck::CheckEarly(const std::string& path,
                                                           const std::atomic<uint64_t>& arrived,
                                                           const std::atomic<bool>& ended,
                                                           const std::atomic<bool>& stop) {
    Early early;
    GrowingFile file(path, arrived, ended, stop);
    uint8_t header[30];
    if (!file.ReadExactly(header, sizeof header) || Le(header, 4) != 0x04034B50)
        return early;
    const uint32_t flags = Le(header + 6, 2);
    const auto method = static_cast<uint16_t>(Le(header + 8, 2));
    const uint32_t compressedSize = Le(header + 18, 4);
    const uint32_t size = Le(header + 22, 4);
    const uint32_t nameBytes = Le(header + 26, 2);
    const uint32_t extraBytes = Le(header + 28, 2);
    // Encrypted, sizes after the data, ZIP64 sizes, another method: left to the file.
    if ((flags & 0x0009) != 0 || (method != STORED && method != DEFLATED) ||
        compressedSize == UINT32_MAX || size == UINT32_MAX || compressedSize == 0 ||
        (method == STORED && compressedSize != size))
        return early;
    // The name is skipped, not compared: Judge later learns from the directory whether this entry
    // is "data".
    std::vector<uint8_t> skipped(nameBytes + extraBytes);
    if (!file.ReadExactly(skipped.data(), skipped.size()))
        return early;

    EntryContent content(file, method, compressedSize, size);
    bool sourceFailed = false;
    Base::Status verdict = ContentMessageCheck::Check(
        [&](uint8_t* data, size_t room) -> Base::Result<size_t> {
            auto count = content.Read(data, room);
            // Keeps a failed read or unclean data apart from a bad message. Only the latter is a
            // verdict; the former leaves the result unusable.
            sourceFailed = sourceFailed || !count;
            return count;
        },
        size);
    if (sourceFailed)
        return early;
    early.Usable = true;
    early.Verdict = std::move(verdict);
    // Where the content begins in the file: a 4-byte name and no extra field give 30 + 4 + 0 = 34.
    early.DataOffset = sizeof header + nameBytes + extraBytes;
    early.CompressedSize = compressedSize;
    early.Size = size;
    early.Crc = content.Crc();
    early.Method = method;
    return early;
}

Base::Status ContentPackageCheck::Judge(const Early& early, const std::string& path,
                                        uint64_t maxBytes) {
    // The size limit comes first, as the early check knows nothing of maxBytes.
    if (auto sized = CheckFileSize(path, maxBytes); !sized)
        return sized;
    if (!early.Usable)
        return ContentManager::CheckPackageFile(path, maxBytes);
    // The lookup and the size rules of the load; they read only the directory.
    Vantik::Zip::ZipHelper::Text zipError;
    auto entry =
        Vantik::Zip::ZipHelper::EntryStream::Open(path, std::string("data"), zipError, maxBytes);
    if (!entry)
        return Base::Failure("", zipError.value_or("no \"data\" entry"));
    // The load reads the bytes the directory places it on: the verdict stands only for those.
    const auto place = entry->Place();
    // If another entry comes first in the file, "data" has a different offset and the early
    // verdict says nothing about it.
    if (!place || place->DataOffset != early.DataOffset ||
        place->CompressedSize != early.CompressedSize || place->Size != early.Size ||
        place->Method != early.Method)
        return ContentManager::CheckPackageFile(path, maxBytes);
    // A refusal is returned before the CRC is compared, because a check that fails may not have
    // read the whole entry, and its CRC would then cover only a part.
    if (!early.Verdict)
        return early.Verdict;
    if (place->Crc != early.Crc)
        return ContentManager::CheckPackageFile(path, maxBytes);
    return Base::DONE;
}

}  // namespace GW
