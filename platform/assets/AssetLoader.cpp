/*
 * Turns addresses into parsed JSON, prefabs, atlases, sprites and sound clips, keeping results in
 * maps so that a repeated request skips the disk. The asynchronous calls only queue work:
 * LoadAsync stores a LoadOp, InstantiateAsync pairs one with a callback, and Poll later runs the
 * synchronous LoadJson on its own thread of control and then builds the objects. Failed JSON loads
 * are not cached and can be tried again, while failed atlases and refused clips are remembered as
 * null entries.
 */
#include "platform/assets/AssetLoader.h"

#include "platform/assets/JsonReader.h"
#include "platform/assets/ResourceCheck.h"
#include "platform/assets/Resources.h"
#include "platform/loop/Engine.h"
#include "platform/services/Log.h"

#include <fmt/format.h>

#include <filesystem>

namespace platform {

// The map compares with std::less<>, so the view is looked up without building a std::string. An
// unknown name gives nullopt.
std::optional<Sprite> SpriteAtlas::GetSprite(std::string_view name) const {
    auto it = m_sprites.find(name);
    if (it == m_sprites.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::vector<std::string> SpriteAtlas::Names() const {
    std::vector<std::string> out;
    for (auto& [name, s] : m_sprites) {
        out.push_back(name);
    }
    return out;
}

// Gives the path relative to the resource root, or an empty string when the address is refused or
// no file exists. The test for ".." is on the plain text, so a name such as "a..b" is refused too.
std::string AssetLoader::PathFor(const std::string& address) const {
    // An address is a name, not a path: nothing outside the resource folder can be named.
    if (address.empty() || address.find("..") != std::string::npos || address.front() == '/') {
        return {};
    }
    // Order decides which file wins: for "Shop", "Shop.json" at the root hides
    // "templates/Shop.json".
    for (const std::string& rel : {address + ".json", "templates/" + address + ".json"}) {
        // With an error code the check does not throw on a file system error; the candidate just
        // counts as not found.
        std::error_code ec;
        if (std::filesystem::is_regular_file(Resources::Path(rel), ec)) {
            return rel;
        }
    }
    return {};
}

// Returns a copy, so callers may change or move from it without touching the cache. `error` may be
// null and is written only on failure.
std::optional<nlohmann::json> AssetLoader::LoadJson(const std::string& address, std::string* error) {
    if (auto it = m_cache.find(address); it != m_cache.end()) {
        return it->second;
    }
    const std::string rel = PathFor(address);
    if (rel.empty()) {
        if (error) {
            *error = fmt::format("no asset \"{}\" in {}", address, Resources::Root().string());
        }
        return std::nullopt;
    }
    std::string readError;
    auto text = Resources::ReadText(rel, &readError);
    if (!text) {
        if (error) {
            *error = readError;
        }
        return std::nullopt;
    }
    JsonLimits limits;
    limits.maxBytes = kMaxResourceBytes;
    limits.maxDepth = kMaxResourceDepth;
    std::string parseError;
    auto json = ParseJson(*text, &parseError, limits);
    if (!json) {
        if (error) {
            *error = fmt::format("{}: {}", Resources::Path(rel).string(), parseError);
        }
        return std::nullopt;
    }
    // Reached only after a successful parse; a missing or broken file leaves no entry, and the
    // next call reads the disk again.
    m_cache[address] = *json;
    return json;
}

Prefab AssetLoader::LoadPrefab(const std::string& address, std::string* error) {
    if (auto it = m_prefabs.find(address); it != m_prefabs.end()) {
        return it->second;
    }
    auto json = LoadJson(address, error);
    if (!json) {
        return nullptr;
    }
    // Moves from the local copy that LoadJson returned; m_cache still holds its own.
    auto prefab = std::make_shared<TemplateAsset>(TemplateAsset{address, std::move(*json)});
    m_prefabs[address] = prefab;
    return prefab;
}

void AssetLoader::DecodeAtlasesAhead() {
    for (auto& [name, atlas] : m_atlases) {
        // Atlases that failed to load stay in the map as null and have no texture to decode.
        if (atlas) {
            DecodeAhead(*atlas->m_texture);
        }
    }
}

// Reads, checks and builds an atlas on first use. The outcome is stored either way, so a broken
// atlas is read once and later calls return nullptr at once. The pointer belongs to the loader.
const SpriteAtlas* AssetLoader::GetAtlas(const std::string& name) {
    if (auto it = m_atlases.find(name); it != m_atlases.end()) {
        return it->second.get();
    }
    std::string error;
    const std::string rel = "sprites/" + name + ".json";
    auto text = Resources::ReadText(rel, &error);
    std::unique_ptr<SpriteAtlas> atlas;
    std::optional<nlohmann::json> parsed;
    if (text) {
        JsonLimits limits;
        limits.maxBytes = kMaxResourceBytes;
        limits.maxDepth = kMaxResourceDepth;
        parsed = ParseJson(*text, &error, limits);
        if (parsed) {
            error = CheckAtlas(*parsed);
        }
        // Covers both a parse error and a problem found by CheckAtlas. Resetting `parsed` skips
        // the build below, so the reason written here is the one that AtlasError returns.
        if (!error.empty()) {
            error = Resources::Path(rel).string() + ": " + error;
            parsed.reset();
        }
    }
    if (parsed) {
        // The typed reads throw when a field is missing or has the wrong type. The catch then
        // drops the half-filled atlas, so callers get a whole atlas or none.
        try {
            const nlohmann::json& j = *parsed;
            atlas = std::make_unique<SpriteAtlas>();
            atlas->m_texture = std::make_shared<Texture>(
                Resources::Path("sprites/" + j.at("texture").get<std::string>()).string());
            for (auto& [spriteName, r] : j.at("sprites").items()) {
                Sprite s;
                s.texture = atlas->m_texture;
                s.x = r.at("x").get<int>();
                s.y = r.at("y").get<int>();
                s.w = r.at("w").get<int>();
                s.h = r.at("h").get<int>();
                s.name = spriteName;
                // emplace would keep the first of two equal names, but ParseJson has already
                // refused repeated keys.
                atlas->m_sprites.emplace(spriteName, s);
            }
        } catch (const std::exception& e) {
            error = fmt::format("{}: {}", Resources::Path(rel).string(), e.what());
            atlas.reset();
        }
    }
    if (!atlas) {
        // Told by whoever needed it (the resource check, a template's sprite field).
        m_atlasErrors[name] = error;
    }
    // Taken before the move, which leaves `atlas` null; the object itself stays at the same
    // address.
    const SpriteAtlas* out = atlas.get();
    m_atlases[name] = std::move(atlas); // a failed atlas is remembered as absent
    return out;
}

std::string AssetLoader::AtlasError(const std::string& name) const {
    auto it = m_atlasErrors.find(name);
    return it == m_atlasErrors.end() ? std::string() : it->second;
}

// Splits at the first slash, so "UI/icons/close" asks atlas "UI" for the sprite "icons/close".
// Without a slash there is no atlas to ask and the result is nullopt.
std::optional<Sprite> AssetLoader::GetSprite(std::string_view atlasAndName) {
    const size_t slash = atlasAndName.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const SpriteAtlas* atlas = GetAtlas(std::string(atlasAndName.substr(0, slash)));
    return atlas ? atlas->GetSprite(atlasAndName.substr(slash + 1)) : std::nullopt;
}

AudioClip* AssetLoader::GetClip(const std::string& relativePath) {
    if (auto it = m_clips.find(relativePath); it != m_clips.end()) {
        return it->second.get();
    }
    // Sound paths stay inside the resource folder, as atlas images do; a refused one is
    // remembered as absent and reported once.
    std::unique_ptr<AudioClip>& slot = m_clips[relativePath];
    // The null slot already exists here, so returning early leaves the refusal cached and the
    // lookup above answers the next call without logging again.
    if (std::string problem = CheckClipPath(relativePath); !problem.empty()) {
        Log::Error("sound " + problem);
        return nullptr;
    }
    slot = std::make_unique<AudioClip>(Resources::Path(relativePath).string());
    return slot.get();
}

std::shared_ptr<LoadOp> AssetLoader::LoadAsync(const std::string& address) {
    auto op = std::make_shared<LoadOp>();
    op->address = address;
    // Without a running engine the frame stays 0, so the first Poll with a frame above 0 takes the
    // request.
    if (Engine* engine = Engine::Current()) {
        op->requestedInFrame = engine->frameCount();
    }
    m_pending.push_back(op);
    return op;
}

void AssetLoader::InstantiateAsync(const std::string& address, std::function<void(Object*)> done) {
    // The same LoadOp sits in both queues; Poll sets isDone through one and reads it through the
    // other.
    m_instantiations.push_back({LoadAsync(address), std::move(done)});
}

void AssetLoader::Poll(uint64_t frame) {
    // Nothing is ever ready within the frame that asked for it; a request between frames
    // belongs to the frame before.
    std::vector<std::shared_ptr<LoadOp>> pending;
    for (size_t i = 0; i < m_pending.size();) {
        // A request made in frame 7 is left alone by Poll(7) and loaded by Poll(8). After an erase
        // the next entry moves into slot i, so i advances only when an entry stays.
        if (m_pending[i]->requestedInFrame < frame) {
            pending.push_back(m_pending[i]);
            m_pending.erase(m_pending.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    // A failed load is reported by whoever asked for it (an asset singleton names itself); the
    // instantiations below report their own.
    for (auto& op : pending) {
        op->json = LoadJson(op->address, &op->error);
        op->isDone = true;
    }
    // Callbacks may call InstantiateAsync, which appends to m_instantiations. Working on a
    // swapped-out list keeps that from invalidating this loop; new requests wait for a later Poll.
    std::vector<Instantiation> inst;
    inst.swap(m_instantiations);
    for (auto& i : inst) {
        if (!i.op->isDone) {
            m_instantiations.push_back(std::move(i));
            continue;
        }
        Object* obj = nullptr;
        if (!i.op->json) {
            Log::Error(i.op->error);
        } else {
            std::string error;
            // LoadJson has just cached this address, so the prefab is made without reading the
            // file a second time.
            Prefab prefab = LoadPrefab(i.op->address, &error);
            try {
                obj = prefab ? Instantiate(prefab, nullptr, *this) : nullptr;
            } catch (const TemplateError& e) {
                Log::Error(e.what());
            }
        }
        // The callback also runs after a failure, with nullptr, so a waiting caller is not left
        // hanging.
        if (i.done) {
            i.done(obj);
        }
    }
}

} // namespace platform
