/*
 * Fills a scroll view with one entry per stage and opens it around the current stage. The first
 * opening builds the entries and later ones only refresh them; either way the list is filled
 * before the scroll position is worked out, since that depends on the laid-out content.
 */
#include "game/screens/PopupStage.h"

#include "game/screens/ScreenSound.h"
#include "platform/loop/Engine.h"
#include "platform/services/Log.h"

#include <algorithm>
#include <fmt/format.h>

using namespace platform;

void PopupStage::Deserialize(const Fields& f) {
    UIBase::Deserialize(f);
    f.Get("ItemObject", ItemObject);
    f.Get("Scroll", Scroll);
    f.Get("OptionBtn", OptionBtn);
}

void PopupStage::Awake() {
    UIBase::Awake();
    if (OptionBtn) {
        OptionBtn->AddListener([this] { OnClickOption(); });
    }
}

void PopupStage::Show() {
    if (itemList.empty()) {
        CreateList();
    } else {
        SetList();
    }
    ScrollToCurrent();
    UIBase::Show();
}

void PopupStage::ScrollToCurrent() {
    ScrollView* view = Scroll.get();
    if (!view) {
        return;
    }
    // Laid out now, so the content's height is known before the first frame draws it.
    view->ApplyLayout();
    const int columns = std::max(1, view->columns);
    // Stages count from 1 and rows from 0: with 3 columns, stage 7 gives (7 - 1) / 3 = 2, the
    // third row. A stage below 1 is treated as stage 1.
    const int row = (std::max(game().Stage(), 1) - 1) / columns;
    const float rowTop = view->paddingTop + static_cast<float>(row) * (view->cellSize.y + view->spacing.y);
    // The current stage's row in the middle of the view, as far as the list allows.
    view->SetScrollOffset(rowTop + view->cellSize.y * 0.5f - view->node().size().y * 0.5f);
    view->ApplyLayout();
}

void PopupStage::CreateList() {
    Object* content = Scroll ? Scroll->Content() : nullptr;
    if (!content) {
        Log::Error("the stage list has no scroll content to put its entries in");
        return;
    }
    const int total = game().StageCount();
    // Entries already under the content are adopted first; after the loop below, this would adopt
    // the new ones a second time.
    for (size_t i = 0; i < content->childCount(); ++i) {
        if (auto* entry = content->child(i)->GetComponent<ItemStage>()) {
            Adopt(*entry);
        }
    }
    if (ItemObject) {
        for (int stage = 1; stage <= total; ++stage) {
            Object* obj = Instantiate(ItemObject, content, Engine::Current()->assets());
            // Named so that a driver can pick an entry by name.
            obj->SetName(fmt::format("Stage{}", stage));
            if (auto* entry = obj->GetComponent<ItemStage>()) {
                Adopt(*entry);
            }
        }
    }
    SetList();
}

void PopupStage::Adopt(ItemStage& entry) {
    entry.AttachGame(game());
    // Once the popup is gone the Ref tests false, and the entry's claim is refused.
    const Ref<PopupStage> self = this;
    entry.claimChoice = [self] { return self && self->TakeAction(); };
    itemList.push_back(&entry);
}

// Hides every entry, then shows and numbers as many as there are stages, entry 0 as stage 1. With
// 12 entries and 10 stages the last two stay hidden.
void PopupStage::SetList() {
    for (const Ref<ItemStage>& entry : itemList) {
        if (entry) {
            entry->object()->SetActive(false);
        }
    }
    const int total = game().StageCount();
    for (int i = 0; i < total && i < static_cast<int>(itemList.size()); ++i) {
        if (ItemStage* entry = itemList[static_cast<size_t>(i)].get()) {
            entry->object()->SetActive(true);
            entry->Set(i + 1);
        }
    }
}

void PopupStage::OnClickOption() {
    PlayScreenSound("btn");
    game().ShowOptionPopup();
}
