#include "game/tutorial/FirstRun.h"

#include "framework/sound/SoundPlayer.h"
#include "game/core/GameBoard.h"
#include "game/core/GameRoot.h"
#include "game/tutorial/TutorialMap.h"
#include "platform/assets/AssetLoader.h"
#include "platform/loop/Engine.h"
#include "platform/services/Log.h"
#include "platform/settings/Settings.h"

#include <cmath>
#include <numbers>

using namespace platform;

// ---- Stored state -------------------------------------------------------------------------

bool FirstRun::IsDone() {
    Settings* s = Engine::Current()->settings();
    return s && s->GetInt(kDoneKey, 0) == 1;
}

void FirstRun::MarkDone() {
    if (Settings* s = Engine::Current()->settings()) {
        s->SetInt(kDoneKey, 1);
        s->Save();
    }
}

// ---- Start --------------------------------------------------------------------------------

void MaybeStartTutorial() {
    GameRoot* root = GameRoot::Instance();
    // The tutorial belongs to stage 1 of a new install; a run started elsewhere (a chosen
    // stage) leaves it for later rather than marking it seen.
    if (!root || !root->UITrans || !root->board || root->CurStage != 1 || FirstRun::IsDone()) {
        return;
    }
    Engine& engine = *Engine::Current();
    std::string error;
    Prefab prefab = engine.assets().LoadPrefab(FirstRun::kTemplate, &error);
    if (!prefab) {
        Log::Error("the tutorial cannot be shown: " + error);
        return;
    }
    Object* obj = nullptr;
    try {
        obj = Instantiate(prefab, root->UITrans.get(), engine.assets());
    } catch (const TemplateError& e) {
        Log::Error(std::string("the tutorial cannot be shown: ") + e.what());
        return;
    }
    auto* map = obj->GetComponent<TutorialMap>();
    auto* firstRun = obj->GetComponent<FirstRunTutorial>();
    if (!map || !firstRun || !firstRun->Aim(*root)) {
        Log::Error("the tutorial cannot be shown: its template lacks a part or the board has no free tile");
        Destroy(obj);
        return;
    }
    map->StartMap();
}

// ---- FirstRunTutorial ---------------------------------------------------------------------

void FirstRunTutorial::Deserialize(const Fields& f) {
    f.Get("SkipBtn", SkipBtn);
    f.Get("TileStep", TileStep);
    f.Get("BarArea", BarArea);
    f.Get("tilePadding", tilePadding);
}

void FirstRunTutorial::Awake() {
    if (Button* skip = SkipBtn.get()) {
        skip->AddListener([this] { Skip(); });
    }
}

void FirstRunTutorial::Skip() {
    if (auto* sound = Vornhale::SoundPlayer::Instance()) {
        sound->PlaySound("btn");
    }
    FirstRun::MarkDone();
    Destroy(object());
}

namespace {

// A rectangle (world centre and size) moved and sized so that its edges fall on whole screen
// pixels: the dim panes around a highlight then meet it without a seam.
Rect SnapToPixels(Vec2 centre, Vec2 size) {
    Engine& engine = *Engine::Current();
    const float s = engine.screen().CanvasScale();
    const Vec3 screen = engine.camera().WorldToScreenPoint({centre.x, centre.y, 0});
    const Vec3 snapped = engine.camera().ScreenToWorldPoint({std::round(screen.x), std::round(screen.y), 0});
    const Vec2 sizePx{2 * std::round(size.x * s / 2), 2 * std::round(size.y * s / 2)};
    return {snapped.x, snapped.y, sizePx.x / s, sizePx.y / s};
}

Vec3 ParentScale(const Node& node) {
    Object* parent = node.object()->parent();
    return parent ? parent->node().lossyScale() : Vec3::One();
}

} // namespace

bool FirstRunTutorial::Aim(GameRoot& root) {
    if (!TileStep || !BarArea || !AimTile(root)) {
        return false;
    }
    GameBoard* board = root.board.get();
    Object* slots = board ? board->slotTrans.get() : nullptr;
    Object* bar = slots ? slots->parent() : nullptr;
    if (!bar) {
        return false;
    }
    // The area keeps its authored margin around the bar.
    Node& area = *BarArea;
    const Vec2 margin = area.size() - bar->node().size();
    const Rect barRect = bar->node().WorldRect();
    const Vec3 scale = ParentScale(area);
    const Rect spot =
        SnapToPixels(barRect.Center(), {barRect.w + margin.x * scale.x, barRect.h + margin.y * scale.y});
    area.SetPosition({spot.x, spot.y, area.position().z});
    area.SetSize({spot.w / scale.x, spot.h / scale.y});
    return true;
}

bool FirstRunTutorial::AimTile(GameRoot& root) {
    std::vector<Tile*> free;
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const Ref<Tile>& ref : root.InBoardTiles) {
        Tile* t = ref.get();
        if (!t || t->IsInSlot || !t->object()->activeInHierarchy()) {
            continue;
        }
        const Vec3 p = t->node().position();
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        if (t->isFree()) {
            free.push_back(t);
        }
    }
    // The free tile nearest the middle of the board, on the highest floor that has one.
    const Vec2 middle{(minX + maxX) * 0.5f, (minY + maxY) * 0.5f};
    Tile* best = nullptr;
    float bestDistance = 0;
    for (Tile* t : free) {
        const Vec3 p = t->node().position();
        const float d = std::hypot(p.x - middle.x, p.y - middle.y);
        if (!best || t->TileInfo.floor > best->TileInfo.floor ||
            (t->TileInfo.floor == best->TileInfo.floor && d < bestDistance)) {
            best = t;
            bestDistance = d;
        }
    }
    if (!best) {
        return false;
    }
    TutorialEntityClickWait& step = *TileStep;
    step.target = best->object();
    m_tile = best->object();
    // The step sizes its highlight from the tile's own rectangle; the board may be drawn
    // scaled, so the padding makes up the difference, and the offset puts the edges on pixels.
    const Node& tileNode = best->node();
    const Rect tileRect = tileNode.WorldRect();
    const Vec3 maskScale = step.maskTrans ? ParentScale(*step.maskTrans) : Vec3::One();
    const Rect spot = SnapToPixels(tileRect.Center(), {tileRect.w + tilePadding.x * maskScale.x,
                                                       tileRect.h + tilePadding.y * maskScale.y});
    const Vec2 local = tileNode.size();
    step.paddingSize = {spot.w / maskScale.x - local.x, spot.h / maskScale.y - local.y};
    step.paddingPosition = {(spot.x - tileRect.Center().x) / maskScale.x,
                            (spot.y - tileRect.Center().y) / maskScale.y, 0};
    return true;
}

void FirstRunTutorial::Update(float) {
    // While the tile step waits, its tile may leave the board (a stage laid out again from
    // the pause popup hands the same tile objects out anew): point at a free tile again.
    TutorialEntityClickWait* step = TileStep.get();
    if (!step || step->Complete() || !step->object()->activeInHierarchy()) {
        return;
    }
    Object* tileObj = m_tile.get();
    Tile* tile = tileObj ? tileObj->GetComponent<Tile>() : nullptr;
    GameRoot* root = GameRoot::Instance();
    const bool onBoard =
        tile && tileObj->activeInHierarchy() && !tile->IsInSlot && tile->isFree() &&
        root->GetTile(tile->TileInfo.pos_x, tile->TileInfo.pos_y, tile->TileInfo.floor) == tile;
    if (!onBoard && AimTile(*root)) {
        step->StartEntity();
    }
}

// ---- FirstRunDoneStep ---------------------------------------------------------------------

void FirstRunDoneStep::StartEntity() {
    TutorialEntity::StartEntity();
    FirstRun::MarkDone();
    Done();
}

// ---- PointerBob ---------------------------------------------------------------------------

void PointerBob::Deserialize(const Fields& f) {
    f.Get("amplitude", amplitude);
    f.Get("period", period);
}

void PointerBob::Awake() {
    m_base = node().anchoredPosition();
}

void PointerBob::AdvanceAnimation(float dt) {
    if (period <= 0) {
        return;
    }
    m_phase = std::fmod(m_phase + dt / period, 1.0f);
    const float lift = amplitude * 0.5f * (1 - std::cos(m_phase * 2 * std::numbers::pi_v<float>));
    node().SetAnchoredPosition({m_base.x, m_base.y + lift});
}
