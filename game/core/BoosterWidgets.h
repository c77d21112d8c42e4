#pragma once
// The parts of the board view that show the boosters, as the scene authors them: a button, a
// count and the "+" shown once it has run out, for each booster. The booster table names
// them, so it needs this page and not the whole board view.

#include "platform/scene/Object.h"
#include "platform/ui/Graphics.h"

struct BoosterWidgets {
    platform::Ref<platform::Button> UndoBtn;
    platform::Ref<platform::Button> HintBtn;
    platform::Ref<platform::Button> MixBtn;
    platform::Ref<platform::Text> UndoCnt;
    platform::Ref<platform::Text> HintCnt;
    platform::Ref<platform::Text> MixCnt;
    platform::Ref<platform::Object> UndoPlus;
    platform::Ref<platform::Object> HintPlus;
    platform::Ref<platform::Object> MixPlus;
};
