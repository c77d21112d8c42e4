#pragma once
// Play by keyboard: a focus on a free board tile, a HUD button (the boosters, the extra slot,
// pause) or a button of what lies over the board (the top popup, the sponsor card, the
// tutorial), drawn as a ring once a key has been used and hidden again by a pointer tap.
// The arrows move it to the nearest target in that direction (KeyFocus), Tab and Shift+Tab
// step from the board through the HUD buttons and back, or through the top popup's buttons,
// and Enter or Space press what it is on, as a tap there would.
//
// The focus follows the game: a tile that leaves the board (or is covered again) hands it to
// the free tile nearest to where it was, a new deal starts it afresh, a popup that opens takes
// it to its first button and gives it back to the board when it closes.

#include "game/core/GameActions.h"
#include "game/core/KeyFocus.h"
#include "platform/scene/Object.h"
#include "platform/ui/Graphics.h"

#include <optional>
#include <string>
#include <vector>

class KeyboardFocus final : public platform::Drawable, public GameScreen {
public:
    const char* TypeName() const override { return "KeyboardFocus"; }

    enum class Key { Left, Right, Up, Down, Enter, Tab, BackTab };
    // The key of a driver or shortcut name: "left", "right", "up", "down", "enter", "space",
    // "tab", "shift-tab"; none for another name.
    static std::optional<Key> KeyNamed(std::string_view name);
    // Those names, "|"-separated.
    static std::string KeyNames();

    void Awake() override;
    void Update(float dt) override;
    void Draw(platform::Renderer& r, platform::Engine& engine, float alpha) override;

    // A key pressed by the player.
    void Press(Key key);
    // A pointer tap or click: the ring goes until the next key.
    void PointerUsed();
    // A new board is laid out: the focus starts again on it.
    void BoardLaidOut();

    // Brings the focus in line with the game as it is now (each frame does, while it shows).
    void Follow();
    // What has the focus while the ring shows: a board tile's model id, or a button.
    bool Shown() const { return m_shown; }
    int FocusedTile() const;
    platform::Button* FocusedButton() const;
    // The name a driver's `click` takes for a button: "stage:N" for a stage-list entry, else
    // its object's name.
    static std::string ButtonName(const platform::Button& button);

    // What lies over the board and takes the keys, and its buttons in reading order: the
    // sponsor card, else the tutorial, else the top open popup; none while the board has them.
    struct Layer {
        platform::Object* root = nullptr;
        std::vector<platform::Button*> buttons;
        // Where the focus lands when the layer opens: its first button of full size, so that
        // a corner gear or cross is not what Enter presses first.
        platform::Button* first = nullptr;
    };
    Layer TopLayer();

private:
    enum class Zone { Board, Hud, Layer };
    // Brings the focus in line with the game as it is now.
    void Resolve();
    std::vector<int> FreeTiles() const;
    std::vector<platform::Button*> HudButtons() const;
    static keyfocus::Point TileCentre(const rules::BoardModel& model, int id);
    static keyfocus::Point ButtonCentre(platform::Button& button);
    void FocusTile(int id);
    void FocusButton(platform::Button* button, Zone zone);
    // Scrolls a list that holds the button until the button is in its view.
    static void Reveal(platform::Button& button);
    void Move(keyfocus::Direction direction);
    void Step(int by);
    void Activate();

    bool m_shown = false;
    Zone m_zone = Zone::Board;
    int m_tile = -1;
    keyfocus::Point m_tileAt{};
    bool m_hasTileAt = false;
    platform::Ref<platform::Button> m_button;
    keyfocus::Point m_buttonAt{};
    // The layer the focus was last in, and the board zone to go back to when it closes.
    platform::Ref<platform::Object> m_layer;
    Zone m_boardZone = Zone::Board;
    platform::Ref<platform::Button> m_hudButton;
    // The top layer's buttons in Tab's order, kept while that layer stays on top.
    platform::Ref<platform::Object> m_orderRoot;
    std::vector<platform::Ref<platform::Button>> m_order;
};
