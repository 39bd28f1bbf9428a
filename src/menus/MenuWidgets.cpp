/*
 * Builds the widgets that the menu screens share and gives them one look. A scene builder can call
 * screen() for the music, the click sound, the canvas and the background, then hang labels,
 * pictures and buttons on the returned root; place() sets their boxes. Texts that follow the
 * language are collected as LocalisedLabel entries, which relabel() fills again from their
 * getters. Button presses go to an EventHandler that buttonHandlers() has tied to the click sound.
 */
#include "menus/MenuWidgets.hpp"

#include "foundation/Multilanguage.hpp"
#include "foundation/clsOptions.hpp"
#include "menus/AdsController.hpp"
#include "menus/EventHandler.hpp"
#include "menus/MusicKeeper.hpp"
#include "platform/engine/Audio.hpp"
#include "platform/engine/Camera.hpp"
#include "platform/engine/Texture.hpp"

namespace menus::look {

using namespace engine;
namespace ui = engine::ui;

// Both anchors meet in one point, so sizeDelta is the real size and the position is the box's
// centre measured from that point, y upwards. The main-menu button, anchored top left at (190,
// -85) with size 320 × 100, covers x 30 to 350 and lies 35 to 135 below the top edge.
ui::RectTransform& place(ui::RectTransform& rect, const Box& box) {
    rect.anchorMin = rect.anchorMax = box.anchor;
    rect.pivot = {0.5f, 0.5f};
    rect.anchoredPosition = box.position;
    rect.sizeDelta = box.size;
    return rect;
}

void relabel(const std::vector<LocalisedLabel>& labels) {
    for (const auto& l : labels)
        if (l.text && l.getter) l.text->text = l.getter();
}

// Gives nullptr for a button that has no text under it, so callers test the result before using
// it.
ui::Text* buttonLabel(ui::Button& button, const std::string& name) {
    auto* t = button.gameObject().getComponentInChildren<ui::Text>(true);
    if (t) t->gameObject().name = name;
    return t;
}

// The three states share one colour, so a touch does not change the tint; the other entries of
// colors keep their values.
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
    // Comes last, when the box and the weight that decide the text's extent are set.
    t.fitBox();
    return t;
}

ui::Image& picture(GameObject& parent, const std::string& name, const std::string& sprite, const Box& box, Color color) {
    // An empty sprite name gives an image without a picture, for callers that set the sprite
    // later, as the flags of the options screen do.
    auto& img = ui::createImage(parent, name, color, sprite.empty() ? nullptr : Resources::loadSprite(sprite));
    place(img.rectTransform(), box);
    img.preserveAspect = true;
    img.raycastTarget = false;
    return img;
}

ui::Button& button(GameObject& parent, const std::string& name, const std::string& text, const Box& box, Color color,
                   float size) {
    auto& b = ui::createButton(parent, name, text, color, size);
    place(b.rectTransform(), box);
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
    // Built complete but hidden; whoever needs the notice switches the panel's object on.
    panel.gameObject().setActive(false);
    return panel;
}

// Only for a panel made by notice(): the child is found by its name "Card" and dereferenced
// without a test.
GameObject& noticeCard(ui::Panel& notice) { return *notice.gameObject().findChild("Card"); }

Screen screen(World& world) {
    music(world);
    GameObject& click = sound(world, "buttonClickFX", "Sounds/ButtonClick");
    GameObject& root = canvas(world).gameObject();
    background(root);
    return {root, click};
}

EventHandler& buttonHandlers(GameObject& where, GameObject& click) {
    auto& events = where.addComponent<EventHandler>();
    events.buttonClickFX = &click;
    return events;
}

ui::Button& mainMenuButton(GameObject& root, EventHandler& events, std::vector<LocalisedLabel>& labels) {
    auto& back = button(root, "btnMainMenu", Multilanguage::MainMenu(), {{0, 1}, {190, -85}, {320, 100}}, kBlue, 32);
    if (auto* t = buttonLabel(back, "txtMainMenu")) {
        t->wrap = true;
        labels.push_back({t, &Multilanguage::MainMenu});
    }
    // The listener keeps a Ref and asks it at each press, so a press after the handler has gone
    // does nothing.
    back.onClick.addListener([ev = Ref<EventHandler>(&events)] {
        if (auto* e = ev.get()) e->LoadMainMenu();
    });
    return back;
}

// The coin covers 302 to 218 from the right edge and the text 210 to 30, which leaves 8 between
// them. The text starts empty; the caller fills in the balance.
ui::Text& tokenCounter(GameObject& root) {
    picture(root, "imgToken", "Sprites/Coin", {{1, 1}, {-260, -85}, {84, 84}});
    return label(root, "txtToken", "", {{1, 1}, {-120, -85}, {180, 80}}, 60, kAccent, true, ui::TextAnchor::MiddleLeft);
}

AdsController& adsController(World& world, GameObject& root, const Box& at) {
    auto& anchor = ui::createRect(root, "AdsController");
    place(anchor, at);
    auto& ads = anchor.gameObject().addComponent<AdsController>();
    ads.canvas = &root;
    // Each reward icon is a template, not a placed widget, with the same 84 × 84 size as the coin
    // of tokenCounter().
    auto icon = [&](const std::string& name, const std::string& sprite) {
        GameObject& t = world.createTemplate(name);
        auto& rt = t.addComponent<ui::RectTransform>();
        rt.sizeDelta = {84, 84};
        auto& img = t.addComponent<ui::Image>();
        img.sprite = Resources::loadSprite(sprite);
        img.preserveAspect = true;
        img.raycastTarget = false;
        return engine::ObjectRef(&t);
    };
    ads.tokenWinTemplate = icon("tokenWin", "Sprites/Coin");
    ads.tankReward = icon("tankReward", "Sprites/GasCan");
    ads.wrenchReward = icon("wrenchReward", "Sprites/Fix");
    ads.turboRewardPack = icon("turboRewardPack", "Sprites/Turbo");
    ads.TokenAudio = &sound(world, "TokenAudio", "Sounds/Token");
    ads.GasCanAudio = &sound(world, "GasCanAudio", "Sounds/GasCan");
    ads.AutoRepairAudio = &sound(world, "AutoRepairAudio", "Sounds/AutoRepair");
    ads.TurboAudio = &sound(world, "TurboAudio", "Sounds/TurboCollect");
    ads.MaxTurboAudio = &sound(world, "MaxTurboAudio", "Sounds/MaxTurbo");
    return ads;
}

GameObject& sound(World& world, const std::string& name, const std::string& clip) {
    GameObject& o = world.createObject(name);
    auto& src = o.addComponent<AudioSource>();
    src.clip = AudioClip::load(clip);
    return o;
}

GameObject& music(World& world) {
    GameObject& o = world.createObject("BackgroundMusic");
    // MusicKeeper counts the objects with this tag, its own included: 1 on the first screen, so
    // the object stays; 2 on a later one, so the new object goes. Without the tag a copy would not
    // count itself.
    o.tag = MusicKeeper::kTag;
    o.addComponent<MusicKeeper>();
    auto& src = o.addComponent<AudioSource>();
    src.clip = AudioClip::load("Music/Menu");
    src.setLoop(true);
    src.setVolume(0.6f);
    // Read once, while the screen is built. With music off the object and its source still exist,
    // so that the music can be started later.
    src.playOnAwake = clsOptions::MusicAudioOn;
    return o;
}

}  // namespace menus::look
