#pragma once
// A clipped view over a taller content object; the rows of the content are stacked top-down by a
// VerticalLayout, which also sets the content's height. Dragging (or the mouse wheel) scrolls.
#include "platform/engine/ui/Selectable.hpp"

namespace engine::ui {

class VerticalLayout : public Cloneable<VerticalLayout> {
public:
    float spacing = 0;
    float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    bool controlWidth = true;  // rows take the content's width (minus the padding)
    bool fitHeight = true;     // the object's height becomes the rows' total

    // Places the active rows (children with a RectTransform) and returns the total height.
    float apply();
};

class ScrollView : public Cloneable<ScrollView, Selectable> {
public:
    Ref<RectTransform> content;
    float scrollSensitivity = 80;  // reference pixels per wheel step

    // Distance scrolled from the top, in reference pixels (0 = top).
    float scrollOffset() const { return m_offset; }
    void setScrollOffset(float offset);
    float maxScrollOffset() const;
    // 1 = top, 0 = bottom.
    float verticalNormalizedPosition() const;
    void setVerticalNormalizedPosition(float v);
    // Lays out the content and pins it at the scroll offset.
    void layout();
    void scrollBy(float referencePixels) { setScrollOffset(m_offset + referencePixels); }

    bool wantsDrag() const override { return true; }
    void drag(Vec2 position, Vec2 delta) override;
    void remapReferences(const CloneMap& map) override;

private:
    float m_offset = 0;
};

}  // namespace engine::ui
