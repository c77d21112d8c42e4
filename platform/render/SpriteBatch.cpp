/*
 * Copies decoded images onto one page texture the first time they are seen, and queues sprites as
 * quads that sample it. Add looks up or makes the image's place through Place, then appends four
 * vertices and six indices; Flush hands both queues to SDL in one call and empties them. The
 * packing position only moves forward, so uploading a new image does not disturb sprites already
 * waiting in the queue.
 */
#include "platform/render/SpriteBatch.h"

#include "platform/services/Log.h"

#include <algorithm>
#include <utility>

namespace platform {
namespace {
// Between images on the page, so that linear filtering at an edge never reads a neighbour.
constexpr int kPadding = 2;
} // namespace

SpriteBatch::SpriteBatch(SDL_Renderer* renderer) : m_renderer(renderer) {}

SpriteBatch::~SpriteBatch() {
    if (m_page) {
        SDL_DestroyTexture(m_page);
    }
}

const SpriteBatch::Placed* SpriteBatch::Place(const std::shared_ptr<Texture>& t, SDL_Surface* s) {
    if (auto it = m_placed.find(t.get()); it != m_placed.end()) {
        if (it->second.source.lock() == t) {
            return &it->second;
        }
        m_placed.erase(it); // a new image at a freed one's address: its place is not reused
    }
    // The pixels are uploaded unconverted, so a surface must already have the page's format. A
    // page that could not be created is not tried again.
    if (m_pageFailed || s->format->format != SDL_PIXELFORMAT_ARGB8888) {
        return nullptr;
    }
    if (!m_page) {
        m_page = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kPageSize,
                                   kPageSize);
        if (!m_page) {
            Log::Debug(std::string("no sprite page, sprites are drawn one by one: ") + SDL_GetError());
            m_pageFailed = true;
            return nullptr;
        }
        // Transparent padding around every image.
        std::vector<Uint32> clear(static_cast<size_t>(kPageSize) * kPageSize, 0);
        SDL_UpdateTexture(m_page, nullptr, clear.data(), kPageSize * 4);
        SDL_SetTextureBlendMode(m_page, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(m_page, SDL_ScaleModeLinear);
    }
    const int w = s->w + kPadding, h = s->h + kPadding;
    // Images fill a row from left to right. With m_shelfX at 2000, an image 64 wide needs 66 with
    // its padding; 2066 exceeds 2048, so a new row starts below the tallest image of this one.
    if (m_shelfX + w > kPageSize) {
        m_shelfY += m_shelfH;
        m_shelfX = 0;
        m_shelfH = 0;
    }
    if (w > kPageSize || m_shelfY + h > kPageSize) {
        return nullptr;
    }
    const SDL_Rect at{m_shelfX, m_shelfY, s->w, s->h};
    if (SDL_UpdateTexture(m_page, &at, s->pixels, s->pitch) != 0) {
        return nullptr;
    }
    m_shelfX += w;
    m_shelfH = std::max(m_shelfH, h);
    // Map nodes stay put when others are inserted, so the returned pointer holds until this entry
    // is erased.
    Placed& p = m_placed[t.get()];
    p = {t, at.x, at.y};
    return &p;
}

bool SpriteBatch::Add(const std::shared_ptr<Texture>& t, SDL_Surface* s, const SDL_Rect& src,
                      const SDL_FRect& dst, int flip, SDL_Color tint) {
    const Placed* p = Place(t, s);
    if (!p) {
        return false;
    }
    constexpr float kPage = static_cast<float>(kPageSize);
    // Texture coordinates are fractions of the page: an image at x 100 with src.x 28 and src.w 64
    // runs from 128/2048 = 0.0625 to 192/2048 = 0.09375.
    float u0 = static_cast<float>(p->x + src.x) / kPage,
          u1 = static_cast<float>(p->x + src.x + src.w) / kPage;
    float v0 = static_cast<float>(p->y + src.y) / kPage,
          v1 = static_cast<float>(p->y + src.y + src.h) / kPage;
    if (flip & SDL_FLIP_HORIZONTAL) {
        std::swap(u0, u1);
    }
    if (flip & SDL_FLIP_VERTICAL) {
        std::swap(v0, v1);
    }
    const int first = static_cast<int>(m_vertices.size());
    m_vertices.push_back({{dst.x, dst.y}, tint, {u0, v0}});
    m_vertices.push_back({{dst.x + dst.w, dst.y}, tint, {u1, v0}});
    m_vertices.push_back({{dst.x + dst.w, dst.y + dst.h}, tint, {u1, v1}});
    m_vertices.push_back({{dst.x, dst.y + dst.h}, tint, {u0, v1}});
    for (int i : {0, 1, 2, 0, 2, 3}) {
        m_indices.push_back(first + i);
    }
    ++m_sprites;
    return true;
}

void SpriteBatch::Flush() {
    if (m_indices.empty()) {
        return;
    }
    if (SDL_RenderGeometry(m_renderer, m_page, m_vertices.data(), static_cast<int>(m_vertices.size()),
                           m_indices.data(), static_cast<int>(m_indices.size())) != 0) {
        Log::Error(std::string("sprites could not be drawn: ") + SDL_GetError());
    }
    ++m_calls;
    // The queues are emptied even when the draw failed, so those sprites are not drawn again with
    // the next batch.
    m_vertices.clear();
    m_indices.clear();
}

} // namespace platform
