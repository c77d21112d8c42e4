// The popups of the game controller.
//
// Unfinished: the clear, fail, pause, stage-list, options and reward-offer popups come with
// the screens-and-services work. Until then a cleared stage moves on and a failed stage is
// played again after a short pause, so that the game can be played through, and the other
// requests are written to the debug log.

#include "game/core/GameBoard.h"
#include "game/core/GameRoot.h"
#include "platform/loop/Engine.h"
#include "platform/services/Log.h"
#include "platform/settings/Settings.h"

using namespace platform;

namespace {
constexpr float kResultPause = 1.5f;

Routine After(float seconds, std::function<void()> action) {
    co_await WaitSeconds{seconds};
    action();
}
} // namespace

void GameRoot::ShowClearPopup() {
    Log::Debug("the clear popup is not built yet: going on to the next stage");
    TrackRoutine(Engine::Current()->routines().Start(this, After(kResultPause, [this] { NextStage(); })));
}

void GameRoot::ShowFailPopup() {
    Log::Debug("the fail popup is not built yet: playing the stage again");
    TrackRoutine(Engine::Current()->routines().Start(this, After(kResultPause, [this] { ReplayGame(); })));
}

void GameRoot::ShowStopPopup() { Log::Debug("the pause popup is not built yet"); }
void GameRoot::HideStopPopup() {}
void GameRoot::ShowStagePopup() { Log::Debug("the stage list is not built yet"); }
void GameRoot::HideStagePopup() {}
void GameRoot::ShowOptionPopup() { Log::Debug("the options popup is not built yet"); }
void GameRoot::ShowShopAdsPopup(ItemType type) {
    Log::Debug(std::string("the reward offer is not built yet: ") + ItemTypeName(type));
}

void GameRoot::RefreshBoardItem(ItemType type) {
    if (GameBoard* b = board.get()) {
        switch (type) {
        case ItemType::Shuffle:
            b->DrawMix();
            break;
        case ItemType::Hint:
            b->DrawHint();
            break;
        case ItemType::Undo:
            b->DrawUndo();
            break;
        case ItemType::None:
            b->DrawUndo();
            b->DrawHint();
            b->DrawMix();
            break;
        }
    }
    if (Settings* s = Engine::Current()->settings()) {
        s->Save();
    }
}

void GameRoot::VisibleLockScreen(bool value) {
    if (LockScreen) {
        LockScreen->SetActive(value);
    }
}

bool GameRoot::IsPaused() const { return false; }

void GameRoot::OnBackButton() { ShowStopPopup(); }

std::vector<std::string> GameRoot::OpenPopups() const { return {}; }
