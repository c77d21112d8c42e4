#pragma once
// Marks a UI element class that the UI system can open: the address of the element's template
// for the asset loader, and whether its instances go under the HUD root. A class declares it
// as a class-level constant:
//
//     class PopupX : public Vornhale::UIBase {
//     public:
//         static constexpr Vornhale::UIPathAttribute uiPath{"PopupX", false};
//     };
//
// Being a static member, it is inherited: a derived class that declares none is opened with
// its base's template (whose instance then lacks the derived component, which the UI system
// reports).

#include <concepts>
#include <string_view>

namespace Vornhale {

class UIPathAttribute {
public:
    constexpr UIPathAttribute(const char* name, bool _hud = false) : path(name), hud(_hud) {}

    constexpr std::string_view Path() const { return path; }
    constexpr bool Hud() const { return hud; }

private:
    const char* path;
    bool hud;
};

template <class T>
concept HasUIPathAttribute = requires {
    { T::uiPath } -> std::same_as<const UIPathAttribute&>;
};

} // namespace Vornhale
