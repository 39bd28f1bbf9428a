/*
 * Turns world-space quads and pixel rectangles into SDL drawing, with cheaper routes for the
 * software renderer. RenderContext projects the corners of a quad to pixels; a textured quad that
 * is still an upright rectangle goes to copyPicture(), any other becomes two triangles. When
 * softwareTarget() yields a surface, copyPicture() and fillRect() may write to it directly, and
 * they must first flush SDL's queue and apply the renderer's clip themselves. The sorting layer
 * names live in one shared list that turns a name into the integer renderers are sorted by.
 */
#include "platform/engine/Renderer.hpp"

#include <SDL.h>
#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "platform/engine/Display.hpp"
#include "platform/engine/Texture.hpp"

namespace engine {

namespace {
// Clamping first keeps the result within a byte; 0.5 gives 127.5, which rounds to 128.
Uint8 to8(float c) { return static_cast<Uint8>(std::lround(clampf(c, 0, 1) * 255.f)); }

// The modulation and blend mode stay on an SDL texture between copies, so they are set again
// before each use; otherwise the tint of the previous draw would carry over.
void prepareCopy(SDL_Texture* t, Texture& texture, Color color) {
    SDL_SetTextureColorMod(t, to8(color.r), to8(color.g), to8(color.b));
    SDL_SetTextureAlphaMod(t, to8(color.a));
    // Opaque pictures drawn at full alpha need no blending, which is much cheaper in software.
    SDL_SetTextureBlendMode(t, color.a >= 1 && texture.opaque() ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
}

bool isSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

// The renderer's clip rectangle on its target surface while a blit runs past the renderer.
class TargetClip {
public:
    // Direct blits obey the surface's own clip and know nothing of the renderer's, so that one is
    // put on the surface here and the old one returns in the destructor.
    TargetClip(SDL_Renderer* renderer, SDL_Surface* target) : m_target(target) {
        SDL_GetClipRect(target, &m_old);
        SDL_Rect clip{};
        if (SDL_RenderIsClipEnabled(renderer)) {
            SDL_RenderGetClipRect(renderer, &clip);
            SDL_SetClipRect(target, &clip);
        } else {
            SDL_SetClipRect(target, nullptr);
        }
    }
    ~TargetClip() { SDL_SetClipRect(m_target, &m_old); }
    TargetClip(const TargetClip&) = delete;
    TargetClip& operator=(const TargetClip&) = delete;

private:
    SDL_Surface* m_target;
    SDL_Rect m_old{};
};
}  // namespace

SDL_Surface* softwareTarget(SDL_Renderer* renderer) {
    Display* display = Display::current();
    // The renderer must be the current display's own: the surface belongs to that display, and
    // another renderer would not be drawing on it.
    if (!renderer || !display || !display->headless() || display->renderer() != renderer) return nullptr;
    return isSoftware(renderer) ? display->surface() : nullptr;
}

bool copyPicture(SDL_Renderer* renderer, Texture& texture, float u0, float t0, float u1, float t1, const SDL_FRect& dst,
                 int flip, Color color) {
    if (!renderer || color.a <= 0 || u1 - u0 <= 0 || t1 - t0 <= 0 || dst.w <= 0 || dst.h <= 0) return false;
    SDL_Texture* tex = texture.sdlTexture(renderer);
    if (!tex) return false;
    const float tw = static_cast<float>(texture.width()), th = static_cast<float>(texture.height());
    SDL_Texture* use = tex;
    SDL_Rect src{};
    SDL_FRect to = dst;
    if (isSoftware(renderer)) {
        // Software scaling with blending is slow: copy from the picture resized once to the size it
        // has on screen, without scaling, on whole pixels (neighbouring pieces meet exactly).
        int x0 = static_cast<int>(std::lround(dst.x)), x1 = static_cast<int>(std::lround(dst.x + dst.w));
        int y0 = static_cast<int>(std::lround(dst.y)), y1 = static_cast<int>(std::lround(dst.y + dst.h));
        // The size the whole picture would have on screen, derived from the visible part: a dst 50
        // wide showing u 0.25 to 0.75 gives 50 / 0.5 = 100.
        int fullW = static_cast<int>(std::lround(dst.w / (u1 - u0)));
        int fullH = static_cast<int>(std::lround(dst.h / (t1 - t0)));
        // Rounding the edges can make the piece one pixel larger than the picture. With x 10.4 and
        // width 50.2 the edges round to 10 and 61, which is 51 pixels, but the whole picture is 50
        // wide, so 50 are copied.
        int w = std::min(x1 - x0, fullW), h = std::min(y1 - y0, fullH);
        if (w <= 0 || h <= 0) return false;
        // The offset is clamped so that offset plus size stays inside the resized picture; in the
        // example of 100 pixels, u0 0.25 starts at 25.
        int sx = std::clamp(static_cast<int>(std::lround(u0 * static_cast<float>(fullW))), 0, std::max(0, fullW - w));
        int sy = std::clamp(static_cast<int>(std::lround(t0 * static_cast<float>(fullH))), 0, std::max(0, fullH - h));
        SDL_Surface* target = softwareTarget(renderer);
        // A plain blit cannot mirror, so flipped pictures take the texture path below.
        if (target && flip == 0 && color.a >= 1) {
            // On an off-screen surface: a plain blit of the picture resized and tinted once, skipping
            // transparent runs. (A fading picture changes its alpha every frame: it is not baked.)
            if (SDL_Surface* surf = texture.scaledSurface(fullW, fullH, color)) {
                SDL_RenderFlush(renderer);  // keep the order with what was queued before
                TargetClip clip(renderer, target);
                SDL_Rect from{sx, sy, w, h}, onto{x0, y0, w, h};
                SDL_BlitSurface(surf, &from, target, &onto);
                return true;
            }
        }
        if (SDL_Texture* scaled = texture.sdlTextureScaled(renderer, fullW, fullH)) {
            use = scaled;
            src = {sx, sy, w, h};
            to = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(w), static_cast<float>(h)};
        }
    }
    // Reached by other renderers, and by the software one when no resized texture was available.
    // Both edges are rounded and then subtracted, so adjacent parts share a boundary: on a picture
    // 10 wide, u 0.25 to 0.75 becomes pixels 3 to 8, a width of 5.
    if (use == tex) {
        src = {static_cast<int>(std::lround(u0 * tw)), static_cast<int>(std::lround(t0 * th)), 0, 0};
        src.w = static_cast<int>(std::lround(u1 * tw)) - src.x;
        src.h = static_cast<int>(std::lround(t1 * th)) - src.y;
        if (src.w <= 0 || src.h <= 0) return false;
    }
    prepareCopy(use, texture, color);
    if (flip == 0) SDL_RenderCopyF(renderer, use, &src, &to);
    else SDL_RenderCopyExF(renderer, use, &src, &to, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
    return true;
}

void fillRect(SDL_Renderer* renderer, const SDL_FRect& dst, Color color) {
    if (!renderer || color.a <= 0 || dst.w <= 0 || dst.h <= 0) return;
    const Uint8 r = to8(color.r), g = to8(color.g), b = to8(color.b), a = to8(color.a);
    SDL_Surface* target = softwareTarget(renderer);
    // The hand-written blend assumes the ARGB8888 channel layout, so other formats go through SDL.
    // The test uses the rounded alpha: 0.999 becomes 255 and is filled without blending.
    if (!target || target->format->format != SDL_PIXELFORMAT_ARGB8888 || a == 255) {
        SDL_SetRenderDrawBlendMode(renderer, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, r, g, b, a);
        SDL_RenderFillRectF(renderer, &dst);
        return;
    }
    // The rectangle on whole pixels, as SDL's fill rounds it, within the clip and the surface.
    SDL_Rect area{static_cast<int>(std::lround(dst.x)), static_cast<int>(std::lround(dst.y)), 0, 0};
    area.w = static_cast<int>(std::lround(dst.x + dst.w)) - area.x;
    area.h = static_cast<int>(std::lround(dst.y + dst.h)) - area.y;
    SDL_Rect bounds{0, 0, target->w, target->h};
    if (SDL_RenderIsClipEnabled(renderer)) SDL_RenderGetClipRect(renderer, &bounds);
    SDL_Rect surfaceRect{0, 0, target->w, target->h}, within{}, rect{};
    // Intersecting with the surface as well as the clip keeps the pixel loop within the surface's
    // memory, even if the clip rectangle is larger.
    if (!SDL_IntersectRect(&bounds, &surfaceRect, &within) || !SDL_IntersectRect(&area, &within, &rect)) return;
    SDL_RenderFlush(renderer);  // what was queued before lies below
    // dst = src × a + dst × (255 − a), red and blue side by side in one word, then alpha and green.
    const Uint32 inv = 255u - a;
    // Each channel has 16 bits to itself and a product is at most 255 × 255 = 65025, so the halves
    // cannot spill into each other.
    const Uint32 srcRB = ((static_cast<Uint32>(r) << 16) | b) * a;
    // The source counts as 255 in the alpha half because its weight is already a; an opaque
    // destination therefore stays opaque, since 255 × a + 255 × inv = 65025 divides back to 255.
    const Uint32 srcAG = ((255u << 16) | g) * a;
    const int width = rect.w;  // locals: the pixel writes cannot alias them, so the row loop vectorises
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
        // The pitch is in bytes, so the row is found on a byte pointer before the cast to pixels.
        Uint32* const row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(target->pixels) + y * target->pitch) + rect.x;
        for (int x = 0; x < width; ++x) {
            const Uint32 d = row[x];
            // The weights add up to 255, so the sum also stays within 65025. Source 200 at alpha
            // 128 over 100 gives 25600 + 12700 = 38300, and the rounded division yields 150.
            Uint32 rb = (d & 0x00ff00ffu) * inv + srcRB;
            Uint32 ag = ((d >> 8) & 0x00ff00ffu) * inv + srcAG;
            // Division by 255, rounded: (v + 128 + ((v + 128) >> 8)) >> 8 for each half.
            rb += 0x00800080u;
            rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
            ag += 0x00800080u;
            // There is no final shift here: the results already sit in the high byte of each half,
            // which is where alpha and green belong in the pixel.
            ag = (ag + ((ag >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
            row[x] = rb | ag;
        }
    }
}

SDL_FPoint RenderContext::toPixel(Vec3 world) const {
    Vec3 ndc = viewProjection.transformPoint(world);
    // Maps -1..1 to the output and turns y over: at 800 × 600, the point (0.5, 0.5) lands on pixel
    // (600, 150).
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
    // Drops quads whose bounding box lies wholly off the output, then those seen practically
    // edge-on; neither counts as a draw call.
    if (maxX < 0 || maxY < 0 || minX > static_cast<float>(width) || minY > static_cast<float>(height)) return;
    if (maxX - minX < 0.01f || maxY - minY < 0.01f) return;

    ++drawCalls;
    const float eps = 0.01f;
    // The corners must line up with the screen axes to within a hundredth of a pixel, and the
    // texture coordinates must do so exactly, since a copy can only take an upright rectangle of
    // the picture.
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
        // v counts up from the bottom but copyPicture() counts down from the top, so the ends
        // swap: v 0.5 to 1 becomes t 0 to 0.5.
        copyPicture(renderer, *texture, u0, 1 - v1, u1, 1 - v0, SDL_FRect{minX, minY, maxX - minX, maxY - minY}, flip, color);
        return;
    }
    prepareCopy(tex, *texture, color);
    SDL_Vertex v[4];
    for (std::size_t i = 0; i < 4; ++i) {
        v[i].position = p[i];
        v[i].color = SDL_Color{255, 255, 255, 255};
        v[i].tex_coord = SDL_FPoint{uv[i].x, 1 - uv[i].y};
    }
    // Two triangles that share the diagonal from corner 0 to corner 2.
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
    // With no texture, the geometry takes the renderer's draw blend mode, so it has to be set
    // here.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer, nullptr, v, 4, indices, 6);
}

namespace {
std::vector<std::string>& layerNames() {
    static std::vector<std::string> names{"Default"};
    return names;
}
}  // namespace

// Replaces the whole list. Renderers store the number and not the name, so layers must be defined
// before setSortingLayerName() is called; numbers already stored do not follow a later change.
void SortingLayers::define(const std::vector<std::string>& bottomToTop) { layerNames() = bottomToTop; }

int SortingLayers::value(const std::string& name) {
    const auto& names = layerNames();
    auto base = std::find(names.begin(), names.end(), "Default");
    auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) {
        if (name != "Default") spdlog::warn("Unknown sorting layer '{}'", name);
        return 0;
    }
    // Positions are counted from "Default": in the list Sky, Default, Road, Sky is -1 and Road is
    // 1.
    return static_cast<int>((it - names.begin()) - (base == names.end() ? 0 : base - names.begin()));
}

void setRenderersEnabled(GameObject& object, bool enabled) {
    for (Renderer* r : object.getComponentsInChildren<Renderer>(true)) r->setEnabled(enabled);
}

}  // namespace engine
