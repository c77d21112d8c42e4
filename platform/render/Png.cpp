#include "platform/render/Png.h"

#include <SDL.h>

#ifdef __EMSCRIPTEN__
#include <SDL_image.h>
#else
#include <png.h>
#endif

#include <cstdio>
#include <filesystem>

namespace platform {

namespace {
constexpr Uint32 kFormat = SDL_PIXELFORMAT_ARGB8888;
// Larger images are refused before their pixels are allocated: a damaged header must not
// ask for gigabytes.
constexpr long kMaxPixels = 64L * 1024 * 1024;
} // namespace

#ifdef __EMSCRIPTEN__
// The page has no libpng; SDL_image (built into the page) decodes.
SDL_Surface* LoadPng(const std::string& path, std::string* error) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    SDL_Surface* converted = loaded ? SDL_ConvertSurfaceFormat(loaded, kFormat, 0) : nullptr;
    SDL_FreeSurface(loaded);
    if (!converted && error) {
        *error = path + ": " + IMG_GetError();
    }
    return converted;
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
// libpng's simplified API: BGRA bytes are ARGB8888 in a little-endian word.
static_assert(SDL_BYTEORDER == SDL_LIL_ENDIAN, "ARGB8888 as BGRA bytes needs a little-endian machine");

SDL_Surface* LoadPng(const std::string& path, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    auto fail = [&](const std::string& why) -> SDL_Surface* {
        if (error) {
            *error = path + ": " + why;
        }
        png_image_free(&image);
        return nullptr;
    };
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return fail(image.message[0] ? image.message : "not a PNG image");
    }
    if (image.width == 0 || image.height == 0 ||
        static_cast<long>(image.width) * static_cast<long>(image.height) > kMaxPixels) {
        return fail("image size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                    " is out of range");
    }
    image.format = PNG_FORMAT_BGRA;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(image.width),
                                                          static_cast<int>(image.height), 32, kFormat);
    if (!surface) {
        return fail(std::string("out of memory: ") + SDL_GetError());
    }
    if (!png_image_finish_read(&image, nullptr, surface->pixels, surface->pitch, nullptr)) {
        SDL_FreeSurface(surface);
        return fail(image.message[0] ? image.message : "damaged image data");
    }
    return surface;
}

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
    SDL_Surface* argb =
        surface->format->format == kFormat ? surface : SDL_ConvertSurfaceFormat(surface, kFormat, 0);
    if (!argb) {
        return fail(SDL_GetError());
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(argb->w);
    image.height = static_cast<png_uint_32>(argb->h);
    image.format = PNG_FORMAT_BGRA;
    // Written beside the target and renamed over it, so a failed write leaves no half file.
    const std::string partial = path + ".partial";
    const bool written =
        png_image_write_to_file(&image, partial.c_str(), 0, argb->pixels, argb->pitch, nullptr);
    const std::string why = image.message[0] ? image.message : "cannot write the file";
    png_image_free(&image);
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
