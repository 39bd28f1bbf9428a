#pragma once
// Builder pieces shared by the board scenes: the background, the header, labels, buttons with an
// icon, the loading and no-connection notices, the click sound, a scrolling list whose rows are
// recycled.
#include <memory>
#include <string>

#include "leaderboards/RowRecycler.hpp"
#include "menus/MenuScreen.hpp"
#include "platform/engine/World.hpp"
#include "platform/engine/ui/Ui.hpp"

namespace leaderboards::widgets {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

inline const Color kBackground = Color::rgb(14, 22, 40);
inline const Color kBand = Color::rgb(24, 36, 62, 235);
inline const Color kRow = Color::rgb(34, 48, 80, 230);
inline const Color kYellow = Color::rgb(255, 210, 63);
inline const Color kGrey = Color::rgb(190, 198, 210);
inline const Color kBlue = Color::rgb(47, 128, 237);
inline const Color kGreen = Color::rgb(46, 170, 90);

// A picture of the resources, or none.
std::shared_ptr<engine::Sprite> sprite(const std::string& path);

// The canvas with the menu background; returns its root.
GameObject& screen(engine::World& world);
// The title band at the top with a title text.
engine::ui::Text& header(GameObject& root, const std::string& name, const std::string& title);
// A label on its box, shrinking to fit it.
engine::ui::Text& label(GameObject& parent, const std::string& name, const std::string& text, float size, Color color,
                        Vec2 anchor, Vec2 pos, Vec2 box,
                        engine::ui::TextAnchor align = engine::ui::TextAnchor::MiddleCenter, bool bold = false);
// A button with a caption "Text" (found by name for its label) and an optional icon on its left.
engine::ui::Button& button(GameObject& parent, const std::string& name, const std::string& caption, Color color,
                           Vec2 anchor, Vec2 pos, Vec2 box, const std::string& icon = {}, float fontSize = 38);
// flagAndText: entries with a flag and a name (the flag drawn left of the name); otherwise a
// picture alone, centred.
engine::ui::Dropdown& dropdown(GameObject& parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 box,
                               bool flagAndText = true);
// Full-screen notices, hidden.
GameObject& loadingPanel(GameObject& root);
GameObject& noConnectionPanel(GameObject& root);
// The click sound object.
GameObject& clickSound(engine::World& world);

// The object that runs a board screen: its set-up controller (waking the screen, playing the click
// sound) and the handlers of its buttons. readsStages puts the stage database reader beside them.
template <class Controller>
struct ScreenController {
    Controller& controller;
    EventHandler& events;
};
GameObject& controllerObject(engine::World& world, const std::string& name, bool readsStages);
template <class Controller>
ScreenController<Controller> screenController(engine::World& world, const std::string& name, bool readsStages) {
    GameObject& object = controllerObject(world, name, readsStages);
    auto& controller = menus::look::setUpController<Controller>(object, clickSound(world));
    return {controller, menus::look::buttonHandlers(object, *controller.buttonClickFX)};
}

// A list under a container: container > "svName" scroll view > "Content" with a RowRecycler.
// Returns the recycler (its object is the content).
RowRecycler& recycledList(GameObject& container, const std::string& name, GameObject& rowTemplate, float rowHeight);
// The line a list shows while it has no row (once loading has ended), in the player's language.
void emptyListNote(RowRecycler& rows, GameObject& container, GameObject& loading);

}  // namespace leaderboards::widgets
