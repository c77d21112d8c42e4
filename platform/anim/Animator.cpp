/*
 * Plays named states, each a timed set of scale and alpha tracks, and moves between them on
 * request, on a trigger or when their time is up. Play and SetTrigger only record what is wanted;
 * AdvanceAnimation acts on it in the animation phase. Each step enters the default state if due,
 * applies a pending request, advances the time, writes the tracks, informs the listeners and then
 * takes at most one transition. Switches go through SwitchTo, which returns false once a listener
 * has ended the animator, and callers must then stop at once.
 */
#include "platform/anim/Animator.h"

#include "platform/assets/Template.h"

#include <algorithm>
#include <map>

namespace platform {
namespace {

// Steps of 1/60 s add up to a little less than round durations.
constexpr float kTimeEpsilon = 1e-5f;
// A listener that keeps asking for other states must not hang the frame.
constexpr int kMaxSwitchesPerStep = 8;

std::map<std::string, Animator::ListenerFactory>& ListenerFactories() {
    // Built on first use, so listener types can be registered during static initialisation of
    // other files, whatever the order.
    static std::map<std::string, Animator::ListenerFactory> f;
    return f;
}

AnimEase ParseEase(const std::string& name, const Fields& f) {
    if (name.empty() || name == "linear") {
        return AnimEase::Linear;
    }
    if (name == "inQuad") {
        return AnimEase::InQuad;
    }
    if (name == "outQuad") {
        return AnimEase::OutQuad;
    }
    if (name == "inQuart") {
        return AnimEase::InQuart;
    }
    if (name == "outBack") {
        return AnimEase::OutBack;
    }
    f.Fail("states", "unknown ease \"" + name + "\" (linear, inQuad, outQuad, inQuart, outBack)");
}

} // namespace

float EvaluateAnimEase(AnimEase ease, float t) {
    // Time may run past a state's duration; clamping makes the tracks hold their end values then.
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
    case AnimEase::InQuad:
        return t * t;
    case AnimEase::OutQuad:
        return 1 - (1 - t) * (1 - t);
    case AnimEase::InQuart:
        return t * t * t * t;
    case AnimEase::OutBack: {
        // Overshoots by about 10 % at two thirds of the time.
        constexpr float c1 = 1.70158f;
        constexpr float c3 = c1 + 1;
        const float u = t - 1;
        // Both ends are exact: at t = 0, u is -1 and the sum is 1 - 2.70158 + 1.70158 = 0; at t =
        // 1, u is 0 and it is 1.
        return 1 + c3 * u * u * u + c1 * u * u;
    }
    case AnimEase::Linear:
        break;
    }
    return t;
}

// ---- Authoring ----------------------------------------------------------------------------

void Animator::Deserialize(const Fields& f) {
    f.Get("defaultState", defaultState);
    std::vector<std::string> listeners;
    f.Get("listeners", listeners);
    for (const std::string& name : listeners) {
        auto it = ListenerFactories().find(name);
        // Listener types have to be registered before a template naming them is loaded.
        if (it == ListenerFactories().end()) {
            f.Fail("listeners", "no listener type \"" + name + "\"");
        }
        AddListener(it->second());
    }
    if (!f.Has("states")) {
        return;
    }
    for (const nlohmann::json& js : f.json().at("states")) {
        AnimState state;
        state.name = js.value("name", std::string());
        state.duration = js.value("duration", 0.0f);
        state.next = js.value("next", std::string());
        if (state.name.empty() || state.duration < 0) {
            f.Fail("states", "every state needs a name and a duration of 0 or more");
        }
        for (const nlohmann::json& jt : js.value("transitions", nlohmann::json::array())) {
            state.transitions.push_back({jt.value("trigger", std::string()), jt.value("to", std::string())});
        }
        for (const nlohmann::json& jt : js.value("tracks", nlohmann::json::array())) {
            AnimTrack track;
            Object* target = f.Resolve(jt.value("target", std::string(".")), "states");
            track.target = target;
            const std::string property = jt.value("property", std::string());
            if (property == "scale") {
                track.property = AnimProperty::Scale;
            } else if (property == "alpha") {
                track.property = AnimProperty::Alpha;
                // Checked while loading because ApplyTracks silently skips an alpha track whose
                // target has no CanvasGroup.
                if (!target->GetComponent<CanvasGroup>()) {
                    f.Fail("states", "an alpha track needs a CanvasGroup on \"" + target->name() + "\"");
                }
            } else {
                f.Fail("states", "a track animates \"scale\" or \"alpha\", not \"" + property + "\"");
            }
            Fields values(jt, target, nullptr, "track of " + state.name);
            values.Get("from", track.from);
            values.Get("to", track.to);
            track.ease = ParseEase(jt.value("ease", std::string()), f);
            state.tracks.push_back(std::move(track));
        }
        AddState(std::move(state));
    }
    // Links are checked only after all states are in, since a state may lead to one listed later.
    // An empty "next" means the state simply holds its end, but a transition must name its
    // destination. SwitchTo indexes the states without a test of its own, so states added by code
    // have to keep to the same rule.
    for (const AnimState& s : m_states) {
        auto known = [&](const std::string& n) { return n.empty() || Find(n) >= 0; };
        bool ok = known(s.next);
        for (const AnimTransition& t : s.transitions) {
            ok = ok && !t.to.empty() && known(t.to);
        }
        if (!ok) {
            f.Fail("states", "state \"" + s.name + "\" leads to a state that does not exist");
        }
    }
    if (!defaultState.empty() && Find(defaultState) < 0) {
        f.Fail("defaultState", "no state \"" + defaultState + "\"");
    }
}

void Animator::AddState(AnimState state) {
    m_states.push_back(std::move(state));
}

void Animator::AddListener(std::shared_ptr<StateMachineBehaviour> listener) {
    if (listener) {
        m_listeners.push_back(std::move(listener));
    }
}

void Animator::RegisterListener(const std::string& name, ListenerFactory factory) {
    ListenerFactories()[name] = std::move(factory);
}

// ---- Requests -----------------------------------------------------------------------------

void Animator::Play(std::string_view state, int /*layer*/, float normalizedTime) {
    // There is room for one request: a second Play before the next step replaces the first.
    m_hasPending = true;
    m_pendingState = std::string(state);
    m_pendingTime = normalizedTime;
}

void Animator::SetTrigger(std::string_view name) {
    // A trigger is either set or not; setting it twice still lets only one transition through.
    if (!IsTriggerSet(name)) {
        m_triggers.emplace_back(name);
    }
}

void Animator::ResetTrigger(std::string_view name) {
    std::erase_if(m_triggers, [&](const std::string& t) { return t == name; });
}

bool Animator::IsTriggerSet(std::string_view name) const {
    return std::find(m_triggers.begin(), m_triggers.end(), name) != m_triggers.end();
}

const std::string& Animator::currentState() const {
    static const std::string none;
    return m_current >= 0 ? m_states[static_cast<size_t>(m_current)].name : none;
}

float Animator::normalizedTime() const {
    if (m_current < 0) {
        return 0;
    }
    const float d = m_states[static_cast<size_t>(m_current)].duration;
    // Not limited to 1: a state of 0.5 s that has been held for 0.75 s reports 1.5. A state
    // without duration counts as finished.
    return d > 0 ? m_time / d : 1.0f;
}

// ---- Animation phase ----------------------------------------------------------------------

int Animator::Find(std::string_view name) const {
    for (size_t i = 0; i < m_states.size(); ++i) {
        if (m_states[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Animator::OnEnable() {
    // Like a fresh start: the default state is entered on the next step.
    m_needsDefault = true;
    // The old state is dropped without OnStateExit. A pending request and any set triggers are
    // kept and take effect after the default state is entered.
    m_current = -1;
}

bool Animator::SwitchTo(int index, float time) {
    // Copies: a listener may add listeners.
    auto listeners = m_listeners;
    if (m_current >= 0) {
        // The name is copied because a listener may add states, which can move the stored ones.
        const std::string left = m_states[static_cast<size_t>(m_current)].name;
        // During the exit calls no state is current, so currentState() returns an empty name.
        m_current = -1;
        for (auto& l : listeners) {
            l->OnStateExit(*this, left);
            if (!Alive()) {
                return false;
            }
        }
    }
    // State, time and tracks are set before the enter calls, so listeners find the new state
    // already in its starting pose.
    m_current = index;
    m_time = time;
    ApplyTracks();
    const std::string entered = m_states[static_cast<size_t>(index)].name;
    for (auto& l : listeners) {
        l->OnStateEnter(*this, entered);
        if (!Alive()) {
            return false;
        }
    }
    return true;
}

bool Animator::ApplyPending() {
    for (int guard = 0; m_hasPending && guard < kMaxSwitchesPerStep; ++guard) {
        // Cleared before the switch, so that a Play made by a listener during it raises the flag
        // again and is handled by the next round. After eight rounds a remaining request waits for
        // the next step.
        m_hasPending = false;
        const int index = Find(m_pendingState);
        // A request for an unknown state is dropped and the playing state goes on.
        if (index < 0) {
            continue;
        }
        const float duration = m_states[static_cast<size_t>(index)].duration;
        if (m_pendingTime == kNoStartTime) {
            // Play without a start time does not restart the state that is already playing.
            if (index == m_current) {
                continue;
            }
            if (!SwitchTo(index, 0)) {
                return false;
            }
        } else if (index == m_current) {
            // Jumping within the playing state neither leaves nor enters it.
            m_time = std::clamp(m_pendingTime, 0.0f, 1.0f) * duration;
            ApplyTracks();
        } else if (!SwitchTo(index, std::clamp(m_pendingTime, 0.0f, 1.0f) * duration)) {
            return false;
        }
    }
    return true;
}

void Animator::AdvanceAnimation(float dt) {
    if (m_states.empty()) {
        return;
    }
    if (m_needsDefault) {
        m_needsDefault = false;
        // The default state is entered even when a request is waiting, so listeners see it entered
        // and then left. Without a defaultState the first state added is used.
        const int index = defaultState.empty() ? 0 : Find(defaultState);
        if (index >= 0 && !SwitchTo(index, 0)) {
            return;
        }
    }
    if (!ApplyPending() || m_current < 0) {
        return;
    }
    // A state entered above already receives this step's dt, while one entered by the transitions
    // below stays at time 0 until the next step.
    m_time += dt;
    ApplyTracks();
    const AnimState& state = m_states[static_cast<size_t>(m_current)];
    for (auto& l : std::vector(m_listeners)) {
        l->OnStateUpdate(*this, state.name);
        if (!Alive()) {
            return;
        }
    }
    // Transitions are tried in their listed order, and a set trigger takes precedence over the
    // timed "next".
    for (const AnimTransition& t : state.transitions) {
        if (IsTriggerSet(t.trigger)) {
            // Used up before the switch, so a listener that sets the same trigger again during it
            // is not overruled.
            ResetTrigger(t.trigger);
            if (SwitchTo(Find(t.to), 0)) {
                ApplyPending();
            }
            return;
        }
    }
    // Time beyond the duration is not carried over. A state of duration 0 moves on in its first
    // step, and a state naming itself as "next" loops, with exit and enter calls on each round.
    if (!state.next.empty() && m_time + kTimeEpsilon >= state.duration) {
        if (SwitchTo(Find(state.next), 0)) {
            ApplyPending();
        }
    }
}

void Animator::ApplyTracks() const {
    if (m_current < 0) {
        return;
    }
    const AnimState& state = m_states[static_cast<size_t>(m_current)];
    const float p = state.duration > 0 ? m_time / state.duration : 1.0f;
    for (const AnimTrack& track : state.tracks) {
        Object* target = track.target.get();
        if (!target) {
            continue;
        }
        const float k = EvaluateAnimEase(track.ease, p);
        // With outQuad halfway through, k is 1 - 0.5 * 0.5 = 0.75, so a track from 0.8 to 1.2
        // gives 1.1. With outBack k goes above 1 for a while: scale may pass its end value, but
        // alpha is clamped below.
        const Vec3 value = track.from + (track.to - track.from) * k;
        if (track.property == AnimProperty::Scale) {
            target->node().SetLocalScale(value);
        } else if (auto* group = target->GetComponent<CanvasGroup>()) {
            group->alpha = std::clamp(value.x, 0.0f, 1.0f);
        }
    }
}

bool Animator::IsAnimating() const {
    if (m_needsDefault || m_hasPending) {
        return !m_states.empty();
    }
    if (m_current < 0) {
        return false;
    }
    const AnimState& state = m_states[static_cast<size_t>(m_current)];
    // A state with a "next" still has a switch ahead and counts as animating. One without it comes
    // to rest at its end, until a trigger that one of its own transitions waits for is set; other
    // triggers stay stored without waking it.
    if (!state.next.empty() || (state.duration > 0 && m_time + kTimeEpsilon < state.duration)) {
        return true;
    }
    return std::any_of(state.transitions.begin(), state.transitions.end(),
                       [this](const AnimTransition& t) { return IsTriggerSet(t.trigger); });
}

} // namespace platform
