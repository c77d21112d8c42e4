#pragma once
// The start-up check of the resource folder: every JSON file the game reads (configuration,
// sound list, tables, fonts list, publisher values, atlases, templates) is read with limits and
// its shape checked before anything is built from it, so that a damaged file stops start-up
// with one message naming the file, the place and the rule, instead of failing later in play.

#include <nlohmann/json.hpp>

#include <string>

namespace platform {

// Limits every resource JSON file is read with.
constexpr std::size_t kMaxResourceBytes = 8u << 20;
constexpr int kMaxResourceDepth = 64;

// Empty when the folder found by Resources is usable, else "FILE: place: rule".
std::string CheckResources();

// The shape checks by file kind, each returning "" or "place: rule" (exposed for tests).
std::string CheckFontsList(const nlohmann::json& json);
std::string CheckAtlas(const nlohmann::json& json);
std::string CheckTemplate(const nlohmann::json& json);
std::string CheckPublisher(const nlohmann::json& json);

} // namespace platform
