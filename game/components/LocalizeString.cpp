#include "game/components/LocalizeString.h"

#include "framework/tables/Tables.h"
#include "platform/assets/Template.h"
#include "platform/loop/Engine.h"
#include "platform/ui/Graphics.h"

#include <vector>

using namespace platform;

Text* FindLabel(const Component& c) {
    return c.GetComponent<Text>();
}

void LocalizeString::Deserialize(const Fields& f) {
    f.Get("keyLocalize", keyLocalize);
}

namespace {
// Every label that has started, for a change of language; gone ones are dropped as met.
std::vector<Ref<LocalizeString>>& Started() {
    static std::vector<Ref<LocalizeString>> labels;
    return labels;
}
} // namespace

void LocalizeString::Start() {
    Started().emplace_back(this);
    Engine::Current()->routines().Start(this, Apply());
}

void LocalizeString::ApplyAll() {
    auto& labels = Started();
    std::erase_if(labels, [](const Ref<LocalizeString>& r) { return !r; });
    const Vornhale::Tables* tables = Vornhale::Tables::Instance();
    if (!tables) {
        return;
    }
    for (const Ref<LocalizeString>& r : labels) {
        r->SetText(
            Vornhale::LocalizeExtention::GetString(tables->GetTable<Vornhale::Localize>(), r->keyLocalize));
    }
}

Routine LocalizeString::Apply() {
    if (!FindLabel(*this)) {
        co_return;
    }
    // Labels of the scene may start before the registry is loaded; they keep their authored
    // text until it is, rather than going blank.
    while (!Vornhale::Tables::Instance()) {
        co_await NextFrame{};
    }
    SetText(Vornhale::LocalizeExtention::GetString(
        Vornhale::Tables::Instance()->GetTable<Vornhale::Localize>(), keyLocalize));
}

void LocalizeString::SetText(const std::string& txt) {
    if (Text* label = FindLabel(*this)) {
        label->text = txt;
    }
}

std::string LocalizedText(std::string_view key, std::string_view english) {
    const Vornhale::Tables* tables = Vornhale::Tables::Instance();
    std::string text =
        tables ? Vornhale::LocalizeExtention::GetString(tables->GetTable<Vornhale::Localize>(), key) : "";
    return text.empty() ? std::string(english) : text;
}
