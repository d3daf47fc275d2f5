#include "base/FolderMove.h"

#include <unistd.h>

#include <system_error>

namespace Base {

namespace fs = std::filesystem;

namespace {

Failure MoveFailure(const fs::path& from, const fs::path& to, const std::error_code& ec) {
    return Failure(Failure::FileKind(ec.value()), "Could not move '" + from.string() + "' to '" +
                                                      to.string() + "': " + ec.message());
}

}  // namespace

Status MoveFolder(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::is_directory(from, ec))
        return Failure("NotFound", "No folder '" + from.string() + "' to move");
    // An empty folder in the way (one made ahead of the move) may go; anything in it stays.
    if (fs::exists(to, ec) && !(fs::is_directory(to, ec) && fs::is_empty(to, ec)))
        return Failure("AlreadyExists",
                       "Not moving '" + from.string() + "': '" + to.string() + "' is in use");
    fs::rename(from, to, ec);
    if (!ec)
        return std::monostate{};
    if (ec != std::errc::cross_device_link)
        return MoveFailure(from, to, ec);

    // Across file systems: copy beside the target first, so that a copy broken off by a full
    // disk or a crash never stands under the target's name.
    fs::path partial = to;
    partial += ".moving";
    fs::remove_all(partial, ec);
    fs::copy(from, partial, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (!ec)
        fs::rename(partial, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(partial, ignored);
        return MoveFailure(from, to, ec);
    }
    // The copy must be on the disk before the original goes: a power cut then loses neither.
    ::sync();
    fs::remove_all(from, ec);
    return std::monostate{};
}

}  // namespace Base
