/*
 * Checks where UI rectangles land on screen, for several screen sizes. Engines are built with a
 * given size, rectangles are laid out under a canvas in canvas units, and screenRect() turns them
 * into screen pixels with y running up from the bottom left. The first test covers the canvas
 * scale alone, the next two add anchors, margins and that scale, and the last adds local scale
 * down a chain of children and the lookup of a touched control.
 */
#include <gtest/gtest.h>

#include "platform/engine/Engine.hpp"
#include "platform/engine/ui/Ui.hpp"

using namespace engine;
using namespace engine::ui;

TEST(UiLayout, CanvasScaleKeepsTheReferenceOnScreen) {
    struct Case {
        int w, h;
        float scale;
        Vec2 canvasSize;
    };
    // The expected values follow from scale = min(w / 1080, h / 1920) and canvas size = screen /
    // scale. For 1440 × 1920 that is min(1.33, 1) = 1, so the canvas is 1440 wide; for 540 × 960
    // it is 0.5, giving 1080 × 1920 again.
    const Case cases[] = {
        {1080, 1920, 1.f, {1080, 1920}},
        {1080, 2340, 1.f, {1080, 2340}},   // a tall phone: full width, more height
        {540, 960, 0.5f, {1080, 1920}},
        {1440, 1920, 1.f, {1440, 1920}},   // wider than 9:16: full height, more width
        {2160, 3840, 2.f, {1080, 1920}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        // No canvas is created here: the static Canvas functions must give the scale and size with
        // just an engine present.
        Engine engine(EngineConfig{c.w, c.h, true});
        EXPECT_FLOAT_EQ(Canvas::currentScale(), c.scale);
        EXPECT_FLOAT_EQ(Canvas::currentSize().x, c.canvasSize.x);
        EXPECT_FLOAT_EQ(Canvas::currentSize().y, c.canvasSize.y);
    }
}

TEST(UiLayout, AnchoredRectanglesInScreenPixels) {
    struct Case {
        int screenH;
        const char* name;
        Rect expected;
    };
    // Running each item at two heights shows which edge it follows: topBar moves up by the extra
    // 420 pixels, centreBox by half of that, bottomRight stays, and inset grows taller.
    const Case cases[] = {
        {1920, "topBar", {0, 1720, 1080, 200}},
        {2340, "topBar", {0, 2140, 1080, 200}},
        {1920, "centreBox", {340, 860, 400, 200}},
        {2340, "centreBox", {340, 1070, 400, 200}},
        {1920, "bottomRight", {930, 50, 100, 100}},
        {2340, "bottomRight", {930, 50, 100, 100}},
        {1920, "inset", {50, 100, 980, 1720}},
        {2340, "inset", {50, 100, 980, 2140}},
        {1920, "childOfTopBar", {20, 1740, 200, 160}},
        {2340, "childOfTopBar", {20, 2160, 200, 160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " at 1080x" << c.screenH);
        Engine engine(EngineConfig{1080, c.screenH, true});
        auto& canvas = createCanvas(engine.world(), "Canvas");
        GameObject& root = canvas.gameObject();
        auto& topBar = createRect(root, "topBar").stretchWidth(1, 0, 200);
        createRect(root, "centreBox").place({0.5f, 0.5f}, {0, 0}, {400, 200});
        // The pivot goes to the same corner as the anchor, so the offset is measured between
        // corners: the right edge is at 1080 - 50 = 1030 and the left at 930.
        auto& br = createRect(root, "bottomRight").place({1, 0}, {-50, 50}, {100, 100});
        (void)br;
        createRect(root, "inset").stretch(50, 100, 50, 100);
        // Setting anchorMax.x to 0 afterwards ends the horizontal stretch and pins the child to
        // the parent's left edge, while the vertical margins of 20 stay: 200 - 40 = 160 high, from
        // 1720 + 20 = 1740.
        createRect(topBar.gameObject(), "childOfTopBar").stretch(20, 20, 0, 20).anchorMax = {0, 1};
        // With both x anchors at the left edge, sizeDelta.x is the plain width. The pivot is in
        // the middle, so a position of 120 puts the left edge at 120 - 200 / 2 = 20. Both values
        // replace what stretch() left for x.
        engine.world().find("childOfTopBar")->getComponent<RectTransform>()->sizeDelta.x = 200;
        engine.world().find("childOfTopBar")->getComponent<RectTransform>()->anchoredPosition.x = 120;
        Rect r = engine.world().find(c.name)->getComponent<RectTransform>()->screenRect();
        EXPECT_FLOAT_EQ(r.x, c.expected.x);
        EXPECT_FLOAT_EQ(r.y, c.expected.y);
        EXPECT_FLOAT_EQ(r.w, c.expected.w);
        EXPECT_FLOAT_EQ(r.h, c.expected.h);
    }
}

TEST(UiLayout, HalfSizeScreenScalesRectangles) {
    Engine engine(EngineConfig{540, 960, true});
    auto& canvas = createCanvas(engine.world(), "Canvas");
    auto& box = createRect(canvas.gameObject(), "box").place({0.5f, 0.5f}, {100, 0}, {400, 200});
    // The canvas is still 1080 × 1920 units, drawn at 0.5. The box's centre is at (640, 960), its
    // lower left corner at (440, 860), and halving gives (220, 430) with a size of 200 × 100.
    Rect r = box.screenRect();
    EXPECT_FLOAT_EQ(r.x, 220);
    EXPECT_FLOAT_EQ(r.y, 430);
    EXPECT_FLOAT_EQ(r.w, 200);
    EXPECT_FLOAT_EQ(r.h, 100);
}

TEST(UiLayout, LocalScaleScalesARectangleAboutItsPivotWithItsChildren) {
    struct Case {
        const char* name;
        Rect expected;
    };
    // A 400 x 200 box at the centre (pivot at its centre) drawn at 1.5; a box pinned at the bottom
    // left (pivot there) at 0.5; children of the scaled centre box scale with it.
    const Case cases[] = {
        {"box", {240, 810, 600, 300}},
        {"corner", {0, 0, 50, 50}},
        {"childStretched", {255, 825, 570, 270}},  // margins of 10 become 15
        {"childPlaced", {720, 990, 90, 90}},       // 60 x 60, 20 in from the top right corner
        {"grandchildScaled", {742.5f, 1012.5f, 45, 45}},
    };
    Engine engine(EngineConfig{1080, 1920, true});
    auto& canvas = createCanvas(engine.world(), "Canvas");
    GameObject& root = canvas.gameObject();
    auto& box = createRect(root, "box").place({0.5f, 0.5f}, {0, 0}, {400, 200});
    box.gameObject().transform().localScale = {1.5f, 1.5f, 1};
    auto& corner = createRect(root, "corner").place({0, 0}, {0, 0}, {100, 100});
    corner.gameObject().transform().localScale = {0.5f, 0.5f, 1};
    createRect(box.gameObject(), "childStretched").stretch(10, 10, 10, 10);
    // The parent's scale applies to offset and size alike: 20 becomes 30 and 60 becomes 90. From
    // the parent's top right corner at (840, 1110) that gives x = 840 - 30 - 90 = 720 and y = 990.
    auto& placed = createRect(box.gameObject(), "childPlaced").place({1, 1}, {-20, -20}, {60, 60});
    auto& grand = createRect(placed.gameObject(), "grandchildScaled").place({0.5f, 0.5f}, {0, 0}, {60, 60});
    // Scales multiply down the chain, 1.5 × 0.5 = 0.75, so 60 becomes 45, centred in childPlaced
    // at (765, 1035).
    grand.gameObject().transform().localScale = {0.5f, 0.5f, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect r = engine.world().find(c.name)->getComponent<RectTransform>()->screenRect();
        EXPECT_FLOAT_EQ(r.x, c.expected.x);
        EXPECT_FLOAT_EQ(r.y, c.expected.y);
        EXPECT_FLOAT_EQ(r.w, c.expected.w);
        EXPECT_FLOAT_EQ(r.h, c.expected.h);
    }
    // A touch goes where the scaled button is drawn (100 to 300, not 100 to 200).
    createButton(root, "btn", "", Color::white()).rectTransform().place({0, 0}, {100, 100}, {100, 100});
    // The pivot is the button's lower left corner, so doubling extends it up and to the right
    // only. The point (250, 250) lies outside the unscaled button and is hit only if the lookup
    // honours the scale.
    engine.world().find("btn")->transform().localScale = {2, 2, 1};
    auto* hit = controlAt({250, 250});
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(&hit->gameObject(), engine.world().find("btn"));
}
