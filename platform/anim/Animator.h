#pragma once
// Animator: named states, each with a duration, the state it goes on to when its time runs
// out, transitions taken on triggers, and tracks that animate objects over the state's time
// (local scale, CanvasGroup alpha). Listeners hear every state being entered and left.
//
// Template form:
//   {"type": "Animator", "defaultState": "Init", "listeners": ["UIBaseStateMachine"],
//    "states": [
//      {"name": "Init"},
//      {"name": "Show", "duration": 0.25, "next": "Idle",
//       "tracks": [{"target": "Panel", "property": "scale", "from": 0.85, "to": 1, "ease": "outBack"},
//                  {"target": "Panel", "property": "alpha", "from": 0, "to": 1}]},
//      {"name": "Idle", "transitions": [{"trigger": "Hide", "to": "Hide"}]},
//      {"name": "Hide", "duration": 0.2, "next": "Init", "tracks": [...]}]}
//
// Play requests and triggers take effect in the animation phase, never within the call, so a
// listener may ask for another state while it is being told of one. Each activation starts
// again from the default state.

#include "platform/scene/Object.h"
#include "platform/ui/Graphics.h"

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Animator;

// Hears the states of the animator it is attached to (every state of it).
class StateMachineBehaviour {
public:
    virtual ~StateMachineBehaviour() = default;
    virtual void OnStateEnter(Animator& /*animator*/, const std::string& /*state*/) {}
    virtual void OnStateUpdate(Animator& /*animator*/, const std::string& /*state*/) {}
    virtual void OnStateExit(Animator& /*animator*/, const std::string& /*state*/) {}
};

enum class AnimProperty { Scale, Alpha };
// OutBack overshoots a little before it settles, the usual pop of a popup.
enum class AnimEase { Linear, InQuad, OutQuad, InQuart, OutBack };
float EvaluateAnimEase(AnimEase ease, float t);

struct AnimTrack {
    Ref<Object> target;
    AnimProperty property = AnimProperty::Scale;
    Vec3 from = Vec3::One(); // alpha uses x
    Vec3 to = Vec3::One();
    AnimEase ease = AnimEase::Linear;
};

struct AnimTransition {
    std::string trigger;
    std::string to;
};

struct AnimState {
    std::string name;
    // Seconds; 0 for a state that only holds (or goes on to `next` in the frame it is entered).
    float duration = 0;
    // Entered when the time runs out; empty: the state holds at its end.
    std::string next;
    std::vector<AnimTransition> transitions;
    std::vector<AnimTrack> tracks;
};

class Animator final : public Component, public IAnimated {
public:
    // A play request without a start time: from the start unless the state is already
    // playing, in which case it goes on.
    static constexpr float kNoStartTime = -std::numeric_limits<float>::infinity();

    const char* TypeName() const override { return "Animator"; }
    void Deserialize(const Fields& f) override;

    // Empty: the first state.
    std::string defaultState;
    void AddState(AnimState state);
    void AddListener(std::shared_ptr<StateMachineBehaviour> listener);

    // There is one layer: 0 and -1 (every layer) both name it. `normalizedTime` is the share of
    // the state's duration to start at.
    void Play(std::string_view state, int layer = -1, float normalizedTime = kNoStartTime);
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool IsTriggerSet(std::string_view name) const;

    // The state being played; empty until the first animation step after activation.
    const std::string& currentState() const;
    // Time in the current state as a share of its duration (1 for a state without duration).
    float normalizedTime() const;
    // A play request waits for the next animation step.
    bool hasPendingPlay() const { return m_hasPending; }
    const std::string& pendingState() const { return m_pendingState; }

    void OnEnable() override;
    void AdvanceAnimation(float dt) override;
    bool IsAnimating() const override;

    // Listeners named in templates.
    using ListenerFactory = std::function<std::shared_ptr<StateMachineBehaviour>()>;
    static void RegisterListener(const std::string& name, ListenerFactory factory);
    template <class T> static void RegisterListener(const std::string& name) {
        RegisterListener(name, [] { return std::make_shared<T>(); });
    }

private:
    int Find(std::string_view name) const;
    // Leaves the current state and enters `index` at `time` seconds; false when a listener
    // stopped the animator (deactivated or disabled it).
    bool SwitchTo(int index, float time);
    bool ApplyPending();
    void ApplyTracks() const;
    bool Alive() const { return isActiveAndEnabled(); }

    std::vector<AnimState> m_states;
    std::vector<std::shared_ptr<StateMachineBehaviour>> m_listeners;
    std::vector<std::string> m_triggers;
    int m_current = -1;
    float m_time = 0;
    bool m_needsDefault = true;
    bool m_hasPending = false;
    std::string m_pendingState;
    float m_pendingTime = kNoStartTime;
};

} // namespace platform
