#include "platform/services/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

namespace platform {
namespace {

struct LogState {
    Log::Sink sink;
    std::unique_ptr<std::ofstream> file;
    std::string path;
    bool verbose = false;
};

LogState& State() {
    static LogState state;
    return state;
}

void Write(LogLevel level, std::string_view line) {
    LogState& s = State();
    const char* tag = level == LogLevel::Error ? "error: " : "";
    if (level == LogLevel::Error || s.verbose) {
        std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(line.size()), line.data());
    }
    if (s.file && *s.file) {
        *s.file << (level == LogLevel::Error ? "E " : "D ") << line << '\n';
        s.file->flush();
        if (!*s.file) {
            // A full disk or a file-size limit: said once, and the game goes on with stderr.
            const int err = errno;
            std::fprintf(stderr, "error: cannot write the log file %s (%s); the log goes on on stderr only\n",
                         s.path.c_str(), std::strerror(err));
            s.file.reset();
        }
    }
    if (s.sink) {
        s.sink(level, line);
    }
}

} // namespace

void Log::Debug(std::string_view line) {
    Write(LogLevel::Debug, line);
}
void Log::Error(std::string_view line) {
    Write(LogLevel::Error, line);
}

Log::Sink Log::SetSink(Sink sink) {
    Sink old = std::move(State().sink);
    State().sink = std::move(sink);
    return old;
}

void Log::SetFile(const std::string& path) {
    State().file.reset();
    State().path = path;
    if (!path.empty()) {
        State().file = std::make_unique<std::ofstream>(path, std::ios::app);
    }
}

void Log::SetVerbose(bool verbose) {
    State().verbose = verbose;
}

} // namespace platform
