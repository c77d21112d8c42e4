#pragma once
// The kinds of UI element; the kind decides the element's sorting layer.

#include <cstdint>
#include <string_view>

namespace Vornhale {

enum class UIBaseType : int32_t { Ingame = 0, Page = 1, Popup = 2, Top = 3 };

// The kind named in a template ("Popup"); `fallback` for a name that is none of them.
UIBaseType ParseUIBaseType(std::string_view name, UIBaseType fallback);

} // namespace Vornhale
