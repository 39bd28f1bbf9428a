/*
 * Works out canvas scale and size from the engine's screen, or from the reference size when no
 * engine is running.
 */
#include "platform/engine/ui/Canvas.hpp"

#include <algorithm>

#include "platform/engine/Engine.hpp"

namespace engine::ui {

namespace {
void screenSize(int& w, int& h) {
    w = static_cast<int>(Canvas::kReferenceWidth);
    h = static_cast<int>(Canvas::kReferenceHeight);
    if (Engine::hasCurrent()) {
        w = Engine::current().screenWidth();
        h = Engine::current().screenHeight();
    }
}
}  // namespace

// The smaller ratio makes the whole reference fit: 1080 x 2340 gives min(1, 1.21875) = 1. An empty
// screen gives 1, so currentSize never divides by zero.
float Canvas::scaleFor(int screenWidth, int screenHeight) {
    if (screenWidth <= 0 || screenHeight <= 0) return 1.f;
    return std::min(screenWidth / kReferenceWidth, screenHeight / kReferenceHeight);
}

float Canvas::currentScale() {
    int w, h;
    screenSize(w, h);
    return scaleFor(w, h);
}

Vec2 Canvas::currentSize() {
    int w, h;
    screenSize(w, h);
    float s = scaleFor(w, h);
    return {w / s, h / s};
}

float Canvas::scaleFactor() const { return currentScale(); }

Vec2 Canvas::size() const { return currentSize(); }

}  // namespace engine::ui
