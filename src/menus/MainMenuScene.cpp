#include "menus/MainMenuScene.hpp"

#include <fmt/format.h>

#include "assets/CarTable.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/dbManager.hpp"
#include "menus/AdsController.hpp"
#include "menus/CarouselView.hpp"
#include "menus/EventHandler.hpp"
#include "menus/MenuServices.hpp"
#include "menus/MenuScreen.hpp"
#include "menus/StartRoad.hpp"
#include "platform/engine/Texture.hpp"

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::World;
namespace ui = engine::ui;
namespace look = menus::look;
using look::Box;

namespace menus {

// The scene's own layout and build steps (every scene builder has its Refs, buildTop, kTitle).
namespace mainMenuScene {
namespace {

// A function-local static is constructed on first use, so the setter works even when called during
// static initialisation. An empty builder means that no friends panel is made.
FriendsPanelBuilder& friendsPanelBuilder() {
    static FriendsPanelBuilder builder;
    return builder;
}

// ---------------------------------------------------------------- layout (reference pixels)

using namespace look::anchors;

// Top band, side by side without touching: flag, driver name, coin, tokens, sign-out. The name and
// the tokens shrink to fit their boxes (15 letters, seven digits).
const Box kFlag{kTopLeft, {95, -85}, {110, 84}};
const Box kDriverName{kTopLeft, {363, -85}, {386, 84}};
const Box kCoin{kTopRight, {-480, -85}, {76, 76}};
const Box kTokens{kTopRight, {-330, -85}, {200, 84}};
const Box kSignOut{kTopRight, {-120, -85}, {200, 96}};
// Championship positions, and the friends button beside them.
const Box kRanksCard{kTopLeft, {400, -265}, {720, 140}};
const float kRankColumn = 180;  // centre of each half, from the card's centre
const Box kFriends{kTopRight, {-170, -265}, {260, 140}};
// Difficulty.
const Box kDifficultyCaption{kTopLeft, {190, -430}, {300, 60}};
const Box kDifficulty{kTopRight, {-330, -430}, {560, 110}};
// Carousel: the cards' own rectangles space the ring; caption and underline hang below each card.
// The cards beside the centred one sit close enough for their captions to stay on the screen.
const Box kCarPickingCaption{kTop, {0, -540}, {800, 50}};
const Box kCarousel{kTop, {0, -790}, {360, 420}};
const Box kCardUnderline{{0.5f, 0}, {0, -88}, {300, 10}};
const Box kCardCaption{{0.5f, 0}, {0, -45}, {300, 60}};
const Box kCardLock{{0.5f, 0.5f}, {0, 0}, {180, 180}};
const Color kGreyCard = Color::rgb(90, 90, 90, 255);
const Color kGreyCardChild = Color::rgb(255, 255, 255, 85);
const Box kCarouselIndex{kTop, {0, -1085}, {80, 30}};
// Progress and bars.
const Box kProgress{kTop, {0, -1165}, {900, 130}};
const Box kBarsCard{kTop, {0, -1340}, {1000, 220}};
struct BarRow {
    const char* prefix;
    const char* sprite;
    const char* valueName;
    const char* captionName;
    const std::string& (*caption)();
    float y;  // from the top of the bars card
};
const BarRow kBarRows[] = {
    {"Gas", "Sprites/BarSegmentGas", "txtGasoline", "textGasoline", &Multilanguage::Gasoline, -40},
    {"HealthCar", "Sprites/BarSegmentHealth", "txtHealth", "textHealth", &Multilanguage::HealthCar, -110},
    {"Turbo", "Sprites/BarSegmentTurbo", "txtTurbo", "textTurbo", &Multilanguage::Turbo, -180},
};
constexpr float kBarX = 300, kSegment = 46, kSegmentGap = 6;
// Play and replay.
const Box kInsertCoinPlay{kTop, {-170, -1495}, {520, 44}};
const Box kPlay{kTop, {-170, -1590}, {520, 140}};
const Box kInsertCoinReplay{kTop, {300, -1495}, {320, 44}};
const Box kReplay{kTop, {300, -1590}, {320, 140}};
// The row of screen buttons.
struct MenuButton {
    const char* name;
    const char* textName;
    const std::string& (*caption)();
    void (EventHandler::*handler)();
    Color color;
};
const MenuButton kMenuButtons[] = {
    {"btnCarShop", "txtCarshop", &Multilanguage::CarShop, &EventHandler::LoadCarShop, look::kAccent},
    {"btnMarket", "txtMarket", &Multilanguage::Market, &EventHandler::LoadMarket, look::kAccent},
    {"btnLeaderBoard", "txtHighscore", &Multilanguage::Highscore, &EventHandler::LoadLeaderBoardTime, look::kBlue},
    {"btnLeaderBoardDistance", "txtDistance", &Multilanguage::Distance, &EventHandler::LoadLeaderBoardDistance, look::kBlue},
    {"btnWorldChamp", "txtWorldChamp", &Multilanguage::WorldCup, &EventHandler::LoadWorldChamp, look::kBlue},
    {"btnOptions", "txtOptions", &Multilanguage::Options, &EventHandler::LoadOptions, Color::rgb(120, 130, 150)},
};
constexpr float kMenuRowY = 110, kMenuButtonW = 168, kMenuButtonH = 150, kMenuButtonGap = 10;

// Notices: name, text and how they close.
enum class Close { Button, ByItself, None };
struct NoticeSpec {
    // The name is a key as well: buildPanels compares it to choose the controller field and the
    // closing action. Only Close::Button adds a button there; the other two kinds get none.
    const char* name;
    const char* textName;
    const std::string& (*text)();
    Close close;
};
const NoticeSpec kNotices[] = {
    {"pnlZeroToken", "txtZeroToken", &Multilanguage::pnlZeroToken, Close::Button},
    {"pnlNoHealthOrGas", "txtDescriptionNoHealthOrGas", &Multilanguage::EmptyGasOrHealth, Close::ByItself},
    {"pnlComingSoon", "txtComingSoonNotice", &Multilanguage::ComingSoonNotice, Close::ByItself},
    {"pnlDownloadNewLevels", "txtDescriptionDownloadNewLevels", &Multilanguage::DescriptionDownloadNewLevels, Close::Button},
    {"pnlInformations", "txtPnlInformation", &Multilanguage::pnlInformationMaxTurbo, Close::Button},
    {"pnlBlockTokenVideo", "txtPnlBlockTokenVideo", &Multilanguage::pnlBlockTokenVideo, Close::Button},
    {"turboMaxBonus", "txtTurboMaxBonus", &Multilanguage::pnlInformationMaxTurbo, Close::None},
};

// Labels set from the localised texts when the menu is created (besides those above).
struct LabelSpec {
    const char* name;
    const std::string& (*getter)();
};

// ---------------------------------------------------------------- sections

struct Refs {
    // Borrowed pointers, set by buildMainMenuScene before the first section runs; the sections use
    // them without a null test.
    StartRoad* menu = nullptr;
    EventHandler* events = nullptr;
    GameObject* root = nullptr;
};

// Creates the text and also lists it with its getter on the controller, so that it can be fetched
// again later. Texts that are fixed or filled in at run time go straight to look::label instead.
void label(Refs& r, GameObject& parent, const char* name, const std::string& (*getter)(), const Box& box, float size,
           Color color, bool bold = true) {
    auto& t = look::label(parent, name, getter(), box, size, color, bold);
    r.menu->labels.push_back({&t, getter});
}

void buildTopBand(Refs& r) {
    auto& m = *r.menu;
    m.imgFlagPilota = &look::picture(*r.root, "imgFlagPilota", "", kFlag);
    m.imgFlagPilota->color = Color::clear();  // no white box before the player's flag has arrived
    m.txtNomePilota = &look::label(*r.root, "txtNomePilota", "", kDriverName, 54, look::kText, true, ui::TextAnchor::MiddleLeft);
    look::picture(*r.root, "imgToken", "Sprites/Coin", kCoin);
    m.txtToken = &look::label(*r.root, "txtToken", "", kTokens, 60, look::kAccent, true, ui::TextAnchor::MiddleLeft);
    auto& signOut = look::button(*r.root, "btnLogout", Multilanguage::Logout(), kSignOut, look::kRed, 28);
    if (auto* t = signOut.gameObject().getComponentInChildren<ui::Text>(true)) {
        t->gameObject().name = "txtLogoutTop";
        r.menu->labels.push_back({t, &Multilanguage::Logout});
    }
}

void buildRanks(Refs& r) {
    auto& m = *r.menu;
    auto& card = ui::createImage(*r.root, "Ranks", look::kCard);
    card.raycastTarget = false;
    look::place(card.rectTransform(), kRanksCard);
    GameObject& c = card.gameObject();
    const Vec2 mid{0.5f, 0.5f};
    // Each half: its caption above, the position and the points side by side below (a seven-digit
    // position and points shrink to fit).
    label(r, c, "txtRankWWCaption", &Multilanguage::World, {mid, {-kRankColumn, 38}, {340, 44}}, 34, look::kMuted);
    label(r, c, "txtRankLocalCaption", &Multilanguage::Country, {mid, {kRankColumn, 38}, {340, 44}}, 34, look::kMuted);
    m.txtRankWW = &look::label(c, "txtRankWW", "-", {mid, {-kRankColumn - 85, -22}, {170, 70}}, 56, look::kText, true);
    m.txtRankPtsWW = &look::label(c, "txtRankPtsWW", "", {mid, {-kRankColumn + 90, -22}, {160, 70}}, 36, look::kAccent);
    m.txtRankLocal = &look::label(c, "txtRankLocal", "-", {mid, {kRankColumn - 85, -22}, {170, 70}}, 56, look::kText, true);
    m.txtRankPtsLocal = &look::label(c, "txtRankPtsLocal", "", {mid, {kRankColumn + 90, -22}, {160, 70}}, 36, look::kAccent);
}

void buildDifficulty(Refs& r) {
    label(r, *r.root, "txtDifficulty", &Multilanguage::Difficulty, kDifficultyCaption, 40, look::kMuted);
    // Created without options here; the controller gets the pointer below. An open list uses rows
    // as high as the closed box, 110.
    auto& dd = ui::createDropdown(*r.root, "ddDifficulty", 40);
    look::place(dd.rectTransform(), kDifficulty);
    dd.listItemHeight = 110;
    if (auto* img = dd.gameObject().getComponent<ui::Image>()) img->color = look::kCard;
    if (auto* img = dd.captionImage.get()) img->preserveAspect = true;
    r.menu->ddDifficulty = &dd;
}

void buildCarousel(Refs& r, World& world) {
    label(r, *r.root, "txtCarPicking", &Multilanguage::CarPicking, kCarPickingCaption, 36, look::kMuted);
    auto& window = ui::createRect(*r.root, "Carousel");
    look::place(window, kCarousel);
    GameObject& carouselObj = window.gameObject();
    auto& carousel = carouselObj.addComponent<CarouselView>();
    carousel.view_window = &window;
    carousel.doStart = true;
    carousel.objectStartRoad = &r.menu->gameObject();
    for (const auto& id : assets::fleetCars()) {
        const auto* car = assets::findCar(id);
        auto& card = ui::createImage(carouselObj, "Card_" + id, Color::white(), carPicture(id));
        card.raycastTarget = false;
        card.preserveAspect = true;
        look::place(card.rectTransform(), {{0.5f, 0.5f}, {0, 0}, kCarousel.size});
        GameObject& cardObj = card.gameObject();
        // Child 0 the underline, child 1 the caption, child 2 the lock (the carousel relies on the order).
        auto& underline = look::picture(cardObj, "Underline", "Sprites/BarSegment", kCardUnderline);
        underline.preserveAspect = false;
        look::label(cardObj, "Caption", car ? car->name : id, kCardCaption, 44, look::kText, true);
        auto& lock = look::picture(cardObj, "Lock", "Sprites/Lock", kCardLock);
        lock.gameObject().setActive(false);
        // Every card starts greyed; the carousel whitens the centred one.
        card.color = kGreyCard;
        underline.color = kGreyCardChild;
        if (auto* t = cardObj.findChild("Caption")->getComponent<ui::Text>()) t->color = kGreyCardChild;
        carousel.images.emplace_back(&cardObj);
    }
    // The centred index, kept for the carousel's own bookkeeping; not part of the look.
    auto& index = look::label(*r.root, "titel", "", kCarouselIndex, 24, look::kMuted);
    index.gameObject().setActive(false);
    carousel.titel = &index;
    r.menu->Carousel = &carouselObj;
    carousel.image_width = window.sizeDelta.x;
    carousel.layOut(carousel.current_index);
    (void)world;
}

void buildProgressAndBars(Refs& r) {
    auto& m = *r.menu;
    m.txtLevelStage = &look::label(*r.root, "txtLevelStage", "", kProgress, 52, look::kText, true);
    // Carries the constant as text for the controller to read: the label is transparent and
    // inactive, so it never shows although it shares the box of the progress line.
    auto& maxLevel = look::label(*r.root, "txtMaxLevelLocally", std::to_string(kMaxLevelLocally), kProgress, 10, Color::clear());
    maxLevel.gameObject().setActive(false);
    m.txtMaxLevelLocally = &maxLevel;

    auto& card = ui::createImage(*r.root, "CarBars", look::kCard);
    card.raycastTarget = false;
    look::place(card.rectTransform(), kBarsCard);
    GameObject& c = card.gameObject();
    for (const auto& row : kBarRows) {
        label(r, c, row.captionName, row.caption, {kTopLeft, {150, row.y}, {260, 56}}, 34, look::kMuted);
        StartRoad::Bar bar;
        // Loaded once per row and shared by its ten segments.
        auto seg = engine::Resources::loadSprite(row.sprite);
        for (int i = 0; i < 10; ++i) {
            auto& img = ui::createImage(c, fmt::format("{}{}", row.prefix, i), Color::white(), seg);
            img.raycastTarget = false;
            look::place(img.rectTransform(),
                        {kTopLeft, {kBarX + (kSegment + kSegmentGap) * static_cast<float>(i) + kSegment / 2, row.y}, {kSegment, 40}});
            // Appended from left to right, so the element at i is the segment with number i in its
            // name.
            bar.emplace_back(&img);
        }
        auto& value = look::label(c, row.valueName, "", {kTopLeft, {900, row.y}, {170, 56}}, 40, look::kText, true);
        // The comma joins two assignments under one condition, bar and value together. The last
        // branch takes every other prefix, so a fourth row would overwrite the turbo fields
        // without a branch of its own.
        if (std::string(row.prefix) == "Gas") m.Gas = bar, m.txtGasoline = &value;
        else if (std::string(row.prefix) == "HealthCar") m.HealthCar = bar, m.txtHealth = &value;
        else m.Turbo = bar, m.txtTurbo = &value;
    }
}

// Makes the two buttons and their captions only. Their clicks are attached at the end of
// buildMainMenuScene, once the controller copies that serve them exist.
void buildPlayButtons(Refs& r) {
    auto& m = *r.menu;
    label(r, *r.root, "txtInsertCoinPlay", &Multilanguage::InsertCoin, kInsertCoinPlay, 30, look::kAccent);
    label(r, *r.root, "txtInsertCoinReplay", &Multilanguage::InsertCoin, kInsertCoinReplay, 30, look::kAccent);
    auto& play = look::button(*r.root, "btnPlay", Multilanguage::Play(), kPlay, look::kGo, 70);
    auto& replay = look::button(*r.root, "btnReplay", Multilanguage::Replay(), kReplay, Color::rgb(255, 140, 26), 48);
    m.btnPlay = &play;
    m.btnReplay = &replay;
    for (auto* b : {&play, &replay})
        if (auto* t = b->gameObject().getComponentInChildren<ui::Text>(true)) {
            // The generated caption gets a name of its own, and the same test then picks the
            // matching getter.
            t->gameObject().name = b == &play ? "txtPlay" : "txtReplay";
            r.menu->labels.push_back({t, b == &play ? &Multilanguage::Play : &Multilanguage::Replay});
        }
}

void buildMenuRow(Refs& r) {
    // Six buttons and five gaps: 6 * 168 + 5 * 10 = 1058.
    const float total = 6 * kMenuButtonW + 5 * kMenuButtonGap;
    for (int i = 0; i < 6; ++i) {
        const auto& entry = kMenuButtons[i];
        // Centres the row on the screen's middle: the first button sits at -529 + 84 = -445, each
        // next one 178 further, the last at 445.
        const float x = -total / 2 + kMenuButtonW / 2 + static_cast<float>(i) * (kMenuButtonW + kMenuButtonGap);
        auto& b = look::button(*r.root, entry.name, entry.caption(), {kBottom, {x, kMenuRowY}, {kMenuButtonW, kMenuButtonH}},
                               entry.color, 25);
        if (auto* t = b.gameObject().getComponentInChildren<ui::Text>(true)) {
            t->gameObject().name = entry.textName;
            t->wrap = true;
            r.menu->labels.push_back({t, entry.caption});
        }
        // Both are copied into the listener, which outlives this loop. The reference is tested at
        // each click, so a click after the handler is gone does nothing.
        engine::Ref<EventHandler> events(r.events);
        auto handler = entry.handler;
        b.onClick.addListener([events, handler] {
            if (auto* e = events.get()) (e->*handler)();
        });
    }
}

// The coins of the menu's payments leave the token counter for the play or replay button.
void buildCoinAnimation(Refs& r, World& world) {
    // Dereferences txtToken, btnPlay and btnReplay and hands over the bars, so the top band, bars
    // and play sections must have run before.
    auto& m = *r.menu;
    auto& ads = look::adsController(world, *r.root, {kTop, {0, -900}, {10, 10}});
    // Both ends are the token counter here; the play and replay buttons have end points of their
    // own.
    ads.startToken = ads.endToken = &m.txtToken->gameObject();
    ads.endTokenPlay = &m.btnPlay->gameObject();
    ads.endTokenReplay = &m.btnReplay->gameObject();
    look::followBars(ads, m);
    ads.objectForRefreshInfoCar = &m.gameObject();
    ads.editOnlyNumber = true;
    ads.bOnRoad = false;
}

// The panels over the menu, from the bottom up: the tutorial pages, the friends button and panel
// (opened by the player, so above the tutorial), the loading notice, then the panels that ask the
// player something or say why they cannot go on, and the no-connection notice on top. Each of
// those is a full-screen shade, so while it shows nothing under it takes a tap.
void buildPanels(Refs& r) {
    auto& m = *r.menu;
    engine::Ref<StartRoad> menu(&m);

    // The tutorial pages of a new player, over the whole menu.
    auto& tutorial = look::button(*r.root, "btnTutorial", Multilanguage::Tutorial(), {{0.5f, 0.5f}, {0, 0}, {720, 1280}}, Color::rgb(0, 0, 0, 200), 64);
    tutorial.onClick.addListener([events = engine::Ref<EventHandler>(r.events)] {
        if (auto* e = events.get()) e->showNextTutorial();
    });
    m.btnTutorial = &tutorial;
    r.events->btnTutorial = &tutorial;

    // The friends button and panel (the friends code plugs its panel in; until then the button
    // opens nothing).
    auto& friends = look::button(*r.root, "btnOpenFriends", Multilanguage::MyFriends(), kFriends, Color::rgb(142, 68, 173), 34);
    if (auto* t = friends.gameObject().getComponentInChildren<ui::Text>(true)) {
        t->gameObject().name = "txtMyFriendsBtn";
        m.labels.push_back({t, &Multilanguage::MyFriends});
    }
    m.btnOpenFriends = &friends;
    if (friendsPanelBuilder()) friendsPanelBuilder()(*r.root, friends);

    auto& loading = look::notice(*r.root, "pnlLoading", Multilanguage::PleaseWait());
    m.pnlLoading = &loading.gameObject();

    for (const auto& entry : kNotices) {
        auto& panel = look::notice(*r.root, entry.name, entry.text());
        GameObject& card = look::noticeCard(panel);
        if (auto* t = card.findChild("txtMessage")) {
            t->name = entry.textName;
            if (auto* text = t->getComponent<ui::Text>()) m.labels.push_back({text, entry.text});
        }
        const std::string name = entry.name;
        if (entry.close == Close::Button) {
            auto& close = look::button(card, "btnClose", "OK", {{0.5f, 0}, {0, 90}, {320, 110}}, look::kBlue, 44);
            close.onClick.addListener([menu, name] {
                auto* sr = menu.get();
                if (!sr) return;
                if (name == "pnlZeroToken") sr->closeZeroToken();
                else if (name == "pnlDownloadNewLevels") sr->closeDownloadNewLevels();
                else if (sr->gameObject().world().find(name)) sr->gameObject().world().find(name)->setActive(false);
            });
        }
        engine::ObjectRef ref(&panel.gameObject());
        if (name == "pnlZeroToken") m.pnlZeroToken = ref;
        else if (name == "pnlNoHealthOrGas") m.pnlNoHealthOrGas = ref;
        else if (name == "pnlComingSoon") m.pnlComingSoon = ref;
        else if (name == "pnlDownloadNewLevels") m.pnlDownloadNewLevels = ref;
        else if (name == "pnlInformations") m.pnlInformations = ref;
        else if (name == "pnlBlockTokenVideo") m.pnlBlockTokenVideo = ref;
        else if (name == "turboMaxBonus") m.turboMaxBonus = ref;
    }

    // Sign-out: the top band's button asks first, with the warning an anonymous player needs (an
    // anonymous account cannot be signed in to again).
    auto& confirm = look::notice(*r.root, "pnlConfirmSignOut", Multilanguage::warningLogoutAnonymous());
    GameObject& card = look::noticeCard(confirm);
    if (auto* t = card.findChild("txtMessage")) {
        t->name = "txtwarningLogoutAnonymous";
        if (auto* text = t->getComponent<ui::Text>()) m.labels.push_back({text, &Multilanguage::warningLogoutAnonymous});
    }
    auto& yes = look::button(card, "btnConfirmSignOut", Multilanguage::Logout(), {{0.5f, 0}, {-190, 90}, {340, 110}}, look::kRed, 40);
    auto& no = look::button(card, "btnCancelSignOut", "X", {{0.5f, 0}, {190, 90}, {340, 110}}, look::kBlue, 40);
    if (auto* t = yes.gameObject().getComponentInChildren<ui::Text>(true)) {
        t->gameObject().name = "txtLogout";
        m.labels.push_back({t, &Multilanguage::Logout});
    }
    yes.onClick.addListener([menu] { if (auto* sr = menu.get()) sr->showConfirmSignOut(); });
    no.onClick.addListener([menu] { if (auto* sr = menu.get()) sr->closeConfirmSignOut(); });
    m.pnlConfirmSignOut = &confirm.gameObject();
    engine::ObjectRef confirmRef(&confirm.gameObject());
    if (auto* logout = r.root->findChild("btnLogout"))
        if (auto* b = logout->getComponent<ui::Button>())
            b->onClick.addListener([confirmRef, menu] {
                if (auto* sr = menu.get()) sr->playButtonClickFX();
                if (confirmRef) confirmRef->setActive(true);
            });

    auto& offline = look::notice(*r.root, "noConnection", Multilanguage::NoConnection(), look::kRed);
    m.noConnection = &offline.gameObject();
}

}  // namespace
}  // namespace mainMenuScene

void setFriendsPanelBuilder(FriendsPanelBuilder builder) { mainMenuScene::friendsPanelBuilder() = std::move(builder); }

void buildMainMenuScene(World& world) {
    using namespace mainMenuScene;
    // Sounds: the music (kept across scenes), the click and the token payment.
    GameObject& musicObj = look::music(world);
    GameObject& click = look::sound(world, "buttonClickFX", "Sounds/ButtonClick");
    GameObject& tokenPay = look::sound(world, "TokenPayAudio", "Sounds/TokenPay");

    auto& canvas = look::canvas(world);
    GameObject& root = canvas.gameObject();
    look::background(root);

    // The set-up controller, with the stage database beside it.
    GameObject& controller = world.createObject("MainMenuController");
    controller.addComponent<dbManager>();
    auto& menu = controller.addComponent<StartRoad>();
    menu.menuSound = &musicObj;
    menu.buttonClickFX = &click;
    menu.TokenPayAudio = &tokenPay;
    auto& events = look::buttonHandlers(controller, click);

    Refs refs{&menu, &events, &root};
    buildTopBand(refs);
    buildRanks(refs);
    buildDifficulty(refs);
    buildCarousel(refs, world);
    buildProgressAndBars(refs);
    buildPlayButtons(refs);
    buildMenuRow(refs);

    buildCoinAnimation(refs, world);
    buildPanels(refs);
    if (auto* ads = world.findObjectOfType<AdsController>(true)) ads->pnlInformations = menu.pnlInformations;

    // The play and replay buttons are served by copies of the controller on the buttons themselves
    // (the play button's with its own stage database component).
    GameObject& playObj = menu.btnPlay->gameObject();
    playObj.addComponent<dbManager>();
    auto& playServer = playObj.addComponent<StartRoad>(menu);
    playServer.ddDifficulty = nullptr;
    playServer.labels.clear();
    menu.btnPlay->onClick.addListener([sr = engine::Ref<StartRoad>(&playServer)] { if (auto* s = sr.get()) s->PlayRoad(); });
    GameObject& replayObj = menu.btnReplay->gameObject();
    auto& replayServer = replayObj.addComponent<StartRoad>(menu);
    replayServer.ddDifficulty = nullptr;
    replayServer.labels.clear();
    menu.btnReplay->onClick.addListener([sr = engine::Ref<StartRoad>(&replayServer)] { if (auto* s = sr.get()) s->Replay(); });
}

}  // namespace menus
