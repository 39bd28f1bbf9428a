/*
 * Lays out a dimming shade with an opaque box on it, holding a title, a search row, a scrolling
 * friend list and two wide buttons. The code only builds and wires: a FriendsController on an
 * object of its own receives the parts it has to fill or switch, and the open, back, invite and
 * search buttons call into it. Friend rows are not made here; the controller gets a template whose
 * part names it relies on. The shade carries the whole visible panel, so switching that one object
 * shows or hides everything.
 */
#include "accounts/FriendsPanel.hpp"

#include "accounts/AccountsLook.hpp"
#include "accounts/FriendsController.hpp"
#include "foundation/Multilanguage.hpp"
#include "platform/engine/Audio.hpp"
#include "platform/engine/Texture.hpp"
#include "platform/engine/ui/Ui.hpp"

namespace accounts {

namespace ui = engine::ui;
using engine::Color;
using engine::GameObject;

namespace {

const Color kBox = Color::rgb(24, 36, 62);  // opaque: the menu must not show through
const Color kRow = Color::rgb(34, 48, 80, 235);
using look::kYellow;

std::shared_ptr<engine::Sprite> sprite(const char* path) { return engine::Resources::loadSprite(path); }

// Without an icon the caption keeps the placement createButton gave it. With one it moves
// left-aligned behind the picture, all sizes following the button's height: at 120 the icon is 84
// square at offset 24 and ends at 108, and the text begins at 132.
ui::Button& iconButton(GameObject& parent, const char* name, const std::string& caption, Color color,
                       engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size, const char* icon) {
    auto& b = ui::createButton(parent, name, caption, color, 34);
    b.rectTransform().place(anchor, pos, size);
    if (auto* img = b.gameObject().getComponent<ui::Image>()) img->sprite = sprite("Sprites/Button");
    if (auto* t = b.gameObject().findChild("Text")) {
        auto* text = t->getComponent<ui::Text>();
        text->color = Color::white();
        text->bold = true;
        if (icon) {
            t->getComponent<ui::RectTransform>()->stretch(size.y * 1.1f, 0, 10, 0);
            text->alignment = ui::TextAnchor::MiddleLeft;
        }
    }
    if (icon) {
        auto& i = ui::createImage(b.gameObject(), "Icon", Color::white(), sprite(icon));
        i.preserveAspect = true;
        // The picture takes no part in hit tests, so the tap belongs to the button beneath it.
        i.raycastTarget = false;
        i.rectTransform().place({0, 0.5f}, {size.y * 0.2f, 0}, {size.y * 0.7f, size.y * 0.7f});
    }
    return b;
}

// One friend: flag, name, selected car and the remove button, under the row's first child.
GameObject& friendRowTemplate(engine::World& world) {
    GameObject& row = world.createTemplate("friendRow");
    row.tag = "StageRow";
    auto& bg = row.addComponent<ui::Image>();
    bg.color = kRow;
    // 860 is the list's width of 880 less the layout's padding of 10 on either side; change them
    // together.
    ui::rectTransformOf(bg).sizeDelta = {860, 130};
    GameObject& parts = ui::createRect(row, "Parts").gameObject();
    // Flag, name and car stay empty in the template, as their content differs from friend to
    // friend. The object names are how the parts are found again, so renaming one here breaks the
    // lookup.
    auto& flag = ui::createImage(parts, "imgFlag", Color::white());
    flag.raycastTarget = false;
    flag.rectTransform().place({0, 0.5f}, {24, 0}, {96, 64});
    auto& name = ui::createText(parts, "txtFirstName", "", 38, Color::white());
    name.bold = true;
    name.alignment = ui::TextAnchor::MiddleLeft;
    // Up to the car picture; the longest name shrinks to fit.
    name.rectTransform().place({0, 0.5f}, {140, 0}, {460, 100});
    name.fitBox();
    auto& car = ui::createImage(parts, "imgCarSelected", Color::white());
    car.preserveAspect = true;
    car.raycastTarget = false;
    // Measured in a row 860 wide, the picture spans 620 to 690, between the name (140 to 600) and
    // the remove button (740 to 840).
    car.rectTransform().place({1, 0.5f}, {-170, 0}, {70, 116});
    auto& remove = ui::createButton(parts, "btnRemoveFriend", "", Color::rgb(200, 40, 40), 30);
    remove.rectTransform().place({1, 0.5f}, {-20, 0}, {100, 100});
    auto& x = ui::createImage(remove.gameObject(), "Icon", Color::white(), sprite("Sprites/IconClose"));
    x.preserveAspect = true;
    x.raycastTarget = false;
    x.rectTransform().stretch(18, 18, 18, 18);
    return row;
}

}  // namespace

void buildFriendsPanel(GameObject& canvas, ui::Button& btnOpenFriends) {
    engine::World& world = canvas.world();
    auto& shade = ui::createPanel(canvas, "pnlFriends", Color::rgb(0, 0, 0, 180));
    auto& box = ui::createImage(shade.gameObject(), "FriendsBox", kBox);
    box.rectTransform().place({0.5f, 0.5f}, {0, 0}, {960, 1560});
    GameObject& B = box.gameObject();

    auto& title = ui::createText(B, "txtFriendsTitle", Multilanguage::MyFriends(), 56, kYellow);
    title.bold = true;
    title.rectTransform().stretchWidth(1, -30, 90, 30, 30);

    auto& search = ui::createInputField(B, "txtSearchFriend", Multilanguage::DriverName(), 38);
    search.rectTransform().place({0, 1}, {40, -150}, {600, 100});
    search.characterLimit = 15;
    auto& searchButton = ui::createButton(B, "btnSearchFriend", Multilanguage::Search(), Color::rgb(47, 128, 237), 34);
    searchButton.rectTransform().place({1, 1}, {-40, -150}, {240, 100});

    auto& list = ui::createScrollView(B, "svFriends", Color::rgb(0, 0, 0, 70));
    // The list reaches from 290 to 1250 below the top of the box. The invite button's upper edge
    // lies at 1560 - 170 - 120 = 1270, so a taller list would run into it.
    list.rectTransform().place({0.5f, 1}, {0, -290}, {880, 960});
    // Relies on createScrollView giving its content a VerticalLayout, which then stacks the rows
    // without positions of their own.
    auto* layout = list.content->gameObject().getComponent<ui::VerticalLayout>();
    layout->spacing = 12;
    layout->paddingTop = layout->paddingLeft = layout->paddingRight = 10;

    auto& invite = iconButton(B, "btnInvite", Multilanguage::Invite(), Color::rgb(46, 170, 90), {0.5f, 0}, {0, 170},
                              {700, 120}, "Sprites/IconShare");
    auto& close = iconButton(B, "btnCloseFriends", Multilanguage::Back(), Color::rgb(47, 128, 237), {0.5f, 0}, {0, 30},
                             {700, 120}, "Sprites/IconClose");

    // Created in the world and not under the shade, so the controller and its click sound are not
    // switched off with the panel.
    GameObject& ctrl = world.createObject("FriendsController");
    auto& click = ctrl.addComponent<engine::AudioSource>();
    click.clip = engine::AudioClip::load("Sounds/ButtonClick");
    auto& friends = ctrl.addComponent<FriendsController>();
    friends.doAwake = true;
    friends.pnlFriends = &shade.gameObject();
    friends.txtSearchFriend = &search;
    friends.friendRow = &friendRowTemplate(world);
    friends.myContainer = &list.content->gameObject();
    friends.buttonClickFX = &ctrl;
    // A child of the list and not of its content: the notice neither scrolls nor takes a place
    // among the rows. It starts hidden, so it does not flash up before the friends are known.
    auto& none = ui::createText(list.gameObject(), "txtNoFriends", Multilanguage::NoFriends(), 44, Color::rgb(170, 180, 200));
    none.bold = true;
    none.wrap = true;
    none.rectTransform().place({0.5f, 1}, {0, -120}, {800, 140});
    none.gameObject().setActive(false);
    friends.txtNoFriends = &none.gameObject();

    // The handlers hold a Ref and test it, because the open button belongs to the menu and may be
    // tapped when the controller is gone; the tap then does nothing.
    engine::Ref<FriendsController> ref(&friends);
    btnOpenFriends.onClick.addListener([ref] { if (ref) ref->OpenFriendPanel(); });
    close.onClick.addListener([ref] { if (ref) ref->CloseFriendPanel(); });
    invite.onClick.addListener([ref] { if (ref) ref->createLink(); });
    searchButton.onClick.addListener([ref] { if (ref) ref->SearchFriend(); });
}

}  // namespace accounts
