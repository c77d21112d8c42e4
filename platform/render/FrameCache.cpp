/*
 * Records the draw calls of a frame, compares them with those of the last one and repaints just
 * what differs. Between Begin and End the draw methods only store calls, through Slot and Seal;
 * the target is asked at most to measure text. End then leaves the target alone, repaints a few
 * regions or repaints everything, and Keep makes the new list the one to compare with next.
 * Doubtful cases lean towards painting more: an unmatched call costs time, not a wrong picture.
 */
#include "platform/render/FrameCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace platform {
namespace {

// Whole pixels around what a call may touch: one more on each side for filtering at
// fractional edges.
Rect Outer(Rect r) {
    r = r.Normalized();
    // An edge pair of 10.4 and 20.2 becomes 9 and 22.
    const float x0 = std::floor(r.x) - 1, y0 = std::floor(r.y) - 1;
    const float x1 = std::ceil(r.x + r.w) + 1, y1 = std::ceil(r.y + r.h) + 1;
    return {x0, y0, x1 - x0, y1 - y0};
}

std::optional<Rect> Intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    // Rectangles that merely share an edge have no pixels in common and give nullopt, so a result
    // has a positive size.
    if (x1 <= x0 || y1 <= y0) {
        return std::nullopt;
    }
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

Rect Join(const Rect& a, const Rect& b) {
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const float x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

bool Touch(const Rect& a, const Rect& b) {
    // Shared edges count here, unlike in Intersect: spans 0 to 10 and 10 to 20 touch, and Joined
    // merges them.
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

void Mix(uint64_t& h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
}

void MixFloat(uint64_t& h, float f) {
    uint32_t bits = 0;
    // The bits are hashed, so 0 and -0 differ although == calls them equal; such a call is merely
    // painted again.
    std::memcpy(&bits, &f, sizeof bits);
    Mix(h, bits);
}

void MixRect(uint64_t& h, const Rect& r) {
    MixFloat(h, r.x);
    MixFloat(h, r.y);
    MixFloat(h, r.w);
    MixFloat(h, r.h);
}

void MixColor(uint64_t& h, const Color& c) {
    MixFloat(h, c.r);
    MixFloat(h, c.g);
    MixFloat(h, c.b);
    MixFloat(h, c.a);
}

bool SameRect(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

bool SameStyle(const TextStyle& a, const TextStyle& b) {
    return a.size == b.size && a.bold == b.bold && a.color == b.color && a.align == b.align &&
           a.richText == b.richText && a.outline == b.outline && a.outlineColor == b.outlineColor;
}

} // namespace

bool FrameCache::Same(const Call& a, const Call& b) {
    // Hash and bounds are not compared, since both are derived from the fields that are.
    if (a.kind != b.kind || !SameRect(a.dst, b.dst) || !(a.color == b.color) ||
        a.clip.has_value() != b.clip.has_value() || (a.clip && !SameRect(*a.clip, *b.clip))) {
        return false;
    }
    switch (a.kind) {
    case Kind::Sprite:
        // Textures are compared by identity, not by their pixels.
        return a.sprite.texture == b.sprite.texture && a.sprite.x == b.sprite.x && a.sprite.y == b.sprite.y &&
               a.sprite.w == b.sprite.w && a.sprite.h == b.sprite.h;
    case Kind::Fill:
        return true;
    case Kind::Text:
        return a.text == b.text && SameStyle(a.style, b.style);
    }
    return false;
}

void FrameCache::Begin(Color clear) {
    m_nextCount = 0;
    m_clip.reset();
    m_clear = clear;
    m_textCursor = 0;
    // Measured text bounds are reused only while the target keeps the size they were measured at.
    m_boundsValid = width() == m_lastWidth && height() == m_lastHeight;
}

FrameCache::Call& FrameCache::Slot(Kind kind) {
    // Calls are kept between frames and overwritten in place: their strings keep their room.
    if (m_nextCount == m_next.size()) {
        m_next.emplace_back();
    }
    Call& c = m_next[m_nextCount++];
    // A reused slot still holds an older call; what is not set here is for the caller to overwrite
    // before Seal.
    c.kind = kind;
    c.clip = m_clip;
    c.empty = false;
    return c;
}

void FrameCache::Seal(Call& call) {
    // Must run after the other fields are set. The hash leaves out some of them, such as the
    // sprite's source size and most of the text style: it only finds candidates, and Same decides.
    uint64_t h = static_cast<uint64_t>(call.kind);
    MixRect(h, call.dst);
    MixColor(h, call.color);
    if (call.clip) {
        MixRect(h, *call.clip);
    }
    if (call.kind == Kind::Sprite) {
        Mix(h, std::hash<const void*>{}(call.sprite.texture.get()));
        Mix(h, static_cast<uint64_t>(call.sprite.x) << 32 | static_cast<uint32_t>(call.sprite.y));
    } else if (call.kind == Kind::Text) {
        Mix(h, std::hash<std::string>{}(call.text));
        MixFloat(h, call.style.size);
    }
    call.hash = h;
    if (call.clip) {
        const auto inside = Intersect(call.bounds, *call.clip);
        // A call clipped away entirely stays in the list, so that it can still match next frame,
        // but marks no pixels as changed.
        call.empty = !inside;
        if (inside) {
            call.bounds = *inside;
        }
    }
}

void FrameCache::DrawSprite(const Sprite& sprite, Rect dst, Color tint) {
    // An invisible call is not recorded. One that has just faded out therefore counts as gone, and
    // its old pixels are repainted.
    if (!sprite.texture || tint.a <= 0) {
        return;
    }
    Call& c = Slot(Kind::Sprite);
    c.sprite.texture = sprite.texture;
    c.sprite.x = sprite.x;
    c.sprite.y = sprite.y;
    c.sprite.w = sprite.w;
    c.sprite.h = sprite.h;
    c.dst = dst;
    c.color = tint;
    c.bounds = Outer(dst);
    Seal(c);
}

void FrameCache::FillRect(Rect dst, Color color) {
    if (color.a <= 0) {
        return;
    }
    Call& c = Slot(Kind::Fill);
    // The slot may have held a sprite, whose texture would otherwise stay referenced.
    c.sprite.texture.reset();
    c.dst = dst;
    c.color = color;
    c.bounds = Outer(dst);
    Seal(c);
}

const FrameCache::Call* FrameCache::LastText(std::string_view text, Rect box, const TextStyle& style) {
    // Labels come in the same order frame after frame: the last frame's next few text calls
    // are looked at, from where the last one was found.
    constexpr std::size_t kLookAhead = 4;
    if (!m_boundsValid) {
        return nullptr;
    }
    // A miss leaves the cursor where it was, so a new label does not spoil the search for those
    // after it. From cursor 2 the entries 2 to 5 are tried; a find at 4 moves it to 5.
    for (std::size_t k = m_textCursor; k < m_lastTexts.size() && k < m_textCursor + kLookAhead; ++k) {
        const Call& old = m_last[m_lastTexts[k]];
        if (old.text == text && SameRect(old.dst, box) && SameStyle(old.style, style)) {
            m_textCursor = k + 1;
            return &old;
        }
    }
    return nullptr;
}

void FrameCache::DrawText(std::string_view text, Rect box, const TextStyle& style) {
    if (text.empty()) {
        return;
    }
    // The same text in the same box and style touches the same pixels as last frame: the
    // target is not asked to lay it out again.
    const Call* same = LastText(text, box, style);
    const Rect textBounds = same ? same->textBounds : Outer(m_target->TextBounds(text, box, style));
    Call& c = Slot(Kind::Text);
    c.sprite.texture.reset();
    c.dst = box;
    // The text's colour is in its style. This field is cleared because Same and Seal would
    // otherwise see what the slot held before.
    c.color = {};
    c.text.assign(text);
    c.style = style;
    // Kept apart from bounds, which Seal cuts to the clip: next frame the same text may be drawn
    // under another clip.
    c.textBounds = textBounds;
    c.bounds = textBounds;
    Seal(c);
}

std::vector<Rect> FrameCache::Damage() {
    // Calls of the new frame are matched, in order, with equal calls of the last one; a match
    // must come after the previous match in both lists. Every call left unmatched (gone, new,
    // or moved in the order) marks its pixels as changed.
    std::vector<Rect> changed;
    m_matched.assign(m_lastCount, 0);
    m_byHash.clear();
    bool indexed = false;
    std::size_t after = 0; // matches must have an old index at least this
    // From old A B C to new A C, A matches 0 and C matches 2, leaving B's pixels to repaint. From
    // A B to B A, B matches 1 and A can no longer match, so A's pixels are marked although the
    // call is equal.
    for (std::size_t n = 0; n < m_nextCount; ++n) {
        const Call& c = m_next[n];
        // The first old call of its hash at `after` or later: most often the very next one.
        std::size_t k = m_lastCount;
        if (after < m_lastCount && m_last[after].hash == c.hash) {
            k = after;
        } else {
            // The index is built at the first call that is not simply next in line, so an
            // unchanged frame sorts nothing.
            if (!indexed) {
                for (std::size_t i = 0; i < m_lastCount; ++i) {
                    m_byHash.push_back({m_last[i].hash, i});
                }
                std::sort(m_byHash.begin(), m_byHash.end());
                indexed = true;
            }
            // Pairs sort by hash and then by index, so this finds the earliest call of that hash
            // that is not before `after`.
            const auto it = std::lower_bound(m_byHash.begin(), m_byHash.end(), std::pair{c.hash, after});
            if (it != m_byHash.end() && it->first == c.hash) {
                k = it->second;
            }
        }
        // Equal hashes can come from different calls. Such a pair stays unmatched, and both calls
        // are repainted.
        if (k < m_lastCount && Same(m_last[k], c)) {
            m_matched[k] = 1;
            after = k + 1;
        } else if (!c.empty) {
            changed.push_back(c.bounds);
        }
    }
    for (std::size_t i = 0; i < m_lastCount; ++i) {
        if (!m_matched[i] && !m_last[i].empty) {
            changed.push_back(m_last[i].bounds);
        }
    }
    // Overlapping regions joined until none touch. Too many (a burst's particles spreading)
    // are joined by where they lie, a few bands each way, so that scattered changes become a
    // few local regions rather than one box over all of them.
    const Rect screen{0, 0, static_cast<float>(width()), static_cast<float>(height())};
    std::vector<Rect> regions = Joined(changed, screen);
    if (regions.size() > kMaxRegions) {
        std::vector<std::optional<Rect>> cells(kBands * kBands);
        for (const Rect& r : regions) {
            const Vec2 c = r.Center();
            const auto band = [](float at, float size) {
                // If kBands were 4, a centre at 300 of 720 would fall into band 1. The clamp keeps
                // the index inside the grid.
                return std::clamp(static_cast<int>(at / size * kBands), 0, static_cast<int>(kBands) - 1);
            };
            auto& cell = cells[static_cast<std::size_t>(band(c.y, screen.h)) * kBands +
                               static_cast<std::size_t>(band(c.x, screen.w))];
            cell = cell ? Join(*cell, r) : r;
        }
        std::vector<Rect> boxes;
        for (const auto& cell : cells) {
            if (cell) {
                boxes.push_back(*cell);
            }
        }
        // A cell's box can reach over its neighbours, so the boxes are joined once more.
        regions = Joined(boxes, screen);
    }
    return regions;
}

std::vector<Rect> FrameCache::Joined(const std::vector<Rect>& rects, const Rect& screen) {
    std::vector<Rect> regions;
    for (const Rect& r : rects) {
        auto on = Intersect(r, screen);
        if (!on) {
            continue;
        }
        Rect joined = *on;
        // A grown rectangle may now touch a region that was passed over before, so the search
        // starts again after each join. It ends because each join removes a region. The regions
        // left do not touch, so End counts no pixel twice when it adds up their areas.
        for (bool again = true; again;) {
            again = false;
            for (std::size_t i = 0; i < regions.size(); ++i) {
                if (Touch(regions[i], joined)) {
                    joined = Join(regions[i], joined);
                    regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(i));
                    again = true;
                    break;
                }
            }
        }
        regions.push_back(joined);
    }
    return regions;
}

void FrameCache::Replay(const Call& c, const std::optional<Rect>& region) {
    std::optional<Rect> clip = c.clip;
    if (region) {
        clip = clip ? Intersect(*clip, *region) : region;
        // The call's own clip and the region do not meet, so there is nothing to draw.
        if (!clip) {
            return;
        }
    }
    // Set or cleared for each call, because the target may still have the clip of the one before.
    if (clip) {
        m_target->SetClip(*clip);
    } else {
        m_target->ClearClip();
    }
    switch (c.kind) {
    case Kind::Sprite:
        m_target->DrawSprite(c.sprite, c.dst, c.color);
        break;
    case Kind::Fill:
        m_target->FillRect(c.dst, c.color);
        break;
    case Kind::Text:
        m_target->DrawText(c.text, c.dst, c.style);
        break;
    }
}

void FrameCache::End() {
    const float area = static_cast<float>(width()) * static_cast<float>(height());
    // A target of another size than the last frame's has none of its pixels.
    const bool resized = width() != m_lastWidth || height() != m_lastHeight;
    // Regions are wiped by filling them with the clear colour, and a see-through one would let the
    // old pixels show.
    bool whole = m_whole || resized || !(m_clear == m_lastClear) || m_clear.a < 1;
    std::vector<Rect> regions;
    if (!whole) {
        regions = Damage();
        float changed = 0;
        for (const Rect& r : regions) {
            changed += r.w * r.h;
        }
        // Past this share of the screen, repainting regions is given up for one full repaint.
        whole = changed > kWholeShare * area;
    }
    m_damage.clear();
    m_lastWhole = false;
    if (!whole && regions.empty()) {
        m_changed = false;
        // The lists still change places, although the target was not touched.
        Keep();
        return;
    }
    m_changed = true;
    // A target that cannot keep its last pixels gets the whole frame.
    if (!whole && !m_target->BeginKeep()) {
        whole = true;
    }
    if (whole) {
        m_target->Begin(m_clear);
        for (std::size_t n = 0; n < m_nextCount; ++n) {
            Replay(m_next[n], std::nullopt);
        }
        m_damage.push_back({0, 0, static_cast<float>(width()), static_cast<float>(height())});
        m_lastWhole = true;
    } else {
        for (const Rect& r : regions) {
            m_target->SetClip(r);
            m_target->FillRect(r, m_clear);
            // The wipe also removed calls that did not change, so each call reaching into the
            // region is replayed, in the order it was made.
            for (std::size_t n = 0; n < m_nextCount; ++n) {
                const Call& c = m_next[n];
                if (!c.empty && Intersect(c.bounds, r)) {
                    Replay(c, r);
                }
            }
        }
        m_damage = regions;
    }
    m_target->ClearClip();
    // The ending must fit the beginning: End after Begin, EndRegions after BeginKeep.
    if (m_lastWhole) {
        m_target->End();
    } else {
        m_target->EndRegions(regions);
    }
    m_whole = false;
    m_lastWidth = width();
    m_lastHeight = height();
    m_lastClear = m_clear;
    Keep();
}

void FrameCache::Keep() {
    // Swapped rather than copied, so the old list becomes room for the next frame. Either list may
    // hold stale calls past its count, so loops stop at the count and not at the size.
    m_last.swap(m_next);
    m_lastCount = m_nextCount;
    m_nextCount = 0;
    m_lastTexts.clear();
    for (std::size_t i = 0; i < m_lastCount; ++i) {
        if (m_last[i].kind == Kind::Text) {
            m_lastTexts.push_back(i);
        }
    }
}

} // namespace platform
