/*
 * Stacks rows from the top down and scrolls the resulting content by moving its anchored position.
 * ScrollView::layout runs the stacking first, since the content's height sets how far the offset
 * may go. Offsets are in reference pixels, and every change passes through the clamp in
 * setScrollOffset.
 */
#include "platform/engine/ui/ScrollView.hpp"

#include <algorithm>

#include "platform/engine/ui/Canvas.hpp"

namespace engine::ui {

float VerticalLayout::apply() {
    float y = paddingTop;
    bool any = false;
    for (GameObject* child : gameObject().children()) {
        if (!child->activeSelf()) continue;
        auto* rt = child->getComponent<RectTransform>();
        if (!rt) continue;
        // Spacing goes only between placed rows: top padding 10, spacing 5 and rows of 50 and 30
        // put them at -10 and -65, with a total of 95 before the bottom padding.
        if (any) y += spacing;
        any = true;
        if (controlWidth) {
            rt->anchorMin = {0, 1};
            rt->anchorMax = {1, 1};
            rt->sizeDelta.x = -(paddingLeft + paddingRight);
            rt->anchoredPosition = {(paddingLeft - paddingRight) / 2, -y};
        } else {
            rt->anchorMin = rt->anchorMax = {0.5f, 1};
            rt->anchoredPosition = {0, -y};
        }
        rt->pivot = {0.5f, 1};
        // The row's vertical anchors coincide, so sizeDelta.y is its height.
        y += rt->sizeDelta.y;
    }
    y += paddingBottom;
    if (fitHeight) {
        // With vertically stretched anchors sizeDelta.y would add to the parent's span, so the
        // height is left alone.
        if (auto* own = gameObject().getComponent<RectTransform>(); own && own->anchorMin.y == own->anchorMax.y)
            own->sizeDelta.y = y;
    }
    return y;
}

float ScrollView::maxScrollOffset() const {
    auto* c = content.get();
    if (!c) return 0;
    return std::max(0.f, c->rect().h - rectTransform().rect().h);
}

void ScrollView::setScrollOffset(float offset) {
    m_offset = std::clamp(offset, 0.f, maxScrollOffset());
    // The content hangs by its top edge, so a positive y lifts it and reveals lower rows.
    if (auto* c = content.get()) c->anchoredPosition.y = m_offset;
}

float ScrollView::verticalNormalizedPosition() const {
    float m = maxScrollOffset();
    return m <= 0 ? 1.f : 1.f - m_offset / m;
}

void ScrollView::setVerticalNormalizedPosition(float v) { setScrollOffset((1.f - std::clamp(v, 0.f, 1.f)) * maxScrollOffset()); }

void ScrollView::layout() {
    auto* c = content.get();
    if (!c) return;
    // The content hangs from the top of the view, across its width.
    c->anchorMin = {0, 1};
    c->anchorMax = {1, 1};
    c->pivot = {0.5f, 1};
    c->sizeDelta.x = 0;
    c->anchoredPosition.x = 0;
    if (auto* v = c->gameObject().getComponent<VerticalLayout>()) v->apply();
    // Clamps again, as the content may have become shorter since the last scroll.
    setScrollOffset(m_offset);
}

// Screen pixels become reference pixels: at scale 0.5, a drag of 30 scrolls by 60.
void ScrollView::drag(Vec2, Vec2 delta) {
    // Dragging up shows what lies further down.
    scrollBy(delta.y / Canvas::currentScale());
}

void ScrollView::remapReferences(const CloneMap& map) {
    Selectable::remapReferences(map);
    map.remap(content);
}

}  // namespace engine::ui
