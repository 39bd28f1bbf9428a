#pragma once
// Materials (a main texture that repeats, with tiling and a scrolling offset, and a colour) and the
// renderer that draws one on a world-space rectangle (the race road).
#include <memory>
#include <string>

#include "platform/engine/Renderer.hpp"
#include "platform/engine/Texture.hpp"

namespace engine {

class Material {
public:
    Material() = default;
    explicit Material(std::shared_ptr<Texture> texture, std::string name = {});

    std::string name;
    std::shared_ptr<Texture> mainTexture;
    Vec2 mainTextureOffset{0, 0};  // in texture sizes: y += 1 scrolls the picture by its whole height
    Vec2 mainTextureScale{1, 1};   // repeats across the rectangle
    Color color = Color::white();
};

// Draws a rectangle of `size` world units (times the lossy scale) centred on its pivot, filled with
// the material's texture, repeated and moved by its offset. Without a texture it fills with the colour.
class MeshRenderer : public Cloneable<MeshRenderer, Renderer> {
public:
    std::shared_ptr<Material> material;
    Vec2 size{1, 1};
    Vec2 pivot{0.5f, 0.5f};

    void draw(const RenderContext& ctx) override;
};
using QuadRenderer = MeshRenderer;

// A material from the resources folder: the picture at that path ("Sprites/Panorami/Materials/X")
// as main texture. Every call gives a new material (textures are shared); nullptr when missing.
std::shared_ptr<Material> loadMaterial(const std::string& resourcePath);

}  // namespace engine
