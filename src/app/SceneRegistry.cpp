#include "app/SceneRegistry.hpp"

#include "app/UiDemoScene.hpp"
#include "leaderboards/LeaderBoardScenes.hpp"
#include "platform/engine/Engine.hpp"
#include "race/GroundZeroScene.hpp"

namespace app {

namespace {
// Shown until the login screen exists: an empty scene to start in.
void buildBootScene(engine::World& world) { world.createObject("Boot"); }
}  // namespace

void registerAllScenes() {
    engine::Scenes::registerScene("Boot", buildBootScene);
    engine::Scenes::registerScene("UiDemo", buildUiDemoScene);
    engine::Scenes::registerScene(race::kGroundZeroScene, race::buildGroundZeroScene);
    leaderboards::registerScenes();
}

const char* startSceneName() { return "Boot"; }

}  // namespace app
