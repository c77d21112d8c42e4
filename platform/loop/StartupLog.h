#pragma once
// Start-up phases on stderr, for measuring where the time to the first board goes. Only with
// PEBBLEFORD_STARTUP_LOG set; each phase is one line "pebbleford-phase NAME BEGIN END" in
// milliseconds of CLOCK_MONOTONIC, the clock a measuring script reads when it starts the
// program, so the phases can be placed against its exec. Silent once StartupLog::Done() runs.

namespace platform {

class StartupLog {
public:
    static bool Enabled();
    // Milliseconds of CLOCK_MONOTONIC.
    static double NowMs();
    // One finished phase.
    static void Phase(const char* name, double beginMs, double endMs);
    // An instant (a phase of no length).
    static void Mark(const char* name);
    // The board shows: nothing more is logged.
    static void Done();
};

// A phase from construction to destruction.
class StartupPhase {
public:
    explicit StartupPhase(const char* name)
        : m_name(name), m_begin(StartupLog::Enabled() ? StartupLog::NowMs() : 0) {}
    ~StartupPhase() {
        if (StartupLog::Enabled()) {
            StartupLog::Phase(m_name, m_begin, StartupLog::NowMs());
        }
    }
    StartupPhase(const StartupPhase&) = delete;
    StartupPhase& operator=(const StartupPhase&) = delete;

private:
    const char* m_name;
    double m_begin;
};

} // namespace platform
