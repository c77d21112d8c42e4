#pragma once
// Text for the SDL backends: the font files named in fonts.json, one TTF_Font per style and
// pixel size, rendered strings kept as textures of one SDL_Renderer, and the colour tag.
// Each character run takes the first face that has its glyphs (the text face, then each
// fallback face in order); the runs of a text are measured together, and a text wider than
// its box shrinks (down to a floor) and then wraps. Runs of Arabic, Devanagari and Thai are
// shaped by SDL_ttf's HarfBuzz with their script (Arabic right to left); a text whose first
// letter is Arabic reads right to left: its runs are ordered from the right, and a box
// aligned to the left is aligned to the right.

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

// One piece of laid-out text: consecutive characters of one face and one colour, placed in
// the renderer's pixels (y down, top-left of the piece). A layout holds no colour of the
// style, which is applied when drawn: a label whose colour or alpha changes keeps its layout.
// The scripts shaped with their own rules; every other character is shaped as SDL_ttf's
// default has it.
enum class TextScript : int { Default = 0, Arabic, Devanagari, Thai };
TextScript ScriptOf(Uint32 codePoint);

struct TextPiece {
    std::string text;
    int face = 0; // 0: the text face; n: the n-th fallback face
    TextScript script = TextScript::Default;
    bool tinted = false; // a colour tag chose `tag`; otherwise the style's colour
    Color tag;
    float x = 0, y = 0;
    int w = 0, h = 0;
};

struct TextLayout {
    std::vector<TextPiece> pieces;
    int pixels = 0;  // the size drawn, after shrinking to fit
    float width = 0; // of the widest line
    int lines = 0;
    bool rightToLeft = false; // its first letter is of a right-to-left script
};

// Shrinking stops at this share of the asked size; a text still too wide then wraps.
inline constexpr float kTextShrinkFloor = 0.7f;

class SdlText {
public:
    // `screenHeight` turns y-up boxes into the renderer's y-down.
    SdlText(SDL_Renderer* renderer, int screenHeight);
    ~SdlText();
    SdlText(const SdlText&) = delete;
    SdlText& operator=(const SdlText&) = delete;

    // The renderer's height changed (a window resized): layouts placed for the old one go.
    void SetScreenHeight(int screenHeight);
    void Draw(std::string_view text, Rect box, const TextStyle& style);
    // Where Draw puts each piece of `text`; empty when no font can be opened.
    const TextLayout& Layout(std::string_view text, Rect box, const TextStyle& style);
    // Whether face `face` (0 the text face) has a glyph for the code point.
    bool FaceHasGlyph(int face, bool bold, Uint32 codePoint);
    int FallbackCount() { return FontsReady() ? static_cast<int>(m_fallbackPaths.size()) : 0; }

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
                           int face = 0, TextScript script = TextScript::Default);
    // The face for one character: the first that has it (0 when none has).
    int FaceFor(bool bold, Uint32 codePoint);
    TextLayout BuildLayout(std::string_view text, Rect box, const TextStyle& style);
    void Trim();

    SDL_Renderer* m_renderer;
    int m_screenHeight;
    enum class State { Unknown, Ready, Failed } m_state = State::Unknown;
    bool m_ttfStarted = false;
    std::string m_boldPath, m_regularPath;
    std::vector<std::string> m_fallbackPaths;
    std::map<std::string, std::string> m_fontFiles;              // path -> the file's bytes
    std::map<std::tuple<int, bool, int, int>, OpenFont> m_fonts; // pixels, bold, outline, face
    std::uint64_t m_clock = 0;
    // Most recently used first.
    std::list<Rendered> m_rendered;
    std::unordered_map<std::string, std::list<Rendered>::iterator> m_index;
    // Layouts by text, box and the style's size, weight, alignment and tags (not its colours).
    std::unordered_map<std::string, TextLayout> m_layouts;
    std::unordered_map<Uint64, int> m_faceOf; // (code point, bold) -> face
};

} // namespace platform
