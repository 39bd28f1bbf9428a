/*
 * Builds the login screen in code: first the widgets under one canvas, then the controllers, and
 * last the listeners that lead from buttons to controller methods. Small helpers place boxes by
 * their distance from the parent's top edge, and siblings created later lie over earlier ones, so
 * creation order is also stacking order. One PanelLoginController switches panels, two
 * LoginControllers run login and sign-up on their own input fields, and one FlagsController serves
 * both country lists. The LoginControllers share the error line, the overlays and the hidden
 * country code. The wiring takes references to the widgets, so these must exist first.
 */
#include "accounts/LoginScene.hpp"

#include <fmt/format.h>

#include "accounts/AccountsLook.hpp"
#include "accounts/FlagsController.hpp"
#include "accounts/LoginController.hpp"
#include "accounts/PanelLoginController.hpp"
#include "foundation/Multilanguage.hpp"
#include "platform/engine/Audio.hpp"
#include "platform/engine/Texture.hpp"
#include "platform/engine/ui/Ui.hpp"

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::World;
namespace ui = engine::ui;

namespace accounts {

namespace {

// ---- look ----
using look::kBackground;
using look::kMuted;
using look::kYellow;
using look::labelOf;
const Color kCard = Color::rgb(28, 38, 64);
const Color kWhite = Color::white();
const Color kRed = Color::rgb(230, 57, 70);
const Color kGreen = Color::rgb(46, 204, 113);
const Color kBlue = Color::rgb(47, 128, 237);
const Color kFacebook = Color::rgb(59, 89, 152);
const Color kGoogle = Color::rgb(234, 67, 53);
const Color kGrey = Color::rgb(120, 130, 150);
const Color kField = Color::rgb(245, 247, 252);
// The fourth value is the opacity: at 245 of 255 a notice almost hides the screen under it, while
// the loading overlay's 170 leaves it visible.
const Color kNoticeShade = Color::rgb(10, 14, 26, 245);

// A box of a panel, in reference pixels from the panel's top centre.
struct Box {
    // Positive values go down here but up in place(), hence the -at.y in the helpers. A field with
    // y 170 and height 120 ends at 290, so the next one at 320 leaves a gap of 30.
    float y;       // top edge, downwards from the top of the parent
    float width;
    float height;
};

// A panel 960 wide, hung from the parent's top centre. Anchor and pivot are both at the top, so y
// is the card's upper edge and a change of height moves only the lower one: y 560 with height 800
// covers 560 to 1360.
GameObject& card(GameObject& parent, const std::string& name, float y, float height, Color color = kCard) {
    auto& p = ui::createPanel(parent, name, color);
    p.rectTransform().place({0.5f, 1}, {0, -y}, {960, height});
    p.rectTransform().pivot = {0.5f, 1};
    return p.gameObject();
}

// Text placed by its top edge, like the cards. An empty text is allowed: labels that follow the
// language are created empty and reach the LoginControllers through Labels.
ui::Text& label(GameObject& parent, const std::string& name, const std::string& text, float size, Color color, Box at,
                bool bold = false) {
    auto& t = ui::createText(parent, name, text, size, color);
    t.rectTransform().place({0.5f, 1}, {0, -at.y}, {at.width, at.height});
    t.rectTransform().pivot = {0.5f, 1};
    t.bold = bold;
    t.wrap = true;
    // Called last, when the rectangle, the weight and the wrapping are final.
    t.fitBox();
    return t;
}

// A button whose label is a named text (the labels that follow the language have names).
ui::Button& button(GameObject& parent, const std::string& name, const std::string& labelName, const std::string& text,
                   Color color, Box at, float fontSize = 46) {
    auto& b = look::button(parent, name, text, color, fontSize);
    b.rectTransform().place({0.5f, 1}, {0, -at.y}, {at.width, at.height});
    // The object name goes on the label inside the button, not on the button, which already has
    // its own. A button without a label just stays unnamed there.
    if (auto* t = labelOf(b)) t->gameObject().name = labelName;
    return b;
}

// An input field whose placeholder object gets its own name, because the placeholder text changes
// with the language and is wired separately through Labels. The image and the placeholder are
// optional, so both are checked before use.
ui::InputField& field(GameObject& parent, const std::string& name, const std::string& placeholderName, Box at,
                      bool password = false) {
    auto& f = ui::createInputField(parent, name, "", 44);
    f.rectTransform().place({0.5f, 1}, {0, -at.y}, {at.width, at.height});
    f.rectTransform().pivot = {0.5f, 1};
    f.password = password;
    if (auto* img = f.gameObject().getComponent<ui::Image>()) img->color = kField;
    if (auto* ph = f.placeholder.get()) ph->gameObject().name = placeholderName;
    return f;
}

// The dropdown shared by both driver panels. It comes back without countries: the lists are handed
// to the FlagsController at the end of the scene.
ui::Dropdown& countryList(GameObject& parent, const std::string& name, Box at) {
    auto& d = ui::createDropdown(parent, name, 40);
    d.rectTransform().place({0.5f, 1}, {0, -at.y}, {at.width, at.height});
    d.rectTransform().pivot = {0.5f, 1};
    d.listItemHeight = 96;
    if (auto* img = d.gameObject().getComponent<ui::Image>()) img->color = kField;
    // The flag at the left, the name after it.
    if (auto* pic = d.captionImage.get()) pic->rectTransform().place({0, 0.5f}, {24, 0}, {100, 72});
    // The inset of 144 lies beyond the flag's offset of 24 plus its width of 100, so a long
    // country name cannot run into the picture.
    if (auto* text = d.captionText.get()) text->rectTransform().stretch(144, 0, 70, 0);
    return d;
}

// Creates an object of its own for one audio source and only prepares it; playing is left to the
// controllers that receive the reference.
engine::Ref<engine::AudioSource> sound(World& world, const std::string& name, const std::string& clip, bool loop) {
    GameObject& o = world.createObject(name);
    auto& src = o.addComponent<engine::AudioSource>();
    src.clip = engine::AudioClip::load(clip);
    src.setLoop(loop);
    return &src;
}

void show(GameObject& o, bool on) { o.setActive(on); }

// The driver-name and country rows, shared by both sign-up panels.
struct DriverRows {
    // Raw pointers, used only while the scene is being wired. What outlives buildLoginScene is
    // held by the controllers through their own fields.
    ui::Text* title;
    ui::InputField* name;
    ui::Text* rules;
    ui::Text* selectCountry;
    ui::Dropdown* list;
    ui::Image* flag;
    ui::Text* countryName;
};

// Lays out one set of rows from `top` downwards and returns the widgets the wiring needs. The
// suffix keeps object names distinct between the two panels. With top 40 the name field starts at
// 104, the country list at 376 and the flag at 506; the flag ends at 626, above the anonymous
// warning at 680. With top 350 the flag ends at 936, above the sign-up button at 1150.
DriverRows driverRows(GameObject& panel, const std::string& suffix, const std::string& listName,
                      const std::string& flagName, const std::string& countryName, float top) {
    DriverRows r{};
    r.title = &label(panel, "txtDriverName" + suffix, "", 40, kYellow, {top, 860, 56}, true);
    r.name = &field(panel, "InNomePilota" + suffix, "txtPlaceholderDriverName" + suffix, {top + 64, 860, 110});
    // The same limit as in filterPilotName, so the field stops accepting text where the filter
    // would begin to cut it.
    r.name->characterLimit = 15;
    engine::Ref<ui::InputField> nameRef(r.name);
    // The field keeps only what a driver name may hold.
    r.name->onValueChanged.addListener([nameRef](const std::string& typed) {
        // The listener holds a reference and looks the field up on each change, so a field that no
        // longer exists is skipped.
        if (auto* f = nameRef.get()) {
            const std::string kept = LoginController::filterPilotName(typed);
            // Written back only when the filter dropped something: "Anna_99" becomes "Anna99".
            // Filtered text passes the filter unchanged, so if setText raises the event again, the
            // second pass stops here.
            if (kept != typed) f->setText(kept);
        }
    });
    r.rules = &label(panel, "txtDriverRules" + suffix, "", 30, kMuted, {top + 182, 860, 80});
    r.selectCountry = &label(panel, "txtSelectCountry" + suffix, "", 40, kYellow, {top + 272, 860, 56}, true);
    r.list = &countryList(panel, listName, {top + 336, 860, 110});
    auto& flag = ui::createImage(panel, flagName, Color::clear());  // no picture until a country is chosen
    flag.rectTransform().place({0.5f, 1}, {-350, -(top + 466)}, {160, 120});
    flag.rectTransform().pivot = {0.5f, 1};
    flag.preserveAspect = true;
    // The flag is only a picture and must not take taps meant for other widgets.
    flag.raycastTarget = false;
    r.flag = &flag;
    auto& name = ui::createText(panel, countryName, "", 40, kWhite);
    name.rectTransform().place({0.5f, 1}, {90, -(top + 466)}, {680, 120});
    name.rectTransform().pivot = {0.5f, 1};
    name.alignment = ui::TextAnchor::MiddleLeft;
    r.countryName = &name;
    return r;
}

}  // namespace

void buildLoginScene(World& world) {
    auto& canvas = ui::createCanvas(world, "Canvas");
    GameObject& root = canvas.gameObject();
    ui::createPanel(root, "Background", kBackground);

    // ------------------------------------------------------------ start screen
    auto& logo = ui::createRect(root, "ImgLogoStart");
    // The road, the cars and the titles are children of this one object, so PanelLoginController
    // shows or hides the artwork with a single reference. The two start buttons are children of
    // the canvas and are switched separately.
    logo.place({0.5f, 1}, {0, -160}, {1080, 900});
    logo.pivot = {0.5f, 1};
    GameObject& L = logo.gameObject();
    auto& road = ui::createImage(L, "imgRoad", Color::rgb(60, 66, 80));
    road.rectTransform().place({0.5f, 0}, {0, 0}, {420, 640});
    road.raycastTarget = false;
    for (int i = 0; i < 4; ++i) {
        auto& line = ui::createImage(road.gameObject(), fmt::format("imgLane{}", i), Color::rgb(240, 240, 240));
        // The four lane marks sit at 40, 200, 360 and 520, spread along the road's height of 640.
        line.rectTransform().place({0.5f, 0}, {0, 40.f + 160.f * static_cast<float>(i)}, {14, 90});
        line.raycastTarget = false;
    }
    const char* cars[] = {"Sprites/pink", "Sprites/blue", "Sprites/rainbow"};
    for (int i = 0; i < 3; ++i) {
        auto& car = ui::createImage(L, fmt::format("imgCar{}", i), kWhite, engine::Resources::loadSprite(cars[i]));
        // The cars stand at x -260, 0 and 260; the middle one is raised to 160 while the outer two
        // stay at 60.
        car.rectTransform().place({0.5f, 0}, {-260.f + 260.f * static_cast<float>(i), i == 1 ? 160.f : 60.f}, {150, 300});
        car.preserveAspect = true;
        car.raycastTarget = false;
    }
    auto& title = label(L, "txtTitle", "KLOV", 220, kYellow, {0, 1000, 240}, true);
    title.alignment = ui::TextAnchor::MiddleCenter;
    label(L, "txtSubtitle", "ROAD RACING", 56, kWhite, {245, 1000, 70}, true);

    auto& btnLoginStart = button(root, "btnLoginStart", "txtExistingPlayer", "", kBlue, {1190, 700, 170}, 52);
    auto& btnNewUserStart = button(root, "btnNewUserStart", "txtNewPlayer", "", kGreen, {1400, 700, 210}, 52);

    // ------------------------------------------------------------ choice of the way in
    GameObject& pnlChoosen = card(root, "pnlChoosen", 560, 800);
    // These four buttons serve both login and sign-up. Which of the two a tap means is decided by
    // clsOptions::bSigninLogin, set when the panel was opened from a start button.
    auto& btnMail = button(pnlChoosen, "btnMail", "txtBtnMail", "E-MAIL", kBlue, {90, 760, 130});
    auto& btnFacebook = button(pnlChoosen, "btnFacebook", "txtBtnFacebook", "FACEBOOK", kFacebook, {250, 760, 130});
    auto& btnGoogle = button(pnlChoosen, "btnGoogle", "txtBtnGoogle", "GOOGLE", kGoogle, {410, 760, 130});
    auto& btnAnonymous = button(pnlChoosen, "btnAnonymous", "txtBtnAnonymousAccess", "", kGrey, {570, 760, 130});
    auto& btnClose = ui::createButton(pnlChoosen, "btnClosePnlChoosen", "X", kRed, 48);
    // Anchor and pivot are the card's top right corner, so the button stays 20 units inside both
    // edges whatever the card's size.
    btnClose.rectTransform().place({1, 1}, {-20, -20}, {80, 80});
    btnClose.rectTransform().pivot = {1, 1};
    GameObject& pnlChoosenIOS = card(root, "pnlChoosenIOS", 560, 800);

    // ------------------------------------------------------------ e-mail login
    GameObject& PnlLogin = card(root, "PnlLogin", 260, 900);
    label(PnlLogin, "txtLoginTitle", "E-MAIL", 56, kYellow, {50, 860, 80}, true);
    auto& inEmailLogin = field(PnlLogin, "InEmailLogin", "txtPlaceholderMailLogin", {170, 860, 120});
    inEmailLogin.characterLimit = 254;
    auto& inPswdLogin = field(PnlLogin, "InPasswordLogin", "txtPlaceholderPswdLogin", {320, 860, 120}, true);
    // Login limits must not fall below those of the sign-up panel, or a long address or password
    // accepted there could not be typed here. Both panels use 254 and 128.
    inPswdLogin.characterLimit = 128;
    auto& btnLogin = button(PnlLogin, "btnLogin", "txtBtnLogin", "", kGreen, {500, 600, 140}, 52);
    auto& btnForgotten = button(PnlLogin, "btnForgottenLogin", "txtBtnForgottenLogin", "", Color::rgb(60, 72, 100), {690, 760, 110}, 38);

    // ------------------------------------------------------------ e-mail sign-up
    GameObject& PnlCreate = card(root, "PnlCreate", 150, 1320);
    auto& inEmailSignin = field(PnlCreate, "InEmailSignin", "txtPlaceholderMailSignin", {40, 860, 110});
    inEmailSignin.characterLimit = 254;
    auto& inPswdSignin = field(PnlCreate, "InPasswordSignin", "txtPlaceholderPswdSignin", {170, 860, 110}, true);
    inPswdSignin.characterLimit = 128;
    // Fits between its neighbours: the password field ends at 280, this line runs from 288 to 338,
    // and the driver rows start at 350.
    auto& pswdRules = label(PnlCreate, "txtPswdRulesSignin", "", 30, kMuted, {288, 860, 50});
    DriverRows create = driverRows(PnlCreate, "Signin", "CountryList", "Flag", "CountryName", 350);
    auto& btnSignin = button(PnlCreate, "btnSignin", "txtBtnSignin", "", kGreen, {1150, 600, 130}, 52);

    // ------------------------------------------------------------ driver name of the other providers
    GameObject& PnlCreateGoogleAndFB = card(root, "PnlCreateGoogleAndFB", 150, 1320);
    DriverRows other = driverRows(PnlCreateGoogleAndFB, "SigninGoogleFB", "CountryList1", "Flag1", "CountryName1", 40);
    auto& warning = label(PnlCreateGoogleAndFB, "txtWarningAnonymous", "", 32, kRed, {680, 860, 160}, true);
    // The three finishing buttons share one box on purpose.
    // PanelLoginController::showDriverNamePanel leaves just the one of the chosen provider active;
    // with more than one active they would cover each other.
    auto& btnSigninGoogle = button(PnlCreateGoogleAndFB, "btnSigninGoogle", "txtBtnSigninGoogle", "", kGoogle, {1150, 600, 130}, 52);
    auto& btnSigninFB = button(PnlCreateGoogleAndFB, "btnSigninFB", "txtBtnSigninFB", "", kFacebook, {1150, 600, 130}, 52);
    auto& btnSigninAnonymous = button(PnlCreateGoogleAndFB, "btnSigninAnonymous", "txtBtnSigninAnonymous", "", kGrey, {1150, 600, 130}, 52);

    // A child of the canvas rather than of a panel, so one button serves the e-mail login and both
    // sign-up panels. It sits below the tallest of them, which ends at 150 + 1320 = 1470.
    auto& btnBack = button(root, "btnBack", "txtBtnBack", "", Color::rgb(60, 72, 100), {1560, 420, 110}, 44);

    // ------------------------------------------------------------ messages and the hidden country code
    auto& txtErrorMessage = label(root, "txtErrorMessage", "", 40, kYellow, {1690, 1000, 150}, true);
    // Used as storage, not as display: the picker and both LoginControllers hold this same text,
    // so there is a single country code whichever sign-up panel is open. It is transparent and
    // inactive, but it has to exist.
    auto& txtCountryCode = ui::createText(root, "txtCountryCode", "", 10, Color::clear());
    show(txtCountryCode.gameObject(), false);

    // ------------------------------------------------------------ language choice
    GameObject& pnlLanguage = ui::createPanel(root, "pnlLanguage", Color::rgb(10, 14, 26, 245)).gameObject();
    auto& txtLanguageTitle = label(pnlLanguage, "txtLanguageTitle", Multilanguage::Language(), 64, kYellow, {260, 900, 100}, true);
    // Indexed by the position in Multilanguage::languageCodes, so the order must match and there
    // must be a name for every code; the loop below runs over the codes, not over this array. Each
    // language is written in itself, so players can find theirs whatever language is set.
    const char* languageNames[] = {"ENGLISH", "ITALIANO", "ČEŠTINA", "DEUTSCH", "ESPAÑOL", "PORTUGUÊS", "FRANÇAIS", "РУССКИЙ"};
    std::vector<std::pair<ui::Button*, std::string>> languageButtons;
    for (std::size_t i = 0; i < Multilanguage::languageCodes.size(); ++i) {
        const std::string code(Multilanguage::languageCodes[i]);
        const float x = i % 2 == 0 ? -220.f : 220.f;
        // Two columns, filled row by row: index 5 is odd, so x is 220, and 5 / 2 gives row 2, so y
        // is 420 + 340 = 760.
        const float y = 420.f + 170.f * static_cast<float>(i / 2);
        auto& b = look::button(pnlLanguage, "btnLanguage" + code, languageNames[i], kBlue, 44);
        b.rectTransform().place({0.5f, 1}, {x, -y}, {400, 130});
        // The buttons are kept with their codes because the listeners need the LoginController,
        // which is created further down.
        languageButtons.emplace_back(&b, code);
    }

    // ------------------------------------------------------------ loading overlay
    GameObject& pnlLoading = ui::createPanel(root, "pnlLoading", Color::rgb(0, 0, 0, 170)).gameObject();
    auto& txtLoading = label(pnlLoading, "txtLoading", Multilanguage::Loading(), 64, kWhite, {900, 900, 100}, true);

    // ------------------------------------------------------------ no connection (a banner: the ways in stay usable)
    GameObject& noConnection = card(root, "noConnection", 20, 120, Color::rgb(200, 30, 30, 235));
    auto& txtNoConnection = label(noConnection, "txtNoConnection", Multilanguage::NoConnection(), 44, kWhite, {20, 860, 80}, true);

    // ------------------------------------------------------------ notices of the entry gate
    // They say why the game cannot be entered: over everything, the loading overlay included, and
    // nothing under them takes a tap.
    GameObject& pnlDownloadNewVersion = ui::createPanel(root, "pnlDownloadNewVersion", kNoticeShade).gameObject();
    GameObject& newVersionCard = card(pnlDownloadNewVersion, "NewVersionCard", 600, 560, Color::rgb(20, 26, 40, 250));
    auto& txtNewVersionTitle = label(newVersionCard, "txtNewVersionTitle", Multilanguage::NewVersion(), 60, kYellow, {60, 860, 90}, true);
    auto& txtDescriptionDownloadNewVersion =
        label(newVersionCard, "txtDescriptionDownloadNewVersion", "", 42, kWhite, {190, 860, 300});
    // Its first child shows the message, on the shade itself.
    GameObject& underConstruction = ui::createPanel(root, "underConstruction", kNoticeShade).gameObject();
    // The LoginControllers receive only the shade, not this label, so the label must remain the
    // first child; anything inserted before it would take its place.
    label(underConstruction, "txtUnderConstruction", "", 56, kYellow, {680, 860, 400}, true);

    // ------------------------------------------------------------ sounds
    auto click = sound(world, "buttonClickFX", "Sounds/ButtonClick", false);
    auto music = sound(world, "BackgroundLoginMusic", "Music/Menu", true);

    // ------------------------------------------------------------ controllers
    // The main one sits on the object of the panels (the provider fallback drives them); a second one
    // serves the e-mail sign-up panel with its own fields.
    GameObject& manager = world.createObject("btnShowPanelGoogleFB");
    // PanelLoginController finds its LoginController with getComponent on its own object, so these
    // two must stay together. Apart, its null check would turn the provider logins into taps
    // without effect. The second LoginController gets a separate object, which leaves that lookup
    // with one candidate.
    auto& panels = manager.addComponent<PanelLoginController>();
    auto& login = manager.addComponent<LoginController>();
    GameObject& createObj = world.createObject("LoginControllerSignin");
    auto& signin = createObj.addComponent<LoginController>();
    GameObject& pickerObj = world.createObject("FlagsController");
    auto& picker = pickerObj.addComponent<FlagsController>();

    // Without this flag PanelLoginController::awake returns before hiding anything. The flag and
    // the panel references below must be set by the time awake runs.
    panels.bStartingItem = true;
    panels.btnLoginStart = &btnLoginStart.gameObject();
    panels.btnNewUserStart = &btnNewUserStart.gameObject();
    panels.ImgLogoStart = &L;
    panels.pnlChoosen = &pnlChoosen;
    panels.pnlChoosenIOS = &pnlChoosenIOS;
    panels.PnlLogin = &PnlLogin;
    panels.PnlCreate = &PnlCreate;
    panels.PnlCreateGoogleAndFB = &PnlCreateGoogleAndFB;
    // These three are compared by identity with the button of the chosen provider, so each must
    // refer to the button its name says.
    panels.btnSigninGoogle = &btnSigninGoogle.gameObject();
    panels.btnSigninFB = &btnSigninFB.gameObject();
    panels.btnSigninAnonymous = &btnSigninAnonymous.gameObject();
    panels.txtWarningAnonymous = &warning.gameObject();
    panels.btnBack = &btnBack.gameObject();
    panels.pnlLoading = &pnlLoading;
    panels.buttonClickFX = click;

    // Collects the texts that change with the language. Both LoginControllers get the same set, so
    // either of them can reach the labels of every panel listed, not just those of its own.
    LoginController::Labels labels;
    labels.txtExistingPlayer = labelOf(btnLoginStart);
    labels.txtNewVersionTitle = &txtNewVersionTitle;
    labels.txtNoConnection = &txtNoConnection;
    labels.txtLoading = &txtLoading;
    labels.txtLanguageTitle = &txtLanguageTitle;
    labels.txtNewPlayer = labelOf(btnNewUserStart);
    labels.txtBtnLogin = labelOf(btnLogin);
    labels.txtPlaceholderMailLogin = inEmailLogin.placeholder.get();
    labels.txtPlaceholderMailSignin = inEmailSignin.placeholder.get();
    labels.txtPlaceholderPswdLogin = inPswdLogin.placeholder.get();
    labels.txtPlaceholderPswdSignin = inPswdSignin.placeholder.get();
    labels.txtBtnForgottenLogin = labelOf(btnForgotten);
    labels.txtPlaceholderDriverNameSignin = create.name->placeholder.get();
    labels.txtPlaceholderDriverNameSigninGoogleFB = other.name->placeholder.get();
    labels.txtDriverNameSignin = create.title;
    labels.txtDriverNameSigninGoogleFB = other.title;
    labels.txtDriverRulesSignin = create.rules;
    labels.txtDriverRulesSigninGoogleFB = other.rules;
    labels.txtPswdRulesSignin = &pswdRules;
    labels.txtSelectCountrySignin = create.selectCountry;
    labels.txtSelectCountrySigninGoogleFB = other.selectCountry;
    labels.txtBtnSignin = labelOf(btnSignin);
    labels.txtBtnSigninGoogle = labelOf(btnSigninGoogle);
    labels.txtBtnSigninFB = labelOf(btnSigninFB);
    labels.txtBtnSigninAnonymous = labelOf(btnSigninAnonymous);
    labels.txtBtnBack = labelOf(btnBack);
    labels.txtDescriptionAnonymous = &warning;
    labels.txtBtnAnonymousAccess = labelOf(btnAnonymous);
    labels.txtDescriptionDownloadNewVersion = &txtDescriptionDownloadNewVersion;

    // Everything the two LoginControllers have in common. What sets them apart, the input fields,
    // follows after the loop.
    for (LoginController* c : {&login, &signin}) {
        c->pnlLoading = &pnlLoading;
        c->pnlLanguage = &pnlLanguage;
        c->pnlDownloadNewVersion = &pnlDownloadNewVersion;
        c->underConstruction = &underConstruction;
        c->noConnection = &noConnection;
        c->btnShowPanelGoogleFB = &manager;
        c->txtErrorMessage = &txtErrorMessage;
        c->txtCountryCode = &txtCountryCode;
        c->buttonClickFX = click;
        c->BackgroundLoginMusic = music;
        c->labels = labels;
    }
    login.InitFacebook = true;
    login.InEmail = &inEmailLogin;
    login.InPassword = &inPswdLogin;
    // The main controller takes e-mail and password from the login panel but the driver name from
    // the other providers' panel, because its sign-ups are Google, Facebook and anonymous. The
    // e-mail sign-up has all three fields on one panel and its own controller.
    login.InNomePilota = other.name;
    signin.InEmail = &inEmailSignin;
    signin.InPassword = &inPswdSignin;
    signin.InNomePilota = create.name;

    // The plain names belong to the e-mail sign-up panel, those ending in 1 to the other
    // providers' panel. Mixing them would show a chosen country on the panel that is not open.
    picker.Flag = create.flag;
    picker.Flag1 = other.flag;
    picker.CountryName = create.countryName;
    picker.CountryName1 = other.countryName;
    picker.CountryList = create.list;
    picker.CountryList1 = other.list;
    picker.txtCountryCode = &txtCountryCode;

    // ------------------------------------------------------------ bindings
    engine::Ref<PanelLoginController> P(&panels);
    engine::Ref<LoginController> M(&login), S(&signin);
    // Connects a button to a controller method without parameters. The listener keeps its own copy
    // of the reference and resolves it at each tap, so a tap after the controller is gone does
    // nothing.
    auto bind = [](ui::Button& b, auto target, auto method) {
        b.onClick.addListener([target, method] {
            if (auto* c = target.get()) (c->*method)();
        });
    };
    bind(btnLoginStart, P, &PanelLoginController::ShowLogin);
    bind(btnNewUserStart, P, &PanelLoginController::ShowCreate);
    bind(btnClose, P, &PanelLoginController::closePnlChoosen);
    bind(btnMail, P, &PanelLoginController::ShowMailAndPasswordPanel);
    bind(btnFacebook, P, &PanelLoginController::ShowFBPanel);
    bind(btnGoogle, P, &PanelLoginController::ShowGooglePanel);
    bind(btnAnonymous, P, &PanelLoginController::ShowAnonymousPanel);
    bind(btnBack, P, &PanelLoginController::btnBack_OnClick);
    bind(btnLogin, M, &LoginController::Login);
    // The one button bound to the second controller. Bound to the main one, it would read the
    // e-mail and password of the login panel instead of those just typed.
    bind(btnSignin, S, &LoginController::Signin);
    bind(btnSigninGoogle, M, &LoginController::SigninGoogle);
    bind(btnSigninFB, M, &LoginController::SigninWithFacebook);
    bind(btnSigninAnonymous, M, &LoginController::SigninAnonymous);
    engine::Ref<ui::InputField> emailLogin(&inEmailLogin);
    // Not made with bind, because the method takes an argument and two objects have to be present.
    btnForgotten.onClick.addListener([M, emailLogin] {
        auto* c = M.get();
        auto* f = emailLogin.get();
        if (!c || !f) return;
        // The controller receives the field's text component, not its string, so the displayed
        // text is refreshed first to agree with what was typed.
        f->updateLabel();
        c->sendResetPassword(f->textComponent.get());
    });
    // The code is copied into each listener, since the list it comes from ends with this function.
    for (auto& [b, code] : languageButtons)
        b->onClick.addListener([M, code = code] {
            if (auto* c = M.get()) c->RefreshLanguage(code);
        });
}

}  // namespace accounts
