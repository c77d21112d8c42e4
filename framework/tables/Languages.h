#pragma once
// The languages the texts are written in: one table with each one's code, its column in the
// localization table and its own name, and the reading of a system locale or a browser
// language tag ("pt_BR.UTF-8", "zh-Hant-TW") as one of them.

#include "framework/config/Config.h"

#include <optional>
#include <span>
#include <string_view>

namespace Vornhale {

struct LanguageInfo {
    Language id;
    std::string_view code;   // BCP 47, as a browser names it: "en", "zh-Hant"
    std::string_view column; // the localization table's field: "_en", "_zh_hant"
    std::string_view name;   // in the language itself, as the options show it
};

// Every language, in the order the options cycle through them (English first).
std::span<const LanguageInfo> Languages();
const LanguageInfo& InfoOf(Language language);
// The stored setting's value, when it names a language.
std::optional<Language> LanguageOfValue(int value);

// The language of a locale name or language tag: "ko_KR.UTF-8", "pt-BR", "zh_TW" (Traditional),
// "zh-Hans-HK", "in_ID" (the old code of Indonesian). Case and "-" or "_" do not matter;
// the encoding and modifier ("@euro") are ignored. Nothing for "", "C", "POSIX" and the
// languages the game has no texts in.
std::optional<Language> LanguageOfTag(std::string_view tag);

} // namespace Vornhale
