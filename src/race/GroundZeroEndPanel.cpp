// The "GroundZero" builder's end-of-race section: the end buttons' handlers (one Restart on each),
// the refill panel's video and pack buttons, the token notices, the turbo button's handler with its
// flame, and the advertising controller that shows the videos and flies the coins and refill icons.
// The panels themselves are laid out by the panels section; this one adds the buttons they lack and
// lays out the rows of the refill panel.
#include <algorithm>
#include <stdexcept>

#include "foundation/Multilanguage.hpp"
#include "menus/AdsController.hpp"
#include "menus/MenuScreen.hpp"
#include "platform/engine/SpriteRenderer.hpp"
#include "platform/engine/ui/Ui.hpp"
#include "race/EventHandlerRace.hpp"
#include "race/GroundZeroBuild.hpp"
#include "race/Restart.hpp"
#include "race/RoadMove.hpp"
#include "race/carController.hpp"

using engine::Color;
using engine::GameObject;
using engine::Vec2;
namespace ui = engine::ui;

namespace race::gz {

namespace {

const Color kVideo = Color::rgb(255, 140, 26);
const Color kPack = Color::rgb(47, 128, 237);
const Color kClose = Color::rgb(90, 98, 120);
const Color kDark = Color::rgb(20, 26, 40, 235);

using menus::look::Box;
ui::RectTransform& put(ui::RectTransform& rt, const Box& b) { return menus::look::place(rt, b); }

// The rows of the refill panel (900 x 1000): a caption on the left, its video button on the right.
struct VideoRow {
    const char* caption;  // the text object the panels section made
    const char* button;
    float y;
    void (Restart::*handler)();
};
const VideoRow kVideoRows[] = {
    {"txtVideoGarage", "btnVideoHealth", 200, &Restart::ShowRewardedVideoFullHealth},
    {"txtVideoGasoline", "btnVideoGasoline", 80, &Restart::ShowRewardedVideoFullGasoline},
    {"txtBank", "btnVideoToken", -40, &Restart::ShowRewardedVideoToken},
};
constexpr float kCaptionWidth = 560;  // from the panel's left edge, after a 40 margin
const Box kVideoButton{{1, 0.5f}, {-170, 0}, {260, 96}};
const Box kNotAvailable{{0.5f, 0.5f}, {0, -130}, {820, 60}};
const Box kCloseCorner{{1, 1}, {-60, -60}, {84, 84}};

// Buttons the end section adds, by the panel they sit on.
struct Added {
    const char* parent;
    const char* name;
    const char* icon;  // a picture on the button's left ("" none)
    Box box;
    Color color;
    void (Restart::*handler)();
};
const Added kAdded[] = {
    // the end buttons: the refill panel opens beside the restart-or-replay button
    {"containerButtons", "btnOpenRefill", "Sprites/IconVideo", {{1, 1}, {-130, -71}, {100, 110}}, kVideo, &Restart::openRefill},
    {"RefillCard", "btnCloseRefill", "Sprites/IconClose", kCloseCorner, kClose, &Restart::closeRefill},
    // too few tokens: a video for tokens (not counted against the day's limit), or close
    {"pnlZeroToken", "Bank", "Sprites/IconVideo", {{0.5f, 0}, {-190, 80}, {340, 100}}, kVideo, &Restart::ShowRewardedVideoToken},
    {"pnlZeroToken", "btnCloseZeroToken", "", {{0.5f, 0}, {190, 80}, {340, 100}}, kClose, &Restart::closeZeroToken},
};

// Draws the object after (over) its siblings made before it.
void toFront(GameObject& o) {
    GameObject* parent = o.parent();
    o.setParent(nullptr);
    o.setParent(parent);
}

const Box kRefillCard{{0.5f, 0.5f}, {0, 0}, {900, 1000}};
const Color kCardColor = Color::rgb(24, 32, 52);
const Color kNoticeColor = Color::rgb(36, 52, 90);
const Color kShade = Color::rgb(0, 0, 0, 170);

// The pack buttons' pictures, over their count and caption.
struct PackLook {
    const char* button;
    const char* caption;
    const char* icon;
};
const PackLook kPackLooks[] = {{"btnAddWrench", "txtAdd1", "Sprites/Fix"},
                               {"btnAddGasoline", "txtAdd2", "Sprites/GasCan"},
                               {"btnAddTurbo", "txtAdd3", "Sprites/Turbo"}};

ui::Text* textOf(GameObject& button) {
    auto* t = button.findChild("Text");
    return t ? t->getComponent<ui::Text>() : nullptr;
}

}  // namespace

void buildEndPanel(const World& s, GameObject& root) {
    engine::World& w = s.world;
    RoadMove& rm = s.rm;
    auto find = [&](const char* name) -> GameObject& {
        GameObject* o = w.find(name, true);
        if (!o) throw std::logic_error(std::string("end panel: no object ") + name);
        return *o;
    };

    // ---- the advertising controller: videos, coins and refill icons
    AdsController& ads = menus::look::adsController(w, root, {{0.5f, 0.5f}, {0, 0}, {10, 10}});
    ads.editOnlyNumber = false;  // the race's labels read "GASOLINE: 70%"
    ads.bOnRoad = true;
    ads.txtToken = rm.txtToken;
    ads.startToken = ads.endToken = &rm.txtToken->gameObject();
    ads.endTokenReplay = rm.btnRestart;
    ads.endTokenPlay = rm.btnRestart;
    ads.txtGasoline = rm.txtGasoline;
    ads.txtHealth = s.car.txtHealthCar;
    ads.txtTurbo = rm.txtNBoost;
    ads.Gas = rm.Gas;
    ads.Health = s.car.HealthCar;
    ads.gasolineEnd = &find("GaugeGas");
    ads.healthEnd = &find("GaugeHealth");
    ads.turboEnd = &rm.btnTurbo->gameObject();
    ads.refillGas = rm.btnAddGasoline;
    ads.refillHealth = rm.btnAddWrench;
    ads.refillTurbo = rm.btnAddTurbo;
    ads.pnlInformations = rm.pnlInformation;
    ads.objectForRefreshInfoCar = rm.turboMaxBonus;
    ads.VideoNotAvailable = &rm.txtVideoNotAvailable->gameObject();
    ads.VideoNotAvailable->setActive(false);

    // ---- the token notice of the day's limit: child 0 its text
    auto& block = ui::createImage(root, "pnlBlockTokenVideo", kDark);
    put(block.rectTransform(), {{0.5f, 0.5f}, {0, 0}, {800, 380}});
    auto& blockText = ui::createText(block.gameObject(), "txtPnlBlockTokenVideo", "", 40, Color::white());
    blockText.bold = true;
    blockText.wrap = true;
    blockText.rectTransform().stretch(40, 150, 40, 40);
    auto& blockClose = ui::createButton(block.gameObject(), "btnCloseBlockTokenVideo", "OK", kClose, 40);
    put(blockClose.rectTransform(), {{0.5f, 0}, {0, 80}, {300, 100}});
    block.gameObject().setActive(false);

    // ---- the refill panel: a dimmed screen with its card in the middle, over the results
    GameObject& panel = *rm.pnlRefill;
    auto& cardImage = ui::createImage(panel, "RefillCard", kCardColor);
    put(cardImage.rectTransform(), kRefillCard);
    GameObject& refill = cardImage.gameObject();
    const std::vector<GameObject*> earlier(panel.children().begin(), panel.children().end() - 1);
    for (GameObject* child : earlier) child->setParent(&refill);
    if (auto* shade = panel.getComponent<ui::Image>()) shade->color = kShade;
    panel.getComponent<ui::RectTransform>()->stretch();
    for (const auto& look : kPackLooks) {
        GameObject& b = find(look.button);
        menus::look::picture(b, "Icon", look.icon, {{0.5f, 0.5f}, {0, 5}, {80, 80}});
        if (auto* t = b.findChild(look.caption)) t->getComponent<ui::RectTransform>()->stretchWidth(0, 8, 50);
    }
    for (const auto& row : kVideoRows) {
        auto& caption = *find(row.caption).getComponent<ui::RectTransform>();
        caption.anchorMin = caption.anchorMax = {0, 0.5f};
        caption.pivot = {0, 0.5f};
        caption.anchoredPosition = {40, row.y};
        caption.sizeDelta = {kCaptionWidth, 100};
        if (auto* t = caption.gameObject().getComponent<ui::Text>()) t->alignment = ui::TextAnchor::MiddleLeft;
        auto& b = menus::look::button(refill, row.button, Multilanguage::Video(), {kVideoButton.anchor, {kVideoButton.position.x, row.y}, kVideoButton.size}, kVideo, 40);
        menus::look::picture(b.gameObject(), "Icon", "Sprites/IconVideo", {{0, 0.5f}, {48, 0}, {64, 64}});
        if (auto* t = textOf(b.gameObject())) t->rectTransform().stretch(80, 0, 0, 0);
    }
    put(*rm.txtVideoNotAvailable->gameObject().getComponent<ui::RectTransform>(), kNotAvailable);

    // ---- buttons the panels lack
    for (const auto& a : kAdded) {
        GameObject& parent = find(a.parent);
        const std::string text = *a.icon ? "" : "CLOSE";
        auto& b = menus::look::button(parent, a.name, text, {a.box.anchor, a.box.position, a.box.size}, a.color, 38);
        if (*a.icon) menus::look::picture(b.gameObject(), "Icon", a.icon, {{0.5f, 0.5f}, {0, 0}, {64, 64}});
    }
    // the restart-or-replay button makes room for the refill button beside it
    put(*rm.btnRestart->getComponent<ui::RectTransform>(), {{0.5f, 1}, {-60, -71}, {620, 110}});
    if (auto* bank = w.find("Bank", true)) {
        put(*bank->findChild("Icon")->getComponent<ui::RectTransform>(), {{0, 0.5f}, {50, 0}, {64, 64}});
        if (auto* t = textOf(*bank)) {
            t->text = "+5";
            t->rectTransform().stretch(80, 0, 0, 0);
        }
    }

    // the information on the double-video bonus closes with its button
    put(*rm.pnlInformation->getComponent<ui::RectTransform>(), {{0.5f, 0.5f}, {0, 0}, {800, 440}});
    rm.txtPnlInformation->rectTransform().anchoredPosition.y = 60;
    rm.txtPnlInformation->rectTransform().sizeDelta.y = 240;
    auto& infoClose = menus::look::button(*rm.pnlInformation, "btnClosePnlInformation", "OK", {{0.5f, 0}, {0, 80}, {300, 100}}, kClose, 40);
    infoClose.onClick.addListener([info = rm.pnlInformation] {
        if (info) info->setActive(false);
    });
    // the notices come over the refill panel
    for (GameObject* notice : {rm.pnlZeroToken.get(), rm.pnlInformation.get(), rm.turboMaxBonus.get(), &block.gameObject()})
    {
        toFront(*notice);
        if (auto* img = notice->getComponent<ui::Image>()) img->color = kNoticeColor;  // nothing shows through
    }

    // ---- one Restart on each button, all wired alike
    GameObject& clickFX = find("buttonClickFX");
    const engine::ObjectRef payFX = sound(w, "TokenPayAudio", "Token");
    auto restartOn = [&](GameObject& button, void (Restart::*handler)()) {
        auto& r = button.addComponent<Restart>();
        r.spawner = rm.spawner;
        r.carSelected = rm.carSelected;
        r.itemAds = &ads.gameObject();
        r.pnlZeroToken = rm.pnlZeroToken;
        r.pnlBlockTokenVideo = &block.gameObject();
        r.pnlRefill = rm.pnlRefill;
        r.Road = &s.road;
        r.buttonClickFX = &clickFX;
        r.TokenPayAudio = payFX;
        if (auto* b = button.getComponent<ui::Button>()) {
            engine::Ref<Restart> ref(&r);
            b->onClick.addListener([ref, handler] {
                if (auto* x = ref.get()) (x->*handler)();
            });
        }
    };
    restartOn(*rm.btnRestart, &Restart::RestartGame_Click);
    restartOn(*rm.btnNextStage, &Restart::NextStage_Click);
    restartOn(find("btnMainMenu"), &Restart::MainMenu_Click);
    for (const auto& row : kVideoRows) restartOn(find(row.button), row.handler);
    for (const auto& a : kAdded) restartOn(find(a.name), a.handler);
    blockClose.onClick.addListener([b = engine::ObjectRef(&block.gameObject())] {
        if (b) b->setActive(false);
    });

    // ---- the turbo and the pack buttons
    GameObject& flame = w.createTemplate("AddTurbo");
    flame.tag = "FireTurbo";
    auto& sr = flame.addComponent<engine::SpriteRenderer>();
    sr.sprite = picture("Sprites/TurboFlame", Color::rgb(255, 120, 0), 16, 32);
    sr.sortingOrder = 6;
    if (sr.sprite) {
        const float scale = 0.3f / std::max(0.01f, sr.sprite->worldSize().x);
        flame.transform().localScale = {scale, scale, 1};
    }
    GameObject& handlerObj = w.createObject("EventHandler");
    handlerObj.transform().localPosition = s.carObject.transform().localPosition;
    auto& eh = handlerObj.addComponent<EventHandlerRace>();
    eh.carSelected = rm.carSelected;
    eh.Road = &s.road;
    eh.txtNBoost = rm.txtNBoost;
    eh.AddTurbo = &flame;
    eh.btnTurbo = rm.btnTurbo;
    eh.TrasparentBtnTurbo = rm.TrasparentBtnTurbo;
    eh.btnAddWrench = rm.btnAddWrench;
    eh.btnAddGasoline = rm.btnAddGasoline;
    eh.btnAddTurbo = rm.btnAddTurbo;
    eh.buttonClickFX = &clickFX;
    engine::Ref<EventHandlerRace> ref(&eh);
    auto bind = [ref](const engine::Ref<ui::Button>& b, void (EventHandlerRace::*handler)()) {
        if (b) b->onClick.addListener([ref, handler] {
            if (auto* x = ref.get()) (x->*handler)();
        });
    };
    bind(rm.TrasparentBtnTurbo, &EventHandlerRace::Turbo);
    bind(rm.btnAddWrench, &EventHandlerRace::AddWrench);
    bind(rm.btnAddGasoline, &EventHandlerRace::AddGasoline);
    bind(rm.btnAddTurbo, &EventHandlerRace::AddRefillTurbo);
}

}  // namespace race::gz
