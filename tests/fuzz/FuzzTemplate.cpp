// The template reader on arbitrary text: read with limits, checked, then built in an engine;
// a bad template is a TemplateError, never a crash.
#include "platform/assets/AssetLoader.h"
#include "platform/assets/JsonReader.h"
#include "platform/assets/ResourceCheck.h"
#include "platform/assets/Resources.h"
#include "platform/loop/Engine.h"
#include "platform/services/Log.h"

#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::Resources::SetRoot(PEBBLEFORD_SOURCE_RESOURCES);
    platform::Log::SetSink([](platform::LogLevel, std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::Engine engine;
    platform::JsonLimits limits;
    limits.maxDepth = platform::kMaxResourceDepth;
    auto json =
        platform::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, limits);
    if (!json || !platform::CheckTemplate(*json).empty()) {
        return 0;
    }
    auto prefab =
        std::make_shared<platform::TemplateAsset>(platform::TemplateAsset{"Fuzz", std::move(*json)});
    try {
        platform::Object* obj = platform::Instantiate(prefab, nullptr, engine.assets());
        platform::Destroy(obj);
    } catch (const platform::TemplateError&) {
    }
    engine.Step(1.0f / 60);
    return 0;
}
