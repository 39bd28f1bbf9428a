/*
 * Builds the whole race scene in code: the world, traffic, road templates and effects first, then
 * one canvas carrying the HUD, the gearbox and the panels. The builders take the same gz::World,
 * whose references lead to the shared RoadMove and carController, and fill those controllers'
 * fields with the widgets they create. The end panel step reads these fields and also looks
 * widgets up by name, so it has to follow the HUD and panel steps, and names given here are part
 * of that contract. The end buttons are rescaled last, once their container has its full set of
 * children.
 */
#include "race/GroundZeroScene.hpp"

#include <fmt/format.h>

#include "foundation/Multilanguage.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/dbManager.hpp"
#include "platform/engine/Audio.hpp"
#include "platform/engine/Camera.hpp"
#include "platform/engine/Material.hpp"
#include "platform/engine/ParticleSystem.hpp"
#include "platform/engine/Physics.hpp"
#include "platform/engine/SpriteRenderer.hpp"
#include "platform/engine/ui/Ui.hpp"
#include "race/CameraStretch.hpp"
#include "race/GroundZeroBuild.hpp"
#include "race/GearController.hpp"
#include "race/ProgressController.hpp"
#include "race/RoadMove.hpp"
#include "race/carController.hpp"
#include "race/carSpawner.hpp"

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using engine::World;
namespace ui = engine::ui;

namespace race {

namespace {

// Used twice in buildGroundZeroScene, as divisor of the layout and as scale of the container, so
// the two cancel: a width of 900 is stored as 600 and drawn as 900 again.
constexpr float kEndButtonsScale = 1.5f;

// Divides the sizes and offsets of obj and everything under it by scale, so that drawn at that
// scale it shows as laid out (obj's own place in its parent stays).
void layOutForScale(GameObject& obj, float scale, bool top = true) {
    // An object without a RectTransform is left as it is, but its children are still visited.
    // Anchors and pivots are fractions of a size and need no division.
    if (auto* rt = obj.getComponent<ui::RectTransform>()) {
        rt->sizeDelta = {rt->sizeDelta.x / scale, rt->sizeDelta.y / scale};
        // An anchored position is measured in the parent's units. The scale set on the outermost
        // object does not stretch its own position, so that one is kept; a child at (-60, -71)
        // becomes (-40, -47.3) and is seen at (-60, -71) once scaled by 1.5.
        if (!top) rt->anchoredPosition = {rt->anchoredPosition.x / scale, rt->anchoredPosition.y / scale};
    }
    // Passing false marks the descendants as lying inside the scaled object, so their positions
    // are divided as well as their sizes.
    for (GameObject* child : obj.children()) layOutForScale(*child, scale, false);
}

const Color kPanel = Color::rgb(12, 18, 30, 170);
const Color kWhite = Color::white();
const Color kYellow = Color::rgb(255, 210, 63);
const Color kGrey = Color::rgb(190, 198, 210);

// A picture that does not catch touches (the road under it stays steerable).
ui::Image& deco(GameObject& parent, const std::string& name, Color color = kWhite,
                std::shared_ptr<engine::Sprite> sprite = nullptr) {
    auto& img = ui::createImage(parent, name, color, std::move(sprite));
    // Controls that have to take taps are therefore made with createImage or createButton instead,
    // or get a transparent button laid over their picture, as the gear pictures do.
    img.raycastTarget = false;
    return img;
}

ui::Text& label(GameObject& parent, const std::string& name, const std::string& text, float size, Color color,
                Vec2 anchor, Vec2 pos, Vec2 box, ui::TextAnchor align = ui::TextAnchor::MiddleLeft, bool bold = false) {
    auto& t = ui::createText(parent, name, text, size, color);
    t.rectTransform().place(anchor, pos, box);
    t.alignment = align;
    t.bold = bold;
    t.fitBox();
    return t;
}

// A HUD bar of n items (fuel, health) from item 0 at the bottom.
std::vector<RoadMove::ImageRef> bar(GameObject& parent, const std::string& prefix, int n, Vec2 at, Color color) {
    // The index order is kept in the returned vector, so front() is the lowest segment. Segments
    // are 24 high and 30 apart: ten of them span 9 * 30 + 24 = 294.
    std::vector<RoadMove::ImageRef> items;
    auto seg = gz::picture("Sprites/BarSegment");
    for (int i = 0; i < n; ++i) {
        auto& img = deco(parent, fmt::format("{}{}", prefix, i), color, seg);
        img.rectTransform().place({0, 0}, {at.x, at.y + static_cast<float>(i) * 30.f}, {56, 24});
        items.emplace_back(&img);
    }
    return items;
}

}  // namespace

// ---------------------------------------------------------------- HUD bands

static void buildHudBands(const gz::World& s, GameObject& root) {
    // The parameter is const, but rm and car are references to the live components, so filling
    // their fields here changes the controllers themselves.
    RoadMove& rm = s.rm;
    carController& car = s.car;
    const auto& carSprite = s.carPicture;
    // The steering overlay over the road: a touch on it steers even where other controls lie.
    auto& overlay = ui::createImage(root, "btnOverlayTouch", Color::clear());
    // The margins run left, bottom, right, top. The bottom 330 starts the area where the gearbox
    // ends (30 + 300), and the top 700 keeps it below the records band, which ends at 425 + 150 =
    // 575. Being the first object under the canvas, it lies beneath the controls made after it.
    overlay.rectTransform().stretch(150, 330, 150, 700);

    // Top bar (below the banner).
    auto& top = deco(root, "HudTop", kPanel);
    // The band starts 120 below the top edge and is 300 tall, so it ends at 420; the records band
    // starts at 425. A change of height here means moving that band too.
    top.rectTransform().stretchWidth(1, -120, 300);
    GameObject& T = top.gameObject();
    rm.txtNomePilota = &label(T, "txtNomePilota", "", 46, kWhite, {0, 1}, {24, -12}, {520, 60}, ui::TextAnchor::MiddleLeft, true);
    rm.txtStage = &label(T, "txtStage", "", 30, kGrey, {0, 1}, {24, -76}, {560, 140});
    auto& badge = deco(T, "difficultyImage", kWhite);
    badge.preserveAspect = true;
    badge.rectTransform().place({0, 0}, {24, 14}, {70, 70});
    rm.difficultyImage = &badge.gameObject();
    rm.txtDistance = &label(T, "txtDistance", "", 26, kGrey, {0, 0}, {110, 64}, {300, 34});
    rm.txtKmPercorsi = &label(T, "txtKmPercorsi", "0", 50, kWhite, {0, 0}, {110, 4}, {150, 58}, ui::TextAnchor::MiddleRight, true);
    rm.txtKmTotali = &label(T, "txtKmTotali", "", 34, kGrey, {0, 0}, {266, 6}, {240, 50});

    // The token count's box reaches 64 + 180 = 244 from the right edge, and the coin ends at 260,
    // which leaves a gap of 16. Widening the box would run it into the coin.
    deco(T, "Coin", kWhite, gz::picture("Sprites/Coin", kYellow, 32, 32)).rectTransform().place({1, 1}, {-260, -16}, {52, 52});
    rm.txtToken = &label(T, "txtToken", "0", 44, kYellow, {1, 1}, {-64, -12}, {180, 60}, ui::TextAnchor::MiddleRight, true);
    rm.txtTime = &label(T, "txtTime", "", 32, kWhite, {1, 1}, {-64, -84}, {420, 100}, ui::TextAnchor::MiddleRight);
    // The speed caption is written top to bottom, one letter a line, beside the speed.
    rm.txtSpeedDescription = &label(T, "txtSpeedDescription", "", 14, kGrey, {1, 0.5f}, {-12, 0}, {40, 290}, ui::TextAnchor::MiddleCenter, true);
    rm.txtSpeed = &label(T, "txtSpeed", "0.0 KM/H", 46, kYellow, {1, 0}, {-64, 6}, {380, 56}, ui::TextAnchor::MiddleRight, true);

    // Records band: stage leader, distance leader and the player's odometer.
    auto& rec = deco(root, "HudRecords", Color::rgb(12, 18, 30, 120));
    rec.rectTransform().stretchWidth(1, -425, 150);
    GameObject& R = rec.gameObject();
    rm.txtHighscore = &label(R, "txtHighscore", "", 24, kYellow, {0, 1}, {24, -6}, {300, 32});
    rm.txtLevelStageHighScore = &label(R, "txtLevelStageHighScore", "", 24, kGrey, {0, 1}, {24, -38}, {420, 32});
    rm.txtHighScoreStage = &label(R, "txtHighScoreStage", "--' --''---", 34, kWhite, {0, 1}, {24, -72}, {260, 40}, ui::TextAnchor::MiddleLeft, true);
    rm.txtDriverHighScoreStage = &label(R, "txtDriverHighScoreStage", "-", 28, kWhite, {0, 1}, {330, -72}, {300, 40});
    // The flag is a child of the driver's name, so it moves with it. Its colour is clear, so
    // nothing shows until a visible colour is set.
    deco(rm.txtDriverHighScoreStage->gameObject(), "Flag", Color::clear()).rectTransform().place({0, 0.5f}, {-50, 0}, {44, 33});
    rm.txtKmOverall = &label(R, "txtKmOverall", "", 24, kYellow, {1, 1}, {-24, -6}, {300, 32}, ui::TextAnchor::MiddleRight);
    for (int i = 0; i < 8; ++i) {
        // Cells are 44 apart counting from the right, and the first six are pushed 16 further left
        // to set them off from the two red ones. For example, i = 7 gives -24, i = 6 gives -68, i
        // = 5 gives -128 and i = 0 gives -348.
        const float x = -24.f - static_cast<float>(7 - i) * 44.f - (i < 6 ? 16.f : 0.f);
        auto& cell = deco(R, fmt::format("KmDigitCell{}", i + 1), i < 6 ? Color::rgb(30, 30, 30, 220) : Color::rgb(200, 30, 30, 220));
        cell.rectTransform().place({1, 1}, {x, -40}, {40, 50});
        // Object names count from 1 and the array from 0: txtKmDigit[0] is the leftmost digit,
        // named txtKmDigit1.
        rm.txtKmDigit[static_cast<std::size_t>(i)] =
            &label(cell.gameObject(), fmt::format("txtKmDigit{}", i + 1), "0", 34, kWhite, {0.5f, 0.5f}, {0, 0}, {40, 50},
                   ui::TextAnchor::MiddleCenter, true);
    }
    rm.txtHighKmOverall = &label(R, "txtHighKmOverall", "", 28, kWhite, {1, 0}, {-360, 8}, {200, 40}, ui::TextAnchor::MiddleRight, true);
    rm.txtDriverHighKmOverall = &label(R, "txtDriverHighKmOverall", "", 26, kWhite, {1, 0}, {-24, 8}, {260, 40}, ui::TextAnchor::MiddleRight);
    // The flag left of the name's box, clear of the longest name.
    deco(rm.txtDriverHighKmOverall->gameObject(), "Flag", Color::clear()).rectTransform().place({0, 0.5f}, {-48, 0}, {44, 33});

    // Mini-map on the right: from the start town (bottom) to the finish (top).
    auto& track = deco(root, "MiniMap", kWhite, gz::picture("Sprites/ProgressTrack", Color::rgb(43, 45, 51, 150), 16, 128));
    track.rectTransform().place({1, 0}, {-30, 720}, {48, 560});
    GameObject& M = track.gameObject();
    auto& arrival = deco(M, "miniArrival", kWhite, gz::picture("Sprites/Fix"));
    arrival.color = kYellow;
    arrival.rectTransform().place({0.5f, 0}, {0, 540}, {40, 40});
    rm.txtMiniArrival = &label(M, "txtMiniArrival", "", 22, kWhite, {0, 0}, {-8, 580}, {300, 30}, ui::TextAnchor::MiddleRight);
    // With the pivot at its right edge, the 300 wide box extends leftwards from a point 8 left of
    // the track. Growing to the right, it would leave the screen, because the track begins only 78
    // from the right edge. The start town's label below needs the same pivot.
    rm.txtMiniArrival->rectTransform().pivot = {1, 0};
    rm.txtMiniStart = &label(M, "txtMiniStart", "", 22, kWhite, {0, 0}, {-8, -30}, {300, 30}, ui::TextAnchor::MiddleRight);
    rm.txtMiniStart->rectTransform().pivot = {1, 0};
    // A bare rect serves as the moving marker, and the car picture is its child.
    auto& marker = ui::createRect(M, "progressItem");
    marker.place({0.5f, 0}, {0, 0}, {44, 70});
    deco(marker.gameObject(), "Car", kWhite, carSprite).preserveAspect = true;
    // The marker has no Image of its own, so this search reaches the car picture, which is then
    // stretched to fill the 44 x 70 marker.
    marker.gameObject().getComponentInChildren<ui::Image>(true)->rectTransform().stretch();
    auto& progress = marker.gameObject().addComponent<ProgressController>();
    progress.miniArrival = &arrival.gameObject();
    rm.progressItem = &marker.gameObject();

    // Gauges on the left: fuel and health bars, lives.
    auto& gauges = deco(root, "Gauges", Color::rgb(12, 18, 30, 120));
    gauges.rectTransform().place({0, 0}, {12, 640}, {176, 440});
    GameObject& G = gauges.gameObject();
    // buildEndPanel looks up GaugeGas and GaugeHealth by name as the targets for the refill icons,
    // and throws std::logic_error if either is missing. Renaming one here means renaming it there.
    deco(G, "GaugeGas", kWhite, gz::picture("Sprites/GaugeGas", Color::rgb(230, 57, 70), 32, 32)).rectTransform().place({0, 0}, {12, 320}, {64, 64});
    deco(G, "GaugeHealth", kWhite, gz::picture("Sprites/GaugeHealth", Color::rgb(46, 204, 113), 32, 32)).rectTransform().place({0, 0}, {100, 320}, {64, 64});
    // Both bars start at 20 and are 294 tall, so they end at 314, just under the gauge pictures at
    // 320. A longer bar would run into them.
    rm.Gas = bar(G, "Gas", 10, {16, 20}, Color::rgb(255, 210, 63));
    car.HealthCar = bar(G, "HealthCar", 10, {104, 20}, Color::rgb(46, 204, 113));
    // Segment 0, the bottom one. This must follow the line that fills HealthCar, since front() on
    // an empty vector is undefined.
    rm.LastHealthBlock = car.HealthCar.front();
    rm.txtGasoline = &label(G, "txtGasoline", "", 20, kWhite, {0, 1}, {6, -4}, {170, 28});
    car.txtHealthCar = &label(G, "txtHealthCar", "", 20, kWhite, {0, 1}, {6, -30}, {170, 28});
    // The lives hang on the canvas root rather than on the gauges panel, whose top edge is at 640
    // + 440 = 1080; they sit just above it at 1090. They are named Life, Life (1) and Life (2), at
    // x 16, 72 and 128.
    for (int i = 0; i < 3; ++i) {
        auto& life = deco(root, i == 0 ? "Life" : fmt::format("Life ({})", i), kWhite, gz::picture("Sprites/Life", Color::rgb(230, 57, 70), 32, 32));
        life.rectTransform().place({0, 0}, {16.f + static_cast<float>(i) * 56.f, 1090}, {50, 50});
        car.Life.emplace_back(&life.gameObject());
    }
    rm.Life = car.Life.front();

    // Countdown and start light.
    auto& starter = deco(root, "StarterButton", Color::rgb(20, 20, 20, 200));
    starter.rectTransform().place({0.5f, 0.5f}, {0, 260}, {300, 110});
    // Two red lights and then a green one, at x -90, 0 and 90. Each is 70 wide, which leaves 20
    // between neighbours.
    for (int i = 0; i < 3; ++i)
        deco(starter.gameObject(), fmt::format("Light{}", i), i == 2 ? Color::rgb(46, 204, 113) : Color::rgb(230, 57, 70))
            .rectTransform().place({0.5f, 0.5f}, {-90.f + 90.f * static_cast<float>(i), 0}, {70, 70});
    rm.StarterButton = &starter.gameObject();
    // The countdown stands below the start light; "GO!" goes with the light.
    rm.CountDownText = &label(root, "CountDownText", "", 130, kYellow, {0.5f, 0.5f}, {0, 90}, {900, 200},
                              ui::TextAnchor::MiddleCenter, true);

    // Steering hints of the two-halves mode.
    auto steer = [&](const char* name, const char* pic, float x, RoadMove::TextRef& caption, const char* captionName) {
        // Fills the caption field passed by reference and returns the picture's object, so that
        // one call sets both of a side's RoadMove fields.
        auto& b = ui::createImage(root, name, kWhite, gz::picture(pic, Color::rgb(255, 255, 255, 200), 32, 32));
        // The hints lie within the steering overlay's area, and a picture that caught touches
        // would keep them from it.
        b.raycastTarget = false;
        b.rectTransform().place({0.5f, 0}, {x, 720}, {190, 190});
        caption = &label(b.gameObject(), captionName, "", 30, kWhite, {0.5f, 0}, {0, -40}, {260, 40}, ui::TextAnchor::MiddleCenter, true);
        return engine::ObjectRef(&b.gameObject());
    };
    rm.leftButton = steer("leftButton", "Sprites/SteerLeft", -250, rm.txtLeft, "txtLeft");
    rm.rightButton = steer("rightButton", "Sprites/SteerRight", 250, rm.txtRight, "txtRight");

    // Turbo button (bottom left).
    auto& turbo = ui::createImage(root, "btnTurbo", kWhite, gz::picture("Sprites/TurboButton", Color::rgb(47, 128, 237), 32, 32));
    turbo.rectTransform().place({0, 0}, {30, 40}, {200, 200});
    auto& turboBtn = turbo.gameObject().addComponent<ui::Button>();
    turboBtn.targetGraphic = &turbo;
    rm.btnTurbo = &turboBtn;
    // The transparent twin covers the whole turbo picture and is the one buildEndPanel connects to
    // EventHandlerRace::Turbo. btnTurbo gets no click handler of its own there, so removing the
    // twin would leave the turbo without a tap.
    auto& turboTwin = ui::createButton(turbo.gameObject(), "TrasparentBtnTurbo", "", Color::clear());
    turboTwin.rectTransform().stretch();
    rm.TrasparentBtnTurbo = &turboTwin;
    car.btnTurbo = rm.btnTurbo;
    car.TrasparentBtnTurbo = rm.TrasparentBtnTurbo;
    // RoadMove and the car share this one label, so a count written through either reference shows
    // in the same place.
    car.txtNBoost = rm.txtNBoost = &label(turbo.gameObject(), "txtNBoost", "0", 40, kWhite, {1, 1}, {10, 10}, {70, 60}, ui::TextAnchor::MiddleCenter, true);

}

// ---------------------------------------------------------------- gearbox (bottom right): lamps, gear, up and down

static void buildGearbox(const gz::World& s, GameObject& root) {
    World& world = s.world;
    RoadMove& rm = s.rm;
    auto& gearPanel = deco(root, "Gearbox", Color::rgb(12, 18, 30, 150));
    gearPanel.rectTransform().place({1, 0}, {-20, 30}, {330, 300});
    GameObject& GB = gearPanel.gameObject();
    std::vector<engine::ObjectRef> lamps;
    // Lamps 0 to 4 are green, 5 to 7 yellow and 8 red. They are 34 apart, so the last one ends at
    // 14 + 8 * 34 + 28 = 314 within the 330 wide panel. The vector keeps them from left to right.
    for (int i = 0; i < 9; ++i) {
        const Color c = i < 5 ? Color::rgb(46, 204, 113) : i < 8 ? kYellow : Color::rgb(230, 57, 70);
        // The grey base is made before its lamp and has the same place and size, so it lies
        // underneath and shows when the lamp is hidden.
        deco(GB, fmt::format("RPMbase{}", i), Color::rgb(60, 60, 60)).rectTransform().place({0, 1}, {14.f + 34.f * static_cast<float>(i), -14}, {28, 40});
        auto& lamp = deco(GB, fmt::format("RPM{}", i), c);
        lamp.rectTransform().place({0, 1}, {14.f + 34.f * static_cast<float>(i), -14}, {28, 40});
        lamps.emplace_back(&lamp.gameObject());
    }
    auto& gearText = label(GB, "txtGear", "1", 90, kWhite, {0, 0}, {14, 20}, {130, 160}, ui::TextAnchor::MiddleCenter, true);
    auto gearButton = [&](const char* name, const char* pic, Color c, float y, RoadMove::TextRef& caption, const char* captionName) {
        // The picture comes from deco and ignores touches; the transparent button placed over it
        // later takes the tap. The caption is centred 108 left of the picture's middle, which puts
        // it beside the button, not on it.
        auto& img = deco(GB, name, kWhite, gz::picture(pic, c, 32, 32));
        img.rectTransform().place({1, 0}, {-14, y}, {110, 110});
        caption = &label(img.gameObject(), captionName, "", 22, kWhite, {0.5f, 0.5f}, {-108, 0}, {90, 30}, ui::TextAnchor::MiddleRight);
        return &img.gameObject();
    };
    GameObject* up = gearButton("GearUp", "Sprites/GearUp", Color::rgb(46, 204, 113), 124, rm.txtUp, "txtUp");
    GameObject* down = gearButton("GearDown", "Sprites/GearDown", Color::rgb(230, 57, 70), 10, rm.txtDown, "txtDown");
    // The transparent buttons repeat the position and size of the gear pictures. Move or resize a
    // picture and its twin together, or the tap area no longer matches what is seen.
    auto& upTwin = ui::createButton(GB, "TrasparentGearUp", "", Color::clear());
    upTwin.rectTransform().place({1, 0}, {-14, 124}, {110, 110});
    auto& downTwin = ui::createButton(GB, "TrasparentGearDown", "", Color::clear());
    downTwin.rectTransform().place({1, 0}, {-14, 10}, {110, 110});
    auto& gearbox = up->addComponent<GearController>();
    gearbox.txtGear = &gearText;
    gearbox.btnGearUp = up;
    gearbox.btnGearDown = down;
    gearbox.TrasparentBtnGearUp = &upTwin;
    gearbox.TrasparentBtnGearDown = &downTwin;
    gearbox.RPMitems = lamps;
    gearbox.buttonClickFX = gz::sound(world, "buttonClickFX", "ButtonClick");
    // The listeners outlive this function, so they capture a Ref by value and test it at each
    // click; a click after the controller is gone does nothing.
    engine::Ref<GearController> gearRef(&gearbox);
    upTwin.onClick.addListener([gearRef] { if (gearRef) gearRef->GearUp(); });
    downTwin.onClick.addListener([gearRef] { if (gearRef) gearRef->GearDown(); });
    rm.GearUp = up;
    rm.GearDown = down;
    rm.TrasparentGearUp = &upTwin;
    rm.TrasparentGearDown = &downTwin;

    s.car.GearUp = up;
}

// ---------------------------------------------------------------- panels (hidden until needed)

static void buildPanels(const gz::World& s, GameObject& root) {
    RoadMove& rm = s.rm;
    carController& car = s.car;
    // Places a panel by its middle: y is the offset from the screen's centre. Unlike deco, it
    // leaves the image's touch setting alone.
    auto panel = [&](const char* name, Color c, float w, float h, float y = 0) -> GameObject& {
        auto& img = ui::createImage(root, name, c);
        img.rectTransform().place({0.5f, 0.5f}, {0, y}, {w, h});
        return img.gameObject();
    };
    auto text = [&](GameObject& parent, const char* name, float size, Color c, float y, float h = 80) -> ui::Text& {
        // The label starts with zero width at the panel's middle; the anchors are then spread to
        // both side edges, so the width follows the panel. A sizeDelta of -40 leaves 20 at each
        // side: 760 for a panel of 800. The anchors must be set after label(), whose place() call
        // sets them too.
        auto& t = label(parent, name, "", size, c, {0.5f, 0.5f}, {0, y}, {0, h}, ui::TextAnchor::MiddleCenter, true);
        t.rectTransform().anchorMin = {0, 0.5f};
        t.rectTransform().anchorMax = {1, 0.5f};
        t.rectTransform().sizeDelta = {-40, h};
        t.wrap = true;
        return t;
    };
    const Color dark = Color::rgb(20, 26, 40, 235);

    // The notice's text has its two lines far apart: the picture sits between them.
    GameObject& empty = panel("EmptyHealthOrGas", dark, 820, 480, 290);
    deco(empty, "Image", kWhite).rectTransform().place({0.5f, 0.5f}, {0, 0}, {280, 280});
    rm.txtEmptyHealthOrGas = &text(empty, "txtEmptyHealthOrGas", 38, kYellow, 0, 460);
    // text() turns wrapping on; it is turned off again here so that just the line breaks in the
    // notice itself count.
    rm.txtEmptyHealthOrGas->wrap = false;
    rm.EmptyHealthOrGas = &empty;

    GameObject& noConn = panel("noConnection", Color::rgb(200, 30, 30, 230), 900, 140, 500);
    text(noConn, "txtNoConnection", 40, kWhite, 0).text = Multilanguage::NoConnection();
    rm.noConnection = &noConn;

    // The end of a race: its panels are opaque (nothing of the race shows through them) and stand
    // in one column, centred: the results at the top, the header of a lost race, the end buttons,
    // then the next stage above the finish banner and the gearbox.
    const Color endPanel = Color::rgb(20, 26, 40);
    constexpr float kEndWidth = 900;
    // The end buttons: the race ends show them at the anchored position (26, 606). The pivot sits 26
    // right of the middle, so that position centres them on the screen, above the gearbox.
    GameObject& container = panel("containerButtons", endPanel, kEndWidth, 300, 0);
    auto& containerRect = *container.getComponent<ui::RectTransform>();
    containerRect.place({0.5f, 0}, {26, 606}, {kEndWidth, 300});
    // The pivot is a fraction, 0.5 + 26 / 900 = 0.5289, so it survives the later rescaling: at a
    // width of 600 it lies 17.33 right of the middle, and 17.33 * 1.5 is 26 again. Changing the
    // width without this formula would shift the buttons off centre.
    containerRect.pivot.x = 0.5f + 26.f / kEndWidth;
    auto& restart = ui::createButton(container, "btnRestart", "", Color::rgb(46, 204, 113), 44);
    // This place is provisional: buildEndPanel sets the button to 620 x 110, shifted 60 to the
    // left, to make room for the refill button.
    restart.rectTransform().place({0.5f, 1}, {0, -16}, {560, 110});
    // the caption first, then the coin picture
    if (auto* caption = restart.gameObject().findChild("Text")) {
        // After the renaming, a search for a child called Text no longer finds the caption; it has
        // to be looked up as txtRestart.
        caption->name = "txtRestart";
        // clear of the coin on the right
        caption->getComponent<ui::RectTransform>()->stretch(20, 0, 110, 0);
    }
    deco(restart.gameObject(), "Coin", kWhite, gz::picture("Sprites/Coin", kYellow, 32, 32)).rectTransform().place({1, 0.5f}, {-20, 0}, {70, 70});
    auto& mainMenu = ui::createButton(container, "btnMainMenu", "", Color::rgb(47, 128, 237), 40);
    mainMenu.rectTransform().place({0.5f, 0}, {0, 20}, {740, 100});
    if (auto* t = mainMenu.gameObject().findChild("Text")) {
        t->name = "txtMainMenu";
        rm.txtMainMenu = t->getComponent<ui::Text>();
    }
    rm.containerButtons = &container;
    rm.btnRestart = &restart.gameObject();

    auto& gameOver = ui::createButton(root, "btnGameOver", Multilanguage::GameOver(), Color::rgb(200, 30, 30), 64);
    // Narrower than the column: the gauges' captions stay clear of it.
    gameOver.rectTransform().place({0.5f, 0}, {0, 930}, {680, 120});
    rm.btnGameOver = &gameOver.gameObject();

    auto& next = ui::createButton(root, "btnNextStage", "", Color::rgb(255, 140, 26), 40);
    next.rectTransform().place({0.5f, 0}, {0, 386}, {kEndWidth, 200});
    if (auto* t = next.gameObject().findChild("Text")) t->name = "btnTextNextStage";
    deco(next.gameObject(), "TapHere", kWhite, gz::picture("Sprites/Fingerprint")).rectTransform().place({1, 0}, {-10, 10}, {90, 90});
    rm.btnNextStage = &next.gameObject();

    // The results: the stage above, the level (after a level's last stage) below it. Child 0 the
    // exclamation, child 1 the position, child 2 the medal or cup.
    for (const char* name : {"FinalStage", "FinalLevel"}) {
        const bool stage = std::string(name) == "FinalStage";
        // Both panels are 360 tall. Centred at 560 and 180 above the middle, they cover 380 to 740
        // and 0 to 360, with a gap of 20 between them.
        GameObject& p = panel(name, endPanel, kEndWidth, 360, stage ? 560 : 180);
        const std::string which = stage ? "Stage" : "Level";
        // A braced list is evaluated from left to right, so the exclamation is created first and
        // the position second. That fixes them as children 0 and 1, with the medal or cup added
        // after the loop as child 2.
        for (auto* t : {&text(p, ("txtExclamation" + which).c_str(), 60, kYellow, 115, 90),
                        &text(p, ("txtPosition" + which).c_str(), 44, kWhite, -50, 190)}) {
            // This leaves room for the picture on the right. In the 900 wide panel the text
            // becomes 580 wide with its middle at 340, so it covers 50 to 630; the picture, 240
            // wide with a margin of 30, covers 630 to 870.
            t->rectTransform().sizeDelta.x = -320;
            t->rectTransform().anchoredPosition.x = -110;
        }
        deco(p, stage ? "imgMedal" : "imgCup", Color::clear()).rectTransform().place({1, 0.5f}, {-30, 0}, {240, 240});
        (stage ? rm.FinalStage : rm.FinalLevel) = &p;
    }

    GameObject& zero = panel("pnlZeroToken", dark, 800, 420, 0);
    rm.txtZeroTokenDescription = &text(zero, "txtZeroTokenDescription", 40, kWhite, 100);
    text(zero, "txtZeroTokenVideos", 34, kYellow, 0);
    rm.pnlZeroToken = &zero;

    // buildEndPanel enlarges this panel to a height of 440 and moves its text up, to fit an OK
    // button below it.
    GameObject& info = panel("pnlInformation", dark, 800, 300, 0);
    rm.txtPnlInformation = &text(info, "txtPnlInformation", 40, kWhite, 0);
    rm.pnlInformation = &info;

    // buildEndPanel turns this object into a full screen shade and moves the children made here
    // onto a card of the same 900 x 1000 size, so positions given here still hold on that card.
    GameObject& refill = panel("pnlRefill", dark, 900, 1000, 0);
    rm.txtRefill = &text(refill, "txtRefill", 56, kYellow, 420);
    rm.txtRefillDescription = &text(refill, "txtRefillDescription", 32, kWhite, 330);
    // The y values of the three video captions and of the not available notice are replaced in
    // buildEndPanel, which lines the captions up with their video buttons. The title and
    // description keep the places given above.
    rm.txtVideoGarage = &text(refill, "txtVideoGarage", 30, kWhite, 230);
    rm.txtVideoGasoline = &text(refill, "txtVideoGasoline", 30, kWhite, 150);
    rm.txtVideoNotAvailable = &text(refill, "txtVideoNotAvailable", 28, Color::rgb(230, 57, 70), 70);
    rm.txtBank = &text(refill, "txtBank", 30, kWhite, -10);
    struct Pack { const char* btn; const char* add; const char* count; float x; };
    // The buttons are 240 wide and 280 apart, which leaves 40 between them and 50 at each side of
    // the 900 wide panel.
    const Pack packs[] = {{"btnAddWrench", "txtAdd1", "txtMyWrenchPacks", -280},
                          {"btnAddGasoline", "txtAdd2", "txtMyGasolinePacks", 0},
                          {"btnAddTurbo", "txtAdd3", "txtMyTurboPacks", 280}};
    for (const auto& p : packs) {
        auto& b = ui::createButton(refill, p.btn, "", Color::rgb(47, 128, 237), 36);
        b.rectTransform().place({0.5f, 0}, {p.x, 80}, {240, 200});
        // The caption is fetched before the next line renames it, because the lookup goes by the
        // name Text. buildEndPanel later finds it under its new name.
        auto* add = b.gameObject().findChild("Text")->getComponent<ui::Text>();
        b.gameObject().findChild("Text")->name = p.add;
        auto& count = label(b.gameObject(), p.count, "0", 36, kYellow, {0.5f, 1}, {0, -10}, {200, 50}, ui::TextAnchor::MiddleCenter, true);
        const std::string which = p.btn;
        // The button's name decides which RoadMove fields receive the widgets. A row added to
        // packs with another name would be drawn but stored nowhere, so it needs a branch here as
        // well.
        if (which == "btnAddWrench") { rm.btnAddWrench = &b; rm.txtAdd1 = add; rm.txtMyWrenchPacks = &count; }
        if (which == "btnAddGasoline") { rm.btnAddGasoline = &b; rm.txtAdd2 = add; rm.txtMyGasolinePacks = &count; }
        if (which == "btnAddTurbo") { rm.btnAddTurbo = &b; rm.txtAdd3 = add; rm.txtMyTurboPacks = &count; }
    }
    rm.pnlRefill = &refill;

    GameObject& bonus = panel("turboMaxBonus", dark, 800, 300, 0);
    text(bonus, "txtTurboMaxBonus", 40, kYellow, 0);
    rm.turboMaxBonus = &bonus;

    GameObject& change = panel("pnlChangeDifficult", dark, 860, 360, 300);
    rm.txtPnlChangeDifficult = &text(change, "txtPnlChangeDifficult", 48, kYellow, 70);
    rm.txtPnlChangeDifficultBottom = &text(change, "txtPnlChangeDifficultBottom", 32, kWhite, -60, 120);
    // The panel itself goes to the car, while its two texts belong to RoadMove.
    car.pnlChangeDifficult = &change;

    // Bridge signs (shown and flashed when a bridge comes).
    for (const char* name : {"BridgeSign", "BridgeNarrowSign"}) {
        auto& sign = deco(root, name, kYellow);
        // Both signs take the same place, 560 below the top edge, so they would cover each other
        // if shown together.
        sign.rectTransform().place({0.5f, 1}, {0, -560}, {520, 90});
        label(sign.gameObject(), "Text", std::string(name) == "BridgeSign" ? Multilanguage::Bridge() : Multilanguage::NarrowBridge(), 44,
              Color::black(), {0.5f, 0.5f}, {0, 0}, {500, 80}, ui::TextAnchor::MiddleCenter, true);
        (std::string(name) == "BridgeSign" ? rm.BridgeSign : rm.BridgeNarrowSign) = &sign.gameObject();
    }

    // The car gets the same objects as RoadMove, so these copies must come after the fields they
    // read have been set above.
    car.btnGameOver = rm.btnGameOver;
    car.containerButtons = rm.containerButtons;
}


// Entry point for building the scene into the given world. The gz::World made first is passed to
// each later step, which is how they come to share the same controllers.
void buildGroundZeroScene(World& world) {
    const gz::World s = gz::buildWorld(world);
    gz::buildTraffic(s);
    gz::buildRoadTemplates(s);
    gz::buildEffects(s);
    auto& canvas = ui::createCanvas(world, "Canvas", 0);
    GameObject& root = canvas.gameObject();
    buildHudBands(s, root);
    buildGearbox(s, root);
    buildPanels(s, root);
    gz::buildEndPanel(s, root);
    // The race ends show the end buttons enlarged 1.5 times: they are laid out at two thirds of the
    // size they are seen at (texts keep their point size, which the UI does not scale), and carry
    // that scale from the start.
    if (auto* container = s.rm.containerButtons.get()) {
        // This must run after buildEndPanel, which adds the refill button to this container. Its
        // 100 x 110 is stored as 66.7 x 73.3 and seen at full size; a button added after this call
        // would appear one and a half times too large.
        layOutForScale(*container, kEndButtonsScale);
        container->transform().localScale = {kEndButtonsScale, kEndButtonsScale, 1};
    }
}

}  // namespace race
