#pragma once
// The game's door to the native class "VornhaleNative": the device's language code, the
// notification channel, local notifications and their removal, and the advertiser-tracking
// switch. Errors of the bridge (a missing class or method, an error of the native side) are
// not caught: they reach the caller.

#include "platform/services/NativeBridge.h"

#include <memory>
#include <string>
#include <vector>

class VornhaleNative {
public:
    static constexpr const char* ClassName = "VornhaleNative";

    // "nativeGetLanguage": the code as the native side reports it (for example "en").
    static std::string getLocaleCode();
    // "createNotificationChannel".
    static void AndroidNotificationChannelCreate();
    // "clearNotification" with all ids as one int array.
    static void ClearNotification(const std::vector<int>& pushIDs);
    // "callNotification" with id, title, text and the time truncated toward zero.
    static void AndroidLocalNotification(int notiId, double remainTime, const std::string& title,
                                         const std::string& context);
    // Nothing to switch on this platform.
    static void SetAdvertiserTrackingEnabled() {}

    // The desktop stand-in for the native class: the language from the user's locale
    // (LC_ALL, LC_MESSAGES, LANG: the first one set and not empty; "en" when none is set or
    // it is "C" or "POSIX"), notifications as debug log lines.
    static std::shared_ptr<platform::NativeClass> MakeDesktopClass();
    // The language code of a locale name as the desktop class reads it ("ko_KR.UTF-8": "ko",
    // "zh_TW.UTF-8": "zh-Hant", "pt_BR": "pt"; a language without texts by its own code,
    // "nb_NO": "nb").
    static std::string LanguageOfLocale(const std::string& locale);

    // Forgets the class handle, so that the next call looks the class up again (a newly
    // registered class, a test's recording class).
    static void ForgetClass() { javaClass.reset(); }

private:
    // Looked up on the first call that needs it and kept for the run.
    static inline std::shared_ptr<platform::NativeClass> javaClass;
    static platform::NativeClass& JavaClass();
};
