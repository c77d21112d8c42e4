#pragma once
// Ending a run from outside: SIGTERM and SIGINT are noted (not acted on inside the handler),
// so that the frame loop and the driver stop at the next check and save progress on the way
// out. A blocking read is interrupted rather than restarted. SIGXFSZ is ignored, so that a
// write past a file-size limit fails with an error the writer reports, instead of killing the
// process.

namespace platform {

void InstallStopSignals();
// 0, or the number of the first stop signal received.
int StopSignal();
// Forgets a received signal (tests).
void ClearStopSignal();

} // namespace platform
