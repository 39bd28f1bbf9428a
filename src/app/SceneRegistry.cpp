/*
 * Ties scene names to the functions that build them, so the engine can load a scene by its name.
 * Names and builders come from the game's own areas, and the leader boards register theirs through
 * a call of their own. The name handed out as the start is the login scene, not the empty boot
 * scene.
 */
#include "app/SceneRegistry.hpp"

#include "accounts/IntroScenes.hpp"
#include "accounts/LoginScene.hpp"
#include "app/UiDemoScene.hpp"
#include "accounts/FriendsPanel.hpp"
#include "leaderboards/LeaderBoardScenes.hpp"
#include "menus/MainMenuScene.hpp"
#include "menus/MarketScene.hpp"
#include "menus/OptionsScene.hpp"
#include "menus/PresentationScene.hpp"
#include "menus/ShopScene.hpp"
#include "platform/engine/Engine.hpp"
#include "race/GroundZeroScene.hpp"

namespace app {

namespace {
// Shown until the login screen exists: an empty scene to start in.
void buildBootScene(engine::World& world) { world.createObject(kBootScene); }
}  // namespace

void registerAllScenes() {
    engine::Scenes::registerScene(kBootScene, buildBootScene);
    engine::Scenes::registerScene("UiDemo", buildUiDemoScene);
    // The development race only puts this name into its settings as the start scene, so it relies
    // on this entry.
    engine::Scenes::registerScene(race::kGroundZeroScene, race::buildGroundZeroScene);
    engine::Scenes::registerScene(menus::kMainMenuScene, menus::buildMainMenuScene);
    engine::Scenes::registerScene(menus::kPresentationScene, menus::buildPresentationScene);
    engine::Scenes::registerScene(menus::kOptionsScene, menus::buildOptionsScene);
    engine::Scenes::registerScene(menus::kMarketScene, menus::buildMarketScene);
    engine::Scenes::registerScene(menus::kCarShopScene, menus::buildCarShopScene);
    engine::Scenes::registerScene(accounts::kLoginScene, accounts::buildLoginScene);
    engine::Scenes::registerScene(accounts::kLandingScene, accounts::buildLandingScene);
    engine::Scenes::registerScene(accounts::kStartScene, accounts::buildStartScene);
    leaderboards::registerScenes();
    // The menus receive the friends panel as a builder function, which accounts supplies.
    menus::setFriendsPanelBuilder(accounts::buildFriendsPanel);
}

const char* startSceneName() { return accounts::kLoginScene.name; }

}  // namespace app
