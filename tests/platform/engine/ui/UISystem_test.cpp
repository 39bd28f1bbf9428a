#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/engine/Engine.hpp"
#include "platform/engine/Display.hpp"
#include "platform/engine/ui/Ui.hpp"
#include "support/HeadlessDisplay.hpp"

using namespace engine;
using namespace engine::ui;

namespace {
std::vector<std::string> namesAt(Vec2 p) {
    std::vector<std::string> out;
    for (GameObject* o : raycastAll(p)) out.push_back(o->name);
    return out;
}
}  // namespace

TEST(UiRaycast, ReturnsEveryControlUnderThePointTopmostFirst) {
    Engine engine;  // 1080 x 1920: one reference pixel per screen pixel
    World& w = engine.world();
    auto& canvas = createCanvas(w, "Canvas");
    GameObject& root = canvas.gameObject();
    auto& hud = createPanel(root, "pnlHud", Color::clear());  // full screen, clear: still a target
    auto& overlay = createButton(hud.gameObject(), "btnOverlayTouch", "");
    overlay.rectTransform().place({0, 0}, {0, 0}, {1080, 800});
    overlay.rectTransform().pivot = {0, 0};
    auto& turbo = createButton(hud.gameObject(), "btnTurbo", "TURBO");
    turbo.rectTransform().place({0, 0}, {100, 100}, {300, 300});
    turbo.rectTransform().pivot = {0, 0};
    auto& deco = createImage(hud.gameObject(), "imgDecoration");
    deco.rectTransform().place({0, 0}, {100, 100}, {300, 300});
    deco.rectTransform().pivot = {0, 0};
    deco.raycastTarget = false;  // drawn over the turbo button but lets touches through
    auto& hidden = createButton(hud.gameObject(), "btnHidden", "");
    hidden.rectTransform().place({0, 0}, {100, 100}, {300, 300});
    hidden.rectTransform().pivot = {0, 0};
    hidden.gameObject().setActive(false);
    auto& label = createText(hud.gameObject(), "txtSpeed", "120 km/h");
    label.rectTransform().place({0, 0}, {100, 100}, {300, 300});
    label.rectTransform().pivot = {0, 0};
    // A second canvas drawn on top.
    auto& top = createCanvas(w, "CanvasTop", 10);
    auto& notice = createImage(top.gameObject(), "imgNotice", Color::rgb(255, 0, 0));
    notice.rectTransform().place({0, 0}, {0, 1500}, {500, 200});
    notice.rectTransform().pivot = {0, 0};

    struct Case {
        const char* what;
        Vec2 point;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"overlapping controls, topmost first; hidden, non-target and text skipped", {200, 200},
         {"Text", "btnTurbo", "btnOverlayTouch", "pnlHud"}},
        {"the overlay alone over the road", {800, 200}, {"btnOverlayTouch", "pnlHud"}},
        {"the panel alone", {800, 1000}, {"pnlHud"}},
        {"a higher canvas comes first", {100, 1600}, {"imgNotice", "pnlHud"}},
    };
    // The button's own label is a Text child: not a target either.
    for (auto* t : turbo.gameObject().getComponentsInChildren<Text>()) t->raycastTarget = t->gameObject().name == "Text";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(namesAt(c.point), c.expected);
    }
    // The touch goes to the control of the topmost hit (the label's button).
    EXPECT_EQ(controlAt({200, 200}), &turbo);
    hud.gameObject().setActive(false);
    EXPECT_EQ(namesAt({200, 200}), std::vector<std::string>{});
}

TEST(UiRaycast, PointsOutsideEveryControlHitNothing) {
    Engine engine;
    auto& canvas = createCanvas(engine.world(), "Canvas");
    auto& b = createButton(canvas.gameObject(), "btnBack", "BACK");
    b.rectTransform().place({0.5f, 0.5f}, {0, 0}, {200, 100});
    EXPECT_EQ(namesAt({540, 960}), std::vector<std::string>{"btnBack"});
    EXPECT_TRUE(namesAt({540, 1011}).empty());
    EXPECT_TRUE(namesAt({439, 960}).empty());
    canvas.setEnabled(false);
    EXPECT_TRUE(namesAt({540, 960}).empty());
}

// The layout pass skips its walk only when no scroll view or vertical layout exists anywhere: a list
// that only a clone carries (its template gone) is still laid out, and a raycast sees the rows where
// the layout puts them.
TEST(UiLayoutPass, ListsCarriedOnlyByClonesAreStillLaidOut) {
    Engine engine;
    World& w = engine.world();
    auto& canvas = createCanvas(w, "Canvas");
    GameObject& tpl = w.createTemplate("listTpl");
    tpl.addComponent<RectTransform>().place({0.5f, 1}, {0, 0}, {600, 0});
    tpl.getComponent<RectTransform>()->pivot = {0.5f, 1};
    tpl.addComponent<VerticalLayout>().controlWidth = false;
    GameObject& list = w.instantiate(tpl, &canvas.gameObject());
    w.destroy(tpl);
    w.flushDestroys();
    auto& first = createButton(list, "btnFirst", "1");
    first.rectTransform().sizeDelta = {600, 200};
    auto& second = createButton(list, "btnSecond", "2");
    second.rectTransform().sizeDelta = {600, 200};
    // Both rows start in the same place; the layout stacks the second below the first.
    EXPECT_EQ(controlAt({540, 1920 - 300}), &second);
    EXPECT_FLOAT_EQ(second.rectTransform().screenRect().y, 1920 - 400);
    EXPECT_FLOAT_EQ(first.rectTransform().screenRect().y, 1920 - 200);
    EXPECT_EQ(controlAt({540, 1920 - 100}), &first);
}

// A switched-off control reads as off as a whole: what sits on it (its caption, its icon) is drawn
// dimmed with it, and at full strength again once it is back on.
TEST(UiDraw, WhatSitsOnASwitchedOffControlIsDimmed) {
    testsupport::HeadlessDisplay screen{1080, 1920};
    Display* display = screen.get();
    Engine engine;
    auto& canvas = createCanvas(engine.world(), "Canvas");
    auto& button = createButton(canvas.gameObject(), "btnAdd", "", Color::clear());
    button.rectTransform().place({0, 0}, {0, 0}, {400, 400});
    button.rectTransform().pivot = {0, 0};
    auto& icon = createImage(button.gameObject(), "Icon", Color::white());
    icon.rectTransform().stretch();
    auto brightness = [&] {
        SDL_Renderer* ren = display->renderer();
        SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
        SDL_RenderClear(ren);
        UISystem::draw(ren);
        SDL_Surface* s = display->surface();
        const auto* row = reinterpret_cast<const Uint8*>(s->pixels) + (s->h - 1 - 200) * s->pitch;
        SDL_Color c;
        SDL_GetRGB(reinterpret_cast<const Uint32*>(row)[200], s->format, &c.r, &c.g, &c.b);
        return static_cast<int>(c.r);
    };
    EXPECT_GT(brightness(), 250);
    button.interactable = false;
    const int off = brightness();
    EXPECT_LT(off, 140);
    EXPECT_GT(off, 60);
    button.interactable = true;
    EXPECT_GT(brightness(), 250);
}
