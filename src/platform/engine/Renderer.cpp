#include "platform/engine/Renderer.hpp"

#include <algorithm>
#include <cmath>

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

    SDL_SetTextureColorMod(tex, to8(color.r), to8(color.g), to8(color.b));
    SDL_SetTextureAlphaMod(tex, to8(color.a));
    ++drawCalls;

    const float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
    const float eps = 0.01f;
    bool rectangular = std::fabs(p[0].y - p[1].y) < eps && std::fabs(p[3].y - p[2].y) < eps &&
                       std::fabs(p[0].x - p[3].x) < eps && std::fabs(p[1].x - p[2].x) < eps &&
                       uv[0].y == uv[1].y && uv[3].y == uv[2].y && uv[0].x == uv[3].x && uv[1].x == uv[2].x;
    if (rectangular) {
        float u0 = std::min(uv[0].x, uv[1].x), u1 = std::max(uv[0].x, uv[1].x);
        float v0 = std::min(uv[0].y, uv[3].y), v1 = std::max(uv[0].y, uv[3].y);
        SDL_Rect src{static_cast<int>(std::lround(u0 * tw)), static_cast<int>(std::lround((1 - v1) * th)), 0, 0};
        src.w = static_cast<int>(std::lround(u1 * tw)) - src.x;
        src.h = static_cast<int>(std::lround((1 - v0) * th)) - src.y;
        if (src.w <= 0 || src.h <= 0) return;
        SDL_FRect dst{minX, minY, maxX - minX, maxY - minY};
        // Mirrored when u runs right-to-left or v runs top-to-bottom on screen.
        bool flipH = (p[1].x < p[0].x) != (uv[1].x < uv[0].x);
        bool flipV = (p[3].y > p[0].y) != (uv[3].y < uv[0].y);
        if (!flipH && !flipV) {
            SDL_RenderCopyF(renderer, tex, &src, &dst);
        } else {
            int flip = (flipH ? SDL_FLIP_HORIZONTAL : 0) | (flipV ? SDL_FLIP_VERTICAL : 0);
            SDL_RenderCopyExF(renderer, tex, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
        }
        return;
    }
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

void setRenderersEnabled(GameObject& object, bool enabled) {
    for (Renderer* r : object.getComponentsInChildren<Renderer>(true)) r->setEnabled(enabled);
}

}  // namespace engine
