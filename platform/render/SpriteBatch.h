#pragma once
// Many sprites in one draw call. The atlas images are copied once onto one GPU texture (a
// page), and consecutive sprites on that page are queued and drawn together with
// SDL_RenderGeometry. A browser whose GL is slow per call (software GL) gains the most: a
// board is a few hundred sprites that would otherwise be as many draw calls.
//
// Order is kept: whatever draws by other means (a sprite whose image has no place on the
// page, text, a filled rectangle, a clip change) must Flush() first.

#include "platform/render/Renderer.h"

#include <SDL.h>

#include <map>
#include <memory>
#include <vector>

namespace platform {

class SpriteBatch {
public:
    static constexpr int kPageSize = 2048;

    explicit SpriteBatch(SDL_Renderer* renderer);
    ~SpriteBatch();
    SpriteBatch(const SpriteBatch&) = delete;
    SpriteBatch& operator=(const SpriteBatch&) = delete;

    // Queues `src` of the image `s` (the decoded pixels of `t`) stretched to `dst` (SDL
    // pixels, y down), flipped as SDL_RendererFlip says, tinted. False when the image has no
    // place on the page; nothing is queued then.
    bool Add(const std::shared_ptr<Texture>& t, SDL_Surface* s, const SDL_Rect& src, const SDL_FRect& dst,
             int flip, SDL_Color tint);
    // Draws what is queued.
    void Flush();
    // Sprites queued and draw calls made since the batch was made (for measuring).
    long sprites() const { return m_sprites; }
    long calls() const { return m_calls; }

private:
    struct Placed {
        std::weak_ptr<Texture> source; // tells a freed image from a new one at its address
        int x = 0, y = 0;
    };
    const Placed* Place(const std::shared_ptr<Texture>& t, SDL_Surface* s);

    SDL_Renderer* m_renderer;
    SDL_Texture* m_page = nullptr;
    bool m_pageFailed = false;
    int m_shelfX = 0, m_shelfY = 0, m_shelfH = 0; // shelf packing: rows of images
    std::map<const Texture*, Placed> m_placed;
    std::vector<SDL_Vertex> m_vertices;
    std::vector<int> m_indices;
    long m_sprites = 0;
    long m_calls = 0;
};

} // namespace platform
