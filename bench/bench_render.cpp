#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "platform/engine/Camera.hpp"
#include "platform/engine/Display.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/Material.hpp"
#include "platform/engine/RenderSystem.hpp"
#include "platform/engine/SpriteRenderer.hpp"

using namespace engine;

namespace {

// A picture with some detail; sprites are an opaque rounded shape on a transparent ground with a
// soft edge (as cut-out car and scenery art is), the road is opaque.
std::shared_ptr<Texture> pattern(int w, int h, int seed, bool cutOut = true) {
    auto t = Texture::create(w, h, "pattern");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(w) * 2 - 1;
            float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(h) * 2 - 1;
            float edge = (1 - (dx * dx + dy * dy)) * static_cast<float>(std::min(w, h)) * 0.5f;  // ~pixels inside
            int alpha = cutOut ? static_cast<int>(clampf(edge, 0, 1) * 255) : 255;
            t->setPixel(x, y, Color::rgb((x * 7 + seed * 40) & 255, (y * 5 + seed * 13) & 255, ((x ^ y) + seed) & 255, alpha));
        }
    return t;
}

// A race-like frame at 1080 × 1920: a full-screen road scrolling by offset, 60 sprites (cars,
// scenery, gauges) and 30 small quads in place of the HUD texts.
void buildRace(World& w, bool withRoad, bool withSprites, bool withTexts, long scale) {
    auto& cam = w.createObject("Main Camera");
    cam.tag = "MainCamera";
    cam.transform().localPosition = {0, 0, -10};
    cam.addComponent<Camera>().orthographicSize = 5;

    auto& road = w.createObject("road");
    road.setActive(withRoad);
    road.transform().localPosition = {0, 0, 5};
    auto& mr = road.addComponent<MeshRenderer>();
    mr.material = std::make_shared<Material>(pattern(512, 1024, 1, false));  // the road is a JPEG: opaque
    mr.size = {5.7f, 10.2f};

    // Cars, scenery and gauge lamps; at 100 pixels per unit they cover about 120 × 250, 120 × 120 and
    // 60 × 60 screen pixels. range(1) doubles their texture size (four times the area to blend).
    const int k = static_cast<int>(scale);
    auto sprites = {pattern(64 * k, 128 * k, 2), pattern(64 * k, 64 * k, 3), pattern(32 * k, 32 * k, 4)};
    int i = 0;
    for (const auto& tex : sprites)
        for (int k = 0; k < 20; ++k, ++i) {
            auto& o = w.createObject("sprite");
            o.setActive(withSprites);
            o.transform().localPosition = {-2.5f + static_cast<float>(i % 10) * 0.55f, -4.5f + static_cast<float>(i / 10) * 1.6f, 0};
            auto& r = o.addComponent<SpriteRenderer>();
            r.sprite = Sprite::fromTexture(tex, "s", 100);
            r.sortingOrder = i % 3;
            if (i % 7 == 0) r.color = Color::rgb(255, 200, 200);
        }
    auto text = pattern(120, 40, 5);
    for (int k = 0; k < 30; ++k) {
        auto& o = w.createObject("text");
        o.setActive(withTexts);
        o.transform().localPosition = {-2.4f + static_cast<float>(k % 5) * 1.2f, -4 + static_cast<float>(k / 5) * 1.5f, 0};
        auto& r = o.addComponent<SpriteRenderer>();
        r.sprite = Sprite::fromTexture(text, "t", 100);
        r.sortingLayer = 10;
    }
}

}  // namespace

static void BM_RenderRaceFrame1080x1920(benchmark::State& state) {
    const bool road = state.range(0) & 1, sprites = state.range(0) & 2, texts = state.range(0) & 4;
    Display::createHeadless(1080, 1920);
    {
        Engine e(EngineConfig{1080, 1920, true});
        auto& rs = e.addSystem(std::make_unique<RenderSystem>());
        buildRace(e.world(), road, sprites, texts, state.range(1));
        auto* roadRenderer = e.world().find("road", true)->getComponent<MeshRenderer>();
        rs.renderNow();
        float offset = 0;
        for (auto _ : state) {
            offset += 0.013f;
            roadRenderer->material->mainTextureOffset = {0, offset};
            rs.renderNow();
        }
        state.counters["drawCalls"] = rs.lastDrawCalls();
    }
    Display::destroy();
}
// First argument: 7 the whole frame (the goal: at most 8 ms); 0 clear only; 1 road; 2 sprites; 4 text
// quads. Second: the sprite texture scale (1 race-like, 2 sprites twice as large each way).
BENCHMARK(BM_RenderRaceFrame1080x1920)
    ->Args({7, 1})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({4, 1})
    ->Args({7, 2})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
