#pragma once
#include "platform/engine/ui/Event.hpp"
#include "platform/engine/ui/Selectable.hpp"

namespace engine::ui {

// A touch that begins and ends on the button clicks it.
class Button : public Cloneable<Button, Selectable> {
public:
    Event<> onClick;
    // A click from code, as a touch would give: runs the handlers when the button is interactable and
    // shown; returns whether it did.
    bool click();
    void pointerUp(Vec2 position, bool inside) override;
};

}  // namespace engine::ui
