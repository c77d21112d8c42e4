/*
 * Offers two ways on from a lost stage, a new deal or a resume paid for by an ad, and shifts its
 * panel off the bar on opening and at every update. Replay acts on the tap itself; a resume waits
 * for the ad's answer in OnRewardAD, which tests the phase again. Both take the popup's one action
 * first, then hide it, then call the game.
 */
#include "game/screens/PopupFail.h"
#include "game/screens/RewardRequest.h"

#include "game/core/GameBoard.h"
#include "game/screens/ScreenSound.h"
#include "game/services/PluginManager.h"
#include "platform/assets/Template.h"

#include <algorithm>

using namespace platform;

void PopupFail::Deserialize(const Fields& f) {
    UIBase::Deserialize(f);
    f.Get("replayBtn", replayBtn);
    f.Get("resurrectionBtn", resurrectionBtn);
}

void PopupFail::Awake() {
    UIBase::Awake();
    if (replayBtn) {
        replayBtn->AddListener([this] { OnClickReplay(); });
    }
    if (resurrectionBtn) {
        resurrectionBtn->AddListener([this] { OnClickResurrection(); });
    }
}

void PopupFail::Show() {
    UIBase::Show();
    KeepClearOfTheBar();
}

void PopupFail::Update(float dt) {
    UIBase::Update(dt);
    // The screen may turn while it is open.
    KeepClearOfTheBar();
}

// The target is worked out from m_authored each time, so repeated calls do not add up.
void PopupFail::KeepClearOfTheBar() {
    if (!m_panel) {
        m_panel = object()->Find("Panel");
    }
    Object* panelObj = m_panel.get();
    GameBoard* hud = HasGame() ? game().Hud() : nullptr;
    Object* wells = hud ? hud->SlotTrans() : nullptr;
    if (!panelObj || !wells) {
        return;
    }
    Node& panel = panelObj->node();
    if (!m_haveAuthored) {
        m_authored = panel.anchoredPosition();
        m_haveAuthored = true;
    }
    // World units per unit of the panel's parent; the panel's own show animation is left out.
    const Object* parent = panelObj->parent();
    const Vec3 scale = parent ? parent->node().lossyScale() : Vec3::One();
    // Both scales are divided by below; a panel scaled to nothing waits for a later update.
    if (scale.x <= 0 || scale.y <= 0) {
        return;
    }
    const Vec2 size{panel.size().x * scale.x, panel.size().y * scale.y};
    const Rect screen = node().WorldRect().Normalized();
    const Rect bar = (wells->parent() ? wells->parent() : wells)->node().WorldRect().Normalized();
    const float margin = 16 * scale.y;
    const Vec2 middle = screen.Center();
    const auto overlaps = [&](Vec2 c) {
        return c.x - size.x / 2 < bar.x + bar.w && c.x + size.x / 2 > bar.x &&
               c.y - size.y / 2 < bar.y + bar.h && c.y + size.y / 2 > bar.y;
    };
    // Tested with the panel in the middle, not where the last call left it, or a moved panel would
    // look clear and jump back. At scale 1 with the middle at 0, a panel 600 high reaches down to
    // -300; a bar whose top is at -250 overlaps it, so aboveY is -250 + 16 + 300 = 66. If neither
    // place fits, the panel stays in the middle.
    Vec2 centre = middle;
    if (overlaps(centre)) {
        const float aboveY = bar.y + bar.h + margin + size.y / 2;
        const float leftX = bar.x - margin - size.x / 2;
        if (aboveY + size.y / 2 <= screen.y + screen.h) {
            centre.y = std::max(centre.y, aboveY);
        } else if (leftX - size.x / 2 >= screen.x) {
            centre.x = std::min(centre.x, leftX);
        }
    }
    const Vec2 shift{(centre.x - middle.x) / scale.x, (centre.y - middle.y) / scale.y};
    const Vec2 want{m_authored.x + shift.x, m_authored.y + shift.y};
    if (panel.anchoredPosition().x != want.x || panel.anchoredPosition().y != want.y) {
        panel.SetAnchoredPosition(want);
    }
}

void PopupFail::OnClickReplay() {
    PlayScreenSound("btn");
    // The pending request is tested first, so a tap during an ad does not use up the action
    // OnRewardAD needs.
    if (requestPending || !TakeAction()) {
        return;
    }
    GameActions& g = game();
    g.Plugins().Analytics().EventWithStage("m_ad_retry_fail", g.Stage());
    // On its way out first: the new deal closes every other popup at once.
    Hide();
    g.ReplayGame();
}

void PopupFail::OnClickResurrection() {
    PlayScreenSound("btn");
    // A second request would replace the first one's callback: the ad watched, nothing given.
    // Only a stage that has failed is resumed: an ad asked for otherwise would give nothing.
    if (requestPending || IsHiding() || !object()->activeInHierarchy() ||
        game().Rules().phase() != rules::Phase::Failed) {
        return;
    }
    RequestReward(*this, game().Plugins().AdProp());
}

void PopupFail::OnRewardAD(bool rewarded) {
    GameActions& g = game();
    // The action is taken last, so an ad that earned nothing leaves it free for another try.
    if (!rewarded || g.Rules().phase() != rules::Phase::Failed || !TakeAction()) {
        return;
    }
    g.Plugins().Analytics().EventWithStage("m_ad_resurrection", g.Stage());
    Hide();
    g.Resurrect();
}
