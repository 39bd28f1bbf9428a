#pragma once
// A value between minValue and maxValue set by dragging along the slider (left to right).
#include "platform/engine/ui/Event.hpp"
#include "platform/engine/ui/Selectable.hpp"

namespace engine::ui {

class Slider : public Cloneable<Slider, Selectable> {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    Event<float> onValueChanged;
    Ref<RectTransform> fillRect;    // stretched from the left to the value
    Ref<RectTransform> handleRect;  // placed at the value

    float value() const { return m_value; }
    float normalizedValue() const;
    // Runs the change handlers when the (clamped) value changes.
    void setValue(float v);
    void setValueWithoutNotify(float v);
    void updateVisuals();

    void pointerDown(Vec2 position) override { setFromPointer(position); }
    bool wantsDrag() const override { return true; }
    void drag(Vec2 position, Vec2) override { setFromPointer(position); }
    void remapReferences(const CloneMap& map) override;

private:
    float clampValue(float v) const;
    void setFromPointer(Vec2 position);
    float m_value = 0;
};

}  // namespace engine::ui
