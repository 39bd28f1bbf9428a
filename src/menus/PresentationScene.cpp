/*
 * Builds the object tree of the stage presentation and wires it to one PresentationController.
 * Widgets are created from back to front, since a later child of the canvas root lies over an
 * earlier one. Along the way the parts the controller needs go into its fields, and captions go
 * into its label list, each paired with the function that supplies it. Button presses reach the
 * controller through a Ref that is tested at the moment of the press. The two control-mode buttons
 * get controllers built from the finished one, so that step has to stay last.
 */
#include "menus/PresentationScene.hpp"

#include "foundation/Multilanguage.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "menus/EventHandler.hpp"
#include "menus/MenuScreen.hpp"
#include "menus/PresentationController.hpp"

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::World;
namespace ui = engine::ui;
namespace look = menus::look;
using look::Box;

namespace menus {

// The scene's own layout and build steps (every scene builder has its Refs, buildTop, kTitle).
namespace presentationScene {
namespace {

using namespace look::anchors;

// Each box gives an anchor, an offset and a size. From a top anchor a negative y moves down into
// the canvas; from a bottom anchor a positive y moves up into it.
const Box kMenuTop{kTopLeft, {190, -85}, {320, 100}};
const Box kTitle{kTop, {150, -85}, {640, 100}};
const Box kStageCaption{kTop, {0, -260}, {1000, 140}};
// Shared by the stage picture, the level picture and the invisible next button, so a change here
// keeps all three aligned.
const Box kMaps{kTop, {0, -930}, {960, 960}};
const Box kNext{kBottom, {0, 200}, {560, 150}};  // over the play button while the level page shows
const Box kPlay{kBottom, {0, 200}, {560, 150}};
const Box kInsertCoin{kBottom, {0, 310}, {560, 50}};
const Box kMenuBottom{kBottom, {-410, 200}, {220, 150}};

// Keeps the getter itself, not the string it returns now, so the caption can be fetched again
// later.
PresentationController::LabelText labelled(ui::Text& t, const std::string& (*getter)()) { return {&t, getter}; }

// Renames the button's text child and hands it back, or returns null when there is none, which is
// why callers test the result before registering a label.
ui::Text* buttonText(ui::Button& b, const std::string& name) {
    auto* t = b.gameObject().getComponentInChildren<ui::Text>(true);
    if (t) t->gameObject().name = name;
    return t;
}

// A control-mode button: button → frame → picture (the controller finds the button from the picture).
ui::Image& choiceButton(GameObject& card, const std::string& name, const std::string& textName,
                        const std::string& (*caption)(), const std::string& sprite, float x,
                        std::vector<PresentationController::LabelText>& labels) {
    auto& b = look::button(card, name, "", {{0.5f, 0}, {x, 200}, {360, 300}}, look::kRed, 36);
    if (auto* t = buttonText(b, textName)) {
        t->text = caption();
        look::place(t->rectTransform(), {{0.5f, 0}, {0, 40}, {340, 60}});
        labels.push_back(labelled(*t, caption));
    }
    // This level between button and picture is counted on: buildPresentationScene climbs exactly
    // two parents from the picture to reach the button, so adding or dropping a level here would
    // lead it to the wrong object.
    auto& frame = ui::createRect(b.gameObject(), "Frame");
    look::place(frame, {{0.5f, 1}, {0, -110}, {180, 180}});
    return look::picture(frame.gameObject(), name == "btnTwoHands" ? "twoHands" : "Swipe", sprite, {kMid, {0, 0}, {180, 180}});
}

}  // namespace
}  // namespace presentationScene

void buildPresentationScene(World& world) {
    using namespace presentationScene;
    look::music(world);
    GameObject& click = look::sound(world, "buttonClickFX", "Sounds/ButtonClick");
    auto& canvas = look::canvas(world);
    GameObject& root = canvas.gameObject();
    look::background(root);

    GameObject& controller = world.createObject("PresentationController");
    auto& pc = look::setUpController<PresentationController>(controller, click);
    auto& events = look::buttonHandlers(controller, click);
    // The handlers capture this Ref by value, not the local reference pc, and do nothing if it
    // yields null when the press comes.
    engine::Ref<PresentationController> self(&pc);
    // An alias of the controller's own list, so each push_back below lands in pc directly.
    auto& labels = pc.labels;

    // ---- top band: back to the menu (always there), the level and the stage
    auto& menuTop = look::button(root, "btnMainMenuTop", Multilanguage::MainMenu(), kMenuTop, look::kBlue, 36);
    if (auto* t = buttonText(menuTop, "txtMainMenuTop")) labels.push_back(labelled(*t, &Multilanguage::MainMenu));
    menuTop.onClick.addListener([self] { if (auto* p = self.get()) p->MainMenu(); });
    // This title and the stage caption are composed once, from the values at build time, and are
    // not registered as labels: a label holds a single getter, which could not supply the joined
    // values. With level 3 the title is the Level() word, a space and 3.
    look::label(root, "txtLevelTitle", Multilanguage::Level() + " " + std::to_string(clsOptions::level), kTitle, 56, look::kAccent, true);
    look::label(root, "txtStageTitle",
                Multilanguage::Stage() + " " + std::to_string(clsStages::idStage) + "\n" + clsStages::partenza + " - " +
                    clsStages::arrivo,
                kStageCaption, 52, look::kText, true);

    // ---- the stage page, with the level page over it
    auto& stage = look::picture(root, "MapsStage", "", kMaps);
    pc.MapsStage = &stage;
    auto& level = look::picture(root, "MapsLevel", "", kMaps);
    pc.MapsLevel = &level;
    // Has the same box as the two pictures and lies over them, so a press on the page calls Next
    // just as btnNext does.
    auto& fullScreen = ui::createButton(root, "btnNextFullScreen", "", Color::clear());
    look::place(fullScreen.rectTransform(), kMaps);
    if (auto* t = fullScreen.gameObject().getComponentInChildren<ui::Text>(true)) t->gameObject().setActive(false);
    fullScreen.onClick.addListener([self] { if (auto* p = self.get()) p->Next(); });
    pc.btnNextFullScreen = &fullScreen;

    auto& insertCoin = look::label(root, "txtInsertCoin", Multilanguage::InsertCoin(), kInsertCoin, 32, look::kAccent, true);
    labels.push_back(labelled(insertCoin, &Multilanguage::InsertCoin));
    auto& play = look::button(root, "btnPlay", Multilanguage::Play(), kPlay, look::kGo, 70);
    if (auto* t = buttonText(play, "txtPlay")) labels.push_back(labelled(*t, &Multilanguage::Play));
    play.onClick.addListener([self] { if (auto* p = self.get()) p->Play(); });
    pc.btnPlay = &play;
    // The level page's own way back, beside its next button.
    auto& menuBottom = look::button(root, "btnMainMenu", Multilanguage::MainMenu(), kMenuBottom, look::kBlue, 30);
    if (auto* t = buttonText(menuBottom, "txtMainMenu")) {
        t->wrap = true;
        labels.push_back(labelled(*t, &Multilanguage::MainMenu));
    }
    menuBottom.onClick.addListener([self] { if (auto* p = self.get()) p->MainMenu(); });
    pc.btnMainMenu = &menuBottom;

    // The level page's next button covers the play button until the stage page shows.
    auto& next = look::button(root, "btnNext", Multilanguage::Next(), kNext, look::kAccent, 60);
    if (auto* t = buttonText(next, "txtNext")) labels.push_back(labelled(*t, &Multilanguage::Next));
    next.onClick.addListener([self] { if (auto* p = self.get()) p->Next(); });
    pc.btnNext = &next;
    // ---- the loading notice, under the panels that ask or refuse (they must stay readable over it)
    pc.pnlLoading = &look::notice(root, "pnlLoading", Multilanguage::PleaseWait()).gameObject();
    // ---- the control-mode choice
    auto& choice = look::notice(root, "pnlChoiceControl", Multilanguage::SelectControl());
    GameObject& choiceCard = look::noticeCard(choice);
    look::place(*choiceCard.getComponent<ui::RectTransform>(), {kMid, {0, 0}, {900, 720}});
    // The message is looked up by the name the notice gave it and renamed only afterwards; a later
    // lookup by "txtMessage" would no longer find it. The other notices below follow the same
    // order.
    if (auto* t = choiceCard.findChild("txtMessage")) {
        t->name = "txtSelectControl";
        look::place(*t->getComponent<ui::RectTransform>(), {kTop, {0, -90}, {820, 120}});
        labels.push_back(labelled(*t->getComponent<ui::Text>(), &Multilanguage::SelectControl));
    }
    // The two choices stand at x -200 and 200 and are 360 wide, so 400 - 360 leaves a gap of 40
    // between them. The shop and continue buttons below use the same spacing.
    auto& handsImg = choiceButton(choiceCard, "btnTwoHands", "txtTwoHands", &Multilanguage::TwoHands, "Sprites/SteerLeft", -200, labels);
    auto& swipeImg = choiceButton(choiceCard, "btnSwipe", "txtSwipe", &Multilanguage::Swipe,
                                  "Sprites/Fingerprint", 200, labels);
    pc.pnlChoiceControl = &choice.gameObject();
    pc.twoHands = &handsImg;
    pc.Swipe = &swipeImg;
    // ---- the notices
    auto& newItem = look::notice(root, "pnlNewItemShop", "");
    GameObject& itemCard = look::noticeCard(newItem);
    look::place(*itemCard.getComponent<ui::RectTransform>(), {kMid, {0, 0}, {900, 720}});
    auto& header = look::label(itemCard, "txtHeaderNewItemShop", Multilanguage::Congratulations(), {kTop, {0, -80}, {820, 90}}, 60,
                               look::kAccent, true);
    labels.push_back(labelled(header, &Multilanguage::Congratulations));
    if (auto* t = itemCard.findChild("txtMessage")) {
        t->name = "txtDescriptionNewItemShop";
        look::place(*t->getComponent<ui::RectTransform>(), {kMid, {0, 40}, {820, 260}});
        pc.txtDescriptionNewItemShop = t->getComponent<ui::Text>();
    }
    auto& shop = look::button(itemCard, "btnShop", Multilanguage::CarShop(), {{0.5f, 0}, {-200, 100}, {360, 120}}, look::kAccent, 40);
    if (auto* t = buttonText(shop, "txtShop")) labels.push_back(labelled(*t, &Multilanguage::CarShop));
    // The one press in this scene that goes to the EventHandler instead of a
    // PresentationController.
    shop.onClick.addListener([ev = engine::Ref<EventHandler>(&events)] { if (auto* e = ev.get()) e->LoadCarShop(); });
    auto& cont = look::button(itemCard, "btnContinue", Multilanguage::Continue(), {{0.5f, 0}, {200, 100}, {360, 120}}, look::kGo, 40);
    if (auto* t = buttonText(cont, "txtContinue")) labels.push_back(labelled(*t, &Multilanguage::Continue));
    cont.onClick.addListener([self] { if (auto* p = self.get()) p->ContinueNewShopItem(); });
    pc.pnlNewItemShop = &newItem.gameObject();

    auto& comingSoon = look::notice(root, "pnlComingSoon", Multilanguage::ComingSoonNotice());
    if (auto* t = look::noticeCard(comingSoon).findChild("txtMessage")) {
        t->name = "txtComingSoonPresentation";
        labels.push_back(labelled(*t->getComponent<ui::Text>(), &Multilanguage::ComingSoonNotice));
    }
    pc.pnlComingSoon = &comingSoon.gameObject();

    auto& zero = look::notice(root, "pnlZeroToken", Multilanguage::pnlZeroToken());
    auto& closeZero = look::button(look::noticeCard(zero), "btnCloseZeroToken", "OK", {{0.5f, 0}, {0, 90}, {320, 110}}, look::kBlue, 44);
    closeZero.onClick.addListener([self] { if (auto* p = self.get()) p->closeZeroToken(); });
    pc.pnlZeroToken = &zero.gameObject();

    // Created last on the root, so it lies over the other panels.
    pc.noConnection = &look::notice(root, "noConnection", Multilanguage::NoConnection(), look::kRed).gameObject();

    // Each choice button has its own controller: its own picture enabled, the other one's disabled.
    for (auto [img, other, mode] : {std::tuple{&handsImg, &swipeImg, "twoHands"}, std::tuple{&swipeImg, &handsImg, "Swipe"}}) {
        GameObject& buttonObj = *img->gameObject().parent()->parent();
        // Built from pc once its fields are filled, so the button's instance starts with the same
        // panel and picture references. Moving this loop above any of those assignments would
        // leave that field unset in both instances.
        auto& own = buttonObj.addComponent<PresentationController>(pc);
        // This and the clearing of the labels touch the button's instance only; pc keeps its own
        // flag and label list.
        own.doAwake = false;
        own.labels.clear();
        own.enableImage = img;
        own.disableImage = other;
        // The handler outlives this loop pass, so it captures its own string, which holds
        // "twoHands" or "Swipe" for each later press.
        const std::string chosen = mode;
        buttonObj.getComponent<ui::Button>()->onClick.addListener(
            [ref = engine::Ref<PresentationController>(&own), chosen] { if (auto* p = ref.get()) p->SettaControlMode(chosen); });
    }
}

}  // namespace menus
