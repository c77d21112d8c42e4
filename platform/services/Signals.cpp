#include "platform/services/Signals.h"

#include <csignal>

namespace platform {
namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnStop(int signo) {
    if (g_stop == 0) {
        g_stop = signo;
    }
}

} // namespace

void InstallStopSignals() {
    struct sigaction action = {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a read waiting for a command returns
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);
}

int StopSignal() {
    return g_stop;
}

void ClearStopSignal() {
    g_stop = 0;
}

} // namespace platform
