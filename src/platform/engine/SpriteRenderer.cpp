/*
 * Works out where a sprite's corners land in the world and hands them, with matching texture
 * coordinates, to the render context as one quad. placeRect does the geometry; worldCorners feeds
 * it the sprite's size and pivot, and both bounds and draw build on worldCorners, so box and
 * picture agree.
 */
#include "platform/engine/SpriteRenderer.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

std::array<Vec3, 4> placeRect(const Transform& t, Vec2 size, Vec2 pivot, bool flipX, bool flipY) {
    Vec3 scale = t.lossyScale();
    float w = size.x * scale.x, h = size.y * scale.y;
    // Offsets count from the pivot: width 2 with pivot.x 0.25 gives x0 = -0.5 and x1 = 1.5, and
    // flipX turns these into 0.5 and -1.5.
    float x0 = -pivot.x * w, x1 = (1 - pivot.x) * w;
    float y0 = -pivot.y * h, y1 = (1 - pivot.y) * h;
    if (flipX) { x0 = -x0; x1 = -x1; }
    if (flipY) { y0 = -y0; y1 = -y1; }
    Vec3 pos = t.position();
    float rad = t.rotation() * kDegToRad;
    float c = std::cos(rad), s = std::sin(rad);
    auto at = [&](float x, float y) { return Vec3{pos.x + c * x - s * y, pos.y + s * x + c * y, pos.z}; };
    return {at(x0, y0), at(x1, y0), at(x1, y1), at(x0, y1)};
}

std::array<Vec3, 4> SpriteRenderer::worldCorners() const {
    Vec2 size = sprite ? sprite->worldSize() : Vec2{};
    Vec2 pivot = sprite ? sprite->pivot : Vec2{0.5f, 0.5f};
    return placeRect(transform(), size, pivot, flipX, flipY);
}

Rect SpriteRenderer::bounds() const {
    auto c = worldCorners();
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const auto& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

void SpriteRenderer::draw(const RenderContext& ctx) {
    if (!sprite || !sprite->texture) return;
    Texture& tex = *sprite->texture;
    if (tex.width() <= 0 || tex.height() <= 0) return;
    Rect r = sprite->pixelRect();
    // Sprite rectangles count from the bottom-left of the texture, like texture coordinates.
    float u0 = r.x / static_cast<float>(tex.width()), u1 = (r.x + r.w) / static_cast<float>(tex.width());
    float v0 = r.y / static_cast<float>(tex.height()), v1 = (r.y + r.h) / static_cast<float>(tex.height());
    // Flipping has already swapped the corner positions, so the texture coordinates stay in the
    // unflipped order.
    ctx.drawQuad(&tex, worldCorners(), {Vec2{u0, v0}, Vec2{u1, v0}, Vec2{u1, v1}, Vec2{u0, v1}}, color);
}

}  // namespace engine
