/*
 * Runs coroutines as tasks tied to a host component. Start wraps a coroutine in a heap-allocated
 * entry and runs it to its first wait; the awaiters record in that entry which frame to resume and
 * what it waits for, and ResumeWaiting and ResumeEndOfFrame resume it when that wait is due.
 * Nested routines share the entry of their root, so one entry stands for a whole chain of awaits.
 * Stopping only marks an entry; Sweep destroys the frames later, once no routine is executing.
 */
#include "platform/routine/Routine.h"

#include "platform/scene/Object.h"
#include "platform/services/Log.h"

#include <algorithm>

namespace platform {

// ---- Routine ------------------------------------------------------------------------------

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (m_handle) {
            m_handle.destroy();
        }
        m_handle = std::exchange(o.m_handle, {});
    }
    return *this;
}

Routine::~Routine() {
    if (m_handle) {
        m_handle.destroy();
    }
}

// A finished nested routine hands control straight to the parent that awaited it. A finished root
// has no continuation: it marks its entry done and returns the no-op handle, so control goes back
// to Resume. Its frame stays suspended until Sweep destroys it.
std::coroutine_handle<>
Routine::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
    promise_type& p = h.promise();
    if (p.continuation) {
        if (p.entry) {
            p.entry->resumePoint = p.continuation;
        }
        return p.continuation;
    }
    if (p.entry) {
        p.entry->done = true;
    }
    return std::noop_coroutine();
}

// The child was created suspended; returning its handle starts it at once. It takes the parent's
// entry, so a wait inside the child parks the whole chain and resumes at the child.
std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(Handle parent) noexcept {
    child.promise().entry = parent.promise().entry;
    child.promise().continuation = parent;
    if (parent.promise().entry) {
        parent.promise().entry->resumePoint = child;
    }
    return child;
}

void Routine::NestedAwaiter::await_resume() {
    // An error that escaped the child is thrown again inside the parent, which may catch it;
    // otherwise it climbs level by level to the root, where Resume finds it.
    if (child && child.promise().error) {
        std::rethrow_exception(child.promise().error);
    }
}

void detail::WaitAwaiter::await_suspend(Routine::Handle h) noexcept {
    RoutineEntry* e = h.promise().entry;
    if (!e) {
        return;
    }
    RoutineRunner* r = e->runner;
    e->resumePoint = h;
    e->wait = kind;
    e->waitFrame = r->m_frame;
    // The due time is absolute: a wait of 0.5 seconds begun at game time 10 is due at 10.5.
    e->until = (kind == WaitKind::RealTime ? r->m_realTime : r->m_time) + seconds;
    e->condition = std::move(condition);
}

// ---- Runner -------------------------------------------------------------------------------

RoutineRunner::~RoutineRunner() {
    for (auto& e : m_entries) {
        if (e->root) {
            e->root.destroy();
        }
    }
}

uint64_t RoutineRunner::Start(Component* host, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) {
        return 0;
    }
    if (!host || !host->isActiveAndEnabled()) {
        Log::Error("a routine cannot start on a component that is inactive or being destroyed");
        h.destroy();
        return 0;
    }
    auto entry = std::make_unique<detail::RoutineEntry>();
    entry->id = m_nextId++;
    entry->owner = host;
    entry->root = h;
    entry->resumePoint = h;
    entry->runner = this;
    h.promise().entry = entry.get();
    detail::RoutineEntry& e = *entry;
    m_entries.push_back(std::move(entry));
    // The id is copied first because the Sweep below may free the entry.
    const uint64_t id = e.id;
    Resume(e);
    Sweep();
    return id;
}

// Runs the routine until its next wait or its end. m_depth counts nested resumes, as a routine may
// start another, and holds Sweep off meanwhile. An error that reached the root cancels the entry
// and is thrown on to the caller.
void RoutineRunner::Resume(detail::RoutineEntry& e) {
    e.wait = detail::WaitKind::None;
    e.running = true;
    ++m_depth;
    e.resumePoint.resume();
    --m_depth;
    e.running = false;
    auto root = Routine::Handle::from_address(e.root.address());
    if (root.promise().error) {
        std::exception_ptr err = std::exchange(root.promise().error, {});
        e.cancelled = true;
        Sweep();
        std::rethrow_exception(err);
    }
}

// A routine may stop itself: it then runs on to its next suspension, and its frame goes when the
// outermost caller sweeps.
void RoutineRunner::Stop(uint64_t id) {
    for (auto& e : m_entries) {
        if (e->id == id) {
            e->cancelled = true;
        }
    }
    Sweep();
}

void RoutineRunner::StopAll(const Component* host) {
    for (auto& e : m_entries) {
        if (e->owner.get() == host) {
            e->cancelled = true;
        }
    }
    Sweep();
}

bool RoutineRunner::IsRunning(uint64_t id) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [id](auto& e) { return e->id == id && !e->done && !e->cancelled; });
}

void RoutineRunner::Sweep() {
    if (m_depth > 0) {
        // A routine is executing: its frame cannot be destroyed under it. The outermost
        // caller sweeps once it has returned.
        return;
    }
    for (size_t i = 0; i < m_entries.size();) {
        detail::RoutineEntry& e = *m_entries[i];
        if (!e.running && (e.done || e.cancelled || !e.owner)) {
            // Destroying the root destroys every nested frame it awaits.
            std::coroutine_handle<> root = e.root;
            // The entry leaves the list before its frame is destroyed, because that runs the
            // destructors of the routine's locals, which may call back into the runner.
            m_entries.erase(m_entries.begin() + static_cast<long>(i));
            root.destroy();
        } else {
            ++i;
        }
    }
}

void RoutineRunner::ResumeWaiting(uint64_t frame, double time, double realTime) {
    // The clock is set first so that waits begun during this pass count from the current frame and
    // times.
    SetClock(frame, time, realTime);
    const size_t n = m_entries.size();
    std::vector<detail::RoutineEntry*> snapshot;
    for (size_t i = 0; i < n; ++i) {
        snapshot.push_back(m_entries[i].get());
    }
    constexpr double eps = 1e-6;
    for (detail::RoutineEntry* e : snapshot) {
        if (e->done || e->cancelled) {
            continue;
        }
        Component* owner = e->owner.get();
        if (!owner || !owner->isActiveAndEnabled()) {
            // An inactive host ends its routines for good; they do not go on when it is enabled
            // again.
            e->cancelled = true;
            continue;
        }
        bool ready = false;
        switch (e->wait) {
        case detail::WaitKind::NextFrame:
            ready = frame > e->waitFrame;
            break;
        case detail::WaitKind::GameTime:
            // The tolerance absorbs rounding: 0.2f is slightly more than 0.2, so a wait begun at
            // 10 would otherwise miss a frame at exactly 10.2.
            ready = time + eps >= e->until;
            break;
        case detail::WaitKind::RealTime:
            ready = realTime + eps >= e->until;
            break;
        case detail::WaitKind::Condition:
            ready = frame > e->waitFrame && e->condition && e->condition();
            break;
        default:
            break;
        }
        if (ready && !e->cancelled) {
            Resume(*e);
        }
    }
    Sweep();
}

void RoutineRunner::ResumeEndOfFrame(uint64_t frame) {
    std::vector<detail::RoutineEntry*> snapshot;
    for (auto& e : m_entries) {
        snapshot.push_back(e.get());
    }
    for (detail::RoutineEntry* e : snapshot) {
        // A wait begun in this same frame is already due here, unlike NextFrame, which needs a
        // later frame number.
        if (e->done || e->cancelled || e->wait != detail::WaitKind::EndOfFrame || e->waitFrame > frame) {
            continue;
        }
        Component* owner = e->owner.get();
        if (!owner || !owner->isActiveAndEnabled()) {
            e->cancelled = true;
            continue;
        }
        Resume(*e);
    }
    Sweep();
}

bool RoutineRunner::NeedsEveryFrame() const {
    return std::any_of(m_entries.begin(), m_entries.end(), [](auto& e) {
        return e->wait == detail::WaitKind::NextFrame || e->wait == detail::WaitKind::Condition ||
               e->wait == detail::WaitKind::EndOfFrame;
    });
}

// Gives the earliest due time on the chosen clock, or -1 when no routine waits on it.
double RoutineRunner::NextDue(bool real) const {
    double due = -1;
    const auto kind = real ? detail::WaitKind::RealTime : detail::WaitKind::GameTime;
    for (auto& e : m_entries) {
        if (e->wait == kind && (due < 0 || e->until < due)) {
            due = e->until;
        }
    }
    return due;
}

} // namespace platform
