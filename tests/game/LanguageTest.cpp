// The texts' language: the system's, until the player picks another with the options'
// language button; the choice is stored as "language" and outlives the run.

#include "GameFixture.h"
#include "framework/tables/Languages.h"
#include "game/core/LanguageChoice.h"
#include "game/screens/PopupOption.h"
#include "platform/ui/Graphics.h"

#include <cstdlib>
#include <optional>
#include <set>

using namespace testgame;
using Vornhale::Language;

namespace {

// LC_ALL for one scope.
class SystemLocale {
public:
    // The old value is copied into a std::string before setenv runs, because the pointer getenv
    // returns may not survive a change to the environment.
    explicit SystemLocale(const char* value) {
        if (const char* old = std::getenv("LC_ALL")) {
            m_old = old;
        }
        setenv("LC_ALL", value, 1);
    }
    // Puts the old value back, or removes the variable if it was not set before, so later tests in
    // the process see the environment they would have had.
    ~SystemLocale() { m_old ? setenv("LC_ALL", m_old->c_str(), 1) : unsetenv("LC_ALL"); }
    // A copy would restore the variable a second time, at the end of its own scope.
    SystemLocale(const SystemLocale&) = delete;
    SystemLocale& operator=(const SystemLocale&) = delete;

private:
    // Empty means LC_ALL was unset, which is kept apart from set to an empty string.
    std::optional<std::string> m_old;
};

// Runs three frames after asking for the popup, then returns it. The result can be null, so
// callers assert on it before use.
PopupOption* OpenOptions(Game& g) {
    g.root()->popups.ShowOption();
    g.Frames(3);
    return g.root()->popups.Option();
}

// A null object or one without a Text gives a marker string, so a missing label fails the
// comparison instead of crashing the test.
std::string TextOf(platform::Object* o) {
    const auto* t = o ? o->GetComponent<platform::Text>() : nullptr;
    return t ? t->text : "<no label>";
}

std::string Title(PopupOption* popup) {
    return TextOf(popup->object()->Find("Panel/Title"));
}

std::string ButtonLabel(PopupOption* popup) {
    return popup->languageBtn ? TextOf(popup->languageBtn->object()->Find("Label")) : "<no button>";
}

} // namespace

TEST(StoredLanguage, TheButtonPicksTheNextLanguageAndTheChoiceOutlivesTheRun) {
    // Declared before the games, so the German locale holds for all three runs.
    const SystemLocale locale("de_DE.UTF-8");
    // All three games use this one directory, which is how a choice stored by one reaches the
    // next.
    const fs::path dir = FreshDir("language");
    {
        Game g({Wide()}, Scripted(), dir);
        ASSERT_TRUE(g.Start());
        PopupOption* popup = OpenOptions(g);
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(popup->languageBtn);
        EXPECT_EQ(Title(popup), "Optionen") << "the system's language";
        EXPECT_EQ(ButtonLabel(popup), "Deutsch");
        EXPECT_EQ(g.Setting(LanguageChoice::kKey, -1), -1) << "nothing stored until the player picks";

        popup->languageBtn->Invoke();
        const Language next = LanguageChoice::Next(Language::de);
        EXPECT_EQ(g.Setting(LanguageChoice::kKey, -1), static_cast<int>(next));
        EXPECT_EQ(ButtonLabel(popup), Vornhale::InfoOf(next).name);
        EXPECT_EQ(Title(popup), "Opzioni") << "the open popup's labels change at once";
    }
    {
        Game g({Wide()}, Scripted(), dir);
        ASSERT_TRUE(g.Start());
        PopupOption* popup = OpenOptions(g);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(Title(popup), "Opzioni") << "the stored choice wins over the system's language";
        // Round the whole list: every language once, then back where it started.
        std::set<std::string> seen;
        // Each label is recorded before the press that leaves it, so with n languages the n-th
        // press returns to the first one.
        for (std::size_t i = 0; i < Vornhale::Languages().size(); ++i) {
            EXPECT_TRUE(seen.insert(ButtonLabel(popup)).second) << "came round twice: " << ButtonLabel(popup);
            popup->languageBtn->Invoke();
        }
        EXPECT_EQ(Title(popup), "Opzioni");
        // A value that names no language (a newer game's, a hand edit) follows the system.
        g.session().settings().SetInt(LanguageChoice::kKey, 99);
        g.session().settings().Save();
    }
    Game g({Wide()}, Scripted(), dir);
    ASSERT_TRUE(g.Start());
    PopupOption* popup = OpenOptions(g);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Title(popup), "Optionen");
}

TEST(StoredLanguage, NextWrapsFromTheLastLanguageToTheFirst) {
    const auto all = Vornhale::Languages();
    // Writing i + 1 < size() stops before the last entry, which has no successor, and does not
    // underflow on an empty list.
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        EXPECT_EQ(LanguageChoice::Next(all[i].id), all[i + 1].id) << all[i].code;
    }
    EXPECT_EQ(LanguageChoice::Next(all.back().id), all.front().id);
}
