#pragma once
// Ogg Vorbis files, read with stb_vorbis (Debian's libstb-dev), compiled into the game so that
// the desktop and the page decode the same way.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The file starts as an Ogg stream does.
bool LooksLikeOgg(std::string_view bytes);

// The length in seconds of an Ogg Vorbis file, from its headers and its last page; nullopt and
// *error when it is not one, is damaged there, or holds no samples.
std::optional<double> VorbisDuration(std::string_view bytes, std::string* error);

struct DecodedVorbis {
    std::vector<int16_t> samples; // interleaved
    int channels = 0;
    int rate = 0;
};
// Decodes the whole file; refuses one longer than `maxFrames` and one that ends before its
// stated length (a damaged page).
std::optional<DecodedVorbis> DecodeVorbis(std::string_view bytes, std::size_t maxFrames, std::string* error);

} // namespace platform
