#pragma once
// Data tables: the registry asset "Tables" holds every authored table, builds them all when
// it is loaded and hands a table out by its class.

#include "framework/singleton/Singleton.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <typeindex>
#include <vector>

namespace Vornhale {

class Table {
public:
    virtual ~Table() = default;
    virtual void Load() {}
};

class Tables final : public SingletonAsset<Tables>, public ILoader {
public:
    static constexpr const char* ClassName = "Tables";

    std::vector<std::shared_ptr<Table>> tableList;

    // Replaces every table of exactly this class (and every absent entry) with `table`.
    void AddTable(std::type_index tableType, std::shared_ptr<Table> table);
    // The last registered table whose class is exactly T, or nullptr.
    template <class T>
    T* GetTable() const {
        T* result = nullptr;
        for (const auto& t : tableList) {
            if (t && std::type_index(typeid(*t)) == std::type_index(typeid(T))) {
                result = static_cast<T*>(t.get());
            }
        }
        return result;
    }

    void Load() override;
    void Read(const nlohmann::json& json);

    // Makes a table from its authored JSON by its "type"; registered per table class.
    using TableFactory = std::function<std::shared_ptr<Table>(const nlohmann::json&)>;
    static void RegisterType(const std::string& type, TableFactory factory);
};

} // namespace Vornhale
