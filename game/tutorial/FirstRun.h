#pragma once
// The first-run tutorial on stage 1: one real match, its three taps each pointed at (the tap
// goes to the tile, which flies into the bar), then the bar and its limit, then the boosters.
// A skip control on every step ends the whole tutorial. Finished or skipped, the stored
// setting "tutorial_done" becomes 1 and the tutorial is not shown again.
//
// The template "Tutorial" holds the map with its steps; the code fills in what the template
// cannot know: the tile to point at and where the bar is.

#include "game/core/GameActions.h"
#include "game/tutorial/TutorialEntity.h"
#include "platform/scene/Object.h"
#include "platform/ui/Graphics.h"

#include <vector>

namespace FirstRun {
constexpr const char* kDoneKey = "tutorial_done";
constexpr const char* kTemplate = "Tutorial";

// Whether the stored settings say the tutorial was finished or skipped.
bool IsDone();
// Stores "tutorial_done" = 1 and saves the settings.
void MarkDone();
} // namespace FirstRun

// Shows the first-run tutorial when stage 1 has just been laid out and "tutorial_done" is
// not 1. Called at the end of the game controller's loading.
void MaybeStartTutorial(GameActions& game);

// On the tutorial's root, beside its TutorialMap: the skip control, and the placing of the
// steps over the real board. Each step's message box ("Bubble") is placed, every frame before
// drawing, as near to where it was authored as it can be without covering the step's
// highlight, its pointer, the bar, the board's header or the skip control.
class FirstRunTutorial final : public platform::Component, public platform::ILayout, public GameScreen {
public:
    const char* TypeName() const override { return "FirstRunTutorial"; }
    void Deserialize(const platform::Fields& f) override;
    void Awake() override;
    void Update(float dt) override;
    void ApplyLayout() override;

    // Space kept between a message box and what it must not cover, in canvas units.
    static constexpr float kBubbleGap = 10;

    platform::Ref<platform::Button> SkipBtn;
    // The steps pointing at the three tiles of one match; their targets are chosen by code.
    platform::Ref<TutorialEntityClickWait> TileStep;
    platform::Ref<TutorialEntityClickWait> TileStep2;
    platform::Ref<TutorialEntityClickWait> TileStep3;
    // The areas of the bar step and the booster step, moved over the board by code.
    platform::Ref<platform::Node> BarArea;
    platform::Ref<platform::Node> BoosterArea;
    // Extra size of the highlight around the tile, in canvas units.
    platform::Vec2 tilePadding{18, 18};

    // Points the steps at this board: a free tile near the middle and the bar. False when
    // the board offers no free tile.
    bool Aim();
    // Ends the whole tutorial at once.
    void Skip();

private:
    // Points step `k` (0 to 2) at a free tile of the match's icon (any free tile when none
    // is left); the first step chooses the icon.
    bool AimTile(int k);
    TutorialEntityClickWait* Step(int k) const;
    platform::Ref<platform::Object> m_tile[3];
    int m_icon = 0;

    // A step's message box with where it was authored, and what it must leave in view.
    struct Bubble {
        platform::Ref<platform::Node> box;
        platform::Vec2 authored{};
        platform::Ref<platform::Node> highlight; // the lit area with its frame
        platform::Ref<platform::Object> pointer;
    };
    std::vector<Bubble> m_bubbles;
};

// The last step of the first-run scenario: records that the tutorial is finished.
class FirstRunDoneStep final : public TutorialEntity {
public:
    const char* TypeName() const override { return "FirstRunDoneStep"; }
    void StartEntity() override;
};

// Bobs its node up and down around where it was authored: the pointing hand.
class PointerBob final : public platform::Component, public platform::IAnimated {
public:
    const char* TypeName() const override { return "PointerBob"; }
    void Deserialize(const platform::Fields& f) override;
    void Awake() override;
    void AdvanceAnimation(float dt) override;
    bool IsAnimating() const override { return isActiveAndEnabled(); }
    // The world rectangle the node covers wherever it is in its bob.
    platform::Rect Reach() const;

    float amplitude = 14; // canvas units
    float period = 0.9f;  // seconds

private:
    platform::Vec2 m_base{};
    float m_phase = 0;
};
