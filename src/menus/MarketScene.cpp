/*
 * Builds the market screen from layout tables and connects its buttons to MarketController
 * instances. The build functions share one Refs: they create the widgets and store them in the
 * set-up controller, while Buttons collects the use and offer buttons. Once the controller has its
 * bars, texts and notice panel, the animation is connected and serving instances are placed on the
 * car picture and on each collected button. This order matters, because the later steps use what
 * the earlier ones stored.
 */
#include "menus/MarketScene.hpp"

#include <fmt/format.h>

#include "assets/MarketTable.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/clsOptions.hpp"
#include "menus/AdsController.hpp"
#include "menus/EventHandler.hpp"
#include "menus/MarketController.hpp"
#include "menus/MenuScreen.hpp"
#include "platform/engine/Texture.hpp"

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::World;
namespace ui = engine::ui;
namespace look = menus::look;
using look::Box;
using assets::PackKind;

namespace menus {

// The scene's own layout and build steps (every scene builder has its Refs, buildTop, kTitle).
namespace marketScene {
namespace {

// ---------------------------------------------------------------- layout (reference pixels)

using namespace look::anchors;

// A box is an anchor, an offset from it and a size; negative y goes down from a top anchor. The
// header's centre is 275 below the top and its height 180, so it covers 185 to 365.
const Box kHeader{kTop, {0, -275}, {960, 180}};
const Box kCoinsEnd{kTop, {0, -275}, {10, 10}};  // paid coins fly into the header
const Box kCarCard{kTop, {0, -580}, {980, 390}};
const Box kCarPicture{kTopLeft, {150, -195}, {180, 340}};
const Box kMyRefills{kTop, {0, -820}, {980, 70}};
const Box kIconsStart{kTop, {0, -820}, {10, 10}};  // where used packs start their flight
// Anchored at the bottom edge: it covers 25 to 145 from there, which on a canvas 1920 high starts
// at 1775, below the last pack row's end at 1737.5.
const Box kCarShop{{0.5f, 0}, {0, 85}, {600, 120}};

// The car's three bars inside the car card: caption and value above ten segments.
struct CarBarSpec {
    const char* prefix;  // segment names
    const char* sprite;
    const char* captionName;
    // A function instead of a text, so that the label can ask again for its caption when the
    // language changes.
    const std::string& (*caption)();
    const char* valueName;
    float y;  // of the caption, from the card's top
};
const CarBarSpec kCarBars[] = {
    {"HealthCar", "Sprites/BarSegmentHealth", "txtCarhealth", &Multilanguage::HealthCar, "txtHealth", -55},
    {"Gas", "Sprites/BarSegmentGas", "txtGasolineDescription", &Multilanguage::Gasoline, "txtGasoline", -170},
    {"Turbo", "Sprites/BarSegmentTurbo", "txtTurboDescription", &Multilanguage::Turbo, "txtTurbo", -285},
};
// Ten segments of 56 with nine gaps of 6 take 614, so a bar runs from 330 to 944 inside the 980
// wide card. The drop puts its centre 52 below the caption's.
constexpr float kCarBarX = 330, kCarBarSegment = 56, kCarBarGap = 6, kCarBarDrop = 52;

// One row per pack kind: the pack's icon, its count and bar, the use button and the offers.
struct PackRowSpec {
    PackKind kind;
    const char* name;
    const char* icon;
    const char* countName;
    const char* barPrefix;
    const char* useName;
    const char* useLabel;
    const char* buyPrefix;
    float y;  // centre of the row from the top
};
// The rows are 295 apart and 275 high, which leaves 20 between the cards. Moving one row means
// checking its neighbours, the title above and the car shop button below.
const PackRowSpec kPackRows[] = {
    {PackKind::Health, "RowHealth", "Sprites/Fix", "txtMyWrenchPacks", "myPacksHealthCar", "btnAddWrench", "txtRefill1", "btnBuyWrench", -1010},
    {PackKind::Gasoline, "RowGasoline", "Sprites/GasCan", "txtMyGasolinePacks", "myPacksGas", "btnAddGasoline", "txtRefill2", "btnBuyGasoline", -1305},
    {PackKind::Turbo, "RowTurbo", "Sprites/Turbo", "txtMyTurboPacks", "myPacksTurbo", "btnAddTurbo", "txtRefill3", "btnBuyTurbo", -1600},
};
constexpr float kRowHeight = 275;
const Box kRowIcon{kTopLeft, {90, -80}, {120, 120}};
const Box kRowCount{kTopLeft, {395, -45}, {370, 60}};
// The bar runs from 190 to 644 and so ends before the use button, which covers 690 to 960 of the
// card.
constexpr float kRowBarX = 190, kRowBarSegment = 40, kRowBarGap = 6, kRowBarY = -105;
const Box kRowUse{kTopRight, {-155, -80}, {270, 120}};
constexpr float kOfferY = -210, kOfferW = 290, kOfferH = 100, kOfferGap = 25;

// ---------------------------------------------------------------- sections

struct Refs {
    MarketController* market = nullptr;
    EventHandler* events = nullptr;
    GameObject* root = nullptr;
    World* world = nullptr;
};

using Bar = MarketController::Bar;

// Makes the ten images that the ten-character state strings of MarketController are drawn on, from
// left to right, since draw() matches them by index. The x of a place is a segment's centre: for a
// car bar the first is at 330 + 28 = 358 and the next 62 further on.
Bar segments(GameObject& parent, const std::string& prefix, const char* sprite, float x0, float y, float w, float h, float gap) {
    Bar bar;
    auto seg = engine::Resources::loadSprite(sprite);
    for (int i = 0; i < 10; ++i) {
        auto& img = ui::createImage(parent, fmt::format("{}{}", prefix, i), Color::white(), seg);
        // The images only display, so they must not catch presses.
        img.raycastTarget = false;
        look::place(img.rectTransform(), {kTopLeft, {x0 + (w + gap) * static_cast<float>(i) + w / 2, y}, {w, h}});
        bar.emplace_back(&img);
    }
    return bar;
}

void buildTop(Refs& r) {
    look::mainMenuButton(*r.root, *r.events, r.market->labels);
    // buildAnimation() dereferences this text for the start of the coin flight, so buildTop() has
    // to run before it.
    r.market->txtToken = &look::tokenCounter(*r.root);
}

// The car card; returns the object of the car's picture (the start instance sits there).
GameObject& buildCar(Refs& r) {
    auto& m = *r.market;
    auto& card = ui::createImage(*r.root, "CarCard", look::kCard);
    card.raycastTarget = false;
    look::place(card.rectTransform(), kCarCard);
    GameObject& c = card.gameObject();
    auto& car = look::picture(c, "imgCar", "", kCarPicture);
    for (const auto& entry : kCarBars) {
        // The caption's centre is shifted by half its width of 400, so its left edge lines up with
        // the bar at 330.
        auto& caption = look::label(c, entry.captionName, entry.caption(), {kTopLeft, {kCarBarX + 200, entry.y}, {400, 56}}, 38,
                                    look::kMuted, true, ui::TextAnchor::MiddleLeft);
        m.labels.push_back({&caption, entry.caption});
        // The value stays empty here; RefreshInfoCar() fills it when the start instance starts.
        auto& value = look::label(c, entry.valueName, "", {kTopLeft, {860, entry.y}, {200, 56}}, 44, look::kText, true,
                                  ui::TextAnchor::MiddleRight);
        Bar bar = segments(c, entry.prefix, entry.sprite, kCarBarX, entry.y - kCarBarDrop, kCarBarSegment, 40, kCarBarGap);
        // The comparison needs a std::string, as two const char* would compare addresses. Any
        // prefix other than the first two lands in the Turbo fields, so a further bar needs its
        // own branch.
        if (std::string(entry.prefix) == "HealthCar") m.HealthCar = bar, m.txtHealth = &value;
        else if (std::string(entry.prefix) == "Gas") m.Gas = bar, m.txtGasoline = &value;
        else m.Turbo = bar, m.txtTurbo = &value;
    }
    return car.gameObject();
}

// Each offer button: its first child the packs it sells, its second child's first child the price.
ui::Button& offerButton(GameObject& row, const std::string& name, const assets::MarketOffer& offer, float x) {
    auto& b = look::button(row, name, fmt::format("+{}", offer.nItemBuy), {kTopLeft, {x, kOfferY}, {kOfferW, kOfferH}}, look::kAccent, 44);
    // The pack count moves to the left part, 5 to 115 of the button's 290, to make room for the
    // price area at 110 to 280.
    if (auto* t = look::buttonLabel(b, "txtPacks")) look::place(t->rectTransform(), {{0, 0.5f}, {60, 0}, {110, 80}});
    auto& price = ui::createRect(b.gameObject(), "Price");
    look::place(price, {{1, 0.5f}, {-95, 0}, {170, 80}});
    // The price text has to be created before the coin to remain the first child of "Price".
    look::label(price.gameObject(), "txtPrice", std::to_string(offer.price), {{0, 0.5f}, {50, 0}, {100, 70}}, 40, look::kText, true,
                ui::TextAnchor::MiddleRight);
    look::picture(price.gameObject(), "Coin", "Sprites/Coin", {{1, 0.5f}, {-30, 0}, {56, 56}});
    return b;
}

// Keeps each button with its offer or kind until the controller is complete and can be copied for
// them. The offers are held by value, so they do not depend on the local list in buildPacks().
struct Buttons {
    std::vector<std::pair<ui::Button*, assets::MarketOffer>> offers;
    std::vector<std::pair<ui::Button*, PackKind>> uses;
};

void buildPacks(Refs& r, Buttons& out) {
    auto& m = *r.market;
    auto& title = look::label(*r.root, "txtMyRefills", Multilanguage::Refill(), kMyRefills, 50, look::kAccent, true);
    m.labels.push_back({&title, &Multilanguage::Refill});
    const auto& table = assets::marketTable();
    for (const auto& entry : kPackRows) {
        auto& card = ui::createImage(*r.root, entry.name, look::kCard);
        card.raycastTarget = false;
        look::place(card.rectTransform(), {kTop, {0, entry.y}, {980, kRowHeight}});
        GameObject& row = card.gameObject();
        look::picture(row, "Icon", entry.icon, kRowIcon);
        auto& count = look::label(row, entry.countName, "", kRowCount, 40, look::kText, true, ui::TextAnchor::MiddleLeft);
        Bar bar = segments(row, entry.barPrefix, "Sprites/BarSegment", kRowBarX, kRowBarY, kRowBarSegment, 30, kRowBarGap);
        // As with the car's bars, the last branch takes every remaining kind, so a new pack kind
        // needs a branch here.
        if (entry.kind == PackKind::Health) m.myPacksHealthCar = bar, m.txtMyWrenchPacks = &count;
        else if (entry.kind == PackKind::Gasoline) m.myPacksGas = bar, m.txtMyGasolinePacks = &count;
        else m.myPacksTurbo = bar, m.txtMyTurboPacks = &count;

        auto& useButton = look::button(row, entry.useName, Multilanguage::RefillUse(), kRowUse, look::kGo, 32);
        if (auto* t = look::buttonLabel(useButton, entry.useLabel)) m.labels.push_back({t, &Multilanguage::RefillUse});
        out.uses.emplace_back(&useButton, entry.kind);

        const auto offers = table.of(entry.kind);
        // The size is unsigned, so 0 - 1 would wrap to a huge number; the condition gives a kind
        // without offers a total of 0.
        const float total = static_cast<float>(offers.size()) * kOfferW + static_cast<float>(offers.size() > 0 ? offers.size() - 1 : 0) * kOfferGap;
        for (std::size_t i = 0; i < offers.size(); ++i) {
            // Centres the offers on 490, the middle of the card. Three take 3 * 290 + 2 * 25 = 920
            // and sit at 175, 490 and 805; two take 605 and sit at 332.5 and 647.5. Four would
            // need 1235 and overrun the card.
            const float x = 490 - total / 2 + kOfferW / 2 + static_cast<float>(i) * (kOfferW + kOfferGap);
            auto& b = offerButton(row, fmt::format("{}{}", entry.buyPrefix, offers[i].nItemBuy), offers[i], x);
            out.offers.emplace_back(&b, offers[i]);
        }
    }
    auto& shop = look::button(*r.root, "btnCarShop", Multilanguage::CarShop(), kCarShop, look::kBlue, 44);
    if (auto* t = look::buttonLabel(shop, "txtCarShop")) m.labels.push_back({t, &Multilanguage::CarShop});
    // The listener holds a reference and checks it at the press, so a missing handler object makes
    // the press do nothing.
    shop.onClick.addListener([ev = engine::Ref<EventHandler>(r.events)] { if (auto* e = ev.get()) e->LoadCarShop(); });
}

// The coins of a purchase leave the token counter for the header; used packs fly into the bars.
void buildAnimation(Refs& r, Buttons& buttons) {
    auto& m = *r.market;
    auto& ads = look::adsController(*r.world, *r.root, kIconsStart);
    auto& end = ui::createRect(*r.root, "CoinsEnd");
    look::place(end, kCoinsEnd);
    ads.startToken = &m.txtToken->gameObject();
    ads.endToken = ads.endTokenPlay = ads.endTokenReplay = &end.gameObject();
    // Needs the bars and texts that buildCar() and buildPacks() stored in the controller.
    look::followBars(ads, m);
    for (auto& [button, kind] : buttons.uses) {
        if (kind == PackKind::Health) ads.refillHealth = button;
        else if (kind == PackKind::Gasoline) ads.refillGas = button;
        else ads.refillTurbo = button;
    }
    ads.editOnlyNumber = true;
    ads.bOnRoad = false;
    // MarketController::use() has already raised the values, so a refill that raised them again
    // would count the pack twice.
    ads.refillRaisesState = false;
}

}  // namespace
}  // namespace marketScene

void buildMarketScene(World& world) {
    using namespace marketScene;
    // The names are references to objects of the world, not copies, so they can be passed on to
    // the builders.
    auto [root, click] = look::screen(world);

    // The set-up instance sits on the header, whose picture it sets.
    auto& header = look::picture(root, "imgHeader", "", kHeader);
    auto& market = look::setUpController<MarketController>(header.gameObject(), click);
    auto& events = look::buttonHandlers(world.createObject("MarketEvents"), click);
    Refs r{&market, &events, &root, &world};

    buildTop(r);
    GameObject& car = buildCar(r);
    Buttons buttons;
    buildPacks(r, buttons);
    // Set before the copies are made, because a refused purchase or use shows its message through
    // this panel.
    market.pnlInfo = &look::notice(root, "pnlInfo", "").gameObject();
    buildAnimation(r, buttons);

    // The return type is written out because a lambda would otherwise return by value, and the
    // settings below would go to a temporary object.
    auto serve = [&](GameObject& where) -> MarketController& { return look::servingCopy(where, market); };
    // start() puts the selected car's sprite on the image of its own object, which is why this
    // instance belongs on the car picture.
    serve(car).doStart = true;
    for (auto& [button, offer] : buttons.offers) {
        auto& own = serve(button->gameObject());
        // buy() reads nItemBuy and price from the instance it runs on, so each offer button needs
        // its own. The handler already fixes the kind, so it must be chosen from the same offer.
        own.kind = offer.kind;
        own.nItemBuy = offer.nItemBuy;
        own.price = offer.price;
        void (MarketController::*handler)() = offer.kind == PackKind::Health     ? &MarketController::buyWrench
                                              : offer.kind == PackKind::Gasoline ? &MarketController::buyGasoline
                                                                                 : &MarketController::buyTurbo;
        button->onClick.addListener([ref = engine::Ref<MarketController>(&own), handler] { if (auto* m = ref.get()) (m->*handler)(); });
    }
    for (auto& [button, kind] : buttons.uses) {
        // use() looks for the button on its own object in order to switch it off, so the instance
        // must sit on the use button itself.
        auto& own = serve(button->gameObject());
        own.kind = kind;
        void (MarketController::*handler)() = kind == PackKind::Health     ? &MarketController::AddWrench
                                              : kind == PackKind::Gasoline ? &MarketController::AddGasoline
                                                                           : &MarketController::AddTurbo;
        button->onClick.addListener([ref = engine::Ref<MarketController>(&own), handler] { if (auto* m = ref.get()) (m->*handler)(); });
    }
}

}  // namespace menus
