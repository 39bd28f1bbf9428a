// The software drawing of headless runs: translucent rectangles blended on the off-screen surface,
// pictures resized and tinted once, both kept inside a scroll view's viewport, and the clear left
// out only while an opaque picture covers the whole screen.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>

#include "platform/engine/Camera.hpp"
#include "platform/engine/Display.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/RenderSystem.hpp"
#include "platform/engine/ui/Font.hpp"
#include "platform/engine/ui/Ui.hpp"
#include "support/HeadlessDisplay.hpp"
#include "support/RenderStage.hpp"

using namespace engine;
using namespace engine::ui;

namespace {

struct SoftwareUi : ::testing::Test {
    testsupport::HeadlessDisplay screen{1080, 1920};  // the reference size: one canvas pixel is one pixel
    Display* display = screen.get();
    std::unique_ptr<Engine> engine;
    RenderSystem* render = nullptr;
    Canvas* canvas = nullptr;
    void SetUp() override {
        engine = std::make_unique<Engine>(EngineConfig{1080, 1920, true});
        render = &engine->addSystem(std::make_unique<RenderSystem>());
        installUi(*engine, display);
        auto& cam = engine->world().createObject("Main Camera");
        cam.tag = "MainCamera";
        cam.addComponent<Camera>().backgroundColor = Color::rgb(200, 100, 50);
        canvas = &createCanvas(engine->world(), "Canvas");
    }
    void TearDown() override {
        display->eventListeners.clear();
        engine.reset();
        Fonts::clear();
    }
    // The colour at a pixel counted from the top-left.
    Color at(int x, int y) const { return testsupport::surfacePixel(display->surface(), x, y); }
    // An image over the pixels [x0, x1) × [y0, y1) counted from the top-left.
    Image& image(GameObject& parent, const char* name, Color color, int x0, int y0, int x1, int y1,
                 std::shared_ptr<Sprite> sprite = nullptr) {
        auto& img = createImage(parent, name, color, std::move(sprite));
        img.rectTransform().anchorMin = img.rectTransform().anchorMax = {0, 1};
        img.rectTransform().pivot = {0, 1};
        img.rectTransform().anchoredPosition = {static_cast<float>(x0), static_cast<float>(-y0)};
        img.rectTransform().sizeDelta = {static_cast<float>(x1 - x0), static_cast<float>(y1 - y0)};
        return img;
    }
};

// dst × (1 − a) + src × a, per channel, as 0..255.
int blend(int dst, int src, int a) { return static_cast<int>(std::lround((dst * (255 - a) + src * a) / 255.0)); }

bool within(Color c, int r, int g, int b, int tolerance = 1) {
    auto ch = [](float v) { return static_cast<int>(std::lround(v * 255)); };
    return std::abs(ch(c.r) - r) <= tolerance && std::abs(ch(c.g) - g) <= tolerance && std::abs(ch(c.b) - b) <= tolerance;
}

TEST_F(SoftwareUi, TranslucentRectanglesBlendOverWhatLiesBelow) {
    struct Case {
        int r, g, b, a;
    };
    const Case cases[] = {{10, 20, 250, 90}, {0, 0, 0, 150}, {255, 255, 255, 1}, {40, 200, 120, 254}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b << " " << c.a);
        auto& img = image(canvas->gameObject(), "fill", Color::rgb(c.r, c.g, c.b, c.a), 20, 30, 120, 80);
        render->renderNow();
        EXPECT_TRUE(within(at(20, 30), blend(200, c.r, c.a), blend(100, c.g, c.a), blend(50, c.b, c.a))) << "top-left";
        EXPECT_TRUE(within(at(119, 79), blend(200, c.r, c.a), blend(100, c.g, c.a), blend(50, c.b, c.a))) << "bottom-right";
        EXPECT_TRUE(within(at(19, 30), 200, 100, 50, 0)) << "left of it";
        EXPECT_TRUE(within(at(120, 79), 200, 100, 50, 0)) << "right of it";
        EXPECT_TRUE(within(at(60, 80), 200, 100, 50, 0)) << "below it";
        engine->world().destroy(&img.gameObject());
        engine->frame(1.f / 60.f);
    }
}

TEST_F(SoftwareUi, TintedPicturesAreResizedAndTintedOnce) {
    auto tex = testsupport::solid(4, 4, Color::rgb(200, 200, 200));
    auto sprite = Sprite::fromTexture(tex, "grey");
    auto& img = image(canvas->gameObject(), "picture", Color::rgb(128, 255, 64), 10, 10, 90, 50, sprite);
    render->renderNow();
    EXPECT_TRUE(within(at(10, 10), 200 * 128 / 255, 200, 200 * 64 / 255));
    EXPECT_TRUE(within(at(89, 49), 200 * 128 / 255, 200, 200 * 64 / 255));
    EXPECT_TRUE(within(at(90, 49), 200, 100, 50, 0));
    // Another tint is another picture, not the first one again.
    img.color = Color::rgb(255, 0, 0);
    render->renderNow();
    EXPECT_TRUE(within(at(50, 30), 200, 0, 0));
    // A half-transparent tint blends with what lies below.
    img.color = Color::rgb(255, 255, 255, 128);
    render->renderNow();
    EXPECT_TRUE(within(at(50, 30), blend(200, 200, 128), blend(100, 200, 128), blend(50, 200, 128), 2));
}

TEST_F(SoftwareUi, PicturesAndRectanglesInAScrollViewStayInsideItsViewport) {
    auto& view = createScrollView(canvas->gameObject(), "list");
    view.rectTransform().anchorMin = view.rectTransform().anchorMax = {0, 1};
    view.rectTransform().pivot = {0, 1};
    view.rectTransform().anchoredPosition = {0, -100};
    view.rectTransform().sizeDelta = {200, 100};  // pixels 100 to 199 from the top
    auto sprite = Sprite::fromTexture(testsupport::solid(2, 2, Color::rgb(0, 255, 0)), "green");
    // Larger than the viewport above and below; not rows of its list, so drawn and clipped.
    image(view.gameObject(), "band", Color::rgb(0, 0, 255, 128), 0, -50, 100, 150);
    image(view.gameObject(), "picture", Color::rgb(255, 255, 255), 100, -50, 200, 150, sprite);
    render->renderNow();
    EXPECT_TRUE(within(at(50, 99), 200, 100, 50, 0)) << "above the viewport";
    EXPECT_TRUE(within(at(150, 99), 200, 100, 50, 0)) << "above the viewport";
    EXPECT_TRUE(within(at(50, 100), blend(200, 0, 128), blend(100, 0, 128), blend(50, 255, 128)));
    EXPECT_TRUE(within(at(150, 100), 0, 255, 0));
    EXPECT_TRUE(within(at(150, 199), 0, 255, 0));
    EXPECT_TRUE(within(at(150, 200), 200, 100, 50, 0)) << "below the viewport";
    EXPECT_TRUE(within(at(50, 200), 200, 100, 50, 0)) << "below the viewport";
}

TEST_F(SoftwareUi, TheClearIsLeftOutOnlyUnderAnOpaqueFullScreenPicture) {
    auto sprite = Sprite::fromTexture(testsupport::solid(2, 2, Color::rgb(0, 0, 255)), "blue");
    auto& full = image(canvas->gameObject(), "full", Color::white(), 0, 0, 1080, 1920, sprite);
    render->renderNow();
    EXPECT_TRUE(UISystem::coversScreen(1080, 1920));
    EXPECT_TRUE(within(at(0, 0), 0, 0, 255, 0));
    EXPECT_TRUE(within(at(1079, 1919), 0, 0, 255, 0));
    // Each of these lets the frame below show through somewhere: the background is cleared again
    // (no trace of the blue of the frame before).
    struct Case {
        const char* what;
        Color color;
        int x1, y1;
        Color expected;  // at (1079, 1919)
    };
    const Case cases[] = {
        {"translucent", Color::rgb(255, 255, 255, 128), 1080, 1920,
         Color::rgb(blend(200, 0, 128), blend(100, 0, 128), blend(50, 255, 128))},
        {"short of the edge", Color::white(), 1079, 1920, Color::rgb(200, 100, 50)},
        {"short of the bottom", Color::white(), 1080, 1919, Color::rgb(200, 100, 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        full.color = c.color;
        full.rectTransform().sizeDelta = {static_cast<float>(c.x1), static_cast<float>(c.y1)};
        EXPECT_FALSE(UISystem::coversScreen(1080, 1920));
        render->renderNow();
        const auto ch = [](float v) { return static_cast<int>(std::lround(v * 255)); };
        EXPECT_TRUE(within(at(1079, 1919), ch(c.expected.r), ch(c.expected.g), ch(c.expected.b)));
        full.color = Color::white();
        full.rectTransform().sizeDelta = {1080, 1920};
        render->renderNow();  // blue everywhere again
    }
    // A picture with transparent pixels does not cover.
    auto holes = testsupport::solid(2, 2, Color::rgb(0, 0, 255));
    holes->setPixel(1, 1, Color::clear());
    holes->apply();
    full.sprite = Sprite::fromTexture(holes, "holes");
    EXPECT_FALSE(UISystem::coversScreen(1080, 1920));
}

}  // namespace
