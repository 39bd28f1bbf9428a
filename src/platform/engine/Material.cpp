/*
 * Draws a rectangle as a flat colour or covered with repeated copies of a texture. loadMaterial
 * wraps a loaded texture in a Material, and MeshRenderer::draw reads its texture, offset, scale
 * and colour. Repeats are cut into separate quads by two nested forEachCell passes, rows outside
 * and columns inside.
 */
#include "platform/engine/Material.hpp"

#include <cmath>

#include "platform/engine/SpriteRenderer.hpp"

namespace engine {

Material::Material(std::shared_ptr<Texture> texture, std::string n) : name(std::move(n)), mainTexture(std::move(texture)) {
    if (name.empty() && mainTexture) name = mainTexture->name();
}

std::shared_ptr<Material> loadMaterial(const std::string& resourcePath) {
    auto tex = Resources::loadTexture(resourcePath);
    if (!tex) return nullptr;
    auto m = std::make_shared<Material>(tex);
    auto slash = resourcePath.find_last_of('/');
    // Replaces the name the constructor took from the texture with the last path part:
    // "ui/icons/star" becomes "star".
    m->name = slash == std::string::npos ? resourcePath : resourcePath.substr(slash + 1);
    return m;
}

namespace {
Vec3 lerp3(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

// Cuts [a, b) at whole numbers: calls f(start, end, cell) for each piece.
template <class F>
void forEachCell(float a, float b, F&& f) {
    // Written this way round so that a NaN bound is rejected along with an empty range.
    if (!(b > a)) return;
    double cell = std::floor(a);
    int guard = 0;
    // From 0.5 to 2.25 the pieces are 0.5 to 1, 1 to 2 and 2 to 2.25, in cells 0, 1 and 2. The
    // guard ends the loop after 4096 turns, so a longer range is drawn only in part.
    for (double s = a; s < b && guard < 4096; ++guard) {
        double e = std::min<double>(b, cell + 1);
        if (e > s) f(static_cast<float>(s), static_cast<float>(e), static_cast<float>(cell));
        s = e;
        cell += 1;
    }
}
}  // namespace

void MeshRenderer::draw(const RenderContext& ctx) {
    if (!material) return;
    const auto c = placeRect(transform(), size, pivot);
    Texture* tex = material->mainTexture.get();
    if (!tex || tex->width() <= 0 || tex->height() <= 0) {
        ctx.fillQuad(c, material->color);
        return;
    }
    const Vec2 off = material->mainTextureOffset, sc = material->mainTextureScale;
    // A zero scale would make the divisions below divide by zero.
    if (sc.x == 0 || sc.y == 0) return;
    // Texture coordinates run from off to off + scale across the rectangle; each whole-number cell
    // of that range is one copy of the picture.
    const float ua = off.x, ub = off.x + sc.x, va = off.y, vb = off.y + sc.y;
    // A negative scale runs the range backwards, and forEachCell needs it ascending. The fractions
    // below still measure from ua and va, so the picture comes out mirrored.
    const float uLo = std::min(ua, ub), uHi = std::max(ua, ub), vLo = std::min(va, vb), vHi = std::max(va, vb);
    forEachCell(vLo, vHi, [&](float v0, float v1, float vcell) {
        float fy0 = (v0 - va) / (vb - va), fy1 = (v1 - va) / (vb - va);
        forEachCell(uLo, uHi, [&](float u0, float u1, float ucell) {
            float fx0 = (u0 - ua) / (ub - ua), fx1 = (u1 - ua) / (ub - ua);
            // Blends the four corners, so the pieces follow a rotated rectangle too.
            auto at = [&](float fx, float fy) { return lerp3(lerp3(c[0], c[1], fx), lerp3(c[3], c[2], fx), fy); };
            // Subtracting the cell brings coordinates back to 0 to 1. With offset 0 and scale 2,
            // the second column covers 1 to 2, fills the right half and samples 0 to 1 again.
            ctx.drawQuad(tex, {at(fx0, fy0), at(fx1, fy0), at(fx1, fy1), at(fx0, fy1)},
                         {Vec2{u0 - ucell, v0 - vcell}, Vec2{u1 - ucell, v0 - vcell}, Vec2{u1 - ucell, v1 - vcell},
                          Vec2{u0 - ucell, v1 - vcell}},
                         material->color);
        });
    });
}

}  // namespace engine
