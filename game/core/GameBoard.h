#pragma once
// The board view: the four nodes that hold board tiles, bar tiles, idle pooled tiles and
// match particles, and the HUD around them (score, boosters with their counts, extra slot,
// pause).

#include "framework/config/Config.h"
#include "platform/scene/Object.h"
#include "platform/ui/Graphics.h"

class GameBoard final : public platform::Component {
public:
    const char* TypeName() const override { return "GameBoard"; }

    platform::Ref<platform::Button> UndoBtn;
    platform::Ref<platform::Button> HintBtn;
    platform::Ref<platform::Button> MixBtn;
    platform::Ref<platform::Button> AddSlotBtn;
    platform::Ref<platform::Text> UndoCnt;
    platform::Ref<platform::Text> HintCnt;
    platform::Ref<platform::Text> MixCnt;
    platform::Ref<platform::Object> UndoPlus;
    platform::Ref<platform::Object> HintPlus;
    platform::Ref<platform::Object> MixPlus;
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

    void InitStage();
    void UpdateScore(int score);
    // A booster's count, or its "+" when it has run out.
    void DrawBooster(ItemType type);
    void DrawUndo();
    void DrawHint();
    void DrawMix();
    platform::Object* GetBtnTrans(ItemType type) const;

    // The one click handler of the booster buttons: spends one, or opens the reward offer.
    void OnClickBooster(ItemType type);
    void OnClickUndo();
    void OnClickHint();
    void OnClickMix();
    void OnClickAddSlot();
    void OnClickPause();
};
