/*
 * Lets callers ask an element for its kind without knowing its class.
 */
#pragma once

#include "framework/ui/UIBaseType.h"

namespace Vornhale {

class IUIBase {
public:
    virtual ~IUIBase() = default;
    virtual UIBaseType UIType() const = 0;
};

} // namespace Vornhale
