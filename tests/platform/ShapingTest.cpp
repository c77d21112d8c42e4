// Text of the scripts that are shaped: Arabic joined and laid right to left (with its numbers
// and Latin words left to right inside), Devanagari conjuncts, Thai marks stacked; and the box
// of a right-to-left text aligned from its right edge.

#include "platform/assets/Resources.h"
#include "platform/render/SdlText.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace platform;

namespace {

const fs::path kShipped = PEBBLEFORD_SOURCE_RESOURCES;
const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class Shaping : public ::testing::Test {
protected:
    static constexpr int kW = 400, kH = 100;
    fs::path dir;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<SdlText> text;

    void SetUp() override {
        dir = fs::temp_directory_path() / ("pf-shaping-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        // The shipped fallback faces: what the texts are drawn with.
        std::ofstream(dir / "fonts.json")
            << nlohmann::json{{"text", {kBold, kRegular}},
                              {"fallback",
                               {(kShipped / "fonts/PebblefordDevanagari-Regular.ttf").string(),
                                (kShipped / "fonts/PebblefordThai-Regular.ttf").string()}}}
                   .dump();
        Resources::SetRoot(dir);
        surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA32);
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr);
        text = std::make_unique<SdlText>(renderer, kH);
    }
    void TearDown() override {
        text.reset();
        if (renderer) {
            SDL_DestroyRenderer(renderer);
        }
        SDL_FreeSurface(surface);
        Resources::SetRoot({});
        fs::remove_all(dir);
    }

    static TextStyle Style(TextAlign align = TextAlign::Center) {
        TextStyle s;
        s.size = 32;
        s.align = align;
        return s;
    }
    static constexpr Rect kBox{0, 0, kW, kH};

    // The pixels of `s` drawn alone, white on black.
    std::vector<std::uint32_t> Pixels(const std::string& s) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        text->Draw(s, kBox, Style());
        SDL_RenderFlush(renderer);
        const auto* p = static_cast<const std::uint32_t*>(surface->pixels);
        return {p, p + static_cast<std::size_t>(kW * kH)};
    }
    // Columns and rows that have ink: {left, right, top, bottom}, right < 0 when none.
    std::vector<int> Ink(const std::string& s) {
        const auto px = Pixels(s);
        int left = kW, right = -1, top = kH, bottom = -1;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                if ((px[static_cast<std::size_t>(y * kW + x)] & 0x00FFFFFFu) != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        return {left, right, top, bottom};
    }
    float Width(const std::string& s) { return text->Layout(s, kBox, Style()).width; }
};

} // namespace

// Each word draws exactly as its letters' joined forms (Arabic Presentation Forms, written in
// reading order): the same glyphs, as many as the joined form has (lam and alef make one).
TEST_F(Shaping, ArabicWordsDrawAsTheirJoinedForms) {
    struct Case {
        const char* word;
        const char* joined;
        int glyphs;
    };
    const std::vector<Case> cases = {
        {"سلام", "\uFEB3\uFEFC\uFEE1", 3}, // seen initial, lam-alef final, meem alone
        {"تراجع", "\uFE97\uFEAE\uFE8D\uFE9F\uFECA",
         5},                              // teh initial, reh final, alef, jeem initial, ain final
        {"خلط", "\uFEA7\uFEE0\uFEC2", 3}, // khah initial, lam medial, tah final
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ASSERT_EQ(std::string(c.joined).size(), static_cast<std::size_t>(3 * c.glyphs));
        EXPECT_EQ(Pixels(c.word), Pixels(c.joined)) << "the word does not draw as its joined form";
        EXPECT_FLOAT_EQ(Width(c.word), Width(c.joined));
        const TextLayout& layout = text->Layout(c.word, kBox, Style());
        EXPECT_TRUE(layout.rightToLeft);
        ASSERT_EQ(layout.pieces.size(), 1u);
        EXPECT_EQ(layout.pieces[0].script, TextScript::Arabic);
    }
}

// A conjunct is one narrower shape where the letters would stand side by side unshaped.
TEST_F(Shaping, DevanagariConjunctsAreNarrowerThanTheirLetters) {
    struct Case {
        const char* conjunct;
        std::vector<const char*> letters;
    };
    const std::vector<Case> cases = {
        {"स्क", {"स", "क"}}, // half sa before ka
        {"प्र", {"प", "र"}}, // ra below pa
        {"ज्ञ", {"ज", "ञ"}}, // the jña ligature
        {"ध्व", {"ध", "व"}},
    };
    for (const Case& c : cases) {
        float letters = 0;
        for (const char* l : c.letters) {
            letters += Width(l);
        }
        EXPECT_LT(Width(c.conjunct), letters - 4) << c.conjunct;
        const TextLayout& layout = text->Layout(c.conjunct, kBox, Style());
        ASSERT_EQ(layout.pieces.size(), 1u) << c.conjunct;
        EXPECT_EQ(layout.pieces[0].script, TextScript::Devanagari);
        EXPECT_FALSE(layout.rightToLeft);
    }
}

// A tone mark over an upper vowel stands above it, not on it.
TEST_F(Shaping, ThaiToneMarksStackAboveUpperVowels) {
    const auto vowel = Ink("ที");
    const auto both = Ink("ที่");
    ASSERT_GE(vowel[1], 0);
    EXPECT_LT(both[2], vowel[2] - 2) << "the tone mark's ink starts no higher than the vowel's";
    EXPECT_EQ(both[3], vowel[3]);
}

// Arabic paragraphs run from the right: numbers and Latin words keep their own order inside,
// punctuation goes with the text around it, and a box aligned left is aligned right.
TEST_F(Shaping, RightToLeftLinesOrderTheirRunsFromTheRight) {
    struct Case {
        const char* text;
        bool rightToLeft;
        std::vector<std::string> fromLeft; // the pieces' texts, spaces left out
    };
    const std::vector<Case> cases = {
        {"المرحلة 12", true, {"12", "المرحلة"}},
        {"هل تحب Pebbleford؟", true, {"؟", "Pebbleford", "تحب", "هل"}},
        {"كومبو x3", true, {"x3", "كومبو"}},
        {"شكرا!", true, {"شكرا!"}},
        {"Undo تراجع 2", false, {"Undo", "تراجع", "2"}},
        {"Stage 12", false, {"Stage 12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextLayout& layout = text->Layout(c.text, kBox, Style(TextAlign::Left));
        EXPECT_EQ(layout.rightToLeft, c.rightToLeft);
        std::vector<std::string> seen;
        float x = -1e9f;
        for (const TextPiece& p : layout.pieces) {
            EXPECT_GE(p.x, x) << "pieces are laid out from the left";
            x = p.x;
            std::string t = p.text;
            while (!t.empty() && t.back() == ' ') {
                t.pop_back();
            }
            while (!t.empty() && t.front() == ' ') {
                t.erase(t.begin());
            }
            if (!t.empty()) {
                seen.push_back(t);
            }
        }
        EXPECT_EQ(seen, c.fromLeft);
        ASSERT_FALSE(layout.pieces.empty());
        if (c.rightToLeft) {
            const TextPiece& last = layout.pieces.back();
            EXPECT_NEAR(last.x + static_cast<float>(last.w), kBox.x + kBox.w, 1.0f)
                << "ends at the right edge";
        } else {
            EXPECT_NEAR(layout.pieces.front().x, kBox.x, 1.0f) << "starts at the left edge";
        }
    }
}

// A centred or right-aligned box keeps its alignment; only "left" turns for a right-to-left text.
TEST_F(Shaping, OnlyALeftAlignedBoxTurnsForRightToLeftText) {
    const char* word = "تلميح";
    const TextLayout centred = text->Layout(word, kBox, Style(TextAlign::Center));
    const TextLayout right = text->Layout(word, kBox, Style(TextAlign::Right));
    ASSERT_EQ(centred.pieces.size(), 1u);
    ASSERT_EQ(right.pieces.size(), 1u);
    EXPECT_NEAR(centred.pieces[0].x + centred.pieces[0].w * 0.5f, kBox.x + kBox.w * 0.5f, 1.0f);
    EXPECT_NEAR(right.pieces[0].x, kBox.x, 1.0f) << "right, for a right-to-left text, is its end: the left";
}
