#pragma once
// A picture (or a plain coloured rectangle when it has no sprite) filling its rectangle.
#include <memory>

#include "platform/engine/Texture.hpp"
#include "platform/engine/ui/Graphic.hpp"

namespace engine::ui {

class Image : public Cloneable<Image, Graphic> {
public:
    std::shared_ptr<Sprite> sprite;
    bool preserveAspect = false;  // fit the picture inside the rectangle, centred

    // The rectangle the picture actually covers (after preserveAspect).
    Rect drawnRect() const;
    void draw(SDL_Renderer* renderer, int screenHeight, Color tint) override;
};

// A panel: an image that holds other controls; shown and hidden with gameObject().setActive().
class Panel : public Cloneable<Panel, Image> {};

}  // namespace engine::ui
