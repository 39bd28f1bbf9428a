#include "menus/PlaceholderScenes.hpp"

#include "foundation/Multilanguage.hpp"
#include "menus/EventHandler.hpp"
#include "menus/MenuScreen.hpp"
#include "platform/engine/Engine.hpp"

namespace menus {

namespace look = menus::look;
using look::Box;

const std::vector<PlaceholderScreen>& placeholderScreens() {
    // Made on the first call and shared afterwards, so the returned reference stays valid for the
    // whole run.
    static const std::vector<PlaceholderScreen> screens{
        {"LeaderBoard", "LEADERBOARDS"},
        {"LeaderBoardTime", "STAGE TIMES"}, {"LeaderBoardDistance", "DISTANCE"},
        {"WorldChampionship", "WORLD CHAMPIONSHIP"}, {"Replay", "REPLAY A STAGE"},
    };
    return screens;
}

namespace {

// The title and the notes are fixed English texts; only the button's text comes from
// Multilanguage, read when the scene is built.
void buildPlaceholder(engine::World& world, const std::string& title) {
    look::music(world);
    engine::GameObject& click = look::sound(world, "buttonClickFX", "Sounds/ButtonClick");
    auto& canvas = look::canvas(world);
    engine::GameObject& root = canvas.gameObject();
    look::background(root);
    look::label(root, "txtTitle", title, {{0.5f, 1}, {0, -85}, {1000, 100}}, 64, look::kText, true);
    look::label(root, "txtPlaceholder", "COMING SOON", {{0.5f, 0.5f}, {0, 120}, {1000, 120}}, 72, look::kAccent, true);
    look::label(root, "txtPlaceholderNote", "This screen arrives with a later update.", {{0.5f, 0.5f}, {0, 0}, {1000, 80}},
                40, look::kMuted);

    auto& events = look::buttonHandlers(world.createObject("EventHandler"), click);
    auto& back = look::button(root, "btnMainMenu", Multilanguage::MainMenu(), {{0.5f, 0}, {0, 260}, {600, 150}}, look::kBlue, 52);
    back.onClick.addListener([ref = engine::Ref<EventHandler>(&events)] {
        if (auto* e = ref.get()) e->LoadMainMenu();
    });
}

}  // namespace

void registerPlaceholderScenes() {
    for (const auto& screen : placeholderScreens()) {
        // The builder runs long after this loop, so it captures its own copy of the title.
        const std::string title = screen.title;
        engine::Scenes::registerScene(screen.scene, [title](engine::World& world) { buildPlaceholder(world, title); });
    }
}

}  // namespace menus
