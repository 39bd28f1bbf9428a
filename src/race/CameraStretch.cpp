#include "race/CameraStretch.hpp"

#include "foundation/Scenes.hpp"
#include "platform/engine/Engine.hpp"

// For 1000 x 2000 the ratio is 2 and the factor 0.89; an empty size gives 1, no change.
float CameraStretch::stretchFactor(int w, int h) {
    if (w <= 0 || h <= 0) return 1.f;
    const float ratio = static_cast<float>(h) / static_cast<float>(w);
    return 1.78f / ratio;
}

void CameraStretch::start() {
    cam = gameObject().getComponent<engine::Camera>();
    screenWidth = foundation::screenWidth(services(), screenWidth);
    screenHeight = foundation::screenHeight(services(), screenHeight);
    if (screenWidth > 0 && screenHeight > 0)
        ScreenRatio = static_cast<float>(screenHeight) / static_cast<float>(screenWidth);
}

void CameraStretch::fixedUpdate() {
    if (!cam) return;
    // Without the reset, the factor would multiply onto the previous step's result.
    cam->resetProjectionMatrix();
    engine::Mat4 m = cam->projectionMatrix();
    m(0, 0) *= 1.78f / ScreenRatio;
    cam->setProjectionMatrix(m);
}
