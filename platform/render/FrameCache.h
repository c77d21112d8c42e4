#pragma once
// Keeps what did not change from the last frame. The scene is drawn into this recorder; at End
// the calls are compared with the last frame's and the target renderer is handed only what
// changed: nothing at all when every call is the same (no draw call, no present), the changed
// regions (each cleared and redrawn under a clip) when few changed, the whole frame otherwise.
// A pixel outside the changed regions is covered by the same calls in the same order as in
// the last frame, so it keeps its colour.

#include "platform/render/Renderer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class FrameCache final : public Renderer {
public:
    // `target` outlives the cache.
    explicit FrameCache(Renderer* target) : m_target(target) {}
    // A cache that owns its target.
    explicit FrameCache(std::unique_ptr<Renderer> target)
        : m_owned(std::move(target)), m_target(m_owned.get()) {}

    void Begin(Color clear) override;
    void DrawSprite(const Sprite& sprite, Rect dst, Color tint) override;
    void FillRect(Rect dst, Color color) override;
    void DrawText(std::string_view text, Rect box, const TextStyle& style) override;
    void SetClip(Rect screen) override { m_clip = screen; }
    void ClearClip() override { m_clip.reset(); }
    void ToggleFullscreen() override {
        m_target->ToggleFullscreen();
        Invalidate();
    }
    // A target whose size changed is drawn whole next.
    bool SyncWindowSize() override {
        const bool changed = m_target->SyncWindowSize();
        if (changed) {
            Invalidate();
        }
        return changed;
    }
    Vec2 WindowToScreen(Vec2 window) const override { return m_target->WindowToScreen(window); }
    void End() override;
    bool SavePNG(const std::string& path) override { return m_target->SavePNG(path); }
    bool ReadPixels(std::vector<std::uint32_t>* out) override { return m_target->ReadPixels(out); }
    int width() const override { return m_target->width(); }
    int height() const override { return m_target->height(); }
    bool lastFrameChanged() const override { return m_changed; }
    void Present() override { m_target->Present(); }

    // The next frame is drawn whole (the target lost its pixels, or its size changed).
    void Invalidate() { m_whole = true; }

    // What the last End handed the target: the regions redrawn (screen pixels, y up; the
    // whole screen for a whole frame; none when nothing changed).
    const std::vector<Rect>& lastDamage() const { return m_damage; }
    bool lastWasWhole() const { return m_lastWhole; }

    // Above this share of the screen a whole frame is cheaper than clipped passes.
    static constexpr float kWholeShare = 0.6f;
    // More regions than this are joined band by band: kBands across and kBands down.
    static constexpr std::size_t kMaxRegions = 36;
    static constexpr std::size_t kBands = 6;

private:
    enum class Kind : uint8_t { Sprite, Fill, Text };
    struct Call {
        Kind kind;
        Sprite sprite; // Sprite: the texture and region
        Rect dst;      // Sprite and Fill: the rectangle; Text: the box
        Color color;   // tint or fill colour
        std::string text;
        TextStyle style;
        std::optional<Rect> clip;
        Rect bounds;     // the pixels it can touch, whole pixels, within its clip
        Rect textBounds; // Text: the pixels it can touch, whatever the clip
        bool empty = false;
        uint64_t hash = 0;
    };
    static bool Same(const Call& a, const Call& b);
    // The next call of this frame, to be filled in, then sealed (its hash and clipped bounds).
    Call& Slot(Kind kind);
    static void Seal(Call& call);
    // The last frame's call of the same text, box and style, if it comes about where expected.
    const Call* LastText(std::string_view text, Rect box, const TextStyle& style);
    void Replay(const Call& c, const std::optional<Rect>& region);
    std::vector<Rect> Damage();
    // `rects` on the screen, those that touch joined until none does.
    static std::vector<Rect> Joined(const std::vector<Rect>& rects, const Rect& screen);
    // This frame's calls become the last frame's.
    void Keep();

    std::unique_ptr<Renderer> m_owned;
    Renderer* m_target;
    // Both lists keep their calls between frames; the first m_lastCount and m_nextCount count.
    std::vector<Call> m_last, m_next;
    std::size_t m_lastCount = 0, m_nextCount = 0;
    std::vector<std::size_t> m_lastTexts; // the indices of the last frame's text calls
    std::size_t m_textCursor = 0;
    bool m_boundsValid = false; // the target's size is the last frame's: its text bounds hold
    std::vector<std::pair<uint64_t, std::size_t>> m_byHash; // the last frame's calls by hash
    std::vector<uint8_t> m_matched;
    Color m_lastClear{0, 0, 0, 0}, m_clear;
    std::optional<Rect> m_clip;
    std::vector<Rect> m_damage;
    bool m_whole = true;
    int m_lastWidth = 0, m_lastHeight = 0;
    bool m_changed = true;
    bool m_lastWhole = false;
};

} // namespace platform
