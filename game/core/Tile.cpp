#include "game/core/Tile.h"

#include "framework/sound/SoundPlayer.h"
#include "game/core/GameRoot.h"
#include "platform/assets/Template.h"
#include "platform/loop/Engine.h"

#include <fmt/format.h>

using namespace platform;

void Tile::Deserialize(const Fields& f) {
    f.Get("TileImg", TileImg);
    f.Get("TileBtn", TileBtn);
    f.Get("Dim", Dim);
    f.Get("text", text);
    f.Get("group", group);
    f.Get("greenGrid", greenGrid);
}

void Tile::Awake() {
    isToolMode = Engine::Current()->scene().name() == "ToolScene";
    if (!isToolMode && TileBtn) {
        TileBtn->AddListener([this] { OnClick(); });
    }
    if (text) {
        text->object()->SetActive(false);
    }
}

Vec3 Tile::CellPosition(int x, int y, int floor, bool interval_y) {
    const bool even = floor % 2 == 0;
    float px = static_cast<float>(x * Vornhale::Config::TILE_X + Vornhale::Config::TILE_X / 2);
    float py = -static_cast<float>(y * Vornhale::Config::TILE_Y) - Vornhale::Config::TILE_Y / 2.0f;
    if (even) {
        px += Vornhale::Config::TILE_X / 2.0f;
        if (interval_y) {
            py -= Vornhale::Config::TILE_Y / 2.0f;
        }
    }
    return {px, py, 0};
}

void Tile::SetIcon(int idx) {
    auto* config = Vornhale::Config::Instance();
    if (!TileImg) {
        return;
    }
    auto sprite = config ? config->GetIcon(fmt::format("Symbol_{:02d}", idx)) : std::nullopt;
    TileImg->sprite = sprite ? *sprite : Sprite{};
    // An icon the atlas lacks shows nothing rather than a white square.
    TileImg->color.a = sprite ? 1.0f : 0.0f;
}

void Tile::Set(int idx, int x, int y, int z, bool interval_y) {
    IsInSlot = false;
    isLeaving = false;
    TileInfo = TileSt(idx, x, y, z);
    SetIcon(idx);
    node().SetAnchors({0.5f, 0.5f});
    node().SetLocalScale(Vec3::One());
    node().SetLocalPosition(CellPosition(x, y, z, interval_y));
    node().ignoreLayout = false;
    if (group) {
        group->alpha = 1;
        group->blocksRaycasts = true;
    }
    if (!isToolMode && greenGrid) {
        greenGrid->SetActive(false);
    }
}

void Tile::DrawIcon(int idx) {
    modelId = -1;
    isLeaving = false;
    node().ignoreLayout = false;
    SetIcon(idx);
    SetBtnEnables(false);
    if (Dim) {
        Dim->SetActive(false);
    }
    if (greenGrid) {
        greenGrid->SetActive(false);
    }
    // A copy flying over the board must not swallow a tap meant for the tile under it.
    if (group) {
        group->alpha = 1;
        group->blocksRaycasts = false;
    }
}

void Tile::ChangeIdx(int idx) {
    TileInfo.tileIdx = idx;
    SetIcon(idx);
    if (modelId >= 0) {
        GameRoot::Instance()->model.SetIcon(modelId, idx);
    }
}

void Tile::CheckClickEnabled() {
    const rules::BoardModel& model = GameRoot::Instance()->model;
    const bool covered = modelId >= 0 && model.OnBoard(modelId) && !model.IsFree(modelId);
    m_free = !covered;
    if (Dim) {
        Dim->SetActive(covered);
    }
    // A stage that has ended takes no more taps.
    SetBtnEnables(!covered && model.Playing());
}

void Tile::OnClick() {
    if (IsInSlot || !GameRoot::Instance()->CanTake(*this)) {
        return;
    }
    if (auto* sound = Vornhale::SoundPlayer::Instance()) {
        sound->PlaySound("tile");
    }
    IsInSlot = true;
    GameRoot::Instance()->StartAddTileToBottom(TileInfo);
    Hide();
}

void Tile::Show() {
    if (group) {
        group->alpha = 1;
    }
    if (isToolMode && greenGrid) {
        greenGrid->SetActive(false);
    }
}

void Tile::Hide() {
    if (group) {
        group->alpha = 0;
    }
    if (isToolMode && greenGrid) {
        greenGrid->SetActive(true);
    }
}

bool Tile::isShown() const {
    return group && group->alpha > 0;
}

void Tile::SetBtnEnables(bool enabled) {
    if (TileBtn) {
        TileBtn->interactable = enabled;
    }
}

void Tile::AddTile() {
    if (isShown()) {
        Hide();
    } else {
        Show();
    }
}
