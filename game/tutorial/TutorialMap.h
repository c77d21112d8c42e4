#pragma once
// The tutorial runner: the map is an object whose descendants are the steps of one
// scenario. StartMap plays them one after another, replacing a step as soon as it is
// complete, and destroys the map after the last one.

#include "game/tutorial/TutorialEntity.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Object.h"

#include <deque>

class TutorialMap final : public platform::Component {
public:
    const char* TypeName() const override { return "TutorialMap"; }

    std::deque<platform::Ref<TutorialEntity>> scenario;

    // Collects every step under the map (inactive ones too, in hierarchy order) and starts
    // running them. A map without steps is destroyed at once.
    void StartMap();

private:
    platform::Routine Run();
    // Takes the next step from the queue, shows it and starts it; nullptr when none is left.
    TutorialEntity* StartNext();
};

// A step label with the object it stands for; read by nothing in the game.
class TutorialRegister final : public platform::Component {
public:
    const char* TypeName() const override { return "TutorialRegister"; }
    void Deserialize(const platform::Fields& f) override;
    void Awake() override;

    TutorialIdent index = TutorialIdent::None;
    platform::Ref<platform::Object> Target;

    void AddData(TutorialIdent _index, platform::Object* _target);
};

// Marks the object that holds the tutorials; it has no behaviour.
class TutorialSystem final : public platform::Component {
public:
    const char* TypeName() const override { return "TutorialSystem"; }
};
