#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "platform/engine/Display.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/RenderSystem.hpp"
#include "platform/engine/ui/Font.hpp"
#include "platform/engine/ui/Ui.hpp"
#include "support/HeadlessDisplay.hpp"

using namespace engine;
using namespace engine::ui;

namespace {

struct TextFixture : ::testing::Test {
    testsupport::HeadlessDisplay screen{1080, 1920};
    Display* display = screen.get();
    std::unique_ptr<Engine> engine;
    Canvas* canvas = nullptr;
    void SetUp() override {
        engine = std::make_unique<Engine>();
        canvas = &createCanvas(engine->world(), "Canvas");
    }
    void TearDown() override {
        // The engine goes first, then the glyph cache. Both happen while screen still exists,
        // because gtest calls TearDown before it destroys the fixture's members, and the cached
        // glyph textures were made with that display's renderer.
        engine.reset();
        Fonts::clear();
    }
    // Clears to black, draws the UI and returns the lit rows of the rectangle (y-up screen rect).
    std::vector<int> litRows(Rect r, int* litPixels) {
        SDL_Renderer* ren = display->renderer();
        SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
        SDL_RenderClear(ren);
        UISystem::draw(ren);
        SDL_Surface* s = display->surface();
        std::vector<int> rows;
        *litPixels = 0;
        for (int y = 0; y < s->h; ++y) {
            // Surface rows count from the top and the rectangle from the bottom: on a surface 1920
            // high, row 1919 is screenY 0.
            int screenY = s->h - 1 - y;
            if (screenY < r.y || screenY >= r.y + r.h) continue;
            bool lit = false;
            // The pitch is in bytes, so the row is found on a byte pointer before the cast to
            // 32-bit pixels. Columns are not clipped below, so the rectangle must lie within the
            // surface's width.
            auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x)
                if ((row[x] & 0x00ffffff) != 0) {
                    lit = true;
                    ++*litPixels;
                }
            if (lit) rows.push_back(y);
        }
        return rows;
    }
};

// Number of separate runs of consecutive rows.
int bands(const std::vector<int>& rows) {
    // Needs the rows in ascending order, as litRows returns them: {3, 4, 5, 9, 10} gives 2, and an
    // empty list gives 0.
    int n = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (i == 0 || rows[i] != rows[i - 1] + 1) ++n;
    return n;
}

TEST_F(TextFixture, AccentsPolishAndCyrillicDrawGlyphs) {
    for (const char* s : {"Crème", "Łódź", "Привет"}) {
        SCOPED_TRACE(s);
        for (char32_t c : decodeUtf8(s)) EXPECT_TRUE(Fonts::hasGlyph(c)) << static_cast<unsigned>(c);
        auto& t = createText(canvas->gameObject(), "txt", s, 80, Color::white());
        t.rectTransform().place({0.5f, 0.5f}, {0, 0}, {800, 200});
        int lit = 0;
        auto rows = litRows(t.screenRect(), &lit);
        EXPECT_GT(lit, 200);
        EXPECT_EQ(bands(rows), 1);
        // Every character has its own glyph picture, with pixels.
        for (char32_t c : decodeUtf8(s)) {
            const Glyph& g = Fonts::glyph(display->renderer(), t.pixelSize(), false, c);
            EXPECT_NE(g.texture, nullptr);
            EXPECT_GT(g.width, 0);
            EXPECT_GT(g.advance, 0);
        }
        // The frame lets the destruction take effect, so the next string is drawn alone in the
        // same place.
        engine->world().destroy(t.gameObject());
        engine->frame(0.016f);
    }
}

TEST_F(TextFixture, NewlineGivesTwoLinesAndBlanksAreKept) {
    auto& t = createText(canvas->gameObject(), "txtLevelStage", "Level 1\nStage 2/10", 60, Color::white());
    t.rectTransform().place({0.5f, 0.5f}, {0, 0}, {800, 400});
    EXPECT_EQ(t.lineCount(), 2);
    int lit = 0;
    auto rows = litRows(t.screenRect(), &lit);
    EXPECT_EQ(bands(rows), 2);

    // The last argument is the width to wrap at, with 0 for no wrapping. The three blanks stay
    // separate characters: 1 + 3 + 1 = 5.
    auto one = layoutLines("a b", 40, false, 0);
    auto three = layoutLines("a   b", 40, false, 0);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(three.size(), 1u);
    EXPECT_EQ(three[0].chars.size(), 5u);
    EXPECT_GT(three[0].width, one[0].width);
    EXPECT_EQ(layoutLines("", 40, false, 0).size(), 1u);
    EXPECT_EQ(layoutLines("x\n\ny", 40, false, 0).size(), 3u);
}

TEST_F(TextFixture, WrappingBreaksBetweenWordsWithinTheWidth) {
    const std::string text = "the quick brown fox jumps over the lazy dog";
    auto unwrapped = layoutLines(text, 40, false, 0);
    ASSERT_EQ(unwrapped.size(), 1u);
    auto lines = layoutLines(text, 40, false, unwrapped[0].width / 2);
    EXPECT_GE(lines.size(), 2u);
    for (auto& l : lines) {
        EXPECT_LE(l.width, unwrapped[0].width / 2);
        ASSERT_FALSE(l.chars.empty());
        EXPECT_NE(l.chars.front(), U' ');
    }
    // A word longer than the width is never cut: it stays whole on its own line.
    auto longWord = layoutLines("AUTOHAUS", 40, false, 30);
    ASSERT_EQ(longWord.size(), 1u);
    EXPECT_EQ(encodeUtf8(longWord[0].chars), "AUTOHAUS");
    auto mixed = layoutLines("ZUM AUTOHAUS GEHEN", 40, false, 60);
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_EQ(encodeUtf8(mixed[1].chars), "AUTOHAUS");
    // A hyphenated word may break after its hyphen, keeping the hyphen.
    const float refill = layoutLines("REFILL-", 40, false, 0)[0].width;
    auto hyphen = layoutLines("REFILL-SHOP", 40, false, refill + 2);
    ASSERT_EQ(hyphen.size(), 2u);
    EXPECT_EQ(encodeUtf8(hyphen[0].chars), "REFILL-");
    EXPECT_EQ(encodeUtf8(hyphen[1].chars), "SHOP");
    EXPECT_EQ(layoutLines("-ABC", 40, false, 5).size(), 1u);  // a leading hyphen is no place to break
}

// The words of a text's lines, in order (what a reader sees; a cut word shows as two).
std::vector<std::string> wordsOf(const std::vector<TextLine>& lines) {
    std::vector<std::string> words;
    for (const auto& l : lines) {
        std::string w;
        for (char32_t c : l.chars) {
            if (c == U' ') {
                if (!w.empty()) words.push_back(w);
                w.clear();
            } else {
                w += encodeUtf8({c});
            }
        }
        if (!w.empty()) words.push_back(w);
    }
    return words;
}

// How a text fits its box: a wrapped word too long for its line shrinks the text (never cut), best
// fit shrinks a label until it fits width and height, down to its minimum, and both keep the full
// size when the text fits; the drawn rectangle sits in the box by the alignment.
TEST_F(TextFixture, TextsShrinkToFitTheirBoxAndKeepTheirWordsWhole) {
    struct Case {
        const char* text;
        bool wrap, bestFit;
        float w, h, minSize;
        bool shrinks;  // drawn smaller than its 60 px
        bool fits;     // drawn within its box
    };
    const Case cases[] = {
        {"OK", false, true, 400, 100, 20, false, true},                         // fits: full size
        {"WWWWWWWWWWWWWWW", false, true, 300, 100, 10, true, true},             // too wide: shrinks
        {"WWWWWWWWWWWWWWW", false, false, 300, 100, 10, false, false},          // no best fit: spills
        {"WWWWWWWWWWWWWWW", false, true, 300, 100, 40, true, false},            // down to its minimum only
        {"MEINE FREUNDE", true, false, 250, 400, 10, true, true},               // wrapped, a word too long
        {"MY FRIENDS", true, false, 330, 400, 10, false, true},                 // wrapped, each word fits
        {"GLAVNOE MENYU MENYU MENYU MENYU", true, true, 250, 100, 10, true, true},  // wrapped and too tall
        {"LINE ONE\nLINE TWO\nLINE THREE", false, true, 800, 100, 10, true, true},  // lines too tall
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto& t = createText(canvas->gameObject(), "txt", c.text, 60, Color::white());
        t.rectTransform().place({0.5f, 0.5f}, {0, 0}, {c.w, c.h});
        t.wrap = c.wrap;
        t.bestFit = c.bestFit;
        t.minFontSize = c.minSize;
        EXPECT_EQ(t.drawnPixelSize() < 60, c.shrinks) << t.drawnPixelSize();
        EXPECT_GE(t.drawnPixelSize(), static_cast<int>(c.minSize));
        const Vec2 d = t.drawnSize();
        EXPECT_EQ(d.x <= c.w + 0.5f && d.y <= c.h + 0.5f, c.fits) << d.x << "x" << d.y;
        // Whole words, the same as the text's own.
        std::string plain = c.text;
        for (auto& ch : plain)
            if (ch == '\n') ch = ' ';
        EXPECT_EQ(wordsOf(t.laidOutLines()), wordsOf(layoutLines(plain, 60, false, 0)));
        if (c.shrinks && c.fits) {
            // The largest size that fits: one pixel more does not.
            const int px = t.drawnPixelSize() + 1;
            auto bigger = layoutLines(c.text, px, false, c.wrap ? c.w : 0);
            bool widthFits = true;
            for (auto& l : bigger) widthFits = widthFits && l.width <= c.w + 0.5f;
            const float height = static_cast<float>(bigger.size() * Fonts::lineSkip(px, false));
            EXPECT_FALSE(widthFits && (!c.bestFit || height <= c.h + 0.5f));
        }
        engine->world().destroy(t.gameObject());
        engine->frame(0.016f);
    }

    // The drawn rectangle follows the alignment inside the box, and the text follows a new box.
    auto& t = createText(canvas->gameObject(), "txtName", "WWWWWWWWWWWWWWW", 60, Color::white());
    t.rectTransform().place({0, 0}, {0, 0}, {300, 100});
    t.rectTransform().pivot = {0, 0};
    t.bestFit = true;
    t.minFontSize = 10;
    t.alignment = TextAnchor::MiddleLeft;
    Rect r = t.drawnRect();
    EXPECT_FLOAT_EQ(r.x, 0);
    EXPECT_NEAR(r.y + r.h / 2, 50, 0.51f);
    EXPECT_LE(r.w, 300.5f);
    const int small = t.drawnPixelSize();
    t.rectTransform().sizeDelta = {600, 100};
    EXPECT_GT(t.drawnPixelSize(), small);
    t.alignment = TextAnchor::UpperRight;
    r = t.drawnRect();
    EXPECT_NEAR(r.x + r.w, 600, 0.01f);
    EXPECT_NEAR(r.y + r.h, 100, 0.01f);
    // It is drawn at that size: the lit pixels stay inside the box.
    int lit = 0;
    auto rows = litRows({0, 0, 600, 100}, &lit);
    int outside = 0;
    litRows({600, 0, 400, 100}, &outside);
    EXPECT_GT(lit, 100);
    EXPECT_EQ(outside, 0);
}

TEST_F(TextFixture, ColouredImageAndGlyphCacheReuse) {
    auto& img = createImage(canvas->gameObject(), "imgRed", Color::rgb(255, 0, 0));
    img.rectTransform().place({0, 0}, {0, 0}, {100, 100});
    img.rectTransform().pivot = {0, 0};
    auto& t = createText(canvas->gameObject(), "txt", "cache", 40, Color::white());
    int lit = 0;
    // Draws the whole UI, not just the image, so the four different letters of "cache" are in the
    // glyph cache before it is counted below.
    litRows(img.screenRect(), &lit);
    EXPECT_EQ(lit, 100 * 100);
    // Column 50 of surface row 1870 is 49 pixels above the bottom edge, inside the 100x100 square.
    // Indexing by width instead of pitch relies on rows without padding.
    Uint32 px = static_cast<const Uint32*>(display->surface()->pixels)[display->surface()->w * (1920 - 50) + 50];
    EXPECT_EQ(px & 0x00ffffff, 0x00ff0000u);
    std::size_t cached = Fonts::cachedGlyphs();
    t.text = "ache";  // the same letters: nothing new to render
    litRows(img.screenRect(), &lit);
    EXPECT_EQ(Fonts::cachedGlyphs(), cached);
}

TEST_F(TextFixture, UiDrawsAsTheRenderSystemsOverlayAfterTheWorld) {
    auto& rs = engine->addSystem(std::make_unique<RenderSystem>());
    UISystem& ui = installUi(*engine, display);
    EXPECT_EQ(&installUi(*engine, display), &ui);  // once only
    // The UI system must not draw on its own as well, since the render system's overlay already
    // draws it in renderNow.
    EXPECT_FALSE(ui.drawInRender);
    auto& img = createImage(canvas->gameObject(), "imgBlue", Color::rgb(0, 0, 255));
    img.rectTransform().place({0, 0}, {0, 0}, {100, 100});
    img.rectTransform().pivot = {0, 0};
    rs.renderNow();  // clears to the background, draws the world, then the UI
    auto* pixels = static_cast<const Uint32*>(display->surface()->pixels);
    EXPECT_EQ(pixels[display->surface()->w * (1920 - 50) + 50] & 0x00ffffff, 0x000000ffu);
    // Column 150, 149 pixels above the bottom, lies outside the image and must still show the
    // black background.
    EXPECT_EQ(pixels[display->surface()->w * (1920 - 150) + 150] & 0x00ffffff, 0u);
    // The display outlives the engine, which TearDown resets first, so no listener may stay behind
    // that could reach the UI system afterwards.
    display->eventListeners.clear();
}

}  // namespace
