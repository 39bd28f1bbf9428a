#pragma once
// Builders for screens: each creates a named object under parent with a RectTransform, the control
// and the child objects it draws with, and returns the control. Position it afterwards through
// rectTransform().place(...) / stretch(...).
#include <memory>
#include <string>

#include "platform/engine/World.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Canvas.hpp"
#include "platform/engine/ui/Dropdown.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/InputField.hpp"
#include "platform/engine/ui/RectTransform.hpp"
#include "platform/engine/ui/ScrollView.hpp"
#include "platform/engine/ui/Slider.hpp"
#include "platform/engine/ui/Text.hpp"

namespace engine::ui {

// A root object with a Canvas and a RectTransform spanning the screen.
Canvas& createCanvas(World& world, const std::string& name, int sortingOrder = 0);
// An empty UI object (a container): a RectTransform stretched over the parent.
RectTransform& createRect(GameObject& parent, const std::string& name);
Image& createImage(GameObject& parent, const std::string& name, Color color = Color::white(),
                   std::shared_ptr<Sprite> sprite = nullptr);
// Stretched over the parent.
Panel& createPanel(GameObject& parent, const std::string& name, Color color = Color::rgb(0, 0, 0, 160));
Text& createText(GameObject& parent, const std::string& name, const std::string& text, float fontSize = 40,
                 Color color = Color::black());
// An image with a Button and a child "Text" label, which fits the button (wrapped between words and
// shrunk to fit, down to 40% of its size).
Button& createButton(GameObject& parent, const std::string& name, const std::string& label,
                     Color color = Color::white(), float fontSize = 40);
// An image with a Dropdown, a child "Label" caption (shrunk to fit) and a child "Image" caption picture.
Dropdown& createDropdown(GameObject& parent, const std::string& name, float fontSize = 40);
// A background image with a Slider, a child "Fill Area/Fill" image and a "Handle Slide Area/Handle".
Slider& createSlider(GameObject& parent, const std::string& name);
// An image with an InputField, a child "Placeholder" text and a child "Text" text.
InputField& createInputField(GameObject& parent, const std::string& name, const std::string& placeholder = {},
                             float fontSize = 40);
// An image (the clipped viewport) with a ScrollView and a child "Content" with a VerticalLayout.
ScrollView& createScrollView(GameObject& parent, const std::string& name, Color color = Color::clear());

inline Canvas& createCanvas(World& world, const char* name, int sortingOrder = 0) {
    return createCanvas(world, std::string(name), sortingOrder);
}

}  // namespace engine::ui
