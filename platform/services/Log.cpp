#include "platform/services/Log.h"

#include "platform/assets/FileAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace platform {
namespace {

struct LogState {
    Log::Sink sink;
    FileHandle file;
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
    if (s.file) {
        std::string text = level == LogLevel::Error ? "E " : "D ";
        text.append(line);
        text += '\n';
        // One write per line, appended whole; a short write counts as a failure.
        ssize_t n = 0;
        do {
            n = ::write(s.file.fd(), text.data(), text.size());
        } while (n < 0 && errno == EINTR);
        if (n != static_cast<ssize_t>(text.size())) {
            // A full disk or a file-size limit: said once, and the game goes on with stderr.
            const int err = n < 0 ? errno : ENOSPC;
            std::fprintf(stderr, "error: cannot write the log file %s (%s); the log goes on on stderr only\n",
                         s.path.c_str(), std::strerror(err));
            s.file = FileHandle{};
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
    LogState& s = State();
    s.file = FileHandle{};
    s.path = path;
    if (path.empty()) {
        return;
    }
    // Never through a link (it would write into whatever file it names) and never a FIFO.
    std::string why;
    s.file = OpenRegularForAppend(path, 0644, &why);
    if (!s.file) {
        Write(LogLevel::Error, "log file " + path + ": " + why + "; the log goes on on stderr only");
    }
}

void Log::SetVerbose(bool verbose) {
    State().verbose = verbose;
}

} // namespace platform
