#pragma once
// PNG files as SDL surfaces in the renderers' pixel format (ARGB8888, straight alpha).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct SDL_Surface;

namespace platform {

// Image files larger than this are refused before they are read.
constexpr std::size_t kMaxPngBytes = 64u << 20;

// The decoded image, owned by the caller; nullptr and `error` (naming the file) on failure.
// The file is read only when it is a regular file (no link, FIFO or device).
SDL_Surface* LoadPng(const std::string& path, std::string* error);
std::optional<std::string> ReadPngFile(const std::string& path, std::string* error);
// The same from the file's bytes; `name` starts the error.
SDL_Surface* DecodePng(std::string_view bytes, const std::string& name, std::string* error);
// The size from the header alone; false and *error (without a name) when it is no PNG image
// of a size this reader takes.
bool PngSize(std::string_view bytes, int* width, int* height, std::string* error);
// Every chunk whole and matching its checksum, up to the end chunk: damaged or cut-off pixel
// data is found without decoding it. Sets the size from the header.
bool PngChunksIntact(std::string_view bytes, int* width, int* height, std::string* error);
// Writes any surface; false and `error` on failure, with no partial file left behind.
bool SavePng(SDL_Surface* surface, const std::string& path, std::string* error);

} // namespace platform
