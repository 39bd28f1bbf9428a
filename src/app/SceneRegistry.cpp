#include "app/SceneRegistry.hpp"

#include "accounts/LoginScene.hpp"
#include "app/MainMenuPlaceholder.hpp"
#include "app/UiDemoScene.hpp"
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
    engine::Scenes::registerScene(accounts::kLoginScene, accounts::buildLoginScene);
    if (!engine::Scenes::exists("MainMenu")) engine::Scenes::registerScene("MainMenu", buildMainMenuPlaceholderScene);
}

const char* startSceneName() { return accounts::kLoginScene; }

}  // namespace app
