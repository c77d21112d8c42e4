#include "game/screens/PopupShopAds.h"
#include "game/screens/RewardRequest.h"

#include "framework/utility/BigInteger.h"
#include "game/components/LocalizeString.h"
#include "game/core/Boosters.h"
#include "game/screens/ScreenSound.h"
#include "game/services/PluginManager.h"
#include "platform/assets/Template.h"

#include <fmt/format.h>

#include <cctype>

using namespace platform;
using Vornhale::Config;

namespace {
std::string Cased(const char* name, bool upper) {
    std::string s = name;
    for (char& c : s) {
        const int ch = static_cast<unsigned char>(c);
        c = static_cast<char>(upper ? std::toupper(ch) : std::tolower(ch));
    }
    return s;
}
} // namespace

namespace {
// The row on offer; a kind without one (None) is counted and refilled as the first, undo.
const Booster& Offered(ItemType type) {
    const Booster* b = FindBooster(type);
    return b ? *b : AllBoosters().front();
}
} // namespace

const char* PopupShopAds::ItemKey(ItemType type) {
    return Offered(type).settingKey;
}

void PopupShopAds::Deserialize(const Fields& f) {
    UIBase::Deserialize(f);
    f.Get("showAdsBtn", showAdsBtn);
    f.Get("titleText", titleText);
    f.Get("itemIcon", itemIcon);
}

void PopupShopAds::Awake() {
    UIBase::Awake();
    if (showAdsBtn) {
        showAdsBtn->AddListener([this] { onClickShowAds(); });
    }
}

void PopupShopAds::Show(ItemType itemType) {
    step = 1;
    curType = itemType;
    slotOffer = false;
    DrawStep();
    UIBase::Show();
}

void PopupShopAds::ShowSlot() {
    step = 1;
    slotOffer = true;
    DrawStep();
    UIBase::Show();
}

void PopupShopAds::SetMessage(const char* key, const char* english) {
    Object* message = object()->Find("Panel/Message");
    if (!message) {
        return;
    }
    // Its label is set again from the key when it starts, on the first opening.
    if (auto* localize = message->GetComponent<LocalizeString>()) {
        localize->keyLocalize = key;
    }
    if (auto* label = message->GetComponent<Text>()) {
        label->text = LocalizedText(key, english);
    }
}

void PopupShopAds::ShowSlotMark(bool on) {
    Object* well = itemIcon ? itemIcon->object()->parent() : nullptr;
    if (!well) {
        return;
    }
    itemIcon->object()->SetActive(!on);
    Object* mark = well->Find("SlotMark");
    if (!mark && on) {
        // The board's slot button reads "+1"; the offer shows the same, large.
        mark = object()->scene()->CreateObject("SlotMark", well);
        mark->node().SetSize({180, 150});
        mark->node().SetAnchoredPosition({0, 4});
        auto* label = mark->AddComponent<Text>();
        label->text = "+1";
        label->fontSize = 96;
        label->color = {1, 1, 1, 1};
        label->outline = 6;
        label->outlineColor = {0.36f, 0.22f, 0.08f, 1};
        label->richText = false;
    }
    if (mark) {
        mark->SetActive(on);
    }
}

void PopupShopAds::DrawStep() {
    if (slotOffer) {
        if (titleText) {
            const std::string shown = LocalizedText("hud_slot", "SLOT");
            const std::string format = LocalizedText("shop_title", "{0} <color=#f6e388>+{1}");
            try {
                titleText->text = fmt::format(fmt::runtime(format), shown, 1);
            } catch (const fmt::format_error&) {
                titleText->text = fmt::format("{0} <color=#f6e388>+{1}", shown, 1);
            }
        }
        SetMessage("shop_slot_text", "Watch a short ad\nfor an eighth slot in the bar.");
        ShowSlotMark(true);
        return;
    }
    SetMessage("shop_text", "Watch a short ad\nto get one more.");
    ShowSlotMark(false);
    const Booster* b = FindBooster(curType);
    const int amount = Offered(curType).refill;
    if (titleText) {
        // The booster's name as the HUD shows it, in the player's language.
        const std::string shown = b ? LocalizedText(b->hudKey, Cased(b->name, true)) : std::string("NONE");
        const std::string format = LocalizedText("shop_title", "{0} <color=#f6e388>+{1}");
        try {
            titleText->text = fmt::format(fmt::runtime(format), shown, amount);
        } catch (const fmt::format_error&) {
            titleText->text = fmt::format("{0} <color=#f6e388>+{1}", shown, amount);
        }
    }
    if (itemIcon && b) {
        if (const Config* config = Config::Instance()) {
            if (auto sprite = config->GetDynamicIcon(b->IconSprite())) {
                itemIcon->sprite = *sprite;
            }
        }
    }
}

void PopupShopAds::onClickShowAds() {
    PlayScreenSound("btn");
    // A second request would replace the first one's callback: the ad watched, nothing given.
    // Nor is an ad asked for once the stage has ended: the end closes this popup.
    if (requestPending || IsHiding() || !game().Rules().Playing()) {
        return;
    }
    RequestReward(*this, game().Plugins().AdProp());
}

void PopupShopAds::OnRewardAD(bool rewarded) {
    if (!rewarded || !TakeAction()) {
        return;
    }
    GameActions& g = game();
    if (slotOffer) {
        // The slot is there at once: the bar's wells are the reward's own show.
        if (g.MaxSlot() <= Config::MAX_SLOT_CNT) {
            g.AddSlot();
        }
        Hide();
        return;
    }
    const int amount = Offered(curType).refill;
    const char* key = ItemKey(curType);
    // Stored now, saved when the flight ends (RefreshBoardItem).
    g.SetSetting(key, g.ItemCount(key) + amount);
    if (const Booster* b = FindBooster(curType)) {
        g.Plugins().Analytics().EventWithStage(b->adEvent, g.Stage());
    }
    const Vec3 start = showAdsBtn ? showAdsBtn->node().position() : node().position();
    const Ref<PopupShopAds> self = this;
    g.PlayGoodsEffect(
        start, curType, Vornhale::BigInteger(amount),
        [self] {
            // The booster on offer when the icon lands: another offer may have opened since.
            // The popup lives as long as the game it would redraw.
            if (self) {
                self->game().RefreshBoardItem(self->curType);
            }
        },
        0);
    Hide();
}
