#pragma once
// The steps of a tutorial scenario. A step shows its objects when it starts and hides them
// when it is done; the runner (TutorialMap) replaces a done step with the next one.
//
//   TutorialEntityClickAny   done on a tap inside a rectangle
//   TutorialEntityClickWait  points at a real control, waits for a tap on it and passes
//                            the tap on to that control's button
//   TutorialEntityWaitTime   done after a time (real seconds)
//
// A tap is a release of the primary pointer in this frame; only where it was released counts.

#include "game/tutorial/TutorialIdent.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Object.h"

#include <span>
#include <vector>

namespace platform {
class Canvas;
}

// Reads an enumeration field given as its number or as its name (names in value order);
// `current` when the field is not there.
int ReadTutorialEnum(const platform::Fields& f, const char* key, std::span<const char* const> names,
                     int current);
TutorialIdent ReadTutorialIdent(const platform::Fields& f, const char* key, TutorialIdent current);

class TutorialEntity : public platform::Component {
public:
    const char* TypeName() const override { return "TutorialEntity"; }
    void Deserialize(const platform::Fields& f) override;

    // The objects of this step: shown when it starts, hidden when it is done.
    std::vector<platform::Ref<platform::Object>> activeList;

    bool Complete() const { return m_complete; }

    // Starts the step; kinds extend it and call the base first.
    virtual void StartEntity();
    // Ends the step: hides activeList, then marks it complete (for good).
    void Done();

    // A world position seen by the main camera, moved onto the canvas's plane.
    platform::Vec3 worldToUISpace(const platform::Canvas& parentCanvas, platform::Vec3 worldPos) const;

protected:
    // Whether the primary pointer was released in this frame inside `area`'s rectangle
    // (left and bottom edges included, right and top excluded).
    static bool ReleasedInside(const platform::Node* area);

private:
    bool m_complete = false;
};

class TutorialEntityClickAny final : public TutorialEntity {
public:
    const char* TypeName() const override { return "TutorialEntityClickAny"; }
    void Deserialize(const platform::Fields& f) override;
    void Update(float dt) override;

    // A tap inside it completes the step.
    platform::Ref<platform::Node> ClickAble;

    // Completes the step as if the tap had happened.
    void Click();
};

class TutorialEntityClickWait final : public TutorialEntity {
public:
    enum class CustomBtnType : int {
        Slot = 0,
        OpenBtn = 1,
        Jailer = 2,
        UIEquipCard = 3,
        UIEquipBtn = 4,
        UIEquipedCard = 5,
        UIEquipedCardInfo = 6,
    };

    const char* TypeName() const override { return "TutorialEntityClickWait"; }
    void Deserialize(const platform::Fields& f) override;
    void Update(float dt) override;
    void StartEntity() override;

    bool mask = false;
    platform::Ref<platform::Node> maskTrans;
    platform::Vec2 paddingSize{};
    platform::Vec3 paddingPosition{};       // x, y: offset from the target's centre
    TutorialIdent id = TutorialIdent::None; // for the scenario's author
    platform::Ref<platform::Object> clickobj;
    int roomIdx = 0;                             // for the scenario's author
    CustomBtnType btnType = CustomBtnType::Slot; // for the scenario's author
    int tutoStep = 0;                            // for the scenario's author
    platform::Ref<platform::Node> ClickAble;     // the target's rectangle, set by StartEntity
    platform::Vec3 Offset{};                     // for the scenario's author
    platform::Ref<platform::Object> target;

    // Completes the step and passes the tap on to the target's button.
    void Click();
};

class TutorialEntityWaitTime final : public TutorialEntity {
public:
    const char* TypeName() const override { return "TutorialEntityWaitTime"; }
    void Deserialize(const platform::Fields& f) override;
    void StartEntity() override;

    float waitTime = 0;

private:
    platform::Routine Wait();
};
