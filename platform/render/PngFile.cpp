// Reading PNG files from disk (apart from Png.cpp, which the asset generators build alone).
#include "platform/assets/JsonReader.h"
#include "platform/render/Png.h"

namespace platform {

std::optional<std::string> ReadPngFile(const std::string& path, std::string* error) {
    // Read only when it is a regular file: never through a link, never waiting on a FIFO.
    return ReadFileLimited(path, kMaxPngBytes, error);
}

SDL_Surface* LoadPng(const std::string& path, std::string* error) {
    const auto bytes = ReadPngFile(path, error);
    return bytes ? DecodePng(*bytes, path, error) : nullptr;
}

} // namespace platform
