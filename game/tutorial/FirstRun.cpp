#include "game/tutorial/FirstRun.h"

#include "framework/sound/SoundPlayer.h"
#include "game/core/GameBoard.h"
#include "game/core/Tile.h"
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

void MaybeStartTutorial(GameActions& game) {
    // The tutorial belongs to stage 1 of a new install; a run started elsewhere (a chosen
    // stage) leaves it for later rather than marking it seen.
    if (!game.UiRoot() || !game.Hud() || game.Stage() != 1 || FirstRun::IsDone()) {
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
        obj = Instantiate(prefab, game.UiRoot(), engine.assets());
    } catch (const TemplateError& e) {
        Log::Error(std::string("the tutorial cannot be shown: ") + e.what());
        return;
    }
    auto* map = obj->GetComponent<TutorialMap>();
    auto* firstRun = obj->GetComponent<FirstRunTutorial>();
    if (firstRun) {
        firstRun->AttachGame(game);
    }
    if (!map || !firstRun || !firstRun->Aim()) {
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
    auto add = [this](Object* step, Node* highlight, Object* pointer) {
        Object* box = step ? step->Find("Bubble") : nullptr;
        if (box) {
            m_bubbles.push_back({&box->node(), box->node().anchoredPosition(), highlight, pointer});
        }
    };
    for (int k = 0; k < 3; ++k) {
        if (TutorialEntityClickWait* step = Step(k)) {
            add(step->object(), step->maskTrans.get(), step->clickobj.get());
        }
    }
    for (Node* area : {BarArea.get(), BoosterArea.get()}) {
        if (area) {
            add(area->object()->parent(), area, area->object()->Find("Hand"));
        }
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

bool FirstRunTutorial::Aim() {
    if (!TileStep || !BarArea) {
        return false;
    }
    m_icon = 0;
    for (int k = 0; k < 3; ++k) {
        if (Step(k) && !AimTile(k)) {
            return false;
        }
    }
    GameBoard* board = game().Hud();
    Object* slots = board ? board->slotTrans.get() : nullptr;
    Object* bar = slots ? slots->parent() : nullptr;
    if (!bar) {
        return false;
    }
    PlaceArea(*BarArea, bar->node().WorldRect(), bar->node().size());
    if (Node* boosters = BoosterArea.get()) {
        // The row of booster buttons with their labels, as it stands now.
        std::optional<Rect> row;
        for (Button* b : board->BoosterButtons()) {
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

bool FirstRunTutorial::AimTile(int k) {
    TutorialEntityClickWait* stepPtr = Step(k);
    if (!stepPtr) {
        return false;
    }
    std::vector<Tile*> free;
    std::map<int, int> freeOfIcon;
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const Ref<Tile>& ref : game().BoardTiles()) {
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
    // It belongs to stage 1: another stage laid out under it (a script's or a test's deal)
    // ends it for now, left for a later stage 1 rather than marked seen.
    if (HasGame() && game().Stage() != 1) {
        Destroy(object());
        return;
    }
    // While a tile step waits, its tile may leave the board (a stage laid out again from the
    // pause popup hands the same tile objects out anew): point at a free tile again.
    for (int k = 0; k < 3; ++k) {
        TutorialEntityClickWait* step = Step(k);
        if (!step || step->Complete() || !step->object()->activeInHierarchy()) {
            continue;
        }
        Object* tileObj = m_tile[k].get();
        Tile* tile = tileObj ? tileObj->GetComponent<Tile>() : nullptr;
        const bool onBoard =
            tile && tileObj->activeInHierarchy() && !tile->IsInSlot && tile->isFree() &&
            game().GetTile(tile->TileInfo.pos_x, tile->TileInfo.pos_y, tile->TileInfo.floor) == tile;
        if (!onBoard && AimTile(k)) {
            step->StartEntity();
        }
    }
}

// ---- Message boxes ------------------------------------------------------------------------

namespace {

// A highlight's rectangle with the frame drawn around it.
Rect WithFrame(const Node& highlight) {
    Rect r = highlight.WorldRect();
    for (size_t i = 0; i < highlight.object()->childCount(); ++i) {
        const Object* child = highlight.object()->child(i);
        if (child->name().rfind("Frame", 0) == 0 && child->activeSelf()) {
            r = Union(r, child->node().WorldRect());
        }
    }
    return r;
}

float OverlapArea(Rect a, Rect b) {
    const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// The bottom edge for `box` (a world rectangle) nearest its own that leaves every rectangle of
// `clear` at least `gap` away and keeps it within `screen`; the least covering one when none
// does. Only heights change: the boxes span the screen's width.
float BestBottom(Rect box, const std::vector<Rect>& clear, Rect screen, float gap) {
    std::vector<float> bottoms{box.y};
    for (const Rect& r : clear) {
        bottoms.push_back(r.y + r.h + gap);
        bottoms.push_back(r.y - gap - box.h);
    }
    float best = box.y, bestCover = -1, bestDistance = 0;
    for (float bottom : bottoms) {
        if (bottom < screen.y || bottom + box.h > screen.y + screen.h) {
            continue;
        }
        const Rect at{box.x, bottom, box.w, box.h};
        float cover = 0;
        for (const Rect& r : clear) {
            // A hair under the gap, so that a place found from one edge keeps to it exactly.
            const float g = gap * 0.99f;
            cover += OverlapArea(at, {r.x - g, r.y - g, r.w + 2 * g, r.h + 2 * g});
        }
        const float distance = std::abs(bottom - box.y);
        if (bestCover < 0 || cover < bestCover || (cover == bestCover && distance < bestDistance)) {
            best = bottom;
            bestCover = cover;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

void FirstRunTutorial::ApplyLayout() {
    GameBoard* board = HasGame() ? game().Hud() : nullptr;
    if (!board) {
        return;
    }
    // Always in view: the board's header, the skip control and the bar.
    std::vector<Rect> always;
    for (Object* o :
         {board->StageText ? board->StageText->object() : nullptr,
          board->ScoreText ? board->ScoreText->object()->parent() : nullptr,
          board->PuaseBtn ? board->PuaseBtn->object() : nullptr, SkipBtn ? SkipBtn->object() : nullptr,
          board->slotTrans ? board->slotTrans->parent() : nullptr}) {
        if (o && o->activeInHierarchy()) {
            always.push_back(o->node().WorldRect());
        }
    }
    const Rect screen = node().WorldRect();
    for (const Bubble& b : m_bubbles) {
        Node* box = b.box.get();
        if (!box || !box->object()->activeInHierarchy()) {
            continue;
        }
        std::vector<Rect> clear = always;
        if (const Node* h = b.highlight.get(); h && h->object()->activeInHierarchy()) {
            clear.push_back(WithFrame(*h));
        }
        if (const Object* p = b.pointer.get(); p && p->activeInHierarchy()) {
            const auto* bob = p->GetComponent<PointerBob>();
            clear.push_back(bob ? bob->Reach() : p->node().WorldRect());
        }
        // Where the box was authored, in the world.
        const Vec3 scale = ParentScale(*box);
        Rect authored = box->WorldRect();
        authored.x += (b.authored.x - box->anchoredPosition().x) * scale.x;
        authored.y += (b.authored.y - box->anchoredPosition().y) * scale.y;
        const float bottom = BestBottom(authored, clear, screen, kBubbleGap * scale.y);
        box->SetAnchoredPosition({b.authored.x, b.authored.y + (bottom - authored.y) / scale.y});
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

Rect PointerBob::Reach() const {
    const Vec3 scale = ParentScale(node());
    Rect r = node().WorldRect();
    r.y += (m_base.y - node().anchoredPosition().y) * scale.y;
    r.h += std::max(0.0f, amplitude) * scale.y;
    return r;
}

void PointerBob::AdvanceAnimation(float dt) {
    if (period <= 0) {
        return;
    }
    m_phase = std::fmod(m_phase + dt / period, 1.0f);
    const float lift = amplitude * 0.5f * (1 - std::cos(m_phase * 2 * std::numbers::pi_v<float>));
    node().SetAnchoredPosition({m_base.x, m_base.y + lift});
}
