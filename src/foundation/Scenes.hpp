#pragma once
// The game's screens by name, and the one way game code moves between them. A screen is loaded by
// its constant, never by a string written at the call, through the service context's screens (the
// running engine):
//
//   foundation::loadScene(services(), foundation::kMainMenuScene);
//   if (foundation::sceneShown(services(), foundation::kLoginScene)) ...
//
// The load happens at the end of the frame, as the engine does it; with no engine running on the
// context (a test that drives a controller alone, or after the engine has ended) a load does
// nothing and no scene is shown.
#include <string>

namespace core {
struct Services;
}  // namespace core

namespace foundation {

struct SceneName {
    const char* name;
    operator std::string() const { return name; }
};

inline constexpr SceneName kLoginScene{"Login"};
inline constexpr SceneName kLandingScene{"Landing"};
inline constexpr SceneName kStartScene{"Start"};
inline constexpr SceneName kMainMenuScene{"MainMenu"};
inline constexpr SceneName kPresentationScene{"Presentation"};
inline constexpr SceneName kOptionsScene{"Options"};
inline constexpr SceneName kCarShopScene{"CarShop"};
inline constexpr SceneName kMarketScene{"Market"};
inline constexpr SceneName kGroundZeroScene{"GroundZero"};
inline constexpr SceneName kLeaderBoardScene{"LeaderBoard"};
inline constexpr SceneName kLeaderBoardTimeScene{"LeaderBoardTime"};
inline constexpr SceneName kLeaderBoardDistanceScene{"LeaderBoardDistance"};
inline constexpr SceneName kWorldChampionshipScene{"WorldChampionship"};
inline constexpr SceneName kReplayScene{"Replay"};

// Asks for that scene at the end of this frame (the first request of a frame wins).
void loadScene(const core::Services& services, SceneName scene);
// The scene on screen is this one.
bool sceneShown(const core::Services& services, SceneName scene);
// An engine runs on the context: scenes are shown and loaded.
bool screensRunning(const core::Services& services);
// An engine runs on the context and knows how to build that scene.
bool canLoadScene(const core::Services& services, SceneName scene);

// The screen's size in pixels; whenNone (the reference canvas by default) with no engine running.
int screenWidth(const core::Services& services, int whenNone = 1080);
int screenHeight(const core::Services& services, int whenNone = 1920);

}  // namespace foundation
