/*
 * Lays out the options screen and wires its buttons. The layout tables come first; the build
 * functions turn them into cards and widgets and store what they create in one set-up optionsMenu
 * through Refs. When that instance is filled, buildOptionsScene makes a serving copy of it for
 * each button that changes an option, and one more that does the updates. Opening and closing the
 * language panel goes through the EventHandler instead.
 */
#include "menus/OptionsScene.hpp"

#include <tuple>
#include <vector>

#include "foundation/Multilanguage.hpp"
#include "menus/EventHandler.hpp"
#include "menus/MenuServices.hpp"
#include "menus/MenuScreen.hpp"
#include "menus/optionsMenu.hpp"

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::World;
namespace ui = engine::ui;
namespace look = menus::look;
using look::Box;

namespace menus {

// The scene's own layout and build steps (every scene builder has its Refs, buildTop, kTitle).
namespace optionsScene {
namespace {

// ---------------------------------------------------------------- layout (reference pixels)

using namespace look::anchors;

// On the 1080 wide canvas the title covers x 390 to 1030, clear of the main-menu button, which
// ends at 350.
const Box kTitle{kTop, {170, -85}, {640, 100}};

// The three cards, top-down, each with its title.
struct CardSpec {
    const char* name;
    const char* titleName;
    const std::string& (*title)();
    float y, height;  // centre from the top, height
};
// The build functions take these entries by index, so their order is fixed. Centres and heights
// leave gaps of 40: the cards cover 240 to 940, 980 to 1430 and 1470 to 1790 below the top. A
// changed height means moving the centres after it.
const CardSpec kCards[] = {
    {"CardControl", "txtGameController", &Multilanguage::GameController, -590, 700},
    {"CardAudio", "txtAudioSettings", &Multilanguage::AudioSettings, -1205, 450},
    {"CardLanguage", "txtLanguage", &Multilanguage::Language, -1630, 320},
};
constexpr float kCardWidth = 980;
constexpr float kCardTitleY = -70;  // a title may take two lines

// The control-mode buttons inside their card.
struct ModeSpec {
    const char* button;
    const char* picture;
    const char* sprite;
    const char* mode;
    float x;
};
// The mode string is what SettaControlMode receives, and the builder also compares it to choose
// captions and fields, so it must stay in step with those comparisons.
const ModeSpec kModes[] = {
    {"btnTwoHands", "twoHands", "Sprites/SteerLeft", "twoHands", -230},
    {"btnSwipe", "Swipe", "Sprites/Fingerprint", "Swipe", 230},
};
// With centres at -230 and 230 and a width of 400 the two buttons keep 60 between them. Only y and
// the size are read from this box; x comes from kModes.
const Box kModeButton{kTop, {0, -395}, {400, 420}};
const Box kModeFrame{kTop, {0, -170}, {240, 240}};
const Box kModeCaption{{0.5f, 0}, {0, 55}, {380, 70}};

// The two switches: caption left, icon, button right.
struct SwitchSpec {
    const char* captionName;
    const std::string& (*caption)();
    const char* icon;
    const char* button;
    float y;  // from the card's top
};
const SwitchSpec kSwitches[] = {
    {"txtMusic", &Multilanguage::Music, "Sprites/IconMusic", "btnAudioOnOff", -195},
    {"txtFXSettings", &Multilanguage::FXSettings, "Sprites/IconSound", "btnFXOnOff", -340},
};
// Centres from the card's left edge. The icon covers 55 to 165, the caption 200 to 660 and the
// button 690 to 950, inside a card 980 wide.
constexpr float kSwitchIconX = 110, kSwitchCaptionX = 430, kSwitchButtonX = 820;

const Box kLanguageFlag{kTopLeft, {110, -190}, {120, 90}};
const Box kLanguageName{kTopLeft, {380, -190}, {380, 80}};
const Box kChangeLanguage{kTopLeft, {780, -190}, {340, 120}};

// The language panel: title, two columns of flags and names, a close button.
const Box kLanguageCard{kMid, {0, 0}, {960, 1100}};
const Box kLanguageTitle{kTop, {0, -90}, {880, 100}};
const Box kLanguageClose{{0.5f, 0}, {0, 95}, {360, 120}};

// ---------------------------------------------------------------- sections

struct Refs {
    optionsMenu* menu = nullptr;
    EventHandler* events = nullptr;
    GameObject* root = nullptr;
};

// Only remembers the text and its getter for a later change of language; the first wording is set
// by the caller.
void localised(Refs& r, ui::Text& t, const std::string& (*getter)()) { r.menu->labels.push_back({&t, getter}); }

GameObject& card(GameObject& root, const CardSpec& layout) {
    auto& c = ui::createImage(root, layout.name, look::kCard);
    c.raycastTarget = false;
    look::place(c.rectTransform(), {kTop, {0, layout.y}, {kCardWidth, layout.height}});
    return c.gameObject();
}

void buildTop(Refs& r) {
    look::mainMenuButton(*r.root, *r.events, r.menu->labels);
    localised(r, look::label(*r.root, "txtOptionsTitle", Multilanguage::Options(), kTitle, 64, look::kAccent, true),
              &Multilanguage::Options);
}

void buildControlModes(Refs& r, GameObject& c) {
    auto& title = look::label(c, kCards[0].titleName, kCards[0].title(), {kTop, {0, kCardTitleY}, {900, 110}}, 44, look::kMuted, true);
    localised(r, title, kCards[0].title);
    for (const auto& m : kModes) {
        auto& b = look::button(c, m.button, "", {kTop, {m.x, kModeButton.position.y}, kModeButton.size}, Color::white(), 40);
        // The button was made with an empty text, so the caption is placed and filled here before
        // it joins the labels.
        if (auto* t = look::buttonLabel(b, std::string(m.button) == "btnTwoHands" ? "txtTwoHands" : "txtSwipe")) {
            look::place(t->rectTransform(), kModeCaption);
            const auto caption = std::string(m.mode) == "Swipe" ? &Multilanguage::Swipe : &Multilanguage::TwoHands;
            t->text = caption();
            localised(r, *t, caption);
        }
        // The frame between button and picture matters: the wiring finds the button as the parent
        // of the picture's parent. Hanging the picture directly on the button would make that walk
        // end one level too high.
        auto& frame = ui::createRect(b.gameObject(), "Frame");
        look::place(frame, kModeFrame);
        auto& picture = look::picture(frame.gameObject(), m.picture, m.sprite, {kMid, {0, 0}, kModeFrame.size});
        // Every mode other than "Swipe" lands in twoHands, so a third entry in kModes would
        // overwrite that field.
        if (std::string(m.mode) == "Swipe") r.menu->Swipe = &picture;
        else r.menu->twoHands = &picture;
    }
}

void buildSwitches(Refs& r, GameObject& c) {
    auto& title = look::label(c, kCards[1].titleName, kCards[1].title(), {kTop, {0, kCardTitleY}, {900, 110}}, 44, look::kMuted, true);
    localised(r, title, kCards[1].title);
    for (const auto& s : kSwitches) {
        look::picture(c, std::string(s.button) + "Icon", s.icon, {kTopLeft, {kSwitchIconX, s.y}, {110, 110}});
        auto& caption = look::label(c, s.captionName, s.caption(), {kTopLeft, {kSwitchCaptionX, s.y}, {460, 80}}, 44, look::kText,
                                    true, ui::TextAnchor::MiddleLeft);
        localised(r, caption, s.caption);
        // "ON" is only a starting text and does not join the labels, so relabelling for a new
        // language leaves it alone.
        auto& b = look::button(c, s.button, "ON", {kTopLeft, {kSwitchButtonX, s.y}, {260, 110}}, Color::white(), 48);
        // As with the modes, any other name goes to btnFXOnOff; a further switch needs a branch of
        // its own.
        if (std::string(s.button) == "btnAudioOnOff") r.menu->btnAudioOnOff = &b;
        else r.menu->btnFXOnOff = &b;
    }
}

void buildLanguage(Refs& r, GameObject& c) {
    auto& title = look::label(c, kCards[2].titleName, kCards[2].title(), {kTop, {0, kCardTitleY}, {900, 110}}, 44, look::kMuted, true);
    localised(r, title, kCards[2].title);
    // Flag and name start empty, because they depend on the language in use; the controller holds
    // them through these two fields.
    r.menu->imgLanguageFlag = &look::picture(c, "imgLanguageFlag", "", kLanguageFlag);
    r.menu->txtLanguageName = &look::label(c, "txtLanguageName", "", kLanguageName, 44, look::kText, true, ui::TextAnchor::MiddleLeft);
    auto& change = look::button(c, "btnChangeLanguage", Multilanguage::ChangeLanguage(), kChangeLanguage, look::kBlue, 34);
    if (auto* t = look::buttonLabel(change, "txtChangeLanguage")) {
        t->wrap = true;
        localised(r, *t, &Multilanguage::ChangeLanguage);
    }
    change.onClick.addListener([ev = engine::Ref<EventHandler>(r.events)] { if (auto* e = ev.get()) e->showLanguage(); });
}

// The language panel over the screen: one button per language, each with its own controller.
void buildLanguagePanel(Refs& r, std::vector<std::pair<ui::Button*, std::string>>& buttons) {
    auto& panel = ui::createPanel(*r.root, "pnlLanguage", look::kDim);
    auto& c = ui::createImage(panel.gameObject(), "Card", look::kCard);
    look::place(c.rectTransform(), kLanguageCard);
    auto& title = look::label(c.gameObject(), "txtSelectLanguage", Multilanguage::SelectLanguage(), kLanguageTitle, 56, look::kAccent, true);
    localised(r, title, &Multilanguage::SelectLanguage);
    for (std::size_t i = 0; i < Multilanguage::languageCodes.size(); ++i) {
        const std::string code(Multilanguage::languageCodes[i]);
        const float x = i % 2 == 0 ? -225.f : 225.f;
        // Two languages share a row, since i / 2 is a whole-number division: entries 0 and 1 lie
        // at y -250, entries 2 and 3 at -440. Four rows fit: the fourth, at -820, ends at -895,
        // and the close button begins at -945. More than eight languages need a taller card.
        const float y = -250.f - 190.f * static_cast<float>(i / 2);
        auto& b = look::button(c.gameObject(), "btnLanguage" + code, optionsMenu::languageName(code), {kTop, {x, y}, {420, 150}},
                               look::kBlue, 36);
        // The name moves to the right part of the button, x 120 to 400, because the flag takes 20
        // to 120.
        if (auto* t = look::buttonLabel(b, "txtLanguage" + code)) look::place(t->rectTransform(), {{0, 0.5f}, {260, 0}, {280, 100}});
        auto& flag = look::picture(b.gameObject(), "Flag", "", {{0, 0.5f}, {70, 0}, {100, 75}});
        // A code without a flag leaves the image without a sprite; the button still works by its
        // name.
        flag.sprite = menus::flagPicture(optionsMenu::languageFlag(code));
        // Handed back to the caller, which adds the listeners once the set-up instance is complete
        // and can be copied.
        buttons.emplace_back(&b, code);
    }
    auto& close = look::button(c.gameObject(), "btnCloseLanguage", "X", kLanguageClose, look::kRed, 52);
    close.onClick.addListener([ev = engine::Ref<EventHandler>(r.events)] { if (auto* e = ev.get()) e->hideLanguage(); });
    // Both need the panel: the handler to show and hide it, the menu as part of its own
    // references.
    r.menu->pnlLanguage = &panel.gameObject();
    r.events->pnlLanguage = &panel.gameObject();
}

}  // namespace
}  // namespace optionsScene

// Builds in a fixed order: the widgets fill the set-up instance first, the copies follow. A field
// set on the set-up instance after the first call of serve would be missing from the copies
// already made.
void buildOptionsScene(World& world) {
    using namespace optionsScene;
    auto [root, click] = look::screen(world);

    // The set-up instance, with the menu buttons' handlers beside it.
    GameObject& controller = world.createObject("OptionsController");
    auto& menu = look::setUpController<optionsMenu>(controller, click);
    auto& events = look::buttonHandlers(controller, click);
    Refs r{&menu, &events, &root};

    buildTop(r);
    GameObject& control = card(root, kCards[0]);
    buildControlModes(r, control);
    GameObject& audio = card(root, kCards[1]);
    buildSwitches(r, audio);
    GameObject& language = card(root, kCards[2]);
    buildLanguage(r, language);
    std::vector<std::pair<ui::Button*, std::string>> languageButtons;
    buildLanguagePanel(r, languageButtons);
    menu.noConnection = &look::notice(root, "noConnection", Multilanguage::NoConnection(), look::kRed).gameObject();

    // The other instances: a copy of the set-up one, each keeping what its place needs.
    auto serve = [&](GameObject& where) -> optionsMenu& {
        auto& own = look::servingCopy(where, menu);
        // The language name and flag stay with the set-up instance alone; the copies must not hold
        // them.
        own.txtLanguageName = nullptr;
        own.imgLanguageFlag = nullptr;
        return own;
    };
    auto& watchdog = serve(world.createObject("OptionsWatchdog"));
    // Set on this copy after it was made, so the copies that serve the buttons do not inherit it.
    watchdog.doUpdate = true;
    // Each round swaps the roles: on the two-hands button enableImage is its own picture and
    // disableImage the swipe picture, on the swipe button the other way round. Both pictures must
    // exist by now, as they are dereferenced.
    for (auto [mine, other, mode] : {std::tuple{menu.twoHands, menu.Swipe, "twoHands"}, std::tuple{menu.Swipe, menu.twoHands, "Swipe"}}) {
        GameObject& buttonObj = *mine->gameObject().parent()->parent();
        auto& own = serve(buttonObj);
        own.enableImage = mine;
        own.disableImage = other;
        // A plain string of its own for the listener to capture, as capturing a structured binding
        // is not allowed before C++20.
        const std::string chosen = mode;
        buttonObj.getComponent<ui::Button>()->onClick.addListener(
            [ref = engine::Ref<optionsMenu>(&own), chosen] { if (auto* m = ref.get()) m->SettaControlMode(chosen); });
    }
    auto& music = serve(menu.btnAudioOnOff->gameObject());
    menu.btnAudioOnOff->onClick.addListener([ref = engine::Ref<optionsMenu>(&music)] { if (auto* m = ref.get()) m->SettaAudioOnOff(); });
    auto& effects = serve(menu.btnFXOnOff->gameObject());
    menu.btnFXOnOff->onClick.addListener([ref = engine::Ref<optionsMenu>(&effects)] { if (auto* m = ref.get()) m->SettaFXOnOff(); });
    for (auto& [button, code] : languageButtons) {
        auto& own = serve(button->gameObject());
        // The code is copied into the listener, because languageButtons ends with this function
        // while the button lives on.
        button->onClick.addListener([ref = engine::Ref<optionsMenu>(&own), c = code] { if (auto* m = ref.get()) m->RefreshLanguage(c); });
    }
}

}  // namespace menus
