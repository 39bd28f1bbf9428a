/*
 * Checks the orthographic camera and the matrices under it. A projection is read from the camera,
 * its horizontal scale changed, and the matrix set back; points are then mapped from screen to
 * world and back, or a sprite is drawn and its pixels read. A set matrix replaces the one derived
 * from orthographic size and screen until it is reset, so the tests reset before they rely on the
 * default again. The last two tests cover the choice of the main camera and plain matrix
 * arithmetic.
 */
#include <gtest/gtest.h>

#include "platform/engine/SpriteRenderer.hpp"
#include "support/RenderStage.hpp"

using namespace engine;

namespace {

struct CameraCase {
    const char* what;
    Vec3 cameraPosition;
    float stretch;  // factor on the horizontal scale term; 1 keeps the default projection
};

const CameraCase kCameras[] = {
    {"default at the origin", {0, 0, -10}, 1},
    {"default moved", {2.5f, -40, -10}, 1},
    {"stretched narrower (1080 x 2340)", {0, 3, -10}, 1.78f / (2340.f / 1080.f)},
    {"stretched wider", {-1, 0, -10}, 1.6f},
};

// Both corners, the centre and two uneven points. The last one has depth 4 instead of 10, so a
// fixed depth in the conversion would show up.
const Vec3 kScreenPoints[] = {{0, 0, 10}, {1080, 1920, 10}, {540, 960, 10}, {100, 1500, 10}, {777, 12, 4}};

void expectNear(Vec3 a, Vec3 b, float tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

}  // namespace

TEST(RenderCamera, ScreenWorldRoundTripThroughDefaultAndStretchedProjections) {
    Engine e(EngineConfig{1080, 1920, true});
    auto& o = e.world().createObject("cam");
    auto& cam = o.addComponent<Camera>();
    cam.orthographicSize = 5;
    for (const auto& c : kCameras) {
        o.transform().localPosition = c.cameraPosition;
        // The matrix set in the previous pass stays until reset. Without this the stretches would
        // multiply from case to case.
        cam.resetProjectionMatrix();
        Mat4 p = cam.projectionMatrix();
        p(0, 0) *= c.stretch;
        cam.setProjectionMatrix(p);
        for (Vec3 s : kScreenPoints) {
            Vec3 w = cam.screenToWorldPoint(s);
            // Screen z is the distance in front of the camera: depth 4 seen from z -10 lands at
            // world z -6.
            EXPECT_NEAR(w.z, c.cameraPosition.z + s.z, 1e-3f) << c.what;
            // The tolerance is in pixels here. Ten units span 1920 pixels, so one unit is 192
            // pixels and 0.05 pixel is about 0.00026 units.
            expectNear(cam.worldToScreenPoint(w), s, 0.05f, c.what);
        }
        // The centre of the screen is the camera; the right edge is the half width over the stretch.
        Vec3 centre = cam.screenToWorldPoint({540, 960, 10});
        EXPECT_NEAR(centre.x, c.cameraPosition.x, 1e-3f) << c.what;
        EXPECT_NEAR(centre.y, c.cameraPosition.y, 1e-3f) << c.what;
        Vec3 topRight = cam.screenToWorldPoint({1080, 1920, 10});
        // The default half width is 5 * 0.5625 = 2.8125 units. A stretch of 1.6 enlarges the
        // picture and leaves about 1.76 units in view.
        EXPECT_NEAR(topRight.x - c.cameraPosition.x, 5 * (1080.f / 1920.f) / c.stretch, 1e-3f) << c.what;
        EXPECT_NEAR(topRight.y - c.cameraPosition.y, 5, 1e-3f) << c.what;
    }
}

TEST(RenderCamera, ResetFollowsSizeAndScreenWhileASetMatrixStaysPut) {
    Engine e(EngineConfig{1080, 1920, true});
    auto& cam = e.world().createObject("cam").addComponent<Camera>();
    cam.orthographicSize = 5;
    Mat4 def = cam.projectionMatrix();
    EXPECT_NEAR(def(1, 1), 1 / 5.f, 1e-6f);
    // The horizontal term is one over the half width: 1 / 2.8125, about 0.356.
    EXPECT_NEAR(def(0, 0), 1 / (5 * 1080.f / 1920.f), 1e-6f);

    Mat4 stretched = def;
    stretched(0, 0) *= 0.8215f;
    cam.setProjectionMatrix(stretched);
    // The size changes while a custom matrix is set. It must not show until the reset below, which
    // then gives 1 / 10.
    cam.orthographicSize = 10;
    EXPECT_EQ(cam.projectionMatrix(), stretched);
    EXPECT_TRUE(cam.hasCustomProjection());
    cam.resetProjectionMatrix();
    EXPECT_NEAR(cam.projectionMatrix()(1, 1), 1 / 10.f, 1e-6f);
    // No second reset is needed: after one reset the default is derived from the current screen
    // again.
    e.setScreenSize(1080, 2340);
    EXPECT_NEAR(cam.projectionMatrix()(0, 0), 1 / (10 * 1080.f / 2340.f), 1e-6f);
}

TEST(RenderCamera, StretchedProjectionIsWhatGetsDrawn) {
    // Halving the horizontal scale shows twice the width: a sprite two pixels wide at x = 2 units
    // moves from pixel 70 to pixel 60 and shrinks to half its width.
    testsupport::Stage stage;
    auto& o = stage.engine.world().createObject("s");
    o.transform().localPosition = {2, 0, 0};
    auto& r = o.addComponent<SpriteRenderer>();
    r.sprite = Sprite::fromTexture(testsupport::solid(2, 2, Color::rgb(255, 0, 0)), "s", 1);
    Mat4 p = stage.camera.projectionMatrix();
    p(0, 0) *= 0.5f;
    stage.camera.setProjectionMatrix(p);
    stage.render.renderNow();
    EXPECT_TRUE(testsupport::near(stage.at(60, 100), Color::rgb(255, 0, 0)));
    // At 10 pixels per unit the halved sprite covers about 55 to 65. Undistorted it would cover 60
    // to 80, so red at 67 would mean the set matrix was ignored.
    EXPECT_TRUE(testsupport::near(stage.at(67, 100), Color::rgb(10, 20, 30)));
    EXPECT_TRUE(testsupport::near(stage.at(53, 100), Color::rgb(10, 20, 30)));
}

TEST(RenderCamera, MainIsTheTaggedCameraElseTheFirstActiveOne) {
    Engine e;
    EXPECT_EQ(Camera::main(), nullptr);
    auto& first = e.world().createObject("a").addComponent<Camera>();
    auto& second = e.world().createObject("b").addComponent<Camera>();
    EXPECT_EQ(Camera::main(), &first);
    second.gameObject().tag = "MainCamera";
    EXPECT_EQ(Camera::main(), &second);
    // A tagged camera on an inactive object does not count, so the choice falls back to the
    // untagged one.
    second.gameObject().setActive(false);
    EXPECT_EQ(Camera::main(), &first);
    first.setEnabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST(RenderCamera, MatrixInverseAndProduct) {
    Mat4 m = Mat4::translation({1, 2, 3}) * Mat4::rotationZ(30) * Mat4::scale({2, 3, 4});
    Mat4 id = m * m.inverse();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(id(r, c), r == c ? 1.f : 0.f, 1e-5f);
    // A zero scale on y flattens space and has no inverse. The result is then the identity, with
    // no division by zero reaching the caller.
    Mat4 singular = Mat4::scale({1, 0, 1});
    EXPECT_FALSE(singular.invertible());
    EXPECT_EQ(singular.inverse(), Mat4::identity());
    // Column-major storage: the translation sits in the last column.
    EXPECT_EQ(Mat4::translation({1, 2, 3}).v[12], 1.f);
}
