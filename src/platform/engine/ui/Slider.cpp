/*
 * Keeps a value between two bounds and shows it as a fraction of the track through the anchors of
 * the fill and handle. A pointer position takes the reverse way, from fraction to value, and ends
 * in setValue like other changes.
 */
#include "platform/engine/ui/Slider.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {

float Slider::clampValue(float v) const {
    // The bounds may be given in either order, which std::clamp itself does not allow.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    return v;
}

float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0;
    // Reversed bounds work too: from 10 to 0, value 2 gives -8 / -10 = 0.8.
    return std::clamp((m_value - minValue) / (maxValue - minValue), 0.f, 1.f);
}

void Slider::setValue(float v) {
    v = clampValue(v);
    if (v == m_value) return;
    m_value = v;
    updateVisuals();
    onValueChanged.invoke(m_value);
}

void Slider::setValueWithoutNotify(float v) {
    m_value = clampValue(v);
    updateVisuals();
}

void Slider::updateVisuals() {
    float n = normalizedValue();
    if (auto* f = fillRect.get()) {
        f->anchorMin = {0, 0};
        f->anchorMax = {n, 1};
        f->sizeDelta = {0, 0};
        f->anchoredPosition = {0, 0};
    }
    if (auto* h = handleRect.get()) {
        h->anchorMin = {n, 0};
        h->anchorMax = {n, 1};
        // sizeDelta is left alone, so the handle keeps its own width.
        h->anchoredPosition = {0, 0};
    }
}

void Slider::setFromPointer(Vec2 position) {
    Rect r = rectTransform().screenRect();
    if (r.w <= 0) return;
    float n = std::clamp((position.x - r.x) / r.w, 0.f, 1.f);
    setValue(minValue + n * (maxValue - minValue));
}

void Slider::remapReferences(const CloneMap& map) {
    Selectable::remapReferences(map);
    map.remap(fillRect);
    map.remap(handleRect);
}

}  // namespace engine::ui
