/*
 * Keeps one keyboard focus in step with the game and draws a ring round what Enter would press.
 * The focus is a board tile held by model id, a HUD button, or a button of the layer on top of the
 * board. A key enters through Press, which resolves the focus against the current state, acts on
 * it and resolves again; Update resolves each frame while the ring shows. Resolve replaces a
 * target that has gone, so the steps that move or press rely on it having run first. The geometry
 * is left to keyfocus, which gets centres with y running down.
 */
#include "game/core/KeyboardFocus.h"

#include "framework/ui/UIBase.h"
#include "game/core/GameBoard.h"
#include "game/core/Tile.h"
#include "game/screens/ItemStage.h"
#include "platform/loop/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/services/DesktopAdsSdk.h"
#include "platform/services/Services.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>

using namespace platform;
using keyfocus::Direction;
using keyfocus::Point;

namespace {

// One row for each accepted key name; several names may lead to the same key, as "enter" and
// "space" do.
struct KeyName {
    const char* name;
    KeyboardFocus::Key key;
};
constexpr KeyName kKeyNames[] = {
    {"left", KeyboardFocus::Key::Left},   {"right", KeyboardFocus::Key::Right},
    {"up", KeyboardFocus::Key::Up},       {"down", KeyboardFocus::Key::Down},
    {"enter", KeyboardFocus::Key::Enter}, {"space", KeyboardFocus::Key::Enter},
    {"tab", KeyboardFocus::Key::Tab},     {"shift-tab", KeyboardFocus::Key::BackTab},
};

// The ring: an amber band inside a dark one, so that it shows on the light board and on the
// dark dim layer alike; in canvas units.
constexpr float kRingGap = 4;
constexpr float kRingBand = 6;
constexpr float kRingEdge = 2;
constexpr Color kRingColour{1.0f, 0.7f, 0.0f, 1.0f};
constexpr Color kRingEdgeColour{0.1f, 0.08f, 0.05f, 0.9f};

// Can be null when the button has neither a target graphic nor a graphic of its own, so callers
// test the result or filter such buttons out beforehand.
Graphic* Face(Button& button) {
    return button.targetGraphic ? button.targetGraphic.get() : button.GetComponent<Graphic>();
}

// Takes null and answers false, which lets callers pass a reference's pointer without testing it.
bool Pressable(Button* b) {
    return b && b->isActiveAndEnabled() && b->object()->activeInHierarchy() && b->IsInteractable();
}

// The side strips stop short of the top and bottom ones by `band` at each end. Overlapping corners
// would be painted twice, and a translucent colour would show darker there.
void Frame(Renderer& r, Rect box, float band, Color colour) {
    r.FillRect({box.x, box.y + box.h - band, box.w, band}, colour);
    r.FillRect({box.x, box.y, box.w, band}, colour);
    r.FillRect({box.x, box.y + band, band, box.h - 2 * band}, colour);
    r.FillRect({box.x + box.w - band, box.y + band, band, box.h - 2 * band}, colour);
}

// Moves each side out by `by`, so the centre stays and width and height grow by twice that amount.
Rect Grown(Rect r, float by) {
    return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by};
}

} // namespace

// The match is exact, case included; an unknown name gives nullopt.
std::optional<KeyboardFocus::Key> KeyboardFocus::KeyNamed(std::string_view name) {
    for (const KeyName& k : kKeyNames) {
        if (name == k.name) {
            return k.key;
        }
    }
    return std::nullopt;
}

std::string KeyboardFocus::KeyNames() {
    std::string names;
    for (const KeyName& k : kKeyNames) {
        names += (names.empty() ? "" : "|") + std::string(k.name);
    }
    return names;
}

void KeyboardFocus::Awake() {
    // Over everything, popups and the sponsor card included: it marks what a key would press.
    hasOwnSorting = true;
    sortingLayerName = "Top";
    sortingOrder = 1000;
}

// The pointer is looked at first, so a press hides the ring before any work goes into following
// the focus. A hidden focus is left as it was until the next key resolves it.
void KeyboardFocus::Update(float) {
    Engine* engine = Engine::Current();
    if (engine && engine->input().pointerDown()) {
        PointerUsed();
    }
    if (m_shown) {
        Resolve();
    }
}

// Only the visibility changes: zone, tile and button are kept, so the next key shows the ring
// where it was if that target still holds.
void KeyboardFocus::PointerUsed() {
    if (m_shown) {
        m_shown = false;
        if (Engine* engine = Engine::Current()) {
            engine->KeepAwake();
        }
    }
}

// Model ids and the remembered place belong to the board that has gone. Clearing both makes the
// next search start at the first free tile in reading order instead of near an old position. A
// focus on the HUD, or a layer opened from the HUD, keeps its way back there.
void KeyboardFocus::BoardLaidOut() {
    m_tile = -1;
    m_hasTileAt = false;
    if (m_zone == Zone::Board || m_boardZone == Zone::Board) {
        m_boardZone = Zone::Board;
    }
}

int KeyboardFocus::FocusedTile() const {
    return m_shown && m_zone == Zone::Board ? m_tile : -1;
}

Button* KeyboardFocus::FocusedButton() const {
    return m_shown && m_zone != Zone::Board ? m_button.get() : nullptr;
}

// A stage entry is named by its number, so stage_idx 12 gives "stage:12"; other buttons go by
// their object's name.
std::string KeyboardFocus::ButtonName(const Button& button) {
    if (const auto* item = button.GetComponent<ItemStage>()) {
        return "stage:" + std::to_string(item->stage_idx);
    }
    return button.object()->name();
}

// ---- What takes the keys ------------------------------------------------------------------

KeyboardFocus::Layer KeyboardFocus::TopLayer() {
    // The root is looked for in a fixed order, and the first found wins: the sponsor card, an
    // active child named "Tutorial", then the child matching the last open popup. With none of
    // them the layer comes back with a null root, which Resolve reads as the board and HUD having
    // the keys.
    Layer layer;
    Engine* engine = Engine::Current();
    if (!engine) {
        return layer;
    }
    GameActions& g = game();
    Object* ui = g.UiRoot();
    // The desktop's sponsor card, asked of its SDK: a walk of the scene each frame would cost more.
    if (Services* services = Services::Current(); services && services->desktopAds()) {
        if (Object* card = services->desktopAds()->card(); card && card->activeInHierarchy()) {
            layer.root = card;
        }
    }
    bool anyOpen = false;
    for (std::size_t i = 0; !layer.root && ui && i < ui->childCount(); ++i) {
        Object* o = ui->child(i);
        if (o->activeSelf() && !o->isDestroying()) {
            anyOpen = true;
            if (o->name() == "Tutorial") {
                layer.root = o;
            }
        }
    }
    // Asked every frame: the popups' names only when something under the UI node shows.
    const std::vector<std::string> open =
        layer.root || !anyOpen ? std::vector<std::string>{} : g.OpenPopups();
    // The last name in the list is taken as the popup on top, and is matched against the type name
    // of the active children, not their object names.
    if (!layer.root && ui && !open.empty()) {
        for (std::size_t i = 0; i < ui->childCount(); ++i) {
            auto* popup = ui->child(i)->GetComponent<Vornhale::UIBase>();
            if (popup && popup->object()->activeSelf() && open.back() == popup->TypeName()) {
                layer.root = popup->object();
                break;
            }
        }
    }
    if (!layer.root) {
        return layer;
    }
    std::vector<Button*> all;
    layer.root->GetComponentsInChildren(all, false);
    std::vector<Button*> pressable;
    for (Button* b : all) {
        // A button without a face is left out because its width is read through Face further down,
        // with no null test there.
        if (Pressable(b) && Face(*b)) {
            pressable.push_back(b);
        }
    }
    // Tab's order is the reading order the layer had when it opened: a list that scrolls
    // moves its entries past the buttons around it, and the order must not change under
    // the player. Buttons that appear later go after those in the order, in reading order.
    if (m_orderRoot.get() != layer.root) {
        m_orderRoot = layer.root;
        m_order.clear();
    }
    std::vector<Button*> added;
    std::vector<Point> centres;
    for (Button* b : pressable) {
        if (std::find(m_order.begin(), m_order.end(), Ref<Button>(b)) == m_order.end()) {
            added.push_back(b);
            centres.push_back(ButtonCentre(*b));
        }
    }
    for (int i : keyfocus::ReadingOrder(centres)) {
        m_order.push_back(added[static_cast<std::size_t>(i)]);
    }
    // The order may hold buttons that cannot be pressed now, or references that have become empty.
    // They are skipped here but not erased, so a button that is disabled for a while gets its old
    // place back.
    for (const Ref<Button>& b : m_order) {
        if (b && std::find(pressable.begin(), pressable.end(), b.get()) != pressable.end()) {
            layer.buttons.push_back(b.get());
        }
    }
    // The opening focus goes to the first button at least half as wide as the widest, which passes
    // over small ones. With widths 40, 200 and 120 the limit is 100, so the second is chosen. The
    // widest passes its own test, so `first` is set whenever there is a button.
    float widest = 0;
    std::vector<float> widths;
    for (Button* b : layer.buttons) {
        Engine* engine = Engine::Current();
        widths.push_back(engine ? Face(*b)->ScreenRect(*engine).w : 0);
        widest = std::max(widest, widths.back());
    }
    for (std::size_t i = 0; i < layer.buttons.size() && !layer.first; ++i) {
        if (widths[i] >= widest / 2) {
            layer.first = layer.buttons[i];
        }
    }
    return layer;
}

// Besides being free by the rules, a tile needs a scene tile at its place, so a search does not
// pick one that cannot be shown or pressed.
std::vector<int> KeyboardFocus::FreeTiles() const {
    std::vector<int> free;
    const rules::BoardModel& model = game().Rules();
    for (int id : model.BoardOrder()) {
        if (model.IsFree(id) &&
            game().GetTile(model.Place(id).row, model.Place(id).col, model.Place(id).floor)) {
            free.push_back(id);
        }
    }
    return free;
}

// The order here is the order Step goes through: boosters, then pause. Being visible is enough, so
// a button that is not interactable can hold the focus; Activate makes the stricter test.
std::vector<Button*> KeyboardFocus::HudButtons() const {
    std::vector<Button*> buttons;
    if (GameBoard* board = game().Hud()) {
        for (Button* b : board->BoosterButtons()) {
            if (b && b->object()->activeInHierarchy()) {
                buttons.push_back(b);
            }
        }
        if (Button* pause = board->PuaseBtn.get(); pause && pause->object()->activeInHierarchy()) {
            buttons.push_back(pause);
        }
    }
    return buttons;
}

// Worked out from the model's place for the tile, not from the scene object, so an animation in
// progress does not shift the result.
Point KeyboardFocus::TileCentre(const rules::BoardModel& model, int id) {
    const TileData& p = model.Place(id);
    const Vec3 c = Tile::CellPosition(p.row, p.col, p.floor, model.EvenIntervalY());
    // The board's y runs up from its top edge; the focus reads down.
    return {c.x, -c.y};
}

// Without an engine or a face this gives the origin. The y is negated for the same reason as a
// tile's: keyfocus expects it to run down.
Point KeyboardFocus::ButtonCentre(Button& button) {
    Engine* engine = Engine::Current();
    Graphic* face = Face(button);
    if (!engine || !face) {
        return {};
    }
    const Vec2 c = face->ScreenRect(*engine).Center();
    return {c.x, -c.y};
}

// ---- Following the game -------------------------------------------------------------------

void KeyboardFocus::FocusTile(int id) {
    m_zone = Zone::Board;
    m_tile = id;
    if (id >= 0) {
        // The place is kept beside the id so that a replacement can be found near it once the tile
        // has left. A negative id leaves the earlier place standing.
        m_tileAt = TileCentre(game().Rules(), id);
        m_hasTileAt = true;
    }
}

void KeyboardFocus::FocusButton(Button* button, Zone zone) {
    m_zone = zone;
    m_button = button;
    // Revealing comes before the centre is read, since scrolling can move the button.
    if (button && m_shown) {
        Reveal(*button);
    }
    if (button) {
        m_buttonAt = ButtonCentre(*button);
    }
    // Kept apart from m_button, which a layer's buttons overwrite, so the HUD focus can be
    // restored when the layer closes.
    if (zone == Zone::Hud) {
        m_hudButton = button;
    }
}

// Lets a caller bring the focus up to date at once instead of at the next Update; a hidden focus
// needs nothing, as Press resolves it first.
void KeyboardFocus::Follow() {
    if (m_shown) {
        Resolve();
    }
}

void KeyboardFocus::Resolve() {
    // The checks run from the top down: an open layer takes the focus and ends the call. Otherwise
    // a closed layer's zone is restored, then the HUD button is checked, then the tile, each
    // falling through to the next when it finds nothing to hold.
    const Layer layer = TopLayer();
    if (layer.root) {
        if (m_layer.get() != layer.root) {
            // Something opened over the board (or over another popup): its first button.
            if (m_zone != Zone::Layer) {
                // Saved only when coming from the board or HUD. When one popup opens over another,
                // saving the zone would store Layer itself and lose the way back.
                m_boardZone = m_zone;
            }
            m_layer = layer.root;
            FocusButton(layer.first, Zone::Layer);
            return;
        }
        m_zone = Zone::Layer;
        // The layer is the same but its focused button is gone or can no longer be pressed: the
        // first in Tab's order takes over, or null when none is left.
        if (std::find(layer.buttons.begin(), layer.buttons.end(), m_button.get()) == layer.buttons.end()) {
            FocusButton(layer.buttons.empty() ? nullptr : layer.buttons.front(), Zone::Layer);
        }
        return;
    }
    if (m_zone == Zone::Layer || m_layer) {
        // It closed: back where the focus was on the board.
        m_layer = {};
        m_zone = m_boardZone;
        m_button = m_zone == Zone::Hud ? m_hudButton : Ref<Button>{};
    }
    if (m_zone == Zone::Hud) {
        const std::vector<Button*> hud = HudButtons();
        if (std::find(hud.begin(), hud.end(), m_button.get()) == hud.end()) {
            // The extra slot goes once it is earned: the button nearest to it.
            std::vector<Point> centres;
            for (Button* b : hud) {
                centres.push_back(ButtonCentre(*b));
            }
            const int i = keyfocus::Closest(centres, m_buttonAt);
            // With no HUD button left the zone turns to Board, and the code below finds a tile in
            // the same call.
            if (i < 0) {
                m_zone = Zone::Board;
            } else {
                FocusButton(hud[static_cast<std::size_t>(i)], Zone::Hud);
            }
        }
    }
    if (m_zone != Zone::Board) {
        return;
    }
    const rules::BoardModel& model = game().Rules();
    // A tile that is still free keeps the focus, even if another is now closer to the remembered
    // place. The range test comes first because IsFree is asked by id.
    if (m_tile >= 0 && m_tile < model.TileCount() && model.IsFree(m_tile)) {
        return;
    }
    const std::vector<int> free = FreeTiles();
    std::vector<Point> centres;
    for (int id : free) {
        centres.push_back(TileCentre(model, id));
    }
    // Both searches give -1 for an empty list. The tile is then -1 and the remembered place is
    // untouched, so a tile that becomes free later is looked for from there.
    const int i = m_hasTileAt ? keyfocus::Closest(centres, m_tileAt) : keyfocus::First(centres);
    m_tile = i < 0 ? -1 : free[static_cast<std::size_t>(i)];
    if (m_tile >= 0) {
        // Where it was stays the reference until a key moves it: a tile that leaves and one
        // that comes back are found from the same place.
        m_tileAt = centres[static_cast<std::size_t>(i)];
        m_hasTileAt = true;
    }
}

void KeyboardFocus::Reveal(Button& button) {
    // A stage-list entry out of its list's view: the list scrolls until it is in view.
    for (Object* o = button.object()->parent(); o; o = o->parent()) {
        auto* scroll = o->GetComponent<ScrollView>();
        if (!scroll) {
            continue;
        }
        // Only the nearest scrolling ancestor is handled. The overhang is measured in world units
        // and divided by the list's scale to get its own units; the small floor avoids dividing by
        // zero. If the view starts at y 100, the entry at y 60 and the scale is 0.5, the offset
        // grows by 40 / 0.5 = 80.
        const Rect view = o->node().WorldRect();
        const Rect item = button.node().WorldRect();
        const float unit = std::max(o->node().lossyScale().y, 1e-6f);
        if (item.y < view.y) {
            scroll->SetScrollOffset(scroll->scrollOffset() + (view.y - item.y) / unit);
        } else if (item.y + item.h > view.y + view.h) {
            scroll->SetScrollOffset(scroll->scrollOffset() - (item.y + item.h - view.y - view.h) / unit);
        }
        return;
    }
}

// ---- Keys ---------------------------------------------------------------------------------

void KeyboardFocus::Press(Key key) {
    if (Engine* engine = Engine::Current()) {
        engine->KeepAwake();
    }
    // Resolved before anything else, so the first key reveals a valid target and later ones do not
    // start from one that has gone since the last frame.
    Resolve();
    if (!m_shown) {
        // The first key shows where the focus is; the next ones move it or press.
        m_shown = true;
        return;
    }
    switch (key) {
    case Key::Left:
        Move(Direction::Left);
        break;
    case Key::Right:
        Move(Direction::Right);
        break;
    case Key::Up:
        Move(Direction::Up);
        break;
    case Key::Down:
        Move(Direction::Down);
        break;
    case Key::Tab:
        Step(1);
        break;
    case Key::BackTab:
        Step(-1);
        break;
    case Key::Enter:
        Activate();
        break;
    }
    // A tap settles at once in the rules: the focus moves on before the next key.
    Resolve();
}

// Arrows stay inside the current zone; getting from the board to the HUD and back is Step's work.
// With no target ahead the focus stays where it is, without wrapping round.
void KeyboardFocus::Move(Direction direction) {
    if (m_zone == Zone::Board) {
        if (m_tile < 0) {
            return;
        }
        const rules::BoardModel& model = game().Rules();
        const std::vector<int> free = FreeTiles();
        std::vector<Point> centres;
        for (int id : free) {
            centres.push_back(TileCentre(model, id));
        }
        const int i = keyfocus::Nearest(centres, TileCentre(model, m_tile), direction);
        if (i >= 0) {
            FocusTile(free[static_cast<std::size_t>(i)]);
        }
        return;
    }
    Button* current = m_button.get();
    if (!current) {
        return;
    }
    // The list is gathered afresh, because buttons can appear, vanish or scroll between keys.
    const std::vector<Button*> buttons = m_zone == Zone::Hud ? HudButtons() : TopLayer().buttons;
    std::vector<Point> centres;
    for (Button* b : buttons) {
        centres.push_back(ButtonCentre(*b));
    }
    const int i = keyfocus::Nearest(centres, ButtonCentre(*current), direction);
    if (i >= 0) {
        FocusButton(buttons[static_cast<std::size_t>(i)], m_zone);
    }
}

void KeyboardFocus::Step(int by) {
    if (m_zone == Zone::Layer) {
        const std::vector<Button*> buttons = TopLayer().buttons;
        if (buttons.empty()) {
            return;
        }
        const auto n = static_cast<int>(buttons.size());
        const auto at = std::find(buttons.begin(), buttons.end(), m_button.get());
        // For a button not in the list the start is chosen so that a step forward lands on the
        // first and a step back on the last: with 5 buttons, (-1 + 1) gives 0, and (0 - 1) wraps
        // to 4.
        const int i = at == buttons.end() ? (by > 0 ? -1 : 0) : static_cast<int>(at - buttons.begin());
        FocusButton(buttons[static_cast<std::size_t>(((i + by) % n + n) % n)], Zone::Layer);
        return;
    }
    // The board (while it has a free tile), then each HUD button, and round again.
    const std::vector<Button*> hud = HudButtons();
    const bool board = !FreeTiles().empty();
    std::vector<Button*> stops;
    if (board) {
        // The null entry stands for the whole board, which is a single stop however many tiles are
        // free.
        stops.push_back(nullptr);
    }
    stops.insert(stops.end(), hud.begin(), hud.end());
    if (stops.empty()) {
        return;
    }
    int i = 0;
    if (m_zone == Zone::Hud) {
        const auto at = std::find(stops.begin(), stops.end(), m_button.get());
        i = at == stops.end() ? 0 : static_cast<int>(at - stops.begin());
    }
    const auto n = static_cast<int>(stops.size());
    // Adding n before the second remainder keeps the index from going negative. With the board,
    // three boosters and pause, a step back from the board is -1, which becomes 4: pause.
    Button* next = stops[static_cast<std::size_t>(((i + by) % n + n) % n)];
    if (next) {
        FocusButton(next, Zone::Hud);
    } else {
        // The tile id is left alone, so the focus returns to the tile it had on the board; the
        // Resolve at the end of Press replaces it if it is no longer free.
        m_zone = Zone::Board;
        m_button = {};
    }
}

void KeyboardFocus::Activate() {
    if (m_zone == Zone::Board) {
        if (m_tile < 0) {
            return;
        }
        const TileData& p = game().Rules().Place(m_tile);
        Tile* tile = game().GetTile(p.row, p.col, p.floor);
        // As a tap on it: nothing while its button takes none (the drop-in, the stage over).
        if (tile && Pressable(tile->TileBtn.get())) {
            // Going through the button's own Invoke gives a key the same effect as a tap. That can
            // change the board, so nothing looked up earlier is used after it.
            tile->TileBtn->Invoke();
        }
        return;
    }
    // Tested again here because a HUD button may hold the focus without being interactable.
    if (Button* b = m_button.get(); Pressable(b)) {
        b->Invoke();
    }
}

// ---- The ring -----------------------------------------------------------------------------

void KeyboardFocus::Draw(Renderer& r, Engine& engine, float alpha) {
    if (!m_shown) {
        return;
    }
    Graphic* face = nullptr;
    if (m_zone == Zone::Board) {
        if (m_tile >= 0) {
            const TileData& p = game().Rules().Place(m_tile);
            if (Tile* tile = game().GetTile(p.row, p.col, p.floor); tile && tile->TileBtn) {
                face = Face(*tile->TileBtn);
            }
        }
    } else if (Button* b = m_button.get()) {
        face = Face(*b);
    }
    // A target without a face, or one hidden at the moment, gets no ring, though it keeps the
    // focus.
    if (!face || !face->object()->activeInHierarchy()) {
        return;
    }
    // Gap and band widths are in canvas units; this factor brings them to the units of the screen
    // rectangle.
    const float u = engine.screen().CanvasScale();
    const Rect inner = Grown(face->ScreenRect(engine), kRingGap * u);
    const Color edge{kRingEdgeColour.r, kRingEdgeColour.g, kRingEdgeColour.b, kRingEdgeColour.a * alpha};
    const Color band{kRingColour.r, kRingColour.g, kRingColour.b, kRingColour.a * alpha};
    // The dark frame goes first and the amber one covers its middle. At scale 1 the dark band
    // reaches from 2 to 12 outside the face and the amber from 4 to 10, which leaves a dark edge
    // of 2 on either side. In the other order the dark band would hide the amber.
    Frame(r, Grown(inner, (kRingBand + kRingEdge) * u), (kRingBand + 2 * kRingEdge) * u, edge);
    Frame(r, Grown(inner, kRingBand * u), kRingBand * u, band);
}
