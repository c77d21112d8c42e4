#include "platform/render/SdlText.h"

#include "platform/assets/JsonReader.h"
#include "platform/assets/ResourceCheck.h"
#include "platform/assets/Resources.h"
#include "platform/services/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

namespace platform {
namespace {

constexpr std::size_t kMaxRendered = 256;
constexpr std::size_t kMaxFonts = 48;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "<color=#rrggbb>" or "<color=#rrggbbaa>" at the start of `s`; sets *length to the tag's.
std::optional<Color> OpeningColorTag(std::string_view s, std::size_t* length) {
    constexpr std::string_view kOpen = "<color=#";
    if (!s.starts_with(kOpen)) {
        return std::nullopt;
    }
    const std::size_t close = s.find('>', kOpen.size());
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view hex = s.substr(kOpen.size(), close - kOpen.size());
    if (hex.size() != 6 && hex.size() != 8) {
        return std::nullopt;
    }
    float channels[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]);
        const int lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        channels[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    *length = close + 1;
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

Uint8 Channel(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Fonts larger than this are not read.
constexpr std::size_t kMaxFontBytes = 64u << 20;

} // namespace

std::vector<std::vector<TextRun>> LayoutRuns(std::string_view text, bool rich) {
    std::vector<std::vector<TextRun>> lines(1);
    std::vector<Color> open;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) {
            lines.back().push_back({current, !open.empty(), open.empty() ? Color::White() : open.back()});
            current.clear();
        }
    };
    constexpr std::string_view kClose = "</color>";
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\n') {
            flush();
            lines.emplace_back();
            ++i;
            continue;
        }
        if (rich && c == '<') {
            const std::string_view rest = text.substr(i);
            std::size_t length = 0;
            if (auto color = OpeningColorTag(rest, &length)) {
                flush();
                open.push_back(*color);
                i += length;
                continue;
            }
            if (!open.empty() && rest.starts_with(kClose)) {
                flush();
                open.pop_back();
                i += kClose.size();
                continue;
            }
        }
        current += c;
        ++i;
    }
    flush();
    return lines;
}

SdlText::SdlText(SDL_Renderer* renderer, int screenHeight)
    : m_renderer(renderer), m_screenHeight(screenHeight) {}

void SdlText::SetScreenHeight(int screenHeight) {
    if (screenHeight != m_screenHeight) {
        m_screenHeight = screenHeight;
        m_layouts.clear();
    }
}

SdlText::~SdlText() {
    for (auto& r : m_rendered) {
        if (r.texture) {
            SDL_DestroyTexture(r.texture);
        }
    }
    for (auto& [key, f] : m_fonts) {
        TTF_CloseFont(f.font);
    }
    if (m_ttfStarted) {
        TTF_Quit();
    }
}

bool SdlText::FontsReady() {
    if (m_state != State::Unknown) {
        return m_state == State::Ready;
    }
    m_state = State::Failed;
    std::string error;
    const auto text = Resources::ReadText("fonts.json", &error);
    if (!text) {
        Log::Error("text is not drawn: " + error);
        return false;
    }
    const auto json = ParseJson(*text, &error);
    if (!json || !CheckFontsList(*json).empty()) {
        Log::Error("text is not drawn: " + Resources::Path("fonts.json").string() + ": " +
                   (json ? CheckFontsList(*json) : error));
        return false;
    }
    // Each file is read once, whole: every size opens from these bytes. System fonts (absolute
    // paths) are often links in their packages; the bundled ones may not be. A missing system
    // font is skipped; anything that is not a regular file is never read.
    auto read = [&](const std::string& named) -> std::string {
        const bool system = std::filesystem::path(named).is_absolute();
        const std::string path = Resources::Locate(named);
        if (m_fontFiles.count(path)) {
            return path;
        }
        std::error_code ec;
        if (system && !std::filesystem::exists(path, ec)) {
            return {};
        }
        std::string why;
        auto bytes =
            ReadFileLimited(path, kMaxFontBytes, &why, system ? LinkPolicy::Follow : LinkPolicy::Refuse);
        if (!bytes) {
            Log::Error("fonts.json: " + why + "; its characters are not drawn");
            return {};
        }
        m_fontFiles.emplace(path, std::move(*bytes));
        return path;
    };
    std::vector<std::string> paths;
    for (const auto& p : json->at("text")) {
        paths.push_back(read(p.get<std::string>()));
    }
    if (json->contains("fallback")) {
        for (const auto& p : json->at("fallback")) {
            if (std::string path = read(p.get<std::string>()); !path.empty()) {
                m_fallbackPaths.push_back(path);
            }
        }
    }
    // The first file is the bold face, the second the regular one; a missing face falls
    // back to the first file that can be read.
    std::string first;
    for (const auto& p : paths) {
        if (!p.empty()) {
            first = p;
            break;
        }
    }
    if (first.empty()) {
        Log::Error("text is not drawn: none of the fonts listed in fonts.json exists");
        return false;
    }
    m_boldPath = !paths[0].empty() ? paths[0] : first;
    m_regularPath = paths.size() > 1 && !paths[1].empty() ? paths[1] : first;
    if (TTF_Init() != 0) {
        Log::Error(std::string("text is not drawn: TTF_Init: ") + TTF_GetError());
        return false;
    }
    m_ttfStarted = true;
    m_state = State::Ready;
    return true;
}

namespace {

// Decodes the UTF-8 character at text[*i] and moves *i past it; a broken byte reads as itself.
Uint32 NextCodePoint(std::string_view text, std::size_t* i) {
    const auto c = static_cast<unsigned char>(text[*i]);
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    Uint32 cp = extra == 0 ? c : c & (0x3F >> extra);
    std::size_t k = 1;
    for (; k <= static_cast<std::size_t>(extra) && *i + k < text.size(); ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(text[*i + k]) & 0x3F);
    }
    *i += k;
    return cp;
}

// Scripts written without spaces: a line may break between any two of their characters.
bool BreaksAnywhere(Uint32 cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFFEF);
}

// Punctuation that must not start a line: it stays with the character before it.
bool NoLineStart(Uint32 cp) {
    switch (cp) {
    case 0x3001: // 、
    case 0x3002: // 。
    case 0xFF01: // ！
    case 0xFF1F: // ？
    case 0xFF0C: // ，
    case 0xFF0E: // ．
    case 0x300D: // 」
    case 0x300F: // 』
    case 0xFF09: // ）
    case 0x30FC: // ー
    case 0xFF1A: // ：
    case '!':
    case '?':
    case '.':
    case ',':
    case ':':
        return true;
    default:
        return false;
    }
}

// How a character orders itself on a line: Arabic letters right to left, the letters and
// digits of every other script left to right; spaces and punctuation take their neighbours'.
enum class Strong { None, Left, Right };

Strong StrongOf(Uint32 cp) {
    if (ScriptOf(cp) == TextScript::Arabic) {
        return Strong::Right;
    }
    const bool neutral = (cp < 0x80 && !std::isalnum(static_cast<int>(cp))) || (cp >= 0x80 && cp < 0xC0) ||
                         cp == 0xD7 || cp == 0xF7 || (cp >= 0x0660 && cp <= 0x066D) ||
                         (cp >= 0x06F0 && cp <= 0x06F9) || (cp >= 0x2000 && cp <= 0x2BFF) ||
                         (cp >= 0x3000 && cp <= 0x303F) || (cp >= 0xFF01 && cp <= 0xFF0F) ||
                         (cp >= 0xFF1A && cp <= 0xFF20);
    // Arabic-Indic digits order themselves as numbers: left to right, in a run of their own.
    if ((cp >= 0x0660 && cp <= 0x0669) || (cp >= 0x06F0 && cp <= 0x06F9)) {
        return Strong::Left;
    }
    return neutral ? Strong::None : Strong::Left;
}

// The HarfBuzz script and direction a run is shaped with. Fonts are shared by runs of
// several scripts, so each measure and render sets them first.
void UseScript(TTF_Font* font, TextScript script) {
    static constexpr const char* kTags[] = {"Zzzz", "Arab", "Deva", "Thai"};
    TTF_SetFontScriptName(font, kTags[static_cast<int>(script)]);
    TTF_SetFontDirection(font, script == TextScript::Arabic ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
}

int SizeOf(TTF_Font* font, TextScript script, const std::string& text, int* w, int* h) {
    UseScript(font, script);
    return TTF_SizeUTF8(font, text.c_str(), w, h);
}

// Whether a run draws in the same colour as a segment (both in the style's, or one tag's).
bool SameInk(bool tinted, const Color& tag, const TextRun& run) {
    return tinted == run.tinted && (!tinted || tag == run.color);
}

// A character run of one face and colour, before placing.
struct Segment {
    std::string text;
    int face = 0;
    bool tinted = false;
    Color tag;
    bool space = false;      // a single space: a break opportunity, dropped at a break
    bool breakAfter = false; // a line may break after it
    bool glued = false;      // no line may start with it (closing punctuation)
    TextScript script = TextScript::Default;
    Strong strong = Strong::None; // of its first letter or digit
    int level = 0;                // its embedding level on the line: odd is right to left
};

// Orders a line's segments as they are seen, from the left: each segment gets its level
// (a neutral one between two of the same direction takes theirs, otherwise the paragraph's),
// then every run at level 2 and above is reversed, then every run at level 1 and above.
void ToVisualOrder(std::vector<Segment>& line, bool rightToLeft) {
    const int base = rightToLeft ? 1 : 0;
    auto levelOf = [&](Strong s) { return s == Strong::Right ? 1 : rightToLeft ? 2 : 0; };
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i].strong != Strong::None) {
            line[i].level = levelOf(line[i].strong);
            continue;
        }
        Strong before = rightToLeft ? Strong::Right : Strong::Left;
        Strong after = before;
        for (std::size_t k = i; k-- > 0;) {
            if (line[k].strong != Strong::None) {
                before = line[k].strong;
                break;
            }
        }
        for (std::size_t k = i + 1; k < line.size(); ++k) {
            if (line[k].strong != Strong::None) {
                after = line[k].strong;
                break;
            }
        }
        line[i].level = before == after ? levelOf(before) : base;
    }
    for (int level = 2; level >= 1; --level) {
        for (std::size_t i = 0; i < line.size();) {
            if (line[i].level < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < line.size() && line[j].level >= level) {
                ++j;
            }
            std::reverse(line.begin() + static_cast<std::ptrdiff_t>(i),
                         line.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
}

} // namespace

TextScript ScriptOf(Uint32 cp) {
    if ((cp >= 0x0600 && cp <= 0x06FF && !(cp >= 0x0660 && cp <= 0x066D) &&
         !(cp >= 0x06F0 && cp <= 0x06F9)) ||
        (cp >= 0x0750 && cp <= 0x077F) || (cp >= 0x08A0 && cp <= 0x08FF) || (cp >= 0xFB50 && cp <= 0xFDFF) ||
        (cp >= 0xFE70 && cp <= 0xFEFF)) {
        return TextScript::Arabic;
    }
    if ((cp >= 0x0900 && cp <= 0x097F) || (cp >= 0xA8E0 && cp <= 0xA8FF)) {
        return TextScript::Devanagari;
    }
    if (cp >= 0x0E00 && cp <= 0x0E7F) {
        return TextScript::Thai;
    }
    return TextScript::Default;
}

int SdlText::FaceFor(bool bold, Uint32 codePoint) {
    const Uint64 key = (static_cast<Uint64>(codePoint) << 1) | (bold ? 1 : 0);
    if (auto it = m_faceOf.find(key); it != m_faceOf.end()) {
        return it->second;
    }
    int face = 0;
    for (int f = 0; f <= static_cast<int>(m_fallbackPaths.size()); ++f) {
        if (FaceHasGlyph(f, bold, codePoint)) {
            face = f;
            break;
        }
    }
    m_faceOf[key] = face;
    return face;
}

bool SdlText::FaceHasGlyph(int face, bool bold, Uint32 codePoint) {
    if (!FontsReady()) {
        return false;
    }
    // Glyph coverage does not depend on the size; one size serves every probe.
    TTF_Font* font = FontFor(bold, 16, 0, face);
    return font && TTF_GlyphIsProvided32(font, codePoint) != 0;
}

TTF_Font* SdlText::FontFor(bool bold, int pixels, int outline, int face) {
    const std::tuple<int, bool, int, int> key{pixels, bold, outline, face};
    ++m_clock;
    if (auto it = m_fonts.find(key); it != m_fonts.end()) {
        it->second.lastUse = m_clock;
        return it->second.font;
    }
    // Scale animations ask for many sizes; keep the recent ones.
    if (m_fonts.size() >= kMaxFonts) {
        auto oldest = std::min_element(m_fonts.begin(), m_fonts.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        TTF_CloseFont(oldest->second.font);
        m_fonts.erase(oldest);
    }
    const std::string& path = face > 0 ? m_fallbackPaths[static_cast<size_t>(face - 1)]
                              : bold   ? m_boldPath
                                       : m_regularPath;
    // The bytes stay in m_fontFiles while any font made from them is open.
    const std::string& bytes = m_fontFiles.at(path);
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    TTF_Font* font = rw ? TTF_OpenFontRW(rw, 1, pixels) : nullptr;
    if (!font) {
        Log::Error("cannot open font " + path + ": " + TTF_GetError());
        m_state = State::Failed;
        return nullptr;
    }
    TTF_SetFontOutline(font, outline);
    if (face > 0 && bold) {
        TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    }
    m_fonts[key] = {font, m_clock};
    return font;
}

const SdlText::Rendered* SdlText::Render(TTF_Font* font, const std::string& run, int pixels, bool bold,
                                         int outline, int face, TextScript script) {
    std::string key = std::to_string(pixels) + (bold ? 'b' : 'r') + std::to_string(face) + ':' +
                      std::to_string(outline) + ':' + std::to_string(static_cast<int>(script)) + '|' + run;
    if (auto it = m_index.find(key); it != m_index.end()) {
        m_rendered.splice(m_rendered.begin(), m_rendered, it->second);
        return &*it->second;
    }
    Rendered r;
    r.key = key;
    UseScript(font, script);
    // White, so that colour modulation gives any tint.
    if (SDL_Surface* s = TTF_RenderUTF8_Blended(font, run.c_str(), SDL_Color{255, 255, 255, 255})) {
        r.texture = SDL_CreateTextureFromSurface(m_renderer, s);
        r.w = s->w;
        r.h = s->h;
        SDL_FreeSurface(s);
        if (r.texture) {
            SDL_SetTextureBlendMode(r.texture, SDL_BLENDMODE_BLEND);
        }
    }
    if (!r.texture) {
        // Still advance by the run's width.
        TTF_SizeUTF8(font, run.c_str(), &r.w, &r.h);
    }
    m_rendered.push_front(std::move(r));
    m_index[key] = m_rendered.begin();
    return &m_rendered.front();
}

void SdlText::Trim() {
    while (m_rendered.size() > kMaxRendered) {
        Rendered& last = m_rendered.back();
        if (last.texture) {
            SDL_DestroyTexture(last.texture);
        }
        m_index.erase(last.key);
        m_rendered.pop_back();
    }
}

const TextLayout& SdlText::Layout(std::string_view text, Rect box, const TextStyle& style) {
    std::string key = fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}", style.size, style.bold, style.richText,
                                  static_cast<int>(style.align), box.x, box.y, box.w, box.h, text);
    if (auto it = m_layouts.find(key); it != m_layouts.end()) {
        return it->second;
    }
    if (m_layouts.size() >= kMaxRendered) {
        m_layouts.clear();
    }
    return m_layouts.emplace(std::move(key), BuildLayout(text, box, style)).first->second;
}

TextLayout SdlText::BuildLayout(std::string_view text, Rect box, const TextStyle& style) {
    TextLayout out;
    const int asked = static_cast<int>(std::lround(style.size));
    if (text.empty() || asked < 1 || !FontsReady()) {
        return out;
    }
    // Lines of segments: each character takes the first face that has it; a space stays
    // with the face before it, so that a word and its spaces draw as one run.
    // A segment is also of one script and one direction: punctuation stays in the segment
    // before it, a letter or digit of another script or direction starts a new one.
    std::vector<std::vector<Segment>> lines;
    Strong firstStrong = Strong::None;
    for (const auto& runs : LayoutRuns(text, style.richText)) {
        auto& line = lines.emplace_back();
        for (const TextRun& run : runs) {
            int face = -1;
            for (std::size_t i = 0; i < run.text.size();) {
                const std::size_t from = i;
                const Uint32 cp = NextCodePoint(run.text, &i);
                const bool space = cp == ' ';
                const int f = space && face >= 0 ? face : FaceFor(style.bold, cp);
                const bool cjk = BreaksAnywhere(cp);
                const Strong strong = StrongOf(cp);
                if (firstStrong == Strong::None) {
                    firstStrong = strong;
                }
                const TextScript script = strong == Strong::None && !line.empty() && !line.back().space
                                              ? line.back().script
                                              : ScriptOf(cp);
                const bool turns = !line.empty() && strong != Strong::None &&
                                   line.back().strong != Strong::None && line.back().strong != strong;
                // Spaces and characters of scripts without spaces stand alone, for wrapping.
                if (space || cjk || line.empty() || line.back().face != f || line.back().space ||
                    line.back().breakAfter || !SameInk(line.back().tinted, line.back().tag, run) ||
                    face < 0 || line.back().script != script || turns) {
                    line.push_back({"", f, run.tinted, run.color, space, cjk, NoLineStart(cp), script});
                }
                if (line.back().strong == Strong::None) {
                    line.back().strong = strong;
                }
                line.back().text.append(run.text.substr(from, i - from));
                face = f;
            }
        }
    }
    const bool rightToLeft = firstStrong == Strong::Right;

    auto fontOf = [&](int pixels, int face) { return FontFor(style.bold, pixels, 0, face); };
    auto widthOf = [&](int pixels, const Segment& s) {
        int w = 0, h = 0;
        if (TTF_Font* f = fontOf(pixels, s.face)) {
            SizeOf(f, s.script, s.text, &w, &h);
        }
        return w;
    };
    auto widest = [&](int pixels) {
        int best = 0;
        for (const auto& line : lines) {
            int w = 0;
            for (const auto& s : line) {
                w += widthOf(pixels, s);
            }
            best = std::max(best, w);
        }
        return best;
    };

    // Shrink to fit the box's width, down to the floor.
    int pixels = asked;
    const int floor = std::max(1, static_cast<int>(std::lround(style.size * kTextShrinkFloor)));
    const float room = box.w + 0.5f;
    if (box.w > 0) {
        int w = widest(pixels);
        while (static_cast<float>(w) > room && pixels > floor) {
            const int guess = static_cast<int>(static_cast<float>(pixels) * box.w / static_cast<float>(w));
            pixels = std::max(floor, std::min(pixels - 1, guess));
            w = widest(pixels);
        }
        // Still too wide at the floor: wrap at spaces and between characters of scripts
        // written without them.
        if (static_cast<float>(w) > room) {
            std::vector<std::vector<Segment>> wrapped;
            for (auto& line : lines) {
                auto* cur = &wrapped.emplace_back();
                float curW = 0;
                std::size_t i = 0;
                while (i < line.size()) {
                    // The next word: segments up to a space or a break opportunity.
                    std::size_t j = i;
                    float wordW = 0;
                    while (j < line.size() && !line[j].space) {
                        wordW += static_cast<float>(widthOf(pixels, line[j]));
                        ++j;
                        const bool nextGlued = j < line.size() && line[j].glued;
                        if (!nextGlued &&
                            (line[j - 1].breakAfter || (j < line.size() && line[j].breakAfter))) {
                            break;
                        }
                    }
                    if (curW > 0 && curW + wordW > room) {
                        while (!cur->empty() && cur->back().space) {
                            cur->pop_back();
                        }
                        cur = &wrapped.emplace_back();
                        curW = 0;
                    }
                    for (std::size_t k = i; k < j; ++k) {
                        cur->push_back(line[k]);
                    }
                    curW += wordW;
                    i = j;
                    // The spaces after the word, unless they start a line.
                    while (i < line.size() && line[i].space) {
                        if (curW > 0) {
                            cur->push_back(line[i]);
                            curW += static_cast<float>(widthOf(pixels, line[i]));
                        }
                        ++i;
                    }
                }
                while (!cur->empty() && cur->back().space) {
                    cur->pop_back();
                }
            }
            lines = std::move(wrapped);
        }
    }

    TTF_Font* primary = fontOf(pixels, 0);
    if (!primary) {
        return out;
    }
    out.pixels = pixels;
    out.lines = static_cast<int>(lines.size());
    out.rightToLeft = rightToLeft;
    for (auto& line : lines) {
        ToVisualOrder(line, rightToLeft);
    }
    int lineSkip = TTF_FontLineSkip(primary);
    for (const auto& line : lines) {
        for (const auto& s : line) {
            if (TTF_Font* f = fontOf(pixels, s.face)) {
                lineSkip = std::max(lineSkip, TTF_FontLineSkip(f));
            }
        }
    }
    const float boxTop = static_cast<float>(m_screenHeight) - (box.y + box.h);
    const float top = std::round(boxTop + (box.h - static_cast<float>(lineSkip * out.lines)) * 0.5f);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Faces share the line's baseline.
        int ascent = TTF_FontAscent(primary);
        for (const auto& s : lines[i]) {
            if (TTF_Font* f = fontOf(pixels, s.face)) {
                ascent = std::max(ascent, TTF_FontAscent(f));
            }
        }
        const std::size_t begin = out.pieces.size();
        int previousLevel = 0;
        float width = 0;
        for (const auto& s : lines[i]) {
            TTF_Font* f = fontOf(pixels, s.face);
            if (!f) {
                continue;
            }
            // Neighbouring segments of one face, colour and script draw as one piece, where
            // their order on the line is that of the text.
            if (out.pieces.size() > begin && s.level == 0 && previousLevel == 0 &&
                out.pieces.back().face == s.face && out.pieces.back().script == s.script &&
                out.pieces.back().tinted == s.tinted && (!s.tinted || out.pieces.back().tag == s.tag)) {
                out.pieces.back().text += s.text;
                int w = 0, h = 0;
                SizeOf(f, s.script, out.pieces.back().text, &w, &h);
                width += static_cast<float>(w - out.pieces.back().w);
                out.pieces.back().w = w;
                continue;
            }
            previousLevel = s.level;
            TextPiece p;
            p.text = s.text;
            p.face = s.face;
            p.script = s.script;
            p.tinted = s.tinted;
            p.tag = s.tag;
            SizeOf(f, p.script, p.text, &p.w, &p.h);
            p.x = width;
            p.y = top + static_cast<float>(i) * static_cast<float>(lineSkip) +
                  static_cast<float>(ascent - TTF_FontAscent(f));
            width += static_cast<float>(p.w);
            out.pieces.push_back(std::move(p));
        }
        // A right-to-left text starts at the box's right edge where a left-to-right one would
        // start at its left.
        TextAlign align = style.align;
        if (rightToLeft && align != TextAlign::Center) {
            align = align == TextAlign::Left ? TextAlign::Right : TextAlign::Left;
        }
        float x = box.x;
        if (align == TextAlign::Center) {
            x += (box.w - width) * 0.5f;
        } else if (align == TextAlign::Right) {
            x += box.w - width;
        }
        x = std::round(x);
        for (std::size_t k = begin; k < out.pieces.size(); ++k) {
            out.pieces[k].x += x;
        }
        out.width = std::max(out.width, width);
    }
    return out;
}

void SdlText::Draw(std::string_view text, Rect box, const TextStyle& style) {
    if (text.empty() || std::lround(style.size) < 1 || !FontsReady()) {
        return;
    }
    // Copied: rendering below may evict cached layouts.
    const TextLayout layout = Layout(text, box, style);
    if (layout.pieces.empty()) {
        return;
    }
    const int pixels = layout.pixels;
    // A stroked face gives the outline in one copy, its glyphs `outline` pixels up and left
    // of the plain face's; it shrinks with the text.
    const float shrink = static_cast<float>(pixels) / std::max(1.0f, style.size);
    const int outline =
        style.outline > 0 ? std::max(1, static_cast<int>(std::lround(style.outline * shrink))) : 0;

    auto copy = [&](const Rendered* r, Color c, float x, float y) {
        if (!r || !r->texture) {
            return;
        }
        SDL_SetTextureColorMod(r->texture, Channel(c.r), Channel(c.g), Channel(c.b));
        SDL_SetTextureAlphaMod(r->texture, Channel(c.a));
        const SDL_FRect dst{x, y, static_cast<float>(r->w), static_cast<float>(r->h)};
        SDL_RenderCopyF(m_renderer, r->texture, nullptr, &dst);
    };
    if (outline > 0) {
        // Every piece's outline first, so that none covers a neighbour's fill.
        const auto o = static_cast<float>(outline);
        for (const auto& p : layout.pieces) {
            if (TTF_Font* stroked = FontFor(style.bold, pixels, outline, p.face)) {
                copy(Render(stroked, p.text, pixels, style.bold, outline, p.face, p.script),
                     style.outlineColor, p.x - o, p.y - o);
            }
        }
    }
    for (const auto& p : layout.pieces) {
        if (TTF_Font* font = FontFor(style.bold, pixels, 0, p.face)) {
            // A tag's colour keeps the style's alpha (a fading label fades its tinted runs).
            const Color c =
                p.tinted ? Color{p.tag.r, p.tag.g, p.tag.b, p.tag.a * style.color.a} : style.color;
            copy(Render(font, p.text, pixels, style.bold, 0, p.face, p.script), c, p.x, p.y);
        }
    }
    Trim();
}

} // namespace platform
