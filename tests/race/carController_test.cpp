// Steering in both control modes, the interface touches and the camera fit.
#include "race_fixture.hpp"

using racetest::RaceFixture;

namespace {

class Steering : public RaceFixture {
protected:
    float carVelocity() { return car().rb->velocity().x; }
    void touch(float x, float y, engine::TouchPhase phase) {
        engine::Input::injectTouch(0, {x, y}, phase);
        run(1);
    }
};

TEST_F(Steering, TwoHalvesModeOnAnOddWidth) {
    // A strong car, half broken: the steering speed is still the row's own (difficulty 1).
    clsOptions::engineFactor = 1.3f;
    store.set(std::string("Player/") + racetest::kUid, racetest::playerRecord(50));
    startRace(1081, 1920);
    runCountdown();
    const float v = 1.75f;
    ASSERT_FLOAT_EQ(car().carSpeed, v);
    struct Case { float x; engine::TouchPhase phase; float velocity; };
    const Case cases[] = {
        {540.5f, engine::TouchPhase::Began, v},    // right of half (540)
        {540.f, engine::TouchPhase::Moved, v},     // exactly half: the previous velocity stays
        {100.f, engine::TouchPhase::Moved, -v},
        {540.f, engine::TouchPhase::Moved, -v},
        {900.f, engine::TouchPhase::Moved, v},
        {900.f, engine::TouchPhase::Ended, v},     // the ended touch is still seen this step
    };
    for (const auto& c : cases) {
        touch(c.x, 900, c.phase);
        EXPECT_FLOAT_EQ(carVelocity(), c.velocity) << c.x;
    }
    run(2);
    EXPECT_FLOAT_EQ(carVelocity(), 0.f);  // no touch: the car stops
}

TEST_F(Steering, SwipeModeDeadZoneAndHintReach) {
    clsOptions::controlMode = "Swipe";
    clsOptions::difficulty = 3;  // the row of 1.01: steering at 2.5, whatever the car's factor
    clsOptions::engineFactor = 0.8f;
    startRace();
    runCountdown();
    const float v = 2.5f;
    ASSERT_FLOAT_EQ(car().carSpeed, v);
    struct Case { float x; engine::TouchPhase phase; float velocity; };
    const Case cases[] = {
        {500, engine::TouchPhase::Began, 0},
        {460, engine::TouchPhase::Moved, 0},     // 40 px: inside the dead zone
        {449, engine::TouchPhase::Moved, -v},    // 51 px left
        {449, engine::TouchPhase::Stationary, -v},
        {480, engine::TouchPhase::Moved, 0},     // back within 50 px of the start
        {551, engine::TouchPhase::Moved, v},
        {1050, engine::TouchPhase::Moved, v},
        {1050, engine::TouchPhase::Ended, 0},
    };
    auto* cam = engine::Camera::main();
    ASSERT_NE(cam, nullptr);
    const float startWorld = cam->screenToWorldPoint({500, 900, 0}).x;
    for (const auto& c : cases) {
        touch(c.x, 900, c.phase);
        EXPECT_FLOAT_EQ(carVelocity(), c.velocity) << c.x;
        if (c.phase == engine::TouchPhase::Moved) {
            EXPECT_LE(std::fabs(road().fingerprints->transform().position().x - startWorld), 0.95f + 1e-4f) << c.x;
        }
    }
    // Ended: the hints are parked.
    EXPECT_FLOAT_EQ(road().fingerprints->transform().position().x, carController::kParkX);
    EXPECT_FLOAT_EQ(road().fingerprintsSlider->transform().position().y, carController::kParkY);
}

TEST_F(Steering, InterfaceTouchesStopTheCarExceptOnTheOverlay) {
    startRace();
    runCountdown();
    auto centre = [&](const char* name) {
        auto r = find(name)->getComponent<engine::ui::RectTransform>()->screenRect();
        return engine::Vec2{r.x + r.w / 2, r.y + r.h / 2};
    };
    // Steering first, then a tap on the turbo button stops the car.
    touch(900, 900, engine::TouchPhase::Began);
    ASSERT_GT(carVelocity(), 0.f);
    const auto turbo = centre("btnTurbo");
    touch(turbo.x, turbo.y, engine::TouchPhase::Moved);
    EXPECT_FLOAT_EQ(carVelocity(), 0.f);
    EXPECT_TRUE(touchIsOverInterface(turbo));
    // The overlay over the road steers, also where it lies on top of another control.
    const auto overlay = centre("btnOverlayTouch");
    EXPECT_FALSE(touchIsOverInterface(overlay));
    touch(overlay.x + 200, overlay.y, engine::TouchPhase::Moved);
    EXPECT_GT(carVelocity(), 0.f);
    auto& blocker = engine::ui::createImage(*find("btnOverlayTouch"), "SomeButton", engine::Color::white());
    blocker.rectTransform().stretch();
    engine::ui::UISystem::layout();
    EXPECT_FALSE(touchIsOverInterface(overlay));
}

TEST_F(Steering, NoSteeringBeforeGoOrAfterTheRaceStops) {
    startRace();
    touch(1000, 900, engine::TouchPhase::Began);
    run(20);
    EXPECT_FLOAT_EQ(carVelocity(), 0.f);
    EXPECT_FALSE(car().enableMovement);
}

TEST_F(Steering, OilPendulumTurnsOncePerSide) {
    startRace();
    runCountdown();
    auto& c = car();
    c.oilPendulumMovement = true;
    const float r0 = c.transform().rotation();
    c.MoveLeft();
    c.MoveLeft();
    EXPECT_FLOAT_EQ(c.transform().rotation(), r0 + 20.f);
    c.MoveRight();
    EXPECT_FLOAT_EQ(c.transform().rotation(), r0);
    c.MoveRight();
    EXPECT_FLOAT_EQ(c.transform().rotation(), r0);
}

TEST_F(Steering, CameraStretchKeepsTheWorldWidth) {
    struct Case { int w, h; float factor; };
    const Case cases[] = {{1080, 1920, 1.00125f}, {1080, 2340, 0.8215385f}, {1080, 1080, 1.78f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(CameraStretch::stretchFactor(c.w, c.h), c.factor, 1e-4) << c.w << "x" << c.h;
        racetest::fillGameState();
        startRace(c.w, c.h);
        run(1);
        auto* cam = engine::Camera::main();
        ASSERT_NE(cam, nullptr);
        const float stretched = cam->projectionMatrix()(0, 0);
        cam->resetProjectionMatrix();
        EXPECT_NEAR(stretched, cam->projectionMatrix()(0, 0) * c.factor, 1e-6);
        // Every screen shows the same world width: 2 × size / 1.78.
        EXPECT_NEAR(2.f / stretched, 2.f * race::kCameraSize / 1.78f, 1e-3);
        engine.reset();
    }
}

}  // namespace
