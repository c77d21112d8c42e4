/*
 * Records the first stop signal in a flag that loops can check, and wakes a sleeping loop through
 * a pipe. The handler sets the flag and writes a byte; the thread of StopWaker polls the pipe and
 * calls wake outside the handler. g_wakeFd holds one descriptor, so only one StopWaker should
 * exist at a time.
 */
#include "platform/services/Signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {
namespace {

volatile std::sig_atomic_t g_stop = 0;
std::atomic<int> g_wakeFd{-1};

void OnStop(int signo) {
    // The first signal wins: SIGTERM followed by SIGINT still reports SIGTERM.
    if (g_stop == 0) {
        g_stop = signo;
    }
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    if (const int fd = g_wakeFd.load(); fd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd, "s", 1);
    }
    errno = saved;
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

StopWaker::StopWaker(std::function<void()> wake) {
    if (::pipe2(m_signal, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(m_quit, O_CLOEXEC) != 0) {
        return;
    }
    // Published before the thread checks g_stop: an earlier signal is seen in the flag, a later
    // one writes to the pipe.
    g_wakeFd.store(m_signal[1]);
    m_thread = std::thread([this, wake = std::move(wake)] {
        pollfd fds[2] = {{m_signal[0], POLLIN, 0}, {m_quit[0], POLLIN, 0}};
        while (g_stop == 0) {
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
                return;
            }
            // The destructor's byte ends the thread without calling wake.
            if (fds[1].revents) {
                return;
            }
        }
        wake();
    });
}

StopWaker::~StopWaker() {
    // Withdrawn before the close below, so that a later signal does not write to a descriptor
    // number that may be in use again.
    g_wakeFd.store(-1);
    if (m_thread.joinable()) {
        [[maybe_unused]] const ssize_t n = ::write(m_quit[1], "q", 1);
        m_thread.join();
    }
    for (int fd : {m_signal[0], m_signal[1], m_quit[0], m_quit[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

} // namespace platform
