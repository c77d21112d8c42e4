#pragma once
// The share sheet of the desktop: there is no native sheet, so the text goes to the clipboard
// (when a video subsystem runs) and the share reports success. Without video (tests,
// headless) the text is only kept in memory, readable through LastShared().

#include <functional>
#include <string>

namespace platform {

class ShareSheet {
public:
    struct Shared {
        std::string subject;
        std::string text;
    };

    // Hands the share over and reports through onResult on the same call (the desktop sheet
    // has nothing to wait for). The subject is recorded but not copied: only the text goes
    // to the clipboard. `target` names where the text went ("clipboard" or "memory").
    static void Share(const std::string& subject, const std::string& text,
                      std::function<void(bool ok, std::string target)> onResult);

    // What the last Share handed over (empty before any).
    static const Shared& LastShared();
    static int ShareCount();
    static void ResetForTests();
};

} // namespace platform
