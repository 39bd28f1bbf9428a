#pragma once
// The board scenes, built in code and registered by name.
#include "platform/engine/World.hpp"

namespace leaderboards {

inline constexpr const char* kLeaderBoardTimeScene = "LeaderBoardTime";
inline constexpr const char* kLeaderBoardDistanceScene = "LeaderBoardDistance";
inline constexpr const char* kLeaderBoardScene = "LeaderBoard";
inline constexpr const char* kWorldChampionshipScene = "WorldChampionship";
inline constexpr const char* kReplayScene = "Replay";

void buildLeaderBoardTimeScene(engine::World& world);
void buildLeaderBoardDistanceScene(engine::World& world);
void buildLeaderBoardScene(engine::World& world);
void buildWorldChampionshipScene(engine::World& world);
void buildReplayScene(engine::World& world);

// Registers the five scenes.
void registerScenes();

}  // namespace leaderboards
