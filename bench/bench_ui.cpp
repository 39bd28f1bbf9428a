/*
 * Times drawing the user interface at 1080 × 1920 without a window, and hit-testing it at one
 * point. Each drawing benchmark creates a headless Display, builds its widgets in an Engine's
 * world, draws once untimed and then times a small change followed by UISystem::draw. An inner
 * scope ends the Engine before Display::destroy, and that order must be kept. The hit test uses
 * the same HUD as the first drawing benchmark but needs just an Engine.
 */
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "platform/engine/Display.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/ui/Font.hpp"
#include "platform/engine/ui/Ui.hpp"

using namespace engine;
using namespace engine::ui;

namespace {
// A race-like heads-up display: 30 texts (a third of them change every frame), 20 images, 6 buttons.
void buildHud(World& w) {
    auto& canvas = createCanvas(w, "Canvas");
    GameObject& root = canvas.gameObject();
    for (int i = 0; i < 20; ++i) {
        auto& img = createImage(root, fmt::format("img{}", i), Color::rgb(40 + i * 8, 90, 160, 200));
        // Five to a row, four rows: image 7 is in column 2 of row 1, at 440, 500.
        img.rectTransform().place({0, 0}, {40.f + (i % 5) * 200, 200.f + (i / 5) * 300}, {160, 160});
    }
    for (int i = 0; i < 6; ++i) {
        auto& b = createButton(root, fmt::format("btn{}", i), fmt::format("BUTTON {}", i));
        b.rectTransform().place({0.5f, 0}, {0, 1500.f + i * 20}, {300, 100});
    }
    for (int i = 0; i < 24; ++i) {
        // With the six button captions these make 30 texts. The label mixes ASCII, accented Latin
        // and Cyrillic letters, so the font needs glyphs for all of them.
        auto& t = createText(root, fmt::format("txt{}", i), fmt::format("Label {} Crème Привет", i), 36, Color::white());
        t.rectTransform().place({0.5f, 1}, {0, -40.f - i * 60}, {900, 50});
    }
}
}  // namespace

static void BM_DrawHud1080x1920(benchmark::State& state) {
    Display* d = Display::createHeadless(1080, 1920);
    {
        Engine e;
        buildHud(e.world());
        std::vector<Text*> changing;
        for (int i = 0; i < 10; ++i) changing.push_back(findText(fmt::format("txt{}", i)));
        // Drawn once outside the timing, so that the one-off work of a first draw is not counted.
        UISystem::draw(d->renderer());
        int frame = 0;
        for (auto _ : state) {
            ++frame;
            // Reads the frame number as 60 frames a second: frame 61 gives 00:01.976. The text
            // differs from the previous frame's, so each draw has new text to show.
            for (auto* t : changing) t->text = fmt::format("{:02}:{:02}.{:03}", frame / 3600, frame / 60 % 60, frame * 16 % 1000);
            UISystem::draw(d->renderer());
        }
        // Empties the glyph cache while the display still exists.
        Fonts::clearGlyphs();
    }
    Display::destroy();
}
BENCHMARK(BM_DrawHud1080x1920)->Unit(benchmark::kMillisecond);

// Only texts: 30 labels of about 20 characters, a third of them changing every frame.
static void BM_Draw30Texts(benchmark::State& state) {
    Display* d = Display::createHeadless(1080, 1920);
    {
        Engine e;
        auto& canvas = createCanvas(e.world(), "Canvas");
        std::vector<Text*> texts;
        for (int i = 0; i < 30; ++i) {
            auto& t = createText(canvas.gameObject(), fmt::format("txt{}", i), fmt::format("Label {} Crème Привет", i), 36, Color::white());
            t.rectTransform().place({0.5f, 1}, {0, -40.f - i * 60}, {900, 50});
            texts.push_back(&t);
        }
        UISystem::draw(d->renderer());
        int frame = 0;
        for (auto _ : state) {
            ++frame;
            for (int i = 0; i < 10; ++i) texts[static_cast<std::size_t>(i)]->text = fmt::format("Time {:02}:{:02}.{:03}", frame / 3600, frame / 60 % 60, frame * 16 % 1000);
            UISystem::draw(d->renderer());
        }
        Fonts::clearGlyphs();
    }
    Display::destroy();
}
BENCHMARK(BM_Draw30Texts)->Unit(benchmark::kMillisecond);

// A leaderboard of 1000 rows (three texts each) in a scroll view: only the visible rows are drawn.
static void BM_DrawBoardOf1000Rows(benchmark::State& state) {
    Display* d = Display::createHeadless(1080, 1920);
    {
        Engine e;
        auto& canvas = createCanvas(e.world(), "Canvas");
        auto& sv = createScrollView(canvas.gameObject(), "svBoard");
        sv.rectTransform().stretch(40, 200, 40, 400);
        for (int i = 0; i < 1000; ++i) {
            auto& row = createImage(sv.content->gameObject(), "scoreRow", Color::rgb(230, 230, 240));
            // Only the height is set; where the row lies is left to the scroll content.
            row.rectTransform().sizeDelta.y = 90;
            createText(row.gameObject(), "txtPos", std::to_string(i + 1), 36).rectTransform().place({0, 0.5f}, {60, 0}, {100, 80});
            createText(row.gameObject(), "txtName", fmt::format("Driver {}", i), 36).rectTransform().place({0.5f, 0.5f}, {0, 0}, {400, 80});
            createText(row.gameObject(), "txtScore", "01:23.456", 36).rectTransform().place({1, 0.5f}, {-150, 0}, {250, 80});
        }
        UISystem::draw(d->renderer());
        for (auto _ : state) {
            // A row is 90 high, so it takes about 13 steps of 7 to scroll past one.
            sv.scrollBy(7);
            UISystem::draw(d->renderer());
        }
        Fonts::clearGlyphs();
    }
    Display::destroy();
}
BENCHMARK(BM_DrawBoardOf1000Rows)->Unit(benchmark::kMillisecond);

// The steering code's question each physics step: every control under the first touch.
static void BM_RaycastHud(benchmark::State& state) {
    // No Display and no draw: the hit test works on the built HUD alone. raycastAll is given no
    // world, so the Engine must be alive while it runs.
    Engine e;
    buildHud(e.world());
    for (auto _ : state) benchmark::DoNotOptimize(raycastAll({540, 300}));
}
BENCHMARK(BM_RaycastHud)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
