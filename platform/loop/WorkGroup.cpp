/*
 * Starts tweens and routines on the current engine and remembers their ids, so that EndAll can end
 * them together. Play and Start need a current engine, and first drop the ids of work that has
 * ended.
 */
#include "platform/loop/WorkGroup.h"

#include "platform/loop/Engine.h"

namespace platform {

void WorkGroup::Prune() {
    Engine& engine = *Engine::Current();
    std::erase_if(m_tweens, [&](TweenId t) { return !engine.tweens().IsActive(t); });
    std::erase_if(m_routines, [&](uint64_t r) { return !engine.routines().IsRunning(r); });
}

TweenId WorkGroup::Play(Sequence seq) {
    Prune();
    const TweenId id = Engine::Current()->tweens().Play(std::move(seq));
    m_tweens.push_back(id);
    return id;
}

TweenId WorkGroup::Play(Tween tween) {
    Prune();
    const TweenId id = Engine::Current()->tweens().Play(std::move(tween));
    m_tweens.push_back(id);
    return id;
}

uint64_t WorkGroup::Start(Component* host, Routine routine) {
    Prune();
    const uint64_t id = Engine::Current()->routines().Start(host, std::move(routine));
    // There is nothing to stop later when the routine did not start.
    if (id != 0) {
        m_routines.push_back(id);
    }
    return id;
}

void WorkGroup::EndAll() {
    // Without an engine there is nothing left to stop, and the ids are just forgotten.
    if (Engine* engine = Engine::Current()) {
        for (TweenId id : m_tweens) {
            engine->tweens().Kill(id);
        }
        for (uint64_t id : m_routines) {
            engine->routines().Stop(id);
        }
    }
    m_tweens.clear();
    m_routines.clear();
}

} // namespace platform
