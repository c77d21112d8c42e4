/*
 * Builds small tables in memory, loads them and looks rows up by key, then does the same with the
 * shipped Tables.json. A table holds parallel lists of key texts and rows; Load turns them into
 * the map that GetData searches, so lists changed later have no effect until Load runs again.
 * Tables holds the tables by class, and LocalizeExtention picks a column of a Localize row by the
 * current locale. The locale source is shared by the whole process, so tests that set it clear it
 * before they end.
 */
#include "LogCapture.h"
// Data tables: how key texts become keys (first row wins, number parsing, pair keys), the
// registry's class lookup and replacement, loading again, the shipped localization table,
// and the choice of language when a text is asked for.

#include "framework/tables/Languages.h"
#include "framework/tables/Tables.h"
#include "platform/services/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Vornhale;

namespace {

// The smallest row type, used to try keys without real data. A missing "label" reads as empty
// text.
struct Row {
    std::string label;
    void Read(const nlohmann::json& json) { label = json.value("label", std::string()); }
};

// Builds a loaded table with one row for each first key. A row is marked with its position,
// "row0", "row1" or plain 0, 1, so a lookup shows which of several rows with equal keys was kept.
// Tables with a single key leave the second list empty.
template <class TableT>
std::shared_ptr<TableT> Make(std::vector<std::string> first, std::vector<std::string> second = {}) {
    auto t = std::make_shared<TableT>();
    // Copied rather than moved, since the loop below still needs its length.
    t->mFirstKey = first;
    t->mSecondKey = std::move(second);
    for (size_t i = 0; i < first.size(); ++i) {
        auto row = std::make_shared<typename TableT::DataType>();
        // The branches not taken are discarded at compile time, so a row type needs only the
        // member its own branch writes: a label, a text _idx or a whole-number _idx.
        if constexpr (std::is_same_v<typename TableT::DataType, Row>) {
            row->label = "row" + std::to_string(i);
        } else if constexpr (std::is_same_v<typename TableT::DataType, LocalizeData>) {
            row->_idx = "row" + std::to_string(i);
        } else {
            row->_idx = static_cast<int>(i);
        }
        t->mDataList.push_back(row);
    }
    // Comes last, because the map is built from the lists as they stand at this call.
    t->Load();
    return t;
}

using Errors = testutil::LogCapture;

using TextTable = Table<Row, std::string>;
using IntTable = Table<Row, int>;
using FloatTable = Table<Row, float>;

} // namespace

// ---- Keys ---------------------------------------------------------------------------------

TEST(TableKeys, RepeatedTextKeyKeepsTheFirstRow) {
    auto t = Make<TextTable>({"a", "b", "a"});
    // Fatal on purpose: the next line dereferences the row.
    ASSERT_NE(t->GetData("a"), nullptr);
    EXPECT_EQ(t->GetData("a")->label, "row0");
    EXPECT_EQ(t->GetData("b")->label, "row1");
    EXPECT_EQ(t->dicData.size(), 2u); // the third row is unreachable
}

TEST(TableKeys, TextKeysCompareExactly) {
    // The second key ends in a space. Neither case nor spaces are evened out for text keys, unlike
    // number keys, where " 8 " converts to 8.
    auto t = Make<TextTable>({"Key", "key "});
    EXPECT_EQ(t->GetData("key"), nullptr);
    EXPECT_EQ(t->GetData("Key")->label, "row0");
    EXPECT_EQ(t->GetData("key ")->label, "row1");
}

TEST(TableKeys, NumberTextsThatMeanTheSameNumberAreOneKey) {
    // Both texts convert to 7, so the second row meets a key already taken and "row0" stays.
    auto t = Make<IntTable>({"07", "7"});
    ASSERT_NE(t->GetData(7), nullptr);
    EXPECT_EQ(t->GetData(7)->label, "row0");
    EXPECT_EQ(t->dicData.size(), 1u);
}

TEST(TableKeys, NumberConversion) {
    struct Case {
        const char* text;
        bool converts;
        int value;
    };
    // One sign and surrounding spaces are accepted, but the rest must be digits to the end: "7a"
    // is refused rather than read as 7. "99999999999" is refused because it does not fit in an
    // int.
    const std::vector<Case> cases = {
        {"12", true, 12}, {"-3", true, -3},  {"+5", true, 5},   {" 8 ", true, 8}, {"7a", false, 0},
        {"", false, 0},   {"1.5", false, 0}, {"+-2", false, 0}, {"x", false, 0},  {"99999999999", false, 0},
    };
    for (const Case& c : cases) {
        // Made before the table, because loading is what reports a bad key, and made anew for each
        // case so the count starts from zero.
        Errors errors;
        auto t = Make<IntTable>({c.text});
        // A key that does not convert leaves its row out of the map instead of being stored under
        // 0.
        EXPECT_EQ(t->dicData.size(), c.converts ? 1u : 0u) << '"' << c.text << '"';
        if (c.converts) {
            EXPECT_NE(t->GetData(c.value), nullptr) << c.text;
        } else {
            EXPECT_EQ(errors.errors.size(), 1u) << "a key that does not convert is reported: " << c.text;
        }
    }
    // "1.5" and "1.50" are the same float, so three rows give two keys. 1.5 and -0.25 have exact
    // binary forms, which lets the lookups below match without rounding trouble.
    auto f = Make<FloatTable>({"1.5", "1.50", "-0.25"});
    EXPECT_EQ(f->GetData(1.5f)->label, "row0");
    EXPECT_EQ(f->GetData(-0.25f)->label, "row2");
    EXPECT_EQ(f->dicData.size(), 2u);
}

TEST(TableKeys, PairKeysUseBothParts) {
    // The rows become {1, 2}, {1, 1} and {2, 1}. Having both {1, 2} and {2, 1} shows that the
    // order of the parts counts, and {2, 2} shows that parts seen in different rows do not
    // combine.
    auto t = Make<SampleTable>({"1", "1", "2"}, {"2", "1", "1"});
    ASSERT_NE(t->GetData({1, 2}), nullptr);
    EXPECT_EQ(t->GetData({1, 2})->idx(), 0);
    EXPECT_EQ(t->GetData({1, 1})->idx(), 1);
    EXPECT_EQ(t->GetData({2, 1})->idx(), 2);
    EXPECT_EQ(t->GetData({2, 2}), nullptr);
    auto padded = Make<SampleTable>({"01"}, {"002"});
    EXPECT_NE(padded->GetData({1, 2}), nullptr) << "parts are parsed as numbers";
}

TEST(TableKeys, RepeatedPairIsReportedAndTheFirstRowKeepsIt) {
    Errors errors;
    // "03" and "3" convert to the same number, so both rows have the key {3, 4}. Duplicates are
    // found after conversion, not by comparing texts.
    auto t = Make<SampleTable>({"3", "03"}, {"4", "4"});
    EXPECT_EQ(t->GetData({3, 4})->idx(), 0);
    EXPECT_EQ(t->dicData.size(), 1u);
    EXPECT_EQ(errors.errors.size(), 1u);
}

TEST(TableKeys, ListsOfUnequalLengthUseTheCommonRows) {
    Errors errors;
    // Filled by hand because Make gives each first key a row. With three keys and two rows, "a"
    // and "b" are loaded, "c" is dropped, and the mismatch is reported once.
    auto t = std::make_shared<TextTable>();
    t->mFirstKey = {"a", "b", "c"};
    t->mDataList = {std::make_shared<Row>(Row{"A"}), std::make_shared<Row>(Row{"B"})};
    t->Load();
    EXPECT_EQ(t->GetData("b")->label, "B");
    EXPECT_EQ(t->GetData("c"), nullptr);
    EXPECT_EQ(errors.errors.size(), 1u);
}

// ---- Loading ------------------------------------------------------------------------------

TEST(TableLoad, LoadingAgainGivesTheSameMap) {
    auto t = Make<TextTable>({"a", "b", "a", "c"});
    // A copy, not a reference, so the second Load cannot change what it is compared with. The
    // values are shared pointers and compare by address: equality means the very same row objects,
    // not equal copies.
    const auto once = t->dicData;
    t->Load();
    EXPECT_EQ(t->dicData, once); // same keys, same shared rows
}

TEST(TableLoad, LoadingStartsFromAnEmptyMap) {
    auto t = Make<TextTable>({"a", "b"});
    // The setters replace the lists while the map still holds "a" and "b". Load must clear it
    // first, or the old keys would still be found.
    t->SetFirstKey({"c"});
    t->SetDataList({std::make_shared<Row>(Row{"C"})});
    t->Load();
    EXPECT_EQ(t->GetData("a"), nullptr);
    EXPECT_EQ(t->GetData("c")->label, "C");
}

TEST(TableLoad, MapIsEmptyUntilLoaded) {
    // Make would call Load itself, so this table is put together by hand to look at the state
    // before it.
    Localize t;
    t.mFirstKey = {"a"};
    t.mDataList = {std::make_shared<LocalizeData>()};
    EXPECT_EQ(t.GetData("a"), nullptr);
    t.Load();
    EXPECT_NE(t.GetData("a"), nullptr);
}

// ---- Registry -----------------------------------------------------------------------------

TEST(TableRegistry, LastTableOfTheClassWins) {
    Tables tables;
    auto first = Make<Localize>({"a"});
    auto sample = Make<SampleTable>({"1"}, {"1"});
    auto second = Make<Localize>({"b"});
    // Two tables of one class with another class between them: the later entry is returned,
    // whatever stands in between.
    tables.tableList = {first, sample, second};
    EXPECT_EQ(tables.GetTable<Localize>(), second.get());
    EXPECT_EQ(tables.GetTable<SampleTable>(), sample.get());
}

// The lookup compares exact classes, so asking for a base class does not find a derived table, as
// a dynamic_cast would. The extra parentheses around the call keep the comma of the template
// arguments from splitting the macro's arguments.
TEST(TableRegistry, ClassMustMatchExactly) {
    Tables tables;
    tables.tableList = {Make<Localize>({"a"})};
    // Localize is a Table<LocalizeData, text>, but not of that class itself.
    EXPECT_EQ((tables.GetTable<Table<LocalizeData, std::string>>()), nullptr);
    EXPECT_EQ(tables.GetTable<SampleTable>(), nullptr);
    tables.tableList.clear();
    EXPECT_EQ(tables.GetTable<Localize>(), nullptr);
}

TEST(TableRegistry, AddTableReplacesEveryEntryOfTheClassAndAbsentOnes) {
    Tables tables;
    auto a = Make<Localize>({"a"});
    auto sample = Make<SampleTable>({"1"}, {"1"});
    auto b = Make<Localize>({"b"});
    // Entries a and b share the new table's class and one entry is null. AddTable drops all three,
    // keeps the sample and appends c, so the list ends as {sample, c}.
    tables.tableList = {a, nullptr, sample, b};
    auto c = Make<Localize>({"c"});
    tables.AddTable(typeid(Localize), c);
    // Fatal, because the next lines index both entries.
    ASSERT_EQ(tables.tableList.size(), 2u);
    EXPECT_EQ(tables.tableList[0], sample);
    EXPECT_EQ(tables.tableList[1], c);
    EXPECT_EQ(tables.GetTable<Localize>(), c.get());
}

TEST(TableRegistry, ReadBuildsTablesByTypeNameAndLoadBuildsTheirMaps) {
    Tables tables;
    // Read creates each table from its "type" and fills its lists, but leaves the maps empty. Load
    // then builds them, so the SampleTable row is found under {2, 5}, from "2" and "5", and not
    // under its _idx of 25.
    tables.Read(nlohmann::json::parse(R"({"tableList": [
        {"type": "Localize", "mFirstKey": ["hello"], "mDataList": [{"_idx": "hello", "_en": "Hello", "_ko": "안녕"}]},
        {"type": "SampleTable", "mFirstKey": ["2"], "mSecondKey": ["5"], "mDataList": [{"_idx": 25, "_name": "x"}]}
    ]})"));
    ASSERT_NE(tables.GetTable<Localize>(), nullptr);
    EXPECT_EQ(tables.GetTable<Localize>()->GetData("hello"), nullptr) << "not built before Load";
    tables.Load();
    EXPECT_EQ(tables.GetTable<Localize>()->GetData("hello")->ko(), "안녕");
    EXPECT_EQ(tables.GetTable<SampleTable>()->GetData({2, 5})->name(), "x");
    // An unknown type name makes Read throw instead of skipping the entry.
    EXPECT_THROW(tables.Read(nlohmann::json::parse(R"({"tableList": [{"type": "Nope"}]})")),
                 std::invalid_argument);
}

// Every authored field is checked before use; a number is taken only when it is whole and an
// int holds it ("_idx": 1e10 was converted with undefined results). The resource check of
// Tables.json says the first fault with its place.
TEST(TableRegistry, CheckNamesTheTableTheRowTheFieldAndTheRule) {
    // The expected texts are matched as parts of the message, so a case may give the place, the
    // rule or both. The first two cases sit on either side of the int limits: -2147483648 is
    // accepted, 1e10 is not. 2147483648 is one past the largest int and is refused too.
    const struct {
        const char* json;
        const char* problem; // empty: good
    } cases[] = {
        {R"({"tableList": [{"type": "SampleTable", "mFirstKey": ["1"], "mSecondKey": ["2"],
             "mDataList": [{"_idx": -2147483648, "_name": "x"}]}]})",
         ""},
        {R"({"tableList": [{"type": "SampleTable", "mFirstKey": ["1"], "mSecondKey": ["2"],
             "mDataList": [{"_idx": 1e10}]}]})",
         "tableList[0] (SampleTable): mDataList[0]: \"_idx\" must be a whole number from -2147483648 to "
         "2147483647, found 10000000000.0"},
        {R"({"tableList": [{"type": "SampleTable", "mFirstKey": ["1"], "mSecondKey": ["2"], "mDataList": [{"_idx": 0.5}]}]})",
         "\"_idx\" must be a whole number"},
        {R"({"tableList": [{"type": "SampleTable", "mFirstKey": ["1"], "mSecondKey": ["2"], "mDataList": [{"_idx": 2147483648}]}]})",
         "\"_idx\" must be a whole number"},
        {R"({"tableList": [{"type": "SampleTable", "mFirstKey": ["1"], "mSecondKey": ["2"], "mDataList": [{"_name": 3}]}]})",
         "mDataList[0]: \"_name\" must be a string, found 3"},
        {R"({"tableList": [{"type": "Localize", "mFirstKey": ["a"], "mDataList": [{"_en": ["x"]}]}]})",
         "tableList[0] (Localize): mDataList[0]: \"_en\" must be a string, found an array"},
        {R"({"tableList": [{"type": "Localize", "mFirstKey": ["a", 2], "mDataList": [{}, {}]}]})",
         "tableList[0] (Localize): mFirstKey[1] must be a string, found 2"},
        {R"({"tableList": [{"type": "Localize", "mFirstKey": ["a", "b"], "mDataList": [{}]}]})",
         "tableList[0] (Localize): its key and row lists differ in length (2 keys, 1 rows)"},
        {R"({"tableList": [{"type": "SampleTable", "mFirstKey": ["x"], "mSecondKey": ["2"], "mDataList": [{}]}]})",
         "tableList[0] (SampleTable): the key (\"x\", \"2\") of row 0 does not convert"},
        {R"({"tableList": [{"type": "SampleTable", "mFirstKey": ["1", "1"], "mSecondKey": ["2", "2"],
             "mDataList": [{}, {}]}]})",
         "the key (\"1\", \"2\") of row 1 is repeated"},
        {R"({"tableList": [{"type": "Localize", "mDataList": [5]}]})",
         "mDataList[0] must be an object, found 5"},
        {R"({"tableList": [{"mFirstKey": []}]})", "tableList[0]: unknown table type \"\""},
        {R"({"tableList": [{"type": 7}]})", "tableList[0]: \"type\" must be a string, found 7"},
        {R"({"tableList": {}})", "\"tableList\" must be an array of tables, found an object"},
        {R"([])", "the file must hold an object, found an array"},
    };
    for (const auto& c : cases) {
        const std::string problem = Tables::Check(nlohmann::json::parse(c.json));
        // Good input needs its own branch: searching for an empty text succeeds in whatever
        // message is given, so find would pass even when a fault was reported.
        if (std::string(c.problem).empty()) {
            EXPECT_EQ(problem, "") << c.json;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
            // The JSON library starts its exception texts with "json.exception". Finding that here
            // would mean a library error came through in place of a message that names the table
            // and field.
            EXPECT_EQ(problem.find("json.exception"), std::string::npos) << problem;
        }
    }
}

TEST(TableRegistry, ShippedLocalizationIsComplete) {
    std::ifstream in(std::string(PEBBLEFORD_SOURCE_RESOURCES) + "/Tables.json");
    ASSERT_TRUE(in) << "resources/Tables.json";
    Tables tables;
    Errors errors;
    tables.Read(nlohmann::json::parse(in));
    tables.Load();
    // The message is evaluated on failure alone, so front() is not called on an empty list.
    EXPECT_TRUE(errors.errors.empty()) << errors.errors.front();
    const Localize* loc = tables.GetTable<Localize>();
    ASSERT_NE(loc, nullptr);
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(loc->mFirstKey.size(), loc->mDataList.size());
    std::set<std::string> seen;
    for (size_t i = 0; i < loc->mFirstKey.size(); ++i) {
        const std::string& key = loc->mFirstKey[i];
        const LocalizeData& row = *loc->mDataList[i];
        // Each row names its own key, so a row out of step with the key list shows here.
        EXPECT_EQ(row.idx(), key) << "row " << i;
        // Load keeps the first of two equal keys, so a repeated one would hide its later row. The
        // insert reports false for a key already seen.
        EXPECT_TRUE(seen.insert(key).second) << "repeated key " << key;
        EXPECT_FALSE(row.en().empty()) << key;
        EXPECT_FALSE(row.ko().empty()) << key;
        EXPECT_FALSE(row.ja().empty()) << key;
    }
    EXPECT_NE(tables.GetTable<SampleTable>(), nullptr);
}

// The placeholders and colour tags of a text, in order: a translation keeps English's.
std::vector<std::string> Placeholders(const std::string& text) {
    // Static, so the pattern is compiled once and not for each text of each language.
    static const std::regex kMark(R"(\{[0-9]+\}|<color=#[0-9a-fA-F]+>|</color>)");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kMark); it != std::sregex_iterator();
         ++it) {
        out.push_back(it->str());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(TableRegistry, EveryLanguageHasEveryTextWithItsPlaceholders) {
    std::ifstream in(std::string(PEBBLEFORD_SOURCE_RESOURCES) + "/Tables.json");
    ASSERT_TRUE(in) << "resources/Tables.json";
    Tables tables;
    tables.Read(nlohmann::json::parse(in));
    tables.Load();
    const Localize* loc = tables.GetTable<Localize>();
    ASSERT_NE(loc, nullptr);
    // Guards the loop below, which would pass without checking anything if the list were empty.
    EXPECT_GE(Languages().size(), 15u);
    for (const LanguageInfo& language : Languages()) {
        // Keys are gathered for a whole language and checked after the loop, so one failure lists
        // them all.
        std::string missing, changed;
        for (const auto& row : loc->mDataList) {
            const std::string& text = row->Get(language.id);
            // An empty text is listed as missing and not compared as well, so one gap is not
            // reported twice.
            if (text.empty()) {
                missing += row->idx() + " ";
            } else if (Placeholders(text) != Placeholders(row->en())) {
                changed += row->idx() + " ";
            }
        }
        EXPECT_EQ(missing, "") << language.column << " lacks these texts";
        EXPECT_EQ(changed, "") << language.column << ": these texts lose or gain a placeholder of English's";
    }
}

TEST(Languages, TheTableNamesEachLanguageOnceWithItsColumnAndValue) {
    // Insertion into a set fails for a repeat, which is how codes, columns and stored values are
    // shown to be unique. Two languages sharing a value could not be told apart when it is turned
    // back into a language.
    std::set<std::string_view> codes, columns;
    std::set<int> values;
    for (const LanguageInfo& info : Languages()) {
        EXPECT_TRUE(codes.insert(info.code).second) << info.code;
        EXPECT_TRUE(columns.insert(info.column).second) << info.column;
        EXPECT_TRUE(values.insert(static_cast<int>(info.id)).second) << info.code;
        EXPECT_FALSE(info.name.empty()) << info.code;
        // Compares addresses: InfoOf must return the table's own entry, not a copy or a neighbour.
        EXPECT_EQ(&InfoOf(info.id), &info);
        EXPECT_EQ(LanguageOfValue(static_cast<int>(info.id)), info.id);
        EXPECT_EQ(LanguageOfTag(info.code), info.id) << "its own code names it";
    }
    // Values outside the table give no language, so a caller has to handle a bad stored number
    // itself.
    for (int bad : {-1, 17, 99}) {
        EXPECT_EQ(LanguageOfValue(bad), std::nullopt) << bad;
    }
    // Stored values: the first three are those of the configuration's enumeration.
    EXPECT_EQ(static_cast<int>(Language::en), 0);
    EXPECT_EQ(static_cast<int>(Language::ko), 1);
    EXPECT_EQ(static_cast<int>(Language::ja), 2);
}

TEST(Languages, ALocaleNameOrLanguageTagNamesItsLanguage) {
    struct Case {
        const char* tag;
        std::optional<Language> language;
    };
    // What follows "." or "@" does not affect the language, "_" and "-" both separate parts, and
    // case is ignored. For Chinese the script decides before the region: zh-Hans-HK is simplified
    // although zh-HK is traditional, and plain zh is simplified. "in" is the older code for
    // Indonesian. The first part must match as a whole, so "english" is not taken for en. "C" and
    // "POSIX" name no language.
    const std::vector<Case> cases = {
        {"en_US.UTF-8", Language::en},
        {"pt_BR.UTF-8", Language::pt},
        {"pt-PT", Language::pt},
        {"zh_TW", Language::zh_Hant},
        {"zh_TW.Big5", Language::zh_Hant},
        {"zh-HK", Language::zh_Hant},
        {"zh_Hant", Language::zh_Hant},
        {"zh-Hant-CN", Language::zh_Hant},
        {"zh-Hans-HK", Language::zh_Hans},
        {"zh_CN.UTF-8", Language::zh_Hans},
        {"zh", Language::zh_Hans},
        {"ZH-tw", Language::zh_Hant},
        {"KO", Language::ko},
        {"ja_JP.eucJP", Language::ja},
        {"de_DE@euro", Language::de},
        {"fr_CA.UTF-8", Language::fr},
        {"es-419", Language::es},
        {"ar_EG.UTF-8", Language::ar},
        {"hi_IN", Language::hi},
        {"th_TH.TIS-620", Language::th},
        {"in_ID", Language::id},
        {"id-ID", Language::id},
        {"vi_VN", Language::vi},
        {"ru_RU.KOI8-R", Language::ru},
        {"tr_TR", Language::tr},
        {"it_IT", Language::it},
        {"", std::nullopt},
        {"C", std::nullopt},
        {"C.UTF-8", std::nullopt},
        {"POSIX", std::nullopt},
        {"nb_NO.UTF-8", std::nullopt},
        {"*", std::nullopt},
        {"_US", std::nullopt},
        {"english", std::nullopt},
        {"e1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageOfTag(c.tag), c.language) << "\"" << c.tag << "\"";
    }
}

TEST(LocalizeText, TheOtherLanguagesColumnsAreReadWhenPresent) {
    LocalizeData row;
    row.Read(nlohmann::json::parse(R"({"_idx": "next", "_en": "Next", "_ko": "다음", "_ja": "次へ",
                                       "_fr": "Suivant", "_zh_hant": "下一關"})"));
    EXPECT_EQ(row.Get(Language::fr), "Suivant");
    EXPECT_EQ(row.Get(Language::zh_Hant), "下一關");
    // Get returns the column as it is. Falling back to English belongs to GetString, so a caller
    // of Get sees the gap.
    EXPECT_EQ(row.Get(Language::de), "") << "a column not written yet";
    EXPECT_EQ(row.Get(Language::ko), "다음");
    LocalizeData bad;
    try {
        // A column that is present must be text; a number is refused, not converted. The error
        // names the column so the faulty entry can be found.
        bad.Read(nlohmann::json::parse(R"({"_idx": "next", "_en": "Next", "_ar": 7})"));
        ADD_FAILURE() << "a number read as a text";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("_ar"), std::string::npos) << e.what();
    }
}

// ---- Texts --------------------------------------------------------------------------------

TEST(LocalizeText, PicksTheLanguageOfTheLocaleAndFallsBackToEnglish) {
    // One row has three languages and the other has English alone, so the cases can tell a missing
    // translation from an unsupported choice.
    auto table = std::make_shared<Localize>();
    auto full = std::make_shared<LocalizeData>();
    full->SetEn("Next");
    full->SetKo("다음");
    full->SetJa("次へ");
    auto englishOnly = std::make_shared<LocalizeData>();
    englishOnly->SetEn("Share");
    table->mFirstKey = {"next", "share"};
    table->mDataList = {full, englishOnly};
    table->Load();

    struct Case {
        const char* locale;
        const char* key;
        const char* expected;
    };
    // "fr" is a known language, but the row has no French text, so English is used, as it is for
    // an empty locale. "share" has no Korean and falls back the same way. A key that is not in the
    // table gives empty text, not the key itself.
    const std::vector<Case> cases = {
        {"ko", "next", "다음"},   {"ja", "next", "次へ"},   {"en", "next", "Next"},
        {"fr", "next", "Next"},   {"", "next", "Next"},     {"KO", "next", "다음"},
        {"ko", "share", "Share"}, {"ja", "share", "Share"}, {"ko", "missing", ""},
    };
    for (const Case& c : cases) {
        // The source captures the loop variable by reference, so it is valid for this pass alone.
        // Each pass sets a new one, and the last is cleared after the loop before it could be
        // called with a dead reference.
        LocalizeExtention::SetLocaleSource([&c] { return std::string(c.locale); });
        EXPECT_EQ(LocalizeExtention::GetString(table.get(), c.key), c.expected) << c.locale << " " << c.key;
    }
    // No table at all is treated like an unknown key.
    EXPECT_EQ(LocalizeExtention::GetString(nullptr, "next"), "");
    LocalizeExtention::SetLocaleSource({});
}

TEST(LocalizeText, LocaleThatCannotBeReadMeansEnglish) {
    auto table = Make<Localize>({"k"});
    // Set after Make has already loaded the table. This works because the map shares the row
    // objects with the list, so a changed row needs no new Load.
    table->mDataList[0]->SetEn("E");
    table->mDataList[0]->SetKo("K");
    Errors errors;
    // The return type is spelled out because a body that just throws would be deduced as void.
    LocalizeExtention::SetLocaleSource([]() -> std::string { throw std::runtime_error("no native class"); });
    // The exception stops inside the text lookup, which logs it once and goes on in English, so a
    // failing locale source cannot break a caller that wants a text.
    EXPECT_EQ(LocalizeExtention::GetString(table.get(), "k"), "E");
    EXPECT_EQ(errors.errors.size(), 1u);
    // With no source set, the language is English. This also removes the throwing source, which
    // later tests would otherwise meet.
    LocalizeExtention::SetLocaleSource({});
    EXPECT_EQ(LocalizeExtention::CurrentLanguage(), Language::en);
}
