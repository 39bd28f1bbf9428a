#include "platform/engine/Renderer.hpp"

#include <SDL.h>
#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "platform/engine/Texture.hpp"

namespace engine {

namespace {
Uint8 to8(float c) { return static_cast<Uint8>(std::lround(clampf(c, 0, 1) * 255.f)); }
}  // namespace

SDL_FPoint RenderContext::toPixel(Vec3 world) const {
    Vec3 ndc = viewProjection.transformPoint(world);
    return {(ndc.x + 1) * 0.5f * static_cast<float>(width), (1 - ndc.y) * 0.5f * static_cast<float>(height)};
}

void RenderContext::drawQuad(Texture* texture, const std::array<Vec3, 4>& corners, const std::array<Vec2, 4>& uv,
                             Color color) const {
    if (!texture || color.a <= 0) return;
    SDL_Texture* tex = texture->sdlTexture(renderer);
    if (!tex) return;
    std::array<SDL_FPoint, 4> p{};
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    for (std::size_t i = 0; i < 4; ++i) {
        p[i] = toPixel(corners[i]);
        minX = std::min(minX, p[i].x);
        maxX = std::max(maxX, p[i].x);
        minY = std::min(minY, p[i].y);
        maxY = std::max(maxY, p[i].y);
    }
    if (maxX < 0 || maxY < 0 || minX > static_cast<float>(width) || minY > static_cast<float>(height)) return;
    if (maxX - minX < 0.01f || maxY - minY < 0.01f) return;

    auto prepare = [&](SDL_Texture* t) {
        SDL_SetTextureColorMod(t, to8(color.r), to8(color.g), to8(color.b));
        SDL_SetTextureAlphaMod(t, to8(color.a));
        // Opaque pictures drawn at full alpha need no blending, which is much cheaper in software.
        SDL_SetTextureBlendMode(t, color.a >= 1 && texture->opaque() ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    };
    ++drawCalls;

    const float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
    const float eps = 0.01f;
    bool rectangular = std::fabs(p[0].y - p[1].y) < eps && std::fabs(p[3].y - p[2].y) < eps &&
                       std::fabs(p[0].x - p[3].x) < eps && std::fabs(p[1].x - p[2].x) < eps &&
                       uv[0].y == uv[1].y && uv[3].y == uv[2].y && uv[0].x == uv[3].x && uv[1].x == uv[2].x;
    if (rectangular) {
        float u0 = std::min(uv[0].x, uv[1].x), u1 = std::max(uv[0].x, uv[1].x);
        float v0 = std::min(uv[0].y, uv[3].y), v1 = std::max(uv[0].y, uv[3].y);
        if (u1 - u0 <= 0 || v1 - v0 <= 0) return;
        // Mirrored when u runs right-to-left or v runs top-to-bottom on screen.
        bool flipH = (p[1].x < p[0].x) != (uv[1].x < uv[0].x);
        bool flipV = (p[3].y > p[0].y) != (uv[3].y < uv[0].y);
        int flip = (flipH ? SDL_FLIP_HORIZONTAL : 0) | (flipV ? SDL_FLIP_VERTICAL : 0);
        SDL_Texture* use = tex;
        SDL_Rect src{};
        SDL_FRect dst{minX, minY, maxX - minX, maxY - minY};
        if (software) {
            // Software scaling with blending is slow: copy from the picture resized once to the size
            // it has on screen, without scaling, on whole pixels (neighbouring pieces meet exactly).
            int x0 = static_cast<int>(std::lround(minX)), x1 = static_cast<int>(std::lround(maxX));
            int y0 = static_cast<int>(std::lround(minY)), y1 = static_cast<int>(std::lround(maxY));
            int fullW = static_cast<int>(std::lround((maxX - minX) / (u1 - u0)));
            int fullH = static_cast<int>(std::lround((maxY - minY) / (v1 - v0)));
            int w = std::min(x1 - x0, fullW), h = std::min(y1 - y0, fullH);
            if (w <= 0 || h <= 0) return;
            int sx = std::clamp(static_cast<int>(std::lround(u0 * static_cast<float>(fullW))), 0, std::max(0, fullW - w));
            int sy = std::clamp(static_cast<int>(std::lround((1 - v1) * static_cast<float>(fullH))), 0, std::max(0, fullH - h));
            if (target && flip == 0 && color == Color::white()) {
                // Untinted on an off-screen surface: a plain blit, skipping transparent runs.
                if (SDL_Surface* surf = texture->scaledSurface(fullW, fullH)) {
                    SDL_RenderFlush(renderer);  // keep the order with what was queued before
                    SDL_Rect from{sx, sy, w, h}, to{x0, y0, w, h};
                    SDL_BlitSurface(surf, &from, target, &to);
                    return;
                }
            }
            if (SDL_Texture* scaled = texture->sdlTextureScaled(renderer, fullW, fullH)) {
                use = scaled;
                src = {sx, sy, w, h};
                dst = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(w), static_cast<float>(h)};
            }
        }
        if (use == tex) {
            src = {static_cast<int>(std::lround(u0 * tw)), static_cast<int>(std::lround((1 - v1) * th)), 0, 0};
            src.w = static_cast<int>(std::lround(u1 * tw)) - src.x;
            src.h = static_cast<int>(std::lround((1 - v0) * th)) - src.y;
            if (src.w <= 0 || src.h <= 0) return;
        }
        prepare(use);
        if (flip == 0)
            SDL_RenderCopyF(renderer, use, &src, &dst);
        else
            SDL_RenderCopyExF(renderer, use, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
        return;
    }
    prepare(tex);
    SDL_Vertex v[4];
    for (std::size_t i = 0; i < 4; ++i) {
        v[i].position = p[i];
        v[i].color = SDL_Color{255, 255, 255, 255};
        v[i].tex_coord = SDL_FPoint{uv[i].x, 1 - uv[i].y};
    }
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer, tex, v, 4, indices, 6);
}

void RenderContext::fillQuad(const std::array<Vec3, 4>& corners, Color color) const {
    if (color.a <= 0) return;
    ++drawCalls;
    SDL_Color c{to8(color.r), to8(color.g), to8(color.b), to8(color.a)};
    SDL_Vertex v[4];
    for (std::size_t i = 0; i < 4; ++i) {
        v[i].position = toPixel(corners[i]);
        v[i].color = c;
        v[i].tex_coord = SDL_FPoint{0, 0};
    }
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer, nullptr, v, 4, indices, 6);
}

namespace {
std::vector<std::string>& layerNames() {
    static std::vector<std::string> names{"Default"};
    return names;
}
}  // namespace

void SortingLayers::define(const std::vector<std::string>& bottomToTop) { layerNames() = bottomToTop; }

int SortingLayers::value(const std::string& name) {
    const auto& names = layerNames();
    auto base = std::find(names.begin(), names.end(), "Default");
    auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) {
        if (name != "Default") spdlog::warn("Unknown sorting layer '{}'", name);
        return 0;
    }
    return static_cast<int>((it - names.begin()) - (base == names.end() ? 0 : base - names.begin()));
}

void setRenderersEnabled(GameObject& object, bool enabled) {
    for (Renderer* r : object.getComponentsInChildren<Renderer>(true)) r->setEnabled(enabled);
}

}  // namespace engine
