/*
 * Stamps each task with a due frame, a due real time and a sequence number, and holds it until a
 * delivery reaches both limits.
 */
#include "platform/services/MainQueue.h"

#include "platform/loop/Engine.h"

#include <algorithm>
#include <iterator>

namespace platform {

Engine* MainQueue::EngineNow() const {
    return m_engine ? m_engine : Engine::Current();
}

void MainQueue::Add(Task task, uint64_t frames, double seconds) {
    Engine* engine = EngineNow();
    const uint64_t frame = engine ? engine->frameCount() : 0;
    const double now = engine ? engine->realTime() : 0;
    // Without an engine the stamps count from 0.
    m_tasks.push_back({frame + std::max<uint64_t>(frames, 1), now + seconds, m_sequence++, std::move(task)});
    if (engine) {
        // A window that sleeps while nothing moves must wake for this.
        engine->WakeAt(engine->time() + seconds);
    }
}

void MainQueue::Post(Task task, int frames) {
    Add(std::move(task), frames < 1 ? 1 : frames, 0);
}

void MainQueue::PostAfterSeconds(Task task, double seconds) {
    Add(std::move(task), 1, seconds < 0 ? 0 : seconds);
}

void MainQueue::Deliver(uint64_t frame, double realTime) {
    auto isDue = [&](const Entry& e) { return e.dueFrame <= frame && e.dueRealTime <= realTime; };
    auto split =
        std::stable_partition(m_tasks.begin(), m_tasks.end(), [&](const Entry& e) { return !isDue(e); });
    if (split == m_tasks.end()) {
        return;
    }
    // Due tasks leave the queue before running, since a task that posts would grow m_tasks and
    // invalidate its iterators.
    std::vector<Entry> due(std::make_move_iterator(split), std::make_move_iterator(m_tasks.end()));
    m_tasks.erase(split, m_tasks.end());
    // Due frame outranks posting order: posts at frame 10 with 3 frames, then 1, are due at 13 and
    // 11, so one delivery at 13 runs the second first.
    std::sort(due.begin(), due.end(), [](const Entry& a, const Entry& b) {
        return a.dueFrame != b.dueFrame ? a.dueFrame < b.dueFrame : a.sequence < b.sequence;
    });
    for (auto& e : due) {
        e.task();
    }
}

} // namespace platform
