#pragma once
// The look the menu screens share: colours, the background, labels, buttons, notice panels, the
// click and music objects. Screen builders place what these return with their own layout tables.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/World.hpp"
#include "platform/engine/ui/Ui.hpp"

namespace menus::look {

inline constexpr engine::Color kBackground = engine::Color::rgb(16, 24, 44);
inline constexpr engine::Color kBand = engine::Color::rgb(28, 40, 70);
inline constexpr engine::Color kCard = engine::Color::rgb(36, 52, 90);
inline constexpr engine::Color kAccent = engine::Color::rgb(255, 196, 0);
inline constexpr engine::Color kGo = engine::Color::rgb(46, 204, 113);
inline constexpr engine::Color kBlue = engine::Color::rgb(47, 128, 237);
inline constexpr engine::Color kRed = engine::Color::rgb(230, 57, 70);
inline constexpr engine::Color kText = engine::Color::white();
inline constexpr engine::Color kMuted = engine::Color::rgb(170, 184, 210);
inline constexpr engine::Color kDim = engine::Color::rgb(0, 0, 0, 190);

// The anchor points of a parent rectangle that the layout tables use (x and y from 0 to 1, y up).
namespace anchors {
inline constexpr engine::Vec2 kTop{0.5f, 1};
inline constexpr engine::Vec2 kTopLeft{0, 1};
inline constexpr engine::Vec2 kTopRight{1, 1};
inline constexpr engine::Vec2 kBottom{0.5f, 0};
inline constexpr engine::Vec2 kMid{0.5f, 0.5f};
}  // namespace anchors

// A label whose text follows the language: its getter of Multilanguage gives the text.
struct LocalisedLabel {
    engine::Ref<engine::ui::Text> text;
    const std::string& (*getter)();
};
// Sets every label from its getter, in the current language.
void relabel(const std::vector<LocalisedLabel>& labels);
// The label of a button (its first text), renamed; nullptr when it has none.
engine::ui::Text* buttonLabel(engine::ui::Button& button, const std::string& name);
// A button's normal, highlighted and pressed colours (its other colour settings stay).
void paint(engine::ui::Button& button, engine::Color color);

// A box in reference pixels: anchor point of the parent, offset of the box's centre from it, size.
struct Box {
    engine::Vec2 anchor;
    engine::Vec2 position;
    engine::Vec2 size;
};
// Puts a rectangle on its box (pivot at the centre, so anchoredPosition is the centre's offset).
engine::ui::RectTransform& place(engine::ui::RectTransform& rect, const Box& box);

engine::ui::Canvas& canvas(engine::World& world, const std::string& name = "Canvas", int sortingOrder = 0);
// The screen's background (the clear colour of the screen's camera) with a darker top band.
void background(engine::GameObject& root, float bandHeight = 170);
// A label on its box, shrinking to fit it (a longer translation, a long name or number).
engine::ui::Text& label(engine::GameObject& parent, const std::string& name, const std::string& text, const Box& box,
                        float size = 44, engine::Color color = kText, bool bold = false,
                        engine::ui::TextAnchor align = engine::ui::TextAnchor::MiddleCenter);
engine::ui::Image& picture(engine::GameObject& parent, const std::string& name, const std::string& sprite, const Box& box,
                           engine::Color color = engine::Color::white());
engine::ui::Button& button(engine::GameObject& parent, const std::string& name, const std::string& text, const Box& box,
                           engine::Color color = kBlue, float size = 44);
// A full-screen dimmed panel with a centred card holding a message (child "Card/txtMessage", wrapped
// and shrunk to fit the card); hidden.
engine::ui::Panel& notice(engine::GameObject& parent, const std::string& name, const std::string& message,
                          engine::Color cardColor = kCard);
// The card of a notice panel.
engine::GameObject& noticeCard(engine::ui::Panel& notice);


// A screen's set-up controller on `where`: it wires the screen when it wakes and plays `click`.
template <class Controller>
Controller& setUpController(engine::GameObject& where, engine::GameObject& click) {
    auto& controller = where.addComponent<Controller>();
    controller.doAwake = true;
    controller.buttonClickFX = &click;
    return controller;
}

// Points a coin and refill animation at a screen's token label and its three bars: the labels the
// refills count up, the bar segments they fill and the labels their icons fly to.
template <class Ads, class Hud>
void followBars(Ads& ads, const Hud& screen) {
    ads.txtToken = screen.txtToken;
    ads.txtGasoline = screen.txtGasoline;
    ads.txtHealth = screen.txtHealth;
    ads.txtTurbo = screen.txtTurbo;
    ads.gasolineEnd = &screen.txtGasoline->gameObject();
    ads.healthEnd = &screen.txtHealth->gameObject();
    ads.turboEnd = &screen.txtTurbo->gameObject();
    ads.Gas = screen.Gas;
    ads.Health = screen.HealthCar;
    ads.Turbo = screen.Turbo;
}

// A copy of a screen's set-up controller for another object (a button's own instance): the same
// references, without the set-up role and the labels, which only the set-up instance sets.
template <class Controller>
Controller& servingCopy(engine::GameObject& where, const Controller& setUp) {
    auto& own = where.addComponent<Controller>(setUp);
    own.doAwake = false;
    own.labels.clear();
    return own;
}

// The token counter of a screen's top band (top right, "txtToken", beside a coin).
engine::ui::Text& tokenCounter(engine::GameObject& root);


// An audio source object playing a sound of the resources folder ("Sounds/ButtonClick").
engine::GameObject& sound(engine::World& world, const std::string& name, const std::string& clip);

}  // namespace menus::look
