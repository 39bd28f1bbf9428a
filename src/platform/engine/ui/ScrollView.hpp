#pragma once
// A clipped view over a taller content object; the rows of the content are stacked top-down by a
// VerticalLayout, which also sets the content's height. Dragging (or the mouse wheel) scrolls.
#include "platform/engine/ui/Selectable.hpp"

namespace engine::ui {

// Counts the layout components alive in the process, so that the UI's layout pass can tell when there
// is nothing to lay out and skip its walk over every canvas.
class LayoutPresence {
public:
    LayoutPresence() { ++s_count; }
    LayoutPresence(const LayoutPresence&) { ++s_count; }
    LayoutPresence& operator=(const LayoutPresence&) = default;
    ~LayoutPresence() { --s_count; }
    static bool any() { return s_count > 0; }

private:
    static inline int s_count = 0;
};

class VerticalLayout : public Cloneable<VerticalLayout> {
public:
    float spacing = 0;
    float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    bool controlWidth = true;  // rows take the content's width (minus the padding)
    bool fitHeight = true;     // the object's height becomes the rows' total

    // Places the active rows (children with a RectTransform) and returns the total height.
    float apply();

private:
    LayoutPresence m_presence;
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
    LayoutPresence m_presence;
};

}  // namespace engine::ui
