#pragma once
// The start-up check of the resource folder: every file the game reads (configuration, sound
// list, tables, fonts list, publisher values, atlases and their images, templates, sounds,
// bundled fonts) is read with limits and its shape checked before anything is built from it,
// so that a damaged or missing file stops start-up with one message naming the file, the place
// and the rule, instead of failing later in play.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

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

// A check of one JSON file at the root of the folder, added by the module that reads it (the
// framework's assets): the file must exist and `check` returns "" or "place: rule".
using ResourceFileCheck = std::string (*)(const nlohmann::json& json);
void RegisterResourceFile(const std::string& relative, ResourceFileCheck check);

// A path a resource names (a sound, a bundled font), relative to the resource folder: it must
// stay inside it (no absolute path, no "..", no link on the way or at its end) and name a
// regular file. "" or the rule broken.
std::string CheckResourcePath(std::string_view relative);
// The same for a sound file, except that one the page fetches later may be missing yet.
std::string CheckClipPath(std::string_view relative);
// The same, and the file's header is that of a WAV file with samples.
std::string CheckSoundFile(std::string_view relative);

} // namespace platform
