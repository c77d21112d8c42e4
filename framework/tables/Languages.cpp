/*
 * Keeps the supported languages in one constant table and finds entries by id, by stored number or
 * by language tag. The first two are plain searches. A tag is cut into lowercase parts, and its
 * first part picks the language, except that Chinese also needs a script or region to choose
 * between its two written forms.
 */
#include "framework/tables/Languages.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace Vornhale {
namespace {

// English must stay first, because InfoOf falls back to row 0. The size has to match the rows: a
// larger number would leave empty entries at the end.
constexpr std::array<LanguageInfo, 17> kLanguages{{
    {Language::en, "en", "_en", "English"},
    {Language::ko, "ko", "_ko", "한국어"},
    {Language::ja, "ja", "_ja", "日本語"},
    {Language::zh_Hans, "zh-Hans", "_zh_hans", "简体中文"},
    {Language::zh_Hant, "zh-Hant", "_zh_hant", "繁體中文"},
    {Language::es, "es", "_es", "Español"},
    {Language::pt, "pt", "_pt", "Português"},
    {Language::fr, "fr", "_fr", "Français"},
    {Language::de, "de", "_de", "Deutsch"},
    {Language::it, "it", "_it", "Italiano"},
    {Language::ru, "ru", "_ru", "Русский"},
    {Language::tr, "tr", "_tr", "Türkçe"},
    {Language::id, "id", "_id", "Bahasa Indonesia"},
    {Language::vi, "vi", "_vi", "Tiếng Việt"},
    {Language::th, "th", "_th", "ไทย"},
    {Language::hi, "hi", "_hi", "हिन्दी"},
    {Language::ar, "ar", "_ar", "العربية"},
}};

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // The cast to unsigned char matters because std::tolower is undefined for negative values,
        // which bytes outside ASCII can be.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool AllAlpha(std::string_view s) {
    for (char c : s) {
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return !s.empty();
}

} // namespace

std::span<const LanguageInfo> Languages() {
    return kLanguages;
}

const LanguageInfo& InfoOf(Language language) {
    for (const LanguageInfo& info : kLanguages) {
        if (info.id == language) {
            return info;
        }
    }
    return kLanguages[0];
}

// Searching instead of casting keeps a stored number that names no language from becoming an
// invalid Language.
std::optional<Language> LanguageOfValue(int value) {
    for (const LanguageInfo& info : kLanguages) {
        if (static_cast<int>(info.id) == value) {
            return info.id;
        }
    }
    return std::nullopt;
}

std::optional<Language> LanguageOfTag(std::string_view tag) {
    // "ll_CC.encoding@modifier": the encoding and the modifier say nothing of the language.
    tag = tag.substr(0, std::min(tag.find('.'), tag.find('@')));
    std::vector<std::string> parts;
    // The "<=" lets even an empty tag yield one empty part, so parts[0] exists. "zh-Hant-TW"
    // becomes "zh", "hant", "tw".
    for (std::size_t from = 0; from <= tag.size();) {
        const std::size_t to = std::min(tag.find_first_of("-_", from), tag.size());
        parts.push_back(Lower(tag.substr(from, to - from)));
        from = to + 1;
    }
    const std::string& primary = parts[0];
    if (primary.size() < 2 || primary.size() > 3 || !AllAlpha(primary)) {
        return std::nullopt; // "", "C", "POSIX", "*"
    }
    if (primary == "zh") {
        // A script subtag decides; without one, the regions that write Traditional do.
        for (std::size_t i = 1; i < parts.size(); ++i) {
            if (parts[i] == "hant") {
                return Language::zh_Hant;
            }
            if (parts[i] == "hans") {
                return Language::zh_Hans;
            }
        }
        // Regions are tried only after all parts were searched for a script, so "zh-Hans-HK" stays
        // Simplified while "zh_HK" is Traditional.
        for (std::size_t i = 1; i < parts.size(); ++i) {
            if (parts[i] == "tw" || parts[i] == "hk" || parts[i] == "mo") {
                return Language::zh_Hant;
            }
        }
        // Plain "zh" and regions such as "CN" end here.
        return Language::zh_Hans;
    }
    // Only the first part is compared, so "pt-BR" finds "pt". The table's two Chinese codes cannot
    // match here, as "zh" has already returned.
    const std::string code = primary == "in" ? "id" : primary;
    for (const LanguageInfo& info : kLanguages) {
        if (info.code == code) {
            return info.id;
        }
    }
    return std::nullopt;
}

} // namespace Vornhale
