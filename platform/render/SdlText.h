#pragma once
// Text for the SDL backends: the font files named in fonts.json, one TTF_Font per style and
// pixel size, rendered strings kept as textures of one SDL_Renderer, and the colour tag.

#include "platform/render/Renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace platform {

// A piece of one line drawn in one colour; `tinted` when a colour tag chose it.
struct TextRun {
    std::string text;
    bool tinted = false;
    Color color;
};

// Splits text into lines of runs. With `rich`, <color=#rrggbb> and <color=#rrggbbaa> open a
// tinted run (they nest) and </color> closes it; any other tag is plain text.
std::vector<std::vector<TextRun>> LayoutRuns(std::string_view text, bool rich);

class SdlText {
public:
    // `screenHeight` turns y-up boxes into the renderer's y-down.
    SdlText(SDL_Renderer* renderer, int screenHeight);
    ~SdlText();
    SdlText(const SdlText&) = delete;
    SdlText& operator=(const SdlText&) = delete;

    void Draw(std::string_view text, Rect box, const TextStyle& style);

private:
    struct Rendered {
        std::string key;
        SDL_Texture* texture = nullptr; // null for a run with no ink (spaces)
        int w = 0, h = 0;
    };
    struct OpenFont {
        TTF_Font* font = nullptr;
        std::uint64_t lastUse = 0;
    };

    bool FontsReady();
    // `outline`: stroke width in pixels, 0 for the plain face. `face`: 0 for the text
    // fonts, n for the n-th fallback face (for scripts the text fonts lack: Korean, Japanese).
    TTF_Font* FontFor(bool bold, int pixels, int outline, int face = 0);
    const Rendered* Render(TTF_Font* font, const std::string& run, int pixels, bool bold, int outline,
                           int face = 0);
    // The face for `text`: 0 when `font` has every glyph, else the first fallback face that
    // has them all (0 when none has).
    int FaceFor(TTF_Font* font, bool bold, int pixels, std::string_view text);
    void Trim();

    SDL_Renderer* m_renderer;
    int m_screenHeight;
    enum class State { Unknown, Ready, Failed } m_state = State::Unknown;
    bool m_ttfStarted = false;
    std::string m_boldPath, m_regularPath;
    std::vector<std::string> m_fallbackPaths;
    std::map<std::tuple<int, bool, int, int>, OpenFont> m_fonts; // pixels, bold, outline, face
    std::uint64_t m_clock = 0;
    // Most recently used first.
    std::list<Rendered> m_rendered;
    std::unordered_map<std::string, std::list<Rendered>::iterator> m_index;
};

} // namespace platform
