// [Failures] of the ZIP helper: libzip failures as values, and exceptions as text.

#include "zip/ZipInternal.h"

#include <new>
#include <stdexcept>
#include <system_error>

namespace Vantik::Zip {

namespace Internal {

Failure ZipFailure(std::string message, int code) {
    return Failure("ZipError", std::move(message), code);
}

Failure ZipFailure(zip_error_t* error) {
    return ZipFailure(zip_error_strerror(error), zip_error_code_zip(error));
}

Failure ZipFailure(zip_t* archive) {
    return ZipFailure(zip_get_error(archive));
}

std::string ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// The forms that let failures through throw them as the caller knows them.
[[noreturn]] void Throw(const Failure& failure) {
    if (failure.File) {
        throw *failure.File;
    }
    throw ZipHelper::ZipException(failure.Message);
}

// What escapes as an exception (an allocation, a caller's callback), as one line: its kind and
// its message.
std::string Describe(const std::exception& failure) {
    std::string kind = "Error";
    if (dynamic_cast<const ZipHelper::ZipException*>(&failure)) {
        kind = "ZipError";
    } else if (auto* file = dynamic_cast<const fs::filesystem_error*>(&failure)) {
        kind = Failure::FileKind(file->code().value());
    } else if (auto* system = dynamic_cast<const std::system_error*>(&failure)) {
        kind = Failure::FileKind(system->code().value());
    } else if (dynamic_cast<const std::bad_alloc*>(&failure)) {
        kind = Failure::OUT_OF_MEMORY;
    } else if (dynamic_cast<const std::out_of_range*>(&failure)) {
        kind = "ArgumentOutOfRange";
    } else if (dynamic_cast<const std::invalid_argument*>(&failure)) {
        kind = "InvalidArgument";
    }
    return kind + ": " + failure.what();
}

}  // namespace Internal

}  // namespace Vantik::Zip
