#pragma once
// Screens that the main menu's buttons open before their own screens are built: each shows its
// name, says that it is coming, and has a button back to the main menu. A real screen registered
// later under the same name replaces its placeholder.
#include <string>
#include <vector>

namespace menus {

struct PlaceholderScreen {
    const char* scene;
    const char* title;
};
// "LeaderBoard", "LeaderBoardTime", "LeaderBoardDistance",
// "WorldChampionship", "Replay".
const std::vector<PlaceholderScreen>& placeholderScreens();

// Registers a placeholder for each of those scenes.
void registerPlaceholderScenes();

}  // namespace menus
