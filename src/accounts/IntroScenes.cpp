/*
 * Builds two scenes wholly in code, the landing page and the intro pager. Both create the canvas
 * and its widgets and a controller object that is handed references to the widgets it drives, with
 * the buttons bound last. On the landing page the buttons call the controller; in the intro the
 * one button loads the login scene directly, and CreateProfile only receives the window and the
 * pages. Texts are measured down from the top edge and buttons up from the bottom edge.
 */
#include "accounts/IntroScenes.hpp"

#include <fmt/format.h>

#include "foundation/Scenes.hpp"
#include "accounts/AccountsLook.hpp"
#include "accounts/CreateProfile.hpp"
#include "accounts/LandingController.hpp"
#include "foundation/Multilanguage.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/Texture.hpp"
#include "platform/engine/ui/Ui.hpp"

using engine::Color;
using engine::GameObject;
namespace ui = engine::ui;

namespace accounts {

namespace {

using look::kBackground;
using look::kYellow;

// y is the distance from the bottom edge of the parent. With a height of 150, the landing page's
// steps of 200 (220, 420, 620) leave gaps of 50.
ui::Button& wideButton(GameObject& parent, const std::string& name, const std::string& text, Color color, float y) {
    auto& b = look::button(parent, name, text, color, 52);
    b.rectTransform().place({0.5f, 0}, {0, y}, {700, 150});
    return b;
}

// The pages of the intro: a colour, a car and a headline each.
struct Page {
    const char* headline;
    const char* car;
    Color color;
};
// The order here is the order in which the pager receives the pages. An added entry becomes a
// further page with no other change in this code.
const Page kPages[] = {
    {"DRIVE ACROSS TEN COUNTRIES", "Sprites/blue", Color::rgb(47, 128, 237)},
    {"DODGE THE TRAFFIC", "Sprites/pink", Color::rgb(230, 57, 70)},
    {"KEEP FUEL AND HEALTH UP", "Sprites/rainbow", Color::rgb(46, 160, 90)},
    {"BEAT THE WORLD'S BEST TIMES", "Sprites/blue", Color::rgb(120, 80, 200)},
};

}  // namespace

void buildLandingScene(engine::World& world) {
    auto& canvas = ui::createCanvas(world, "Canvas");
    GameObject& root = canvas.gameObject();
    ui::createPanel(root, "Background", kBackground);
    auto& title = ui::createText(root, "txtTitle", "KLOV", 180, kYellow);
    title.bold = true;
    title.rectTransform().stretchWidth(1, -180, 220);
    auto& idLabel = ui::createText(root, "txtUserIDLabel", "USER ID", 40, look::kMuted);
    idLabel.rectTransform().stretchWidth(1, -560, 60);
    // Left empty here, like the driver name below: LandingController writes both when it starts
    // and again on each refresh.
    auto& id = ui::createText(root, "txtUserID", "", 44, Color::white());
    id.rectTransform().stretchWidth(1, -630, 70, 40, 40);
    id.fitBox();
    auto& nameLabel = ui::createText(root, "txtNomePilotaLabel", "DRIVER", 40, look::kMuted);
    nameLabel.rectTransform().stretchWidth(1, -780, 60);
    auto& name = ui::createText(root, "txtNomePilota", "", 80, Color::white());
    name.bold = true;
    name.fitBox();
    name.rectTransform().stretchWidth(1, -860, 110, 40, 40);
    auto& reload = wideButton(root, "btnCaricaDati", "REFRESH", Color::rgb(60, 72, 100), 620);
    auto& go = wideButton(root, "btnGoToStart", "START", Color::rgb(46, 204, 113), 420);
    auto& out = wideButton(root, "btnLogOut", "SIGN OUT", Color::rgb(230, 57, 70), 220);

    GameObject& page = world.createObject("LandingController");
    auto& landing = page.addComponent<LandingController>();
    landing.txtUserID = &id;
    landing.txtNomePilota = &name;
    engine::Ref<LandingController> L(&landing);
    reload.onClick.addListener([L] { if (L) L->CaricaDati(); });
    go.onClick.addListener([L] { if (L) L->GoToStart(); });
    out.onClick.addListener([L] { if (L) L->LogOut(); });
}

void buildStartScene(engine::World& world) {
    auto& canvas = ui::createCanvas(world, "Canvas");
    GameObject& root = canvas.gameObject();
    ui::createPanel(root, "Background", kBackground);
    // The window the pages pass through; its width is the page width.
    auto& window = ui::createRect(root, "cartoonWindow");
    window.place({0.5f, 1}, {0, -300}, {760, 1000});
    // Hanging the window by its top middle makes -300 the place of its upper edge. It then covers
    // 300 to 1300 from the top, and the swipe hint at 1360 stays below it.
    window.pivot = {0.5f, 1};
    auto& pager = world.createObject("CreateProfile").addComponent<CreateProfile>();
    pager.cartoonWindow = &window.gameObject();
    int i = 0;
    for (const auto& p : kPages) {
        auto& img = ui::createImage(window.gameObject(), fmt::format("introImage{}", i++), p.color);
        // All pages start on top of one another in the middle of the window and are exactly its
        // size, 760 by 1000. Change both sizes together, or neighbouring pages no longer line up
        // with the page width.
        img.rectTransform().place({0.5f, 0.5f}, {0, 0}, {760, 1000});
        img.raycastTarget = false;
        auto& car = ui::createImage(img.gameObject(), "imgCar", Color::white(), engine::Resources::loadSprite(p.car));
        car.rectTransform().place({0.5f, 0.5f}, {0, 120}, {260, 520});
        car.preserveAspect = true;
        car.raycastTarget = false;
        auto& headline = ui::createText(img.gameObject(), "txtHeadline", p.headline, 60, Color::white());
        headline.bold = true;
        headline.wrap = true;
        headline.rectTransform().stretchWidth(0, 110, 200, 40, 40);
        // Appended in table order, so index 0 is introImage0 and the list has as many entries as
        // kPages.
        pager.introImages.emplace_back(&img.rectTransform());
    }
    auto& hint = ui::createText(root, "txtSwipe", Multilanguage::Swipe(), 40, look::kMuted);
    hint.rectTransform().stretchWidth(1, -1360, 60);
    auto& play = wideButton(root, "btnStartPlay", Multilanguage::Play(), Color::rgb(46, 204, 113), 160);
    // Holding the world by reference is enough, as the button that owns this handler lives in that
    // same world.
    play.onClick.addListener([&world] { foundation::loadScene(world.services(), foundation::kLoginScene); });
}

}  // namespace accounts
