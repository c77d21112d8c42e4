// The native bridge as the game uses it: what each operation hands the native class, that
// bridge errors reach the caller, and the desktop class's language from the locale.

#include "game/services/VornhaleNative.h"
#include "platform/services/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace platform;

namespace {

struct Call {
    std::string method;
    NativeArgs args;
};

// A native class "VornhaleNative" that records every call.
class NativeRecorder : public ::testing::Test {
protected:
    void SetUp() override {
        Install(calls);
        VornhaleNative::ForgetClass();
    }
    // Runs even when a test has unregistered or replaced the class, so later tests find the
    // desktop class again.
    void TearDown() override {
        NativeBridge::Register(VornhaleNative::MakeDesktopClass());
        VornhaleNative::ForgetClass();
    }
    // The lambdas hold a reference to the vector, so it must outlive any call that can reach this
    // class; the language is copied.
    static void Install(std::vector<Call>& into, std::string language = "xx") {
        auto cls = std::make_shared<NativeClass>(VornhaleNative::ClassName);
        for (const char* m : {"createNotificationChannel", "clearNotification", "callNotification"}) {
            cls->Define(m, [&into, m](const NativeArgs& args) -> NativeValue {
                into.push_back({m, args});
                return {};
            });
        }
        // Defined apart from the others because it has to return a string. The default "xx"
        // matches none of the codes expected of the desktop class.
        cls->Define("nativeGetLanguage", [&into, language](const NativeArgs& args) -> NativeValue {
            into.push_back({"nativeGetLanguage", args});
            return language;
        });
        NativeBridge::Register(cls);
    }
    std::vector<Call> calls;
};

// The ids travel as one array argument, not as three separate integers.
TEST_F(NativeRecorder, ClearNotificationPassesOneIntArray) {
    VornhaleNative::ClearNotification({11, 12, 13});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "clearNotification");
    ASSERT_EQ(calls[0].args.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<std::vector<int>>(calls[0].args[0]));
    EXPECT_EQ(std::get<std::vector<int>>(calls[0].args[0]), (std::vector<int>{11, 12, 13}));
}

// Fractions are cut towards zero, so -4.9 gives -4 and not -5. Values beyond the range of int stop
// at its limits and NaN becomes 0; a plain cast would be undefined for these. The time is the
// second parameter here but the last argument of the native call.
TEST_F(NativeRecorder, LocalNotificationPassesIdTitleTextAndTruncatedTime) {
    struct Case {
        double remainTime;
        int passed;
    };
    const std::vector<Case> cases = {
        {90.75, 90}, {4.9, 4},        {-0.5, 0},        {-4.9, -4},
        {0, 0},      {1e12, INT_MAX}, {-1e12, INT_MIN}, {std::nan(""), 0},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty record, so its call is always entry 0.
        calls.clear();
        VornhaleNative::AndroidLocalNotification(5, c.remainTime, "Title", "Text");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].method, "callNotification");
        const NativeArgs expected = {5, std::string("Title"), std::string("Text"), c.passed};
        EXPECT_EQ(calls[0].args, expected) << "remainTime " << c.remainTime;
    }
}

TEST_F(NativeRecorder, ChannelAndLocale) {
    std::vector<std::string> debug;
    auto old = Log::SetSink([&](LogLevel level, std::string_view line) {
        if (level == LogLevel::Debug) {
            debug.emplace_back(line);
        }
    });
    VornhaleNative::AndroidNotificationChannelCreate();
    const std::string code = VornhaleNative::getLocaleCode();
    // The old sink goes back before the assertions: a failed ASSERT returns at once and would
    // leave a sink that refers to this test's local vector.
    Log::SetSink(std::move(old));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, "createNotificationChannel");
    EXPECT_TRUE(calls[0].args.empty());
    EXPECT_EQ(calls[1].method, "nativeGetLanguage");
    EXPECT_EQ(code, "xx");
    EXPECT_NE(std::find(debug.begin(), debug.end(), "cur Locale is xx"), debug.end());
}

// With no class registered a bridge call would throw, so the absence of an exception shows that
// the bridge is not used.
TEST_F(NativeRecorder, AdvertiserTrackingMakesNoCall) {
    NativeBridge::Unregister(VornhaleNative::ClassName);
    EXPECT_NO_THROW(VornhaleNative::SetAdvertiserTrackingEnabled());
    EXPECT_TRUE(calls.empty());
}

// The second class is registered under the same name but without ForgetClass, so both calls must
// reach the first recorder.
TEST_F(NativeRecorder, ClassIsLookedUpOnceAndKept) {
    VornhaleNative::AndroidNotificationChannelCreate();
    std::vector<Call> later;
    Install(later);
    VornhaleNative::AndroidNotificationChannelCreate();
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_TRUE(later.empty());
}

TEST_F(NativeRecorder, BridgeErrorsReachTheCaller) {
    // No class at all.
    NativeBridge::Unregister(VornhaleNative::ClassName);
    // SetUp left no class remembered, so this call has to look one up and fails there.
    EXPECT_THROW(VornhaleNative::getLocaleCode(), NativeError);
    // A class without the method.
    NativeBridge::Register(std::make_shared<NativeClass>(VornhaleNative::ClassName));
    VornhaleNative::ForgetClass();
    EXPECT_THROW(VornhaleNative::ClearNotification({1}), NativeError);
    // An error of the native side, and a result of the wrong type.
    auto cls = std::make_shared<NativeClass>(VornhaleNative::ClassName);
    cls->Define("createNotificationChannel",
                [](const NativeArgs&) -> NativeValue { throw std::runtime_error("channel refused"); });
    cls->Define("nativeGetLanguage", [](const NativeArgs&) -> NativeValue { return 7; });
    NativeBridge::Register(cls);
    VornhaleNative::ForgetClass();
    // The exception thrown inside the native method arrives with its own type.
    EXPECT_THROW(VornhaleNative::AndroidNotificationChannelCreate(), std::runtime_error);
    // The method returned the integer 7 where a string is required.
    EXPECT_THROW(VornhaleNative::getLocaleCode(), NativeError);
}

// ---- Desktop class ------------------------------------------------------------------------

// Sets or clears the three locale variables for one test and puts them back afterwards.
class LocaleEnv {
public:
    // An absent value unsets the variable, which is not the same as setting it to an empty one.
    LocaleEnv(std::optional<std::string> all, std::optional<std::string> messages,
              std::optional<std::string> lang) {
        const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        const std::optional<std::string> values[] = {all, messages, lang};
        for (int i = 0; i < 3; ++i) {
            const char* old = std::getenv(names[i]);
            // Copied before the variable is changed, as setenv may invalidate what getenv
            // returned.
            m_saved[i] = old ? std::optional<std::string>(old) : std::nullopt;
            Set(names[i], values[i]);
        }
    }
    ~LocaleEnv() {
        const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        for (int i = 0; i < 3; ++i) {
            Set(names[i], m_saved[i]);
        }
    }

private:
    static void Set(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    std::optional<std::string> m_saved[3];
};

// LC_ALL is asked before LC_MESSAGES and that before LANG: "C" in LC_ALL gives "en" although LANG
// says ko_KR. Region and encoding are dropped, so pt_BR.UTF-8 becomes "pt", except for Chinese,
// where zh_TW gives "zh-Hant" and zh_CN gives "zh-Hans".
TEST(DesktopNative, LanguageFromTheUsersLocale) {
    using S = std::optional<std::string>;
    struct Case {
        S all, messages, lang;
        const char* code;
    };
    const std::vector<Case> cases = {
        {S("ko_KR.UTF-8"), S("ja_JP.UTF-8"), S("en_US.UTF-8"), "ko"},
        {S(""), S("ja_JP.UTF-8"), S("en_US.UTF-8"), "ja"},
        {{}, {}, S("de_DE.UTF-8"), "de"},
        {{}, {}, S("C"), "en"},
        {{}, {}, S("C.UTF-8"), "en"},
        {{}, {}, S("POSIX"), "en"},
        {{}, {}, {}, "en"},
        {S("C"), {}, S("ko_KR.UTF-8"), "en"},
        {{}, S("pt_BR.UTF-8"), S("en_US.UTF-8"), "pt"},
        {{}, {}, S("zh_TW"), "zh-Hant"},
        {{}, {}, S("zh_Hant"), "zh-Hant"},
        {{}, {}, S("zh_CN.UTF-8"), "zh-Hans"},
        {S(""), S(""), S("ar_EG.UTF-8"), "ar"},
        {{}, {}, S("th_TH.UTF-8"), "th"},
        {{}, {}, S("nb_NO.UTF-8"), "nb"},
        {{}, {}, S("sr_RS@latin"), "sr"},
        {{}, {}, S(""), "en"},
    };
    // One class serves all the cases, so the language must be worked out at each call and not when
    // the class is made.
    auto cls = VornhaleNative::MakeDesktopClass();
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so every case starts from the user's own variables.
        LocaleEnv env(c.all, c.messages, c.lang);
        EXPECT_EQ(cls->CallStatic<std::string>("nativeGetLanguage"), c.code)
            << c.all.value_or("-") << " / " << c.messages.value_or("-") << " / " << c.lang.value_or("-");
    }
}

TEST(DesktopNative, MethodsCheckTheirArguments) {
    auto cls = VornhaleNative::MakeDesktopClass();
    EXPECT_NO_THROW(cls->CallStatic("callNotification", {1, std::string("t"), std::string("x"), 30}));
    // The same four values with the time moved forward: types are checked by position, not merely
    // by count.
    EXPECT_THROW(cls->CallStatic("callNotification", {1, 30, std::string("t"), std::string("x")}),
                 NativeError);
    EXPECT_NO_THROW(cls->CallStatic("clearNotification", {std::vector<int>{1, 2}}));
    // Two integers are refused where one array of ids is wanted.
    EXPECT_THROW(cls->CallStatic("clearNotification", {1, 2}), NativeError);
    EXPECT_THROW(cls->CallStatic("noSuchMethod"), NativeError);
}

} // namespace
