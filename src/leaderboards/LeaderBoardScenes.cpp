// The two detailed boards: "LeaderBoardTime" and "LeaderBoardDistance".
#include "leaderboards/LeaderBoardScenes.hpp"

#include "foundation/Multilanguage.hpp"
#include "foundation/dbManager.hpp"
#include "leaderboards/BoardWidgets.hpp"
#include "menus/EventHandler.hpp"
#include "leaderboards/LeaderboardController.hpp"
#include "platform/engine/Engine.hpp"

namespace leaderboards {

using namespace widgets;
namespace ui = engine::ui;

namespace {

// Selects which filters, title and bottom buttons buildBoard() creates; the rest of the layout is
// common to both screens.
enum class BoardScreen { Time, Distance };

// Row template of the board: place, flag, driver and score across one line.
GameObject& scoreRowTemplate(engine::World& world) {
    // LeaderboardController fills copies of this row by looking up the child names txtPosizione,
    // imgFlag, txtPilota and txtScore. A renamed child would simply stay unfilled, with no error.
    GameObject& row = world.createTemplate("scoreRow");
    row.tag = "ScoreRow";
    ui::rectTransformOf(row.addComponent<ui::Image>()).sizeDelta = {1000, 90};
    row.getComponent<ui::Image>()->color = kRow;
    label(row, "txtPosizione", "", 36, kYellow, {0, 0.5f}, {20, 0}, {110, 80}, ui::TextAnchor::MiddleLeft, true);
    auto& flag = ui::createImage(row, "imgFlag", Color::white());
    flag.rectTransform().place({0, 0.5f}, {140, 0}, {80, 54});
    flag.raycastTarget = false;
    // The driver and the score side by side, apart even for the longest name and score.
    label(row, "txtPilota", "", 36, Color::white(), {0, 0.5f}, {245, 0}, {395, 80}, ui::TextAnchor::MiddleLeft);
    // Anchored to the right edge: the score spans 650 to 980 of the 1000 wide row, while the
    // driver's name runs from 245 to 640.
    label(row, "txtScore", "", 36, Color::white(), {1, 0.5f}, {-20, 0}, {330, 80}, ui::TextAnchor::MiddleRight, true);
    return row;
}

// One podium place: a flag above a two-line text.
void podiumPlace(GameObject& root, const char* flagName, const char* textName, float x, float y,
                 engine::Ref<ui::Image>& flag, engine::Ref<ui::Text>& text) {
    auto& img = ui::createImage(root, flagName, Color::rgb(101, 101, 101));
    img.raycastTarget = false;
    img.rectTransform().place({0.5f, 1}, {x, y}, {96, 64});
    flag = &img;
    // Narrower than the places are apart, so that two long names never meet.
    auto& t = label(root, textName, "", 34, Color::white(), {0.5f, 1}, {x, y - 70}, {300, 100},
                    ui::TextAnchor::UpperCenter, true);
    text = &t;
}

// Both screens share one controller class, which tells them apart by the dropdowns it was given.
// Its reload() takes the distance path when ddDifficulty is set, and its kind() reports a distance
// board when ddStages is unset. Setting the wrong dropdown here therefore changes which board gets
// loaded, not just the look.
void buildBoard(engine::World& world, BoardScreen which) {
    GameObject& root = screen(world);
    auto [c, events] = screenController<LeaderboardController>(world, "LeaderboardController", true);
    // Without this flag the controller's start() returns at once, so no dropdown is filled and no
    // board is loaded, and update() skips the connection watch.
    c.doStart = true;
    engine::Ref<EventHandler> nav(&events);

    // ---------------------------------------------------------------- header and filters
    header(root, "txtTitle", which == BoardScreen::Time ? Multilanguage::Leaderboard() : Multilanguage::Distance());
    if (which == BoardScreen::Time) {
        c.ddLevel = &dropdown(root, "ddLevel", {0, 1}, {40, -185}, {600, 110});
        // Takes the same rectangle as ddLevel on purpose: the controller's start() hides one of
        // the two, depending on whether a stage or a whole level is being shown.
        c.ddStages = &dropdown(root, "ddStages", {0, 1}, {40, -185}, {600, 110});
    } else {
        c.ddDifficulty = &dropdown(root, "ddDifficulty", {0, 1}, {40, -185}, {600, 110}, false);
    }
    c.txtFilterByCountry = &label(root, "txtFilterByCountry", "", 28, kGrey, {1, 1}, {-40, -165}, {380, 40});
    c.ddCountry = &dropdown(root, "ddCountry", {1, 1}, {-40, -205}, {380, 90});
    c.txtFriendsOnly = &label(root, "txtFriendsOnly", "", 32, kGrey, {0, 1}, {40, -320}, {400, 60},
                              ui::TextAnchor::MiddleLeft, true);
    // The switch's "on" colour is a translucent green: a light backing makes it read as lit.
    auto& backing = ui::createImage(root, "btnFriendsOnlyBacking", Color::rgb(235, 245, 235));
    backing.raycastTarget = false;
    // Same rectangle as the switch created next, so it shows through wherever the switch is
    // translucent.
    backing.rectTransform().place({0, 1}, {450, -310}, {180, 80});
    auto& friends = button(root, "btnFriendsOnly", "OFF", Color::rgb(255, 0, 0), {0, 1}, {450, -310}, {180, 80});
    c.btnFriendsOnly = &friends.gameObject();
    // A flat switch whose colour is the one its state gives (the red image under the green "on"
    // colour would render it near black).
    if (auto* img = friends.gameObject().getComponent<ui::Image>()) {
        img->sprite = nullptr;
        img->color = Color::white();
    }
    // Invisible but in use: the controller writes the chosen area's code into this text and reads
    // it back when it builds a board's path. "-1" is the value before any choice.
    c.txtCountryCode = &label(root, "txtCountryCode", "-1", 20, Color::clear(), {1, 1}, {-40, -300}, {100, 30});

    // ---------------------------------------------------------------- podium
    auto& podium = ui::createImage(root, "imgPodio", Color::white(), sprite("Sprites/Podium"));
    podium.raycastTarget = false;
    podium.preserveAspect = true;
    podium.rectTransform().place({0.5f, 1}, {0, -520}, {900, 380});
    c.imgPodio = &podium;
    podiumPlace(root, "imgFirst", "txtFirst", 0, -410, c.imgFirst, c.txtFirst);
    // Places are 310 apart and their texts 300 wide, leaving 10 between them. Second and third
    // stand 70 and 110 lower than first.
    podiumPlace(root, "imgSecond", "txtSecond", -310, -480, c.imgSecond, c.txtSecond);
    podiumPlace(root, "imgThird", "txtThird", 310, -520, c.imgThird, c.txtThird);

    // ---------------------------------------------------------------- own position and the list
    c.txtMyPosition = &label(root, "txtMyPosition", "", 32, kYellow, {0, 1}, {40, -950}, {600, 50},
                             ui::TextAnchor::MiddleLeft, true);
    auto& mine = ui::createRect(root, "myContainer");
    // As large as one score row, since the controller stretches the player's own row to fill it.
    mine.place({0.5f, 1}, {0, -1005}, {1000, 90});
    c.myContainer = &mine.gameObject();

    GameObject& rowTpl = scoreRowTemplate(world);
    c.scoreRow = &rowTpl;
    auto& list = ui::createImage(root, "pnlList", Color::rgb(0, 0, 0, 90));
    list.rectTransform().place({0.5f, 0}, {0, 190}, {1000, 610});
    // The row height given here must agree with the 90 set in scoreRowTemplate(). At that height
    // the 610 high panel shows six whole rows and part of a seventh.
    auto& rows = recycledList(list.gameObject(), "svScores", rowTpl, 90);
    rows.gameObject().name = "canvas";
    // The controller looks for the RowRecycler on this object, and finds the panel to show or hide
    // by going two parents up from it. An extra level of nesting in between would make it toggle
    // the wrong object.
    c.canvas = &rows.gameObject();
    // Hidden until a board has more than three entries; the podium shows the first three.
    list.gameObject().setActive(false);

    // ---------------------------------------------------------------- buttons
    engine::Ref<LeaderboardController> ref(&c);
    friends.onClick.addListener([ref] { if (ref) ref->switchFriendsOnly(); });
    auto& menu = button(root, "btnMainMenu", "", kBlue, {0, 0}, {30, 40}, {330, 120}, "Sprites/IconHome", 28);
    c.txtMainMenu = menu.gameObject().findChild("Text")->getComponent<ui::Text>();
    menu.onClick.addListener([nav] { if (nav) nav->LoadMainMenu(); });
    if (which == BoardScreen::Time) {
        auto& back = button(root, "btnBack", "", kBlue, {0.5f, 0}, {0, 40}, {330, 120}, "Sprites/IconBack", 34);
        c.txtBack = back.gameObject().findChild("Text")->getComponent<ui::Text>();
        back.onClick.addListener([nav] { if (nav) nav->LoadLeaderBoardTime(); });
        auto& replay = button(root, "btnReplay", "", kGreen, {1, 0}, {-30, 40}, {330, 120}, "Sprites/IconReplay", 34);
        c.txtReplay = replay.gameObject().findChild("Text")->getComponent<ui::Text>();
        replay.onClick.addListener([ref] { if (ref) ref->Replay(); });
        c.btnReplay = &replay.gameObject();
        // Starts hidden; the controller shows it once it knows that the stage has been completed
        // and that there are enough tokens.
        replay.gameObject().setActive(false);
    } else {
        auto& time = button(root, "btnTime", "", kBlue, {1, 0}, {-30, 40}, {330, 120}, "Sprites/IconLeaderboard", 34);
        c.txtTime = time.gameObject().findChild("Text")->getComponent<ui::Text>();
        time.onClick.addListener([nav] { if (nav) nav->LoadLeaderBoardTime(); });
    }

    c.pnlLoading = &loadingPanel(root);
    c.noConnection = &noConnectionPanel(root);
    // Has to follow the assignment of pnlLoading, which is dereferenced here.
    emptyListNote(rows, list.gameObject(), *c.pnlLoading);
}

}  // namespace

// These two wrappers fix the screen kind, which gives each board the plain one-argument builder
// that registerScene() is handed.
void buildLeaderBoardTimeScene(engine::World& world) { buildBoard(world, BoardScreen::Time); }
void buildLeaderBoardDistanceScene(engine::World& world) { buildBoard(world, BoardScreen::Distance); }

// Ties each scene name to its builder. A scene added to the header also needs its line here before
// it can be found by name.
void registerScenes() {
    engine::Scenes::registerScene(kLeaderBoardTimeScene, buildLeaderBoardTimeScene);
    engine::Scenes::registerScene(kLeaderBoardDistanceScene, buildLeaderBoardDistanceScene);
    engine::Scenes::registerScene(kLeaderBoardScene, buildLeaderBoardScene);
    engine::Scenes::registerScene(kWorldChampionshipScene, buildWorldChampionshipScene);
    engine::Scenes::registerScene(kReplayScene, buildReplayScene);
}

}  // namespace leaderboards
