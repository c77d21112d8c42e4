#include "platform/assets/Template.h"

#include "platform/assets/AssetLoader.h"
#include "platform/loop/Engine.h"
#include "platform/ui/Graphics.h"

#include <fmt/format.h>

namespace platform {
namespace {

std::map<std::string, ComponentRegistry::Factory>& Factories() {
    static std::map<std::string, ComponentRegistry::Factory> f;
    return f;
}

float ToFloat(const nlohmann::json& j) {
    return j.get<float>();
}

Color ParseColor(const nlohmann::json& j) {
    if (j.is_array()) {
        Color c;
        c.r = ToFloat(j.at(0));
        c.g = ToFloat(j.at(1));
        c.b = ToFloat(j.at(2));
        c.a = j.size() > 3 ? ToFloat(j.at(3)) : 1.0f;
        return c;
    }
    const std::string s = j.get<std::string>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') {
        throw std::invalid_argument("a colour is \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a]");
    }
    auto hex = [&](size_t i) { return static_cast<float>(std::stoi(s.substr(i, 2), nullptr, 16)) / 255.0f; };
    return {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
}

Vec2 ParseVec2(const nlohmann::json& j) {
    if (j.is_number()) {
        return {ToFloat(j), ToFloat(j)};
    }
    return {ToFloat(j.at(0)), ToFloat(j.at(1))};
}

Vec3 ParseVec3(const nlohmann::json& j) {
    if (j.is_number()) {
        return Vec3::Uniform(ToFloat(j));
    }
    return {ToFloat(j.at(0)), ToFloat(j.at(1)), j.size() > 2 ? ToFloat(j.at(2)) : 0.0f};
}

struct Pending {
    Component* component;
    const nlohmann::json* json;
    std::string where;
};

// `made` receives the root as soon as it exists, so that a failure further down can free
// what was built.
Object* Build(const nlohmann::json& node, Object* parent, Scene& scene, std::vector<Pending>& pending,
              const std::string& where, Object** made) {
    const std::string name = node.value("name", std::string("Object"));
    const std::string here = where.empty() ? name : where + "/" + name;
    Object* obj = scene.CreateObject(name, parent);
    if (made && !*made) {
        *made = obj;
    }
    Node& n = obj->node();
    try {
        if (node.contains("anchors")) {
            n.SetAnchors(ParseVec2(node["anchors"]));
        }
        if (node.contains("anchorMin")) {
            n.SetAnchorMin(ParseVec2(node["anchorMin"]));
        }
        if (node.contains("anchorMax")) {
            n.SetAnchorMax(ParseVec2(node["anchorMax"]));
        }
        if (node.contains("pivot")) {
            n.SetPivot(ParseVec2(node["pivot"]));
        }
        if (node.contains("size")) {
            n.SetSizeDelta(ParseVec2(node["size"]));
        }
        if (node.contains("pos")) {
            n.SetAnchoredPosition(ParseVec2(node["pos"]));
        }
        if (node.contains("scale")) {
            n.SetLocalScale(ParseVec3(node["scale"]));
        }
    } catch (const std::exception& e) {
        throw TemplateError(fmt::format("{}: placement: {}", here, e.what()));
    }
    if (node.contains("components")) {
        for (const auto& c : node["components"]) {
            const std::string type = c.value("type", std::string());
            auto comp = ComponentRegistry::Create(type);
            if (!comp) {
                throw TemplateError(fmt::format("{}: unknown component type \"{}\"", here, type));
            }
            Component* raw = obj->AddComponentDeferred(std::move(comp));
            pending.push_back({raw, &c, here + " (" + type + ")"});
        }
    }
    if (node.contains("children")) {
        for (const auto& ch : node["children"]) {
            Build(ch, obj, scene, pending, here, nullptr);
        }
    }
    if (node.contains("active") && !node["active"].get<bool>()) {
        obj->SetActive(false);
    }
    return obj;
}

} // namespace

// ---- Fields -------------------------------------------------------------------------------

void Fields::Fail(const char* key, const std::string& what) const {
    throw TemplateError(fmt::format("{}: field \"{}\": {}", m_where, key, what));
}

#define PF_FIELD(TYPE, EXPR)                                                                                 \
    void Fields::Get(const char* key, TYPE& out) const {                                                     \
        if (!Has(key)) {                                                                                     \
            return;                                                                                          \
        }                                                                                                    \
        try {                                                                                                \
            const nlohmann::json& j = m_json.at(key);                                                        \
            out = EXPR;                                                                                      \
        } catch (const std::exception& e) {                                                                  \
            Fail(key, e.what());                                                                             \
        }                                                                                                    \
    }

PF_FIELD(float, j.get<float>())
PF_FIELD(int, j.get<int>())
PF_FIELD(bool, j.get<bool>())
PF_FIELD(std::string, j.get<std::string>())
PF_FIELD(Color, ParseColor(j))
PF_FIELD(Vec2, ParseVec2(j))
PF_FIELD(Vec3, ParseVec3(j))
PF_FIELD(std::vector<std::string>, j.get<std::vector<std::string>>())
#undef PF_FIELD

void Fields::Get(const char* key, Sprite& out) const {
    if (!Has(key)) {
        return;
    }
    const std::string name = m_json.at(key).get<std::string>();
    auto sprite = m_assets->GetSprite(name);
    if (!sprite) {
        Fail(key, "no sprite \"" + name + "\"");
    }
    out = *sprite;
}

void Fields::Get(const char* key, Prefab& out) const {
    if (!Has(key)) {
        return;
    }
    std::string error;
    out = m_assets->LoadPrefab(m_json.at(key).get<std::string>(), &error);
    if (!out) {
        Fail(key, error);
    }
}

Object* Fields::Resolve(const std::string& path, const char* key) const {
    if (path == ".") {
        return m_root;
    }
    Object* o = m_root->Find(path);
    if (!o) {
        Fail(key, "no node \"" + path + "\" under the template root");
    }
    return o;
}

Object* Fields::GetObject(const char* key) const {
    if (!Has(key) || m_json.at(key).is_null()) {
        return nullptr;
    }
    return Resolve(m_json.at(key).get<std::string>(), key);
}

// ---- Registry -----------------------------------------------------------------------------

void ComponentRegistry::Register(const std::string& type, Factory f) {
    Factories()[type] = std::move(f);
}

std::unique_ptr<Component> ComponentRegistry::Create(const std::string& type) {
    auto it = Factories().find(type);
    return it == Factories().end() ? nullptr : it->second();
}

Object* Instantiate(const Prefab& prefab, Object* parent, AssetLoader& assets) {
    Engine* engine = Engine::Current();
    std::vector<Pending> pending;
    Object* root = nullptr;
    try {
        Build(prefab->root, parent, engine->scene(), pending, "", &root);
        for (const Pending& p : pending) {
            Fields fields(*p.json, root, &assets, prefab->address + ": " + p.where);
            p.component->Deserialize(fields);
        }
    } catch (const std::exception& e) {
        if (root) {
            Destroy(root);
        }
        const std::string what = e.what();
        // Field errors already start with the template's address.
        throw TemplateError(what.rfind(prefab->address + ": ", 0) == 0 ? what
                                                                       : prefab->address + ": " + what);
    }
    root->SetTemplateName(prefab->address);
    root->AwakeTree();
    return root;
}

} // namespace platform
