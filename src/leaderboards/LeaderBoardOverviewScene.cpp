// The overview of one level's boards: "LeaderBoard".
#include "foundation/Multilanguage.hpp"
#include "foundation/dbManager.hpp"
#include "leaderboards/BoardWidgets.hpp"
#include "menus/EventHandler.hpp"
#include "leaderboards/LeaderBoardScenes.hpp"
#include "leaderboards/MainLeaderBoardController.hpp"

namespace leaderboards {

using namespace widgets;
namespace ui = engine::ui;

namespace {

// A row of the overview: the parts sit under its first child, by position (0 title or stage
// number, 1..6 three names and flags, 7 DETAILS, 8..10 the place pictures, 11 the "STAGE" word).
GameObject& overviewRow(engine::World& world, const char* name, bool stage) {
    // Callers reach the parts by child index, so creation order is part of the contract. Title
    // takes 0, then each pass of the loop adds a name and its flag (1 and 2, 3 and 4, 5 and 6),
    // then the button and the pictures. A part inserted between them shifts every later index.
    GameObject& row = world.createTemplate(name);
    row.tag = "StageRow";
    auto& bg = row.addComponent<ui::Image>();
    bg.color = kRow;
    ui::rectTransformOf(bg).sizeDelta = {1000, 190};
    GameObject& parts = ui::createRect(row, "Parts").gameObject();
    // On a stage row this holds just the number: the "STAGE" word starts at 24 and is 170 wide, so
    // it ends at 194, short of the 200 used here. A level row has no such word, so its title
    // starts at 24 and is wider.
    label(parts, "Title", "", 34, kYellow, {0, 1}, {stage ? 200.f : 24.f, -12}, {stage ? 120.f : 600.f, 50},
          ui::TextAnchor::MiddleLeft, true);
    for (int k = 0; k < 3; ++k) {
        // Three columns at x = 30, 350 and 670. Names are 300 wide, which leaves 20 between
        // neighbours and ends the last one at 970 in a row of 1000.
        const float x = 30.f + 320.f * static_cast<float>(k);
        label(parts, "Name" + std::to_string(k + 1), "-", 30, Color::white(), {0, 0}, {x, 20}, {300, 44},
              ui::TextAnchor::MiddleLeft, true);
        auto& flag = ui::createImage(parts, "Flag" + std::to_string(k + 1), Color::rgb(96, 96, 96));
        flag.rectTransform().place({0, 0}, {x + 80, 62}, {78, 52});
        flag.raycastTarget = false;
    }
    // Above the third place's flag and picture, clear of them.
    auto& details = button(parts, "btnDetails", "", kBlue, {1, 1}, {-20, -8}, {250, 60}, {}, 30);
    (void)details;
    static const char* places[3] = {"Sprites/Medal1st", "Sprites/Medal2nd", "Sprites/Medal3rd"};
    static const char* cups[3] = {"Sprites/Cup1st", "Sprites/Cup2nd", "Sprites/Cup3rd"};
    for (int k = 0; k < 3; ++k) {
        auto& pic = ui::createImage(parts, "Place" + std::to_string(k + 1), Color::white(),
                                    sprite(stage ? places[k] : cups[k]));
        pic.preserveAspect = true;
        pic.raycastTarget = false;
        // The picture shares its column's x and is 64 wide, so it ends 16 before the flag, which
        // starts at x + 80.
        pic.rectTransform().place({0, 0}, {30.f + 320.f * static_cast<float>(k), 58}, {64, 64});
    }
    // Added last because only stage rows have it; the indexes 0 to 10 are then the same in both
    // kinds of row.
    if (stage) label(parts, "StageWord", "", 34, kYellow, {0, 1}, {24, -12}, {170, 50}, ui::TextAnchor::MiddleLeft, true);
    return row;
}

}  // namespace

void buildLeaderBoardScene(engine::World& world) {
    GameObject& root = screen(world);
    auto [c, events] = screenController<MainLeaderBoardController>(world, "MainLeaderBoardController", true);
    c.doStart = true;
    engine::Ref<EventHandler> nav(&events);

    header(root, "txtTitle", Multilanguage::Leaderboard());
    c.ddDifficulty = &dropdown(root, "ddDifficulty", {0, 1}, {40, -185}, {420, 110}, false);
    c.ddLevel = &dropdown(root, "ddLevel", {1, 1}, {-40, -185}, {540, 110});

    c.txtLeaderboardLevel = &label(root, "txtLeaderboardLevel", "", 36, kYellow, {0, 1}, {40, -320}, {1000, 50},
                                   ui::TextAnchor::MiddleLeft, true);
    auto& total = ui::createRect(root, "containerTotalRow");
    // Same size as a row from overviewRow, so a level row fits it exactly.
    total.place({0.5f, 1}, {0, -380}, {1000, 190});
    c.containerTotalRow = &total.gameObject();
    c.levelRow = &overviewRow(world, "levelRow", false);

    c.txtLeaderboardStage = &label(root, "txtLeaderboardStage", "", 36, kYellow, {0, 1}, {40, -600}, {1000, 50},
                                   ui::TextAnchor::MiddleLeft, true);
    auto& list = ui::createScrollView(root, "svStages", Color::rgb(0, 0, 0, 60));
    list.rectTransform().place({0.5f, 0}, {0, 190}, {1000, 1070});
    auto* layout = list.content->gameObject().getComponent<ui::VerticalLayout>();
    // Five stage rows of 190 with four gaps of 12 take 998, so five fit whole in the 1070 high
    // view.
    layout->spacing = 12;
    c.content = &list.content->gameObject();
    c.stageRow = &overviewRow(world, "stageRow", true);

    engine::Ref<MainLeaderBoardController> ref(&c);
    auto& menu = button(root, "btnMainMenu", "", kBlue, {0, 0}, {30, 40}, {460, 120}, "Sprites/IconHome", 28);
    // The result of findChild is used without a test, so button() has to name its label "Text".
    c.txtMainMenu = menu.gameObject().findChild("Text")->getComponent<ui::Text>();
    // The reference is tested at the click, not when the scene is built, because the handler may
    // be gone by then.
    menu.onClick.addListener([nav] { if (nav) nav->LoadMainMenu(); });
    auto& distance = button(root, "btnDistance", "", kBlue, {1, 0}, {-30, 40}, {460, 120}, "Sprites/IconLeaderboard", 34);
    c.txtDistance = distance.gameObject().findChild("Text")->getComponent<ui::Text>();
    distance.onClick.addListener([nav] { if (nav) nav->LoadLeaderBoardDistance(); });

    c.pnlLoading = &loadingPanel(root);
    c.noConnection = &noConnectionPanel(root);
}

}  // namespace leaderboards
