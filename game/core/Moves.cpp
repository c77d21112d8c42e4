// The controller's side of a move: the tap settled by the rules model and stored, then handed
// to the bar view to show; and what the bar view asks back of the stage (BarHost).

#include "game/core/GameBoard.h"
#include "game/core/GameRoot.h"

#include <algorithm>

using namespace platform;

bool GameRoot::CanTake(const Tile& tile) const {
    // The rules decide, whatever the button still shows.
    return model.Playing() && tile.modelId >= 0 && tile.modelId < model.TileCount() &&
           model.IsFree(tile.modelId);
}

void GameRoot::StartAddTileToBottom(TileSt tileInfo) {
    const int id = model.FindOnBoard(tileInfo.pos_x, tileInfo.pos_y, tileInfo.floor);
    // The stored capacity is read at each move.
    model.SetSlots(MaxSlot());
    const rules::MoveResult result = model.Tap(id);
    if (!result.taken) {
        return;
    }
    SaveStage();
    bar.BeginMove(result, {id});
    bar.FlyToBar(tileInfo);
    // The tiles it covered take taps from now on, in this frame.
    RefreshUnder({id});
}

void GameRoot::StartAddTileToBoard(TileSt tileInfo) {
    bar.FlyToBoard(tileInfo);
}

std::vector<Tile*> GameRoot::InSlotTiles() const {
    return bar.InSlotTiles();
}

// ---- What the bar view asks (BarHost) --------------------------------------------------------

void GameRoot::TileLeftBoard(Tile& tile) {
    // The list keeps the deal's order, tiles only leave it or come back at its end: a tile
    // lies at or before the place of its id unless it came back, so the search starts there
    // instead of comparing the whole board.
    const Ref<Tile> ref(&tile);
    const size_t n = InBoardTiles.size();
    if (n == 0) {
        return;
    }
    const size_t hint = std::min(static_cast<size_t>(std::max(tile.modelId, 0)), n - 1);
    size_t at = n;
    for (size_t i = hint + 1; i-- > 0;) {
        if (InBoardTiles[i] == ref) {
            at = i;
            break;
        }
    }
    for (size_t i = hint + 1; at == n && i < n; ++i) {
        if (InBoardTiles[i] == ref) {
            at = i;
        }
    }
    if (at < n) {
        InBoardTiles.erase(InBoardTiles.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

void GameRoot::TileBackOnBoard(Tile& tile, const TileSt& info) {
    const int id = tile.modelId;
    const StageData& data = PlayedStage();
    tile.Set(info.tileIdx, info.pos_x, info.pos_y, info.floor, data.even_interval_y);
    tile.Hide();
    InBoardTiles.push_back(&tile);
    // The tiles it lies on stop taking taps at once, and it takes them.
    RefreshUnder({id});
}

void GameRoot::StopTaps() {
    SetBoardButtons(false);
}

void GameRoot::MatchShown(int points) {
    Score = Score.Value() + points;
}

void GameRoot::StageEndLanded(const rules::MoveResult& result) {
    if (result.cleared) {
        ClearGame();
    } else if (result.failed) {
        FailGame();
    }
}
