// The player's car, its damage side: what each tag it runs into does to health, lives, engine
// strength, fuel and turbo charges; the two ends of the race it can cause, each once; the damage
// smoke; the flying turbo icon; the hazards' engine penalties repaid one by one.
#include "platform/engine/Physics.hpp"
#include "race/EnemyController.hpp"
#include "race_fixture.hpp"

namespace {

class CarDamage : public racetest::RaceFixture {
protected:
    // The car touches an object of this tag (what the physics step reports).
    engine::GameObject& touch(const std::string& tag, engine::GameObject* other = nullptr) {
        if (!other) {
            other = &engine->world().createObject("thing");
            other->tag = tag;
        }
        engine::Collision2D c;
        c.gameObject = other;
        car().onCollisionEnter2D(c);
        return *other;
    }
    int lives() {
        int n = 0;
        for (auto& l : car().Life) n += l && l->activeSelf();
        return n;
    }
    int blackHealthItems() {
        int n = 0;
        for (auto& h : car().HealthCar) n += h->color == engine::Color::black();
        return n;
    }
    void raceWith(int health, int gas, const char* turbo) {
        store.set(std::string("Player/") + racetest::kUid, racetest::playerRecord(health, gas, turbo));
        startRace();
        runCountdown();
        store.settle();
        run(1);
    }
};

TEST_F(CarDamage, EachTagAgainstHealthLivesEngineAndPickups) {
    struct Case {
        const char* tag;
        int health, gas;
        const char* turbo;
        bool invincible;
        int healthAfter, gasAfter, turboAfter, livesAfter;
        float engineChange;
        bool destroyed;
    };
    const Case cases[] = {
        {"Enemy Car", 100, 100, "2", false, 90, 100, 2, 2, -0.02f, false},
        {"Enemy Car", 100, 100, "2", true, 100, 100, 2, 3, 0.f, false},   // blinking: no life lost
        {"Items", 100, 50, "2", false, 100, 60, 2, 3, 0.f, true},
        {"Items", 100, 100, "2", false, 100, 100, 2, 3, 0.f, true},       // a full tank stays at 100
        {"Fix", 80, 100, "2", false, 90, 100, 2, 3, 0.02f, true},
        {"Fix", 100, 100, "2", false, 100, 100, 2, 3, 0.f, true},         // full health: nothing
        {"Turbo", 100, 100, "2", false, 100, 100, 3, 3, 0.f, true},
        {"Turbo", 100, 100, "3", false, 100, 100, 3, 3, 0.f, true},       // at the maximum: nothing
        {"ManAtWork", 100, 100, "2", false, 100, 100, 2, 3, -0.1f, false},
        {"Cones", 100, 100, "2", false, 100, 100, 2, 3, -0.05f, false},
        {"Oil", 100, 100, "2", false, 100, 100, 2, 3, 0.f, false},        // oil acts when the car leaves it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " at health " + std::to_string(c.health) + ", fuel " + std::to_string(c.gas) +
                     ", turbo " + c.turbo + (c.invincible ? ", invincible" : ""));
        racetest::fillGameState();
        raceWith(c.health, c.gas, c.turbo);
        car().invincible = c.invincible;
        const float engineBefore = clsOptions::percentageEngine;
        const int blackBefore = blackHealthItems();
        store.clearRequests();
        engine::GameObject& other = touch(c.tag);
        run(1);
        EXPECT_EQ(clsOptions::percentageHealthCar, c.healthAfter);
        EXPECT_EQ(clsOptions::percentageGasoline, c.gasAfter);
        EXPECT_EQ(clsOptions::nTurbo, c.turboAfter);
        EXPECT_EQ(lives(), c.livesAfter);
        EXPECT_NEAR(clsOptions::percentageEngine - engineBefore, c.engineChange, 1e-4);
        EXPECT_EQ(blackHealthItems() - blackBefore, (c.health - c.healthAfter) / 10);
        EXPECT_EQ(engine->world().find("thing") == nullptr, c.destroyed);
        const bool turboWritten = c.turboAfter != std::stoi(c.turbo);
        store.settle();
        const auto w = store.writes();
        EXPECT_EQ(std::count(w.begin(), w.end(), std::string("Player/") + racetest::kUid + "/UnlockedCars/1/blue/nTurbo"),
                  turboWritten ? 1 : 0);
        (void)other;
        engine.reset();
    }
}

TEST_F(CarDamage, AnOpponentHitFallsAwayAndTheCarBlinksWithoutLosingMore) {
    withTraffic = true;
    raceWith(100, 100, "2");
    // One opponent of our own: the spawner's traffic stays away.
    auto* spawner = engine->world().findObjectOfType<carSpawner>();
    spawner->StopSpawn();
    for (auto* e : engine->world().findGameObjectsWithTag("Enemy Car")) engine->world().destroy(e);
    auto* opponent = spawner->spawnOne();
    ASSERT_NE(opponent, nullptr);
    run(1);
    touch("Enemy Car", opponent);
    EXPECT_TRUE(opponent->getComponent<EnemyController>()->bCrash);
    EXPECT_TRUE(car().invincible);
    touch("Enemy Car", opponent);  // while blinking
    EXPECT_EQ(lives(), 2);
    // Touched far up the road, it would fall onto the car: take it away.
    engine->world().destroy(opponent);
    runSeconds(3.f);
    EXPECT_FALSE(car().invincible);
    EXPECT_EQ(lives(), 2);
    touch("Enemy Car");
    EXPECT_EQ(lives(), 1);
    EXPECT_EQ(clsOptions::percentageHealthCar, 80);
}

TEST_F(CarDamage, ABlinkingTargetThatGoesMidBlinkDoesNotEndTheProtectionEarly) {
    // At 70 % both plumes smoke and blink with the car; either may clear while it blinks.
    for (const char* plume : {"rear", "front"}) {
        SCOPED_TRACE(plume);
        raceWith(70, 100, "2");
        engine::ObjectRef& target = std::string(plume) == "rear" ? car().smokeRear : car().smokeFront;
        ASSERT_TRUE(target);
        touch("Enemy Car");
        ASSERT_EQ(lives(), 2);
        run(1);
        engine->world().destroy(target.get());
        runSeconds(0.5f);
        EXPECT_TRUE(car().invincible);
        touch("Enemy Car");  // a second crash right after the first
        EXPECT_EQ(lives(), 2);
        runSeconds(3.f);
        EXPECT_FALSE(car().invincible);
        TearDown();
        SetUp();
    }
}

TEST_F(CarDamage, TheLastLifeEndsTheRaceOnceAndAfterwardsACrashCostsNothing) {
    raceWith(100, 100, "2");
    for (int i = 0; i < 3; ++i) {
        car().invincible = false;
        touch("Enemy Car");
    }
    auto& rm = road();
    EXPECT_TRUE(rm.bRaceEnded);
    EXPECT_FALSE(car().Life[0]->activeSelf());
    EXPECT_TRUE(find("btnGameOver")->activeSelf());
    EXPECT_TRUE(find("containerButtons")->activeSelf());
    EXPECT_FALSE(rm.btnTurbo->interactable);
    EXPECT_TRUE(gearbox().stopRPM);
    EXPECT_EQ(find("CarSelected"), nullptr);
    EXPECT_EQ(clsOptions::percentageHealthCar, 70);
    // Later crashes, repairs of the bar and the narrow bridge change nothing.
    car().lostLife();
    car().Death();
    EXPECT_EQ(clsOptions::percentageHealthCar, 70);
    run(5);
    store.settle();
    const auto w = store.writes();
    const std::string carNode = std::string("Player/") + racetest::kUid + "/UnlockedCars/1/blue/";
    EXPECT_EQ(std::count(w.begin(), w.end(), carNode + "Health"), 1);
    EXPECT_EQ(std::count(w.begin(), w.end(), carNode + "Gasoline"), 1);
    EXPECT_EQ(std::count(w.begin(), w.end(), std::string("Leaderboard/1/WW/LeaderboardKM/") + racetest::kUid), 1);
    EXPECT_EQ(store.get(carNode + "Health"), 70);
    // The race loop stops: nothing moves any more, and the countdown does not count on below zero
    // over the game-over panel.
    const float km = rm.fKmPercorsi;
    run(20);
    EXPECT_EQ(rm.fKmPercorsi, km);
    EXPECT_FALSE(rm.CountDownText->gameObject().activeSelf());
}

TEST_F(CarDamage, AnEmptyHealthBarEndsTheRaceOnceEvenWhenTheLastLifeFollows) {
    // Health 30 and three lives: the third crash empties the bar (the health end), and the last-life
    // end that follows in the same crash does nothing more.
    raceWith(30, 100, "2");
    for (int i = 0; i < 3; ++i) {
        car().invincible = false;
        touch("Enemy Car");
    }
    EXPECT_EQ(clsOptions::percentageHealthCar, 0);
    EXPECT_TRUE(car().bHealthCarEmpty);
    EXPECT_TRUE(road().bRaceEnded);
    EXPECT_TRUE(find("EmptyHealthOrGas")->activeSelf());
    EXPECT_EQ(car().HealthCar[0]->color, engine::Color::black());
    run(5);
    store.settle();
    const auto w = store.writes();
    const std::string carNode = std::string("Player/") + racetest::kUid + "/UnlockedCars/1/blue/";
    EXPECT_EQ(std::count(w.begin(), w.end(), carNode + "Health"), 1);
    EXPECT_EQ(std::count(w.begin(), w.end(), std::string("Leaderboard/1/WW/LeaderboardKM/") + racetest::kUid), 1);
    // The race loop sees the empty bar and stops: the road no longer moves.
    const float km = road().fKmPercorsi;
    run(20);
    EXPECT_EQ(road().fKmPercorsi, km);
}

TEST_F(CarDamage, SmokeFollowsTheHealth) {
    raceWith(80, 100, "2");
    auto smoke = [&] { return engine->world().findGameObjectsWithTag("smoke").size(); };
    EXPECT_EQ(smoke(), 1u);  // 80 %: one thin rear plume
    ASSERT_TRUE(car().smokeRear);
    EXPECT_FLOAT_EQ(car().smokeRear->transform().localScale.x, 0.5f);
    car().ShowHealthCarStep();  // 90 %: lighter and smaller
    EXPECT_EQ(smoke(), 1u);
    EXPECT_FLOAT_EQ(car().smokeRear->transform().localScale.x, 0.34f);
    car().ShowHealthCarStep();  // 100 %: gone
    run(1);
    EXPECT_EQ(smoke(), 0u);
    struct Row { int health; std::size_t plumes; float rearScaleX, frontScaleX; };
    const Row rows[] = {{70, 2, 0.7f, 0.3f}, {50, 2, 1.1f, 0.5f}, {20, 2, 2.0f, 1.0f}};
    for (const Row& r : rows) {
        car().ManageSmokeTrail(r.health);
        run(1);
        EXPECT_EQ(smoke(), r.plumes) << r.health;
        EXPECT_FLOAT_EQ(car().smokeRear->transform().localScale.x, r.rearScaleX) << r.health;
        EXPECT_FLOAT_EQ(car().smokeFront->transform().localScale.x, r.frontScaleX) << r.health;
    }
    // The plumes travel with the car.
    run(2);
    EXPECT_NEAR(car().smokeRear->transform().position().y, car().position.y + car().varYSmokeRear, 1e-4);
}

TEST_F(CarDamage, PenaltiesAddUpAndAreRepaidOneByOne) {
    raceWith(100, 100, "2");
    const float e0 = clsOptions::percentageEngine;
    touch("Cones");
    runSeconds(1.f);
    touch("Cones");
    EXPECT_NEAR(clsOptions::percentageEngine, e0 - 0.1f, 1e-4);
    runSeconds(2.1f);
    EXPECT_NEAR(clsOptions::percentageEngine, e0 - 0.05f, 1e-4);
    runSeconds(1.f);
    EXPECT_NEAR(clsOptions::percentageEngine, e0, 1e-4);
}

TEST_F(CarDamage, TheTurboIconFliesToTheButtonAndASecondPickupDoesNotOrphanTheFirst) {
    raceWith(100, 100, "1");
    touch("Turbo");
    engine::ObjectRef first = car().turboInstance;
    ASSERT_TRUE(first);
    run(10);
    touch("Turbo");  // the first icon still flies
    run(1);
    EXPECT_FALSE(first) << "the first icon arrives at once";
    EXPECT_EQ(text(car().txtNBoost), "2");
    runSeconds(4.f);
    EXPECT_FALSE(car().turboInstance);
    EXPECT_EQ(engine->world().findGameObjectsWithTag("FX").size(), 0u);
    EXPECT_EQ(text(car().txtNBoost), "3");
    EXPECT_TRUE(car().btnTurbo->interactable);
}

}  // namespace
