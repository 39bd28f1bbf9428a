#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/SdlDraw.hpp"

#include <algorithm>

namespace engine::ui {

Rect Image::drawnRect() const {
    Rect r = screenRect();
    if (!preserveAspect || !sprite || !sprite->texture) return r;
    Rect src = sprite->pixelRect();
    if (src.w <= 0 || src.h <= 0 || r.w <= 0 || r.h <= 0) return r;
    float s = std::min(r.w / src.w, r.h / src.h);
    float w = src.w * s, h = src.h * s;
    return {r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h};
}

void Image::draw(SDL_Renderer* renderer, int screenHeight, Color tint) {
    Color c = color * tint;
    if (c.a <= 0) return;
    SDL_FRect dst = toSdl(drawnRect(), screenHeight);
    if (dst.w <= 0 || dst.h <= 0) return;
    if (!sprite || !sprite->texture) {
        SDL_SetRenderDrawBlendMode(renderer, c.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, to255(c.r), to255(c.g), to255(c.b), to255(c.a));
        SDL_RenderFillRectF(renderer, &dst);
        return;
    }
    SDL_Texture* tex = sprite->texture->sdlTexture(renderer);
    if (!tex) return;
    // Sprite rectangles count from the bottom of the texture, as their pivots do.
    Rect src = sprite->pixelRect();
    SDL_Rect s{static_cast<int>(src.x), static_cast<int>(sprite->texture->height() - (src.y + src.h)),
               static_cast<int>(src.w), static_cast<int>(src.h)};
    SDL_SetTextureColorMod(tex, to255(c.r), to255(c.g), to255(c.b));
    SDL_SetTextureAlphaMod(tex, to255(c.a));
    SDL_RenderCopyF(renderer, tex, &s, &dst);
}

}  // namespace engine::ui
