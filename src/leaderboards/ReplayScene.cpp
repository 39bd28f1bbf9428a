// The replay picker: "Replay".
#include "foundation/Multilanguage.hpp"
#include "foundation/dbManager.hpp"
#include "leaderboards/BoardWidgets.hpp"
#include "menus/EventHandler.hpp"
#include "leaderboards/LeaderBoardScenes.hpp"
#include "leaderboards/ReplayController.hpp"

namespace leaderboards {

using namespace widgets;
namespace ui = engine::ui;

// Builds the replay screen and connects its widgets to the ReplayController, which later fills the
// list by copying the button template into the scroll view. The template's children are created in
// the order in which the controller reads them: title, towns, lock. The menu button goes through
// the EventHandler.
void buildReplayScene(engine::World& world) {
    GameObject& root = screen(world);
    auto [c, events] = screenController<ReplayController>(world, "ReplayController", true);
    engine::Ref<EventHandler> nav(&events);

    header(root, "txtTitle", Multilanguage::Replay());
    c.ddLevel = &dropdown(root, "ddLevel", {0.5f, 1}, {0, -185}, {800, 110});

    // A stage button: 0 its title, 1 the towns, 2 the lock (clear until the stage is locked).
    GameObject& tpl = world.createTemplate("btnReplay");
    // getReplayItemForStage finds the old buttons by this tag; with another one they would pile up
    // at each level change.
    tpl.tag = "Items";
    auto& bg = tpl.addComponent<ui::Image>();
    bg.sprite = sprite("Sprites/Button");
    bg.color = kBlue;
    ui::rectTransformOf(bg).sizeDelta = {900, 150};
    auto& b = tpl.addComponent<ui::Button>();
    b.targetGraphic = &bg;
    label(tpl, "txtStage", "", 40, Color::white(), {0, 0.5f}, {40, 0}, {300, 120}, ui::TextAnchor::MiddleLeft, true);
    label(tpl, "txtTowns", "", 32, Color::white(), {0, 0.5f}, {330, 0}, {440, 130}, ui::TextAnchor::MiddleLeft);
    // Starts fully transparent. The controller turns it white for a locked stage, which makes the
    // sprite visible in its own colours.
    auto& lock = ui::createImage(tpl, "imgLock", Color::clear(), sprite("Sprites/Lock"));
    lock.preserveAspect = true;
    // Keeps the picture from catching presses meant for the button below it.
    lock.raycastTarget = false;
    lock.rectTransform().place({1, 0.5f}, {-40, 0}, {100, 100});
    c.btnReplay = &tpl;

    auto& list = ui::createScrollView(root, "svStages", Color::rgb(0, 0, 0, 60));
    list.rectTransform().place({0.5f, 0}, {0, 200}, {960, 1380});
    auto* layout = list.content->gameObject().getComponent<ui::VerticalLayout>();
    layout->spacing = 16;
    layout->paddingTop = 16;
    layout->paddingLeft = layout->paddingRight = 30;
    // The copies become children of the scroll content, where the vertical layout stacks them.
    c.canvas = &list.content->gameObject();

    auto& menu = button(root, "btnMainMenu", "", kBlue, {0.5f, 0}, {0, 40}, {500, 120}, "Sprites/IconHome", 34);
    // The button is made with an empty caption; the controller writes the translated one in awake.
    c.txtMainMenu = menu.gameObject().findChild("Text")->getComponent<ui::Text>();
    menu.onClick.addListener([nav] { if (nav) nav->LoadMainMenu(); });
    c.noConnection = &noConnectionPanel(root);
}

}  // namespace leaderboards
