#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace Base {

// Why an operation could not make its value. Failures travel as values (Result<T>) and become the
// texts a caller was promised only where the code meets that caller.
struct Failure {
    // The kind of a failure to allocate: callers that must tell "too big for memory" apart
    // compare with it.
    static constexpr const char* OUT_OF_MEMORY = "OutOfMemory";

    Failure() = default;
    Failure(std::string kind, std::string message, int code = 0)
        : Kind(std::move(kind)), Message(std::move(message)), Code(code) {}

    // A file operation's failure, with the standard library's description of it.
    static Failure OfFile(const char* what, const std::filesystem::path& path, int errorNumber);
    static Failure OfFile(const std::filesystem::filesystem_error& error);
    // The kind of a failure with this errno value: "AccessDenied", "InvalidArgument" or "IOError".
    static std::string FileKind(int errorNumber);

    // "IOError", "AccessDenied", "ZipError", ...; empty for fixed messages, which stand alone.
    std::string Kind;
    std::string Message;
    // The failing library's own code (libzip's, for example), so that callers can tell causes
    // apart; 0 when there is none.
    int Code = 0;
    // Set when a file could not be opened, read or written.
    std::optional<std::filesystem::filesystem_error> File;

    // "Kind: message", or the message alone.
    std::string Text() const { return Kind.empty() ? Message : Kind + ": " + Message; }
};

}  // namespace Base
