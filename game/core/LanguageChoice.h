#pragma once
// The language of the texts: the system's (the native layer's locale), unless the player
// picked another in the options, stored as "language" (a Vornhale::Language value).

#include "framework/config/Config.h"

#include <optional>
#include <string>

namespace LanguageChoice {

constexpr const char* kKey = "language";

// The stored choice, when it names a language (an unknown value follows the system).
std::optional<Vornhale::Language> Stored();
// The code the texts follow: the stored choice's, else the system's.
std::string Code();
// The language after `language` in the options' order, the last one wrapping to the first.
Vornhale::Language Next(Vornhale::Language language);
// Stores and saves the choice and shows every label in it at once.
void Choose(Vornhale::Language language);

} // namespace LanguageChoice
