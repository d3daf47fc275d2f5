/*
 * Sends each message to the installed sink or, without one, to stderr for errors and stdout for
 * the rest, flushed at once.
 */
#include "engine/Log.h"

#include <cstdio>

namespace Engine {

namespace {
Log::Sink& CurrentSink() {
    static Log::Sink sink;
    return sink;
}
}  // namespace

void Log::Info(std::string_view message) {
    Write(LogLevel::Info, message);
}
void Log::Error(std::string_view message) {
    Write(LogLevel::Error, message);
}
void Log::SetSink(Sink sink) {
    CurrentSink() = std::move(sink);
}

void Log::Write(LogLevel level, std::string_view message) {
    if (auto& sink = CurrentSink()) {
        sink(level, message);
        return;
    }
    FILE* out = level == LogLevel::Error ? stderr : stdout;
    std::fwrite(message.data(), 1, message.size(), out);
    // back() is undefined on an empty view, so the empty check must come first.
    if (message.empty() || message.back() != '\n')
        std::fputc('\n', out);
    std::fflush(out);
}

}  // namespace Engine
