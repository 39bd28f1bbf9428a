/*
 * Gives UI components their rectangle: rectTransformOf adds a missing RectTransform, while
 * screenRect only reads and leaves the object as it is.
 */
#include "platform/engine/ui/Graphic.hpp"

#include "platform/engine/ui/Canvas.hpp"

namespace engine::ui {

RectTransform& rectTransformOf(const Component& c) {
    if (auto* rt = c.gameObject().getComponent<RectTransform>()) return *rt;
    return c.gameObject().addComponent<RectTransform>();
}

RectTransform& Graphic::rectTransform() const { return rectTransformOf(*this); }

Rect Graphic::screenRect() const {
    if (auto* rt = gameObject().getComponent<RectTransform>()) return rt->screenRect();
    // Without its own RectTransform, the object takes its nearest ancestor's rectangle, in canvas
    // units until scaled.
    Rect r = rectOf(gameObject());
    float s = Canvas::currentScale();
    return {r.x * s, r.y * s, r.w * s, r.h * s};
}

}  // namespace engine::ui
