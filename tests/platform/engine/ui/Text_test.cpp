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
            int screenY = s->h - 1 - y;
            if (screenY < r.y || screenY >= r.y + r.h) continue;
            bool lit = false;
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
    // A single word longer than the width is cut where it overflows.
    EXPECT_GE(layoutLines("Ananas", 40, false, 30).size(), 2u);
}

TEST_F(TextFixture, ColouredImageAndGlyphCacheReuse) {
    auto& img = createImage(canvas->gameObject(), "imgRed", Color::rgb(255, 0, 0));
    img.rectTransform().place({0, 0}, {0, 0}, {100, 100});
    img.rectTransform().pivot = {0, 0};
    auto& t = createText(canvas->gameObject(), "txt", "cache", 40, Color::white());
    int lit = 0;
    litRows(img.screenRect(), &lit);
    EXPECT_EQ(lit, 100 * 100);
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
    EXPECT_FALSE(ui.drawInRender);
    auto& img = createImage(canvas->gameObject(), "imgBlue", Color::rgb(0, 0, 255));
    img.rectTransform().place({0, 0}, {0, 0}, {100, 100});
    img.rectTransform().pivot = {0, 0};
    rs.renderNow();  // clears to the background, draws the world, then the UI
    auto* pixels = static_cast<const Uint32*>(display->surface()->pixels);
    EXPECT_EQ(pixels[display->surface()->w * (1920 - 50) + 50] & 0x00ffffff, 0x000000ffu);
    EXPECT_EQ(pixels[display->surface()->w * (1920 - 150) + 150] & 0x00ffffff, 0u);
    display->eventListeners.clear();
}

}  // namespace
