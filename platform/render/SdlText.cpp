#include "platform/render/SdlText.h"

#include "platform/assets/Resources.h"
#include "platform/services/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

namespace platform {
namespace {

constexpr std::size_t kMaxRendered = 256;
constexpr std::size_t kMaxFonts = 24;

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

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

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
    std::vector<std::string> paths;
    try {
        const auto json = nlohmann::json::parse(*text);
        for (const auto& p : json.at("text")) {
            paths.push_back(p.get<std::string>());
        }
        if (json.contains("fallback")) {
            for (const auto& p : json.at("fallback")) {
                if (FileExists(p.get<std::string>())) {
                    m_fallbackPaths.push_back(p.get<std::string>());
                }
            }
        }
    } catch (const nlohmann::json::exception& e) {
        Log::Error(std::string("text is not drawn: fonts.json: ") + e.what());
        return false;
    }
    // The first file is the bold face, the second the regular one; a missing face falls
    // back to the first file that exists.
    std::string first;
    for (const auto& p : paths) {
        if (FileExists(p)) {
            first = p;
            break;
        }
    }
    if (first.empty()) {
        Log::Error("text is not drawn: none of the fonts listed in fonts.json exists");
        return false;
    }
    m_boldPath = FileExists(paths[0]) ? paths[0] : first;
    m_regularPath = paths.size() > 1 && FileExists(paths[1]) ? paths[1] : first;
    if (TTF_Init() != 0) {
        Log::Error(std::string("text is not drawn: TTF_Init: ") + TTF_GetError());
        return false;
    }
    m_ttfStarted = true;
    m_state = State::Ready;
    return true;
}

namespace {

// Whether `font` has a glyph for every character of `text` (UTF-8); ASCII is taken for given.
bool HasAllGlyphs(TTF_Font* font, std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        Uint32 cp = c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + static_cast<size_t>(k) < text.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3F);
        }
        if (cp != '\n' && !TTF_GlyphIsProvided32(font, cp)) {
            return false;
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

} // namespace

int SdlText::FaceFor(TTF_Font* font, bool bold, int pixels, std::string_view text) {
    if (m_fallbackPaths.empty() || HasAllGlyphs(font, text)) {
        return 0;
    }
    for (int face = 1; face <= static_cast<int>(m_fallbackPaths.size()); ++face) {
        if (TTF_Font* f = FontFor(bold, pixels, 0, face); f && HasAllGlyphs(f, text)) {
            return face;
        }
    }
    return 0;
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
    TTF_Font* font = TTF_OpenFont(path.c_str(), pixels);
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
                                         int outline, int face) {
    std::string key = std::to_string(pixels) + (bold ? 'b' : 'r') + std::to_string(face) + ':' +
                      std::to_string(outline) + '|' + run;
    if (auto it = m_index.find(key); it != m_index.end()) {
        m_rendered.splice(m_rendered.begin(), m_rendered, it->second);
        return &*it->second;
    }
    Rendered r;
    r.key = key;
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

void SdlText::Draw(std::string_view text, Rect box, const TextStyle& style) {
    const int pixels = static_cast<int>(std::lround(style.size));
    if (text.empty() || pixels < 1 || !FontsReady()) {
        return;
    }
    TTF_Font* font = FontFor(style.bold, pixels, 0);
    const int fallback = font ? FaceFor(font, style.bold, pixels, text) : 0;
    if (fallback > 0) {
        font = FontFor(style.bold, pixels, 0, fallback);
    }
    // A stroked face gives the outline in one copy, its glyphs `outline` pixels up and left
    // of the plain face's.
    const int outline = style.outline > 0 ? std::max(1, static_cast<int>(std::lround(style.outline))) : 0;
    TTF_Font* stroked = outline > 0 ? FontFor(style.bold, pixels, outline, fallback) : nullptr;
    if (!font || (outline > 0 && !stroked)) {
        return;
    }
    struct Placed {
        const std::string& text;
        const Rendered* rendered;
        float x, y;
        Color color;
    };
    std::vector<Placed> placed;
    const auto lines = LayoutRuns(text, style.richText);
    const int lineSkip = TTF_FontLineSkip(font);
    const float boxTop = static_cast<float>(m_screenHeight) - (box.y + box.h);
    const float top =
        std::round(boxTop + (box.h - static_cast<float>(lineSkip * static_cast<int>(lines.size()))) * 0.5f);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t first = placed.size();
        float width = 0;
        for (const auto& run : lines[i]) {
            const Rendered* r = Render(font, run.text, pixels, style.bold, 0, fallback);
            Color c = style.color;
            if (run.tinted) {
                c = {run.color.r, run.color.g, run.color.b, run.color.a * style.color.a};
            }
            placed.push_back(
                {run.text, r, width, top + static_cast<float>(i) * static_cast<float>(lineSkip), c});
            width += static_cast<float>(r->w);
        }
        float x = box.x;
        if (style.align == TextAlign::Center) {
            x += (box.w - width) * 0.5f;
        } else if (style.align == TextAlign::Right) {
            x += box.w - width;
        }
        x = std::round(x);
        for (std::size_t k = first; k < placed.size(); ++k) {
            placed[k].x += x;
        }
    }

    auto copy = [&](const Rendered* r, Color c, float x, float y) {
        if (!r->texture) {
            return;
        }
        SDL_SetTextureColorMod(r->texture, Channel(c.r), Channel(c.g), Channel(c.b));
        SDL_SetTextureAlphaMod(r->texture, Channel(c.a));
        const SDL_FRect dst{x, y, static_cast<float>(r->w), static_cast<float>(r->h)};
        SDL_RenderCopyF(m_renderer, r->texture, nullptr, &dst);
    };
    if (outline > 0) {
        // Every run's outline first, so that none covers a neighbour's fill.
        const auto o = static_cast<float>(outline);
        for (const auto& p : placed) {
            copy(Render(stroked, p.text, pixels, style.bold, outline, fallback), style.outlineColor, p.x - o,
                 p.y - o);
        }
    }
    for (const auto& p : placed) {
        copy(p.rendered, p.color, p.x, p.y);
    }
    Trim();
}

} // namespace platform
