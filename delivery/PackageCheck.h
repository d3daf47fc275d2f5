#pragma once

#include <cstdint>
#include <string>

#include "base/Result.h"

namespace GW {

// Judges a received package before it replaces the old one. A download whose body starts at the
// file's first byte says so, and says how far the body has come, so that the check can read the
// file while it grows; the verdict is asked for once the whole file is there.
class PackageCheck {
public:
    virtual ~PackageCheck() = default;

    // Main thread: the body starts at byte 0 of the file at path, `size` bytes in all.
    virtual void BodyStarted(const std::string& path, uint64_t size) {
        (void)path;
        (void)size;
    }
    // Main thread: `bytes` more of the body have been handed to the file.
    virtual void BodyArrived(uint64_t bytes) { (void)bytes; }
    // Main thread: the transfer has ended, whole or not, and the file is closed.
    virtual void BodyEnded() {}
    // Off the main thread: whether the file (at most maxBytes long) is fit to replace the package.
    virtual Base::Status Check(const std::string& path, uint64_t maxBytes) = 0;
};

}  // namespace GW
