#pragma once
// The stage map, the game's home screen: the stages on a winding path with each one's best
// stars, the stages not reached locked, the current one marked and in view on opening; the
// daily challenge and the options one tap away. Only the nodes in view exist as objects
// (a small pool, handed from stage to stage as the path scrolls).

#include "framework/ui/UIBase.h"
#include "game/core/GameActions.h"
#include "game/screens/MapScroll.h"
#include "platform/assets/Template.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphics.h"

#include <functional>
#include <vector>

// One stage on the path.
class MapNode final : public platform::Component {
public:
    const char* TypeName() const override { return "MapNode"; }
    void Deserialize(const platform::Fields& f) override;

    platform::Ref<platform::Text> numberTxt;
    platform::Ref<platform::Text> starsTxt;
    platform::Ref<platform::Object> lockObj;
    platform::Ref<platform::Object> currentObj;
    platform::Ref<platform::Image> face;

    int stage = 0;
    bool locked = false;
    // What a tap asks for.
    std::function<void(int stage)> onChoose;

    void Awake() override;
    void Set(int stage, int stars, bool locked, bool current);
};

// The path: the scroll view of the map, with its own momentum. Drawn clipped to its rectangle.
class MapPath final : public platform::Drawable, public platform::IDragHandler {
public:
    const char* TypeName() const override { return "MapPath"; }
    void Deserialize(const platform::Fields& f) override;

    platform::Prefab NodeObject;
    platform::Prefab DotObject;
    // Canvas units per notch of the wheel.
    float wheelStep = 150;

    // What the nodes show; `stars(stage)` the best stars kept.
    struct Facts {
        int stageCount = 0;
        int maxStage = 1;
        int current = 1;
        std::function<int(int)> stars;
    };
    // Shows the path for `facts`, scrolled to the current stage.
    void Open(Facts facts, std::function<void(int)> onChoose);
    const mapview::Scroll& scroll() const { return m_scroll; }
    // The stages whose nodes exist now, in no order.
    std::vector<int> NodeStages() const;

    void Awake() override;
    void Update(float dt) override;
    void Draw(platform::Renderer& r, platform::Engine& engine, float alpha) override;
    void OnBeginDrag(platform::Vec2 screen) override;
    void OnDrag(platform::Vec2 screenDelta) override;
    void OnEndDrag() override;
    void OnWheel(float amount) override;

private:
    float ViewHeight() const;
    float PixelsPerUnit() const;
    // Hands the pooled nodes and dots to what the view shows now.
    void Place();
    MapNode* NodeFromPool(size_t i);
    platform::Object* DotFromPool(size_t i);

    Facts m_facts;
    std::function<void(int)> m_onChoose;
    mapview::Scroll m_scroll;
    float m_pendingDrag = 0;
    bool m_released = false;
    // Where the nodes were last placed; a still map changes nothing from frame to frame, so
    // the frame cache draws nothing of it again.
    float m_placedOffset = -1;
    float m_placedView = -1;
    bool m_factsChanged = true;
    platform::Ref<platform::Object> m_layer;
    std::vector<platform::Ref<MapNode>> m_nodes;
    std::vector<platform::Ref<platform::Object>> m_dots;
};

class PopupMap final : public Vornhale::UIBase, public GameScreen {
public:
    const char* TypeName() const override { return "PopupMap"; }
    void Deserialize(const platform::Fields& f) override;

    platform::Ref<MapPath> path;
    platform::Ref<platform::Button> playBtn;
    platform::Ref<platform::Text> playTxt;
    platform::Ref<platform::Button> dailyBtn;
    platform::Ref<platform::Button> optionBtn;

    void Show() override;
    // A stage chosen on the path (or Play: the current one).
    void Choose(int stage);
    void OnClickDaily();
    void OnClickOption();

protected:
    void Awake() override;
};
