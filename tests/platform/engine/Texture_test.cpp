/*
 * Checks a texture's life from encoded picture bytes to drawn pixels: decoding PNG and JPEG,
 * refusing broken data, choosing the filter, drawing through a sprite, and decoding resource files
 * late. Most tests build their input in memory with samplePng, whose single odd corner pixel shows
 * both alpha and orientation. Those that need a renderer open a Stage and either ask the texture
 * for its SDL handle or render the world and probe screen pixels. The resource test also changes
 * the shared Resources root and cache, so it clears the cache between uses and puts the root back
 * at the end.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/engine/Material.hpp"
#include "platform/engine/SpriteRenderer.hpp"
#include "support/RenderStage.hpp"
#include "support/TempFolder.hpp"

#include <fstream>
#include <functional>

using namespace engine;

namespace {

// The fill writes raw ARGB values without blending, so the corner keeps alpha 0x80, which reads
// back as 128. Tests rely on (0, 0) being that red pixel and on the rest being opaque green, so
// changing either colour breaks several of them.
std::vector<std::uint8_t> samplePng(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, 0xff00ff00);  // opaque green
    SDL_Rect corner{0, 0, 1, 1};
    SDL_FillRect(s, &corner, 0x80ff0000);  // half-transparent red at the top-left
    auto bytes = testsupport::pngBytes(s);
    SDL_FreeSurface(s);
    return bytes;
}

}  // namespace

TEST(RenderTexture, DecodesPngBytes) {
    // Width and height differ so that swapping them would show. Pixel (2, 4) is the last one of a
    // 3 × 5 picture, and one translucent pixel is enough to make the whole texture not opaque.
    auto t = Texture::fromBytes(samplePng(3, 5), "pic");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width(), 3);
    EXPECT_EQ(t->height(), 5);
    EXPECT_EQ(t->name(), "pic");
    EXPECT_EQ(t->pixel(0, 0), Color::rgb(255, 0, 0, 128));
    EXPECT_EQ(t->pixel(2, 4), Color::rgb(0, 255, 0));
    EXPECT_FALSE(t->opaque());
}

TEST(RenderTexture, DecodesJpegBytes) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, 0xff2060c0);
    // SDL_RWFromMem writes into this fixed block and cannot grow it, so it starts at 65536 bytes,
    // ample for a 16 × 8 picture, and is cut to the written length afterwards.
    std::vector<std::uint8_t> bytes(1 << 16);
    SDL_RWops* rw = SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 0 leaves the stream open after saving, because its position is still needed: SDL_RWtell
    // gives the number of JPEG bytes and must run before the close.
    ASSERT_EQ(IMG_SaveJPG_RW(s, rw, 0, 90), 0);
    bytes.resize(static_cast<std::size_t>(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    auto t = Texture::create(256, 256, TextureFormat::RGBA32, false, FilterMode::Point);
    ASSERT_TRUE(t->loadImage(bytes));
    EXPECT_EQ(t->width(), 16);
    EXPECT_EQ(t->height(), 8);
    // JPEG is lossy, so the colour may be off by up to 6 steps of 255. It also stores no alpha,
    // hence the opaque result.
    EXPECT_TRUE(testsupport::near(t->pixel(8, 4), Color::rgb(0x20, 0x60, 0xc0), 6 / 255.f));
    EXPECT_TRUE(t->opaque());
}

TEST(RenderTexture, UndecodableBytesGiveNothingAndLeaveTheTextureAlone) {
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'},
        {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0},  // a PNG header cut short
        {0xff, 0xd8, 0xff, 0xe0, 0, 0x10},                        // a JPEG start, nothing after
    };
    for (const auto& bytes : bad) {
        // Both ways in are tried: the factory returns null, while loadImage on an existing texture
        // returns false and must keep the old 64 × 64 size.
        EXPECT_EQ(Texture::fromBytes(bytes, "broken"), nullptr) << bytes.size();
        auto t = Texture::create(64, 64, TextureFormat::ARGB32, false);
        EXPECT_FALSE(t->loadImage(bytes));
        EXPECT_EQ(t->width(), 64);
        EXPECT_EQ(t->height(), 64);
    }
}

TEST(RenderTexture, CreatedTextureTakesThePictureSizeAndKeepsItsFilter) {
    struct Case {
        TextureFormat format;
        FilterMode filter;
        SDL_ScaleMode sdlMode;
    };
    const Case cases[] = {{TextureFormat::RGBA32, FilterMode::Point, SDL_ScaleModeNearest},
                          {TextureFormat::ARGB32, FilterMode::Bilinear, SDL_ScaleModeLinear}};
    testsupport::Stage stage;
    for (const auto& c : cases) {
        // The 256 × 256 size is only a placeholder that loadImage replaces with the picture's 7 ×
        // 9; the format and filter given here must survive that.
        auto t = Texture::create(256, 256, c.format, false, c.filter);
        ASSERT_TRUE(t->loadImage(samplePng(7, 9)));
        EXPECT_EQ(t->width(), 7);
        EXPECT_EQ(t->height(), 9);
        EXPECT_EQ(t->format(), c.format);
        EXPECT_EQ(t->filter(), c.filter);
        SDL_Texture* gpu = t->sdlTexture(stage.display->renderer());
        ASSERT_NE(gpu, nullptr);
        SDL_ScaleMode mode;
        SDL_GetTextureScaleMode(gpu, &mode);
        EXPECT_EQ(mode, c.sdlMode);
        int w = 0, h = 0;
        SDL_QueryTexture(gpu, nullptr, nullptr, &w, &h);
        EXPECT_EQ(w, 7);
        // Changing the filter later reaches the texture already made.
        t->setFilter(c.filter == FilterMode::Point ? FilterMode::Bilinear : FilterMode::Point);
        // The same handle is asked again without another sdlTexture call, so setFilter itself has
        // to update the existing SDL texture.
        SDL_GetTextureScaleMode(gpu, &mode);
        EXPECT_NE(mode, c.sdlMode);
    }
}

TEST(RenderTexture, PointKeepsHardEdgesBilinearBlends) {
    // A 2 × 1 picture, black | white, stretched over the whole 100-pixel width.
    testsupport::Stage stage;
    auto t = Texture::create(2, 1, "edge");
    t->setPixel(0, 0, Color::black());
    t->setPixel(1, 0, Color::white());
    auto& o = stage.engine.world().createObject("edge");
    auto& r = o.addComponent<SpriteRenderer>();
    // At 0.2 pixels per unit, 2 pixels become 2 / 0.2 = 10 units and 1 pixel becomes 5. Ten units
    // span the 100-pixel screen, so the black-white edge falls at x = 50, between the probes at 45
    // and 55.
    r.sprite = Sprite::fromTexture(t, "edge", 0.2f);  // 10 × 5 world units
    t->setFilter(FilterMode::Point);
    stage.render.renderNow();
    EXPECT_TRUE(testsupport::near(stage.at(45, 100), Color::black()));
    EXPECT_TRUE(testsupport::near(stage.at(55, 100), Color::white()));
    t->setFilter(FilterMode::Bilinear);
    stage.render.renderNow();
    Color mid = stage.at(45, 100);
    // Stretched 50 times, the pixel centres lie at x = 25 and 75, so a linear blend at 45 is about
    // (45 - 25) / 50 = 0.4 white. The wide range leaves room for rounding in the scaler.
    EXPECT_GT(mid.r, 0.2f);
    EXPECT_LT(mid.r, 0.8f);
}

TEST(RenderTexture, SpriteFromARectangleWithAPivot) {
    // The right half of a red | blue picture, pivot at its bottom-left corner.
    testsupport::Stage stage;
    auto t = Texture::create(4, 2, "halves");
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y) t->setPixel(x, y, x < 2 ? Color::rgb(255, 0, 0) : Color::rgb(0, 0, 255));
    t->setFilter(FilterMode::Point);
    auto s = std::make_shared<Sprite>();
    s->texture = t;
    // The rectangle is in picture pixels: x from 2 to 4 takes just the blue columns. At one pixel
    // per unit that is 2 × 2 world units.
    s->rect = {2, 0, 2, 2};
    s->pivot = {0, 0};
    s->pixelsPerUnit = 1;
    EXPECT_EQ(s->worldSize(), (Vec2{2, 2}));
    auto& r = stage.engine.world().createObject("s").addComponent<SpriteRenderer>();
    r.sprite = s;
    EXPECT_EQ(r.bounds(), (Rect{0, 0, 2, 2}));
    r.transform().localScale = {2, 0.5f, 1};
    // Scaling grows the bounds from the pivot, so the corner stays at the origin while 2 × 2
    // becomes 4 × 1.
    EXPECT_EQ(r.bounds(), (Rect{0, 0, 4, 1}));
    r.transform().localScale = {1, 1, 1};
    // At ten pixels per unit, with the world origin at screen (50, 100) and screen y running down,
    // the sprite covers x 50 to 70 and y 80 to 100. The probes sit 5 pixels either side of the
    // pivot; (10, 20, 30) is the background.
    stage.render.renderNow();
    EXPECT_TRUE(testsupport::near(stage.at(55, 95), Color::rgb(0, 0, 255)));   // up and right of the pivot
    EXPECT_TRUE(testsupport::near(stage.at(45, 95), Color::rgb(10, 20, 30)));  // nothing left of it
    EXPECT_TRUE(testsupport::near(stage.at(55, 105), Color::rgb(10, 20, 30))); // nor below
}

TEST(RenderTexture, TexturesOutliveTheirDisplay) {
    auto t = testsupport::solid(4, 4, Color::white());
    {
        testsupport::Stage stage;
        // SDL destroys a renderer's textures together with the renderer, so the handle made here
        // ends with this stage. The texture object lives on and has to supply one for the next
        // renderer.
        ASSERT_NE(t->sdlTexture(stage.display->renderer()), nullptr);
    }
    testsupport::Stage again;
    EXPECT_NE(t->sdlTexture(again.display->renderer()), nullptr);
}

// The pictures of the resources folder are decoded when first used: loading a screen that lists
// many (every country's flag) costs only their headers. What they show is what an eager decode shows.
TEST(RenderTexture, AResourcePictureIsDecodedWhenFirstUsed) {
    testsupport::TempFolder folder;
    const auto png = samplePng(3, 5);
    std::ofstream(folder / "pic.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    // The signature and the header of a picture, then no pixels.
    std::ofstream(folder / "broken.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), 33) << "no pixels";
    // The root is shared by the whole process, so it is remembered here and restored on the last
    // line for later tests.
    const auto oldRoot = Resources::root();
    Resources::setRoot(folder.path());

    // Each entry touches the texture in a different way, and that touch alone must trigger the
    // decoding. The label names the entry in a failure message.
    struct Use {
        const char* label;
        std::function<void(Texture&)> use;
    } uses[] = {
        {"pixel", [](Texture& t) { EXPECT_EQ(t.pixel(0, 0), Color::rgb(255, 0, 0, 128)); }},
        {"opaque", [](Texture& t) { EXPECT_FALSE(t.opaque()); }},
        {"surface", [](Texture& t) { ASSERT_NE(t.surface(), nullptr); EXPECT_EQ(t.surface()->w, 3); }},
        {"scaled surface", [](Texture& t) { EXPECT_NE(t.scaledSurface(6, 10), nullptr); }},
        {"edited", [](Texture& t) {
             // Writing to an undecoded texture has to decode it first; otherwise the far corner
             // would not be green after the edit.
             t.setPixel(1, 1, Color::rgb(0, 0, 255));
             EXPECT_EQ(t.pixel(1, 1), Color::rgb(0, 0, 255));
             EXPECT_EQ(t.pixel(2, 4), Color::rgb(0, 255, 0));  // the rest decoded beneath the edit
         }},
        {"replaced", [](Texture& t) {
             EXPECT_TRUE(t.loadImage(samplePng(2, 2)));
             EXPECT_EQ(t.width(), 2);
             EXPECT_EQ(t.pixel(1, 1), Color::rgb(0, 255, 0));
         }},
        {"drawn", [](Texture& t) {
             testsupport::Stage stage;
             EXPECT_NE(t.sdlTexture(stage.display->renderer()), nullptr);
         }},
    };
    for (auto& u : uses) {
        SCOPED_TRACE(u.label);
        // Without this, a texture decoded by the previous entry could be handed out again, and the
        // check that it is not yet decoded would fail.
        Resources::clearCache();
        auto t = Resources::loadTexture("pic");
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->decoded());
        EXPECT_EQ(t->width(), 3);  // from the header
        EXPECT_EQ(t->height(), 5);
        EXPECT_EQ(t->name(), "pic");
        u.use(*t);
        EXPECT_TRUE(t->decoded());
    }
    // A file that only looks like a PNG: nothing to draw (and a log line) once it is used.
    Resources::clearCache();
    // The file holds 33 real bytes, the 8-byte signature plus the 25-byte header chunk, so loading
    // succeeds. The failure appears at the first surface() call, after which the size is 0 × 0 and
    // pixel() answers with the clear colour.
    auto broken = Resources::loadTexture("broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->surface(), nullptr);
    EXPECT_EQ(broken->width(), 0);
    EXPECT_EQ(broken->pixel(0, 0), Color::clear());
    Resources::setRoot(oldRoot);
}
