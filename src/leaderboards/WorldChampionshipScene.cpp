// The championship table: "WorldChampionship".
#include "foundation/Multilanguage.hpp"
#include "leaderboards/BoardWidgets.hpp"
#include "menus/EventHandler.hpp"
#include "leaderboards/LeaderBoardScenes.hpp"
#include "leaderboards/WorldChampController.hpp"

namespace leaderboards {

using namespace widgets;
namespace ui = engine::ui;

namespace {

// Columns of the table: name, x and width in the 1000-wide row.
struct Column {
    // The name also steers champRow, which compares it with "imgFlag", "txtNomePilota" and
    // "txtTotalScore"; a renamed entry falls through to the default style there.
    const char* name;
    float x, w;
    const char* icon;  // header picture
};
// x counts from the row's left edge and serves both the rows and the head pictures, so a change
// here moves the two together. No entry overlaps the next: the flag runs from 92 to 152 and the
// name starts at 160. The last ends at 890 + 104 = 994, inside the 1000. The "KM" and points heads
// further down repeat numbers from this table and must follow it.
const Column kColumns[] = {
    {"txtPosition", 8, 80, nullptr},        {"imgFlag", 92, 60, nullptr},
    {"txtNomePilota", 160, 250, nullptr},   {"txtCup1st", 412, 52, "Sprites/Cup1st"},
    {"txtCup2nd", 464, 52, "Sprites/Cup2nd"}, {"txtCup3rd", 516, 52, "Sprites/Cup3rd"},
    {"txtCup1stKm", 572, 52, "Sprites/Cup1st"}, {"txtCup2ndKm", 624, 52, "Sprites/Cup2nd"},
    {"txtCup3rdKm", 676, 52, "Sprites/Cup3rd"}, {"txtMedal1st", 732, 52, "Sprites/Medal1st"},
    {"txtMedal2nd", 784, 52, "Sprites/Medal2nd"}, {"txtMedal3rd", 836, 52, "Sprites/Medal3rd"},
    {"txtTotalScore", 890, 104, nullptr},
};

// The row has two levels: a transparent root with the size and the tag, and under it "Background",
// which holds the parts. The controller's scoreRow expects "Background" as the first child, so
// nothing may be added to the root before it.
GameObject& champRow(engine::World& world) {
    GameObject& row = world.createTemplate("scoreRow");
    row.tag = "ScoreRow";
    ui::rectTransformOf(row.addComponent<ui::Image>()).sizeDelta = {1000, 76};
    row.getComponent<ui::Image>()->color = Color::clear();
    auto& bg = ui::createImage(row, "Background", kRow);
    bg.raycastTarget = false;
    bg.rectTransform().stretch();
    for (const auto& col : kColumns) {
        const std::string name = col.name;
        // The flag is a picture, so it skips the label made for the other columns.
        if (name == "imgFlag") {
            auto& flag = ui::createImage(bg.gameObject(), name, Color::white());
            flag.raycastTarget = false;
            flag.rectTransform().place({0, 0.5f}, {col.x, 0}, {col.w, 40});
            continue;
        }
        const bool left = name == "txtNomePilota";
        label(bg.gameObject(), name, "", name == "txtNomePilota" ? 28.f : 26.f, Color::white(), {0, 0.5f}, {col.x, 0},
              {col.w, 70}, left ? ui::TextAnchor::MiddleLeft : ui::TextAnchor::MiddleCenter, name == "txtTotalScore");
    }
    return row;
}

}  // namespace

void buildWorldChampionshipScene(engine::World& world) {
    GameObject& root = screen(world);
    auto [c, events] = screenController<WorldChampController>(world, "WorldChampController", false);
    c.doStart = true;
    // The listeners below outlive this function, so they capture this handle by value and test it
    // before each call; capturing the local by reference would leave them dangling.
    engine::Ref<EventHandler> nav(&events);

    header(root, "txtTitle", Multilanguage::WorldChampionship());
    c.txtUpdate = &label(root, "txtUpdate", "", 26, kGrey, {0.5f, 1}, {0, -160}, {1000, 40});
    c.ddDifficulty = &dropdown(root, "ddDifficulty", {0, 1}, {40, -215}, {420, 100}, false);
    c.txtFilterByCountry = &label(root, "txtFilterByCountry", "", 28, kGrey, {1, 1}, {-40, -205}, {380, 40});
    c.ddCountry = &dropdown(root, "ddCountry", {1, 1}, {-40, -245}, {380, 80});
    // Drawn in a clear colour: the label holds a value, "-1" at first, without showing it.
    c.txtCountryCode = &label(root, "txtCountryCode", "-1", 20, Color::clear(), {1, 1}, {-40, -330}, {100, 30});
    c.txtFriendsOnly = &label(root, "txtFriendsOnly", "", 30, kGrey, {0, 1}, {40, -345}, {380, 60},
                              ui::TextAnchor::MiddleLeft, true);
    // The switch's "on" colour is a translucent green: a light backing makes it read as lit.
    auto& backing = ui::createImage(root, "btnFriendsOnlyBacking", Color::rgb(235, 245, 235));
    backing.raycastTarget = false;
    backing.rectTransform().place({0, 1}, {430, -335}, {170, 80});
    auto& friends = button(root, "btnFriendsOnly", "OFF", Color::rgb(255, 0, 0), {0, 1}, {430, -335}, {170, 80});
    c.btnFriendsOnly = &friends.gameObject();
    // A flat switch whose colour is the one its state gives (the red image under the green "on"
    // colour would render it near black).
    if (auto* img = friends.gameObject().getComponent<ui::Image>()) {
        img->sprite = nullptr;
        img->color = Color::white();
    }
    auto& legendButton = button(root, "btnLegend", "", kBlue, {1, 1}, {-40, -335}, {300, 80}, {}, 30);
    // The chained call has no null test: it relies on button() naming its caption child "Text".
    // The same holds for the three navigation buttons below.
    c.txtLegend = legendButton.gameObject().findChild("Text")->getComponent<ui::Text>();

    // Column heads.
    auto& heads = ui::createImage(root, "ColumnHeads", kBand);
    // As wide as a row, so the x values of kColumns land on the same columns here.
    heads.rectTransform().place({0.5f, 1}, {0, -440}, {1000, 64});
    for (const auto& col : kColumns) {
        if (!col.icon) continue;
        auto& pic = ui::createImage(heads.gameObject(), std::string("Head_") + col.name, Color::white(), sprite(col.icon));
        pic.preserveAspect = true;
        pic.raycastTarget = false;
        // A picture 44 wide, inset by 4, sits centred in a column 52 wide: the first cup runs from
        // 416 to 460 within 412 to 464.
        pic.rectTransform().place({0, 0.5f}, {col.x + 4, 0}, {44, 44});
    }
    // One caption spans the three kilometre columns, from 572 to 676 + 52 = 728, hence the width
    // of 156.
    label(heads.gameObject(), "HeadKm", "KM", 18, kYellow, {0, 0}, {572, 0}, {156, 20});
    label(heads.gameObject(), "HeadPoints", Multilanguage::PointsShort(), 26, kYellow, {0, 0.5f}, {890, 0}, {104, 60}, ui::TextAnchor::MiddleCenter, true);

    GameObject& rowTpl = champRow(world);
    c.scoreRow = &rowTpl;
    auto& table = ui::createImage(root, "pnlTable", Color::rgb(0, 0, 0, 90));
    table.rectTransform().place({0.5f, 0}, {0, 330}, {1000, 1080});
    // The 76 passed here must equal the template's height set in champRow. The panel's 1080 has
    // room for fourteen whole rows, 14 * 76 = 1064.
    auto& rows = recycledList(table.gameObject(), "svTable", rowTpl, 76);
    rows.gameObject().name = "canvas";
    c.canvas = &rows.gameObject();

    c.txtMyPosition = &label(root, "txtMyPosition", "", 30, kYellow, {0, 0}, {40, 270}, {600, 50},
                             ui::TextAnchor::MiddleLeft, true);
    // Stands outside the list, so the row placed in it does not scroll away; 80 high for one row
    // of 76.
    auto& mine = ui::createRect(root, "myContainer");
    mine.place({0.5f, 0}, {0, 180}, {1000, 80});
    c.myContainer = &mine.gameObject();

    engine::Ref<WorldChampController> ref(&c);
    friends.onClick.addListener([ref] { if (ref) ref->switchFriendsOnly(); });
    auto& menu = button(root, "btnMainMenu", "", kBlue, {0, 0}, {30, 40}, {330, 120}, "Sprites/IconHome", 28);
    c.txtMainMenu = menu.gameObject().findChild("Text")->getComponent<ui::Text>();
    menu.onClick.addListener([nav] { if (nav) nav->LoadMainMenu(); });
    auto& time = button(root, "btnTime", "", kBlue, {0.5f, 0}, {0, 40}, {330, 120}, "Sprites/IconLeaderboard", 32);
    c.txtTime = time.gameObject().findChild("Text")->getComponent<ui::Text>();
    time.onClick.addListener([nav] { if (nav) nav->LoadLeaderBoardTime(); });
    auto& distance = button(root, "btnDistance", "", kBlue, {1, 0}, {-30, 40}, {330, 120}, "Sprites/IconLeaderboard", 32);
    c.txtDistance = distance.gameObject().findChild("Text")->getComponent<ui::Text>();
    distance.onClick.addListener([nav] { if (nav) nav->LoadLeaderBoardDistance(); });

    // The points legend, shown over the table.
    auto& legend = ui::createPanel(root, "pnlLegenda", Color::rgb(0, 0, 0, 170));
    auto& box = ui::createImage(legend.gameObject(), "Box", kBand);
    box.rectTransform().place({0.5f, 0.5f}, {0, 0}, {900, 900});
    c.txtPointsLegend = &label(box.gameObject(), "txtPointsLegend", "", 44, kYellow, {0.5f, 1}, {0, -40}, {860, 70},
                               ui::TextAnchor::MiddleCenter, true);
    // The last member is the address of a controller field, which lets one loop fill three
    // different fields.
    struct Line { const char* text; const char* icon; engine::Ref<ui::Text>* field; };
    Line lines[] = {{"txtLevel", "Sprites/Cup1st", &c.txtLevel},
                    {"txtDistanceCovered", "Sprites/Cup2nd", &c.txtDistanceCovered},
                    {"txtStage", "Sprites/Medal1st", &c.txtStage}};
    for (int i = 0; i < 3; ++i) {
        // Gives -200, -370 and -540: a step of 170 leaves 60 between lines that are 110 high.
        const float y = -200.f - 170.f * static_cast<float>(i);
        auto& pic = ui::createImage(box.gameObject(), std::string("Icon_") + lines[i].text, Color::white(), sprite(lines[i].icon));
        pic.preserveAspect = true;
        pic.rectTransform().place({0, 1}, {60, y}, {110, 110});
        *lines[i].field = &label(box.gameObject(), lines[i].text, "", 38, Color::white(), {0, 1}, {200, y}, {640, 110},
                                 ui::TextAnchor::MiddleLeft, true);
    }
    auto& close = button(box.gameObject(), "btnCloseLegend", "OK", kBlue, {0.5f, 0}, {0, 40}, {300, 110});
    close.onClick.addListener([nav] { if (nav) nav->hideLegenda(); });
    legendButton.onClick.addListener([nav] { if (nav) nav->showLegenda(); });
    // The controller and the event handler get the same panel, because the two legend buttons act
    // through the handler's showLegenda and hideLegenda.
    c.pnlLegenda = &legend.gameObject();
    events.pnlLegenda = &legend.gameObject();

    c.pnlLoading = &loadingPanel(root);
    c.noConnection = &noConnectionPanel(root);
    // Must follow the creation of the loading panel, since c.pnlLoading is dereferenced here.
    emptyListNote(rows, table.gameObject(), *c.pnlLoading);
}

}  // namespace leaderboards
