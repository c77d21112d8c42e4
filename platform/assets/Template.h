#pragma once
// Templates: node trees described as JSON data (resources/templates/*.json), instantiated into
// fresh objects. A template node has a name, a placement, components with their fields,
// and children:
//
//   {"name": "Tile", "size": [112, 122], "pivot": [0.5, 0.5], "active": true,
//    "components": [{"type": "Image", "sprite": "UI/tile_face"},
//                   {"type": "Tile", "TileImg": "Icon", "Dim": "Dim"}],
//    "children": [{"name": "Icon", ...}]}
//
// A field that references another node names it by its path under the template root
// ("." is the root itself). Component types are created through a registry of factories.

#include "platform/render/Renderer.h"
#include "platform/scene/Object.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform {

class AssetLoader;

// A loaded template: the tree description, shared by every instance.
struct TemplateAsset {
    std::string address;
    nlohmann::json root;
};
using Prefab = std::shared_ptr<const TemplateAsset>;

// Read access to one component's fields while a template is instantiated.
class Fields {
public:
    Fields(const nlohmann::json& json, Object* templateRoot, AssetLoader* assets, std::string where)
        : m_json(json), m_root(templateRoot), m_assets(assets), m_where(std::move(where)) {}

    bool Has(const char* key) const { return m_json.contains(key); }
    void Get(const char* key, float& out) const;
    void Get(const char* key, int& out) const;
    void Get(const char* key, bool& out) const;
    void Get(const char* key, std::string& out) const;
    void Get(const char* key, Color& out) const;
    void Get(const char* key, Vec2& out) const;
    void Get(const char* key, Vec3& out) const;
    void Get(const char* key, Sprite& out) const;
    void Get(const char* key, Prefab& out) const;
    void Get(const char* key, std::vector<std::string>& out) const;
    // A number that must lie in [min, max] (sizes and counts: a damaged template must not ask
    // for billions of anything); the file, the field and the rule are named otherwise.
    void Get(const char* key, int& out, int min, int max) const;
    void Get(const char* key, float& out, float min, float max) const;

    // An object by its path under the template root.
    Object* GetObject(const char* key) const;
    template <class T> void Get(const char* key, Ref<T>& out) const {
        if constexpr (std::is_same_v<T, Object>) {
            if (Object* o = GetObject(key)) {
                out = o;
            }
        } else {
            if (Object* o = GetObject(key)) {
                out = o->GetComponent<T>();
                if (!out) {
                    Fail(key, std::string("no ") + typeid(T).name() + " on the object");
                }
            }
        }
    }
    template <class T> void Get(const char* key, std::vector<Ref<T>>& out) const {
        if (!Has(key)) {
            return;
        }
        out.clear();
        for (const std::string& path : GetPaths(key)) {
            Object* o = Resolve(path, key);
            if constexpr (std::is_same_v<T, Object>) {
                out.push_back(o);
            } else {
                out.push_back(o ? o->GetComponent<T>() : nullptr);
            }
        }
    }
    const nlohmann::json& json() const { return m_json; }
    Object* Resolve(const std::string& path, const char* key) const;
    // The field as a text, or a TemplateError naming it.
    std::string GetText(const char* key) const;
    std::vector<std::string> GetPaths(const char* key) const;
    // Element `index` of an array field as a colour.
    Color ColorAt(const char* key, std::size_t index) const;
    [[noreturn]] void Fail(const char* key, const std::string& what) const;

private:
    const nlohmann::json& m_json;
    Object* m_root;
    AssetLoader* m_assets;
    std::string m_where;
};

// An error in a template: names the template, the node and the field.
struct TemplateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;
    static void Register(const std::string& type, Factory f);
    template <class T> static void Register(const std::string& type) {
        Register(type, [] {
            auto c = std::make_unique<T>();
            Component::NoteType(*c);
            return c;
        });
    }
    static std::unique_ptr<Component> Create(const std::string& type);
};

// Registers the engine's own component types (done by the Engine's constructor).
void RegisterPlatformComponents();

// Builds a fresh tree from a template under `parent` (nullptr: a scene root), keeping the
// template's local placement. Fields are set, then Awake runs on every component, then the
// tree is activated. Throws TemplateError for a malformed template.
Object* Instantiate(const Prefab& prefab, Object* parent, AssetLoader& assets);

// Builds a template's tree with the components of the given types only, sets their fields and
// frees it again, without waking anything: "" or the first field's fault ("node (type): field
// "key": rule"). Needs a current engine (else ""). The types must be registered and build
// without side effects.
std::string CheckTemplateFields(const nlohmann::json& root, const std::set<std::string>& types,
                                AssetLoader& assets);

} // namespace platform
