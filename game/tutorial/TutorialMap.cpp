/*
 * Queues the steps found under the map and plays them from a single routine. Run checks the
 * current step every frame, destroys its object once it is done and has StartNext activate the
 * following one. When the queue is used up, the map's own object goes, taking the last step with
 * it.
 */
#include "game/tutorial/TutorialMap.h"

#include "platform/assets/Template.h"
#include "platform/loop/Engine.h"

using namespace platform;

void TutorialMap::StartMap() {
    scenario.clear();
    std::vector<TutorialEntity*> steps;
    object()->GetComponentsInChildren(steps, true);
    for (TutorialEntity* step : steps) {
        scenario.emplace_back(step);
    }
    Engine::Current()->routines().Start(this, Run());
}

TutorialEntity* TutorialMap::StartNext() {
    while (!scenario.empty()) {
        TutorialEntity* step = scenario.front().get();
        scenario.pop_front();
        // Steps destroyed while still queued are passed over.
        if (step) {
            step->object()->SetActive(true);
            step->StartEntity();
            return step;
        }
    }
    return nullptr;
}

Routine TutorialMap::Run() {
    Ref<TutorialEntity> current = StartNext();
    // A step destroyed from outside counts as done.
    auto done = [&current] { return !current || current->Complete(); };
    for (;;) {
        // A loop rather than one test, so a step already complete when it starts is replaced
        // within the same frame.
        while (done()) {
            if (scenario.empty()) {
                Destroy(object());
                co_return;
            }
            if (TutorialEntity* finished = current.get()) {
                Destroy(finished->object());
            }
            current = StartNext();
        }
        co_await NextFrame{};
    }
}

void TutorialRegister::Deserialize(const Fields& f) {
    index = ReadTutorialIdent(f, "index", index);
    f.Get("Target", Target);
}

void TutorialRegister::Awake() {
    if (!Target) {
        Target = object();
    }
}

void TutorialRegister::AddData(TutorialIdent _index, Object* _target) {
    index = _index;
    Target = _target;
}
