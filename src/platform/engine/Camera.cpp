/*
 * Turns world points into screen pixels and back through two matrices: a view built from the
 * object's transform, and a projection that is either the stored override or computed afresh from
 * the current size. Neither is cached, so a resize or a new orthographicSize shows in the next
 * call unless an override is set. The two conversions mirror each other, so a change to one must
 * be matched in the other.
 */
#include "platform/engine/Camera.hpp"

#include "platform/engine/Display.hpp"
#include "platform/engine/Engine.hpp"

namespace engine {

Camera* Camera::main() {
    if (!Engine::hasCurrent()) return nullptr;
    Camera* first = nullptr;
    for (GameObject* o : Engine::current().world().objects()) {
        if (o->isTemplate() || o->destroyRequested() || !o->activeInHierarchy()) continue;
        for (auto& c : o->components()) {
            auto* cam = componentCast<Camera>(c.get());
            if (!cam || !cam->enabled()) continue;
            // A tagged camera ends the search at once; an untagged one is only remembered, so a
            // tagged camera later in the list still wins.
            if (o->tag == "MainCamera") return cam;
            if (!first) first = cam;
        }
    }
    return first;
}

int Camera::pixelWidth() const {
    if (Engine::hasCurrent()) return Engine::current().screenWidth();
    if (Display* d = Display::current()) return d->width();
    return 1080;
}

int Camera::pixelHeight() const {
    if (Engine::hasCurrent()) return Engine::current().screenHeight();
    if (Display* d = Display::current()) return d->height();
    return 1920;
}

float Camera::aspect() const {
    int h = pixelHeight();
    return h > 0 ? static_cast<float>(pixelWidth()) / static_cast<float>(h) : 1.f;
}

Mat4 Camera::defaultProjection() const {
    // With orthographicSize 5 on 1080 × 1920 the aspect is 0.5625, so x spans -2.8125 to 2.8125
    // and y spans -5 to 5.
    float h = orthographicSize, w = orthographicSize * aspect();
    return Mat4::ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
}

Mat4 Camera::projectionMatrix() const { return m_custom ? *m_custom : defaultProjection(); }

void Camera::setProjectionMatrix(const Mat4& m) { m_custom = m; }

void Camera::resetProjectionMatrix() { m_custom.reset(); }

Mat4 Camera::worldToCameraMatrix() const {
    const Transform& t = transform();
    // Mirror z so that the world's +z (away from the viewer) becomes the view's -z (in front).
    return Mat4::scale({1, 1, -1}) * Mat4::rotationZ(-t.rotation()) * Mat4::translation(t.position() * -1.f);
}

Vec3 Camera::worldToScreenPoint(Vec3 world) const {
    Mat4 view = worldToCameraMatrix();
    Vec3 v = view.transformPoint(world);
    Vec3 ndc = projectionMatrix().transformPoint(v);
    return {(ndc.x + 1) * 0.5f * static_cast<float>(pixelWidth()), (ndc.y + 1) * 0.5f * static_cast<float>(pixelHeight()),
            -v.z};
}

Vec3 Camera::screenToWorldPoint(Vec3 screen) const {
    Mat4 proj = projectionMatrix();
    float ndcX = screen.x / static_cast<float>(pixelWidth()) * 2 - 1;
    float ndcY = screen.y / static_cast<float>(pixelHeight()) * 2 - 1;
    // The distance is negated into view z, then projected to get the depth that the inverse below
    // expects.
    float ndcZ = proj.transformPoint({0, 0, -screen.z}).z;
    return (proj * worldToCameraMatrix()).inverse().transformPoint({ndcX, ndcY, ndcZ});
}

}  // namespace engine
