#include "game/tutorial/FirstRun.h"

#include "framework/sound/SoundPlayer.h"
#include "game/core/GameBoard.h"
#include "game/core/GameRoot.h"
#include "game/tutorial/TutorialMap.h"
#include "platform/assets/AssetLoader.h"
#include "platform/loop/Engine.h"
#include "platform/services/Log.h"
#include "platform/settings/Settings.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>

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
    f.Get("TileStep2", TileStep2);
    f.Get("TileStep3", TileStep3);
    f.Get("BarArea", BarArea);
    f.Get("BoosterArea", BoosterArea);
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

TutorialEntityClickWait* FirstRunTutorial::Step(int k) const {
    return k == 0 ? TileStep.get() : k == 1 ? TileStep2.get() : TileStep3.get();
}

namespace {

// Moves and sizes `area` over the world rectangle `spot`, keeping its authored margin around
// `content` (the authored size of what it frames).
void PlaceArea(Node& area, Rect spot, Vec2 content) {
    const Vec2 margin = area.size() - content;
    const Vec3 scale = ParentScale(area);
    const Rect snapped =
        SnapToPixels(spot.Center(), {spot.w + margin.x * scale.x, spot.h + margin.y * scale.y});
    area.SetPosition({snapped.x, snapped.y, area.position().z});
    area.SetSize({snapped.w / scale.x, snapped.h / scale.y});
}

Rect Union(Rect a, Rect b) {
    const float left = std::min(a.x, b.x), bottom = std::min(a.y, b.y);
    return {left, bottom, std::max(a.x + a.w, b.x + b.w) - left, std::max(a.y + a.h, b.y + b.h) - bottom};
}

} // namespace

bool FirstRunTutorial::Aim(GameRoot& root) {
    if (!TileStep || !BarArea) {
        return false;
    }
    m_icon = 0;
    for (int k = 0; k < 3; ++k) {
        if (Step(k) && !AimTile(root, k)) {
            return false;
        }
    }
    GameBoard* board = root.board.get();
    Object* slots = board ? board->slotTrans.get() : nullptr;
    Object* bar = slots ? slots->parent() : nullptr;
    if (!bar) {
        return false;
    }
    PlaceArea(*BarArea, bar->node().WorldRect(), bar->node().size());
    if (Node* boosters = BoosterArea.get()) {
        // The row of booster buttons with their labels, as it stands now.
        std::optional<Rect> row;
        for (Button* b :
             {board->UndoBtn.get(), board->HintBtn.get(), board->MixBtn.get(), board->AddSlotBtn.get()}) {
            if (!b || !b->object()->activeSelf()) {
                continue;
            }
            Rect r = b->node().WorldRect();
            if (Object* label = b->object()->Find("Label")) {
                r = Union(r, label->node().WorldRect());
            }
            row = row ? Union(*row, r) : r;
        }
        if (row) {
            // The authored area is 12 units wider and taller than what it frames, as the bar's.
            PlaceArea(*boosters, *row, {boosters->size().x - 12, boosters->size().y - 12});
        }
    }
    return true;
}

bool FirstRunTutorial::AimTile(GameRoot& root, int k) {
    TutorialEntityClickWait* stepPtr = Step(k);
    if (!stepPtr) {
        return false;
    }
    std::vector<Tile*> free;
    std::map<int, int> freeOfIcon;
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
            ++freeOfIcon[t->TileInfo.tileIdx];
        }
    }
    // The other steps' tiles are kept for them.
    auto taken = [&](Tile* t) {
        for (int j = 0; j < 3; ++j) {
            if (j != k && m_tile[j].get() == t->object()) {
                return true;
            }
        }
        return false;
    };
    if (m_icon == 0) {
        // The icon with the most free tiles: a whole match when there is one.
        for (const auto& [icon, count] : freeOfIcon) {
            if (m_icon == 0 || count > freeOfIcon[m_icon]) {
                m_icon = icon;
            }
        }
    }
    // A free tile of the icon nearest the middle of the board, on the highest floor that has
    // one; any free tile when none of the icon is left.
    const Vec2 middle{(minX + maxX) * 0.5f, (minY + maxY) * 0.5f};
    Tile* chosen = nullptr;
    float bestDistance = 0;
    for (bool anyIcon : {false, true}) {
        for (Tile* t : free) {
            if (taken(t) || (!anyIcon && t->TileInfo.tileIdx != m_icon)) {
                continue;
            }
            const Vec3 p = t->node().position();
            const float d = std::hypot(p.x - middle.x, p.y - middle.y);
            if (!chosen || t->TileInfo.floor > chosen->TileInfo.floor ||
                (t->TileInfo.floor == chosen->TileInfo.floor && d < bestDistance)) {
                chosen = t;
                bestDistance = d;
            }
        }
        if (chosen) {
            break;
        }
    }
    if (!chosen) {
        return false;
    }
    TutorialEntityClickWait& step = *stepPtr;
    step.target = chosen->object();
    m_tile[k] = chosen->object();
    // The step sizes its highlight from the tile's own rectangle; the board may be drawn
    // scaled, so the padding makes up the difference, and the offset puts the edges on pixels.
    const Node& tileNode = chosen->node();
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
    // While a tile step waits, its tile may leave the board (a stage laid out again from the
    // pause popup hands the same tile objects out anew): point at a free tile again.
    GameRoot* root = GameRoot::Instance();
    for (int k = 0; k < 3; ++k) {
        TutorialEntityClickWait* step = Step(k);
        if (!step || step->Complete() || !step->object()->activeInHierarchy()) {
            continue;
        }
        Object* tileObj = m_tile[k].get();
        Tile* tile = tileObj ? tileObj->GetComponent<Tile>() : nullptr;
        const bool onBoard =
            tile && tileObj->activeInHierarchy() && !tile->IsInSlot && tile->isFree() &&
            root->GetTile(tile->TileInfo.pos_x, tile->TileInfo.pos_y, tile->TileInfo.floor) == tile;
        if (!onBoard && AimTile(*root, k)) {
            step->StartEntity();
        }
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
