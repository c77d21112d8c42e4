#include "game/core/Tile.h"

#include "framework/sound/SoundPlayer.h"
#include "game/core/Accessibility.h"
#include "game/rules/BoardGeometry.h"
#include "platform/assets/Template.h"
#include "platform/loop/Engine.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

using namespace platform;

void Tile::Deserialize(const Fields& f) {
    f.Get("TileImg", TileImg);
    f.Get("TileBtn", TileBtn);
    f.Get("Dim", Dim);
    f.Get("text", text);
    f.Get("group", group);
    f.Get("greenGrid", greenGrid);
    f.Get("Shadow", Shadow);
}

void Tile::Awake() {
    isToolMode = Engine::Current()->scene().name() == "ToolScene";
    if (!isToolMode && TileBtn) {
        TileBtn->AddListener([this] { OnClick(); });
        TileBtn->AddRefusedListener([this] { OnBlockedPress(); });
    }
    if (text) {
        text->object()->SetActive(false);
    }
    if (!isToolMode) {
        // A dark ring just outside the face, drawn under it: the tile's own outline, larger.
        Object* ring = object()->scene()->CreateObject("Outline", object());
        const Vec2 face =
            TileBtn && TileBtn->targetGraphic ? TileBtn->targetGraphic->node().size() : Vec2{112, 122};
        ring->node().SetSize({face.x + 12, face.y + 12});
        auto* image = ring->AddComponent<Image>();
        if (auto sprite = Engine::Current()->assets().GetSprite("UI/tile_face")) {
            image->sprite = *sprite;
        }
        image->color = {0.08f, 0.06f, 0.04f, 1};
        image->raycastTarget = false;
        const int under =
            TileBtn && TileBtn->targetGraphic ? TileBtn->targetGraphic->object()->SiblingIndex() : 0;
        ring->SetSiblingIndex(under);
        ring->SetActive(false);
        m_outline = ring;
    }
    for (size_t i = 0; i < object()->childCount(); ++i) {
        m_childBase.push_back(object()->child(i)->node().anchoredPosition());
    }
}

// ---- Look ---------------------------------------------------------------------------------

namespace {
// Covered tiles, by depth (1 to kMaxDepth): the strength of the dim layer over them, and the
// shade of their face and icon under it, so that a deep stack reads floor by floor.
constexpr float kDepthDim[Tile::kMaxDepth] = {0.7f, 0.9f, 1.0f};
constexpr float kDepthShade[Tile::kMaxDepth] = {0.93f, 0.78f, 0.62f};
// In high contrast a covered tile reads as out of reach at a glance: darker at every depth.
constexpr float kContrastShade[Tile::kMaxDepth] = {0.55f, 0.45f, 0.35f};
// How far above its cell a tile starts its drop, in board units.
constexpr float kDropHeight = 90;

float OutQuad(float t) {
    return 1 - (1 - t) * (1 - t);
}
} // namespace

int Tile::Depth() const {
    const TileHost* game = host();
    return game && modelId >= 0 ? game->TileDepth(modelId) : 0;
}

void Tile::DrawDepth() {
    const int depth = Depth();
    if (Dim && !m_dimImage) {
        // Found once: the free test redraws tiles at every move.
        m_dimImage = Dim->GetComponent<Image>();
    }
    const bool contrast = Accessibility::HighContrast();
    if (Image* image = m_dimImage.get(); image && depth > 0) {
        image->color = {1, 1, 1, contrast ? 1.0f : kDepthDim[depth - 1]};
    }
    ApplyShade(depth > 0 ? (contrast ? kContrastShade : kDepthShade)[depth - 1] : 1.0f);
    DrawContrast();
}

void Tile::DrawContrast() {
    m_lookGeneration = Accessibility::Generation();
    Object* ring = m_outline.get();
    if (!ring) {
        return;
    }
    const TileHost* game = host();
    const bool onBoard =
        game && modelId >= 0 && modelId < game->Rules().TileCount() && game->Rules().OnBoard(modelId);
    const bool on = onBoard && !IsInSlot && m_free && Accessibility::HighContrast();
    if (ring->activeSelf() != on) {
        ring->SetActive(on);
    }
}

void Tile::ApplyShade(float shade) {
    if (m_shade == shade) {
        return;
    }
    m_shade = shade;
    Graphic* face = TileBtn ? TileBtn->targetGraphic.get() : nullptr;
    for (Graphic* g : {face, static_cast<Graphic*>(TileImg.get())}) {
        if (g) {
            g->color = {shade, shade, shade, g->color.a};
        }
    }
}

void Tile::PlayDrop(float delay, float seconds) {
    m_dropDelay = delay;
    m_dropSeconds = std::max(seconds, 1e-3f);
    m_dropLeft = delay + m_dropSeconds;
    ApplyLook(kDropHeight, 1, 0);
}

void Tile::PlayFlip(float seconds) {
    m_flipSeconds = std::max(seconds, 1e-3f);
    m_flipLeft = m_flipSeconds;
}

void Tile::StopLook() {
    m_dropLeft = m_flipLeft = m_shakeLeft = 0;
    ApplyLook(0, 1, 1);
    if (m_flipIcon != 0) {
        SetIcon(m_flipIcon);
        m_flipIcon = 0;
    }
}

void Tile::ApplyLook(float dropOffset, float scaleX, float scale, float shakeOffset) {
    for (size_t i = 0; i < object()->childCount() && i < m_childBase.size(); ++i) {
        Node& n = object()->child(i)->node();
        n.SetAnchoredPosition({m_childBase[i].x * scaleX + shakeOffset, m_childBase[i].y + dropOffset});
        n.SetLocalScale({scale * scaleX, scale, 1});
    }
}

void Tile::Update(float dt) {
    // In the stage editor there is no game to ask (and asking would make one).
    const TileHost* game = host();
    if (isToolMode || !game) {
        return;
    }
    const rules::BoardModel& model = game->Rules();
    const bool onBoard = modelId >= 0 && modelId < model.TileCount() && model.OnBoard(modelId);
    // The shadow falls on the floor below: board tiles above the first floor only.
    if (Shadow) {
        const bool cast = onBoard && !IsInSlot && TileInfo.floor >= 2 && isShown();
        if (Shadow->activeSelf() != cast) {
            Shadow->SetActive(cast);
        }
    }
    // Off the board (in the bar, flying, pooled) a tile shows its plain face.
    if (m_shade != 1.0f && !onBoard) {
        ApplyShade(1.0f);
    }
    if (m_lookGeneration != Accessibility::Generation() && onBoard) {
        DrawDepth();
    } else if (m_outline && m_outline->activeSelf() && (!onBoard || IsInSlot)) {
        m_outline->SetActive(false);
    }
    if (m_dropLeft <= 0 && m_flipLeft <= 0 && m_shakeLeft <= 0) {
        return;
    }
    // The drop's delay shows nothing changing, yet the frames must come.
    platform::Engine::Current()->KeepAwake();
    float offset = 0, scale = 1, scaleX = 1;
    if (m_dropLeft > 0) {
        m_dropLeft = std::max(0.0f, m_dropLeft - dt);
        const float into = m_dropDelay + m_dropSeconds - m_dropLeft;
        if (into < m_dropDelay) {
            scale = 0;
            offset = kDropHeight;
        } else {
            const float t = OutQuad(std::min(1.0f, (into - m_dropDelay) / m_dropSeconds));
            offset = kDropHeight * (1 - t);
            scale = 1.15f - 0.15f * t;
        }
    }
    if (m_flipLeft > 0) {
        m_flipLeft = std::max(0.0f, m_flipLeft - dt);
        // Narrows to an edge and opens again on the new icon.
        const float t = 1 - m_flipLeft / m_flipSeconds;
        scaleX = std::max(0.05f, std::abs(1 - 2 * t));
        if (t >= 0.5f && m_flipIcon != 0) {
            SetIcon(m_flipIcon);
            m_flipIcon = 0;
        }
    }
    float shake = 0;
    if (m_shakeLeft > 0) {
        m_shakeLeft = std::max(0.0f, m_shakeLeft - dt);
        // Three quick swings that die away.
        const float t = 1 - m_shakeLeft / kShakeSeconds;
        shake = kShakeReach * (1 - t) * std::sin(t * 6.2831853f * 3);
    }
    ApplyLook(offset, scaleX, scale, shake);
}

Vec3 Tile::CellPosition(int x, int y, int floor, bool interval_y) {
    // The board's y runs down, the scene's up.
    const rules::Point c = rules::CentreOf(x, y, floor, interval_y);
    return {c.x, -c.y, 0};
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
    m_dropLeft = m_flipLeft = m_shakeLeft = 0;
    m_flipIcon = 0;
    ApplyLook(0, 1, 1);
    ApplyShade(1.0f);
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
    m_dropLeft = m_flipLeft = m_shakeLeft = 0;
    m_flipIcon = 0;
    ApplyLook(0, 1, 1);
    ApplyShade(1.0f);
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
    // The rules have the new icon now; the face turns to it when the flip hides it.
    if (m_flipLeft > m_flipSeconds * 0.5f) {
        m_flipIcon = idx;
    } else {
        m_flipIcon = 0;
        SetIcon(idx);
    }
    if (TileHost* game = host(); game && modelId >= 0) {
        game->SetTileIcon(modelId, idx);
    }
}

void Tile::CheckClickEnabled() {
    const TileHost* game = host();
    if (!game) {
        return;
    }
    const rules::BoardModel& model = game->Rules();
    const bool covered = modelId >= 0 && model.OnBoard(modelId) && !model.IsFree(modelId);
    m_free = !covered;
    if (Dim) {
        Dim->SetActive(covered);
    }
    DrawDepth();
    // A stage that has ended takes no more taps, nor one whose tiles are still dropping in.
    SetBtnEnables(!covered && model.Playing() && game->BoardSettled());
}

void Tile::OnClick() {
    TileHost* game = host();
    if (IsInSlot || !game || !game->CanTake(*this)) {
        return;
    }
    if (auto* sound = Vornhale::SoundPlayer::Instance()) {
        sound->PlaySound("tile");
    }
    IsInSlot = true;
    game->StartAddTileToBottom(TileInfo);
    Hide();
}

void Tile::OnBlockedPress() {
    TileHost* game = host();
    if (IsInSlot || !game || modelId < 0) {
        return;
    }
    const rules::BoardModel& model = game->Rules();
    // Only a covered board tile of a stage in play refuses this way; a stage that has ended
    // or tiles still dropping in take no taps at all.
    if (!model.OnBoard(modelId) || model.IsFree(modelId) || !model.Playing() || !game->BoardSettled()) {
        return;
    }
    if (auto* sound = Vornhale::SoundPlayer::Instance()) {
        sound->PlaySound("blocked");
    }
    if (Accessibility::Shakes() && m_dropLeft <= 0 && m_flipLeft <= 0) {
        m_shakeLeft = kShakeSeconds;
        platform::Engine::Current()->KeepAwake();
    }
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
