#include "game/core/GameBoard.h"

#include "game/core/Boosters.h"

#include "framework/sound/SoundPlayer.h"
#include "framework/tables/Tables.h"
#include "framework/ui/UIBase.h"
#include "game/components/LocalizeString.h"
#include "game/core/Accessibility.h"
#include "game/core/BoardFx.h"
#include "game/core/Tile.h"
#include "game/rules/BoardFit.h"
#include "game/rules/BoardGeometry.h"
#include "game/services/PluginManager.h"
#include "platform/assets/Template.h"
#include "platform/loop/Engine.h"
#include "platform/scene/Scene.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace platform;
using Vornhale::Config;

namespace {
void PlayButtonSound() {
    if (auto* sound = Vornhale::SoundPlayer::Instance()) {
        sound->PlaySound("btn");
    }
}
} // namespace

void GameBoard::Deserialize(const Fields& f) {
    f.Get("UndoBtn", UndoBtn);
    f.Get("HintBtn", HintBtn);
    f.Get("MixBtn", MixBtn);
    f.Get("AddSlotBtn", AddSlotBtn);
    f.Get("UndoCnt", UndoCnt);
    f.Get("HintCnt", HintCnt);
    f.Get("MixCnt", MixCnt);
    f.Get("UndoPlus", UndoPlus);
    f.Get("HintPlus", HintPlus);
    f.Get("MixPlus", MixPlus);
    f.Get("PuaseBtn", PuaseBtn);
    f.Get("ScoreText", ScoreText);
    f.Get("tileTrans", tileTrans);
    f.Get("slotTrans", slotTrans);
    f.Get("poolTrans", poolTrans);
    f.Get("particleTrans", particleTrans);
    f.Get("StageText", StageText);
    f.Get("ExtraWell", ExtraWell);
    bool complete =
        AddSlotBtn && PuaseBtn && ScoreText && tileTrans && slotTrans && poolTrans && particleTrans;
    for (const Booster& b : AllBoosters()) {
        complete = complete && this->*b.button && this->*b.counter && this->*b.plus;
    }
    if (!complete) {
        f.Fail("GameBoard", "every button, label and node of the board view must be assigned");
    }
}

void GameBoard::Awake() {
    for (const Booster& b : AllBoosters()) {
        const ItemType type = b.type;
        (this->*b.button)->AddListener([this, type] { OnClickBooster(type); });
    }
    PuaseBtn->AddListener([this] { OnClickPause(); });
    AddSlotBtn->AddListener([this] { OnClickAddSlot(); });
    // Drawn over the board and the bar (the last child), and over the tutorial's dim layer
    // (a page), under popups.
    Scene& scene = *object()->scene();
    Object* fx = scene.CreateObject("Fx", object());
    m_fx = fx;
    auto* fxCanvas = fx->AddComponent<Canvas>();
    fxCanvas->overrideSorting = true;
    fxCanvas->sortingLayerName = "Page";
    fxCanvas->sortingOrder = 1;
    Object* combo = scene.CreateObject("Combo", fx);
    combo->node().SetSize({420, 56});
    combo->node().SetAnchoredPosition({0, 488});
    auto* label = combo->AddComponent<Text>();
    label->fontSize = 40;
    label->color = {1.0f, 0.85f, 0.3f, 1};
    label->outline = 3;
    label->outlineColor = {0.45f, 0.25f, 0.08f, 1};
    label->richText = false;
    combo->SetActive(false);
    m_combo = label;
    // A faded booster tells that it would do nothing now; it stays tappable as before.
    for (Button* button : BoosterButtons()) {
        if (button && !button->GetComponent<CanvasGroup>()) {
            button->object()->AddComponent<CanvasGroup>();
        }
    }
    // The HUD in the order a column of it stands, top first.
    for (Object* o : {StageText ? StageText->object() : nullptr, ScoreText->object()->parent(),
                      PuaseBtn->object(), combo}) {
        if (o) {
            m_hud.push_back({o, o->node().anchoredPosition(), o->node().size()});
        }
    }
    Object* bar =
        slotTrans->parent() && slotTrans->parent() != object() ? slotTrans->parent() : slotTrans.get();
    m_bar = {bar, bar->node().anchoredPosition(), bar->node().size()};
    m_boosterY = UndoBtn->node().anchoredPosition().y;
    if (Engine* engine = Engine::Current()) {
        LayOut(engine->screen(), m_extent);
    }
}

void GameBoard::Start() {
    for (const Booster& b : AllBoosters()) {
        DrawBooster(b.type);
    }
    game().ShownScore().Subscribe(object(), [this](int score) { UpdateScore(score); });
}

std::string GameBoard::StageLabel(int stage) {
    std::string word = "STAGE";
    if (auto* tables = Vornhale::Tables::Instance()) {
        if (std::string w =
                Vornhale::LocalizeExtention::GetString(tables->GetTable<Vornhale::Localize>(), "hud_stage");
            !w.empty()) {
            word = std::move(w);
        }
    }
    return fmt::format("{} {}", word, stage);
}

std::string GameBoard::TitleLabel(const GameActions& g) {
    const std::string date = g.DailyDate();
    if (date.empty()) {
        return StageLabel(g.Stage());
    }
    std::string word = "DAILY";
    if (auto* tables = Vornhale::Tables::Instance()) {
        if (std::string w =
                Vornhale::LocalizeExtention::GetString(tables->GetTable<Vornhale::Localize>(), "hud_daily");
            !w.empty()) {
            word = std::move(w);
        }
    }
    return fmt::format("{} {}", word, date);
}

void GameBoard::ShowStageBanner(int stage) {
    // The middle of the room the board is fitted into, in the board view's units.
    const Vec2 c = m_layout.centre;
    StageBanner::Show(m_fx.get(), node().TransformPoint({c.x, c.y, 0}),
                      HasGame() && !game().DailyDate().empty() ? TitleLabel(game()) : StageLabel(stage));
}

void GameBoard::Update(float dt) {
    GameActions& g = game();
    if (StageText) {
        const std::string label = TitleLabel(g);
        if (StageText->text != label) {
            StageText->text = label;
        }
    }
    if (ExtraWell) {
        ExtraWell->SetActive(g.MaxSlot() >= 8);
    }
    if (Engine* engine = Engine::Current(); engine && !(engine->screen() == m_laidOutFor)) {
        LayOut(engine->screen(), m_extent);
    }
    LayOutBarAndBoosters();
    DrawFeedback(dt);
    DrawPopupStack();
}

void GameBoard::DrawPopupStack() {
    GameActions& g = game();
    Object* ui = g.UiRoot();
    if (!ui) {
        return;
    }
    std::vector<Vornhale::UIBase*> open;
    for (const std::string& name : g.OpenPopups()) {
        for (size_t i = 0; i < ui->childCount(); ++i) {
            auto* popup = ui->child(i)->GetComponent<Vornhale::UIBase>();
            if (popup && popup->object()->activeSelf() && name == popup->TypeName()) {
                open.push_back(popup);
                break;
            }
        }
    }
    for (size_t i = 0; i < open.size(); ++i) {
        Vornhale::UIBase* popup = open[i];
        if (Object* dim = popup->object()->Find("Dim")) {
            if (auto* image = dim->GetComponent<Image>()) {
                // The authored tint is kept in the alpha of the first showing.
                auto [it, added] = m_dimAlpha.try_emplace(popup->TypeName(), image->color.a);
                image->color.a = i == 0 ? it->second : 0.0f;
            }
        }
        if (Button* close = popup->closeBtn.get()) {
            const bool top = i + 1 == open.size();
            if (close->object()->activeSelf() != top) {
                close->object()->SetActive(top);
            }
        }
    }
}

void GameBoard::DrawBarWarning(float dt) {
    const rules::BoardModel& m = game().Rules();
    const bool warn = m.Playing() && static_cast<int>(m.Bar().size()) == m.Slots() - 1;
    if (warn && !m_barWarned) {
        // Heard once each time the bar gets there.
        if (auto* sound = Vornhale::SoundPlayer::Instance()) {
            sound->PlaySound("warning");
        }
        m_barWarnAge = 0;
    }
    m_barWarned = warn;
    Object* bar = slotTrans ? slotTrans->parent() : nullptr;
    Image* image = bar ? bar->GetComponent<Image>() : nullptr;
    if (!image) {
        return;
    }
    if (!m_barColor) {
        m_barColor = image->color;
    }
    Color c = *m_barColor;
    if (warn) {
        // A few red pulses, then a steady red tint while the bar stays one short of full.
        m_barWarnAge += dt;
        if (!Accessibility::Pulses()) {
            m_barWarnAge = kBarWarnPulses * kBarWarnPulse; // straight to the steady tint
        }
        const float pulse = m_barWarnAge < kBarWarnPulses * kBarWarnPulse
                                ? 0.5f - 0.5f * std::cos(6.2831853f * m_barWarnAge / kBarWarnPulse)
                                : 0.5f;
        if (m_barWarnAge < kBarWarnPulses * kBarWarnPulse) {
            Engine::Current()->KeepAwake();
        }
        const float red = 0.35f + 0.45f * pulse;
        c = {c.r + (1.0f - c.r) * red, c.g * (1 - red), c.b * (1 - red), c.a};
    }
    if (image->color.r != c.r || image->color.g != c.g || image->color.b != c.b) {
        image->color = c;
    }
}

void GameBoard::DrawFeedback(float dt) {
    GameActions& g = game();
    DrawBarWarning(dt);
    if (m_dropInLeft > 0) {
        m_dropInLeft -= dt;
        if (m_dropInLeft <= 0) {
            m_dropInLeft = 0;
            g.RefreshClickAble();
        }
    }
    if (Text* label = m_combo.get()) {
        // Shown from the second match in a row while the window for the next one runs.
        const bool on = g.StageShowing() && g.Rules().Combo() >= 2 && g.Rules().ComboTimer() > 0;
        if (on) {
            const std::string format = LocalizedText("combo", "Combo x{0}");
            std::string text;
            try {
                text = fmt::format(fmt::runtime(format), g.Rules().Combo());
            } catch (const fmt::format_error&) {
                text = fmt::format("Combo x{0}", g.Rules().Combo());
            }
            if (label->text != text) {
                label->text = text;
            }
            // Fades over the last second of the window.
            label->color.a = std::clamp(g.Rules().ComboTimer(), 0.25f, 1.0f);
        }
        if (label->object()->activeSelf() != on) {
            label->object()->SetActive(on);
        }
    }
    static_assert(std::tuple_size_v<std::decay_t<decltype(AllBoosters())>> + 1 ==
                  std::tuple_size_v<decltype(m_buttonGroups)>);
    size_t k = 0;
    for (const Booster& b : AllBoosters()) {
        if (auto* group = GroupOf(this->*b.button, m_buttonGroups[k++])) {
            group->alpha = b.canUse(g.Rules()) ? 1.0f : 0.45f;
        }
    }
    // The extra slot fades with the others once the stage has ended (it takes no press then).
    if (auto* group = GroupOf(AddSlotBtn, m_buttonGroups[k])) {
        group->alpha = g.Rules().Playing() ? 1.0f : 0.45f;
    }
}

CanvasGroup* GameBoard::GroupOf(const Ref<Button>& button, GroupOfButton& cache) {
    if (!(cache.button == button) || !cache.group) {
        cache.button = button;
        cache.group = button ? button->GetComponent<CanvasGroup>() : nullptr;
    }
    return cache.group.get();
}

bool GameBoard::CanUse(ItemType type) const {
    const Booster* b = FindBooster(type);
    return b && b->canUse(game().Rules());
}

std::vector<Button*> GameBoard::BoosterButtons() const {
    std::vector<Button*> buttons;
    for (const Booster& b : AllBoosters()) {
        buttons.push_back((this->*b.button).get());
    }
    buttons.push_back(AddSlotBtn.get());
    return buttons;
}

void GameBoard::PlayDropIn() {
    GameActions& g = game();
    int floors = 1;
    for (const Ref<Tile>& t : g.BoardTiles()) {
        if (Tile* tile = t.get()) {
            floors = std::max(floors, tile->TileInfo.floor);
        }
    }
    // The first floor lands first; the last one lands as the drop-in ends.
    const float dropIn = Accessibility::Seconds(Accessibility::Motion::DropIn);
    const float drop = Accessibility::Seconds(Accessibility::Motion::TileDrop);
    const float step = floors > 1 ? (dropIn - drop) / static_cast<float>(floors - 1) : 0;
    for (const Ref<Tile>& t : g.BoardTiles()) {
        if (Tile* tile = t.get()) {
            tile->PlayDrop(step * static_cast<float>(tile->TileInfo.floor - 1), drop);
        }
    }
    m_dropInLeft = floors > 1 ? dropIn : drop;
    g.RefreshClickAble();
}

void GameBoard::EndDropIn() {
    GameActions& g = game();
    for (const Ref<Tile>& t : g.BoardTiles()) {
        if (Tile* tile = t.get()) {
            tile->StopLook();
        }
    }
    m_dropInLeft = 0;
    g.RefreshClickAble();
}

void GameBoard::ShowMatchPoints(Object* at, int points) {
    if (!at) {
        return;
    }
    const Vec3 p = at->node().position();
    FloatingText::Spawn(m_fx.get(), {p.x, p.y + 40, 0}, fmt::format("+{0}", points));
}

void GameBoard::PlayShuffle() {
    GameActions& g = game();
    for (const Ref<Tile>& t : g.BoardTiles()) {
        if (Tile* tile = t.get()) {
            tile->PlayFlip(Accessibility::Seconds(Accessibility::Motion::Flip));
        }
    }
    if (auto* sound = Vornhale::SoundPlayer::Instance()) {
        sound->PlaySound("shuffle");
    }
}

Vec3 GameBoard::TileAreaPosition(const StageData& stage, float scale) {
    return TileAreaPosition(stage, scale, {0, static_cast<float>(Config::BOARD_Y)});
}

Vec3 GameBoard::TileAreaPosition(const StageData& stage, float scale, Vec2 centre) {
    if (stage.tiles.empty()) {
        return {centre.x, centre.y, 0};
    }
    // The board's y runs down, the scene's up.
    const rules::Box box = rules::BoundsOf(stage.tiles, stage.even_interval_y);
    const float cx = static_cast<float>(box.left + box.right) * 0.5f;
    const float cy = -static_cast<float>(box.top + box.bottom) * 0.5f;
    return {centre.x - cx * scale, centre.y - cy * scale, 0};
}

// ---- Layout -------------------------------------------------------------------------------

namespace {
// Wider than tall: the HUD column, the booster column, the room kept around the board and
// the bar, the gap between the HUD's parts, the distance between booster buttons.
constexpr float kHudColumn = 300;
constexpr float kBoosterColumn = 200;
constexpr float kMargin = 24;
constexpr float kHudGap = 20;
constexpr float kBoosterSpacingDown = 190;
// Three spacings and a button with its badge and label.
constexpr float kBoosterColumnHeight = 3 * kBoosterSpacingDown + 168 + 2 * kMargin;
// The sizes tried for the columns' controls, largest first, and the share of the board's
// size they may cost.
constexpr float kControlScales[] = {1.5f, 1.25f};
constexpr float kBoardKept = 0.95f;
// Upright: the authored distance between booster buttons, the share of the width the board
// may take and its height on the design screen (the board's room there is 684 x 640).
constexpr float kBoosterSpacing = 170;
constexpr float kBoardWidthShare = 0.95f;
constexpr float kBoardHeightShare = 0.5f;

void Place(Object* o, Vec2 p) {
    if (o && o->node().anchoredPosition() != p) {
        o->node().SetAnchoredPosition(p);
    }
}

void Resize(Object* o, float scale) {
    if (o && o->node().localScale() != Vec3::Uniform(scale)) {
        o->node().SetLocalScale(Vec3::Uniform(scale));
    }
}
} // namespace

GameBoard::Layout GameBoard::LayOut(const Screen& screen, rules::Extent board) {
    m_extent = board;
    m_laidOutFor = screen;
    m_layout = LayoutFor(screen, board);
    ApplyLayout();
    return m_layout;
}

GameBoard::Layout GameBoard::LayoutFor(const Screen& screen, rules::Extent board) const {
    const Rect safe = screen.SafeArea();
    const float top = safe.y + safe.h, bottom = safe.y;
    const float half = kCanvasHeight * 0.5f;

    Layout upright;
    {
        const float cx = safe.x + safe.w * 0.5f;
        const float shiftTop = top - half, shiftBottom = bottom + half;
        upright.hudShift = {cx, shiftTop};
        upright.room = {safe.w * kBoardWidthShare,
                        kCanvasHeight * kBoardHeightShare + shiftTop - shiftBottom};
        upright.centre = {cx, static_cast<float>(Config::BOARD_Y) + (shiftTop + shiftBottom) * 0.5f};
        upright.bar = {cx + m_bar.position.x, m_bar.position.y + shiftBottom};
        upright.boosters = {cx, m_boosterY + shiftBottom};
        upright.boosterStep = {kBoosterSpacing, 0};
    }
    if (!screen.Landscape()) {
        return upright;
    }

    const Vec2 bar = m_bar.size;
    // Tiles no larger than on the same screen held upright.
    const Screen upright90{screen.height, screen.width};
    const float maxScale = upright90.CanvasScale() / screen.CanvasScale();
    const auto scaleOf = [&](const Layout& l) {
        return rules::FitScale(board, l.room.x, l.room.y, l.maxScale);
    };
    // The columns with their controls drawn `u` times their authored size.
    const auto wideAt = [&](float u) -> std::optional<Layout> {
        const float left = safe.x + kHudColumn * u, right = safe.x + safe.w - kBoosterColumn * u;
        const float middle = right - left;
        Layout wide;
        wide.landscape = true;
        wide.controlScale = u;
        wide.maxScale = maxScale;
        wide.hudColumn = {safe.x + kHudColumn * u * 0.5f, top};
        wide.boosters = {safe.x + safe.w - kBoosterColumn * u * 0.5f, (top + bottom) * 0.5f};
        wide.boosterStep = {0, -kBoosterSpacingDown * u};
        if (kBoosterColumnHeight * u > safe.h) {
            return std::nullopt;
        }

        Layout under = wide;
        under.room = {middle - 2 * kMargin, safe.h - 3 * kMargin - bar.y};
        under.centre = {(left + right) * 0.5f, bottom + 2 * kMargin + bar.y + under.room.y * 0.5f};
        under.bar = {under.centre.x, bottom + kMargin + bar.y * 0.5f};

        Layout beside = wide;
        beside.barBeside = true;
        beside.room = {middle - 3 * kMargin - bar.x, safe.h - 2 * kMargin};
        beside.centre = {left + kMargin + beside.room.x * 0.5f, (top + bottom) * 0.5f};
        beside.bar = {right - kMargin - bar.x * 0.5f, beside.centre.y};

        const auto fits = [&](const Layout& l, float barWidth) {
            return l.room.x > 0 && l.room.y > 0 && middle >= barWidth + 2 * kMargin;
        };
        const bool underFits = fits(under, bar.x), besideFits = fits(beside, 0);
        if (underFits && (!besideFits || scaleOf(under) >= scaleOf(beside))) {
            return under;
        }
        if (besideFits) {
            return beside;
        }
        return std::nullopt;
    };
    if (const std::optional<Layout> plain = wideAt(1)) {
        // Larger controls where the board keeps nearly all its size with them, never larger
        // than upright.
        for (float u : kControlScales) {
            if (u <= maxScale) {
                if (const std::optional<Layout> large = wideAt(u);
                    large && scaleOf(*large) >= kBoardKept * scaleOf(*plain)) {
                    return *large;
                }
            }
        }
        return *plain;
    }
    // Too narrow a screen for the columns: the upright design, centred.
    return upright;
}

void GameBoard::ApplyLayout() {
    const Layout& l = m_layout;
    float y = l.hudColumn.y - kHudGap * l.controlScale;
    for (const Authored& a : m_hud) {
        Object* o = a.object.get();
        if (!o) {
            continue;
        }
        Vec2 size = a.size;
        const float u = l.controlScale;
        if (l.landscape) {
            size.x = std::min(size.x, kHudColumn - kHudGap);
            y -= size.y * u * 0.5f;
            Place(o, {l.hudColumn.x, y});
            y -= size.y * u * 0.5f + kHudGap * u;
        } else {
            Place(o, a.position + l.hudShift);
        }
        if (o->node().size() != size) {
            o->node().SetSize(size);
        }
        Resize(o, u);
    }
    Place(m_bar.object.get(), l.bar);
}

void GameBoard::LayOutBarAndBoosters() {
    const int slots = std::clamp(game().GetSetting(Config::MAX_SLOT_KEY, Config::MAX_SLOT_CNT),
                                 Config::MAX_SLOT_CNT, Config::MAX_SLOT_CNT + 1);
    // Left-aligned rows exactly as wide as their cells: centred by their own pivot.
    for (Object* row : {slotTrans.get(), ExtraWell ? ExtraWell->parent() : nullptr}) {
        if (!row) {
            continue;
        }
        auto* layout = row->GetComponent<HorizontalLayout>();
        if (!layout || layout->cellWidth <= 0) {
            continue;
        }
        const float width = layout->cellWidth * static_cast<float>(slots);
        Node& n = row->node();
        if (n.size().x != width) {
            n.SetSize({width, n.size().y});
        }
    }
    // The booster buttons, evenly spaced and centred on the ones that show.
    std::vector<Object*> shown;
    for (Button* b : BoosterButtons()) {
        if (b) {
            Resize(b->object(), m_layout.controlScale);
        }
        if (b && b->object()->activeSelf()) {
            shown.push_back(b->object());
        }
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const float k = static_cast<float>(i) - static_cast<float>(shown.size() - 1) * 0.5f;
        Place(shown[i], m_layout.boosters + m_layout.boosterStep * k);
    }
}

void GameBoard::InitStage() {
    ScoreText->text = "0";
    // The eighth slot stays until a stage with a next one is cleared or another stage is
    // chosen (a replay or a relaunch keeps it): offered only while the bar has seven.
    AddSlotBtn->object()->SetActive(game().MaxSlot() <= Config::MAX_SLOT_CNT);
}

void GameBoard::UpdateScore(int score) {
    ScoreText->text = fmt::format("{}", score);
}

void GameBoard::DrawBooster(ItemType type) {
    const Booster* b = FindBooster(type);
    if (!b) {
        return;
    }
    const int count = game().ItemCount(b->settingKey);
    Text* label = (this->*b->counter).get();
    Object* plus = (this->*b->plus).get();
    Object* badge = label->object()->parent();
    plus->SetActive(count <= 0);
    badge->SetActive(count > 0);
    if (count > 0) {
        label->text = fmt::format("{0}", count);
    }
}

Object* GameBoard::GetBtnTrans(ItemType type) const {
    // A kind without a row (None) gives the first button, undo's.
    const Booster* b = FindBooster(type);
    return (this->*(b ? b : &AllBoosters().front())->button)->object();
}

void GameBoard::OnClickBooster(ItemType type) {
    GameActions& g = game();
    // From the move that ends the stage on, the HUD takes no press: only the end popup acts.
    if (!g.Rules().Playing()) {
        return;
    }
    PlayButtonSound();
    const Booster* b = FindBooster(type);
    if (!b) {
        return;
    }
    g.UseBooster(type);
    DrawBooster(type);
}

void GameBoard::OnClickAddSlot() {
    GameActions& g = game();
    // No offer for nothing: not once the stage has ended (a clear would take the slot back, a
    // fail has been decided), nor with the eighth slot already there. The offer says what the
    // ad gives before one is shown, as the other boosters' offers do.
    if (!g.Rules().Playing() || g.MaxSlot() > Config::MAX_SLOT_CNT) {
        return;
    }
    PlayButtonSound();
    g.ShowSlotOffer();
}

void GameBoard::OnClickPause() {
    if (!game().Rules().Playing()) {
        return;
    }
    PlayButtonSound();
    game().ShowStopPopup();
}
// The board view's handlers by the names it has always had, one row each.
void GameBoard::DrawUndo() {
    DrawBooster(ItemType::Undo);
}
void GameBoard::DrawHint() {
    DrawBooster(ItemType::Hint);
}
void GameBoard::DrawMix() {
    DrawBooster(ItemType::Shuffle);
}
void GameBoard::OnClickUndo() {
    OnClickBooster(ItemType::Undo);
}
void GameBoard::OnClickHint() {
    OnClickBooster(ItemType::Hint);
}
void GameBoard::OnClickMix() {
    OnClickBooster(ItemType::Shuffle);
}
