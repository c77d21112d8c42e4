/*
 * Runs an element's cycle from showing to hiding. Show activates the object, and the activation
 * hook then asks the animator for the show state. Hide runs the two close callbacks first, then
 * either starts the "Hide" state and returns, or finishes at once through OnHideAfter. With an
 * animator, OnHideAfter arrives later from the state listener, so OnUIHide marks the start of
 * closing and OnUIHideAfter its end.
 */
#include "framework/ui/UIBase.h"

#include "framework/sound/SoundPlayer.h"
#include "platform/assets/Template.h"
#include "platform/fx/ParticleSystem.h"

using namespace platform;

namespace Vornhale {
namespace {

// A particle effect inside an element is put this far above the element's canvas.
constexpr int kBatchParticleOffset = 88;

void PlayKey(const char* key) {
    if (SoundPlayer* player = SoundPlayer::Instance()) {
        player->PlaySound(key);
    }
}

// Runs a one-shot callback, then clears it: one set while it ran is lost. The callable is
// moved out first, so that a callback may assign the field while it runs.
void RunOnce(std::function<void()>& callback) {
    if (!callback) {
        return;
    }
    std::function<void()> run = std::move(callback);
    callback = nullptr;
    run();
    callback = nullptr;
}

// Walks the tree depth first. An inactive child cuts off its whole subtree, but the element's own
// object is searched even while inactive.
void CollectParticles(Object* o, bool isElement, std::vector<ParticleSystem*>& out) {
    if (!isElement && !o->activeSelf()) {
        return;
    }
    for (auto& c : o->components()) {
        if (auto* p = dynamic_cast<ParticleSystem*>(c.get())) {
            out.push_back(p);
        }
    }
    for (size_t i = 0; i < o->childCount(); ++i) {
        CollectParticles(o->child(i), false, out);
    }
}

} // namespace

UIBaseType ParseUIBaseType(std::string_view name, UIBaseType fallback) {
    if (name == "Ingame") {
        return UIBaseType::Ingame;
    }
    if (name == "Page") {
        return UIBaseType::Page;
    }
    if (name == "Popup") {
        return UIBaseType::Popup;
    }
    if (name == "Top") {
        return UIBaseType::Top;
    }
    return fallback;
}

void UIBase::Deserialize(const Fields& f) {
    if (f.Has("uiType")) {
        // By name ("Popup") or by value (2).
        if (f.json().at("uiType").is_number_integer()) {
            int value = 0;
            f.Get("uiType", value);
            // Checked before the cast, because the enum has values only for 0 to 3.
            if (value < 0 || value > 3) {
                f.Fail("uiType", "a kind is 0 to 3");
            }
            uiType = static_cast<UIBaseType>(value);
        } else {
            std::string name;
            f.Get("uiType", name);
            // An unknown name quietly becomes Popup, whereas a number out of range is reported.
            uiType = ParseUIBaseType(name, UIBaseType::Popup);
        }
    }
    f.Get("uiShowStateName", uiShowStateName);
    f.Get("activeAnimator", activeAnimator);
    f.Get("closeBtn", closeBtn);
    f.Get("batchParticleOrder", batchParticleOrder);
    if (f.Has("sortingObjects")) {
        for (const auto& entry : f.json().at("sortingObjects")) {
            SortingOrder s;
            s.target = f.Resolve(entry.value("target", std::string(".")), "sortingObjects");
            s.order = entry.value("order", 0);
            sortingObjects.push_back(s);
        }
    }
}

void UIBase::Awake() {
    if (Button* button = closeBtn.get()) {
        // The listener may outlive the element, so it tests its reference at each click.
        const Ref<UIBase> self = this;
        button->AddListener([self] {
            if (self) {
                self->Hide();
            }
        });
    }
}

void UIBase::OnEnable() {
    OnShowBefore();
}

Canvas* UIBase::OwnCanvas() const {
    return GetComponent<Canvas>();
}

// Holds one set of values: a second save overwrites the first. Recovering without a save writes
// the defaults, an empty layer name and order 0.
void UIBase::SaveOringSortingData() {
    if (Canvas* canvas = OwnCanvas()) {
        originSortingData.sortingLayerName = canvas->sortingLayerName;
        originSortingData.sortingOrder = canvas->sortingOrder;
    }
}

void UIBase::RecoverySortingData() {
    if (Canvas* canvas = OwnCanvas()) {
        canvas->sortingLayerName = originSortingData.sortingLayerName;
        canvas->sortingOrder = originSortingData.sortingOrder;
    }
}

void UIBase::Show() {
    // Both flags belong to a single opening and are cleared before activation, so code that runs
    // on activation already sees them reset.
    m_acted = false;
    requestPending = false;
    PlayKey("popup");
    object()->SetActive(true);
}

// Clears a leftover "Hide" trigger and starts the show state from time 0, while OnShowBefore
// passes no start time.
void UIBase::ShowImediately() {
    if (Animator* animator = activeAnimator.get()) {
        animator->ResetTrigger("Hide");
        animator->Play(uiShowStateName, -1, 0);
    }
}

// Reached from OnEnable and again when the animator enters "Init", so one opening may ask for the
// show state twice.
void UIBase::OnShowBefore() {
    if (Animator* animator = activeAnimator.get()) {
        if (!animator->enabled()) {
            animator->SetEnabled(true);
        }
        animator->Play(uiShowStateName, -1);
    }
}

void UIBase::OnHideAfter() {
    // Deactivation comes first because the callback may destroy the object, as UISystem's does for
    // popups that are not kept.
    object()->SetActive(false);
    RunOnce(OnUIHideAfter);
}

bool UIBase::TakeAction() {
    // A refusal while hiding or inactive does not use up the turn. After one success, further
    // calls get false until Show clears m_acted.
    if (m_acted || IsHiding() || !object()->activeInHierarchy()) {
        return false;
    }
    m_acted = true;
    return true;
}

void UIBase::Hide() {
    // Already on its way out: a second close changes nothing.
    if (IsHiding()) {
        return;
    }
    PlayKey("btn");
    RunOnce(OnUIHide);
    RunOnce(OnUIHideAnother);
    if (Animator* animator = activeAnimator.get()) {
        animator->Play("Hide", -1, 0);
        // The rest of the closing waits for the animator to leave "Hide", when UIBaseStateMachine
        // calls OnHideAfter.
        return;
    }
    OnHideAfter();
}

bool UIBase::IsHiding() const {
    const Animator* animator = activeAnimator.get();
    if (!animator || !object()->activeInHierarchy()) {
        return false;
    }
    // A requested state outranks the current one: with "Idle" playing and "Hide" pending this is
    // already true, and with "Hide" playing and a show state pending it is false.
    if (animator->hasPendingPlay()) {
        return animator->pendingState() == "Hide";
    }
    return animator->currentState() == "Hide";
}

void UIBase::ReOderParticleInUIBase() {
    Canvas* canvas = OwnCanvas();
    if (!canvas) {
        return;
    }
    // Offsets build on the canvas order of this moment, so that order must be set beforehand. With
    // a base of 200, an entry of order 5 gets 205 and batched particles get 288.
    const int base = canvas->sortingOrder;
    for (const SortingOrder& entry : sortingObjects) {
        Object* target = entry.target.get();
        if (!target) {
            continue;
        }
        // A target with both components has only its canvas moved.
        if (auto* inner = target->GetComponent<Canvas>()) {
            inner->sortingOrder = base + entry.order;
        } else if (auto* particles = target->GetComponent<ParticleSystem>()) {
            particles->sortingOrder = base + entry.order;
        }
    }
    // Runs last, so a listed particle system that is also found here ends with the batch offset
    // instead of its own.
    if (batchParticleOrder) {
        std::vector<ParticleSystem*> found;
        CollectParticles(object(), true, found);
        for (ParticleSystem* p : found) {
            p->sortingOrder = base + kBatchParticleOffset;
        }
    }
}

} // namespace Vornhale
