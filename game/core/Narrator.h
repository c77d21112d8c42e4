#pragma once
// Tells a screen reader what happens, in the player's language: each tile that goes to the bar
// ("Apple to the bar, 2 of 3") or back to the board, each match with the score, a new stage,
// a fail or a clear, what the keyboard's focus is on, and the popup over the board with its
// title and buttons (which the page mirrors as real buttons). It reads the rules model and the
// focus each frame; the lines go to the announcer's backend and are kept for the driver.

#include "game/core/GameActions.h"
#include "game/core/KeyboardFocus.h"
#include "game/services/Announcer.h"
#include "platform/scene/Object.h"

#include <optional>
#include <string>
#include <vector>

class Narrator final : public platform::Component, public GameScreen {
public:
    const char* TypeName() const override { return "Narrator"; }

    void SetFocus(KeyboardFocus* keys) { m_keys = keys; }
    void Update(float dt) override;
    // A new board is laid out: it is announced, and nothing of the last one is.
    void BoardLaidOut() { m_newBoard = true; }

    // The lines said since the last call.
    std::vector<std::string> TakeSaid();
    // What lies over the board as the page mirrors it; none while the board has the keys.
    const std::optional<AnnouncedPopup>& Popup() const { return m_popup; }

    // An icon's name in the player's language ("Apple"); "Tile N" past the named ones.
    static std::string IconName(int icon);

private:
    void Say(const std::string& line);
    // What a button says to a screen reader.
    std::string Label(platform::Button& button) const;
    void TellMoves();
    void TellFocus();
    void TellPopup();

    platform::Ref<KeyboardFocus> m_keys;
    bool m_newBoard = false;
    bool m_started = false;
    std::vector<int> m_history;
    std::vector<int> m_bar;
    int m_score = 0;
    bool m_showing = false;
    int m_focusTile = -1;
    platform::Ref<platform::Button> m_focusButton;
    std::optional<AnnouncedPopup> m_popup;
    std::vector<std::string> m_said;
};
