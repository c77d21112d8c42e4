#include "framework/tables/Tables.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <map>

namespace Vornhale {
namespace {

std::map<std::string, Tables::TableFactory>& Factories() {
    static std::map<std::string, Tables::TableFactory> f = [] {
        std::map<std::string, Tables::TableFactory> builtIn;
        auto add = [&builtIn]<class T>(const char* name, T*) {
            builtIn[name] = [](const nlohmann::json& json) {
                auto table = std::make_shared<T>();
                table->ReadLists(json);
                return table;
            };
        };
        add("Localize", static_cast<Localize*>(nullptr));
        add("SampleTable", static_cast<SampleTable*>(nullptr));
        return builtIn;
    }();
    return f;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

template <class T> std::optional<T> ParseNumber(std::string_view text) {
    text = Trim(text);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') {
        text.remove_prefix(1);
    }
    T value{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
// libc++ 13 (the wasm toolchain's) has no floating-point from_chars; strtof in the "C" locale
// with from_chars' rules: no leading space or sign other than '-', no hexadecimal.
template <> std::optional<float> ParseNumber<float>(std::string_view text) {
    text = Trim(text);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') {
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || std::isspace(static_cast<unsigned char>(text.front())) ||
        text.find_first_of("xX") != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(copy.c_str(), &end);
    if (errno == ERANGE || end != copy.c_str() + copy.size()) {
        return std::nullopt;
    }
    return value;
}
#endif

struct LocaleState {
    std::function<std::string()> source;
    std::optional<Language> language;
};

LocaleState& Locale() {
    static LocaleState state;
    return state;
}

} // namespace

// ---- Key conversion -----------------------------------------------------------------------

std::optional<int> tablekeys::ParseInt(std::string_view text) {
    return ParseNumber<int>(text);
}
std::optional<float> tablekeys::ParseFloat(std::string_view text) {
    return ParseNumber<float>(text);
}

// ---- Tables -------------------------------------------------------------------------------

void Tables::RegisterType(const std::string& type, TableFactory factory) {
    Factories()[type] = std::move(factory);
}

void Tables::AddTable(std::type_index tableType, std::shared_ptr<TableBase> table) {
    std::erase_if(tableList, [&](const std::shared_ptr<TableBase>& t) {
        return !t || std::type_index(typeid(*t)) == tableType;
    });
    tableList.push_back(std::move(table));
}

void Tables::Load() {
    for (auto& t : tableList) {
        if (t) {
            t->Load();
        }
    }
}

void Tables::Read(const nlohmann::json& json) {
    tableList.clear();
    if (!json.contains("tableList")) {
        return;
    }
    for (const auto& entry : json.at("tableList")) {
        const std::string type = entry.at("type").get<std::string>();
        auto it = Factories().find(type);
        if (it == Factories().end()) {
            throw std::runtime_error("unknown table type \"" + type + "\"");
        }
        tableList.push_back(it->second(entry));
    }
}

// ---- Localize -----------------------------------------------------------------------------

const std::string& LocalizeData::Get(Language language) const {
    switch (language) {
    case Language::ko:
        return _ko;
    case Language::ja:
        return _ja;
    case Language::en:
        break;
    }
    return _en;
}

void LocalizeData::Read(const nlohmann::json& json) {
    _idx = json.value("_idx", std::string());
    _ko = json.value("_ko", std::string());
    _en = json.value("_en", std::string());
    _ja = json.value("_ja", std::string());
}

Language LocalizeExtention::LanguageOfCode(std::string_view code) {
    if (code == "ko") {
        return Language::ko;
    }
    if (code == "ja") {
        return Language::ja;
    }
    return Language::en;
}

void LocalizeExtention::SetLocaleSource(std::function<std::string()> source) {
    Locale().source = std::move(source);
    Locale().language.reset();
}

Language LocalizeExtention::CurrentLanguage() {
    LocaleState& state = Locale();
    if (!state.language) {
        Language language = Language::en;
        if (state.source) {
            // The native layer may fail; the texts are then shown in English.
            try {
                language = LanguageOfCode(state.source());
            } catch (const std::exception& e) {
                platform::Log::Error(std::string("the device language could not be read: ") + e.what());
            }
        }
        state.language = language;
    }
    return *state.language;
}

std::string LocalizeExtention::GetString(const Localize* tableData, std::string_view key) {
    if (!tableData) {
        return {};
    }
    auto row = tableData->GetData(std::string(key));
    if (!row) {
        return {};
    }
    const std::string& text = row->Get(CurrentLanguage());
    // A text not yet translated shows in English rather than as a blank label.
    return text.empty() ? row->en() : text;
}

// ---- SampleTable --------------------------------------------------------------------------

void SampleTableData::Read(const nlohmann::json& json) {
    _idx = json.value("_idx", 0);
    _name = json.value("_name", std::string());
}

} // namespace Vornhale
