#pragma once
// One tile: board tile, tile in the bar, or flying copy; all come from the pool.

#include "framework/config/Config.h"
#include "game/core/TileHost.h"
#include "platform/scene/Object.h"
#include "platform/ui/Graphics.h"

#include <vector>

class Tile final : public platform::Component {
public:
    const char* TypeName() const override { return "Tile"; }

    platform::Ref<platform::Image> TileImg;
    platform::Ref<platform::Button> TileBtn;
    platform::Ref<platform::Object> Dim;
    platform::Ref<platform::Text> text;
    platform::Ref<platform::CanvasGroup> group;
    platform::Ref<platform::Object> greenGrid;
    // Look only: the soft shadow cast on the floor below (may be absent).
    platform::Ref<platform::Object> Shadow;
    TileSt TileInfo;
    bool IsInSlot = false;
    bool isToolMode = false;

    void Awake() override;
    void Update(float dt) override;
    void Deserialize(const platform::Fields& f) override;

    void Set(int idx, int x, int y, int z, bool interval_y);
    void DrawIcon(int idx);
    void ChangeIdx(int idx);
    void CheckClickEnabled();
    void OnClick();
    // A tap on the tile while it is covered: it stays where it is, shakes a little and says
    // so with a soft sound.
    void OnBlockedPress();
    // How long the shake of a refused tap lasts, and how far it goes (board units).
    static constexpr float kShakeSeconds = 0.28f;
    static constexpr float kShakeReach = 9;
    bool IsShaking() const { return m_shakeLeft > 0; }
    void Show();
    void Hide();
    bool isShown() const;
    void SetBtnEnables(bool enabled);
    void AddTile();

    // The game this tile belongs to; none in the stage editor.
    void SetHost(TileHost* host, platform::Component* hostComponent) {
        m_host = host;
        m_hostRef = hostComponent;
    }
    TileHost* host() const { return m_hostRef ? m_host : nullptr; }

    // The tile's index in the rules model while it belongs to the board or bar; -1 otherwise.
    int modelId = -1;
    // A matched tile shrinking on its way out of the bar: no longer one of the bar's tiles.
    bool isLeaving = false;
    // Whether the free test last found the tile free.
    bool isFree() const { return m_free; }

    // How deep a covered board tile lies: the longest chain of board tiles above it, at most
    // kMaxDepth; 0 for a free tile or one off the board. Covered tiles darken by it.
    static constexpr int kMaxDepth = 3;
    int Depth() const;

    // The look's animations, on the tile's children (the tile's own node, where the rules
    // and the flights read it, never moves): dropping into place after `delay` seconds, and
    // a flip for a new icon: an icon changed while the flip narrows shows when it is edge-on.
    void PlayDrop(float delay, float seconds);
    void PlayFlip(float seconds);
    void StopLook();
    bool IsAnimating() const { return m_dropLeft > 0 || m_flipLeft > 0 || m_shakeLeft > 0; }
    // The ring drawn round a free board tile in high contrast (created with the tile).
    platform::Object* outline() const { return m_outline.get(); }

    // Board-unit position of a cell's tile, relative to the tile area's top-left pivot.
    static platform::Vec3 CellPosition(int x, int y, int floor, bool interval_y);

private:
    void SetIcon(int idx);
    void DrawDepth();
    platform::Ref<platform::Image> m_dimImage; // the dim layer's image, once looked up
    // Tints the face and the icon (1: as drawn).
    void ApplyShade(float shade);
    float m_shade = 1.0f;
    // Each child's authored place, which the animations move away from and back to.
    void ApplyLook(float dropOffset, float scaleX, float scale, float shakeOffset = 0);
    // The high-contrast ring and shade, redrawn when a switch changes.
    void DrawContrast();
    platform::Ref<platform::Object> m_outline;
    int m_lookGeneration = -1;
    float m_shakeLeft = 0;
    bool m_free = true;
    TileHost* m_host = nullptr;
    platform::Ref<platform::Component> m_hostRef; // the host is used only while this holds
    std::vector<platform::Vec2> m_childBase;
    float m_dropDelay = 0, m_dropLeft = 0, m_dropSeconds = 0;
    float m_flipLeft = 0, m_flipSeconds = 0;
    // The icon the flip shows from its midpoint on; 0: none waiting.
    int m_flipIcon = 0;
};
