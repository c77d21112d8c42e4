#pragma once
// Data tables: authored rows kept as parallel lists (key texts and row records), built into
// a map from typed key to row when loaded. The registry asset "Tables" holds every authored
// table, builds them all when it is loaded and hands a table out by its class.
//
// Sections: key conversion, Table<T_Data, T_KEY>, Tables (the registry), Localize and
// LocalizeExtention, SampleTable.

#include "framework/config/Config.h"
#include "framework/singleton/Singleton.h"
#include "platform/services/Log.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

namespace Vornhale {

// ---- Key conversion -----------------------------------------------------------------------

namespace tablekeys {

template <class T> struct IsPair : std::false_type {};
template <class A, class B> struct IsPair<std::pair<A, B>> : std::true_type {};

// Decimal text to a number, in the classic "C" number format (digits, an optional sign, a
// '.' decimal point); surrounding blanks are ignored. Absent when the text is not a number.
std::optional<int> ParseInt(std::string_view text);
std::optional<float> ParseFloat(std::string_view text);

// One key text as a single key: a text key stays as it is, a number key is parsed.
template <class T> std::optional<T> ToKey(const std::string& text) {
    if constexpr (std::is_same_v<T, std::string>) {
        return text;
    } else if constexpr (std::is_same_v<T, int>) {
        return ParseInt(text);
    } else if constexpr (std::is_same_v<T, float>) {
        return ParseFloat(text);
    } else {
        static_assert(sizeof(T) == 0, "a single table key is a text, an int or a float");
    }
}

// One key text as one part of a pair key. A part type without a conversion gets its empty
// value, the same for every row.
template <class T> std::optional<T> ToPart(const std::string& text) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, int> || std::is_same_v<T, float>) {
        return ToKey<T>(text);
    } else {
        return T{};
    }
}

// Authored fields, checked before use: each throws std::invalid_argument with the key and the
// rule. A missing key leaves the default.
std::string Found(const nlohmann::json& j);
std::vector<std::string> TextList(const nlohmann::json& json, const char* key);
std::string Text(const nlohmann::json& json, const char* key);
int WholeNumber(const nlohmann::json& json, const char* key, int fallback);

} // namespace tablekeys

// ---- Table --------------------------------------------------------------------------------

// Table<> is the base of every table; Table<T_Data, T_KEY> holds rows of T_Data keyed by
// T_KEY: a text, an int or a float taken from mFirstKey, or a pair built from mFirstKey and
// mSecondKey. T_Data is a class with `void Read(const nlohmann::json&)`.
template <class T_Data = void, class T_KEY = void> class Table;

template <> class Table<void, void> {
public:
    virtual ~Table() = default;
    virtual void Load() {}
    // What Load would report (lists of unequal length, a key that does not convert, a repeated
    // pair key), or "": the resource check refuses such a table.
    virtual std::string Problem() const { return {}; }
    // The name authored tables give as their "type".
    virtual const char* TypeName() const { return "Table"; }
};
using TableBase = Table<>;

template <class T_Data, class T_KEY> class Table : public TableBase {
public:
    using DataType = T_Data;
    using KeyType = T_KEY;
    using Row = std::shared_ptr<T_Data>;

    std::vector<std::string> mFirstKey;
    std::vector<std::string> mSecondKey; // pair keys only
    std::vector<Row> mDataList;
    std::map<T_KEY, Row> dicData; // built by Load

    const std::vector<std::string>& FirstKey() const { return mFirstKey; }
    void SetFirstKey(std::vector<std::string> keys) { mFirstKey = std::move(keys); }
    const std::vector<std::string>& SecondKey() const { return mSecondKey; }
    void SetSecondKey(std::vector<std::string> keys) { mSecondKey = std::move(keys); }
    const std::vector<Row>& DataList() const { return mDataList; }
    void SetDataList(std::vector<Row> rows) { mDataList = std::move(rows); }

    // The row with that key, or nullptr.
    Row GetData(const T_KEY& key) const {
        auto it = dicData.find(key);
        return it == dicData.end() ? nullptr : it->second;
    }

    // Rebuilds the map from the lists. A single-part key met again is skipped (the earlier row
    // keeps it). Rows past the end of a shorter list, key texts that do not convert, absent
    // rows and repeated pair keys are left out and reported on the error log.
    void Load() override {
        dicData.clear();
        size_t count = std::min(mFirstKey.size(), mDataList.size());
        if constexpr (tablekeys::IsPair<T_KEY>::value) {
            count = std::min(count, mSecondKey.size());
        }
        if (count != mFirstKey.size() || count != mDataList.size() ||
            (tablekeys::IsPair<T_KEY>::value && count != mSecondKey.size())) {
            Report("its key and row lists differ in length; only the first " + std::to_string(count) +
                   " rows are used");
        }
        for (size_t i = 0; i < count; ++i) {
            if (!mDataList[i]) {
                Report("row " + std::to_string(i) + " is absent");
                continue;
            }
            if constexpr (tablekeys::IsPair<T_KEY>::value) {
                using P1 = typename T_KEY::first_type;
                using P2 = typename T_KEY::second_type;
                auto first = tablekeys::ToPart<P1>(mFirstKey[i]);
                auto second = tablekeys::ToPart<P2>(mSecondKey[i]);
                if (!first || !second) {
                    Report("the key (\"" + mFirstKey[i] + "\", \"" + mSecondKey[i] + "\") of row " +
                           std::to_string(i) + " does not convert");
                    continue;
                }
                if (!dicData.emplace(T_KEY(*first, *second), mDataList[i]).second) {
                    Report("the key (\"" + mFirstKey[i] + "\", \"" + mSecondKey[i] + "\") of row " +
                           std::to_string(i) + " is repeated");
                }
            } else {
                auto key = tablekeys::ToKey<T_KEY>(mFirstKey[i]);
                if (!key) {
                    Report("the key \"" + mFirstKey[i] + "\" of row " + std::to_string(i) +
                           " does not convert");
                    continue;
                }
                dicData.emplace(*key, mDataList[i]); // an earlier row keeps its key
            }
        }
    }

    std::string Problem() const override {
        size_t count = std::min(mFirstKey.size(), mDataList.size());
        if constexpr (tablekeys::IsPair<T_KEY>::value) {
            count = std::min(count, mSecondKey.size());
        }
        if (count != mFirstKey.size() || count != mDataList.size() ||
            (tablekeys::IsPair<T_KEY>::value && count != mSecondKey.size())) {
            return "its key and row lists differ in length (" + std::to_string(mFirstKey.size()) + " keys, " +
                   (tablekeys::IsPair<T_KEY>::value ? std::to_string(mSecondKey.size()) + " second keys, "
                                                    : "") +
                   std::to_string(mDataList.size()) + " rows)";
        }
        std::map<T_KEY, size_t> seen;
        for (size_t i = 0; i < count; ++i) {
            if constexpr (tablekeys::IsPair<T_KEY>::value) {
                auto first = tablekeys::ToPart<typename T_KEY::first_type>(mFirstKey[i]);
                auto second = tablekeys::ToPart<typename T_KEY::second_type>(mSecondKey[i]);
                if (!first || !second) {
                    return "the key (\"" + mFirstKey[i] + "\", \"" + mSecondKey[i] + "\") of row " +
                           std::to_string(i) + " does not convert to its key types";
                }
                if (!seen.emplace(T_KEY(*first, *second), i).second) {
                    return "the key (\"" + mFirstKey[i] + "\", \"" + mSecondKey[i] + "\") of row " +
                           std::to_string(i) + " is repeated";
                }
            } else if (!tablekeys::ToKey<T_KEY>(mFirstKey[i])) {
                return "the key \"" + mFirstKey[i] + "\" of row " + std::to_string(i) +
                       " does not convert to its key type";
            }
        }
        return {};
    }

    // Reads the authored lists: "mFirstKey", "mSecondKey" (arrays of texts) and "mDataList"
    // (row objects). Throws std::invalid_argument naming the list, the row and the rule.
    void ReadLists(const nlohmann::json& json) {
        mFirstKey = tablekeys::TextList(json, "mFirstKey");
        mSecondKey = tablekeys::TextList(json, "mSecondKey");
        mDataList.clear();
        if (json.contains("mDataList")) {
            const nlohmann::json& rows = json.at("mDataList");
            if (!rows.is_array()) {
                throw std::invalid_argument("\"mDataList\" must be an array of rows, found " +
                                            tablekeys::Found(rows));
            }
            for (size_t i = 0; i < rows.size(); ++i) {
                if (!rows[i].is_object()) {
                    throw std::invalid_argument("mDataList[" + std::to_string(i) +
                                                "] must be an object, found " + tablekeys::Found(rows[i]));
                }
                auto data = std::make_shared<T_Data>();
                try {
                    data->Read(rows[i]);
                } catch (const std::invalid_argument& e) {
                    throw std::invalid_argument("mDataList[" + std::to_string(i) + "]: " + e.what());
                }
                mDataList.push_back(std::move(data));
            }
        }
        dicData.clear();
    }

private:
    void Report(const std::string& what) const {
        platform::Log::Error(std::string("table ") + TypeName() + ": " + what);
    }
};

// ---- Tables -------------------------------------------------------------------------------

class Tables final : public SingletonAsset<Tables>, public ILoader {
public:
    static constexpr const char* ClassName = "Tables";

    std::vector<std::shared_ptr<TableBase>> tableList;

    // Removes every absent entry and every table of exactly this class, then appends `table`.
    void AddTable(std::type_index tableType, std::shared_ptr<TableBase> table);
    // The last registered table whose class is exactly T, or nullptr.
    template <class T> T* GetTable() const {
        T* result = nullptr;
        for (const auto& t : tableList) {
            if (t && std::type_index(typeid(*t)) == std::type_index(typeid(T))) {
                result = static_cast<T*>(t.get());
            }
        }
        return result;
    }

    // Loads every registered table, in list order.
    void Load() override;
    // Reads "tableList": each entry names its class in "type" and carries that table's lists.
    // Throws for an entry of an unknown type or a malformed one, naming it.
    void Read(const nlohmann::json& json);
    // The resource check of Tables.json: "" or "place: rule".
    static std::string Check(const nlohmann::json& json);

    // Makes a table from its authored JSON; one factory per table class name. Localize and
    // SampleTable are known from the start.
    using TableFactory = std::function<std::shared_ptr<TableBase>(const nlohmann::json&)>;
    static void RegisterType(const std::string& type, TableFactory factory);
    template <class T> static void RegisterType(const std::string& type) {
        RegisterType(type, [](const nlohmann::json& json) {
            auto table = std::make_shared<T>();
            table->ReadLists(json);
            return table;
        });
    }
};

// ---- Localize -----------------------------------------------------------------------------

class LocalizeData {
public:
    std::string _idx;
    std::string _ko;
    std::string _en;
    std::string _ja;
    // The other languages' columns ("_zh_hans", "_ar", ...; see Languages.h), by the
    // Language's value; an empty text is one not yet written.
    std::map<Language, std::string> _more;

    const std::string& idx() const { return _idx; }
    void SetIdx(std::string v) { _idx = std::move(v); }
    const std::string& ko() const { return _ko; }
    void SetKo(std::string v) { _ko = std::move(v); }
    const std::string& en() const { return _en; }
    void SetEn(std::string v) { _en = std::move(v); }
    const std::string& ja() const { return _ja; }
    void SetJa(std::string v) { _ja = std::move(v); }

    // The text of one language column; empty when the row has none.
    const std::string& Get(Language language) const;
    void Set(Language language, std::string v);
    void Read(const nlohmann::json& json);
};

class Localize final : public Table<LocalizeData, std::string> {
public:
    const char* TypeName() const override { return "Localize"; }
};

class LocalizeExtention {
public:
    // The text to show for `key`: the column of the player's language, or the English one
    // when that is empty; the empty text when the table is absent or has no such key.
    static std::string GetString(const Localize* tableData, std::string_view key);

    // The player's language, asked of the locale source once and kept.
    static Language CurrentLanguage();
    // Where the language code comes from (a tag or locale name, "ko", "pt-BR", "zh_TW";
    // one of no known language reads as English). The game installs the player's choice or
    // the native layer's locale; without a source the language is English. Setting a source
    // forgets the language found before, and so does ForgetLanguage (the choice changed).
    static void SetLocaleSource(std::function<std::string()> source);
    static void ForgetLanguage();
    static Language LanguageOfCode(std::string_view code);
};

// ---- SampleTable --------------------------------------------------------------------------

class SampleTableData {
public:
    int _idx = 0;
    std::string _name;

    int idx() const { return _idx; }
    void SetIdx(int v) { _idx = v; }
    const std::string& name() const { return _name; }
    void SetName(std::string v) { _name = std::move(v); }

    void Read(const nlohmann::json& json);
};

class SampleTable final : public Table<SampleTableData, std::pair<int, int>> {
public:
    const char* TypeName() const override { return "SampleTable"; }
};

} // namespace Vornhale
