#pragma once
// Routines: C++20 coroutine tasks hosted by a component. A routine runs its first step at
// once when started, then resumes in the frame phase its wait asks for. It stops when its
// host is destroyed or deactivated; a stopped routine's frame is destroyed, never resumed.
//
//   Routine Blink(Tile* t) { co_await WaitSeconds{0.2f}; t->Hide(); }
//   host->StartRoutine(Blink(t));

#include "platform/scene/Ref.h"

#include "platform/routine/Coroutine.h"
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

class Component;
class RoutineRunner;

namespace detail {
struct RoutineEntry;
}

class Routine {
public:
    struct promise_type {
        detail::RoutineEntry* entry = nullptr;
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : m_handle(h) {}
    Routine(Routine&& o) noexcept : m_handle(std::exchange(o.m_handle, {})) {}
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();

    // Awaiting a routine runs it as a nested step: it starts at once and the caller goes on
    // when it has finished.
    struct NestedAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept;
        void await_resume();
    };
    NestedAwaiter operator co_await() & noexcept { return {m_handle}; }
    NestedAwaiter operator co_await() && noexcept { return {m_handle}; }

    Handle release() { return std::exchange(m_handle, {}); }

private:
    Handle m_handle;
};

// ---- Waits --------------------------------------------------------------------------------

namespace detail {
enum class WaitKind { None, NextFrame, EndOfFrame, GameTime, RealTime, Condition };

struct RoutineEntry {
    uint64_t id = 0;
    Ref<Component> owner;
    std::coroutine_handle<> root;
    std::coroutine_handle<> resumePoint;
    WaitKind wait = WaitKind::None;
    uint64_t waitFrame = 0;
    double until = 0;
    std::function<bool()> condition;
    bool done = false;
    bool cancelled = false;
    bool running = false;
    RoutineRunner* runner = nullptr;
};

struct WaitAwaiter {
    WaitKind kind;
    double seconds = 0;
    std::function<bool()> condition;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() const noexcept {}
};
} // namespace detail

// Resume in the next frame, in the routine phase.
struct NextFrame {
    detail::WaitAwaiter operator co_await() const { return {detail::WaitKind::NextFrame}; }
};
// Resume after drawing, at the end of this frame.
struct EndOfFrame {
    detail::WaitAwaiter operator co_await() const { return {detail::WaitKind::EndOfFrame}; }
};
// Resume once this many seconds of game time have passed.
struct WaitSeconds {
    float seconds;
    detail::WaitAwaiter operator co_await() const { return {detail::WaitKind::GameTime, seconds}; }
};
// Resume once this many seconds of real time have passed, whatever the time scale.
struct WaitRealSeconds {
    float seconds;
    detail::WaitAwaiter operator co_await() const { return {detail::WaitKind::RealTime, seconds}; }
};
// Test once a frame, starting with the next, until the condition holds.
// The condition is moved along (into the awaiter, then into the runner) rather than copied:
// g++ 12 can destroy a co_await operand's temporaries twice, which is harmless only for an
// emptied std::function.
struct WaitUntil {
    std::function<bool()> condition;
    detail::WaitAwaiter operator co_await() && {
        return {detail::WaitKind::Condition, 0, std::move(condition)};
    }
    detail::WaitAwaiter operator co_await() const& { return {detail::WaitKind::Condition, 0, condition}; }
};

// ---- Runner -------------------------------------------------------------------------------

class RoutineRunner {
public:
    RoutineRunner() = default;
    ~RoutineRunner();
    RoutineRunner(const RoutineRunner&) = delete;
    RoutineRunner& operator=(const RoutineRunner&) = delete;

    // Runs the first step at once; returns an id for Stop (0 when the routine did not start).
    uint64_t Start(Component* host, Routine routine);
    void Stop(uint64_t id);
    void StopAll(const Component* host);
    bool IsRunning(uint64_t id) const;

    // Frame phases: the routine phase (frames, times, conditions) and the end of the frame.
    void ResumeWaiting(uint64_t frame, double time, double realTime);
    void ResumeEndOfFrame(uint64_t frame);

    // Whether any routine must be looked at every frame, and the next due time otherwise.
    bool NeedsEveryFrame() const;
    double NextDue(bool real) const;
    size_t Count() const { return m_entries.size(); }

    // Clock used by waits started from now on.
    void SetClock(uint64_t frame, double time, double realTime) {
        m_frame = frame;
        m_time = time;
        m_realTime = realTime;
    }

private:
    friend struct detail::WaitAwaiter;
    void Resume(detail::RoutineEntry& e);
    void Sweep();

    std::vector<std::unique_ptr<detail::RoutineEntry>> m_entries;
    uint64_t m_nextId = 1;
    uint64_t m_frame = 0;
    double m_time = 0;
    double m_realTime = 0;
    int m_depth = 0;
};

} // namespace platform
