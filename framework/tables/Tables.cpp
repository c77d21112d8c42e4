/*
 * Turns authored JSON into typed tables and picks the localized text for a key. Tables::Read finds
 * a factory for each entry's "type", and the factory fills that table's lists; Tables::Load then
 * builds the maps that GetData searches, so lookups find nothing before it. Malformed fields throw
 * std::invalid_argument, and each level adds its place to the message on the way out.
 * Tables::Check runs the same reading on a temporary registry and adds the tests on keys. The
 * language is worked out on first use and shared by all text lookups until it is forgotten.
 */
#include "framework/tables/Tables.h"

#include "framework/tables/Languages.h"
#include "platform/assets/ResourceCheck.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>

namespace Vornhale {
namespace {

// The map is created on first call, so a type can be registered while other globals are still
// being initialized. The built-in types are in place before the caller sees it.
std::map<std::string, Tables::TableFactory>& Factories() {
    static std::map<std::string, Tables::TableFactory> f = [] {
        std::map<std::string, Tables::TableFactory> builtIn;
        // The pointer argument only tells the lambda which T to use; it is null and is not
        // dereferenced.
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

// The result is a view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

// The whole text must be a number: " +12 " gives 12, while "12a", "" and an int key of
// "2147483648" give nothing.
template <class T> std::optional<T> ParseNumber(std::string_view text) {
    text = Trim(text);
    // from_chars does not accept a plus sign, so one is removed. "+-5" keeps its plus and is
    // therefore refused.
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
    // strtof would itself skip blanks and accept a plus, so what remains after the first plus is
    // tested here: "++5" and "+ 5" are refused.
    if (text.empty() || text.front() == '+' || std::isspace(static_cast<unsigned char>(text.front())) ||
        text.find_first_of("xX") != std::string_view::npos) {
        return std::nullopt;
    }
    // strtof needs a terminating null, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    // strtof leaves errno alone on success, so an old ERANGE would otherwise make a good number
    // look out of range.
    errno = 0;
    const float value = std::strtof(copy.c_str(), &end);
    if (errno == ERANGE || end != copy.c_str() + copy.size()) {
        return std::nullopt;
    }
    return value;
}
#endif

// An empty language means the source has not been asked since the last reset; it differs from
// English as the answer.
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

std::string tablekeys::Found(const nlohmann::json& j) {
    if (j.is_string()) {
        return "a string";
    }
    if (j.is_object() || j.is_array()) {
        return std::string("an ") + j.type_name();
    }
    std::string text = j.dump();
    return text.size() > 40 ? text.substr(0, 40) + "..." : text;
}

// A missing key gives an empty list, but a key present with null is refused like any other wrong
// type. Load and Problem then judge whether the list lengths agree.
std::vector<std::string> tablekeys::TextList(const nlohmann::json& json, const char* key) {
    std::vector<std::string> out;
    if (!json.contains(key)) {
        return out;
    }
    const nlohmann::json& list = json.at(key);
    if (!list.is_array()) {
        throw std::invalid_argument(std::string("\"") + key + "\" must be an array of strings, found " +
                                    Found(list));
    }
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_string()) {
            throw std::invalid_argument(std::string(key) + "[" + std::to_string(i) +
                                        "] must be a string, found " + Found(list[i]));
        }
        out.push_back(list[i].get<std::string>());
    }
    return out;
}

// Only a missing key gives the empty text; an explicit null throws.
std::string tablekeys::Text(const nlohmann::json& json, const char* key) {
    if (!json.contains(key)) {
        return {};
    }
    const nlohmann::json& v = json.at(key);
    if (!v.is_string()) {
        throw std::invalid_argument(std::string("\"") + key + "\" must be a string, found " + Found(v));
    }
    return v.get<std::string>();
}

int tablekeys::WholeNumber(const nlohmann::json& json, const char* key, int fallback) {
    if (!json.contains(key)) {
        return fallback;
    }
    // 3 and 3.0 pass, 3.5 and 1e10 throw. Unsigned values are tested first, in their own type,
    // because one above the signed 64-bit range would turn negative when read as int64 and could
    // seem to fit.
    const nlohmann::json& v = json.at(key);
    // Converting a float such as 1e10 to an int is undefined: only whole numbers in range pass.
    const bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX)
                      : v.is_number_integer()
                          ? v.get<std::int64_t>() >= INT_MIN && v.get<std::int64_t>() <= INT_MAX
                      : v.is_number_float() ? v.get<double>() >= INT_MIN && v.get<double>() <= INT_MAX &&
                                                  std::trunc(v.get<double>()) == v.get<double>()
                                            : false;
    if (!fits) {
        throw std::invalid_argument(std::string("\"") + key +
                                    "\" must be a whole number from -2147483648 to 2147483647, found " +
                                    Found(v));
    }
    // Both casts rely on the range test above.
    return v.is_number_float() ? static_cast<int>(v.get<double>()) : static_cast<int>(v.get<std::int64_t>());
}

// ---- Tables -------------------------------------------------------------------------------

void Tables::RegisterType(const std::string& type, TableFactory factory) {
    // A later registration under the same name replaces the earlier one, built-in types included.
    // Read looks names up as it goes, so a type must be registered before the file is read.
    Factories()[type] = std::move(factory);
}

void Tables::AddTable(std::type_index tableType, std::shared_ptr<TableBase> table) {
    // The absent test has to come first, since typeid on a null pointer's target throws. Classes
    // are compared exactly, so a table of a derived class stays.
    std::erase_if(tableList, [&](const std::shared_ptr<TableBase>& t) {
        return !t || std::type_index(typeid(*t)) == tableType;
    });
    // The map of the added table is not built here; that is the work of its Load.
    tableList.push_back(std::move(table));
}

// Create calls this after Read has succeeded and the instance is set. Bad rows are logged by the
// table and left out, so they do not stop the tables that follow.
void Tables::Load() {
    for (auto& t : tableList) {
        if (t) {
            t->Load();
        }
    }
}

// Fills only the lists. When an entry throws, the tables before it remain in tableList, but Create
// drops the whole unfinished asset.
void Tables::Read(const nlohmann::json& json) {
    tableList.clear();
    if (!json.is_object()) {
        throw std::invalid_argument("the file must hold an object, found " + tablekeys::Found(json));
    }
    // An object without "tableList" is accepted as an empty registry.
    if (!json.contains("tableList")) {
        return;
    }
    const nlohmann::json& list = json.at("tableList");
    if (!list.is_array()) {
        throw std::invalid_argument("\"tableList\" must be an array of tables, found " +
                                    tablekeys::Found(list));
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string where = "tableList[" + std::to_string(i) + "]";
        const nlohmann::json& entry = list[i];
        if (!entry.is_object()) {
            throw std::invalid_argument(where + " must be an object, found " + tablekeys::Found(entry));
        }
        std::string type;
        // Rethrowing adds the place: tableList[2]: "type" must be a string, found 5. A missing
        // type gives "" and ends as an unknown table type below.
        try {
            type = tablekeys::Text(entry, "type");
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(where + ": " + e.what());
        }
        auto it = Factories().find(type);
        if (it == Factories().end()) {
            throw std::invalid_argument(where + ": unknown table type \"" + type + "\"");
        }
        // The places nest from the outside in, for example tableList[0] (SampleTable):
        // mDataList[3]: "_idx" must be a whole number.
        try {
            tableList.push_back(it->second(entry));
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(where + " (" + type + "): " + e.what());
        }
    }
}

// Works on a local registry, so the loaded instance is untouched. Read finds faults of shape, and
// Problem finds unequal lists and bad keys, which Load would only log. The first problem ends the
// check.
std::string Tables::Check(const nlohmann::json& json) {
    Tables tables;
    try {
        tables.Read(json);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    for (size_t i = 0; i < tables.tableList.size(); ++i) {
        if (std::string problem = tables.tableList[i]->Problem(); !problem.empty()) {
            return "tableList[" + std::to_string(i) + "] (" + tables.tableList[i]->TypeName() +
                   "): " + problem;
        }
    }
    return {};
}

namespace {
// Initializing this constant registers the check as a side effect.
[[maybe_unused]] const bool kChecked = (platform::RegisterResourceFile("Tables.json", &Tables::Check), true);
} // namespace

// ---- Localize -----------------------------------------------------------------------------

const std::string& LocalizeData::Get(Language language) const {
    // Three languages have fields of their own and the others live in _more. Set divides them the
    // same way, so a language given its own field must be changed in both, and in Read.
    switch (language) {
    case Language::ko:
        return _ko;
    case Language::ja:
        return _ja;
    case Language::en:
        return _en;
    default:
        break;
    }
    // Get returns a reference, so the empty text must outlive the call.
    static const std::string kNone;
    const auto it = _more.find(language);
    return it == _more.end() ? kNone : it->second;
}

void LocalizeData::Set(Language language, std::string v) {
    switch (language) {
    case Language::en:
        _en = std::move(v);
        break;
    case Language::ko:
        _ko = std::move(v);
        break;
    case Language::ja:
        _ja = std::move(v);
        break;
    default:
        _more[language] = std::move(v);
        break;
    }
}

void LocalizeData::Read(const nlohmann::json& json) {
    // This field does not decide how the row is found: the map is built from the table's mFirstKey
    // list.
    _idx = tablekeys::Text(json, "_idx");
    _ko = tablekeys::Text(json, "_ko");
    _en = tablekeys::Text(json, "_en");
    _ja = tablekeys::Text(json, "_ja");
    // The other columns may be missing from a row: its text then shows in English.
    for (const LanguageInfo& info : Languages()) {
        const std::string column(info.column);
        // The three languages with their own fields were read above and must not be stored in
        // _more too, where Get would not look.
        if (info.id != Language::en && info.id != Language::ko && info.id != Language::ja &&
            json.contains(column)) {
            _more[info.id] = tablekeys::Text(json, column.c_str());
        }
    }
}

Language LocalizeExtention::LanguageOfCode(std::string_view code) {
    // Both an unreadable tag and a language outside the table end as English.
    return LanguageOfTag(code).value_or(Language::en);
}

void LocalizeExtention::ForgetLanguage() {
    // The source is kept, so the next CurrentLanguage asks it again.
    Locale().language.reset();
}

void LocalizeExtention::SetLocaleSource(std::function<std::string()> source) {
    Locale().source = std::move(source);
    // Without this reset the language found through the former source would stay in use.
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
        // The fallback is kept as well: after a failure the source is not asked again until the
        // language is forgotten. A source giving "pt-BR" stores Portuguese.
        state.language = language;
    }
    return *state.language;
}

std::string LocalizeExtention::GetString(const Localize* tableData, std::string_view key) {
    if (!tableData) {
        return {};
    }
    // An unknown key gives the empty text, not the key itself. The row is held by a shared
    // pointer, which keeps the text referred to below alive until it is copied out.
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
    // A missing number reads as 0. As with Localize, lookups use the table's key lists, here
    // joined in pairs, and not this field.
    _idx = tablekeys::WholeNumber(json, "_idx", 0);
    _name = tablekeys::Text(json, "_name");
}

} // namespace Vornhale
