#pragma once
// What the board screens share: the entries of their filter dropdowns, the area of a query, the
// click sound and the connection watchdog.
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

// The click sound of a screen: plays only while sound effects are on.
void playClick(const engine::ObjectRef& buttonClickFX);

// The connection watchdog of a screen, run every frame: with the network, the notice hides; without
// it, the notice shows and owner's "CheckConnectionToLogin" is called by name five seconds later.
void watchConnection(engine::Component& owner, const engine::ObjectRef& noConnection);

}  // namespace leaderboards

namespace leaderboards {
// The friends-only toggle's look: "ON" with its green, "OFF" with pure red.
void showFriendsOnlyState(engine::GameObject* button, bool on);
}  // namespace leaderboards
