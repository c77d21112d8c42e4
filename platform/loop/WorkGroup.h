#pragma once
// A set of tweens and routines that end together: the work of one board, say, which must not
// reach the next board when the pooled objects are handed out again. Ended entries are
// forgotten as new ones are added, so the set stays as small as what is running.

#include "platform/routine/Routine.h"
#include "platform/tween/Tween.h"

#include <cstdint>
#include <vector>

namespace platform {

class Component;

class WorkGroup {
public:
    TweenId Play(Sequence seq);
    TweenId Play(Tween tween);
    // Runs the routine's first step at once, hosted by `host`; 0 when it did not start.
    uint64_t Start(Component* host, Routine routine);
    // Kills every tween and stops every routine of the group; none of their callbacks run.
    void EndAll();
    size_t Count() const { return m_tweens.size() + m_routines.size(); }

private:
    void Prune();

    std::vector<TweenId> m_tweens;
    std::vector<uint64_t> m_routines;
};

} // namespace platform
