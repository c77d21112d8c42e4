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
    }
    if (!isToolMode && greenGrid) {
        greenGrid->SetActive(false);
    }
}

void Tile::DrawIcon(int idx) {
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
    if (group) {
        group->alpha = 1;
    }
}

void Tile::ChangeIdx(int idx) {
    TileInfo.tileIdx = idx;
    SetIcon(idx);
}

void Tile::CheckClickEnabled() {
    GameRoot* root = GameRoot::Instance();
    const int top = root->MaxFloor();
    const int f0 = TileInfo.floor;
    const int x = TileInfo.pos_x;
    const int y = TileInfo.pos_y;
    bool covered = false;
    for (int f = top; f > f0 && !covered; --f) {
        if ((f - f0) % 2 != 0) {
            // The other parity: four cells of that floor overlap this tile.
            const int dx0 = f0 % 2 != 0 ? -1 : 0;
            const int dy0 = f0 % 2 != 0 ? -1 : 0;
            covered = root->GetTile(x + dx0, y + dy0, f) || root->GetTile(x + dx0 + 1, y + dy0, f) ||
                      root->GetTile(x + dx0, y + dy0 + 1, f) || root->GetTile(x + dx0 + 1, y + dy0 + 1, f);
        } else {
            covered = root->GetTile(x, y, f) != nullptr;
        }
    }
    m_free = !covered;
    if (Dim) {
        Dim->SetActive(covered);
    }
    SetBtnEnables(!covered);
}

void Tile::OnClick() {
    if (IsInSlot) {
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
