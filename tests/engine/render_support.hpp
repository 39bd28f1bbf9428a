/*
 * Sets up a display without a window, an engine, a render system and a main camera, and gives
 * tests ways to make plain textures and read back pixels. The order of the members in the stage
 * matters: the display exists before the engine and outlives it.
 */
#pragma once
// Shared set-up of the rendering tests: a small headless display with an engine of the same size.
#include <SDL_image.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/engine/Camera.hpp"
#include "platform/engine/Display.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/RenderSystem.hpp"
#include "platform/engine/Texture.hpp"

namespace rendertest {

inline std::shared_ptr<engine::Texture> solid(int w, int h, engine::Color c) {
    auto t = engine::Texture::create(w, h, "solid");
    t->fill(c);
    t->setFilter(engine::FilterMode::Point);
    t->apply();
    return t;
}

// Encodes into a fixed 64 KiB buffer, so pictures must stay small. The stream is left open by the
// save because its position afterwards is the length of the PNG.
inline std::vector<std::uint8_t> pngBytes(SDL_Surface* s) {
    std::vector<std::uint8_t> out(1 << 16);
    SDL_RWops* rw = SDL_RWFromMem(out.data(), static_cast<int>(out.size()));
    IMG_SavePNG_RW(s, rw, 0);
    out.resize(static_cast<std::size_t>(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    return out;
}

// Expects 32-bit pixels with red in bits 16 to 23. The pitch counts bytes, so the row is found
// before the cast. Alpha is reported as 255.
inline engine::Color surfacePixel(SDL_Surface* s, int x, int y) {
    auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
    return engine::Color::rgb((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff, 255);
}

// Alpha is not compared. The default allows a difference of 3 levels out of 255 per channel.
inline bool near(engine::Color a, engine::Color b, float tol = 3 / 255.f) {
    return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
}

// 100 × 200 pixels; the camera at the origin shows 10 × 20 world units, so one unit is 10 pixels and
// world (x, y) lands on pixel (50 + 10x, 100 - 10y) counted from the top-left.
struct Stage {
    // Declared first, so it is destroyed last, after the engine.
    struct Holder {
        engine::Display* display;
        ~Holder() { engine::Display::destroy(); }
    } holder{engine::Display::createHeadless(100, 200)};
    engine::Display* display;
    engine::Engine engine;
    engine::RenderSystem& render;
    engine::Camera& camera;

    Stage()
        : display(holder.display),
          engine(engine::EngineConfig{100, 200, true}),
          render(engine.addSystem(std::make_unique<engine::RenderSystem>())),
          camera(makeCamera(engine)) {}
    ~Stage() = default;

    static engine::Camera& makeCamera(engine::Engine& e) {
        auto& o = e.world().createObject("Main Camera");
        o.tag = "MainCamera";
        o.transform().localPosition = {0, 0, -10};
        auto& c = o.addComponent<engine::Camera>();
        c.orthographicSize = 10;
        c.backgroundColor = engine::Color::rgb(10, 20, 30);
        return c;
    }
    engine::Color at(int x, int y) const { return surfacePixel(display->surface(), x, y); }
};

}  // namespace rendertest
