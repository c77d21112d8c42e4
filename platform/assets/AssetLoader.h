#pragma once
// The asset loader: loads an asset by address from the resource folder, asynchronously (it is
// ready on a later frame, never within the call), and caches what it loaded. Addresses are
// file names without ".json": first at the root of resources/, then in resources/templates/.

#include "platform/assets/Template.h"
#include "platform/audio/Audio.h"
#include "platform/render/Renderer.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class SpriteAtlas {
public:
    std::optional<Sprite> GetSprite(std::string_view name) const;
    size_t spriteCount() const { return m_sprites.size(); }
    std::vector<std::string> Names() const;

private:
    friend class AssetLoader;
    std::shared_ptr<Texture> m_texture;
    std::map<std::string, Sprite, std::less<>> m_sprites;
};

// One pending or finished load.
struct LoadOp {
    std::string address;
    bool isDone = false;
    uint64_t requestedInFrame = 0;
    std::optional<nlohmann::json> json; // the asset; empty when the load failed
    std::string error;
};

class AssetLoader {
public:
    // Starts loading a JSON asset; isDone becomes true in a later frame.
    std::shared_ptr<LoadOp> LoadAsync(const std::string& address);
    // Loads a template and instantiates it without a parent once ready; `done` gets the new
    // root, or nullptr when the template cannot be had.
    void InstantiateAsync(const std::string& address, std::function<void(Object*)> done);

    // Synchronous forms, for start-up data and tools.
    std::optional<nlohmann::json> LoadJson(const std::string& address, std::string* error);
    Prefab LoadPrefab(const std::string& address, std::string* error);
    // An atlas by name ("UI" is sprites/UI.json); nullptr when it cannot be read, and
    // AtlasError then says why (naming the file).
    const SpriteAtlas* GetAtlas(const std::string& name);
    std::string AtlasError(const std::string& name) const;
    // Starts decoding the images of the atlases read so far on worker threads (the window
    // path, while the window opens); headless runs that never draw leave them undecoded.
    void DecodeAtlasesAhead();
    // A sprite as "Atlas/name".
    std::optional<Sprite> GetSprite(std::string_view atlasAndName);
    // A sound clip by its path under resources/, cached.
    AudioClip* GetClip(const std::string& relativePath);

    // Completes the loads asked for in earlier frames (engine phase 4, before routines).
    void Poll(uint64_t frame);
    bool HasPending() const { return !m_pending.empty() || !m_instantiations.empty(); }

private:
    std::string PathFor(const std::string& address) const;

    std::map<std::string, nlohmann::json> m_cache;
    std::map<std::string, Prefab> m_prefabs;
    std::map<std::string, std::unique_ptr<SpriteAtlas>> m_atlases;
    std::map<std::string, std::string> m_atlasErrors;
    std::map<std::string, std::unique_ptr<AudioClip>> m_clips;
    std::vector<std::shared_ptr<LoadOp>> m_pending;
    struct Instantiation {
        std::shared_ptr<LoadOp> op;
        std::function<void(Object*)> done;
    };
    std::vector<Instantiation> m_instantiations;
};

} // namespace platform
