/*
 * Sorts errno values into a few failure kinds and builds file failures around a filesystem_error,
 * whose what() becomes the message.
 */
#include "base/Failure.h"

#include <cerrno>
#include <system_error>

namespace Base {

std::string Failure::FileKind(int errorNumber) {
    switch (errorNumber) {
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return "AccessDenied";
        case EINVAL:
            return "InvalidArgument";
        default:
            return "IOError";
    }
}

Failure Failure::OfFile(const char* what, const std::filesystem::path& path, int errorNumber) {
    // The generic category keeps the errno value unchanged, so the other overload can pass
    // code().value() straight to FileKind.
    return OfFile(std::filesystem::filesystem_error(
        what, path, std::error_code(errorNumber, std::generic_category())));
}

Failure Failure::OfFile(const std::filesystem::filesystem_error& error) {
    Failure failure(FileKind(error.code().value()), error.what());
    failure.File = error;
    return failure;
}

}  // namespace Base
