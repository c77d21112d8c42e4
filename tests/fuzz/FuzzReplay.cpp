// The recording reader on arbitrary files: an exit status of 0, 1, 2 or 3 with a message,
// never a crash or a hang.
#include "game/automation/Replay.h"
#include "platform/assets/Resources.h"
#include "platform/services/Log.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

// Runs once before the first input; the empty sink keeps log lines out of the fuzzing output.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::Resources::SetRoot(PEBBLEFORD_SOURCE_RESOURCES);
    platform::Log::SetSink([](platform::LogLevel, std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The folder is made once, on the first input, and later inputs overwrite the same file.
    static const std::filesystem::path file = [] {
        char pattern[] = "/tmp/pebbleford-fuzz-replay-XXXXXX";
        return std::filesystem::path(mkdtemp(pattern)) / "run.rec";
    }();
    {
        // The inner block closes the stream, so the bytes are written out before PlayReplay opens
        // the file.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::ostringstream out;
    const int code = PlayReplay(file.string(), "", out);
    if (code < 0 || code > 3) {
        std::abort();
    }
    return 0;
}
