#pragma once
// The automation driver: reads one command per line and answers each with one JSON object
// on one line. It drives a headless session with a fixed frame step, so that scripts,
// replays and level designers see exactly reproducible play.
//
// The commands are the table of Driver::Commands(): their names, arguments, help lines and
// handlers, read by the parser the recordings share (CommandLine.h). `help` answers with that
// table; the README's driver table is checked against it.
//
// `tap ROW COL FLOOR` taps the board tile of that place and nothing else: the rules decide at
// once whether it is free (also when a tap earlier between the same frames freed it or an undo
// covered it), and when something is drawn over the board there (a popup) nothing is pressed.
// Its answer's "tapped" says whether that tile was taken.

#include "game/GameSession.h"
#include "game/automation/CommandLine.h"

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <string>
#include <vector>

namespace platform {
class Button;
class Renderer;
} // namespace platform
class Tile;
class Driver;

// One command: its syntax and help, and what it does; the answer is one JSON line.
struct DriverCommand {
    CommandSyntax syntax;
    std::string (*run)(Driver& driver, const ParsedLine& args, int lineNo);
};

class Driver {
public:
    // Longer command lines get an error answer; their bytes past this are not kept.
    static constexpr std::size_t kMaxLineBytes = 64u << 10;

    // `frameCache`: screenshots are drawn through a frame cache kept for the run, as a window
    // draws (the app's --frame-cache).
    explicit Driver(GameSession& session, bool frameCache = false);
    ~Driver();

    // Runs every command of `in`, writing one answer line per command to `out` (flushed).
    // Returns the process exit status: 0, or the game's own when it asked to quit.
    int Run(std::istream& in, std::ostream& out);
    // One command; `lineNo` is used in error answers. Blank and comment lines give "".
    std::string Execute(const std::string& line, int lineNo);
    bool quit() const { return m_quit; }

    // The whole observable state, as the `state` command answers it.
    nlohmann::ordered_json State();

    // Every command, in the order `help` lists them.
    static const std::vector<DriverCommand>& Commands();
    // The `help` answer: {"commands":[{"name", "usage", "help"}, ...]}.
    static nlohmann::ordered_json Help();

    // Shortcut names of the desktop keys, shared with the window and replays: "undo",
    // "hint", "shuffle", "back" (or "escape"), and the focus keys ("left", "enter", "tab",
    // ...). False for an unknown name.
    static bool ApplyShortcut(GameSession& session, const std::string& name);
    // Those names: "back|undo|hint|shuffle|left|...|escape".
    static std::string ShortcutNames();

private:
    struct StoreAfter {
        GameRoot* root;
        ~StoreAfter();
    };
    std::string Error(const std::string& message, int lineNo) const;
    // A tap or click hides the keyboard's focus ring, as a player's does.
    void PointerUsed();
    // The `state` answer's "focus": the focused tile's place, {"button": NAME}, or null.
    nlohmann::ordered_json Focus() const;
    platform::Button* FindButton(const std::string& name) const;
    // Whether a pointer on the tile's centre lands on the board's tiles, not on what lies over
    // the board.
    bool BoardReachable(const Tile& tile) const;
    // Presses and releases the pointer at a button's centre, through the event system.
    // True when that button received the click.
    bool PointerClick(platform::Button* button);
    // The board tile of a ROW COL FLOOR command, once the tiles have dropped into place.
    // Closes the fail and clear popups of the last play at once.
    void CloseResults();
    Tile* SettledTile(const ParsedLine& args);
    // The `where` and `locate` answer: a button's centre in screen pixels, top-left origin.
    std::string ScreenPixel(platform::Button* button) const;
    // What the scripted ads SDK does for the next rewarded ad.
    bool ScriptAd(const std::string& outcome, std::string* error);

    GameSession& m_session;
    std::unique_ptr<platform::Renderer> m_renderer;
    bool m_frameCache = false;
    bool m_quit = false;
};
