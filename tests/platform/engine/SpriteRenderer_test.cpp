#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/Material.hpp"
#include "platform/engine/SpriteRenderer.hpp"
#include "support/RenderStage.hpp"
#include "support/TempFolder.hpp"

using namespace engine;
using testsupport::near;
using testsupport::solid;

namespace {

const Color kRed = Color::rgb(255, 0, 0), kGreen = Color::rgb(0, 255, 0), kBlue = Color::rgb(0, 0, 255),
            kYellow = Color::rgb(255, 255, 0), kCyan = Color::rgb(0, 255, 255), kBg = Color::rgb(10, 20, 30);

SpriteRenderer& sprite(World& w, const char* name, std::shared_ptr<Texture> tex, Vec3 pos, float ppu = 1) {
    auto& o = w.createObject(name);
    o.transform().localPosition = pos;
    auto& r = o.addComponent<SpriteRenderer>();
    r.sprite = Sprite::fromTexture(std::move(tex), name, ppu);
    return r;
}

// Left half red, right half blue; 4 × 2 pixels.
std::shared_ptr<Texture> halves() {
    auto t = Texture::create(4, 2, "halves");
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) t->setPixel(x, y, x < 2 ? kRed : kBlue);
    t->setFilter(FilterMode::Point);
    return t;
}

// A scene with a bit of everything, and the colour expected at some of its pixels.
void buildScene(World& w) {
    sprite(w, "red", solid(2, 2, kRed), {-3, 5, 0});
    sprite(w, "tinted", solid(2, 2, Color::white()), {3, 5, 0}).color = kGreen;
    // Overlap: order 1 over order 0, whatever the creation order.
    sprite(w, "blueOnTop", solid(2, 2, kBlue), {0, 0, 0}).sortingOrder = 1;
    sprite(w, "yellowBelow", solid(2, 2, kYellow), {0.5f, 0, 0});
    // The layer wins over the order.
    sprite(w, "cyanLayer1", solid(2, 2, kCyan), {0, -3, 0}).sortingLayer = 1;
    sprite(w, "redLayer0", solid(2, 2, kRed), {0, -3, 0}).sortingOrder = 50;
    // Same layer and order: the nearer (smaller z) draws on top even when created first.
    sprite(w, "nearGreen", solid(2, 2, kGreen), {-3, -3, -1});
    sprite(w, "farBlue", solid(2, 2, kBlue), {-3, -3, 1});
    // Flipped: blue on the left.
    sprite(w, "flipped", halves(), {-3, -6, 0}, 2).flipX = true;
    sprite(w, "plain", halves(), {-3, -8, 0}, 2);
    // A 2 × 2 material quad at (3, -6): picture green on top, red below, scrolled by half its height.
    auto pic = Texture::create(2, 2, "road");
    for (int x = 0; x < 2; ++x) {
        pic->setPixel(x, 0, kGreen);  // top row of the picture
        pic->setPixel(x, 1, kRed);
    }
    pic->setFilter(FilterMode::Point);
    auto& road = w.createObject("road");
    road.transform().localPosition = {3, -6, 5};
    auto& mr = road.addComponent<MeshRenderer>();
    mr.material = std::make_shared<Material>(pic);
    mr.material->mainTextureOffset = {0, 0.5f};
    mr.size = {2, 2};
    // Half-transparent tint over the background.
    sprite(w, "ghost", solid(2, 2, Color::white()), {-3, 8, 0}).color = Color{1, 0, 0, 0.5f};
    // Hidden objects and switched-off renderers draw nothing.
    sprite(w, "hidden", solid(2, 2, kRed), {3, 0, 0}).gameObject().setActive(false);
    sprite(w, "off", solid(2, 2, kRed), {3, -2, 0}).setEnabled(false);
}

struct Probe {
    const char* what;
    int x, y;  // pixel from the top-left
    Color expected;
};
const Probe kProbes[] = {
    {"background", 1, 1, kBg},
    {"plain sprite", 20, 50, kRed},
    {"tinted white sprite", 80, 50, kGreen},
    {"higher order on top", 55, 100, kBlue},
    {"lower order shows beside", 62, 100, kYellow},
    {"higher layer beats order", 50, 130, kCyan},
    {"nearer z on top", 20, 130, kGreen},
    {"flipped: left is blue", 15, 160, kBlue},
    {"flipped: right is red", 25, 160, kRed},
    {"unflipped: left is red", 15, 180, kRed},
    {"unflipped: right is blue", 25, 180, kBlue},
    {"scrolled material: bottom shows the top of the picture", 80, 165, kGreen},
    {"scrolled material: top shows the bottom of the next copy", 80, 155, kRed},
    {"half-transparent tint blends with what is below", 20, 20, Color::rgb(133, 10, 15)},
    {"hidden object", 80, 100, kBg},
    {"switched-off renderer", 80, 120, kBg},
};

}  // namespace

TEST(RenderScene, ExpectedColoursAtKnownPixels) {
    testsupport::Stage stage;
    buildScene(stage.engine.world());
    stage.render.renderNow();
    for (const auto& p : kProbes) {
        Color got = stage.at(p.x, p.y);
        EXPECT_TRUE(near(got, p.expected)) << p.what << " at (" << p.x << ", " << p.y << "): got " << got.r * 255
                                          << "," << got.g * 255 << "," << got.b * 255;
    }
}

TEST(RenderScene, ScreenshotRendersOnDemandAndWritesThePicture) {
    testsupport::Stage stage;
    stage.render.renderEveryFrame = false;
    buildScene(stage.engine.world());
    stage.engine.frame(1 / 60.f);
    EXPECT_EQ(stage.render.framesRendered(), 0);  // headless frames pay nothing unless asked

    testsupport::TempFolder folder;
    auto path = folder / "shot.png";
    ASSERT_TRUE(saveScreenshot(path.string()));
    EXPECT_EQ(stage.render.framesRendered(), 1);
    SDL_Surface* raw = IMG_Load(path.c_str());
    ASSERT_NE(raw, nullptr);
    SDL_Surface* shot = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    ASSERT_EQ(shot->w, 100);
    ASSERT_EQ(shot->h, 200);
    for (const auto& p : kProbes)
        EXPECT_TRUE(near(testsupport::surfacePixel(shot, p.x, p.y), p.expected)) << p.what;
    SDL_FreeSurface(shot);
}

TEST(RenderScene, ScrollingMovesThePictureDownTheQuad) {
    // A tall quad over a 1 × 4 picture of four bands; one full turn of the offset brings it back.
    testsupport::Stage stage;
    auto pic = Texture::create(1, 4, "bands");
    const Color bands[4] = {kRed, kGreen, kBlue, kYellow};  // top to bottom of the picture
    for (int y = 0; y < 4; ++y) pic->setPixel(0, y, bands[y]);
    pic->setFilter(FilterMode::Point);
    auto& o = stage.engine.world().createObject("road");
    auto& mr = o.addComponent<MeshRenderer>();
    mr.material = std::make_shared<Material>(pic);
    mr.size = {10, 20};  // the whole screen: each band is 50 pixels high
    struct Case {
        float offsetY;
        Color atBottom, atTop;
    };
    const Case cases[] = {
        {0, kYellow, kRed}, {0.25f, kBlue, kYellow}, {0.5f, kGreen, kBlue}, {1.0f, kYellow, kRed},
        {-0.25f, kRed, kGreen}, {3.25f, kBlue, kYellow},
    };
    for (const auto& c : cases) {
        mr.material->mainTextureOffset = {0, c.offsetY};
        stage.render.renderNow();
        EXPECT_TRUE(near(stage.at(50, 190), c.atBottom)) << "offset " << c.offsetY << " bottom";
        EXPECT_TRUE(near(stage.at(50, 10), c.atTop)) << "offset " << c.offsetY << " top";
    }
    // Tiling twice across shows the picture twice: the top band again at the middle.
    mr.material->mainTextureOffset = {0, 0};
    mr.material->mainTextureScale = {1, 2};
    stage.render.renderNow();
    EXPECT_TRUE(near(stage.at(50, 105), kRed));
    EXPECT_TRUE(near(stage.at(50, 95), kYellow));
}

TEST(RenderScene, OverlaysDrawAfterTheWorldInOrder) {
    testsupport::Stage stage;
    sprite(stage.engine.world(), "red", solid(10, 20, kRed), {0, 0, 0});
    std::vector<int> calls;
    int late = stage.render.addOverlay([&](SDL_Renderer* r, int, int) {
        calls.push_back(2);
        SDL_Rect rc{0, 0, 10, 10};
        SDL_SetRenderDrawColor(r, 0, 255, 0, 255);
        SDL_RenderFillRect(r, &rc);
    }, 10);
    stage.render.addOverlay([&](SDL_Renderer*, int w, int h) {
        calls.push_back(1);
        EXPECT_EQ(w, 100);
        EXPECT_EQ(h, 200);
    }, 0);
    stage.render.renderNow();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_TRUE(near(stage.at(5, 5), kGreen));   // the overlay over the world
    EXPECT_TRUE(near(stage.at(50, 100), kRed));  // the world elsewhere
    stage.render.removeOverlay(late);
    calls.clear();
    stage.render.renderNow();
    EXPECT_EQ(calls, (std::vector<int>{1}));
}

TEST(RenderScene, NoCameraClearsToBlackWithoutDrawing) {
    testsupport::Stage stage;
    stage.camera.gameObject().setActive(false);
    sprite(stage.engine.world(), "red", solid(10, 20, kRed), {0, 0, 0});
    stage.render.renderNow();
    EXPECT_TRUE(near(stage.at(50, 100), Color::black()));
}

TEST(RenderScene, RotatedSpritesDrawAsTurnedQuads) {
    // A 4 × 4 square turned by 45 degrees is a diamond: its reach along the axes grows to 2.83 and its
    // old corners are empty.
    testsupport::Stage stage;
    auto& r = sprite(stage.engine.world(), "diamond", solid(4, 4, kRed), {0, 0, 0});
    r.transform().localRotation = 45;
    stage.render.renderNow();
    EXPECT_TRUE(near(stage.at(50, 100), kRed));
    EXPECT_TRUE(near(stage.at(76, 100), kRed));   // 2.6 units right of the centre
    EXPECT_TRUE(near(stage.at(50, 74), kRed));    // 2.6 units up
    EXPECT_TRUE(near(stage.at(69, 81), kBg));     // where the unturned corner was
}
