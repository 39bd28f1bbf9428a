#pragma once
// Draws a sprite at its object's transform: size = sprite pixels / pixelsPerUnit × lossy scale,
// turned by the transform's rotation, tinted by color, mirrored about the pivot by flipX / flipY.
#include <memory>

#include "platform/engine/Renderer.hpp"
#include "platform/engine/Texture.hpp"

namespace engine {

class SpriteRenderer : public Cloneable<SpriteRenderer, Renderer> {
public:
    std::shared_ptr<Sprite> sprite;
    Color color = Color::white();
    bool flipX = false;
    bool flipY = false;

    // World-space corners (bottom-left, bottom-right, top-right, top-left before flipping).
    std::array<Vec3, 4> worldCorners() const;
    // The world-space box around the drawn sprite (zero size without a sprite).
    Rect bounds() const;
    void draw(const RenderContext& ctx) override;
};

// Corners of a rectangle of the given size around a pivot (0..1), placed by a transform.
std::array<Vec3, 4> placeRect(const Transform& t, Vec2 size, Vec2 pivot, bool flipX = false, bool flipY = false);

}  // namespace engine
