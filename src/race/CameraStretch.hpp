#pragma once
// Fits the race camera to the screen's shape: every screen shows the world width that a screen
// 1.78 times as tall as it is wide shows, so the road always fills the width.
#include "platform/engine/Camera.hpp"
#include "platform/engine/Object.hpp"

class CameraStretch : public engine::Cloneable<CameraStretch> {
public:
    engine::Camera* cam = nullptr;
    int screenWidth = 0;
    int screenHeight = 0;
    float ScreenRatio = 1;
    float height = 1;
    float width = 1;

    // The factor on the projection's horizontal scale for a screen size: 1.78 / (height / width).
    static float stretchFactor(int screenWidth, int screenHeight);

    void start() override;
    void fixedUpdate() override;
    void remapReferences(const engine::CloneMap&) override { cam = nullptr; }
};
