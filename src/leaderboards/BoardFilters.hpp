#pragma once
// What the board screens share: the entries of their filter dropdowns, the area of a query, the
// colours of the own row, the click sound and the replay of a stage.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Dropdown.hpp"

namespace leaderboards {

// Entry 0 the "select level" text, then the ten levels with their flags. The detailed boards spell
// the fifth level "5) ARAB MAGHEREB UNION", the overview and the replay picker "5) ARAB MAGHREB UNION".
enum class LevelSpelling { Boards, Overview };
std::vector<engine::ui::OptionData> levelOptions(LevelSpelling spelling);
// Entry 0 the "select difficulty" text, then the five difficulty pictures without text.
std::vector<engine::ui::OptionData> difficultyOptions();
// Entry 0 "WORLD" with the world flag, then the 249 countries in list order with their flags.
std::vector<engine::ui::OptionData> areaOptions();
// The code of area entry i: the country's ISO code, or "-1" for "WORLD" (and any entry that does
// not exist).
std::string areaCodeOfEntry(int entry);
// The area key of a query: "WW" for "-1", otherwise the code.
std::string areaKey(const std::string& countryCode);

// The player's own row on a board: its background and its texts.
inline const engine::Color kOwnRow = engine::Color::rgb(46, 207, 54, 255);
inline const engine::Color kOwnText = engine::Color::rgb(0, 255, 0, 255);

// The click sound of a screen: plays only while sound effects are on.
void playClick(const engine::ObjectRef& buttonClickFX);

// Replays a stage: the game state takes the level and stage as a replay, the stage and its background
// load, then the presentation screen. `failed` runs, while owner lives, when the stage cannot load.
void replayStage(engine::Component& owner, int level, int stage, std::function<void()> failed);

}  // namespace leaderboards

namespace leaderboards {
// The friends-only toggle's look: "ON" with its green, "OFF" with pure red.
void showFriendsOnlyState(engine::GameObject* button, bool on);
}  // namespace leaderboards
