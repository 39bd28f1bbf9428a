#pragma once
// The friends panel of the main menu, built by the friends code into the menu's canvas.
#include "platform/engine/World.hpp"
#include "platform/engine/ui/Button.hpp"

namespace accounts {

// Builds the hidden friends panel with its FriendsController under canvas; btnOpenFriends opens it.
void buildFriendsPanel(engine::GameObject& canvas, engine::ui::Button& btnOpenFriends);

}  // namespace accounts
