#include "app/SceneRegistry.hpp"

#include "app/UiDemoScene.hpp"
#include "platform/engine/Engine.hpp"

namespace app {

namespace {
// Shown until the login screen exists: an empty scene to start in.
void buildBootScene(engine::World& world) { world.createObject("Boot"); }
}  // namespace

void registerAllScenes() {
    engine::Scenes::registerScene("Boot", buildBootScene);
    engine::Scenes::registerScene("UiDemo", buildUiDemoScene);
}

const char* startSceneName() { return "Boot"; }

}  // namespace app
