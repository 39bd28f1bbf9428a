/*
 * Draws a frame in a fixed order: collect the visible renderers, clear, draw them sorted, then run
 * the overlays and flush SDL's queue. The engine's render() goes through the renderEveryFrame
 * switch, while saveScreenshot() calls renderNow() directly so that the saved picture is current.
 * The overlay list is kept sorted on insertion, and both the drawing order and the skipped clear
 * rely on that.
 */
#include "platform/engine/RenderSystem.hpp"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/Camera.hpp"
#include "platform/engine/Display.hpp"

namespace engine {

int RenderSystem::addOverlay(Overlay overlay, int order, Covers covers) {
    int id = m_nextId++;
    m_overlays.push_back({id, order, std::move(overlay), std::move(covers)});
    // The stable sort keeps overlays of equal order in insertion order, and it leaves the lowest
    // one at the front, where renderNow() asks whether it covers the output.
    std::stable_sort(m_overlays.begin(), m_overlays.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    return id;
}

void RenderSystem::removeOverlay(int id) {
    std::erase_if(m_overlays, [id](const Entry& e) { return e.id == id; });
}

void RenderSystem::render() {
    if (renderEveryFrame) renderNow();
}

void RenderSystem::renderNow() {
    Display* display = Display::current();
    SDL_Renderer* r = display ? display->renderer() : nullptr;
    // Without a display or renderer nothing is drawn and the frame counter does not move.
    if (!r) return;
    RenderContext ctx;
    ctx.renderer = r;
    if (SDL_GetRendererOutputSize(r, &ctx.width, &ctx.height) != 0) {
        ctx.width = display->width();
        ctx.height = display->height();
    }

    SDL_RendererInfo info{};
    ctx.software = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    if (ctx.software && display->headless()) ctx.target = display->surface();

    Camera* cam = Camera::main();
    struct Item {
        Renderer* renderer;
        float z;
        std::size_t seq;
    };
    std::vector<Item> items;
    // Items are gathered only when there is a main camera, so a non-empty list further down
    // implies that cam is not null.
    if (cam && Engine::hasCurrent()) {
        std::size_t seq = 0;
        for (GameObject* o : Engine::current().world().objects()) {
            if (o->isTemplate() || o->destroyRequested() || !o->activeInHierarchy()) continue;
            for (auto& c : o->components()) {
                auto* rend = componentCast<Renderer>(c.get());
                if (rend && rend->enabled()) items.push_back({rend, o->transform().position().z, seq++});
            }
        }
    }

    // Only in software, where the clear is a full pass of its own; other renderers keep their clear.
    const bool covered = ctx.software && items.empty() && !m_overlays.empty() && m_overlays.front().covers &&
                         m_overlays.front().covers(ctx.width, ctx.height);
    if (!covered) {
        Color bg = cam ? cam->backgroundColor : Color::black();
        auto to8 = [](float c) { return static_cast<Uint8>(std::lround(clampf(c, 0, 1) * 255.f)); };
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r, to8(bg.r), to8(bg.g), to8(bg.b), to8(bg.a));
        SDL_RenderClear(r);
    }

    if (!items.empty()) {
        ctx.camera = cam;
        ctx.viewProjection = cam->viewProjectionMatrix();
        // seq, the order of collection, settles the remaining ties; std::sort is not stable, so
        // without it equal items could swap places between frames.
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            if (a.renderer->sortingLayer != b.renderer->sortingLayer) return a.renderer->sortingLayer < b.renderer->sortingLayer;
            if (a.renderer->sortingOrder != b.renderer->sortingOrder) return a.renderer->sortingOrder < b.renderer->sortingOrder;
            if (a.z != b.z) return a.z > b.z;  // farther from the camera first
            return a.seq < b.seq;
        });
        for (auto& it : items) it.renderer->draw(ctx);
    }
    // Overlays receive the bare SDL renderer and not the context, so their drawing is not part of
    // lastDrawCalls(). An overlay must not add or remove overlays while it runs, because this loop
    // is iterating the vector.
    for (auto& e : m_overlays) e.overlay(r, ctx.width, ctx.height);
    SDL_RenderFlush(r);  // the off-screen surface holds the whole frame from here on
    m_lastDrawCalls = ctx.drawCalls;
    ++m_frames;
}

bool saveScreenshot(const std::string& path) {
    Display* display = Display::current();
    if (!display) {
        spdlog::error("No display to take the screenshot {} from", path);
        return false;
    }
    if (Engine::hasCurrent())
        if (auto* rs = Engine::current().system<RenderSystem>()) rs->renderNow();
    return display->saveScreenshot(path);
}

}  // namespace engine
