#pragma once
// Everything a screen builder needs from the UI. A screen is built like this:
//
//   using namespace engine::ui;
//   auto& canvas = createCanvas(world, "Canvas");             // 1080 x 1920 reference, scaled to fit
//   GameObject& root = canvas.gameObject();
//   createPanel(root, "Background", Color::rgb(20, 30, 60));  // stretched over the canvas
//   auto& title = createText(root, "txtTitle", "KLOV", 72, Color::white());
//   title.rectTransform().stretchWidth(1, -80, 120);           // top edge, 80 down, 120 high
//   auto& play = createButton(root, "btnPlay", "PLAY");
//   play.rectTransform().place({0.5f, 0}, {0, 300}, {500, 140});  // bottom centre, 300 up
//   play.onClick.addListener([] { engine::Engine::current().loadScene("Presentation"); });
//   auto& dd = createDropdown(root, "ddDifficulty");
//   dd.addOptions({OptionData{"", engine::Resources::loadSprite("Sprites/novice")}});
//   dd.onValueChanged.addListener([](int v) { /* ... */ });
//   auto& loading = createPanel(root, "pnlLoading");
//   loading.gameObject().setActive(false);                     // panels are shown and hidden
//
// Coordinates are reference pixels with the origin at the bottom left and y up; screenRect() gives
// screen pixels. raycastAll(point) lists the controls under a screen point, topmost first.
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Canvas.hpp"
#include "platform/engine/ui/Dropdown.hpp"
#include "platform/engine/ui/Event.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/InputField.hpp"
#include "platform/engine/ui/RectTransform.hpp"
#include "platform/engine/ui/ScrollView.hpp"
#include "platform/engine/ui/Slider.hpp"
#include "platform/engine/ui/Text.hpp"
#include "platform/engine/ui/UISystem.hpp"
#include "platform/engine/ui/Widgets.hpp"
