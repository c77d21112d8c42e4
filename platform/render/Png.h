#pragma once
// PNG files as SDL surfaces in the renderers' pixel format (ARGB8888, straight alpha).

#include <string>

struct SDL_Surface;

namespace platform {

// The decoded image, owned by the caller; nullptr and `error` (naming the file) on failure.
SDL_Surface* LoadPng(const std::string& path, std::string* error);
// Writes any surface; false and `error` on failure, with no partial file left behind.
bool SavePng(SDL_Surface* surface, const std::string& path, std::string* error);

} // namespace platform
