/*
 * Shows one message at a time on a canvas that is built in code on first use and then reused. Show
 * sets the text and restarts the countdown; Update runs it down, fades the message and switches
 * the object off, and the next Show switches it on again.
 */
#include "game/screens/Toast.h"

#include "platform/loop/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Graphics.h"

#include <algorithm>

using namespace platform;

namespace {

Ref<Object>& ToastObject() {
    static Ref<Object> toast;
    return toast;
}

Object* Make() {
    Engine& engine = *Engine::Current();
    Scene& scene = engine.scene();
    Object* root = scene.CreateObject("Toast");
    root->DontDestroyOnLoad();
    root->node().SetSize(engine.screen().CanvasSize());
    auto* canvas = root->AddComponent<Canvas>();
    canvas->screenSpace = true;
    canvas->FitScreen();
    // Over the sponsor card, which tells of its own failures this way too.
    canvas->sortingLayerName = "Top";
    canvas->sortingOrder = 2000;
    canvas->overrideSorting = true;
    auto* group = root->AddComponent<CanvasGroup>();
    // The message takes no input, so what lies under it can still be pressed.
    group->interactable = false;
    group->blocksRaycasts = false;

    Object* pill = scene.CreateObject("Pill", root);
    pill->node().SetSize({640, 92});
    pill->node().SetAnchoredPosition({0, -430});
    auto* back = pill->AddComponent<Image>();
    back->color = {0.16f, 0.13f, 0.1f, 0.88f};
    back->raycastTarget = false;
    Object* label = scene.CreateObject("Text", pill);
    label->node().SetSize({600, 80});
    auto* text = label->AddComponent<Text>();
    text->fontSize = 32;
    text->color = Color::White();
    text->richText = false;
    root->AddComponent<Toast>();
    return root;
}

} // namespace

void Toast::Show(const std::string& text) {
    Object* obj = ToastObject().get();
    // A toast belonging to a scene other than the engine's current one is not reused; a new one is
    // built.
    if (!obj || obj->scene() != &Engine::Current()->scene()) {
        obj = Make();
        ToastObject() = obj;
    }
    if (Object* label = obj->Find("Pill/Text")) {
        label->GetComponent<Text>()->text = text;
    }
    obj->SetActive(true);
    obj->GetComponent<CanvasGroup>()->alpha = 1;
    // 1.8 s in full plus 0.3 s of fading, 2.1 s in all. A message arriving mid-fade gets the whole
    // time again.
    obj->GetComponent<Toast>()->m_left = kShowSeconds + kFadeSeconds;
}

std::string Toast::Showing() {
    Object* obj = ToastObject().get();
    if (!obj || !obj->activeInHierarchy()) {
        return {};
    }
    Object* label = obj->Find("Pill/Text");
    return label ? label->GetComponent<Text>()->text : std::string();
}

void Toast::Update(float dt) {
    platform::Engine::Current()->KeepAwake();
    m_left -= dt;
    if (m_left <= 0) {
        object()->SetActive(false);
        return;
    }
    // With more than 0.3 s left the quotient exceeds 1 and is capped; at 0.15 s it gives an alpha
    // of 0.5.
    GetComponent<CanvasGroup>()->alpha = std::min(1.0f, m_left / kFadeSeconds);
}
