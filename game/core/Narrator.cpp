#include "game/core/Narrator.h"

#include "game/components/LocalizeString.h"
#include "game/core/Boosters.h"
#include "game/core/GameBoard.h"
#include "game/screens/ItemStage.h"
#include "platform/loop/Engine.h"
#include "platform/ui/Graphics.h"

#include <fmt/format.h>

#include <algorithm>

using namespace platform;

namespace {

// The named icons, as the tile atlas draws them (Symbol_01 on).
constexpr int kNamedIcons = 40;
// The driver reads the lines since its last look; a run nobody reads keeps only the latest.
constexpr std::size_t kKeptLines = 200;
// How many of a popup's buttons its line names.
constexpr std::size_t kToldButtons = 8;

// A localised format with one or two arguments; the English one when the table's is broken.
template <class... Args> std::string Phrase(const char* key, const char* english, const Args&... args) {
    const std::string format = LocalizedText(key, english);
    try {
        return fmt::format(fmt::runtime(format), args...);
    } catch (const fmt::format_error&) {
        return fmt::format(fmt::runtime(english), args...);
    }
}

// What a label says, without its colour tags and line breaks.
std::string Plain(const std::string& text) {
    std::string out;
    bool tag = false;
    for (char c : text) {
        if (c == '<') {
            tag = true;
        } else if (c == '>' && tag) {
            tag = false;
        } else if (!tag) {
            out.push_back(c == '\n' ? ' ' : c);
        }
    }
    return out;
}

// The sentence marks a title may end with, Latin and CJK.
constexpr std::string_view kStops[] = {"!", ".", "?", "！", "。", "？"};

bool EndsWithStop(std::string_view text) {
    return std::any_of(std::begin(kStops), std::end(kStops),
                       [text](std::string_view m) { return text.ends_with(m); });
}

std::string ButtonLabel(Button& button) {
    if (const auto* item = button.GetComponent<ItemStage>()) {
        if (item->LockObj && item->LockObj->activeInHierarchy()) {
            return Phrase("say_stage_locked", "Stage {0}, locked", item->stage_idx);
        }
        return Phrase("say_stage_entry", "Stage {0}", item->stage_idx);
    }
    // Buttons drawn as a symbol (the corner cross, the gear) say nothing a reader can speak.
    static constexpr std::string_view kSymbols[] = {"X", "\u2699"};
    if (Object* label = button.object()->Find("Label")) {
        if (auto* text = label->GetComponent<Text>();
            text && !text->text.empty() &&
            std::find(std::begin(kSymbols), std::end(kSymbols), text->text) == std::end(kSymbols)) {
            return Plain(text->text);
        }
    }
    struct SymbolButton {
        std::string_view name, key, fallback;
    };
    static constexpr SymbolButton kSymbolButtons[] = {{"closeBtn", "close", "Close"},
                                                      {"closeAdBtn", "close", "Close"},
                                                      {"optionBtn", "options_title", "Options"}};
    const std::string& name = button.object()->name();
    for (const SymbolButton& s : kSymbolButtons) {
        if (name == s.name) {
            return LocalizedText(s.key, s.fallback);
        }
    }
    std::vector<Text*> texts;
    button.object()->GetComponentsInChildren(texts, false);
    for (Text* t : texts) {
        if (!t->text.empty()) {
            return Plain(t->text);
        }
    }
    return name;
}

std::string Title(Object& root) {
    if (Object* title = root.Find("Panel/Title")) {
        if (auto* text = title->GetComponent<Text>()) {
            return Plain(text->text);
        }
    }
    std::vector<Text*> texts;
    root.GetComponentsInChildren(texts, false);
    // The tutorial's step: its message box's lines (its pointing hand is no word).
    std::string bubble;
    for (Text* t : texts) {
        const Object* parent = t->object()->parent();
        if (!t->text.empty() && parent && parent->name() == "Bubble") {
            if (!bubble.empty()) {
                bubble += EndsWithStop(bubble) ? " " : ". ";
            }
            bubble += Plain(t->text);
        }
    }
    if (!bubble.empty()) {
        return bubble;
    }
    for (Text* t : texts) {
        if (!t->text.empty() && t->object()->name() != "Hand") {
            return Plain(t->text);
        }
    }
    return {};
}

bool SameButtons(const AnnouncedPopup& a, const AnnouncedPopup& b) {
    if (a.title != b.title || a.buttons.size() != b.buttons.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.buttons.size(); ++i) {
        if (a.buttons[i].name != b.buttons[i].name || a.buttons[i].label != b.buttons[i].label) {
            return false;
        }
    }
    return true;
}

bool SamePlaces(const AnnouncedPopup& a, const AnnouncedPopup& b) {
    for (std::size_t i = 0; i < a.buttons.size(); ++i) {
        const AnnouncedButton &p = a.buttons[i], &q = b.buttons[i];
        if (p.x != q.x || p.y != q.y || p.w != q.w || p.h != q.h) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string Narrator::Label(Button& button) const {
    // The HUD's buttons: a booster with what is left of it, pause by its name.
    if (GameBoard* board = game().Hud()) {
        for (const Booster& b : AllBoosters()) {
            if ((board->*b.button).get() == &button) {
                return Phrase("say_booster", "{0}, {1} left", Plain(LocalizedText(b.hudKey, b.name)),
                              game().ItemCount(b.settingKey));
            }
        }
        if (board->PuaseBtn.get() == &button) {
            return LocalizedText("say_pause", "Pause");
        }
    }
    return ButtonLabel(button);
}

std::string Narrator::IconName(int icon) {
    if (icon >= 1 && icon <= kNamedIcons) {
        return LocalizedText(fmt::format("icon_{:02}", icon), fmt::format("Tile {}", icon));
    }
    return Phrase("say_tile", "Tile {0}", icon);
}

std::vector<std::string> Narrator::TakeSaid() {
    std::vector<std::string> said;
    said.swap(m_said);
    return said;
}

void Narrator::Say(const std::string& line) {
    if (line.empty()) {
        return;
    }
    if (m_said.size() >= kKeptLines) {
        m_said.erase(m_said.begin());
    }
    m_said.push_back(line);
    if (AnnouncerBackend* backend = Announcer::Backend()) {
        backend->Say(line);
    }
}

void Narrator::Update(float) {
    TellMoves();
    TellPopup();
    TellFocus();
    // A popup closes in the animation step that ends its hide, after this update: the frame
    // after it must come, or an idle page would mirror the closed popup on.
    if (Engine* engine = Engine::Current(); engine && m_popup && AnyAnimating(engine->scene())) {
        engine->KeepAwake();
    }
}

void Narrator::TellMoves() {
    GameActions& g = game();
    const rules::BoardModel& m = g.Rules();
    const std::vector<int>& history = m.UndoHistory();
    const int shown = g.ShownScore().Value();
    if (m_newBoard || !m_started) {
        if (m_newBoard) {
            Say(Phrase("say_stage", "Stage {0}, {1} tiles", g.Stage(), m.BoardCount()));
        }
        m_newBoard = false;
        m_started = true;
        m_history = history;
        m_bar = m.Bar();
        m_score = shown;
        m_showing = g.StageShowing();
        return;
    }
    // Undo: tiles of the last bar that are on the board again.
    for (int id : m_bar) {
        if (m.OnBoard(id)) {
            Say(Phrase("say_back", "{0} back to the board", IconName(m.Icon(id))));
        }
    }
    // The tiles moved into the bar since: the history's entries past what it shared with the
    // last frame's, one line per icon (a hint moves several).
    std::size_t common = 0;
    while (common < history.size() && common < m_history.size() && history[common] == m_history[common]) {
        ++common;
    }
    for (std::size_t i = common; i < history.size(); ++i) {
        const int icon = m.Icon(history[i]);
        bool before = false, matched = false;
        for (std::size_t k = common; k < history.size(); ++k) {
            if (m.Icon(history[k]) == icon) {
                before = before || k < i;
                matched = matched || !m.InBar(history[k]);
            }
        }
        if (before) {
            continue;
        }
        const auto inBar =
            std::count_if(m.Bar().begin(), m.Bar().end(), [&](int id) { return m.Icon(id) == icon; });
        Say(Phrase("say_to_bar", "{0} to the bar, {1} of 3", IconName(icon), matched ? 3 : inBar));
    }
    // A match counts on the HUD when its tiles land.
    if (shown > m_score) {
        Say(Phrase("say_match", "Match! Score {0}", shown));
    }
    // The end shows once the move's tiles have landed.
    const bool showing = g.StageShowing();
    if (m_showing && !showing) {
        if (m.phase() == rules::Phase::Failed) {
            Say(LocalizedText("fail_title", "Out of slots!"));
        } else if (m.phase() == rules::Phase::Cleared) {
            Say(LocalizedText("clear_title", "Stage Clear!") + " " + Phrase("say_score", "Score {0}", shown));
        }
    }
    m_history = history;
    m_bar = m.Bar();
    m_score = shown;
    m_showing = showing;
}

void Narrator::TellFocus() {
    KeyboardFocus* keys = m_keys.get();
    const int tile = keys ? keys->FocusedTile() : -1;
    Button* button = keys ? keys->FocusedButton() : nullptr;
    if (tile == m_focusTile && button == m_focusButton.get()) {
        return;
    }
    m_focusTile = tile;
    m_focusButton = button;
    if (tile >= 0) {
        Say(IconName(game().Rules().Icon(tile)));
    } else if (button) {
        Say(Label(*button));
    }
}

void Narrator::TellPopup() {
    KeyboardFocus* keys = m_keys.get();
    const KeyboardFocus::Layer layer = keys ? keys->TopLayer() : KeyboardFocus::Layer{};
    std::optional<AnnouncedPopup> now;
    if (layer.root) {
        Engine& engine = *Engine::Current();
        const float height = static_cast<float>(engine.screen().height);
        now.emplace();
        now->title = Title(*layer.root);
        for (Button* b : layer.buttons) {
            Graphic* face = b->targetGraphic ? b->targetGraphic.get() : b->GetComponent<Graphic>();
            const Rect r = face ? face->ScreenRect(engine) : Rect{};
            now->buttons.push_back(
                {KeyboardFocus::ButtonName(*b), Label(*b), r.x, height - (r.y + r.h), r.w, r.h});
        }
    }
    const bool wasOpen = m_popup.has_value();
    if (!now && !wasOpen) {
        return;
    }
    const bool changed = now.has_value() != wasOpen || (now && !SameButtons(*now, *m_popup));
    const bool moved = !changed && now && !SamePlaces(*now, *m_popup);
    if (!changed && !moved) {
        return;
    }
    m_popup = std::move(now);
    if (changed && m_popup) {
        // A long list (the stages) is told by its first buttons; Tab reaches the rest.
        std::string labels;
        const std::string separator = LocalizedText("say_separator", ", ");
        for (std::size_t i = 0; i < m_popup->buttons.size() && i < kToldButtons; ++i) {
            labels += (labels.empty() ? "" : separator) + m_popup->buttons[i].label;
        }
        if (m_popup->buttons.size() > kToldButtons) {
            labels += ", …";
        }
        // "Stage Clear!. Buttons": the phrase gives the title its own stop.
        std::string title = m_popup->title;
        for (std::string_view mark : kStops) {
            if (title.ends_with(mark)) {
                title.resize(title.size() - mark.size());
                break;
            }
        }
        Say(Phrase("say_popup", "{0}. Buttons: {1}", title, labels));
    }
    if (AnnouncerBackend* backend = Announcer::Backend()) {
        backend->ShowPopup(m_popup ? &*m_popup : nullptr);
    }
}
