#pragma once
// The stage designs (tools/stage_designs.json) as built into the game, for the daily challenge.

#include <string_view>

std::string_view StageDesignsText();
