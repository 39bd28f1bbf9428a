/*
 * Exercises the stock UI controls by feeding them touches, SDL events and setter calls, then
 * comparing their state with what their listeners recorded. Touches take two routes: handleTouch
 * on the UI system acts at once, while Input::injectTouch queues phases that need engine frames to
 * arrive. Expected positions are read from laid-out screen rectangles, whose y grows upwards, so a
 * test that changes a layout must let it settle before aiming at a point. Listeners capture locals
 * by reference, so a control must not fire after the locals of its test or loop round are gone.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/Engine.hpp"
#include "platform/engine/Input.hpp"
#include "platform/engine/ui/Ui.hpp"

using namespace engine;
using namespace engine::ui;

namespace {

// GoogleTest builds a new fixture for each test, so the engine, its world and its controls start
// fresh.
struct UiFixture : ::testing::Test {
    Engine engine;
    // Borrowed pointers, null until SetUp has run: the engine takes ownership of the system, and
    // the canvas lives in the engine's world.
    UISystem* ui = nullptr;
    Canvas* canvas = nullptr;
    // Input is reached through static calls and so outlives the fixture. Clearing it here and
    // again in TearDown keeps a touch left by one test out of the next.
    void SetUp() override {
        Input::clear();
        engine.addSystem(std::make_unique<InputSystem>());
        ui = &engine.addSystem(std::make_unique<UISystem>());
        canvas = &createCanvas(engine.world(), "Canvas");
    }
    void TearDown() override { Input::clear(); }
    GameObject& root() { return canvas->gameObject(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.f / 60);
    }
};

// Gives the point in the screen coordinates that handleTouch expects. The rectangle is read at the
// time of the call, so take the point again after a control has moved. A 400 x 120 button in the
// middle of the 1080 x 1920 screen gives {540, 960}.
Vec2 centre(const Selectable& s) {
    Rect r = s.rectTransform().screenRect();
    return {r.x + r.w / 2, r.y + r.h / 2};
}

TEST_F(UiFixture, DropdownValueSetter) {
    struct Case {
        const char* what;
        int options, start, requested, expectedValue;
        std::vector<int> expectedCalls;
    };
    // Whether the handlers run depends on the requested index, not the clamped one. With three
    // options, going from 2 to 7 ends at 2 again but still reports {2}, because 7 differs from 2;
    // asking for 1 while on 1 reports nothing. An empty list ignores the request altogether.
    const Case cases[] = {
        {"same value does nothing", 3, 1, 1, 1, {}},
        {"a new value runs the handlers once", 3, 0, 2, 2, {2}},
        {"too large clamps to the last option", 3, 0, 7, 2, {2}},
        {"too large while on the last option still runs the handlers", 3, 2, 7, 2, {2}},
        {"negative clamps to the first option", 3, 1, -4, 0, {0}},
        {"no options does nothing", 0, 0, 3, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& dd = createDropdown(root(), "ddTest");
        for (int i = 0; i < c.options; ++i) dd.addOptions(std::vector<std::string>{"option " + std::to_string(i)});
        // Sets the starting point silently and before the listener exists, so calls holds just
        // what setValue causes.
        dd.setValueWithoutNotify(c.start);
        std::vector<int> calls;
        dd.onValueChanged.addListener([&](int v) { calls.push_back(v); });
        dd.setValue(c.requested);
        EXPECT_EQ(dd.value(), c.expectedValue);
        EXPECT_EQ(calls, c.expectedCalls);
        if (c.options > 0) {
            EXPECT_EQ(dd.captionText->text, "option " + std::to_string(c.expectedValue));
        }
        // The name is reused in the next round, so the old dropdown is destroyed and a frame run
        // to carry that out first.
        engine.world().destroy(dd.gameObject());
        frames(1);
    }
}

TEST_F(UiFixture, DropdownClearResetsToZeroSilentlyAndAddKeepsValue) {
    auto& dd = createDropdown(root(), "ddLevel");
    dd.addOptions(std::vector<std::string>{"Select", "1) ITALY", "2) BRAZIL"});
    int calls = 0;
    dd.onValueChanged.addListener([&](int) { ++calls; });
    dd.setValue(2);
    EXPECT_EQ(calls, 1);
    // The value drops from 2 to 0 here without a notification, so code that mirrors the selection
    // must refresh itself after clearing.
    dd.clearOptions();
    EXPECT_EQ(dd.value(), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dd.captionText->text, "");
    // The value stays 0, yet the caption must change from empty to the entry now at index 0.
    // Adding options therefore refreshes the label without running the handlers.
    dd.addOptions(std::vector<OptionData>{{"WORLD", nullptr}, {"Italy", nullptr}});
    EXPECT_EQ(dd.value(), 0);
    EXPECT_EQ(dd.captionText->text, "WORLD");
    EXPECT_EQ(calls, 1);
}

TEST_F(UiFixture, DropdownOpensListAndTapOnEntrySelects) {
    auto& dd = createDropdown(root(), "ddCountry");
    // Covers x 240 to 840 and y 1210 to 1310, well away from the tap at {10, 10} that later closes
    // the list.
    dd.rectTransform().place({0.5f, 0.5f}, {0, 300}, {600, 100});
    dd.addOptions(std::vector<std::string>{"WORLD", "Italy", "Brazil"});
    std::vector<int> calls;
    dd.onValueChanged.addListener([&](int v) { calls.push_back(v); });
    Vec2 p = centre(dd);
    ui->handleTouch(0, p, TouchPhase::Began);
    ui->handleTouch(0, p, TouchPhase::Ended);
    ASSERT_TRUE(dd.isExpanded());
    // Entries are named by zero-based index and text, so the third option is "Item 2". The list
    // must exist as soon as the tap ends, as no frame runs in between.
    GameObject* item = engine.world().find("Item 2: Brazil");
    ASSERT_NE(item, nullptr);
    Vec2 q = centre(*item->getComponent<Button>());
    // Makes sure the entry is the topmost control at that point; otherwise the tap below would
    // test something else.
    EXPECT_EQ(controlAt(q), item->getComponent<Button>());
    ui->handleTouch(0, q, TouchPhase::Began);
    ui->handleTouch(0, q, TouchPhase::Ended);
    EXPECT_FALSE(dd.isExpanded());
    EXPECT_EQ(dd.value(), 2);
    EXPECT_EQ(calls, std::vector<int>{2});
    // Open again and tap beside the list: it closes and nothing changes.
    ui->handleTouch(0, p, TouchPhase::Began);
    ui->handleTouch(0, p, TouchPhase::Ended);
    ASSERT_TRUE(dd.isExpanded());
    ui->handleTouch(0, {10, 10}, TouchPhase::Began);
    ui->handleTouch(0, {10, 10}, TouchPhase::Ended);
    EXPECT_FALSE(dd.isExpanded());
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(UiFixture, ButtonClickByTouch) {
    // Offsets count from the button's centre. The button reaches 200 to each side and 60 up and
    // down, so {30, -20} stays inside and {600, 0} falls outside.
    struct Case {
        const char* what;
        Vec2 beganOffset, endedOffset;
        bool interactable;
        int expectedClicks;
    };
    const Case cases[] = {
        {"began and ended inside", {0, 0}, {30, -20}, true, 1},
        {"ended outside", {0, 0}, {600, 0}, true, 0},
        {"began outside, ended inside", {600, 0}, {0, 0}, true, 0},
        {"not interactable", {0, 0}, {0, 0}, false, 0},
    };
    auto& btn = createButton(root(), "btnPlay", "PLAY");
    btn.rectTransform().place({0.5f, 0.5f}, {0, 0}, {400, 120});
    int clicks = 0;
    btn.onClick.addListener([&] { ++clicks; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The button and its listener serve all the cases, so the count starts again for each.
        clicks = 0;
        btn.interactable = c.interactable;
        Vec2 p = centre(btn);
        // Through the engine's input, one phase per frame.
        Input::injectTouch(0, p + c.beganOffset, TouchPhase::Began);
        // Both phases are queued before a frame runs. The first frame delivers Began alone, which
        // makes the pressed state visible; the release and its click come in the frames after it.
        Input::injectTouch(0, p + c.endedOffset, TouchPhase::Ended);
        frames(1);
        EXPECT_EQ(btn.isPressed(), c.interactable && c.beganOffset == Vec2{});
        frames(2);
        EXPECT_EQ(clicks, c.expectedClicks);
        EXPECT_FALSE(btn.isPressed());
    }
    // The last case left the button switched off and the count at 0. One accepted click() makes it
    // 1, and the refused click() on the hidden button must leave it there.
    btn.interactable = true;
    EXPECT_TRUE(btn.click());
    btn.gameObject().setActive(false);
    EXPECT_FALSE(btn.click());
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiFixture, CoveringPanelBlocksTheButtonBelow) {
    auto& btn = createButton(root(), "btnUnder", "X");
    int clicks = 0;
    btn.onClick.addListener([&] { ++clicks; });
    // Created after the button under the same parent, so it lies on top and takes the touch,
    // though it has no click handler of its own.
    auto& panel = createPanel(root(), "pnlLoading");
    Vec2 p = centre(btn);
    ui->handleTouch(0, p, TouchPhase::Began);
    ui->handleTouch(0, p, TouchPhase::Ended);
    EXPECT_EQ(clicks, 0);
    panel.gameObject().setActive(false);
    ui->handleTouch(0, p, TouchPhase::Began);
    ui->handleTouch(0, p, TouchPhase::Ended);
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiFixture, InputFieldHandlerThatSetsTheTextDoesNotLoop) {
    auto& field = createInputField(root(), "inputEmail", "e-mail");
    std::vector<std::string> seen;
    // The nested setText still changes the text and the label, but it does not notify again. That
    // is why seen holds "abc" alone while the field ends up with "abc!".
    field.onValueChanged.addListener([&](const std::string& t) {
        seen.push_back(t);
        field.setText(t + "!");  // would recurse for ever if the handler ran again
    });
    field.setText("abc");
    EXPECT_EQ(field.text(), "abc!");
    EXPECT_EQ(seen, std::vector<std::string>{"abc"});
    EXPECT_EQ(field.textComponent->text, "abc!");
    field.setText("abc!");  // unchanged: nothing runs
    EXPECT_EQ(seen.size(), 1u);
    field.setTextWithoutNotify("quiet");
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(field.text(), "quiet");
}

TEST_F(UiFixture, InputFieldLimitTypingAndPlaceholder) {
    auto& field = createInputField(root(), "inputName", "Name");
    field.characterLimit = 4;
    int changes = 0;
    field.onValueChanged.addListener([&](const std::string&) { ++changes; });
    EXPECT_TRUE(field.placeholder->enabled());
    // Typing needs focus: a tap on the field gives it.
    field.insertText("x");
    EXPECT_EQ(field.text(), "");
    Vec2 p = centre(field);
    ui->handleTouch(0, p, TouchPhase::Began);
    ui->handleTouch(0, p, TouchPhase::Ended);
    ASSERT_TRUE(field.isFocused());
    // Zeroed first, because only the type and the text are filled in below.
    SDL_Event ev{};
    ev.type = SDL_TEXTINPUT;
    // Five characters in eight bytes: three of the letters take two bytes each in UTF-8. The limit
    // of 4 drops just the "!", where a byte limit would have kept no more than two letters.
    std::snprintf(ev.text.text, sizeof ev.text.text, "%s", "Łódź!");
    ui->handleEvent(ev);
    EXPECT_EQ(field.text(), "Łódź");  // four characters, not four bytes
    // SDL_Event is a union, so the bytes of the text event are wiped before the same storage
    // serves as a key event.
    ev = {};
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.sym = SDLK_BACKSPACE;
    ui->handleEvent(ev);
    EXPECT_EQ(field.text(), "Łód");
    // One change for the whole typed string and one for the backspace. The insertText without
    // focus counted for nothing.
    EXPECT_EQ(changes, 2);
    std::string ended;
    field.onEndEdit.addListener([&](const std::string& t) { ended = t; });
    ui->handleTouch(0, {5, 5}, TouchPhase::Began);  // a touch elsewhere ends the editing
    EXPECT_FALSE(field.isFocused());
    EXPECT_EQ(ended, "Łód");
    // A plain field that does not redraw anything by itself, hence the explicit updateLabel. The
    // mask has one star per character: "Łód" takes five bytes but shows three.
    field.password = true;
    field.updateLabel();
    EXPECT_EQ(field.textComponent->text, "***");
}

TEST_F(UiFixture, SliderDragAndSetWithoutNotify) {
    auto& s = createSlider(root(), "sliderVolume");
    s.rectTransform().place({0.5f, 0.5f}, {0, 0}, {1000, 60});
    std::vector<float> calls;
    s.onValueChanged.addListener([&](float v) { calls.push_back(v); });
    s.setValueWithoutNotify(0.5f);
    EXPECT_TRUE(calls.empty());
    EXPECT_FLOAT_EQ(s.fillRect->anchorMax.x, 0.5f);
    Rect r = s.rectTransform().screenRect();
    // The slider spans x 40 to 1040, so a quarter of the way is x 290 and gives 0.25. The press
    // itself already sets the value, before any movement.
    ui->handleTouch(0, {r.x + r.w * 0.25f, r.y + r.h / 2}, TouchPhase::Began);
    // At x 2040 the finger is far off the slider, but the drag still belongs to it and the value
    // clamps to 1. The release at the same point changes nothing, which leaves two calls.
    ui->handleTouch(0, {r.x + r.w * 2, r.y + r.h / 2}, TouchPhase::Moved);
    ui->handleTouch(0, {r.x + r.w * 2, r.y + r.h / 2}, TouchPhase::Ended);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NEAR(calls[0], 0.25f, 1e-4);
    EXPECT_FLOAT_EQ(calls[1], 1.f);
    s.setValue(5);  // clamped to the maximum: unchanged, no call
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(UiFixture, ScrollViewStacksRowsAndScrolls) {
    auto& sv = createScrollView(root(), "svBoard");
    sv.rectTransform().place({0.5f, 0.5f}, {0, 0}, {800, 500});
    auto* layout = sv.content->gameObject().getComponent<VerticalLayout>();
    layout->spacing = 10;
    std::vector<Button*> rows;
    for (int i = 0; i < 10; ++i) {
        auto& row = createButton(sv.content->gameObject(), "row" + std::to_string(i), std::to_string(i));
        row.rectTransform().sizeDelta.y = 100;
        rows.push_back(&row);
    }
    // No frame runs in this test, so the layout pass is called by hand before sizes and positions
    // are read.
    UISystem::layout();
    EXPECT_FLOAT_EQ(sv.content->rect().h, 10 * 100 + 9 * 10);
    Rect view = sv.rectTransform().screenRect();
    // Rows go top-down from the view's top edge.
    EXPECT_FLOAT_EQ(rows[0]->rectTransform().screenRect().y + 100, view.y + view.h);
    // One row height of 100 plus the spacing of 10 puts each row 110 below the one before.
    EXPECT_FLOAT_EQ(rows[1]->rectTransform().screenRect().y + 100, view.y + view.h - 110);
    // Row 6 lies below the view: clipped, so a touch there does not reach it.
    Vec2 below{view.x + 100, view.y - 50};
    EXPECT_NE(controlAt(below), rows[6]);
    // Drag up by 300 reference pixels: the content scrolls by as much.
    Vec2 start{view.x + 100, view.y + 100};
    ui->handleTouch(0, start, TouchPhase::Began);
    ui->handleTouch(0, start + Vec2{0, 300}, TouchPhase::Moved);
    ui->handleTouch(0, start + Vec2{0, 300}, TouchPhase::Ended);
    EXPECT_FLOAT_EQ(sv.scrollOffset(), 300);
    // Scrolling stops at the end of the content.
    sv.scrollBy(10000);
    // The furthest offset is content height minus view height, 1090 - 500 = 590. The normalized
    // position runs the other way and is 0 at the bottom.
    EXPECT_FLOAT_EQ(sv.scrollOffset(), 1090 - 500);
    EXPECT_FLOAT_EQ(sv.verticalNormalizedPosition(), 0);
    // A row that was pressed and then dragged scrolls instead of clicking.
    int clicks = 0;
    rows[8]->onClick.addListener([&] { ++clicks; });
    // Row 8 starts 880 below the top of the content. At offset 590 that is 290 below the view's
    // top edge, so the whole row is visible and can be touched once the layout has run again.
    sv.setScrollOffset(1090 - 500);
    UISystem::layout();
    Vec2 p = centre(*rows[8]);
    ASSERT_EQ(controlAt(p), rows[8]);
    ui->handleTouch(0, p, TouchPhase::Began);
    // Dragging down by 100 moves the content down with the finger, so the release still lands on
    // row 8. The missing click thus comes from the drag, not from letting go outside the button.
    ui->handleTouch(0, p - Vec2{0, 100}, TouchPhase::Moved);
    ui->handleTouch(0, p - Vec2{0, 100}, TouchPhase::Ended);
    EXPECT_EQ(clicks, 0);
    EXPECT_FLOAT_EQ(sv.scrollOffset(), 1090 - 500 - 100);
}

TEST_F(UiFixture, ClonedRowKeepsItsOwnReferences) {
    GameObject& tmpl = engine.world().createTemplate("scoreRow");
    tmpl.addComponent<RectTransform>();
    auto& dd = createDropdown(root(), "ddInRow");
    // Moves the finished dropdown, with its reference to its own label, into the template, so that
    // instantiate has an internal reference to redirect.
    dd.gameObject().setParent(&tmpl);
    GameObject& clone = engine.world().instantiate(tmpl, &root());
    auto* cdd = clone.findChild("ddInRow")->getComponent<Dropdown>();
    ASSERT_NE(cdd, nullptr);
    ASSERT_NE(cdd->captionText.get(), nullptr);
    // If the clone kept the template's reference, choosing an entry in one row would write its
    // caption into another object.
    EXPECT_NE(cdd->captionText.get(), dd.captionText.get());
    EXPECT_EQ(&cdd->captionText->gameObject(), clone.findChild("ddInRow/Label"));
}

TEST_F(UiFixture, PressEndsWithoutClickWhenTheButtonGoesOrTheSceneChanges) {
    struct Case {
        const char* what;
        bool hideDuringPress;
        bool cancel;
        int expectedClicks;
    };
    const Case cases[] = {
        {"a plain press and release", false, false, 1},
        {"hidden while pressed", true, false, 0},
        {"the touch is cancelled", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& btn = createButton(root(), "btnOnce", "OK");
        int clicks = 0;
        btn.onClick.addListener([&] { ++clicks; });
        Vec2 p = centre(btn);
        // Uses touch id 3, so the press must be tracked by id rather than assumed to be finger 0.
        ui->handleTouch(3, p, TouchPhase::Began);
        // Hiding comes between Began and Ended: the release must neither click nor leave the
        // button marked as pressed.
        if (c.hideDuringPress) btn.gameObject().setActive(false);
        ui->handleTouch(3, p, c.cancel ? TouchPhase::Canceled : TouchPhase::Ended);
        EXPECT_EQ(clicks, c.expectedClicks);
        EXPECT_FALSE(btn.isPressed());
        engine.world().destroy(btn.gameObject());
        frames(1);
    }
}

}  // namespace
