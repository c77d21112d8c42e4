/*
 * Reaches the device's language and notifications through one lazily found native class, and
 * builds the desktop class that answers the same four method names. The game-side calls go through
 * JavaClass, which keeps the handle in a static until ForgetClass drops it; the names, argument
 * order and types used there must match the Define calls in MakeDesktopClass. On desktop the
 * language comes from locale variables through LanguageOfLocale.
 */
#include "game/services/VornhaleNative.h"

#include "framework/tables/Languages.h"
#include "platform/services/Log.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

using namespace platform;

namespace {

// (int) of a double: truncation toward zero. Values beyond the int range stop at its ends
// and NaN gives 0, where a plain cast would be undefined.
int TruncateToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // Infinity also stops here; 3e9 gives INT_MAX, while -2.7 passes both tests and the cast makes
    // it -2.
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

std::string JoinInts(const std::vector<int>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        // The separator goes before each id but the first: 3 and 7 give "3, 7", an empty list
        // gives an empty text.
        out += (i ? ", " : "") + std::to_string(values[i]);
    }
    return out;
}

} // namespace

NativeClass& VornhaleNative::JavaClass() {
    if (!javaClass) {
        javaClass = NativeBridge::FindClass(ClassName);
    }
    return *javaClass;
}

std::string VornhaleNative::getLocaleCode() {
    std::string code = JavaClass().CallStatic<std::string>("nativeGetLanguage");
    Log::Debug("cur Locale is " + code);
    return code;
}

void VornhaleNative::AndroidNotificationChannelCreate() {
    JavaClass().CallStatic("createNotificationChannel");
}

void VornhaleNative::ClearNotification(const std::vector<int>& pushIDs) {
    JavaClass().CallStatic("clearNotification", {NativeValue(pushIDs)});
}

void VornhaleNative::AndroidLocalNotification(int notiId, double remainTime, const std::string& title,
                                              const std::string& context) {
    // The native method takes the title and text before the time.
    JavaClass().CallStatic("callNotification", {notiId, title, context, TruncateToInt(remainTime)});
}

// ---- Desktop class ------------------------------------------------------------------------

std::string VornhaleNative::LanguageOfLocale(const std::string& locale) {
    // The game's own languages come first, because their code can differ from the tag's first
    // part, as with "zh_TW" and "zh-Hant".
    if (auto language = Vornhale::LanguageOfTag(locale)) {
        return std::string(Vornhale::InfoOf(*language).code);
    }
    const std::size_t end = locale.find_first_of("_-.@");
    // Without a separator find_first_of gives npos and substr takes the whole name; "nb_NO.UTF-8"
    // is cut at the underscore to "nb".
    const std::string primary = locale.substr(0, end);
    if (primary.size() < 2 || primary.size() > 3 || primary == "C") {
        return "en"; // "C", "C.UTF-8", "POSIX", ""
    }
    std::string code;
    for (char c : primary) {
        // tolower is undefined for most negative values, which a plain char can hold, so the byte
        // goes through unsigned char first.
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return code;
}

std::shared_ptr<NativeClass> VornhaleNative::MakeDesktopClass() {
    auto cls = std::make_shared<NativeClass>(ClassName);
    cls->Define("nativeGetLanguage", [](const NativeArgs& args) -> NativeValue {
        NativeBridge::ExpectArgs<>("nativeGetLanguage", args);
        for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (const char* value = std::getenv(var); value && *value) {
                return LanguageOfLocale(value);
            }
        }
        return std::string("en");
    });
    cls->Define("createNotificationChannel", [](const NativeArgs& args) -> NativeValue {
        NativeBridge::ExpectArgs<>("createNotificationChannel", args);
        Log::Debug("native: notification channel created");
        return {};
    });
    cls->Define("clearNotification", [](const NativeArgs& args) -> NativeValue {
        NativeBridge::ExpectArgs<std::vector<int>>("clearNotification", args);
        Log::Debug("native: notifications cleared: " + JoinInts(std::get<std::vector<int>>(args[0])));
        return {};
    });
    cls->Define("callNotification", [](const NativeArgs& args) -> NativeValue {
        NativeBridge::ExpectArgs<int, std::string, std::string, int>("callNotification", args);
        // The log puts the time, argument 3, ahead of the title and text, arguments 1 and 2.
        Log::Debug("native: notification " + std::to_string(std::get<int>(args[0])) + " in " +
                   std::to_string(std::get<int>(args[3])) + ": " + std::get<std::string>(args[1]) + " / " +
                   std::get<std::string>(args[2]));
        return {};
    });
    return cls;
}
