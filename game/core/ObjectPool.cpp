/*
 * Hands out inactive copies of one prefab, adding a copy when none is free. Init must run first,
 * as it sets the prefab and parent that later copies use. The caller has to activate what it gets,
 * or the next request returns the same object.
 */
#include "game/core/ObjectPool.h"

#include "platform/assets/AssetLoader.h"
#include "platform/loop/Engine.h"

#include <fmt/format.h>

using namespace platform;

Object* ObjectPool::createObject() {
    Object* obj = Instantiate(originObj, nullptr, Engine::Current()->assets());
    obj->SetParent(parentTrans.get(), true);
    obj->node().SetLocalScale(Vec3::One());
    obj->node().SetLocalPosition({});
    obj->SetActive(false);
    if (onCreate) {
        onCreate(obj);
    }
    return obj;
}

void ObjectPool::Init(Prefab obj, Object* parent, int prePoolingCnt) {
    // Only drops the references; Clear is what destroys the objects.
    pooledObject.clear();
    originObj = std::move(obj);
    parentTrans = parent;
    for (int i = 0; i < prePoolingCnt; ++i) {
        Object* o = createObject();
        o->SetParent(parent, false);
        o->SetName(fmt::format("{0}", i + 1));
        pooledObject.push_back(o);
    }
}

Object* ObjectPool::getPooledObject() {
    for (auto& ref : pooledObject) {
        Object* o = ref.get();
        // Under an inactive parent every object counts as free.
        if (o && !o->activeInHierarchy()) {
            return o;
        }
    }
    Object* o = createObject();
    pooledObject.push_back(o);
    return o;
}

void ObjectPool::Clear() {
    for (auto& ref : pooledObject) {
        platform::Destroy(ref.get());
    }
    pooledObject.clear();
}
