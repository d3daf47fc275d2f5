#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Engine {

enum class LogLevel { Info, Error };

// The app's log: an informational and an error level. Tests capture it with a sink.
class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Info(std::string_view message);
    static void Error(std::string_view message);

    // Replaces the output; an empty sink restores the default (stdout / stderr).
    static void SetSink(Sink sink);

private:
    static void Write(LogLevel level, std::string_view message);
};

}  // namespace Engine
