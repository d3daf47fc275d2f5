#include "base/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Base {

FileLock::FileLock(std::filesystem::path path, std::string note) : m_path(std::move(path)) {
    // O_NONBLOCK: a FIFO planted at the path must not block the start.
    const int fd =
        ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        m_error = "cannot open '" + m_path.string() + "': " + std::strerror(errno);
        return;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // Appended, not "'" + path: g++ 12 at -O2 warns falsely on the inlined insert.
        m_error = std::string(1, '\'').append(m_path.string()).append("' is not a regular file");
        ::close(fd);
        return;
    }
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        m_heldElsewhere = error == EWOULDBLOCK;
        m_error = m_heldElsewhere
                      ? "held by another process"
                      : "cannot lock '" + m_path.string() + "': " + std::strerror(error);
        char buffer[64] = {};
        const ssize_t count = ::pread(fd, buffer, sizeof buffer - 1, 0);
        if (count > 0)
            m_holder.assign(buffer, static_cast<size_t>(count));
        while (!m_holder.empty() && (m_holder.back() == '\n' || m_holder.back() == ' '))
            m_holder.pop_back();
        if (const size_t space = m_holder.find(' '); space != std::string::npos) {
            m_holderNote = m_holder.substr(space + 1);
            m_holder.resize(space);
        }
        ::close(fd);
        return;
    }
    m_fd = fd;
    // Only a courtesy for the message of the next instance: the lock itself is what counts.
    const std::string pid = std::to_string(::getpid()) + (note.empty() ? "" : " " + note) + "\n";
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.data(), pid.size(), 0);
}

FileLock::~FileLock() {
    // Closing the descriptor releases the lock; the file stays, for the next start to take over.
    if (m_fd >= 0)
        ::close(m_fd);
}

}  // namespace Base
