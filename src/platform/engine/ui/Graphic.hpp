#pragma once
// Base of the drawn UI components (Text, Image): a colour, the raycast flag and the draw call.
#include "platform/engine/Object.hpp"
#include "platform/engine/SdlTypes.hpp"
#include "platform/engine/ui/RectTransform.hpp"

namespace engine::ui {

// The RectTransform of a UI component's object (added when missing).
RectTransform& rectTransformOf(const Component& c);

class Graphic : public Component {
public:
    Color color = Color::white();
    bool raycastTarget = true;

    RectTransform& rectTransform() const;
    Rect screenRect() const;
    // Draws into the renderer, tinted by tint (the colour of a button's state). screenHeight turns
    // y-up screen rectangles into the renderer's y-down ones.
    virtual void draw(SDL_Renderer* renderer, int screenHeight, Color tint) = 0;
};

inline Color operator*(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

}  // namespace engine::ui
