/*
 * Builds ready-made UI objects, each with a RectTransform and the components it needs, and returns
 * the main component for the caller to place and fill. Composite controls put an image on the
 * object itself, add captions and moving parts as children, and hand pointers to these to the
 * control before it first updates. Sizes are starting values in reference pixels.
 */
#include "platform/engine/ui/Widgets.hpp"

namespace engine::ui {

namespace {
GameObject& child(GameObject& parent, const std::string& name) {
    GameObject& o = parent.world().createObject(name, &parent);
    o.layer = 5;  // the UI layer
    o.addComponent<RectTransform>();
    return o;
}
}  // namespace

// Made without a parent, since canvasesInDrawOrder() takes root objects only.
Canvas& createCanvas(World& world, const std::string& name, int sortingOrder) {
    GameObject& o = world.createObject(name);
    o.layer = 5;
    auto& c = o.addComponent<Canvas>();
    c.sortingOrder = sortingOrder;
    o.addComponent<RectTransform>().stretch();
    return c;
}

// No graphic is added, so the rectangle itself draws nothing and catches no touches; it serves to
// hold others.
RectTransform& createRect(GameObject& parent, const std::string& name) {
    return child(parent, name).getComponent<RectTransform>()->stretch();
}

Image& createImage(GameObject& parent, const std::string& name, Color color, std::shared_ptr<Sprite> sprite) {
    GameObject& o = child(parent, name);
    auto& img = o.addComponent<Image>();
    img.color = color;
    img.sprite = std::move(sprite);
    return img;
}

Panel& createPanel(GameObject& parent, const std::string& name, Color color) {
    GameObject& o = child(parent, name);
    o.getComponent<RectTransform>()->stretch();
    auto& p = o.addComponent<Panel>();
    p.color = color;
    return p;
}

Text& createText(GameObject& parent, const std::string& name, const std::string& text, float fontSize, Color color) {
    GameObject& o = child(parent, name);
    // The height follows the font: size 40 gives a box 64 high. The text does not wrap or shrink
    // unless the caller turns that on.
    o.getComponent<RectTransform>()->sizeDelta = {600, fontSize * 1.6f};
    auto& t = o.addComponent<Text>();
    t.text = text;
    t.fontSize = fontSize;
    t.color = color;
    return t;
}

Button& createButton(GameObject& parent, const std::string& name, const std::string& label, Color color, float fontSize) {
    GameObject& o = child(parent, name);
    o.getComponent<RectTransform>()->sizeDelta = {400, 120};
    auto& img = o.addComponent<Image>();
    img.color = color;
    auto& b = o.addComponent<Button>();
    b.targetGraphic = &img;
    auto& t = createText(o, "Text", label, fontSize);
    t.rectTransform().stretch(10, 0, 10, 0);
    // A button's label fits the button: on more lines between words, or smaller.
    t.wrap = true;
    // Must follow createText(), which sets the font size the lower limit is taken from: 40 gives
    // 40 * 0.4 = 16, and 30 gives 12, raised to 14. A later change of fontSize does not move the
    // limit.
    t.fitBox();
    return b;
}

Dropdown& createDropdown(GameObject& parent, const std::string& name, float fontSize) {
    GameObject& o = child(parent, name);
    o.getComponent<RectTransform>()->sizeDelta = {600, 120};
    auto& img = o.addComponent<Image>();
    auto& d = o.addComponent<Dropdown>();
    d.targetGraphic = &img;
    auto& label = createText(o, "Label", "", fontSize);
    label.rectTransform().stretch(20, 0, 70, 0);
    label.alignment = TextAnchor::MiddleLeft;
    label.fitBox();
    auto& pic = createImage(o, "Image");
    pic.rectTransform().stretch(20, 10, 70, 10);
    pic.preserveAspect = true;
    pic.raycastTarget = false;
    // Overlaps the label and stays undrawn until enabled.
    pic.setEnabled(false);
    auto& arrow = createText(o, "Arrow", "\xE2\x96\xBC", fontSize * 0.8f);  // a down-pointing triangle
    // Centred 35 from the right edge and 50 wide, the arrow spans 10 to 60, within the 70 that
    // label and picture leave free.
    arrow.rectTransform().place({1, 0.5f}, {-35, 0}, {50, 50});
    arrow.rectTransform().pivot = {0.5f, 0.5f};
    d.captionText = &label;
    d.captionImage = &pic;
    return d;
}

Slider& createSlider(GameObject& parent, const std::string& name) {
    GameObject& o = child(parent, name);
    o.getComponent<RectTransform>()->sizeDelta = {600, 60};
    auto& bg = o.addComponent<Image>();
    bg.color = Color::rgb(90, 90, 90);
    auto& s = o.addComponent<Slider>();
    auto& area = createRect(o, "Fill Area");
    auto& fill = createImage(area.gameObject(), "Fill", Color::rgb(60, 140, 230));
    // Touches on the fill go to the bar behind it, which is on the slider's own object.
    fill.raycastTarget = false;
    auto& handleArea = createRect(o, "Handle Slide Area");
    auto& handle = createImage(handleArea.gameObject(), "Handle", Color::white());
    handle.rectTransform().sizeDelta = {50, 20};
    s.targetGraphic = &handle;
    s.fillRect = &fill.rectTransform();
    s.handleRect = &handle.rectTransform();
    // Comes after both rectangles are set, so that they show the starting value 0 before the first
    // drag.
    s.updateVisuals();
    return s;
}

InputField& createInputField(GameObject& parent, const std::string& name, const std::string& placeholder, float fontSize) {
    GameObject& o = child(parent, name);
    o.getComponent<RectTransform>()->sizeDelta = {700, 120};
    auto& img = o.addComponent<Image>();
    auto& f = o.addComponent<InputField>();
    f.targetGraphic = &img;
    auto& ph = createText(o, "Placeholder", placeholder, fontSize, Color::rgb(128, 128, 128));
    ph.rectTransform().stretch(20, 0, 20, 0);
    ph.alignment = TextAnchor::MiddleLeft;
    auto& t = createText(o, "Text", "", fontSize);
    t.rectTransform().stretch(20, 0, 20, 0);
    t.alignment = TextAnchor::MiddleLeft;
    f.placeholder = &ph;
    f.textComponent = &t;
    // Placeholder and text share one rectangle; this call has to wait until the field knows both.
    f.updateLabel();
    return f;
}

ScrollView& createScrollView(GameObject& parent, const std::string& name, Color color) {
    GameObject& o = child(parent, name);
    o.getComponent<RectTransform>()->sizeDelta = {800, 1000};
    auto& img = o.addComponent<Image>();  // catches the drags; clear unless a colour is asked for
    img.color = color;
    auto& sv = o.addComponent<ScrollView>();
    GameObject& content = child(o, "Content");
    // Rows belong directly under this object: visit() skips rows out of sight only when their
    // parent has a VerticalLayout.
    content.addComponent<VerticalLayout>();
    sv.content = content.getComponent<RectTransform>();
    sv.layout();
    return sv;
}

}  // namespace engine::ui
