#pragma once
// The parts of a menu screen that are the menus' own objects: the music kept across scenes, the
// button handlers, the way back to the main menu and the coin and refill animation. The shared look
// (labels, buttons, panels) is the widget kit's.
#include <string>
#include <vector>

#include "platform/engine/World.hpp"
#include "platform/engine/ui/Ui.hpp"
#include "widgets/MenuWidgets.hpp"

class AdsController;
class EventHandler;

namespace menus::look {

// What a menu screen starts with: the music kept across scenes, the click sound, and the canvas
// with the background and the top band.
struct Screen {
    engine::GameObject& root;   // the canvas object
    engine::GameObject& click;  // "buttonClickFX"
};
Screen screen(engine::World& world);
// The handlers of a screen's buttons, on `where`, playing `click`.
EventHandler& buttonHandlers(engine::GameObject& where, engine::GameObject& click);
// The button back to the main menu (top left of the top band, its label following the language).
engine::ui::Button& mainMenuButton(engine::GameObject& root, EventHandler& events, std::vector<LocalisedLabel>& labels);

// The coin and refill animation of a screen: the controller on an object of root placed at `at`
// (where won coins and refill icons appear), with its templates (coin, gasoline can, wrench, turbo
// pack) and sounds. The screen then points it at its labels, bars and end points.
AdsController& adsController(engine::World& world, engine::GameObject& root, const Box& at);

// The background music object of a menu screen (tag "music", kept across scenes by MusicKeeper).
engine::GameObject& music(engine::World& world);

}  // namespace menus::look
