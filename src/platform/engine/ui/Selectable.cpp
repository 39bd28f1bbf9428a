/*
 * Decides whether a control can be used and which tint it shows, with disabled taking precedence
 * over pressed.
 */
#include "platform/engine/ui/Selectable.hpp"

namespace engine::ui {

bool Selectable::isUsable() const { return interactable && enabled() && gameObject().activeInHierarchy(); }

Color Selectable::currentTint() const {
    if (!interactable) return colors.disabled;
    return m_pressed ? colors.pressed : colors.normal;
}

}  // namespace engine::ui
