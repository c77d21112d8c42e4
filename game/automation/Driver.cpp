#include "game/automation/Driver.h"

#include "framework/config/Config.h"
#include "framework/sound/SoundPlayer.h"
#include "game/core/Boosters.h"
#include "game/core/GameBoard.h"
#include "game/screens/ItemStage.h"
#include "game/screens/PopupClear.h"
#include "game/screens/PopupFail.h"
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

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

bool ToInt(const std::string& s, int& out) {
    try {
        size_t used = 0;
        const long v = std::stol(s, &used);
        if (used != s.size() || v < INT32_MIN || v > INT32_MAX) {
            return false;
        }
        out = static_cast<int>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ToSeconds(const std::string& s, double& out) {
    try {
        size_t used = 0;
        out = std::stod(s, &used);
        return used == s.size() && std::isfinite(out) && out >= 0 && out <= 86400;
    } catch (const std::exception&) {
        return false;
    }
}

const ordered_json kOk = {{"ok", true}};

// The centre of what a click on this button hits, in screen points.
Vec2 ButtonCentre(Engine& engine, Button* b) {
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

bool Driver::ApplyShortcut(GameSession& session, const std::string& name) {
    GameRoot* root = session.root();
    GameBoard* board = root ? root->board.get() : nullptr;
    if (!board) {
        return false;
    }
    // A sponsor card covers everything: back closes it, the other keys wait.
    if (Object* card = session.engine().scene().FindActiveByName("closeAdBtn")) {
        if (name == "back") {
            if (Button* close = card->GetComponent<Button>()) {
                close->Invoke();
            }
        }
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
    Button* button = (board->*booster->button).get();
    if (!button) {
        return false;
    }
    // A shortcut is the button itself, so it does nothing while a popup covers the board.
    if (root->OpenPopups().empty() && button->isActiveAndEnabled() && button->IsInteractable()) {
        button->Invoke();
    }
    return true;
}

Button* Driver::FindButton(const std::string& name) const {
    // "stage:N" names the stage list's entry for stage N.
    int stage = 0;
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
        if (engine.events().HitButton(ButtonCentre(engine, b)) == b) {
            return b;
        }
    }
    return matches.empty() ? nullptr : matches.back();
}

bool Driver::BoardReachable(const Tile& tile) const {
    // What a finger on the tile's centre lands on: the board's tiles (this one or one lying
    // over it), or something drawn over the board (a popup, its dim layer, a sponsor card).
    Engine& engine = m_session.engine();
    GameRoot* root = m_session.root();
    const Object* area = root && root->board ? root->board->tileTrans.get() : nullptr;
    const Graphic* hit = engine.events().HitGraphic(ButtonCentre(engine, tile.TileBtn.get()));
    for (const Object* o = hit ? hit->object() : nullptr; o && area; o = o->parent()) {
        if (o == area) {
            return true;
        }
    }
    return false;
}

bool Driver::PointerClick(Button* button) {
    Engine& engine = m_session.engine();
    const Ref<Object> target = button->object();
    const Vec2 at = ButtonCentre(engine, button);
    engine.events().ClearLastClicked();
    // Between frames, as the window delivers a click: the handlers run now.
    engine.events().Process({{PointerEvent::Type::Down, at}, {PointerEvent::Type::Up, at}});
    return target && engine.events().lastClicked() == target.get();
}

ordered_json Driver::State() {
    GameRoot* root = m_session.root();
    Engine& engine = m_session.engine();
    ordered_json s;
    s["stage"] = root->CurStage;
    s["score"] = root->Score.Value();
    s["combo"] = root->combo;
    s["combo_timer"] = std::round(root->checkBonusTimer * 1000.0) / 1000.0;
    s["playing"] = root->isStartGame;
    s["max_floor"] = root->MaxFloor();
    ordered_json board = ordered_json::array();
    for (auto& ref : root->InBoardTiles) {
        Tile* t = ref.get();
        board.push_back({{"row", t->TileInfo.pos_x},
                         {"col", t->TileInfo.pos_y},
                         {"floor", t->TileInfo.floor},
                         {"icon", t->TileInfo.tileIdx},
                         {"free", t->isFree()},
                         {"visible", t->isShown()}});
    }
    s["board"] = board;
    ordered_json bar = ordered_json::array();
    for (Tile* t : root->InSlotTiles()) {
        bar.push_back({{"row", t->TileInfo.pos_x},
                       {"col", t->TileInfo.pos_y},
                       {"floor", t->TileInfo.floor},
                       {"icon", t->TileInfo.tileIdx},
                       {"landed", t->isShown()}});
    }
    s["bar"] = bar;
    s["slots"] = root->GetSetting(Vornhale::Config::MAX_SLOT_KEY, Vornhale::Config::MAX_SLOT_CNT);
    s["popups"] = root->OpenPopups();
    ordered_json settings = ordered_json::object();
    for (auto& [key, value] : m_session.settings().All()) {
        settings[key] = value;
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

std::string Driver::Execute(const std::string& line, int lineNo) {
    if (!IsValidUtf8(line)) {
        return Error("the command is not UTF-8 text", lineNo);
    }
    const std::vector<std::string> w = Words(line);
    if (w.empty() || w[0][0] == '#') {
        return {};
    }
    const std::string& cmd = w[0];
    const size_t argc = w.size() - 1;
    GameRoot* root = m_session.root();
    Engine& engine = m_session.engine();
    auto usage = [&](const char* form) { return Error(std::string("usage: ") + form, lineNo); };

    if (cmd == "frames" || cmd == "wait") {
        int frames = 0;
        if (cmd == "frames") {
            if (argc != 1 || !ToInt(w[1], frames) || frames < 0) {
                return usage("frames N (a whole number of frames, 0 or more)");
            }
        } else {
            double seconds = 0;
            if (argc != 1 || !ToSeconds(w[1], seconds)) {
                return usage("wait SECONDS (0 to 86400)");
            }
            // Rounded up to whole frames; the small slack keeps 0.5 s at exactly 30.
            frames = static_cast<int>(std::ceil(seconds * 60.0 - 1e-9));
        }
        m_session.RunFrames(frames);
        return kOk.dump();
    }
    if (cmd == "stage") {
        int n = 0;
        if (argc != 1 || !ToInt(w[1], n)) {
            return usage("stage N");
        }
        if (!root->dataMgr.ExistStage(n)) {
            return Error("there is no stage " + w[1] + "; the stages are 1 to " +
                             std::to_string(root->dataMgr.GetTotalStageCnt()),
                         lineNo);
        }
        root->StartGame(n);
        // As after a choice in the stage list: the last stage's result does not stay open
        // over the new one.
        for (Vornhale::UIBase* result : {static_cast<Vornhale::UIBase*>(root->failPopup.get()),
                                         static_cast<Vornhale::UIBase*>(root->clearPopup.get())}) {
            if (result) {
                result->object()->SetActive(false);
            }
        }
        return kOk.dump();
    }
    if (cmd == "tap" || cmd == "where") {
        int row = 0, col = 0, floor = 0;
        if (argc != 3 || !ToInt(w[1], row) || !ToInt(w[2], col) || !ToInt(w[3], floor)) {
            return usage(cmd == "tap" ? "tap ROW COL FLOOR" : "where ROW COL FLOOR");
        }
        // A player's tap waits, as the board does, for the tiles to drop into place.
        while (root->board && root->board->IsDroppingIn() && !engine.quitRequested()) {
            m_session.RunFrames(1);
        }
        Tile* tile = root->GetTile(row, col, floor);
        if (cmd == "where") {
            if (!tile) {
                return Error("no board tile at row " + w[1] + ", col " + w[2] + ", floor " + w[3], lineNo);
            }
            const Vec2 c = ButtonCentre(engine, tile->TileBtn.get());
            return ordered_json{{"x", std::lround(c.x)}, {"y", std::lround(engine.screen().height - c.y)}}
                .dump();
        }
        bool tapped = false;
        if (tile && tile->TileBtn && BoardReachable(*tile)) {
            // That tile, by the rules: a covered one refuses, whatever is drawn over it.
            const Ref<Tile> ref = tile;
            if (root->CanTake(*tile)) {
                tile->TileBtn->Invoke();
            }
            tapped = ref && ref->IsInSlot;
        }
        return ordered_json{{"ok", true}, {"tapped", tapped}}.dump();
    }
    if (cmd == "click" || cmd == "locate") {
        if (argc != 1) {
            return usage(cmd == "click" ? "click NAME" : "locate NAME");
        }
        Button* b = FindButton(w[1]);
        if (cmd == "locate") {
            if (!b) {
                return Error("no active button \"" + w[1] + "\"", lineNo);
            }
            const Vec2 c = ButtonCentre(engine, b);
            return ordered_json{{"x", std::lround(c.x)}, {"y", std::lround(engine.screen().height - c.y)}}
                .dump();
        }
        const bool clicked = b && PointerClick(b);
        return ordered_json{{"ok", true}, {"clicked", clicked}}.dump();
    }
    if (cmd == "ad") {
        if (argc != 1) {
            return usage("ad reward|fail|close|none|load-fail");
        }
        std::string error;
        if (!ScriptAd(w[1], &error)) {
            return Error(error, lineNo);
        }
        return kOk.dump();
    }
    if (cmd == "set") {
        int v = 0;
        if (argc != 2 || !ToInt(w[2], v)) {
            return usage("set KEY VALUE (a 32-bit integer)");
        }
        std::string refused;
        if (!m_session.settings().SetInt(w[1], v, &refused)) {
            return Error("not set: " + refused, lineNo);
        }
        return kOk.dump();
    }
    if (cmd == "get") {
        if (argc != 1) {
            return usage("get KEY");
        }
        if (!m_session.settings().HasKey(w[1])) {
            return ordered_json{{"value", nullptr}}.dump();
        }
        return ordered_json{{"value", m_session.settings().GetInt(w[1], 0)}}.dump();
    }
    if (cmd == "state") {
        return argc == 0 ? DumpJson(State()) : usage("state");
    }
    if (cmd == "screenshot") {
        if (argc != 1) {
            return usage("screenshot PATH");
        }
        if (!m_renderer) {
            m_renderer = MakeScreenshotRenderer(engine.screen().width, engine.screen().height, m_frameCache);
        }
        engine.SetRenderer(m_renderer.get());
        engine.Draw();
        if (!m_renderer->SavePNG(w[1])) {
            return Error("cannot write " + w[1], lineNo);
        }
        return kOk.dump();
    }
    if (cmd == "key") {
        // The window's shortcuts, pressed as a player presses them.
        if (argc != 1 || !ApplyShortcut(m_session, w[1])) {
            return usage("key back|undo|hint|shuffle");
        }
        return kOk.dump();
    }
    if (cmd == "quit") {
        if (argc != 0) {
            return usage("quit");
        }
        m_quit = true;
        return kOk.dump();
    }
    return Error("unknown command \"" + cmd + "\"", lineNo);
}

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
    std::streambuf* buf = in.rdbuf();
    bool any = false;
    for (;;) {
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            return any;
        }
        any = true;
        if (c == '\n') {
            return true;
        }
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
    while (!m_quit && !StopSignal() && ReadLine(in, line, kMaxLineBytes, tooLong)) {
        ++lineNo;
        const std::string answer =
            tooLong ? Error("the line is longer than " + std::to_string(kMaxLineBytes) + " bytes", lineNo)
                    : Execute(line, lineNo);
        if (!answer.empty()) {
            out << answer << '\n';
            out.flush();
        }
        if (m_session.engine().quitRequested()) {
            return m_session.engine().exitCode();
        }
    }
    return 0;
}
