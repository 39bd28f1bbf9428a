#pragma once
// Base of the controls that take touches (Button, Dropdown, Slider, InputField, ScrollView). The UI
// system hands a touch to the control under its start point and follows it until it ends.
#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Graphic.hpp"

namespace engine::ui {

struct ColorBlock {
    Color normal = Color::white();
    Color highlighted = Color::rgb(245, 245, 245);  // kept for screens that set it; touches never hover
    Color pressed = Color::rgb(200, 200, 200);
    Color disabled = Color::rgb(200, 200, 200, 128);
};

class Selectable : public Component {
public:
    bool interactable = true;
    ColorBlock colors;
    Ref<Graphic> targetGraphic;  // tinted by the colour block

    RectTransform& rectTransform() const { return rectTransformOf(*this); }
    bool isPressed() const { return m_pressed; }
    // Interactable, enabled and shown.
    bool isUsable() const;
    Color currentTint() const;

    // Touch handling, called by the UI system with screen positions (pixels, y up).
    virtual void pointerDown(Vec2 /*position*/) {}
    virtual bool wantsDrag() const { return false; }
    virtual void drag(Vec2 /*position*/, Vec2 /*delta*/) {}
    virtual void pointerUp(Vec2 /*position*/, bool /*inside*/) {}
    virtual void pointerCancel() {}

    void remapReferences(const CloneMap& map) override { map.remap(targetGraphic); }

private:
    friend class UISystem;
    bool m_pressed = false;
};

}  // namespace engine::ui
