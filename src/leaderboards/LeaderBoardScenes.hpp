#pragma once
// The board scenes, built in code and registered by name.
#include "foundation/Scenes.hpp"
#include "platform/engine/World.hpp"

namespace leaderboards {

using foundation::kLeaderBoardTimeScene;
using foundation::kLeaderBoardDistanceScene;
using foundation::kLeaderBoardScene;
using foundation::kWorldChampionshipScene;
using foundation::kReplayScene;

void buildLeaderBoardTimeScene(engine::World& world);
void buildLeaderBoardDistanceScene(engine::World& world);
void buildLeaderBoardScene(engine::World& world);
void buildWorldChampionshipScene(engine::World& world);
void buildReplayScene(engine::World& world);

// Registers the five scenes.
void registerScenes();

}  // namespace leaderboards
