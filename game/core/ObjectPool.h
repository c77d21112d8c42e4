#pragma once
// The pool of tile objects: made once, never destroyed in play. An object is free for reuse
// once it is inactive in the hierarchy; users return one by deactivating it.

#include "platform/assets/Template.h"
#include "platform/scene/Object.h"

#include <functional>
#include <vector>

class ObjectPool {
public:
    ObjectPool* Instance() {
        if (!instance) {
            instance = this;
        }
        return instance;
    }

    void Init(platform::Prefab obj, platform::Object* parent, int prePoolingCnt);
    platform::Object* getPooledObject();
    platform::Object* createObject();
    platform::Object* originParent() const { return parentTrans.get(); }
    void Clear();

    const std::vector<platform::Ref<platform::Object>>& Objects() const { return pooledObject; }

    // Runs on each object the pool makes (the controller hands itself to the tiles).
    std::function<void(platform::Object*)> onCreate;
    ObjectPool* instance = nullptr;
    std::vector<platform::Ref<platform::Object>> pooledObject;
    platform::Prefab originObj;
    platform::Ref<platform::Object> parentTrans;
};
