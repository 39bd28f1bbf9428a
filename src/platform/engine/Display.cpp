/*
 * Keeps one display in a file-local owner and builds it over either an SDL window or a memory
 * surface. Each create call drops the previous display first, then fills a local object and hands
 * it to the owner only once its renderer exists. On failure the local object's destructor frees
 * what was made, and current() stays null. Pointers to the old display or its renderer must not be
 * used after another create or a destroy.
 */
#include "platform/engine/Display.hpp"

#include <SDL_image.h>
#include <spdlog/spdlog.h>

#include <memory>

#include "platform/engine/Texture.hpp"

namespace engine {

namespace {
std::unique_ptr<Display> g_display;
}

Display* Display::current() { return g_display.get(); }

void Display::destroy() { g_display.reset(); }

Display* Display::createHeadless(int width, int height) {
    g_display.reset();
    auto d = std::unique_ptr<Display>(new Display());
    d->m_surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!d->m_surface) {
        spdlog::error("Cannot create the off-screen surface: {}", SDL_GetError());
        return nullptr;
    }
    d->m_renderer = SDL_CreateSoftwareRenderer(d->m_surface);
    if (!d->m_renderer) {
        spdlog::error("Cannot create the software renderer: {}", SDL_GetError());
        return nullptr;
    }
    d->m_width = width;
    d->m_height = height;
    g_display = std::move(d);
    return g_display.get();
}

Display* Display::createWindow(int width, int height, const std::string& title) {
    g_display.reset();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        spdlog::error("Cannot start SDL video: {}", SDL_GetError());
        return nullptr;
    }
    auto d = std::unique_ptr<Display>(new Display());
    d->m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!d->m_window) {
        spdlog::error("Cannot open a window: {}", SDL_GetError());
        return nullptr;
    }
    d->m_renderer = SDL_CreateRenderer(d->m_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // Without an accelerated renderer that offers vsync, drawing falls back to SDL's software one.
    if (!d->m_renderer) d->m_renderer = SDL_CreateRenderer(d->m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!d->m_renderer) {
        spdlog::error("Cannot create a renderer: {}", SDL_GetError());
        return nullptr;
    }
    g_display = std::move(d);
    g_display->refreshSize();
    return g_display.get();
}

// On a high-DPI screen the output can be larger than the window: 400 × 800 at double scale gives
// 800 × 1600 pixels. A headless display has no window and keeps its creation size.
void Display::refreshSize() {
    if (m_window && m_renderer) SDL_GetRendererOutputSize(m_renderer, &m_width, &m_height);
}

bool Display::saveScreenshot(const std::string& path) {
    if (!m_renderer) return false;
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, m_width, m_height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!shot) return false;
    // The surface's own pitch is passed because its rows may be padded, and the PNG is written
    // only if the read succeeded.
    bool ok = SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) == 0 &&
              IMG_SavePNG(shot, path.c_str()) == 0;
    if (!ok) spdlog::error("Cannot write the screenshot {}: {}", path, SDL_GetError());
    SDL_FreeSurface(shot);
    return ok;
}

Display::~Display() {
    // The renderer goes before the surface or window it draws to. The null checks matter because a
    // failed create destroys a partly filled object.
    if (m_renderer) {
        Texture::forgetRenderer(m_renderer);
        SDL_DestroyRenderer(m_renderer);
    }
    if (m_surface) SDL_FreeSurface(m_surface);
    if (m_window) SDL_DestroyWindow(m_window);
}

}  // namespace engine
