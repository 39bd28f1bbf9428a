/*
 * Builds the common pieces of a menu screen on top of the engine's UI factories and keeps no state
 * of its own. The label, picture and button builders follow one path: the factory creates the
 * object under the given parent, place() puts its rectangle on the box, and the reference goes
 * back to the caller for further changes. The notice panel is put together from the same parts and
 * handed over hidden, while the token counter simply combines a picture with a label.
 */
#include "widgets/MenuWidgets.hpp"

#include "platform/engine/Audio.hpp"
#include "platform/engine/Camera.hpp"
#include "platform/engine/Texture.hpp"

namespace menus::look {

using namespace engine;
namespace ui = engine::ui;

// Both anchors share one point, so sizeDelta is the box's real size whatever the parent measures;
// with separate anchors it would be added to the span between them. A box {{1, 1}, {-120, -85},
// {180, 80}} has its centre 120 left of and 85 below the parent's top right corner, and reaches
// from 210 to 30 left of the right edge.
ui::RectTransform& place(ui::RectTransform& rect, const Box& box) {
    rect.anchorMin = rect.anchorMax = box.anchor;
    rect.pivot = {0.5f, 0.5f};
    rect.anchoredPosition = box.position;
    rect.sizeDelta = box.size;
    return rect;
}

void relabel(const std::vector<LocalisedLabel>& labels) {
    // An entry without a text or a getter is passed over, so a table may hold labels that a screen
    // does not have.
    for (const auto& l : labels)
        if (l.text && l.getter) l.text->text = l.getter();
}

ui::Text* buttonLabel(ui::Button& button, const std::string& name) {
    auto* t = button.gameObject().getComponentInChildren<ui::Text>(true);
    if (t) t->gameObject().name = name;
    return t;
}

void paint(ui::Button& button, Color color) {
    button.colors.normal = color;
    button.colors.highlighted = color;
    button.colors.pressed = color;
}

ui::Canvas& canvas(World& world, const std::string& name, int sortingOrder) {
    return ui::createCanvas(world, name, sortingOrder);
}

void background(GameObject& root, float bandHeight) {
    // The camera's clear colour is the screen's background: no second full-screen fill.
    GameObject& cam = root.world().createObject("Main Camera");
    cam.tag = "MainCamera";
    cam.addComponent<Camera>().backgroundColor = kBackground;
    auto& band = ui::createImage(root, "TopBand", kBand);
    band.raycastTarget = false;
    band.rectTransform().stretchWidth(1, 0, bandHeight);
}

ui::Text& label(GameObject& parent, const std::string& name, const std::string& text, const Box& box, float size,
                Color color, bool bold, ui::TextAnchor align) {
    auto& t = ui::createText(parent, name, text, size, color);
    place(t.rectTransform(), box);
    t.bold = bold;
    t.alignment = align;
    t.fitBox();
    return t;
}

ui::Image& picture(GameObject& parent, const std::string& name, const std::string& sprite, const Box& box, Color color) {
    // With an empty sprite name nothing is loaded, and the image is a plain rectangle in its
    // colour.
    auto& img = ui::createImage(parent, name, color, sprite.empty() ? nullptr : Resources::loadSprite(sprite));
    place(img.rectTransform(), box);
    // The box is an upper limit here: a sprite of other proportions fills it in one direction
    // only.
    img.preserveAspect = true;
    img.raycastTarget = false;
    return img;
}

ui::Button& button(GameObject& parent, const std::string& name, const std::string& text, const Box& box, Color color,
                   float size) {
    auto& b = ui::createButton(parent, name, text, color, size);
    place(b.rectTransform(), box);
    // The colour argument goes to the button itself; its text gets kText whatever that colour is.
    if (auto* t = b.gameObject().getComponentInChildren<ui::Text>(true)) {
        t->color = kText;
        t->bold = true;
    }
    return b;
}

ui::Panel& notice(GameObject& parent, const std::string& name, const std::string& message, Color cardColor) {
    auto& panel = ui::createPanel(parent, name, kDim);
    auto& card = ui::createImage(panel.gameObject(), "Card", cardColor);
    place(card.rectTransform(), {{0.5f, 0.5f}, {0, 0}, {860, 560}});
    auto& text = ui::createText(card.gameObject(), "txtMessage", message, 52, kText);
    text.rectTransform().stretch(50, 170, 50, 50);
    text.wrap = true;
    text.bold = true;
    text.fitBox();
    panel.gameObject().setActive(false);
    return panel;
}

// Relies on the child name "Card" that notice() gives, so the panel must come from there: the
// result of the lookup is dereferenced directly.
GameObject& noticeCard(ui::Panel& notice) { return *notice.gameObject().findChild("Card"); }

ui::Text& tokenCounter(GameObject& root) {
    // The coin spans 302 to 218 from the right edge and the number 210 to 30, which leaves a gap
    // of 8. The offset of 85 is half of background()'s default band height of 170.
    picture(root, "imgToken", "Sprites/Coin", {{1, 1}, {-260, -85}, {84, 84}});
    return label(root, "txtToken", "", {{1, 1}, {-120, -85}, {180, 80}}, 60, kAccent, true, ui::TextAnchor::MiddleLeft);
}

GameObject& sound(World& world, const std::string& name, const std::string& clip) {
    GameObject& o = world.createObject(name);
    auto& src = o.addComponent<AudioSource>();
    src.clip = AudioClip::load(clip);
    return o;
}

}  // namespace menus::look
