#pragma once
// The main menu "MainMenu": driver and tokens at the top, championship positions, the difficulty
// picker, the car carousel, the progress and the car's bars, the play and replay buttons, and a row
// of buttons into the other screens, on a 1080 × 1920 canvas.
#include "foundation/Scenes.hpp"
#include <functional>

#include "platform/engine/World.hpp"
#include "platform/engine/ui/Button.hpp"

namespace menus {

using foundation::kMainMenuScene;

void buildMainMenuScene(engine::World& world);

// The friends panel lives in the main menu but belongs to the friends code: the app plugs its
// builder in here. It receives the menu's canvas and the button that opens the panel (its click
// handler is the panel's opener; the menu clicks it when an invite link asked for the panel).
using FriendsPanelBuilder = std::function<void(engine::GameObject& canvas, engine::ui::Button& btnOpenFriends)>;
void setFriendsPanelBuilder(FriendsPanelBuilder builder);

// The highest level this build contains (the digits the menu's txtMaxLevelLocally holds).
inline constexpr int kMaxLevelLocally = 10;

}  // namespace menus
