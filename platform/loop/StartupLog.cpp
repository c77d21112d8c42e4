/*
 * Writes start-up phases to stderr while the environment variable asks for it and Done has not yet
 * run.
 */
#include "platform/loop/StartupLog.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform {

namespace {
bool g_done = false;
// Read once as the program starts; being set is enough, whatever the value.
const bool g_wanted = std::getenv("PEBBLEFORD_STARTUP_LOG") != nullptr;
} // namespace

bool StartupLog::Enabled() {
    return g_wanted && !g_done;
}

double StartupLog::NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void StartupLog::Phase(const char* name, double beginMs, double endMs) {
    if (Enabled()) {
        std::fprintf(stderr, "pebbleford-phase %s %.3f %.3f\n", name, beginMs, endMs);
    }
}

void StartupLog::Mark(const char* name) {
    const double now = NowMs();
    Phase(name, now, now);
}

void StartupLog::Done() {
    // Logged before the flag is set, which would silence this line too.
    Mark("board-shown");
    g_done = true;
}

} // namespace platform
