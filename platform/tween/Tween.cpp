/*
 * Places tweens, pauses and callbacks on a timeline and plays them against a clock kept per entry.
 * Append and Join give each item its start in seconds, Play moves the sequence into an entry, and
 * Advance adds dt to the clocks and has StepEntry write the values due at that moment. Ending,
 * killing and losing a target all come down to the entry's killed flag. Sweep alone frees entries,
 * and only while no Advance is running, so callbacks may start or kill tweens in the middle of a
 * step.
 */
#include "platform/tween/Tween.h"

#include "platform/scene/Object.h"

#include <algorithm>

namespace platform {

namespace {
// Steps of 1/60 s add up to a little less than round durations; this keeps a 0.3 s tween
// from spilling into one more frame.
constexpr double kTimeEpsilon = 1e-5;
} // namespace

// Halfway through, at t = 0.5, InQuart gives 0.0625 (slow start), OutQuad 0.75 (fast start) and
// Linear 0.5. Times outside 0..1 are clamped, so no ease overshoots its end value.
float Evaluate(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
    case Ease::InQuart:
        return t * t * t * t;
    case Ease::OutQuad:
        return 1 - (1 - t) * (1 - t);
    case Ease::Linear:
        break;
    }
    return t;
}

Tween Tween::Move(Object* target, Vec3 to, float duration) {
    Tween t;
    t.kind = Kind::Move;
    t.target = target;
    // Stays true after the Ref goes empty: that is how StepEntry tells a target that is gone from
    // a tween that never had one.
    t.hasTarget = true;
    t.toVec = to;
    t.duration = duration;
    return t;
}

Tween Tween::LocalMove(Object* target, Vec3 to, float duration) {
    Tween t = Move(target, to, duration);
    t.kind = Kind::LocalMove;
    return t;
}

Tween Tween::ScaleTo(Object* target, Vec3 to, float duration) {
    Tween t = Move(target, to, duration);
    t.kind = Kind::Scale;
    return t;
}

Tween Tween::Value(float from, float to, float duration, std::function<void(float)> setter) {
    Tween t;
    t.kind = Kind::Value;
    t.fromValue = from;
    t.toValue = to;
    t.duration = duration;
    t.setter = std::move(setter);
    return t;
}

// The item starts where the timeline ends so far. Append 0.3 s, Join 0.5 s, Append again: the
// third item starts at 0.5, after the longer of the two.
Sequence& Sequence::Append(Tween t) {
    Item item;
    item.start = m_end;
    item.tween = std::move(t);
    m_lastStart = item.start;
    m_end = item.start + item.tween.duration;
    m_items.push_back(std::move(item));
    return *this;
}

Sequence& Sequence::Join(Tween t) {
    Item item;
    item.start = m_lastStart;
    item.tween = std::move(t);
    // A joined tween shorter than its neighbour must not pull the end back.
    m_end = std::max(m_end, item.start + item.tween.duration);
    m_items.push_back(std::move(item));
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    m_end += seconds;
    // An item joined after a pause starts when the pause ends, not together with the item before
    // it.
    m_lastStart = m_end;
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> f) {
    Item item;
    item.start = m_end;
    item.isCallback = true;
    item.callback = std::move(f);
    m_lastStart = m_end;
    m_items.push_back(std::move(item));
    return *this;
}

Sequence& Sequence::SetLink(Object* obj) {
    m_link = obj;
    m_linked = true;
    return *this;
}

// Nothing is written to the target here; the first step comes with the next Advance. Ids count up
// from 1, so 0 is never a running tween.
TweenId TweenRunner::Play(Sequence seq) {
    auto e = std::make_unique<Entry>();
    e->id = m_nextId++;
    e->seq = std::move(seq);
    const TweenId id = e->id;
    m_entries.push_back(std::move(e));
    return id;
}

TweenId TweenRunner::Play(Tween t) {
    Sequence seq;
    seq.Append(std::move(t));
    return Play(std::move(seq));
}

void TweenRunner::Kill(TweenId id) {
    for (auto& e : m_entries) {
        if (e->id == id) {
            e->killed = true;
        }
    }
    Sweep();
}

// One matching item, even a finished one, ends the whole sequence with its other targets.
void TweenRunner::KillTarget(const Object* target) {
    for (auto& e : m_entries) {
        if (e->seq.m_linked && e->seq.m_link.get() == target) {
            e->killed = true;
            continue;
        }
        for (auto& item : e->seq.m_items) {
            if (item.tween.hasTarget && item.tween.target.get() == target) {
                e->killed = true;
                break;
            }
        }
    }
    Sweep();
}

void TweenRunner::KillAll() {
    for (auto& e : m_entries) {
        e->killed = true;
    }
    Sweep();
}

bool TweenRunner::IsActive(TweenId id) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [id](auto& e) { return e->id == id && !e->killed; });
}

void TweenRunner::Sweep() {
    // Inside an Advance the snapshot still points at these entries; the outermost Advance sweeps
    // once it is through.
    if (m_depth > 0) {
        return;
    }
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [](auto& e) { return e->killed; }),
                    m_entries.end());
}

bool TweenRunner::StepEntry(Entry& e) {
    Sequence& s = e.seq;
    if (s.m_linked && !s.m_link) {
        return false;
    }
    // Dropped as a whole as soon as any target is gone.
    for (auto& item : s.m_items) {
        // Finished items are not asked, so a sequence may outlive a target it no longer needs.
        if (item.tween.hasTarget && !item.finished && !item.tween.target) {
            return false;
        }
    }
    const double now = e.elapsed;
    for (auto& item : s.m_items) {
        if (e.killed) {
            return false;
        }
        if (item.finished || now + kTimeEpsilon < item.start) {
            continue;
        }
        if (item.isCallback) {
            // Set before the call, so that a step nested in the callback cannot run it twice.
            item.finished = true;
            if (item.callback) {
                item.callback();
            }
            continue;
        }
        Tween& t = item.tween;
        Object* obj = t.hasTarget ? t.target.get() : nullptr;
        // A callback earlier in this same step may have destroyed the target since the check
        // above.
        if (t.hasTarget && !obj) {
            return false;
        }
        if (!item.started) {
            // Items run in list order, so when one large dt covers two appended moves, the second
            // reads the position the first has just finished at.
            item.started = true;
            if (obj) {
                item.fromVec = t.kind == Tween::Kind::Move        ? obj->node().position()
                               : t.kind == Tween::Kind::LocalMove ? obj->node().localPosition()
                                                                  : obj->node().localScale();
            }
        }
        const double local = now - item.start;
        // A duration of 0 or less ends at once and never reaches the division. The last step uses
        // exactly 1, so the target lands on its end value without rounding.
        const bool end = t.duration <= 0 || local + kTimeEpsilon >= t.duration;
        const float p = end ? 1.0f : Evaluate(t.ease, static_cast<float>(local / t.duration));
        switch (t.kind) {
        case Tween::Kind::Move:
            obj->node().SetPosition(Lerp(item.fromVec, t.toVec, p));
            break;
        case Tween::Kind::LocalMove:
            obj->node().SetLocalPosition(Lerp(item.fromVec, t.toVec, p));
            break;
        case Tween::Kind::Scale:
            obj->node().SetLocalScale(Lerp(item.fromVec, t.toVec, p));
            break;
        case Tween::Kind::Value:
            if (t.setter) {
                t.setter(t.fromValue + (t.toValue - t.fromValue) * p);
            }
            break;
        }
        if (t.onUpdate) {
            t.onUpdate();
        }
        if (end) {
            item.finished = true;
            if (t.onComplete && !e.killed) {
                t.onComplete();
            }
        }
    }
    if (e.killed) {
        return false;
    }
    if (s.m_onUpdate) {
        s.m_onUpdate();
    }
    const bool allDone = std::all_of(s.m_items.begin(), s.m_items.end(), [](auto& i) { return i.finished; });
    // The items may all be done while a trailing pause still runs: a 0.2 s tween and a 0.5 s
    // interval complete at 0.7 s.
    if (allDone && now + kTimeEpsilon >= s.m_end) {
        if (s.m_onComplete && !e.killed) {
            auto done = std::move(s.m_onComplete);
            done();
        }
        return false;
    }
    return true;
}

// Entries started by a callback are not in the snapshot and take their first step in the next
// Advance. The raw pointers stay valid when m_entries grows, as each entry has its own allocation.
void TweenRunner::Advance(double dt) {
    std::vector<Entry*> snapshot;
    for (auto& e : m_entries) {
        snapshot.push_back(e.get());
    }
    ++m_depth;
    for (Entry* e : snapshot) {
        if (e->killed) {
            continue;
        }
        e->elapsed += dt;
        if (!StepEntry(*e)) {
            e->killed = true;
        }
    }
    --m_depth;
    Sweep();
}

} // namespace platform
