/*
 * Keeps the player's language as one integer setting, read afresh on each call, so a choice made
 * in Choose reaches the next Code without any copy to update here.
 */
#include "game/core/LanguageChoice.h"

#include "framework/tables/Languages.h"
#include "framework/tables/Tables.h"
#include "game/components/LocalizeString.h"
#include "game/services/VornhaleNative.h"
#include "platform/loop/Engine.h"
#include "platform/settings/Settings.h"

namespace LanguageChoice {

std::optional<Vornhale::Language> Stored() {
    const platform::Engine* engine = platform::Engine::Current();
    const platform::Settings* s = engine ? engine->settings() : nullptr;
    if (!s) {
        return std::nullopt;
    }
    // A missing setting reads as -1, which relies on no language having that value.
    return Vornhale::LanguageOfValue(s->GetInt(kKey, -1));
}

std::string Code() {
    if (auto language = Stored()) {
        return std::string(Vornhale::InfoOf(*language).code);
    }
    return VornhaleNative::getLocaleCode();
}

Vornhale::Language Next(Vornhale::Language language) {
    const auto all = Vornhale::Languages();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].id == language) {
            // With three languages, index 2 gives (2 + 1) % 3 = 0, the first.
            return all[(i + 1) % all.size()].id;
        }
    }
    // Reached only when the language is not listed; the list must not be empty.
    return all.front().id;
}

void Choose(Vornhale::Language language) {
    if (platform::Engine* engine = platform::Engine::Current()) {
        if (platform::Settings* s = engine->settings()) {
            s->SetInt(kKey, static_cast<int>(language));
            s->Save();
        }
    }
    // Forget first, so that the labels refreshed next do not use the remembered language.
    Vornhale::LocalizeExtention::ForgetLanguage();
    LocalizeString::ApplyAll();
}

} // namespace LanguageChoice
