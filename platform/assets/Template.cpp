/*
 * Turns a JSON node tree into scene objects with configured components, or into one error saying
 * where the data is wrong. Build first creates the objects and components and queues each
 * component with its JSON; only then does a Fields reader per queue entry go to Deserialize, so a
 * field can refer to any node of the tree. The parse helpers throw messages about the value alone,
 * Fields adds the place and key, and Instantiate the template's address. Instantiate then wakes
 * the tree, while CheckTemplateFields runs the same two steps under an inactive holder and returns
 * the first error as text.
 */
#include "platform/assets/Template.h"

#include "platform/assets/AssetLoader.h"
#include "platform/assets/JsonReader.h"
#include "platform/loop/Engine.h"
#include "platform/ui/Graphics.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

namespace platform {
namespace {

// Built on first use, so a Register call made during static initialisation already finds the map
// constructed.
std::map<std::string, ComponentRegistry::Factory>& Factories() {
    static std::map<std::string, ComponentRegistry::Factory> f;
    return f;
}

// Describes a refused value for an error message. Strings, objects and arrays are named by kind
// only, which keeps a large subtree out of the message; numbers, booleans and null are shown as
// written by dump().
std::string Found(const nlohmann::json& j) {
    std::string text = j.is_string()   ? "a string"
                       : j.is_object() ? "an object"
                       : j.is_array()  ? "an array"
                                       : j.dump();
    return text.size() > 40 ? text.substr(0, 40) + "..." : text;
}

// A number a float holds; anything else (a text, 1e300, a missing element) is refused with
// the rule instead of being converted with undefined results.
float ToFloat(const nlohmann::json& j) {
    if (!j.is_number()) {
        throw std::invalid_argument("must be a number, found " + Found(j));
    }
    const double v = j.get<double>();
    if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) {
        throw std::invalid_argument("must be a number a float holds, found " + Found(j));
    }
    return static_cast<float>(v);
}

// Bounds-checked element access: operator[] on a const JSON array does not check the index itself.
// `what` is the rule quoted when j is no array or is too short.
const nlohmann::json& Element(const nlohmann::json& j, std::size_t i, const char* what) {
    if (!j.is_array() || i >= j.size()) {
        throw std::invalid_argument(std::string("must be ") + what + ", found " + Found(j));
    }
    return j[i];
}

// Accepts an array of 3 or 4 floats, taken as they are with no scaling or clamping, or a hex text
// whose byte pairs are divided by 255. "#ff8000" gives r 1, g 128/255 (about 0.502), b 0 and,
// having no fourth pair, alpha 1.
Color ParseColor(const nlohmann::json& j) {
    if (j.is_array()) {
        if (j.size() < 3 || j.size() > 4) {
            throw std::invalid_argument("a colour array is [r, g, b] or [r, g, b, a]");
        }
        Color c;
        c.r = ToFloat(j[0]);
        c.g = ToFloat(j[1]);
        c.b = ToFloat(j[2]);
        c.a = j.size() > 3 ? ToFloat(j[3]) : 1.0f;
        return c;
    }
    // A value that is no string becomes an empty text, which fails the length test below and so
    // gets the same message as a malformed one.
    const std::string s = j.is_string() ? j.get<std::string>() : std::string();
    // The length is tested first, so s[0] exists. The digit test matters because std::stoi would
    // otherwise accept a sign or a space, as in "+f".
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#' ||
        s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos) {
        throw std::invalid_argument("a colour is \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a], found " +
                                    Found(j));
    }
    auto hex = [&](size_t i) { return static_cast<float>(std::stoi(s.substr(i, 2), nullptr, 16)) / 255.0f; };
    return {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
}

// A single number fills both components. In an array, elements after the second are ignored;
// anything else fails in Element with the rule text.
Vec2 ParseVec2(const nlohmann::json& j) {
    if (j.is_number()) {
        return {ToFloat(j), ToFloat(j)};
    }
    constexpr const char* kRule = "a number or an array of 2 numbers";
    return {ToFloat(Element(j, 0, kRule)), ToFloat(Element(j, 1, kRule))};
}

// Like ParseVec2, with an optional third element: [2, 3] gives z 0.
Vec3 ParseVec3(const nlohmann::json& j) {
    if (j.is_number()) {
        return Vec3::Uniform(ToFloat(j));
    }
    constexpr const char* kRule = "a number or an array of 2 or 3 numbers";
    return {ToFloat(Element(j, 0, kRule)), ToFloat(Element(j, 1, kRule)),
            j.size() > 2 ? ToFloat(j[2]) : 0.0f};
}

// Returns a reference into the JSON document, valid only as long as that document is; the string
// Get copies it at once.
const std::string& TextValue(const nlohmann::json& j) {
    if (!j.is_string()) {
        throw std::invalid_argument("must be a string, found " + Found(j));
    }
    return j.get_ref<const std::string&>();
}

// A component that has been created but not yet given its fields. Both pointers are borrowed: the
// object owns the component, and the JSON lies inside the template, which must outlive the queue.
struct Pending {
    Component* component;
    const nlohmann::json* json;
    std::string where;
};

// `made` receives the root as soon as it exists, so that a failure further down can free
// what was built.
// `only`: when given, components of other types are left out instead of built.
Object* Build(const nlohmann::json& node, Object* parent, Scene& scene, std::vector<Pending>& pending,
              const std::string& where, Object** made, const std::set<std::string>* only = nullptr) {
    const std::string name = node.value("name", std::string("Object"));
    // The path used in error messages: a child "Icon" of the root "Tile" becomes "Tile/Icon".
    const std::string here = where.empty() ? name : where + "/" + name;
    Object* obj = scene.CreateObject(name, parent);
    // Set before anything below can throw. The recursive calls pass nullptr, so only the top node
    // is reported.
    if (made && !*made) {
        *made = obj;
    }
    Node& n = obj->node();
    // Holds the placement field being read, so that the one catch below can name it.
    const char* key = "";
    try {
        auto vec2 = [&](const char* k, void (Node::*set)(Vec2)) {
            key = k;
            if (node.contains(k)) {
                (n.*set)(ParseVec2(node[k]));
            }
        };
        // "anchors" goes first, so anchorMin and anchorMax, when also given, are applied after it.
        vec2("anchors", &Node::SetAnchors);
        vec2("anchorMin", &Node::SetAnchorMin);
        vec2("anchorMax", &Node::SetAnchorMax);
        vec2("pivot", &Node::SetPivot);
        vec2("size", &Node::SetSizeDelta);
        vec2("pos", &Node::SetAnchoredPosition);
        key = "scale";
        if (node.contains("scale")) {
            n.SetLocalScale(ParseVec3(node["scale"]));
        }
    } catch (const std::exception& e) {
        throw TemplateError(fmt::format("{}: \"{}\" {}", here, key, JsonMessage(e)));
    }
    if (node.contains("components")) {
        for (const auto& c : node["components"]) {
            const std::string type = c.value("type", std::string());
            // Tested before the factory lookup, so a filtered-out type is skipped even when it is
            // not registered.
            if (only && !only->count(type)) {
                continue;
            }
            auto comp = ComponentRegistry::Create(type);
            if (!comp) {
                throw TemplateError(fmt::format("{}: unknown component type \"{}\"", here, type));
            }
            // The object takes ownership here; the raw pointer is kept only to reach the component
            // again for Deserialize.
            Component* raw = obj->AddComponentDeferred(std::move(comp));
            // Only queued, since the fields may name nodes that this recursion has not created
            // yet. The label reads like "Tile/Icon (Image)".
            pending.push_back({raw, &c, here + " (" + type + ")"});
        }
    }
    if (node.contains("children")) {
        for (const auto& ch : node["children"]) {
            Build(ch, obj, scene, pending, here, nullptr, only);
        }
    }
    // Anything but true or false, such as 0, makes get<bool> throw, which ends the build.
    if (node.contains("active") && !node["active"].get<bool>()) {
        obj->SetActive(false);
    }
    return obj;
}

int CheckedInt(const nlohmann::json& j, int min, int max) {
    auto refuse = [&] {
        return std::invalid_argument(
            fmt::format("must be a whole number from {} to {}, found {}", min, max, Found(j)));
    };
    if (!j.is_number()) {
        throw refuse();
    }
    // Non-negative integers are parsed as unsigned. Comparing at 64 bits before the cast means
    // that 4294967296, against a max of INT_MAX, is refused instead of being cut down to 0.
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(max)) {
            throw refuse();
        }
        return static_cast<int>(v);
    }
    // A float is taken only when it is whole and in range: converting 1e10 to an int is undefined.
    const double v = j.get<double>();
    // Negative integers come this way too; a double holds every int exactly. 3.0 is taken as 3 and
    // 3.5 is refused, and the negated range test also refuses NaN.
    if (!(v >= min && v <= max) || std::trunc(v) != v) {
        throw refuse();
    }
    return static_cast<int>(v);
}

} // namespace

// ---- Fields -------------------------------------------------------------------------------

void Fields::Fail(const char* key, const std::string& what) const {
    // With the place given by Instantiate, a message reads: address: Tile/Icon (Image): field
    // "sprite": reason.
    throw TemplateError(fmt::format("{}: field \"{}\": {}", m_where, key, what));
}

// Defines one Get overload per type; EXPR reads the value through `j`. An absent key leaves `out`
// as it was, so a component's own default stands. A null counts as present and is refused by the
// parsers used below. `out` is assigned only once EXPR has succeeded.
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

PF_FIELD(float, ToFloat(j))
PF_FIELD(int, CheckedInt(j, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
PF_FIELD(std::string, TextValue(j))
PF_FIELD(Color, ParseColor(j))
PF_FIELD(Vec2, ParseVec2(j))
PF_FIELD(Vec3, ParseVec3(j))
#undef PF_FIELD

void Fields::Get(const char* key, bool& out) const {
    if (Has(key)) {
        const nlohmann::json& j = m_json.at(key);
        // Strict: 0, 1 and "true" are refused rather than converted.
        if (!j.is_boolean()) {
            Fail(key, "must be true or false, found " + Found(j));
        }
        out = j.get<bool>();
    }
}

void Fields::Get(const char* key, int& out, int min, int max) const {
    if (Has(key)) {
        try {
            out = CheckedInt(m_json.at(key), min, max);
        } catch (const std::exception& e) {
            Fail(key, e.what());
        }
    }
}

void Fields::Get(const char* key, float& out, float min, float max) const {
    // Read into a copy, so a refused value never reaches `out`. When the key is absent the range
    // is not tested, and a default outside it stays.
    float v = out;
    Get(key, v);
    if (Has(key) && !(v >= min && v <= max)) {
        Fail(key, fmt::format("must be a number from {} to {}, found {}", min, max, Found(m_json.at(key))));
    }
    out = v;
}

void Fields::Get(const char* key, std::vector<std::string>& out) const {
    if (!Has(key)) {
        return;
    }
    const nlohmann::json& j = m_json.at(key);
    if (!j.is_array()) {
        Fail(key, "must be an array of strings, found " + Found(j));
    }
    // Collected aside and moved over at the end: a bad element leaves `out` untouched, and a good
    // list replaces the defaults rather than adding to them. An empty array gives an empty list.
    std::vector<std::string> list;
    for (std::size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_string()) {
            Fail(key, fmt::format("element {} must be a string, found {}", i, Found(j[i])));
        }
        list.push_back(j[i].get<std::string>());
    }
    out = std::move(list);
}

// The key must be present: at() throws the JSON library's own error otherwise. The callers here
// test Has first.
std::string Fields::GetText(const char* key) const {
    const nlohmann::json& j = m_json.at(key);
    if (!j.is_string()) {
        Fail(key, "must be a string, found " + Found(j));
    }
    return j.get<std::string>();
}

// The checked at() calls turn a missing key, a value that is no array or an index past its end
// into exceptions, so these are reported through Fail just like a bad colour. Fail never returns,
// hence no return after the catch.
Color Fields::ColorAt(const char* key, std::size_t index) const {
    try {
        return ParseColor(m_json.at(key).at(index));
    } catch (const std::exception& e) {
        Fail(key, fmt::format("element {}: {}", index, JsonMessage(e)));
    }
}

std::vector<std::string> Fields::GetPaths(const char* key) const {
    std::vector<std::string> paths;
    Get(key, paths);
    return paths;
}

void Fields::Get(const char* key, Sprite& out) const {
    if (!Has(key)) {
        return;
    }
    const std::string name = GetText(key);
    auto sprite = m_assets->GetSprite(name);
    if (!sprite) {
        // The part before the first slash is the atlas: "UI/tile_face" asks about "UI". Without a
        // slash, the whole name is used.
        const std::string atlasError = m_assets->AtlasError(name.substr(0, name.find('/')));
        Fail(key, "no sprite \"" + name + "\"" + (atlasError.empty() ? "" : ": " + atlasError));
    }
    out = *sprite;
}

void Fields::Get(const char* key, Prefab& out) const {
    if (!Has(key)) {
        return;
    }
    std::string error;
    // Assigned before the test, so on failure `out` has already lost its earlier value when Fail
    // throws.
    out = m_assets->LoadPrefab(GetText(key), &error);
    if (!out) {
        Fail(key, error);
    }
}

// Either yields an object or throws; a path that finds nothing is not passed on as null.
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
    // An absent key and an explicit null both mean no object, which makes the Ref overload of Get
    // leave its target unchanged.
    if (!Has(key) || m_json.at(key).is_null()) {
        return nullptr;
    }
    return Resolve(GetText(key), key);
}

// ---- Registry -----------------------------------------------------------------------------

void ComponentRegistry::Register(const std::string& type, Factory f) {
    // Registering a type name again replaces its earlier factory.
    Factories()[type] = std::move(f);
}

std::unique_ptr<Component> ComponentRegistry::Create(const std::string& type) {
    auto it = Factories().find(type);
    // An unknown type gives nullptr; Build turns that into an error naming the node.
    return it == Factories().end() ? nullptr : it->second();
}

Object* Instantiate(const Prefab& prefab, Object* parent, AssetLoader& assets) {
    Engine* engine = Engine::Current();
    std::vector<Pending> pending;
    Object* root = nullptr;
    try {
        // `root` is filled in through the pointer rather than from the return value, so the
        // handler below can still destroy a half-built tree when Build throws.
        Build(prefab->root, parent, engine->scene(), pending, "", &root);
        for (const Pending& p : pending) {
            Fields fields(*p.json, root, &assets, prefab->address + ": " + p.where);
            p.component->Deserialize(fields);
        }
    } catch (const std::exception& e) {
        if (root) {
            Destroy(root);
        }
        // Build's errors start at the node path and get the address put in front; the rfind at
        // position 0 is a starts-with test that keeps it from appearing twice.
        const std::string what = JsonMessage(e);
        // Field errors already start with the template's address.
        throw TemplateError(what.rfind(prefab->address + ": ", 0) == 0 ? what
                                                                       : prefab->address + ": " + what);
    }
    // Set before waking, so the name is already there when the components' Awake runs.
    root->SetTemplateName(prefab->address);
    root->AwakeTree();
    return root;
}

std::string CheckTemplateFields(const nlohmann::json& root, const std::set<std::string>& types,
                                AssetLoader& assets) {
    Engine* engine = Engine::Current();
    // Without an engine there is no scene to build in, so the empty result then means "not
    // checked" rather than "no fault".
    if (!engine) {
        return {};
    }
    Scene& scene = engine->scene();
    // Built under an inactive holder: nothing of it wakes, draws or is found by name, and
    // it is freed at the end of the frame.
    Object* holder = scene.CreateObject("template check");
    holder->SetActive(false);
    std::string problem;
    try {
        std::vector<Pending> pending;
        Object* built = nullptr;
        // The type filter leaves out every other component, but all nodes are still built, so
        // paths to them resolve as in a real instance.
        Build(root, holder, scene, pending, "", &built, &types);
        for (const Pending& p : pending) {
            Fields fields(*p.json, built, &assets, p.where);
            p.component->Deserialize(fields);
        }
    } catch (const std::exception& e) {
        // The first exception ends the loop, so only one fault is reported, without a template
        // address.
        problem = JsonMessage(e);
    }
    // Reached on success and failure alike. The tree hangs under the holder, so a partly built one
    // goes with it and `built` needs no Destroy of its own.
    Destroy(holder);
    return problem;
}

} // namespace platform
