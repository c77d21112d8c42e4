#pragma once
// The two global-object bases of the framework.
//
// Singleton<T>: a component of which one instance is reached through Instance(), found by
// the scene object named after the type, or made on first use. T provides
// `static constexpr const char* ClassName`.
//
// SingletonAsset<T>: an asset loaded once by address (the type's name) through Create(), a
// routine; Instance() never loads, it is absent until Create has finished. T implements
// ILoader and `void Read(const nlohmann::json&)`.

#include "platform/assets/AssetLoader.h"
#include "platform/loop/Engine.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Object.h"
#include "platform/services/Log.h"

#include <memory>

namespace Vornhale {

class ILoader {
public:
    virtual ~ILoader() = default;
    virtual void Load() = 0;
};

template <class T> class Singleton : public platform::Component {
public:
    static T* Instance() {
        if (T* cached = instance.get()) {
            return cached;
        }
        auto& scene = platform::Engine::Current()->scene();
        if (platform::Object* found = scene.FindActiveByName(T::ClassName)) {
            instance = found->GetComponent<T>();
        } else {
            platform::Object* obj = scene.CreateObject(T::ClassName);
            instance = obj->AddComponent<T>();
        }
        return instance.get();
    }

    // Destroys the cached instance (the component only) and forgets it.
    void Destroy() {
        if (T* cached = instance.get()) {
            platform::Destroy(cached);
        }
        instance.reset();
    }

    void Awake() override {
        if (object()->parent() == nullptr) {
            object()->DontDestroyOnLoad();
        }
    }

protected:
    static inline platform::Ref<T> instance;
};

template <class T> class SingletonAsset {
public:
    virtual ~SingletonAsset() = default;

    static T* Instance() { return s_Instance.get(); }

    static platform::Routine Create() {
        auto op = platform::Engine::Current()->assets().LoadAsync(T::ClassName);
        while (!op->isDone) {
            co_await platform::NextFrame{};
        }
        if (!op->json) {
            platform::Log::Error(std::string("asset \"") + T::ClassName +
                                 "\" could not be loaded: " + op->error);
            co_return;
        }
        auto asset = std::make_shared<T>();
        try {
            asset->Read(*op->json);
        } catch (const std::exception& e) {
            platform::Log::Error(std::string("asset \"") + T::ClassName + "\" is malformed: " + e.what());
            co_return;
        }
        s_Instance = asset;
        static_cast<ILoader&>(*asset).Load();
    }

    // Forgets the loaded instance (tests; a new engine starts without assets).
    static void Reset() { s_Instance.reset(); }

protected:
    static inline std::shared_ptr<T> s_Instance;
};

} // namespace Vornhale
