// The driver's command reader on arbitrary lines against one running game: every line gets
// exactly one JSON answer (or none for a blank or comment line).
#include "game/GameSession.h"
#include "game/automation/Driver.h"
#include "platform/assets/Resources.h"
#include "platform/services/Log.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

GameSession* Session() {
    static GameSession* session = [] {
        char pattern[] = "/tmp/pebbleford-fuzz-driver-XXXXXX";
        SessionOptions options;
        options.dataDir = mkdtemp(pattern);
        options.services = platform::ServiceBackends::Scripted;
        options.stage = 1;
        auto* s = new GameSession(options);
        std::string error;
        if (!s->Boot(&error) || !s->RunUntilPlaying()) {
            std::abort();
        }
        return s;
    }();
    return session;
}

// Commands that would write files anywhere or run for minutes are not what is fuzzed here.
bool Skipped(const std::string& line) {
    std::istringstream in(line);
    std::string cmd, arg;
    in >> cmd >> arg;
    if (cmd == "screenshot" || cmd == "quit") {
        return true;
    }
    if (cmd == "frames" || cmd == "wait") {
        return arg.size() > 2;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::Resources::SetRoot(PEBBLEFORD_SOURCE_RESOURCES);
    platform::Log::SetSink([](platform::LogLevel, std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GameSession* session = Session();
    Driver driver(*session);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    int lineNo = 0;
    for (std::string line; std::getline(in, line) && lineNo < 64;) {
        ++lineNo;
        if (Skipped(line)) {
            continue;
        }
        const std::string answer = driver.Execute(line, lineNo);
        if (answer.empty()) {
            continue;
        }
        // One JSON object on one line, whatever the command's bytes.
        if (answer.find('\n') != std::string::npos || !nlohmann::json::accept(answer)) {
            std::abort();
        }
    }
    return 0;
}
