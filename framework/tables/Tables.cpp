#include "framework/tables/Tables.h"

#include <algorithm>
#include <map>

namespace Vornhale {
namespace {
std::map<std::string, Tables::TableFactory>& Factories() {
    static std::map<std::string, Tables::TableFactory> f;
    return f;
}
} // namespace

void Tables::RegisterType(const std::string& type, TableFactory factory) { Factories()[type] = std::move(factory); }

void Tables::AddTable(std::type_index tableType, std::shared_ptr<Table> table) {
    tableList.erase(std::remove_if(tableList.begin(), tableList.end(),
                                   [&](const std::shared_ptr<Table>& t) {
                                       return !t || std::type_index(typeid(*t)) == tableType;
                                   }),
                    tableList.end());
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

} // namespace Vornhale
