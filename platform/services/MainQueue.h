#pragma once
// Work handed back to the main thread between frames. The service backends post their
// results (an ad loaded, a review flow ready, a push message) here instead of calling the
// game inside the call that caused them; the hub delivers what is due once a frame, in the
// update phase, in the order it was posted. What is posted during a delivery waits for a
// later frame.

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

class Engine;

class MainQueue {
public:
    using Task = std::function<void()>;

    // The engine whose frame counter and real-time clock stamp the posts (nullptr: the
    // current engine, if any).
    void SetEngine(Engine* engine) { m_engine = engine; }

    // Runs `task` in the delivery `frames` frames after the current one (at least one).
    void Post(Task task, int frames = 1);
    // Runs `task` in the first delivery after `seconds` of real time (and at least a frame).
    void PostAfterSeconds(Task task, double seconds);

    // Runs every task that is due at this frame and real time.
    void Deliver(uint64_t frame, double realTime);
    size_t Pending() const { return m_tasks.size(); }
    void Clear() { m_tasks.clear(); }

private:
    struct Entry {
        uint64_t dueFrame;
        double dueRealTime;
        uint64_t sequence;
        Task task;
    };
    Engine* EngineNow() const;
    void Add(Task task, uint64_t frames, double seconds);

    Engine* m_engine = nullptr;
    std::vector<Entry> m_tasks;
    uint64_t m_sequence = 0;
};

} // namespace platform
