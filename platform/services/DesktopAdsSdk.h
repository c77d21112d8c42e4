#pragma once
// The ads SDK of the desktop: a rewarded ad is a full-screen "sponsor card" drawn with the
// engine's UI over everything (sorting layer "Top"), with a countdown in real time. When the
// countdown ends the reward is received, "Reward earned!" shows briefly and the card closes
// (hidden). The small X on the card's corner ("closeAdBtn") closes it at any time; before the
// end that is hidden without a reward (the game then says "No reward"). Clicking the card itself reports a
// click.
//
// Availability, from PEBBLEFORD_ADS, so every path of the reward contract can be tried by hand:
//   always  (default) loads succeed on the next frame
//   never   no ad is ever ready: every load fails (after a short delay, as a network would)
//   fail    ads load, but showing one fails
// PEBBLEFORD_AD_SECONDS sets the countdown (default 5 seconds).

#include "platform/scene/Ref.h"
#include "platform/services/AdsSdk.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Object;
class SponsorCard;

enum class DesktopAdMode { Always, Never, Fail };

class DesktopAdsSdk final : public AdsSdk {
public:
    static constexpr float kDefaultSeconds = 5;
    // How long a failing load takes to report, so that the immediate retry does not spin.
    static constexpr double kNoFillSeconds = 2;
    static constexpr float kEarnedSeconds = 1.2f;
    // The close X, canvas units square.
    static constexpr float kCloseSize = 72;

    explicit DesktopAdsSdk(MainQueue& queue);
    ~DesktopAdsSdk() override;

    static std::optional<DesktopAdMode> ParseMode(std::string_view word);
    DesktopAdMode mode() const { return m_mode; }
    void SetMode(DesktopAdMode mode) { m_mode = mode; }
    float countdownSeconds() const { return m_seconds; }
    void SetCountdownSeconds(float seconds) { m_seconds = seconds; }

    // The card's texts by key ("ad_sponsored", "ad_message", "ad_reward_in" with {0} for the
    // seconds, "ad_reward_earned"); a lookup that gives nothing leaves the English.
    using TextLookup = std::function<std::string(std::string_view key)>;
    void SetTextLookup(TextLookup lookup) { m_text = std::move(lookup); }
    std::string CardText(std::string_view key, std::string_view english) const;

    // The card on screen, or absent.
    Object* card() const { return m_card.get(); }

    void SetSdkKey(const std::string& key) override;
    void InitializeSdk() override;
    void LoadRewardedAd(const std::string& adUnitId) override;
    bool IsRewardedAdReady(const std::string& adUnitId) const override;
    void ShowRewardedAd(const std::string& adUnitId) override;

private:
    friend class SponsorCard;
    void OnLoadedDelivered(const std::string& adUnitId) override;
    void OnLoadFailedDelivered(const std::string&) override { m_loaded = false; }
    Object* BuildCard(const std::string& adUnitId);
    // From the card.
    void CardClicked(const std::string& adUnitId) { EmitClicked(adUnitId); }
    void CardRewarded(const std::string& adUnitId) { EmitReward(adUnitId, {"reward", 1}); }
    void CardClosed(const std::string& adUnitId);

    DesktopAdMode m_mode = DesktopAdMode::Always;
    float m_seconds = kDefaultSeconds;
    bool m_hasKey = false;
    bool m_loaded = false;
    std::string m_loadedUnit;
    Ref<Object> m_card;
    TextLookup m_text;
};

} // namespace platform
