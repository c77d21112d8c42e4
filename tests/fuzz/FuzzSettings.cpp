// The settings reader on arbitrary file content: never crashes, and a file it takes is saved
// and read back to the same values.
#include "platform/services/Log.h"
#include "platform/settings/Settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path dir = [] {
        platform::Log::SetSink([](platform::LogLevel, std::string_view) {});
        char pattern[] = "/tmp/pebbleford-fuzz-settings-XXXXXX";
        return std::filesystem::path(mkdtemp(pattern));
    }();
    const auto file = dir / "settings.json";
    std::filesystem::remove(file);
    std::filesystem::remove(dir / "settings.json.bad");
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    platform::Settings settings(file);
    const auto values = settings.All();
    settings.SetInt("fuzz", 1);
    if (!settings.Save()) {
        std::abort();
    }
    platform::Settings again(file);
    auto expected = values;
    expected["fuzz"] = 1;
    if (again.All() != expected) {
        std::abort();
    }
    return 0;
}
