/*
 * Stands in for an ad network by showing a card in the running scene. Loading only queues an
 * event; showing builds the card, whose routine counts down, reports the reward and closes it. The
 * card calls back into the SDK, which destroys it and queues the hidden event. One load pays for
 * one show, and only one card can be up at a time. The mode and the countdown length are read from
 * the environment once, in the constructor.
 */
#include "platform/services/DesktopAdsSdk.h"

#include "platform/assets/AssetLoader.h"
#include "platform/loop/Engine.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Object.h"
#include "platform/services/Log.h"
#include "platform/ui/Graphics.h"

#include <cmath>
#include <cstdlib>
#include <fmt/format.h>

namespace platform {

// ---- The card's behaviour -----------------------------------------------------------------

class SponsorCard final : public Component {
public:
    const char* TypeName() const override { return "SponsorCard"; }
    // Set to null by the SDK's destructor when the card is still up, so it is checked before each
    // use.
    DesktopAdsSdk* sdk = nullptr;
    std::string adUnitId;
    float seconds = DesktopAdsSdk::kDefaultSeconds;
    Ref<Text> countdown;
    bool rewarded = false;
    bool closed = false;
    // Taps in the card's first moments were meant for what lay under it (a double tap on the
    // button that asked for the ad): they are ignored.
    double shownAt = 0;
    static constexpr double kDeafSeconds = 0.5;
    // Measured in real time: for a card shown at 10.0, a tap at 10.4 is ignored and one at 10.5
    // counts.
    bool TakesTaps() const { return Engine::Current()->realTime() - shownAt >= kDeafSeconds; }

    // Start comes from the scene's queue, after BuildCard has filled in the fields that the
    // countdown reads.
    void Start() override { Engine::Current()->routines().Start(this, Countdown()); }

    Routine Countdown() {
        float left = seconds;
        while (left > 0) {
            // With 2.5 seconds left this shows 3 and waits 0.5, then shows 2 and 1 for a second
            // each. A setting of 0 skips the loop and gives the reward at once.
            const float shown = std::ceil(left);
            SetCountdown(RewardIn(static_cast<int>(shown)));
            // Wait to the next whole second, so a fractional setting still counts down evenly.
            const float step = left - (shown - 1);
            co_await WaitRealSeconds{step};
            left -= step;
        }
        rewarded = true;
        // Reported before Close, so the reward comes ahead of the hidden event.
        if (sdk) {
            sdk->CardRewarded(adUnitId);
        }
        SetCountdown(sdk ? sdk->CardText("ad_reward_earned", "Reward earned!") : "Reward earned!");
        co_await WaitRealSeconds{DesktopAdsSdk::kEarnedSeconds};
        Close();
    }

    void Close() {
        // Both the end of the countdown and the X lead here; the flag keeps the hidden event to
        // one per card.
        if (closed) {
            return;
        }
        closed = true;
        if (sdk) {
            sdk->CardClosed(adUnitId);
        }
    }

private:
    std::string RewardIn(int seconds) const {
        const std::string format = sdk ? sdk->CardText("ad_reward_in", "Reward in {0}") : "Reward in {0}";
        try {
            // The pattern may be a translation, so it can only be checked at run time. A malformed
            // one throws, and the English text is used instead of letting the exception leave the
            // routine.
            return fmt::format(fmt::runtime(format), seconds);
        } catch (const fmt::format_error&) {
            return fmt::format("Reward in {}", seconds);
        }
    }
    void SetCountdown(const std::string& s) {
        if (countdown) {
            countdown->text = s;
        }
    }
};

// ---- SDK ----------------------------------------------------------------------------------

namespace {

float SecondsFromEnvironment() {
    const char* env = std::getenv("PEBBLEFORD_AD_SECONDS");
    // Unset and empty both mean the default, without an error.
    if (!env || !*env) {
        return DesktopAdsSdk::kDefaultSeconds;
    }
    char* end = nullptr;
    const double v = std::strtod(env, &end);
    // The whole text must be a number, so "5s" is refused because parsing stops at the s. Writing
    // !(v >= 0) rather than v < 0 also refuses NaN; infinity fails the upper bound.
    if (end == env || *end != '\0' || !(v >= 0) || v > 3600) {
        Log::Error(
            "PEBBLEFORD_AD_SECONDS must be a number of seconds from 0 to 3600; the countdown stays at 5");
        return DesktopAdsSdk::kDefaultSeconds;
    }
    return static_cast<float>(v);
}

Color Hex(unsigned rgb, float a = 1) {
    // Splits 0xRRGGBB into channels from 0 to 1: 0xf4efe1 gives 244, 239 and 225 over 255, about
    // 0.96, 0.94 and 0.88.
    return {((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, a};
}

Object* Child(Object* parent, const char* name, Vec2 size, Vec2 pos) {
    Object* o = parent->scene()->CreateObject(name, parent);
    o->node().SetSize(size);
    o->node().SetAnchoredPosition(pos);
    return o;
}

Text* AddText(Object* o, const std::string& s, float fontSize, Color color, bool bold = true) {
    auto* t = o->AddComponent<Text>();
    t->text = s;
    t->fontSize = fontSize;
    t->color = color;
    t->bold = bold;
    t->richText = false;
    return t;
}

} // namespace

// The match is exact and case-sensitive: "Always" gives nullopt, which the constructor reports
// while keeping the default mode.
std::optional<DesktopAdMode> DesktopAdsSdk::ParseMode(std::string_view word) {
    if (word == "always") {
        return DesktopAdMode::Always;
    }
    if (word == "never") {
        return DesktopAdMode::Never;
    }
    if (word == "fail") {
        return DesktopAdMode::Fail;
    }
    return std::nullopt;
}

DesktopAdsSdk::DesktopAdsSdk(MainQueue& queue) : AdsSdk(queue) {
    if (const char* env = std::getenv("PEBBLEFORD_ADS"); env && *env) {
        if (auto mode = ParseMode(env)) {
            m_mode = *mode;
        } else {
            Log::Error("PEBBLEFORD_ADS must be always, never or fail; ads stay available (always)");
        }
    }
    m_seconds = SecondsFromEnvironment();
}

DesktopAdsSdk::~DesktopAdsSdk() {
    if (Object* card = m_card.get()) {
        if (auto* c = card->GetComponent<SponsorCard>()) {
            // The card belongs to the scene, and destruction there is deferred, so its routine or
            // buttons may still run after this object is gone. Clearing the pointer first keeps
            // them from calling into it.
            c->sdk = nullptr;
        }
        Destroy(card);
    }
}

std::string DesktopAdsSdk::CardText(std::string_view key, std::string_view english) const {
    std::string text = m_text ? m_text(key) : std::string();
    // A missing lookup function and an empty translation both fall back to the English text.
    return text.empty() ? std::string(english) : text;
}

void DesktopAdsSdk::SetSdkKey(const std::string& key) {
    // Checked, never echoed.
    m_hasKey = IsWellFormedSdkKey(key);
    if (!m_hasKey) {
        Log::Error("the ads SDK key of the publisher settings is malformed: it must be 86 letters, digits, "
                   "'-' or '_'");
    }
}

void DesktopAdsSdk::InitializeSdk() {
    EmitInitialized();
}

void DesktopAdsSdk::LoadRewardedAd(const std::string& adUnitId) {
    if (m_mode == DesktopAdMode::Never) {
        // The delay is in seconds, not frames, so a caller that loads again after each failure is
        // held to one try per kNoFillSeconds.
        EmitLoadFailedAfterSeconds(adUnitId, {204, "no fill"}, kNoFillSeconds);
        return;
    }
    // Fail mode loads normally too; its failure comes only when the ad is shown.
    EmitLoaded(adUnitId);
}

void DesktopAdsSdk::OnLoadedDelivered(const std::string& adUnitId) {
    // Only one loaded ad is remembered: loading A and then B leaves just B ready.
    m_loaded = true;
    m_loadedUnit = adUnitId;
}

bool DesktopAdsSdk::IsRewardedAdReady(const std::string& adUnitId) const {
    // While a card is up nothing is ready, even if another load has finished meanwhile.
    return m_mode != DesktopAdMode::Never && m_loaded && adUnitId == m_loadedUnit && !m_card;
}

void DesktopAdsSdk::ShowRewardedAd(const std::string& adUnitId) {
    if (!IsRewardedAdReady(adUnitId)) {
        EmitDisplayFailed(adUnitId, {-1, "no ad ready"});
        return;
    }
    // The ad is spent from here on, even if showing it fails below, so another load is needed. The
    // refusal above leaves a loaded ad of another unit untouched.
    m_loaded = false;
    // BuildCard dereferences the current engine, so a missing one has to be caught here.
    if (m_mode == DesktopAdMode::Fail || !Engine::Current()) {
        EmitDisplayFailed(adUnitId, {-23, "the ad could not be shown"});
        return;
    }
    m_card = BuildCard(adUnitId);
    EmitDisplayed(adUnitId);
}

void DesktopAdsSdk::CardClosed(const std::string& adUnitId) {
    // The card may already be gone with its scene; the hidden event is sent either way, so the
    // game is not left waiting for the ad to end.
    if (Object* card = m_card.get()) {
        Destroy(card);
    }
    m_card.reset();
    EmitHidden(adUnitId);
}

Object* DesktopAdsSdk::BuildCard(const std::string& adUnitId) {
    Engine& engine = *Engine::Current();
    Scene& scene = engine.scene();
    const Vec2 canvas = engine.screen().CanvasSize();

    Object* root = scene.CreateObject("SponsorAd");
    // Without this, loading another scene during the ad would destroy the card before it could
    // report that it closed.
    root->DontDestroyOnLoad();
    root->node().SetSize(canvas);
    auto* canvasComp = root->AddComponent<Canvas>();
    canvasComp->screenSpace = true;
    canvasComp->FitScreen();
    canvasComp->sortingLayerName = "Top";
    canvasComp->sortingOrder = 1000;
    canvasComp->overrideSorting = true;

    // The backdrop takes every pointer hit, so nothing under the card can be pressed.
    Object* backdrop = scene.CreateObject("Backdrop", root);
    // Anchors on opposite corners with no size delta stretch the backdrop over the whole root.
    backdrop->node().SetAnchorMin({0, 0});
    backdrop->node().SetAnchorMax({1, 1});
    backdrop->node().SetSizeDelta({0, 0});
    backdrop->AddComponent<Image>()->color = Hex(0x0b0d18, 0.9f);

    Object* card = Child(root, "Card", {600, 700}, {0, 0});
    auto* cardImage = card->AddComponent<Image>();
    // Without the sprite the card is still usable as a plain coloured panel.
    if (auto sprite = engine.assets().GetSprite("UI/panel")) {
        cardImage->sprite = *sprite;
    } else {
        cardImage->color = Hex(0xf4efe1);
    }
    // The whole card is one button, which reports a click on the ad; the tint is off so that a
    // press does not recolour the panel.
    auto* cardButton = card->AddComponent<Button>();
    cardButton->tintTransition = false;

    AddText(Child(card, "Title", {540, 90}, {0, 240}), CardText("ad_sponsored", "Sponsored"), 54,
            Hex(0x5a3b1c));
    AddText(Child(card, "Message", {540, 200}, {0, 60}),
            CardText("ad_message",
                     "Thanks for playing Pebbleford!\nThis card stands in for a sponsor's ad.\nStay "
                     "till the end to earn your reward."),
            28, Hex(0x4a4a58), false);
    Text* countdown = AddText(Child(card, "Countdown", {540, 80}, {0, -140}), "", 46, Hex(0x2f7d4f));

    // Close is a small X on the card's corner, as on the game's popups: leaving early is
    // possible, never the card's main act. Taps in the card's first moments are ignored, so a
    // second tap on the button that asked for the ad cannot close it.
    Object* close = Child(root, "closeAdBtn", {kCloseSize, kCloseSize}, {262, 312});
    auto* closeImage = close->AddComponent<Image>();
    if (auto sprite = engine.assets().GetSprite("UI/button_round")) {
        closeImage->sprite = *sprite;
    } else {
        closeImage->color = Hex(0xe08a3c);
    }
    auto* closeButton = close->AddComponent<Button>();
    closeButton->targetGraphic = closeImage;
    AddText(Child(close, "Label", {kCloseSize - 4, kCloseSize - 4}, {0, 2}), "X", 40, Color::White());

    // It sits on the root because the destructor looks for it on the object m_card refers to.
    auto* behaviour = root->AddComponent<SponsorCard>();
    behaviour->sdk = this;
    behaviour->adUnitId = adUnitId;
    behaviour->seconds = m_seconds;
    behaviour->countdown = countdown;
    // Has to come from the same clock that TakesTaps reads.
    behaviour->shownAt = engine.realTime();

    // The listeners hold a Ref rather than a raw pointer, so they can tell when the component is
    // gone.
    const Ref<SponsorCard> self = behaviour;
    cardButton->AddListener([self] {
        // The closed test matters because a closed card is destroyed later, not at once, and a tap
        // could still arrive in between.
        if (self && self->sdk && !self->closed && self->TakesTaps()) {
            self->sdk->CardClicked(self->adUnitId);
        }
    });
    closeButton->AddListener([self] {
        // Close itself copes with a second call and with a null sdk, so neither is tested here.
        if (self && self->TakesTaps()) {
            self->Close();
        }
    });
    // Everything else hangs under the root, so destroying this one object removes the whole ad.
    return root;
}

} // namespace platform
