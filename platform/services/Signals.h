#pragma once
// Ending a run from outside: SIGTERM and SIGINT are noted (not acted on inside the handler),
// so that the frame loop and the driver stop at the next check and save progress on the way
// out. A blocking read is interrupted rather than restarted. SIGXFSZ is ignored, so that a
// write past a file-size limit fails with an error the writer reports, instead of killing the
// process.

#include <functional>
#include <thread>

namespace platform {

void InstallStopSignals();
// 0, or the number of the first stop signal received.
int StopSignal();
// Forgets a received signal (tests).
void ClearStopSignal();

// Calls `wake` once, on a thread of its own, when a stop signal arrives (or has arrived), so
// that a loop asleep in a wait that a signal does not end (SDL's event wait retries) wakes.
class StopWaker {
public:
    explicit StopWaker(std::function<void()> wake);
    ~StopWaker();
    StopWaker(const StopWaker&) = delete;
    StopWaker& operator=(const StopWaker&) = delete;

private:
    int m_signal[2] = {-1, -1}; // written by the signal handler
    int m_quit[2] = {-1, -1};   // written by the destructor
    std::thread m_thread;
};

} // namespace platform
