#pragma once
// The root of a UI tree. The canvas is designed on a 1080 x 1920 reference and scaled to the screen
// so that the reference fits: a screen taller than 9:16 (1080 x 2340) keeps the full width and gets
// more height; a wider one keeps the full height and gets more width.
#include "platform/engine/Object.hpp"

namespace engine::ui {

class Canvas : public Cloneable<Canvas> {
public:
    static constexpr float kReferenceWidth = 1080;
    static constexpr float kReferenceHeight = 1920;

    int sortingOrder = 0;  // higher canvases draw on top and get touches first

    // Screen pixels per reference pixel for a screen size.
    static float scaleFor(int screenWidth, int screenHeight);
    // For the running engine's screen.
    float scaleFactor() const;
    // The canvas size in reference pixels (at least 1080 x 1920 in one direction).
    Vec2 size() const;
    // Screen pixels per reference pixel, and the canvas size, for the running engine's screen.
    static float currentScale();
    static Vec2 currentSize();
};

}  // namespace engine::ui
