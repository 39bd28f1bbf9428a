/*
 * Computes UI rectangles by walking up the object tree to the canvas, then resolving anchors,
 * offsets and scales on the way back down. Nothing is cached, so a change to a parent shows in the
 * next call, and each call costs a walk up the tree.
 */
#include "platform/engine/ui/RectTransform.hpp"

#include "platform/engine/ui/Canvas.hpp"

namespace engine::ui {

Rect rectOf(const GameObject& obj) {
    if (auto* rt = obj.getComponent<RectTransform>()) return rt->rect();
    if (obj.getComponent<Canvas>() || !obj.parent()) {
        Vec2 s = Canvas::currentSize();
        return {0, 0, s.x, s.y};
    }
    return rectOf(*obj.parent());
}

// The canvas object's own scale is left out, and so is that of objects without a RectTransform.
Vec2 uiScaleOf(const GameObject& obj) {
    Vec2 k{1, 1};
    for (const GameObject* o = &obj; o && !o->getComponent<Canvas>(); o = o->parent()) {
        if (!o->getComponent<RectTransform>()) continue;  // no rectangle of its own to scale
        const Vec3& s = o->transform().localScale;
        k = {k.x * s.x, k.y * s.y};
    }
    return k;
}

Rect RectTransform::rect() const {
    Rect parent;
    Vec2 parentScale{1, 1};  // what the objects above have scaled this one's offsets and size by
    const GameObject& self = gameObject();
    if (self.getComponent<Canvas>() || !self.parent()) {
        // The canvas object itself (or a lone rectangle) spans the screen.
        Vec2 s = Canvas::currentSize();
        if (self.getComponent<Canvas>()) return {0, 0, s.x, s.y};
        parent = {0, 0, s.x, s.y};
    } else {
        parent = rectOf(*self.parent());
        parentScale = uiScaleOf(*self.parent());
    }
    Vec2 aMin{parent.x + anchorMin.x * parent.w, parent.y + anchorMin.y * parent.h};
    Vec2 aMax{parent.x + anchorMax.x * parent.w, parent.y + anchorMax.y * parent.h};
    // The object's own scale enlarges or shrinks it about its pivot, with everything under it.
    const Vec3& own = self.transform().localScale;
    // Only sizeDelta and the offset need parentScale; the anchors are fractions of a parent
    // rectangle that is already scaled. With a parent 1080 wide, anchors 0 to 1, sizeDelta -40 and
    // own scale 0.5, the width is 520; a centred pivot at 540 puts x at 280.
    Vec2 size{(aMax.x - aMin.x + sizeDelta.x * parentScale.x) * own.x, (aMax.y - aMin.y + sizeDelta.y * parentScale.y) * own.y};
    Vec2 pivotPos{aMin.x + (aMax.x - aMin.x) * pivot.x + anchoredPosition.x * parentScale.x,
                  aMin.y + (aMax.y - aMin.y) * pivot.y + anchoredPosition.y * parentScale.y};
    return {pivotPos.x - size.x * pivot.x, pivotPos.y - size.y * pivot.y, size.x, size.y};
}

Rect RectTransform::screenRect() const {
    Rect r = rect();
    float s = Canvas::currentScale();
    return {r.x * s, r.y * s, r.w * s, r.h * s};
}

Canvas* RectTransform::canvas() const {
    for (const GameObject* o = &gameObject(); o; o = o->parent())
        if (auto* c = o->getComponent<Canvas>()) return c;
    return nullptr;
}

RectTransform& RectTransform::place(Vec2 anchor, Vec2 position, Vec2 size) {
    // The pivot equals the anchor, so anchor {1, 1} with position {0, 0} puts the box in the
    // parent's top right corner.
    anchorMin = anchorMax = pivot = anchor;
    anchoredPosition = position;
    sizeDelta = size;
    return *this;
}

RectTransform& RectTransform::stretch(float left, float bottom, float right, float top) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    // Margins of 10 left and 30 right give a sizeDelta of -40 and an offset of -10: in a parent
    // 1080 wide the box runs from 10 to 1050.
    sizeDelta = {-(left + right), -(bottom + top)};
    anchoredPosition = {(left - right) / 2, (bottom - top) / 2};
    return *this;
}

RectTransform& RectTransform::stretchWidth(float anchorY, float y, float height, float left, float right) {
    anchorMin = {0, anchorY};
    anchorMax = {1, anchorY};
    // Sharing anchorY keeps the box flush with its edge at y 0; at the top, y -20 leaves a gap of
    // 20.
    pivot = {0.5f, anchorY};
    sizeDelta = {-(left + right), height};
    anchoredPosition = {(left - right) / 2, y};
    return *this;
}

}  // namespace engine::ui
