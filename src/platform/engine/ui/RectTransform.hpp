#pragma once
// The rectangle of a UI object, anchored inside its parent's rectangle. Units are reference-canvas
// pixels (the canvas is designed on 1080 x 1920); screenRect() gives screen pixels, origin at the
// bottom left and y up, as the touches of engine::Input. An object's local scale enlarges or shrinks
// its rectangle about its pivot, and its children with it.
#include "platform/engine/Object.hpp"

namespace engine::ui {

class Canvas;

class RectTransform : public Cloneable<RectTransform> {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{};
    Vec2 sizeDelta{100, 100};

    // Rectangle in canvas units (reference pixels from the canvas's bottom-left corner).
    Rect rect() const;
    // Rectangle in screen pixels.
    Rect screenRect() const;
    // The canvas above this object (nullptr when there is none).
    Canvas* canvas() const;

    // Anchors, pivot and offset at one point of the parent: a fixed-size box.
    RectTransform& place(Vec2 anchor, Vec2 position, Vec2 size);
    // Anchored to the parent's edges with margins (left, bottom, right, top) in reference pixels.
    RectTransform& stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
    // Stretched across the parent's width at a fixed height, pinned at anchorY (0 bottom, 1 top).
    RectTransform& stretchWidth(float anchorY, float y, float height, float left = 0, float right = 0);
    // Height in canvas units (after the anchors).
    float height() const { return rect().h; }
};

// The rectangle of obj: its RectTransform's, or the parent's when it has none.
Rect rectOf(const GameObject& obj);
// The scale the UI draws obj at: the product of its own and its parents' local scales, up to the
// canvas (1, 1 when none is scaled).
Vec2 uiScaleOf(const GameObject& obj);

}  // namespace engine::ui
