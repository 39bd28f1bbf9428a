#pragma once
// The orthographic camera. Its projection can be read, replaced (the race stretches it to the screen's
// shape) and reset to the default made from orthographicSize and the screen's aspect. Screen points are
// in pixels with the origin at the bottom-left and y up (as Input's touches); z is the distance in
// front of the camera.
#include <optional>

#include "platform/engine/Mat4.hpp"
#include "platform/engine/Object.hpp"

namespace engine {

class Camera : public Cloneable<Camera> {
public:
    float orthographicSize = 5;  // half the visible height in world units
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    Color backgroundColor = Color::rgb(49, 77, 121);

    // The first active camera tagged "MainCamera", else the first active camera; nullptr when none.
    static Camera* main();

    // Screen size in pixels: the running engine's, else the display's (1080 × 1920 without either).
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    Mat4 projectionMatrix() const;
    void setProjectionMatrix(const Mat4& m);
    // Back to the default projection (and again following orthographicSize and the screen).
    void resetProjectionMatrix();
    bool hasCustomProjection() const { return m_custom.has_value(); }
    // World to view space: the camera at the origin looking down -z (the world's +z is away from it).
    Mat4 worldToCameraMatrix() const;
    Mat4 viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }

    Vec3 worldToScreenPoint(Vec3 world) const;
    Vec3 screenToWorldPoint(Vec3 screen) const;
    // Vec2 helpers: the point on the camera's z = 0 plane.
    Vec2 worldToScreen(Vec2 world) const { return worldToScreenPoint(Vec3(world.x, world.y, 0)).xy(); }

private:
    Mat4 defaultProjection() const;
    std::optional<Mat4> m_custom;
};

}  // namespace engine
