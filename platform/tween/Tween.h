#pragma once
// Tweens and sequences. Every tween lives in a sequence (a lone tween is a sequence of one).
// Entries keep their targets and link as Refs: an entry whose target or linked object is
// gone is dropped without writing anything and without its callbacks. Completion callbacks
// run on a natural end only, never on a kill. A tween reads its start value when its step
// begins, not when it was queued.
//
//   Sequence seq;
//   seq.Append(Tween::Move(copy, slotPos, 0.3f).SetEase(Ease::InQuart));
//   seq.Join(Tween::ScaleTo(copy, Vec3::Uniform(0.6f), 0.3f));
//   seq.AppendCallback([] { ... });
//   seq.OnComplete([] { ... });
//   TweenId id = engine.tweens().Play(std::move(seq));

#include "platform/scene/Math.h"
#include "platform/scene/Ref.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class Object;

enum class Ease { Linear, InQuart, OutQuad };
// The ease a tween gets when none is set.
constexpr Ease kDefaultEase = Ease::OutQuad;
float Evaluate(Ease ease, float t);

using TweenId = uint64_t;

class Tween {
public:
    enum class Kind { Move, LocalMove, Scale, Value };

    // World position of `target` to `to`.
    static Tween Move(Object* target, Vec3 to, float duration);
    static Tween LocalMove(Object* target, Vec3 to, float duration);
    // Local scale of `target` to `to`.
    static Tween ScaleTo(Object* target, Vec3 to, float duration);
    // A float from `from` to `to`, handed to `setter` on every step.
    static Tween Value(float from, float to, float duration, std::function<void(float)> setter);

    Tween& SetEase(Ease e) {
        ease = e;
        return *this;
    }
    Tween& OnUpdate(std::function<void()> f) {
        onUpdate = std::move(f);
        return *this;
    }
    Tween& OnComplete(std::function<void()> f) {
        onComplete = std::move(f);
        return *this;
    }

    Kind kind = Kind::Value;
    Ref<Object> target;
    bool hasTarget = false;
    Vec3 toVec;
    float fromValue = 0, toValue = 0;
    std::function<void(float)> setter;
    float duration = 0;
    Ease ease = kDefaultEase;
    std::function<void()> onUpdate;
    std::function<void()> onComplete;
};

class Sequence {
public:
    Sequence& Append(Tween t);
    // Runs `t` at the same time as the item appended last.
    Sequence& Join(Tween t);
    Sequence& AppendInterval(float seconds);
    Sequence& AppendCallback(std::function<void()> f);
    Sequence& OnComplete(std::function<void()> f) {
        m_onComplete = std::move(f);
        return *this;
    }
    Sequence& OnUpdate(std::function<void()> f) {
        m_onUpdate = std::move(f);
        return *this;
    }
    // Drops the sequence when `obj` is destroyed.
    Sequence& SetLink(Object* obj);
    float Duration() const { return m_end; }

private:
    friend class TweenRunner;
    struct Item {
        double start = 0;
        Tween tween;
        std::function<void()> callback; // for callback items
        bool isCallback = false;
        bool started = false;
        bool finished = false;
        Vec3 fromVec;
    };
    std::vector<Item> m_items;
    double m_lastStart = 0;
    double m_end = 0;
    std::function<void()> m_onComplete;
    std::function<void()> m_onUpdate;
    Ref<Object> m_link;
    bool m_linked = false;
};

class TweenRunner {
public:
    TweenId Play(Sequence seq);
    TweenId Play(Tween t);
    void Kill(TweenId id);
    // Kills every entry that moves or scales `target` or is linked to it.
    void KillTarget(const Object* target);
    void KillAll();
    bool IsActive(TweenId id) const;
    size_t Count() const { return m_entries.size(); }

    void Advance(double dt);

private:
    struct Entry {
        TweenId id;
        Sequence seq;
        double elapsed = 0;
        bool killed = false;
    };
    bool StepEntry(Entry& e); // false when the entry ends or is dropped
    void Sweep();

    std::vector<std::unique_ptr<Entry>> m_entries;
    TweenId m_nextId = 1;
    int m_depth = 0;
};

} // namespace platform
