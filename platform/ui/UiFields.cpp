// Template fields of the engine's own components, and their registration.

#include "platform/anim/Animator.h"
#include "platform/assets/Template.h"
#include "platform/audio/Audio.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ScrollView.h"

namespace platform {
namespace {

// Reads the fields Image and Text share. stateTint is left out because it is set at run time from
// a button's state, not by a template.
void ReadGraphic(Graphic& g, const Fields& f) {
    f.Get("color", g.color);
    f.Get("raycastTarget", g.raycastTarget);
}

} // namespace

void Image::Deserialize(const Fields& f) {
    ReadGraphic(*this, f);
    f.Get("sprite", sprite);
    f.Get("preserveAspect", preserveAspect);
}

void Text::Deserialize(const Fields& f) {
    // The constructor has already turned raycastTarget off for text, so a template has to switch
    // it on for a label that should take hits.
    ReadGraphic(*this, f);
    f.Get("text", text);
    // Glyphs are rendered at this size: a damaged one must not ask for a gigapixel glyph.
    f.Get("fontSize", fontSize, 1.0f, 1000.0f);
    f.Get("bold", bold);
    f.Get("richText", richText);
    f.Get("outline", outline, 0.0f, 100.0f);
    f.Get("outlineColor", outlineColor);
    std::string align;
    f.Get("align", align);
    if (align == "left") {
        alignment = TextAlign::Left;
    } else if (align == "right") {
        alignment = TextAlign::Right;
    } else if (!align.empty()) {
        // Text other than "left" or "right", a misspelling included, means centre. An empty string
        // reaches none of the branches and keeps the alignment already set.
        alignment = TextAlign::Center;
    }
}

// Listeners are not template data; code attaches them through AddListener and AddRefusedListener.
void Button::Deserialize(const Fields& f) {
    f.Get("interactable", interactable);
    f.Get("tintTransition", tintTransition);
    f.Get("targetGraphic", targetGraphic);
}

void Canvas::Deserialize(const Fields& f) {
    f.Get("sortingLayer", sortingLayerName);
    f.Get("sortingOrder", sortingOrder);
    f.Get("overrideSorting", overrideSorting);
    // Reading the flag resizes nothing here: FitScreen does its work from Awake and again in each
    // ApplyLayout.
    f.Get("screenSpace", screenSpace);
}

void CanvasGroup::Deserialize(const Fields& f) {
    f.Get("alpha", alpha);
    f.Get("interactable", interactable);
    f.Get("blocksRaycasts", blocksRaycasts);
}

void HorizontalLayout::Deserialize(const Fields& f) {
    f.Get("spacing", spacing);
    f.Get("cellWidth", cellWidth);
    f.Get("alignLeft", alignLeft);
    f.Get("fit", fit);
}

void AudioSource::Deserialize(const Fields& f) {
    f.Get("loop", loop);
    f.Get("volume", volume);
}

// Ties each component class to the name it is registered under. For the UI classes this is the
// same string that TypeName returns, so a renamed class needs both changed together.
void RegisterPlatformComponents() {
    ComponentRegistry::Register<Image>("Image");
    ComponentRegistry::Register<Text>("Text");
    ComponentRegistry::Register<Button>("Button");
    ComponentRegistry::Register<Canvas>("Canvas");
    ComponentRegistry::Register<CanvasGroup>("CanvasGroup");
    ComponentRegistry::Register<HorizontalLayout>("HorizontalLayout");
    ComponentRegistry::Register<AudioSource>("AudioSource");
    ComponentRegistry::Register<ParticleSystem>("ParticleSystem");
    ComponentRegistry::Register<Animator>("Animator");
    ComponentRegistry::Register<ScrollView>("ScrollView");
}

} // namespace platform
