#pragma once
// What every drawn component shares: sorting layer and order, the enabled switch, and the pass
// context it draws through (the camera's view-projection mapped onto the renderer's pixels).
#include "platform/engine/SdlTypes.hpp"

#include <array>
#include <string>
#include <vector>

#include "platform/engine/Mat4.hpp"
#include "platform/engine/Object.hpp"

namespace engine {

class Camera;
class Texture;

// One draw pass: the SDL renderer, the size of its output and the camera's matrix.
struct RenderContext {
    SDL_Renderer* renderer = nullptr;
    int width = 0, height = 0;
    Mat4 viewProjection = Mat4::identity();
    const Camera* camera = nullptr;
    bool software = false;  // SDL's software renderer (headless): avoid scaling while copying
    SDL_Surface* target = nullptr;  // the off-screen surface it draws on, when there is one

    // World point to renderer pixel (SDL's top-left origin, y down).
    SDL_FPoint toPixel(Vec3 world) const;

    // A textured quad: corners bottom-left, bottom-right, top-right, top-left in world space with
    // their texture coordinates (0..1, v up from the bottom of the picture). Quads that stay
    // rectangular on screen take the fast copy path, others go through triangles.
    void drawQuad(Texture* texture, const std::array<Vec3, 4>& corners, const std::array<Vec2, 4>& uv,
                  Color color) const;
    // A flat coloured quad.
    void fillQuad(const std::array<Vec3, 4>& corners, Color color) const;

    mutable int drawCalls = 0;
};

// The off-screen surface that SDL's software renderer draws on (headless runs), or nullptr for any
// other renderer. Drawing straight onto it is much cheaper than SDL's own software paths for large
// pictures and translucent rectangles; call SDL_RenderFlush first to keep the order of the queue.
SDL_Surface* softwareTarget(SDL_Renderer* renderer);

// Copies the part of a picture between the fractions u0..u1 of its width (left to right) and
// t0..t1 of its height (top to bottom) onto the renderer's pixel rectangle dst, tinted by color and
// mirrored by flip (SDL_RendererFlip bits); opaque pictures at full alpha are copied without
// blending. A software renderer scales slowly: there the picture is resized once to its size on
// screen and copied on whole pixels without scaling (straight onto the off-screen surface, within
// the renderer's clip rectangle, when untinted and not mirrored). Returns whether anything was drawn.
bool copyPicture(SDL_Renderer* renderer, Texture& texture, float u0, float t0, float u1, float t1, const SDL_FRect& dst,
                 int flip, Color color);

// Fills the renderer's pixel rectangle dst with a colour, blended by its alpha. On the software
// renderer's off-screen surface the blend is done here, a whole row at a time.
void fillRect(SDL_Renderer* renderer, const SDL_FRect& dst, Color color);

// Named sorting layers listed bottom to top. "Default" is 0 and the others count from it (those
// below it are negative); without "Default" in the list the first name is 0. Unknown names are 0.
class SortingLayers {
public:
    static void define(const std::vector<std::string>& bottomToTop);
    static int value(const std::string& name);
};

class Renderer : public Component {
public:
    int sortingLayer = 0;  // higher layers draw on top
    int sortingOrder = 0;  // within a layer, higher draws on top
    void setSortingLayerName(const std::string& name) { sortingLayer = SortingLayers::value(name); }
    virtual void draw(const RenderContext& ctx) = 0;
};

// Switches the renderers of an object and of all its children (hidden ones included) on or off.
void setRenderersEnabled(GameObject& object, bool enabled);

}  // namespace engine
