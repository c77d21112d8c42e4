#pragma once
// One tile: board tile, tile in the bar, or flying copy; all come from the pool.

#include "framework/config/Config.h"
#include "platform/scene/Object.h"
#include "platform/ui/Graphics.h"

class Tile final : public platform::Component {
public:
    const char* TypeName() const override { return "Tile"; }

    platform::Ref<platform::Image> TileImg;
    platform::Ref<platform::Button> TileBtn;
    platform::Ref<platform::Object> Dim;
    platform::Ref<platform::Text> text;
    platform::Ref<platform::CanvasGroup> group;
    platform::Ref<platform::Object> greenGrid;
    TileSt TileInfo;
    bool IsInSlot = false;
    bool isToolMode = false;

    void Awake() override;
    void Deserialize(const platform::Fields& f) override;

    void Set(int idx, int x, int y, int z, bool interval_y);
    void DrawIcon(int idx);
    void ChangeIdx(int idx);
    void CheckClickEnabled();
    void OnClick();
    void Show();
    void Hide();
    bool isShown() const;
    void SetBtnEnables(bool enabled);
    void AddTile();

    // The tile's index in the rules model while it belongs to the board or bar; -1 otherwise.
    int modelId = -1;
    // A matched tile shrinking on its way out of the bar: no longer one of the bar's tiles.
    bool isLeaving = false;
    // Whether the free test last found the tile free.
    bool isFree() const { return m_free; }

    // Board-unit position of a cell's tile, relative to the tile area's top-left pivot.
    static platform::Vec3 CellPosition(int x, int y, int floor, bool interval_y);

private:
    void SetIcon(int idx);
    bool m_free = true;
};
