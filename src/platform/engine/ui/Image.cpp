/*
 * Turns an image's rectangle and sprite into one draw call, with a plain filled rectangle standing
 * in when there is no texture.
 */
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/SdlDraw.hpp"

#include <algorithm>

#include "platform/engine/Renderer.hpp"

namespace engine::ui {

Rect Image::drawnRect() const {
    Rect r = screenRect();
    if (!preserveAspect || !sprite || !sprite->texture) return r;
    Rect src = sprite->pixelRect();
    if (src.w <= 0 || src.h <= 0 || r.w <= 0 || r.h <= 0) return r;
    // The smaller ratio keeps the whole picture inside: 200 x 100 in a 100 x 100 rectangle gives
    // 0.5, so 100 x 50 with 25 left below and above.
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
        fillRect(renderer, dst, c);
        return;
    }
    // Sprite rectangles count from the bottom of the texture, as their pivots do.
    Texture& tex = *sprite->texture;
    const Rect src = sprite->pixelRect();
    const float tw = static_cast<float>(tex.width()), th = static_cast<float>(tex.height());
    if (tw <= 0 || th <= 0) return;
    // Flips to rows counted from the top: height 100, y 10 and h 30 give top 60.
    const float top = th - (src.y + src.h);
    copyPicture(renderer, tex, src.x / tw, top / th, (src.x + src.w) / tw, (top + src.h) / th, dst, 0, c);
}

}  // namespace engine::ui
