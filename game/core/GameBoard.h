#pragma once
// The board view: the four nodes that hold board tiles, bar tiles, idle pooled tiles and
// match particles, and the HUD around them (score, boosters with their counts, extra slot,
// pause).

#include "framework/config/Config.h"
#include "game/core/BoosterWidgets.h"
#include "game/core/GameActions.h"
#include "game/data/StageData.h"
#include "game/rules/BoardGeometry.h"
#include "platform/scene/Object.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Screen.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

class GameBoard final : public platform::Component, public BoosterWidgets, public GameScreen {
public:
    const char* TypeName() const override { return "GameBoard"; }

    platform::Ref<platform::Button> AddSlotBtn;
    platform::Ref<platform::Button> PuaseBtn;
    platform::Ref<platform::Text> ScoreText;
    platform::Ref<platform::Object> tileTrans;
    platform::Ref<platform::Object> slotTrans;
    platform::Ref<platform::Object> poolTrans;
    platform::Ref<platform::Object> particleTrans;
    // Presentation only: the stage label and the eighth slot well.
    platform::Ref<platform::Text> StageText;
    platform::Ref<platform::Object> ExtraWell;

    platform::Object* TileTrans() const { return tileTrans.get(); }
    platform::Object* SlotTrans() const { return slotTrans.get(); }
    platform::Object* PoolTrans() const { return poolTrans.get(); }
    platform::Object* ParticleTrans() const { return particleTrans.get(); }

    void Deserialize(const platform::Fields& f) override;
    void Awake() override;
    void Start() override;
    void Update(float dt) override;

    // Where the tile area goes so that the bounding box of the stage's tiles, drawn at
    // `scale`, is centred on the point (0, BOARD_Y) of the board view, or on `centre`.
    static platform::Vec3 TileAreaPosition(const StageData& stage, float scale);
    static platform::Vec3 TileAreaPosition(const StageData& stage, float scale, platform::Vec2 centre);

    // ---- Layout -------------------------------------------------------------------------
    // Where the parts of the view stand on a screen. Upright, the authored design: the HUD
    // row keeps to the top edge and the bar with the boosters to the bottom edge, inside the
    // insets, and the board takes what is left between. Wider than tall, the HUD is a column
    // at the left, the boosters one at the right, and the bar stands under the board or
    // beside it, whichever lets the board be drawn larger.
    struct Layout {
        bool landscape = false;
        bool barBeside = false;
        // The room the board's tiles are fitted into, its middle and size in view units.
        platform::Vec2 centre{0, 0};
        platform::Vec2 room{0, 0};
        // The board scale's bound: tiles no larger than the same screen held upright allows.
        float maxScale = 1;
        platform::Vec2 bar{0, 0};
        // The size of the HUD's and the boosters' controls against their authored one.
        float controlScale = 1;
        platform::Vec2 hudShift{0, 0};  // upright: added to the authored HUD positions
        platform::Vec2 hudColumn{0, 0}; // wider than tall: the top middle of the HUD column
        platform::Vec2 boosters{0, 0};  // the middle of the booster row or column
        platform::Vec2 boosterStep{0, 0};
    };
    // The layout for `screen` and a board spanning `board` units, applied from now on.
    Layout LayOut(const platform::Screen& screen, rules::Extent board);
    Layout LayoutFor(const platform::Screen& screen, rules::Extent board) const;
    const Layout& CurrentLayout() const { return m_layout; }

    void InitStage();
    void UpdateScore(int score);
    // A booster's count, or its "+" when it has run out. DrawUndo, DrawHint, DrawMix and the
    // three OnClick handlers below are its row's, defined beside the booster table.
    void DrawBooster(ItemType type);
    void DrawUndo();
    void DrawHint();
    void DrawMix();
    platform::Object* GetBtnTrans(ItemType type) const;

    // The one click handler of the booster buttons: spends one, or opens the reward offer.
    void OnClickBooster(ItemType type);
    // ---- Feedback (look only) -----------------------------------------------------------
    // Tiles drop into place floor by floor; the board takes taps once they have landed.
    static constexpr float kDropInSeconds = 0.5f;
    static constexpr float kDropSeconds = 0.26f;
    void PlayDropIn();
    bool IsDroppingIn() const { return m_dropInLeft > 0; }
    // Lands every tile at once and takes taps from now on.
    void EndDropIn();
    // The stage's label ("STAGE 12" in the player's language).
    static std::string StageLabel(int stage);
    // What the HUD calls the play: "STAGE 12", or "DAILY 2026-12-26".
    static std::string TitleLabel(const GameActions& g);
    // The "Stage N" that opens a stage, over the middle of the board.
    void ShowStageBanner(int stage);
    // A "+N" rising from a match's middle tile.
    void ShowMatchPoints(platform::Object* at, int points);
    // Every board tile flips to its new icon, with a sound.
    static constexpr float kFlipSeconds = 0.3f;
    void PlayShuffle();
    // Whether a booster would do anything now (else it is drawn faded).
    bool CanUse(ItemType type) const;
    // The row of booster buttons, shown or not: the boosters' in their order, then the extra
    // slot.
    std::vector<platform::Button*> BoosterButtons() const;
    // Whether the bar is one tile short of full and warns of it.
    bool BarWarning() const { return m_barWarned; }
    // The combo counter, or absent.
    platform::Text* ComboLabel() const { return m_combo.get(); }

    void OnClickUndo();
    void OnClickHint();
    void OnClickMix();
    void OnClickAddSlot();
    void OnClickPause();

private:
    // The bar's wells and slots sized to the slot count and centred in the bar; the booster
    // row centred on the buttons showing.
    void LayOutBarAndBoosters();
    void DrawFeedback(float dt);
    // A button's canvas group, looked up once per button rather than every frame.
    struct GroupOfButton {
        platform::Ref<platform::Button> button;
        platform::Ref<platform::CanvasGroup> group;
    };
    static platform::CanvasGroup* GroupOf(const platform::Ref<platform::Button>& button,
                                          GroupOfButton& cache);
    // Popups open over one another show one dim layer (the lowest one's) and one close
    // button (the top one's); the dims above still catch taps.
    void DrawPopupStack();

    // Places the HUD, the bar and the boosters where the current layout puts them.
    void ApplyLayout();
    struct Authored {
        platform::Ref<platform::Object> object;
        platform::Vec2 position;
        platform::Vec2 size;
    };
    // The design positions of what the layout moves, read from the template.
    std::vector<Authored> m_hud;
    Authored m_bar;
    float m_boosterY = 0;
    Layout m_layout;
    platform::Screen m_laidOutFor{0, 0};
    rules::Extent m_extent{static_cast<float>(rules::kBoardWidth), static_cast<float>(rules::kBoardHeight)};

    platform::Ref<platform::Object> m_fx;
    platform::Ref<platform::Text> m_combo;
    std::array<GroupOfButton, 4> m_buttonGroups; // the boosters', then the extra slot's
    float m_dropInLeft = 0;
    // The bar one tile short of full: tinted red, after a few pulses, and "warning" heard once.
    static constexpr float kBarWarnPulse = 0.6f;
    static constexpr int kBarWarnPulses = 3;
    void DrawBarWarning(float dt);
    bool m_barWarned = false;
    float m_barWarnAge = 0;
    std::optional<platform::Color> m_barColor;
    std::map<std::string, float> m_dimAlpha;
};
