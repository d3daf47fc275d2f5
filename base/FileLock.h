#pragma once

#include <filesystem>
#include <string>

namespace Base {

// An exclusive advisory lock (flock) on a file, held for the life of the object. The kernel drops
// it when the holder ends, however it ends, so a lock file left behind by a crash is simply taken
// over: only a running holder keeps others out.
class FileLock {
public:
    // `note`, when given, is written after the holder's process id for the next one to read.
    explicit FileLock(std::filesystem::path path, std::string note = {});
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool IsHeld() const { return m_fd >= 0; }
    // When another process holds the lock: its process id as it wrote it into the file.
    const std::string& Holder() const { return m_holder; }
    // The holder's note, as it wrote it beside its process id; empty if it wrote none.
    const std::string& HolderNote() const { return m_holderNote; }
    // Why the lock could not be taken; empty when it is held.
    const std::string& Error() const { return m_error; }
    // True when it failed because another process holds it (not for an unusable file).
    bool IsHeldElsewhere() const { return m_heldElsewhere; }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    bool m_heldElsewhere = false;
    std::string m_holder;
    std::string m_holderNote;
    std::string m_error;
};

}  // namespace Base
