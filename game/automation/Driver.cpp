/*
 * Runs a game session from text commands, one per line, and answers each with one line of JSON.
 * Run reads a line, Execute parses it against the table from Commands, and the row's handler acts
 * on the session and returns the answer; blank and comment lines get none. Buttons are pressed
 * through the scene's own buttons and pointer events, so the game's handlers run before the answer
 * is made. The code here steps frames only for frames and wait, and for tap and where while the
 * board's tiles still drop in. The screenshot renderer and the quit flag last from one command to
 * the next.
 */
#include "game/automation/Driver.h"

#include "framework/config/Config.h"
#include "framework/sound/SoundPlayer.h"
#include "game/automation/CommandLine.h"
#include "game/core/Boosters.h"
#include "game/core/GameBoard.h"
#include "game/core/KeyboardFocus.h"
#include "game/data/Daily.h"
#include "game/screens/ItemStage.h"
#include "game/screens/PopupClear.h"
#include "game/screens/PopupFail.h"
#include "game/screens/Toast.h"
#include "platform/assets/JsonReader.h"
#include "platform/loop/Engine.h"
#include "platform/render/Renderer.h"
#include "platform/services/ScriptedAdsSdk.h"
#include "platform/services/Services.h"
#include "platform/services/Signals.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphics.h"

#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>

using namespace platform;
using nlohmann::ordered_json;

namespace {

// A 32-bit whole number, as the commands and the stage list's button names take them.
bool ToInt(const std::string& s, int& out) {
    // The range passed to ParseWhole makes the cast below lossless, and out is written only on
    // success.
    long long v = 0;
    if (!ParseWhole(s, INT32_MIN, INT32_MAX, v)) {
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

const ordered_json kOk = {{"ok", true}};

// The centre of what a click on this button hits, in screen points.
Vec2 ButtonCentre(Engine& engine, Button* b) {
    // The button's target graphic comes first, then a graphic on its own object. With neither, the
    // centre of the node's world rectangle is projected through the camera, so a button without a
    // graphic still has a screen position.
    Graphic* g = b->targetGraphic ? b->targetGraphic.get() : b->GetComponent<Graphic>();
    if (g) {
        return g->ScreenRect(engine).Center();
    }
    const Rect w = b->node().WorldRect();
    const Vec3 p = engine.camera().WorldToScreenPoint({w.Center().x, w.Center().y, 0});
    return {p.x, p.y};
}

} // namespace

Driver::Driver(GameSession& session, bool frameCache) : m_session(session), m_frameCache(frameCache) {}
Driver::~Driver() = default;

std::string Driver::Error(const std::string& message, int lineNo) const {
    // The message may quote the command's own bytes: they are never a reason not to answer.
    return DumpJson(ordered_json{{"error", message}, {"line", lineNo}});
}

// True means that the name is a known shortcut, not that it had an effect: a booster whose button
// is disabled, or covered by a popup, still returns true. The key command turns false into its
// usage message, and false also comes back when there is no board yet. The order of the tests
// matters: focus keys first, then an open sponsor card, then back and the boosters.
bool Driver::ApplyShortcut(GameSession& session, const std::string& name) {
    GameRoot* root = session.root();
    GameBoard* board = root ? root->board.get() : nullptr;
    if (!board) {
        return false;
    }
    // The focus keys reach whatever lies on top, the sponsor card too.
    if (const auto key = KeyboardFocus::KeyNamed(name)) {
        if (root->keys) {
            root->keys->Press(*key);
        }
        return true;
    }
    // Going round again as "back" gives escape the same handling as back, including closing a
    // sponsor card before anything beneath it.
    if (name == "escape") {
        return ApplyShortcut(session, "back");
    }
    // A sponsor card covers everything: back closes it, the other keys wait.
    if (Object* card = session.engine().scene().FindActiveByName("closeAdBtn")) {
        if (name == "back") {
            if (Button* close = card->GetComponent<Button>()) {
                close->Invoke();
            }
        }
        // A booster's name is accepted here without being pressed, while an unknown name still
        // gives false and so is reported as a mistake even under a card.
        return name == "back" || FindBoosterByShortcut(name);
    }
    if (name == "back") {
        root->OnBackButton();
        return true;
    }
    const Booster* booster = FindBoosterByShortcut(name);
    if (!booster) {
        return false;
    }
    // The booster holds a pointer to a member of GameBoard, which is applied to this board to find
    // its button.
    Button* button = (board->*booster->button).get();
    if (!button) {
        return false;
    }
    // A shortcut is the button itself, so it does nothing while a popup covers the board.
    if (root->popups.OpenPopups().empty() && button->isActiveAndEnabled() && button->IsInteractable()) {
        button->Invoke();
    }
    return true;
}

// Gathers all enabled buttons that fit the name before choosing, because a name need not be
// unique. An ordinary name fits either the object's own name or its path from the nearest ancestor
// with a template name. The result is null when nothing fits; when matches exist but none can be
// reached by a pointer, the last one is returned, so a result does not prove that a click will
// land.
Button* Driver::FindButton(const std::string& name) const {
    // "stage:N" names the stage list's entry for stage N.
    int stage = 0;
    // The 6 is the length of "stage:". For "stage:12" the rest parses to 12 and only stage-list
    // entries are compared; for "stage:x" the parse fails and the text is looked up as an ordinary
    // name.
    const bool stageEntry = name.rfind("stage:", 0) == 0 && ToInt(name.substr(6), stage);
    std::vector<Button*> matches;
    for (Object* o : m_session.engine().scene().ActiveObjects()) {
        Button* b = o->GetComponent<Button>();
        if (!b || !b->enabled()) {
            continue;
        }
        if (stageEntry) {
            if (auto* item = o->GetComponent<ItemStage>(); item && item->stage_idx == stage) {
                matches.push_back(b);
            }
            continue;
        }
        if (o->name() == name) {
            matches.push_back(b);
            continue;
        }
        // The climb ends at the first ancestor with a template name, whether or not the path fits,
        // so in nested templates a path counts from the innermost one.
        for (Object* p = o->parent(); p; p = p->parent()) {
            if (!p->templateName().empty()) {
                if (o->PathFrom(p) == name) {
                    matches.push_back(b);
                }
                break;
            }
        }
    }
    // Several popups share button names (closeBtn, replayBtn): the one a pointer can reach
    // is the one meant, else the one drawn last.
    Engine& engine = m_session.engine();
    for (Button* b : matches) {
        // A button whose centre lies under something else fails this test, because the hit at that
        // point belongs to another button or to none.
        if (engine.events().HitButton(ButtonCentre(engine, b)) == b) {
            return b;
        }
    }
    return matches.empty() ? nullptr : matches.back();
}

// The tile must have a button, since its centre is the point tested; tap checks that before
// calling.
bool Driver::BoardReachable(const Tile& tile) const {
    // What a finger on the tile's centre lands on: the board's tiles (this one or one lying
    // over it), or something drawn over the board (a popup, its dim layer, a sponsor card).
    Engine& engine = m_session.engine();
    GameRoot* root = m_session.root();
    const Object* area = root && root->board ? root->board->tileTrans.get() : nullptr;
    const Graphic* hit = engine.events().HitGraphic(ButtonCentre(engine, tile.TileBtn.get()));
    // Climbs from the graphic that was hit towards the root. Reaching the board's tile area means
    // that the finger is on the tiles; a miss, or a session without a board, skips the loop and
    // gives false.
    for (const Object* o = hit ? hit->object() : nullptr; o && area; o = o->parent()) {
        if (o == area) {
            return true;
        }
    }
    return false;
}

// The press goes to whatever lies at the button's centre, not to the button itself. If a popup
// covers it, the popup receives the events and this returns false.
bool Driver::PointerClick(Button* button) {
    Engine& engine = m_session.engine();
    const Ref<Object> target = button->object();
    const Vec2 at = ButtonCentre(engine, button);
    // Without this, an earlier click on the same button could be taken for a success of this one.
    engine.events().ClearLastClicked();
    // Between frames, as the window delivers a click: the handlers run now.
    engine.events().Process({{PointerEvent::Type::Down, at}, {PointerEvent::Type::Up, at}});
    // The handlers have already run by now and may have removed the button, so the Ref is tested
    // before its object is compared.
    return target && engine.events().lastClicked() == target.get();
}

// Tap and click call this before pressing, and also when they found nothing to press, so that the
// keyboard focus learns of the pointer either way.
void Driver::PointerUsed() {
    if (GameRoot* root = m_session.root(); root && root->keys) {
        root->keys->PointerUsed();
    }
}

// Gives the place of a focused tile, else the name of a focused button, else JSON null. Although
// const, it may move the focus, because Follow is called first. A negative tile id means that no
// tile has the focus.
ordered_json Driver::Focus() const {
    GameRoot* root = m_session.root();
    KeyboardFocus* keys = root ? root->keys.get() : nullptr;
    if (!keys) {
        return nullptr;
    }
    // What a command changed (a new deal) is followed now, not at the next frame.
    keys->Follow();
    if (const int id = keys->FocusedTile(); id >= 0) {
        const TileData& p = root->model.Place(id);
        return {{"row", p.row}, {"col", p.col}, {"floor", p.floor}};
    }
    if (const Button* b = keys->FocusedButton()) {
        return {{"button", KeyboardFocus::ButtonName(*b)}};
    }
    return nullptr;
}

// Execute holds one of these as a local, so this runs on each of its return paths, errors
// included: after the answer string is built and before Run writes it. A reader that has seen the
// answer can therefore rely on the flush having been called.
Driver::StoreAfter::~StoreAfter() {
    if (root) {
        root->FlushStage();
    }
}

// Needs a session whose root exists, since it is used here without a test.
ordered_json Driver::State() {
    GameRoot* root = m_session.root();
    Engine& engine = m_session.engine();
    ordered_json s;
    s["stage"] = root->CurStage;
    const std::string daily = root->DailyDate();
    s["daily"] = daily.empty() ? ordered_json(nullptr) : ordered_json(daily);
    // Play state is the model's; only whether a tile shows (visible, landed) is the scene's.
    const rules::BoardModel& model = root->model;
    s["score"] = model.Score();
    s["combo"] = model.Combo();
    // Rounded to milliseconds to keep the output short: 1.23456 becomes 1234.56, then 1235, and is
    // written as 1.235.
    s["combo_timer"] = std::round(model.ComboTimer() * 1000.0) / 1000.0;
    // The model's phase changes with the move that ends the stage; "playing" ends when that
    // move's tiles land and the end shows.
    s["phase"] = rules::PhaseName(model.phase());
    s["playing"] = root->isStartGame;
    s["stars"] = root->LastStars();
    s["max_floor"] = root->MaxFloor();
    // A tile that the model knows but the scene has no object for counts as not shown. The same
    // test fills "visible" for the board and "landed" for the bar.
    const auto shown = [root](int id) {
        const Tile* t = root->TileById(id);
        return t && t->isShown();
    };
    ordered_json board = ordered_json::array();
    for (int id : model.BoardOrder()) {
        const TileData& p = model.Place(id);
        board.push_back({{"row", p.row},
                         {"col", p.col},
                         {"floor", p.floor},
                         {"icon", model.Icon(id)},
                         {"free", model.IsFree(id)},
                         {"visible", shown(id)}});
    }
    s["board"] = board;
    ordered_json bar = ordered_json::array();
    for (int id : model.Bar()) {
        const TileData& p = model.Place(id);
        bar.push_back({{"row", p.row},
                       {"col", p.col},
                       {"floor", p.floor},
                       {"icon", model.Icon(id)},
                       {"landed", shown(id)}});
    }
    s["bar"] = bar;
    s["slots"] = model.Slots();
    s["popups"] = root->popups.OpenPopups();
    s["focus"] = Focus();
    ordered_json settings = ordered_json::object();
    for (const auto& entry : m_session.settings().All()) {
        const std::string& key = entry.first;
        // The visitor is generic so that each stored type goes into the JSON as its own kind of
        // value, a number or a table.
        std::visit([&settings, &key](const auto& v) { settings[key] = v; }, entry.second);
    }
    s["settings"] = settings;
    auto* sound = Vornhale::SoundPlayer::Instance();
    s["sounds"] = sound ? sound->TakePlayedKeys() : std::vector<std::string>{};
    ordered_json events = ordered_json::array();
    for (auto& e : root->pluginMgr.Analytics().TakeSent()) {
        events.push_back({{"name", e.name}, {"stage", e.stage}});
    }
    s["events"] = events;
    s["pool"] = root->throwTilePool.Objects().size();
    s["frame"] = engine.frameCount();
    return s;
}

// ---- The command table ------------------------------------------------------------------

namespace {

// ArgRule keeps its limits as doubles. A double holds both 32-bit limits exactly, so Check's cast
// back to whole numbers loses nothing, and handlers may narrow a checked value to int.
constexpr double kInt32Min = INT32_MIN;
constexpr double kInt32Max = INT32_MAX;
const ArgRule kInt{ArgRule::Kind::Int, kInt32Min, kInt32Max};
const ArgRule kWord{};

// The keys that press the shortcuts.
std::string KeyLabels() {
    std::string labels = "Escape";
    for (const Booster& b : AllBoosters()) {
        labels += std::string(", ") + b.key.label;
    }
    return labels + ", the arrows, Enter, Space, Tab, Shift+Tab, Escape";
}

} // namespace

// This text serves only as the usage of the key command. Its rule accepts any word, so the parser
// does not compare against these names; ApplyShortcut decides.
std::string Driver::ShortcutNames() {
    std::string names = "back";
    for (const Booster& b : AllBoosters()) {
        names += std::string("|") + b.shortcut;
    }
    return names + "|" + KeyboardFocus::KeyNames() + "|escape";
}

// The table is built on the first call and shared by all drivers, which is why the handlers
// capture nothing and receive the driver as an argument. A handler runs only after Check has
// accepted the words, so it can read Int and Real without testing them again. The text it returns
// is the whole answer line.
const std::vector<DriverCommand>& Driver::Commands() {
    using Args = const ParsedLine&;
    static const std::vector<DriverCommand> table{
        {{"frames",
          "N",
          "a whole number of frames, 0 or more",
          "advances N frames",
          {{ArgRule::Kind::Int, 0, kInt32Max}}},
         [](Driver& d, Args a, int) {
             d.m_session.RunFrames(static_cast<int>(a.Int(0)));
             return kOk.dump();
         }},
        {{"wait",
          "SECONDS",
          "0 to 86400",
          "advances time, rounded up to whole frames",
          {{ArgRule::Kind::Real, 0, 86400}}},
         [](Driver& d, Args a, int) {
             // Rounded up to whole frames; the small slack keeps 0.5 s at exactly 30.
             d.m_session.RunFrames(static_cast<int>(std::ceil(a.Real(0) * 60.0 - 1e-9)));
             return kOk.dump();
         }},
        {{"stage", "N", "", "lays stage N out, closing every popup left open", {kInt}},
         [](Driver& d, Args a, int lineNo) {
             GameRoot* root = d.m_session.root();
             const int n = static_cast<int>(a.Int(0));
             // Tested before anything changes, so a wrong number leaves the current stage and its
             // popups as they are.
             if (!root->dataMgr.ExistStage(n)) {
                 return d.Error("there is no stage " + a.Arg(0) + "; the stages are 1 to " +
                                    std::to_string(root->dataMgr.GetTotalStageCnt()),
                                lineNo);
             }
             root->StartGame(n);
             d.CloseResults();
             return kOk.dump();
         }},
        {{"daily",
          "YYYY-MM-DD",
          "a real calendar date",
          "lays the daily challenge of that date out, closing every popup left open",
          {kWord}},
         [](Driver& d, Args a, int lineNo) {
             GameRoot* root = d.m_session.root();
             std::string problem;
             const std::optional<Daily::Date> date = Daily::Parse(a.Arg(0), &problem);
             // The date is dereferenced only after Parse has succeeded. Either step can put its
             // reason in problem, and a failure returns before CloseResults, so an open result
             // stays open.
             if (!date || !root->StartDaily(*date, &problem)) {
                 return d.Error(problem, lineNo);
             }
             d.CloseResults();
             return kOk.dump();
         }},
        {{"tap",
          "ROW COL FLOOR",
          "",
          "taps the board tile of that place and nothing else",
          {kInt, kInt, kInt}},
         [](Driver& d, Args a, int) {
             Tile* tile = d.SettledTile(a);
             d.PointerUsed();
             bool tapped = false;
             // A missing tile, or one hidden under a popup or card, is not an error: the answer is
             // still ok, with tapped false.
             if (tile && tile->TileBtn && d.BoardReachable(*tile)) {
                 // That tile, by the rules: a covered one refuses, whatever is drawn over it.
                 const Ref<Tile> ref = tile;
                 if (d.m_session.root()->CanTake(*tile)) {
                     tile->TileBtn->Invoke();
                 } else {
                     tile->OnBlockedPress();
                 }
                 // Tapped reports whether the tile went to the bar, not whether a button was
                 // pressed. The Ref is tested first because the press may have removed the tile.
                 tapped = ref && ref->IsInSlot;
             }
             return ordered_json{{"ok", true}, {"tapped", tapped}}.dump();
         }},
        {{"click",
          "NAME",
          "",
          "clicks the active button of that name or path; stage:N is a stage-list entry",
          {kWord}},
         [](Driver& d, Args a, int) {
             Button* b = d.FindButton(a.Arg(0));
             d.PointerUsed();
             const bool clicked = b && d.PointerClick(b);
             return ordered_json{{"ok", true}, {"clicked", clicked}}.dump();
         }},
        {{"key",
          ShortcutNames(),
          "",
          "presses the window's shortcut (" + KeyLabels() + ") as a player does",
          {kWord}},
         [](Driver& d, Args a, int lineNo) {
             // The window's shortcuts, pressed as a player presses them.
             if (!ApplyShortcut(d.m_session, a.Arg(0))) {
                 // The handler runs long after the table is built, so it can ask Commands for its
                 // own row; doing so while the table is being initialised would re-enter the
                 // static's initialiser.
                 return d.Error("usage: " + Commands()[a.row].syntax.Usage(), lineNo);
             }
             return kOk.dump();
         }},
        {{"ad",
          "reward|fail|close|none|load-fail",
          "",
          "what the next rewarded ad does, or a failed load now (load-fail)",
          {kWord}},
         [](Driver& d, Args a, int lineNo) {
             std::string error;
             if (!d.ScriptAd(a.Arg(0), &error)) {
                 return d.Error(error, lineNo);
             }
             return kOk.dump();
         }},
        {{"set", "KEY VALUE", "a 32-bit integer", "writes a stored setting", {kWord, kInt}},
         [](Driver& d, Args a, int lineNo) {
             std::string refused;
             if (!d.m_session.settings().SetInt(a.Arg(0), static_cast<int>(a.Int(1)), &refused)) {
                 return d.Error("not set: " + refused, lineNo);
             }
             return kOk.dump();
         }},
        {{"get",
          "KEY",
          "",
          "reads a stored setting (a number, or an object for a table), null when never written",
          {kWord}},
         [](Driver& d, Args a, int) {
             const platform::Settings& s = d.m_session.settings();
             // GetInt falls back to 0, so without this test a key that was never written would
             // look the same as a stored 0.
             if (!s.HasKey(a.Arg(0))) {
                 return ordered_json{{"value", nullptr}}.dump();
             }
             if (const platform::SettingsTable* table = s.GetTable(a.Arg(0))) {
                 return ordered_json{{"value", *table}}.dump();
             }
             return ordered_json{{"value", s.GetInt(a.Arg(0), 0)}}.dump();
         }},
        {{"state", "", "", "the whole observable state", {}},
         [](Driver& d, Args, int) { return DumpJson(d.State()); }},
        {{"said", "", "", "what a screen reader was told since the last said, and the popup it is shown", {}},
         [](Driver& d, Args, int) {
             Narrator* narrator = d.m_session.root() ? d.m_session.root()->narrator.get() : nullptr;
             ordered_json popup = nullptr;
             // With no narrator or no popup the value stays JSON null, which tells a reader apart
             // from a popup that has no buttons.
             if (narrator && narrator->Popup()) {
                 ordered_json buttons = ordered_json::array();
                 for (const AnnouncedButton& b : narrator->Popup()->buttons) {
                     buttons.push_back({{"name", b.name}, {"label", b.label}});
                 }
                 popup = {{"title", narrator->Popup()->title}, {"buttons", buttons}};
             }
             return DumpJson(ordered_json{
                 {"said", narrator ? narrator->TakeSaid() : std::vector<std::string>{}}, {"popup", popup}});
         }},
        {{"toast", "", "", "the short message showing over the screen's foot, null when none", {}},
         [](Driver&, Args, int) {
             const std::string text = Toast::Showing();
             return text.empty() ? ordered_json{{"text", nullptr}}.dump()
                                 : DumpJson(ordered_json{{"text", text}});
         }},
        {{"where",
          "ROW COL FLOOR",
          "",
          "the screen pixel (top-left origin) of a board tile",
          {kInt, kInt, kInt}},
         [](Driver& d, Args a, int lineNo) {
             Tile* tile = d.SettledTile(a);
             // Unlike tap, which answers tapped false, a missing tile is an error here because
             // there is no position to give. Whether something covers the tile is not tested.
             if (!tile) {
                 return d.Error("no board tile at row " + a.Arg(0) + ", col " + a.Arg(1) + ", floor " +
                                    a.Arg(2),
                                lineNo);
             }
             return d.ScreenPixel(tile->TileBtn.get());
         }},
        {{"locate", "NAME", "", "the screen pixel (top-left origin) of an active button", {kWord}},
         [](Driver& d, Args a, int lineNo) {
             Button* b = d.FindButton(a.Arg(0));
             if (!b) {
                 return d.Error("no active button \"" + a.Arg(0) + "\"", lineNo);
             }
             return d.ScreenPixel(b);
         }},
        {{"screenshot", "PATH", "", "writes a PNG of the current frame", {kWord}},
         [](Driver& d, Args a, int lineNo) {
             Engine& engine = d.m_session.engine();
             if (!d.m_renderer) {
                 // Made at the first screenshot with the screen size of that moment, then kept for
                 // later ones. A run that takes no screenshot never creates it.
                 d.m_renderer =
                     MakeScreenshotRenderer(engine.screen().width, engine.screen().height, d.m_frameCache);
             }
             engine.SetRenderer(d.m_renderer.get());
             engine.Draw();
             if (!d.m_renderer->SavePNG(a.Arg(0))) {
                 return d.Error("cannot write " + a.Arg(0), lineNo);
             }
             return kOk.dump();
         }},
        {{"help", "", "", "lists the commands", {}}, [](Driver&, Args, int) { return DumpJson(Help()); }},
        {{"quit", "", "", "ends the run", {}},
         [](Driver& d, Args, int) {
             // Only sets a flag: this answer is still written, and Run stops before it reads
             // another line.
             d.m_quit = true;
             return kOk.dump();
         }},
    };
    return table;
}

ordered_json Driver::Help() {
    ordered_json commands = ordered_json::array();
    for (const DriverCommand& c : Commands()) {
        commands.push_back({{"name", c.syntax.name}, {"usage", c.syntax.Usage()}, {"help", c.syntax.help}});
    }
    return ordered_json{{"commands", commands}};
}

void Driver::CloseResults() {
    GameRoot* root = m_session.root();
    // As after a choice in the stage list: the last stage's result does not stay open over the
    // new one.
    for (Vornhale::UIBase* result : {static_cast<Vornhale::UIBase*>(root->popups.Fail()),
                                     static_cast<Vornhale::UIBase*>(root->popups.Clear())}) {
        // A popup that does not exist is null in this list and is skipped. The casts give both
        // entries one type, which the braced list needs.
        if (result) {
            result->object()->SetActive(false);
        }
    }
}

Tile* Driver::SettledTile(const ParsedLine& a) {
    GameRoot* root = m_session.root();
    // A player's tap waits, as the board does, for the tiles to drop into place.
    while (root->board && root->board->IsDroppingIn() && !m_session.engine().quitRequested()) {
        m_session.RunFrames(1);
    }
    return root->GetTile(static_cast<int>(a.Int(0)), static_cast<int>(a.Int(1)), static_cast<int>(a.Int(2)));
}

std::string Driver::ScreenPixel(Button* button) const {
    Engine& engine = m_session.engine();
    const Vec2 c = ButtonCentre(engine, button);
    // Screen points count y from the bottom and the answer counts from the top: on a screen 1280
    // high, a centre at y 300 is reported as 980.
    return ordered_json{{"x", std::lround(c.x)}, {"y", std::lround(engine.screen().height - c.y)}}.dump();
}

std::string Driver::Execute(const std::string& line, int lineNo) {
    // What a command settled is stored before its answer is given.
    const StoreAfter storeAfter{m_session.root()};
    if (!IsValidUtf8(line)) {
        return Error("the command is not UTF-8 text", lineNo);
    }
    const std::vector<DriverCommand>& table = Commands();
    // The lambda names a reference as its return type because a plain one would copy the row's
    // strings and rules at each comparison.
    const ParsedLine parsed = ParseCommandLine(
        line, table, [](const DriverCommand& c) -> const CommandSyntax& { return c.syntax; });
    switch (parsed.fault) {
    case ParsedLine::Fault::Blank:
    case ParsedLine::Fault::Comment:
        // Run writes nothing for an empty answer, so such lines add to the line count but produce
        // no output.
        return {};
    case ParsedLine::Fault::Unknown:
        return Error("unknown command \"" + parsed.Name() + "\"", lineNo);
    case ParsedLine::Fault::Arguments:
        return Error("usage: " + table[parsed.row].syntax.Usage(), lineNo);
    case ParsedLine::Fault::None:
        break;
    }
    return table[parsed.row].run(*this, parsed, lineNo);
}

// The load-fail outcome acts at once, while the others are stored for the next ad. On false, error
// holds the reason; it is written without a test, so the caller must pass a string.
bool Driver::ScriptAd(const std::string& outcome, std::string* error) {
    ScriptedAdsSdk* sdk = m_session.services().scriptedAds();
    if (!sdk) {
        *error = "the ads backend of this run is not the scripted one";
        return false;
    }
    if (outcome == "load-fail") {
        sdk->FailLoadNow();
        return true;
    }
    if (auto o = ScriptedAdsSdk::ParseOutcome(outcome)) {
        sdk->SetNextOutcome(*o);
        return true;
    }
    *error = "usage: ad reward|fail|close|none|load-fail";
    return false;
}

namespace {

// One line of at most `limit` bytes; the rest of a longer line is read and dropped, so that
// an endless line (a device, a runaway writer) never fills the memory. False at the end.
bool ReadLine(std::istream& in, std::string& line, std::size_t limit, bool& tooLong) {
    line.clear();
    tooLong = false;
    // Reading from the buffer directly allows the length to be limited byte by byte, but it
    // bypasses the stream's own state, so the end-of-file bit is set by hand below.
    std::streambuf* buf = in.rdbuf();
    bool any = false;
    for (;;) {
        // Kept as an int because a char could not tell the byte 0xFF from the end-of-file value.
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            // A last line without a newline still counts: "a\nb" gives two lines, "a\n" gives one,
            // and the next call returns false.
            return any;
        }
        any = true;
        if (c == '\n') {
            return true;
        }
        // A line of exactly limit bytes passes; one more byte marks it too long, and reading goes
        // on to the newline so that the next call starts on a fresh line.
        if (line.size() < limit) {
            line.push_back(static_cast<char>(c));
        } else {
            tooLong = true;
        }
    }
}

} // namespace

int Driver::Run(std::istream& in, std::ostream& out) {
    int lineNo = 0;
    std::string line;
    bool tooLong = false;
    // The stop conditions come before ReadLine, so after quit the loop does not block waiting for
    // a line that may never come.
    while (!m_quit && !StopSignal() && ReadLine(in, line, kMaxLineBytes, tooLong)) {
        ++lineNo;
        const std::string answer =
            tooLong ? Error("the line is longer than " + std::to_string(kMaxLineBytes) + " bytes", lineNo)
                    : Execute(line, lineNo);
        if (!answer.empty()) {
            out << answer << '\n';
            // The other side may wait for this answer before it sends more, so the answer must not
            // stay in the buffer while the next read blocks.
            out.flush();
        }
        // Tested after the answer is out, so the command that made the engine quit is still
        // answered. The engine's exit code is returned only on this path; the quit command, a stop
        // signal and the end of input give 0.
        if (m_session.engine().quitRequested()) {
            return m_session.engine().exitCode();
        }
    }
    return 0;
}
