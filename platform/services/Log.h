#pragma once
// The debug and error logs. Lines go to stderr and, once a data folder is known, to
// "pebbleford.log" in it. Tests install a capture sink to read what was written.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class LogLevel { Debug, Error };

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Debug(std::string_view line);
    static void Error(std::string_view line);

    // Replaces the extra sink (empty: none); returns the one it replaced.
    static Sink SetSink(Sink sink);
    // Also append every line to this file (empty path: stop).
    static void SetFile(const std::string& path);
    // Debug lines go to stderr only when verbose; errors always do.
    static void SetVerbose(bool verbose);
};

} // namespace platform
