/*
 * Turns PNG bytes into ARGB8888 surfaces and surfaces back into PNG files. The web build hands
 * both jobs to SDL_image. Elsewhere libpng does them: BeginRead opens the header and bounds the
 * size for PngSize and DecodePng alike, and SavePng brings a surface to the common format before
 * WriteRows encodes it. PngChunksIntact is shared by both builds and walks the file's chunks
 * without decompressing anything. Failures come back as false or nullptr, with the reason in
 * `error` when the caller passed one.
 */
#include "platform/render/Png.h"

#include <SDL.h>

#ifdef __EMSCRIPTEN__
#include <SDL_image.h>
#else
#include <png.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace platform {

namespace {
constexpr Uint32 kFormat = SDL_PIXELFORMAT_ARGB8888;
} // namespace

namespace {

// PNG stores its integers high byte first, so the bytes 00 00 01 00 give 256 on a machine of
// either byte order.
uint32_t Be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The CRC-32 that PNG uses, a byte at a time: each table entry is what eight single-bit steps make
// of that byte value. The table is built on the first call and kept. The register starts as all
// ones and is inverted at the end; without both steps no stored checksum would match.
uint32_t Crc32(const unsigned char* data, std::size_t size) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

} // namespace

// Walks the chunks, each a 4-byte length, a 4-byte type, the data and a 4-byte checksum. `width`
// and `height` are set as soon as the header chunk passes, so they may hold a size even when a
// later chunk makes the result false.
bool PngChunksIntact(std::string_view bytes, int* width, int* height, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 8 || std::memcmp(p, kSignature, 8) != 0) {
        return fail("not a PNG image");
    }
    bool header = false;
    for (std::size_t at = 8;;) {
        // `at` never passes the end of the bytes, so the subtraction cannot wrap. 12 is the size
        // of a chunk with no data.
        if (bytes.size() - at < 12) {
            return fail("the image ends early (no IEND chunk)");
        }
        const uint32_t length = Be32(p + at);
        const std::string_view type = bytes.substr(at + 4, 4);
        // Compared by subtraction, as adding a huge length to `at` could wrap where size_t has 32
        // bits. This must come before the checksum, which reads `length` bytes of data.
        if (length > bytes.size() - at - 12) {
            return fail("the image ends early (chunk \"" + std::string(type) + "\" is cut off)");
        }
        // The checksum covers the type and the data but not the length, hence the start at `at +
        // 4` and the 4 extra bytes.
        if (Crc32(p + at + 4, length + 4) != Be32(p + at + 8 + length)) {
            return fail("damaged image data (chunk \"" + std::string(type) + "\" fails its checksum)");
        }
        if (!header) {
            if (type != "IHDR" || length < 8) {
                return fail("not a PNG image (no header chunk)");
            }
            // Sizes are capped at 2^30 so that they stay positive as int: a stored 0xFFFFFFFF
            // becomes 1073741824.
            header = true;
            *width = static_cast<int>(std::min<uint32_t>(Be32(p + at + 8), 1u << 30));
            *height = static_cast<int>(std::min<uint32_t>(Be32(p + at + 12), 1u << 30));
        }
        // Bytes after the end chunk are not looked at.
        if (type == "IEND") {
            return true;
        }
        // A header chunk at 8 with 13 bytes of data puts the next chunk at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
}

#ifdef __EMSCRIPTEN__
// The page has no libpng; SDL_image (built into the page) decodes.
SDL_Surface* DecodePng(std::string_view bytes, const std::string& name, std::string* error) {
    // SDL reads `bytes` in place, so they must stay alive until the image is loaded. The 1 below
    // makes SDL_image close `rw` itself, even on failure.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* loaded = rw ? IMG_LoadTyped_RW(rw, 1, "PNG") : nullptr;
    SDL_Surface* converted = loaded ? SDL_ConvertSurfaceFormat(loaded, kFormat, 0) : nullptr;
    SDL_FreeSurface(loaded);
    if (!converted && error) {
        *error = name + ": " + IMG_GetError();
    }
    return converted;
}

bool PngSize(std::string_view bytes, int* width, int* height, std::string* error) {
    return PngChunksIntact(bytes, width, height, error);
}

bool SavePng(SDL_Surface* surface, const std::string& path, std::string* error) {
    if (IMG_SavePNG(surface, path.c_str()) != 0) {
        if (error) {
            *error = path + ": " + IMG_GetError();
        }
        return false;
    }
    return true;
}
#else
namespace {
// Larger images are refused before their pixels are allocated: a damaged header must not
// ask for gigabytes.
constexpr long kMaxPixels = 64L * 1024 * 1024;
} // namespace

// libpng's simplified API: BGRA bytes are ARGB8888 in a little-endian word.
static_assert(SDL_BYTEORDER == SDL_LIL_ENDIAN, "ARGB8888 as BGRA bytes needs a little-endian machine");

namespace {

// Reads the header into `image`; false and *why on a file that is not a PNG of a sane size.
bool BeginRead(png_image& image, std::string_view bytes, std::string* why) {
    // On success `image` holds libpng's own allocations and still points into `bytes`. The caller
    // releases it with png_image_free, also when the size is refused below.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        *why = image.message[0] ? image.message : "not a PNG image";
        return false;
    }
    // An 8192x8192 image is exactly at the limit and passes; 8193x8192 is refused.
    if (image.width == 0 || image.height == 0 ||
        static_cast<long>(image.width) * static_cast<long>(image.height) > kMaxPixels) {
        *why = "image size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
               " is out of range";
        return false;
    }
    return true;
}

} // namespace

bool PngSize(std::string_view bytes, int* width, int* height, std::string* error) {
    // libpng needs the struct zeroed and its version set before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::string why;
    const bool ok = BeginRead(image, bytes, &why);
    png_image_free(&image);
    if (!ok) {
        if (error) {
            *error = why;
        }
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}

SDL_Surface* DecodePng(std::string_view bytes, const std::string& name, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    auto fail = [&](const std::string& why) -> SDL_Surface* {
        if (error) {
            *error = name + ": " + why;
        }
        png_image_free(&image);
        return nullptr;
    };
    if (std::string why; !BeginRead(image, bytes, &why)) {
        return fail(why);
    }
    // Set between the two read steps: libpng then converts whatever the file holds, such as grey
    // or palette pixels, to these four bytes.
    image.format = PNG_FORMAT_BGRA;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(image.width),
                                                          static_cast<int>(image.height), 32, kFormat);
    if (!surface) {
        return fail(std::string("out of memory: ") + SDL_GetError());
    }
    // The surface's pitch is passed as the row stride, so rows land where SDL expects them.
    if (!png_image_finish_read(&image, nullptr, surface->pixels, surface->pitch, nullptr)) {
        SDL_FreeSurface(surface);
        return fail(image.message[0] ? image.message : "damaged image data");
    }
    return surface;
}

namespace {

// No row filter, and zlib's best compression: the atlases (flat colour, much of it empty)
// come out about as small as with libpng's adaptive filters and decode two to three times
// faster, as there is no filter to undo.
bool WriteRows(FILE* file, SDL_Surface* argb, std::string* why) {
    // `why` travels as libpng's error pointer. The error callback must not return to libpng, so it
    // stores the message and jumps to the setjmp below.
    png_structp png = png_create_write_struct(
        PNG_LIBPNG_VER_STRING, why,
        [](png_structp p, png_const_charp message) {
            *static_cast<std::string*>(png_get_error_ptr(p)) = message;
            png_longjmp(p, 1);
        },
        nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *why = "out of memory";
        return false;
    }
    // Built before setjmp: a jump back past the vector's construction would skip its destructor.
    // Rows are found by pitch, which may be more than 4 bytes times the width.
    std::vector<png_bytep> rows(static_cast<std::size_t>(argb->h));
    for (int y = 0; y < argb->h; ++y) {
        rows[static_cast<std::size_t>(y)] =
            static_cast<png_bytep>(argb->pixels) + static_cast<std::ptrdiff_t>(y) * argb->pitch;
    }
    // Returns 0 at first; a libpng error in the calls below comes back here with a nonzero value
    // and *why already filled.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(argb->w), static_cast<png_uint_32>(argb->h), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    png_set_bgr(png); // ARGB8888 words are B, G, R, A bytes
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool SavePng(SDL_Surface* surface, const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = path + ": " + why;
        }
        return false;
    };
    if (!surface) {
        return fail("no image");
    }
    // Either the caller's own surface or a converted copy; only the copy is freed below.
    SDL_Surface* argb =
        surface->format->format == kFormat ? surface : SDL_ConvertSurfaceFormat(surface, kFormat, 0);
    if (!argb) {
        return fail(SDL_GetError());
    }
    // Written beside the target and renamed over it, so a failed write leaves no half file.
    const std::string partial = path + ".partial";
    std::string why;
    bool written = false;
    if (FILE* file = std::fopen(partial.c_str(), "wb")) {
        written = WriteRows(file, argb, &why);
        // fclose stands first so that the file is closed even when encoding failed. Its result
        // counts too, as buffered bytes may reach a full disk only then.
        written = std::fclose(file) == 0 && written;
        // An empty `why` means libpng reported nothing and the close failed.
        if (!written && why.empty()) {
            why = std::string("cannot write the file (") + std::strerror(errno) + ")";
        }
    } else {
        why = std::string("cannot write the file (") + std::strerror(errno) + ")";
    }
    if (argb != surface) {
        SDL_FreeSurface(argb);
    }
    std::error_code ec;
    if (!written) {
        std::filesystem::remove(partial, ec);
        return fail(why);
    }
    std::filesystem::rename(partial, path, ec);
    if (ec) {
        std::filesystem::remove(partial, ec);
        return fail("cannot write the file (" + ec.message() + ")");
    }
    return true;
}
#endif

} // namespace platform
