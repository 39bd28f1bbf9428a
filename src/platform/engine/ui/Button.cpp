/*
 * Runs a button's handlers for a click from code or an inside release.
 */
#include "platform/engine/ui/Button.hpp"

namespace engine::ui {

bool Button::click() {
    if (!isUsable()) return false;
    onClick.invoke();
    return true;
}

void Button::pointerUp(Vec2, bool inside) {
    if (inside) click();
}

}  // namespace engine::ui
