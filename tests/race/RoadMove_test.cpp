// The race set-up and the per-frame loop on the "GroundZero" scene, headless with a simulated clock.
#include <cmath>
#include <functional>

#include "foundation/Formatting.hpp"
#include "race_fixture.hpp"
#include "support/SceneStandIn.hpp"

using racetest::RaceFixture;

namespace {

class RaceLoop : public RaceFixture {};

TEST_F(RaceLoop, CountdownTimeline) {
    startRace();
    struct Step { float until; const char* text; };
    // Sampled in the middle of each half second.
    const Step steps[] = {{0.24f, "READY!"}, {0.74f, "3"}, {1.24f, "3"}, {1.74f, "2"},
                          {2.24f, "2"},      {2.74f, "1"}, {3.24f, "1"}, {3.74f, "GO!"}};
    float t = 0;
    for (const auto& s : steps) {
        while (t < s.until) {
            run(1);
            t += 0.02f;
        }
        EXPECT_EQ(text(road().CountDownText), s.text) << "at " << t << " s";
        if (t < 3.5f) {
            EXPECT_EQ(road().fTime, 0.f) << "racing before the countdown ended, at " << t << " s";
            EXPECT_FALSE(car().enableMovement);
        }
    }
    EXPECT_GT(road().fTime, 0.f);
    EXPECT_NEAR(road().fTime, t - 3.5f, 0.041f);
    EXPECT_TRUE(car().enableMovement);
    EXPECT_EQ(road().CountDownText->color, engine::Color::rgb(0, 255, 0));
    // Half a second after "GO!" the start light goes and the countdown stays at -0.5 for good.
    runSeconds(1.f);
    EXPECT_FALSE(find("StarterButton")->activeSelf());
    // "GO!" goes with the start light and does not come back while the race runs.
    EXPECT_FALSE(road().CountDownText->gameObject().activeInHierarchy());
    runSeconds(2.f);
    EXPECT_EQ(road().timeLeft, -0.5f);
    EXPECT_FALSE(road().CountDownText->gameObject().activeInHierarchy());
}

TEST_F(RaceLoop, TheCarsSettingsAreReadAndAnUnreadableOneIsAConnectionError) {
    auto record = racetest::playerRecord(80, 60, "1");
    auto& node = record["UnlockedCars"][std::to_string(clsOptions::difficulty)]["blue"];
    node["TiresSetting"] = 0.5;
    node["RPMSetting"] = "soft";
    store.set(std::string("Player/") + racetest::kUid, record);
    clsOptions::connectionError = false;
    startRace();
    run(3);
    EXPECT_EQ(road().SuspensionsSetting, -1.f) << "an absent setting";
    EXPECT_EQ(road().TiresSetting, 0.5f);
    EXPECT_TRUE(clsOptions::connectionError) << "a setting that cannot be read";
}

TEST_F(RaceLoop, SetUpReadsTheCarStateAndStartsFromTheDifficulty) {
    store.set(std::string("Player/") + racetest::kUid, racetest::playerRecord(70, 30, "1"));
    clsOptions::difficulty = 1;
    startRace();
    run(3);
    auto& rm = road();
    EXPECT_EQ(clsOptions::percentageHealthCar, 70);
    EXPECT_EQ(clsOptions::percentageGasoline, 30);
    EXPECT_EQ(clsOptions::nTurbo, 1);
    EXPECT_FLOAT_EQ(clsOptions::percentageEngine, 0.94f);
    EXPECT_EQ(clsOptions::storedGasoline, 30);
    EXPECT_EQ(text(rm.txtNBoost), "1");
    // A tank at 30 % is drawn by seven steps: items 9 to 3 black, 0 to 2 full.
    ASSERT_EQ(rm.Gas.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(rm.Gas[i]->color == engine::Color::black(), i >= 3) << "gauge item " << i;
    // Health 70: three bar steps.
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(car().HealthCar[i]->color == engine::Color::black(), i >= 7) << "health item " << i;
    EXPECT_FLOAT_EQ(clsOptions::velocity, 0.67f);
    EXPECT_EQ(text(rm.txtKmTotali), "/140 KM");
    EXPECT_EQ(text(rm.txtNomePilota), "TESTER");
    EXPECT_EQ(rm.fTankStep, 60.f);  // a stage under 200 km at difficulty 1
    EXPECT_EQ(rm.randomWrench.size(), 2u);
    EXPECT_EQ(rm.fBridgeStep, 40.f);
    EXPECT_EQ(rm.kmBridgeList, (std::vector<int>{0, 70}));
    EXPECT_EQ(*clsStages::kmBridgeList, (std::vector<int>{40, 70}));  // the record is never changed
    EXPECT_EQ(rm.spriteBridge, "BridgeWood");
    EXPECT_TRUE(engine::Physics2D::getIgnoreLayerCollision(17, 18));
    EXPECT_FALSE(engine::Physics2D::getIgnoreLayerCollision(8, 9));
    // The day's play log: the first player of the day counts 1; the same player again writes
    // only the time.
    const std::string day = "LastPlay/" + foundation::utcDateIso(store.clock().now());
    EXPECT_EQ(store.get(day + "/00000_Counter"), 1);
    EXPECT_EQ(store.get(day + "/" + racetest::kUid).get<std::string>().rfind("TESTER - ", 0), 0u);
    store.clearRequests();
    const backend::DataSnapshot again("LastPlay", {{day.substr(9), store.get(day)}});
    rm.OnLastPlayRead(again, day.substr(9));
    EXPECT_EQ(store.writes(), std::vector<std::string>{day + "/" + racetest::kUid});
    // A player who has not raced yet today counts on from the day's stored counter.
    const backend::DataSnapshot othersPlayed(
        "LastPlay", {{day.substr(9), {{"00000_Counter", 4}, {"someoneElse", "OTHER - 9:00 AM"}}}});
    rm.OnLastPlayRead(othersPlayed, day.substr(9));
    EXPECT_EQ(store.get(day + "/00000_Counter"), 5);
}

TEST_F(RaceLoop, DistanceAndTimeAreTheSumOfEveryFrame) {
    // Frame times that vary: the distance is the sum of velocity × dt × engine strength.
    startRace();
    runCountdown();
    clsOptions::percentageEngine = 0.9f;
    const float before = road().fKmPercorsi, timeBefore = road().fTime;
    float expectedKm = before, expectedTime = timeBefore;
    const float dts[] = {0.016f, 0.033f, 0.02f, 0.05f, 0.008f};
    for (int i = 0; i < 200; ++i) {
        const float dt = dts[i % 5];
        engine->frame(dt);
        expectedKm += road().velocity * dt * 0.9f;
        expectedTime += dt;
    }
    EXPECT_FLOAT_EQ(road().fKmPercorsi, expectedKm);
    EXPECT_FLOAT_EQ(road().fTime, expectedTime);
    EXPECT_EQ(text(road().txtKmPercorsi), foundation::formatNumber(road().fKmPercorsi, "0"));
}

TEST_F(RaceLoop, TheDistanceDoesNotDependOnTheFrameRate) {
    float km[2];
    const float dts[2] = {1.f / 30.f, 1.f / 120.f};
    for (int k = 0; k < 2; ++k) {
        racetest::fillGameState();
        for (const char* node : {"LastPlay", "Leaderboard"}) store.set(node, nullptr);
        startRace();
        runSeconds(12.f, dts[k]);
        km[k] = road().fKmPercorsi;
        engine.reset();
    }
    EXPECT_GT(km[0], 5.f);
    EXPECT_NEAR(km[0], km[1], km[1] * 0.01f);
}

TEST_F(RaceLoop, RewardOfFiveTokensAtEvery200KmOfTheTotal) {
    store.set(std::string("Leaderboard/1/WW/LeaderboardKM/") + racetest::kUid, {{"kmPercorsi", 399.9}, {"pilota", "TESTER"}, {"country", "IT"}});
    coinAnimation = false;  // the five coins asked for stay readable
    startRace();
    run(2);
    EXPECT_DOUBLE_EQ(road().dMyOverall, 399.9);
    EXPECT_EQ(road().dQuotaTokenDistance, 1);
    EXPECT_EQ(text(road().txtKmDigit[3]), "3");
    runCountdown();
    int rewardedAt = -1;
    for (int i = 0; i < 100 && road().dMyOverall < 400.5; ++i) {
        run(1);
        if (rewardedAt < 0 && clsOptions::nToken == 25) rewardedAt = i;
    }
    ASSERT_GE(road().dMyOverall, 400.5);
    EXPECT_EQ(clsOptions::nToken, 25);   // exactly once
    EXPECT_EQ(clsOptions::tokenWin, 5);
    EXPECT_EQ(store.get(std::string("Player/") + racetest::kUid + "/nToken/1"), "25");
    int tokenWrites = 0;
    for (auto& path : store.writes())
        if (path.find("/nToken/") != std::string::npos) ++tokenWrites;
    EXPECT_EQ(tokenWrites, 1);
}

// The store's client, except that the first read of one key of a distance board waits until released.
class HeldClient : public backend::DatabaseClient {
public:
    explicit HeldClient(std::shared_ptr<backend::DatabaseClient> store) : m_store(std::move(store)) {}
    std::function<void()> held;
    backend::Task<backend::DataSnapshot> read(const backend::Path& path, const std::optional<backend::QuerySpec>& shape) override {
        auto answer = m_store->read(path, shape);
        if (held || path.empty() || path.back() != "LeaderboardKM" || !shape || !shape->equalTo) return answer;
        backend::TaskSource<backend::DataSnapshot> later;
        held = [answer, later]() mutable { later.setResult(answer.result()); };
        return later.task();
    }
    backend::Task<void> write(const backend::Path& path, const nlohmann::json& value) override { return m_store->write(path, value); }
    backend::Task<void> update(const backend::Path& base, const std::vector<std::pair<backend::Path, nlohmann::json>>& writes) override {
        return m_store->update(base, writes);
    }
    bool isOpen() const override { return m_store->isOpen(); }
    std::string openError() const override { return m_store->openError(); }
    std::string location() const override { return m_store->location(); }

private:
    std::shared_ptr<backend::DatabaseClient> m_store;
};

TEST_F(RaceLoop, AnOwnTotalArrivingLateKeepsTheKmAlreadyDriven) {
    store.set(std::string("Leaderboard/1/WW/LeaderboardKM/") + racetest::kUid, {{"kmPercorsi", 399.0}, {"pilota", "TESTER"}, {"country", "IT"}});
    auto heldClient = std::make_shared<HeldClient>(store.database().client());
    auto services = std::make_shared<core::Services>(*store.services());
    services->database = std::make_shared<backend::Database>(heldClient);
    startRace(1080, 1920, services);
    runCountdown();
    runSeconds(2.f);
    const double driven = road().dMyOverall;
    ASSERT_GT(driven, 1.0);
    EXPECT_EQ(clsOptions::nToken, 20);
    ASSERT_TRUE(heldClient->held);
    heldClient->held();
    run(2);
    EXPECT_NEAR(road().dMyOverall, 399.0 + road().fKmPercorsi, 1e-3);
    EXPECT_EQ(clsOptions::nToken, 25);  // 400 km passed with the km driven before the answer
}

TEST_F(RaceLoop, FuelStepsAndTheEmptyTankEnd) {
    clsOptions::fuelFactor = 0.05f;  // a fuel step every km
    store.set(std::string("Leaderboard/1/WW/LeaderboardKM/") + racetest::kUid, {{"kmPercorsi", 12.5}, {"pilota", "TESTER"}, {"country", "IT"}});
    startRace();
    runCountdown();
    auto& rm = road();
    int lastGas = clsOptions::percentageGasoline;
    int steps = 0;
    for (int i = 0; i < 2000 && !rm.bGasEmpty; ++i) {
        run(1);
        if (clsOptions::percentageGasoline != lastGas) {
            EXPECT_EQ(clsOptions::percentageGasoline, lastGas - 10);
            lastGas = clsOptions::percentageGasoline;
            ++steps;
            // After k steps the items 10 - k … 9 are black (item 0 only at the empty step).
            for (std::size_t j = 1; j < 10; ++j)
                EXPECT_EQ(rm.Gas[j]->color == engine::Color::black(), static_cast<int>(j) >= 10 - steps) << steps << "/" << j;
        }
    }
    ASSERT_TRUE(rm.bGasEmpty);
    EXPECT_EQ(steps, 10);
    EXPECT_EQ(clsOptions::percentageGasoline, 0);
    EXPECT_EQ(rm.Gas[0]->color, engine::Color::black());
    EXPECT_TRUE(find("EmptyHealthOrGas")->activeSelf());
    EXPECT_TRUE(find("btnGameOver")->activeSelf());
    EXPECT_TRUE(find("containerButtons")->activeSelf());
    EXPECT_TRUE(gearbox().stopRPM);
    EXPECT_FALSE(rm.btnTurbo->interactable);
    // Nothing moves any more: the clock and the distance stand.
    const float km = rm.fKmPercorsi, time = rm.fTime, road = rm.offset.y;
    run(50);
    EXPECT_EQ(rm.fKmPercorsi, km);
    EXPECT_EQ(rm.fTime, time);
    EXPECT_EQ(rm.offset.y, road) << "the road scrolls on under a stopped car";
    EXPECT_FALSE(car().enableMovement);
    // The distance total and the car's state are written once.
    rm.setTotKMPercorsiToCloud();
    rm.OutOfFuelEnd();
    run(3);
    const std::string ww = std::string("Leaderboard/1/WW/LeaderboardKM/") + racetest::kUid;
    const std::string it = std::string("Leaderboard/1/IT/LeaderboardKM/") + racetest::kUid;
    int kmWrites = 0;
    for (auto& path : store.writes()) kmWrites += path == ww;
    EXPECT_EQ(kmWrites, 1);
    EXPECT_NEAR(store.get(ww)["kmPercorsi"].get<double>(), 12.5 + km, 1e-3);
    EXPECT_EQ(store.get(it), store.get(ww));
    const std::string carNode = std::string("Player/") + racetest::kUid + "/UnlockedCars/1/blue/";
    EXPECT_EQ(store.get(carNode + "Gasoline"), 0);
    EXPECT_EQ(store.get(carNode + "Health"), 100);
}

TEST_F(RaceLoop, TheDistanceTotalIsWrittenEvenWhenTheRaceIsLeftAtOnce) {
    clsOptions::fuelFactor = 0.02f;
    startRace();
    runCountdown();
    for (int i = 0; i < 1500 && !road().bGasEmpty; ++i) run(1);
    ASSERT_TRUE(road().bGasEmpty);
    const float km = road().fKmPercorsi;
    // The player taps "main menu" in the same frame: the scene goes before the store answers.
    testsupport::SceneStandIn empty("Empty", [](engine::World& w) { w.createObject("Empty"); });
    engine->loadSceneNow("Empty");
    run(3);
    EXPECT_NEAR(store.get(std::string("Leaderboard/1/WW/LeaderboardKM/") + racetest::kUid)["kmPercorsi"].get<double>(), km, 1e-4);
}

TEST_F(RaceLoop, SpeedStepOfEachDifficulty) {
    // Each difficulty's row on a car of its own strength and health (the engine runs at 1 - 0.02 per
    // 10 % of health lost): the opponents follow the factor and the engine, the spawn delay the
    // factor, the steering speed and the item gravity neither; the speedometer shows factor x engine
    // x the row's starting speed once the start ramp is done.
    struct Case {
        int difficulty; float factor; int health;
        float opp; float delay; float carSpeed; float gravity; int start; const char* speed;
    };
    const Case cases[] = {{1, 0.9f, 100, -5.85f, 1.944444f, 1.75f, 0.067f, 75, "67.5 KM/H"},
                          {2, 1.25f, 50, -9.f, 1.2f, 2.f, 0.084f, 100, "112.5 KM/H"},
                          {3, 1.f, 10, -7.79f, 1.25f, 2.5f, 0.101f, 125, "102.5 KM/H"},
                          {4, 1.1f, 100, -11.55f, 0.818182f, 3.f, 0.118f, 150, "165.0 KM/H"},
                          {5, 0.8f, 50, -11.16f, 0.75f, 3.5f, 0.135f, 175, "126.0 KM/H"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.difficulty);
        racetest::fillGameState(c.difficulty);
        clsOptions::engineFactor = c.factor;
        store.set("Player", nullptr);  // written again for this difficulty and health
        store.set(std::string("Player/") + racetest::kUid, racetest::playerRecord(c.health));
        startRace();
        runCountdown();
        EXPECT_NEAR(clsOptions::deltaEnemySpeed, c.opp, 1e-5);
        EXPECT_NEAR(find("spawner")->getComponent<carSpawner>()->delayTimer, c.delay, 1e-5);
        EXPECT_FLOAT_EQ(car().carSpeed, c.carSpeed);
        EXPECT_EQ(clsOptions::startingSpeed, c.start);
        for (auto* item : {&road().tank, &road().Wrench, &road().Turbo})
            EXPECT_FLOAT_EQ((*item)->getComponent<engine::Rigidbody2D>()->gravityScale(), c.gravity);
        clsOptions::carStartingSpeed = clsOptions::startingSpeed;
        clsOptions::NextKMH = 0;
        run(1);
        EXPECT_EQ(text(road().txtSpeed), c.speed);
        engine.reset();
    }
}

TEST_F(RaceLoop, TheCarFactorScalesTheStepTheOpponentsAndTheSpeedometer) {
    // Difficulty 2's row (opponents -8, one every 1.5 s, base step 0.84) on cars of three strengths,
    // with the start ramp done (the speedometer's base is the row's 100 km/h).
    struct Case { float factor; float opp; float delay; const char* speed; };
    const Case cases[] = {{0.8f, -6.4f, 1.875f, "80.0 KM/H"}, {1.f, -8.f, 1.5f, "100.0 KM/H"},
                          {1.25f, -10.f, 1.2f, "125.0 KM/H"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        racetest::fillGameState(2);
        clsOptions::engineFactor = c.factor;
        store.set("Player", nullptr);
        startRace();
        runCountdown();
        clsOptions::carStartingSpeed = clsOptions::startingSpeed;
        clsOptions::NextKMH = 0;
        run(1);
        EXPECT_NEAR(clsOptions::deltaEnemySpeed, c.opp, 1e-5);
        EXPECT_NEAR(find("spawner")->getComponent<carSpawner>()->delayTimer, c.delay, 1e-5);
        EXPECT_NEAR(road().velocity, c.factor * (0.84f + static_cast<float>(clsOptions::NextKMH) * 0.0068f), 1e-5);
        EXPECT_EQ(text(road().txtSpeed), c.speed);
        engine.reset();
    }
}

TEST_F(RaceLoop, NoRaceControlActsAfterAnyRaceEnd) {
    struct Case {
        const char* end;
        std::function<void()> cause;
    };
    const Case cases[] = {
        {"out of fuel", [this] { road().OutOfFuelEnd(); }},
        {"health empty", [this] {
             for (int i = 0; i < 10 && !road().bRaceEnded; ++i) car().HideHealthCarStep();
         }},
        {"last life", [this] { car().Death(); }},
        {"finish", [this] {
             road().fKmPercorsi = road().fStagelength;
             run(2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        store.set(std::string("Player/") + racetest::kUid, racetest::playerRecord());
        startRace();
        runCountdown();
        runSeconds(5.f);  // the bar is full: the shift up is offered
        ASSERT_TRUE(road().TrasparentGearUp->interactable);
        c.cause();
        ASSERT_TRUE(road().bRaceEnded);
        const float velocity = clsOptions::velocity, startingSpeed = clsOptions::startingSpeed;
        const int turbo = clsOptions::nTurbo;
        for (int step = 0; step < 2; ++step) {
            for (auto* b : {road().TrasparentGearUp.get(), road().TrasparentGearDown.get(), road().TrasparentBtnTurbo.get()})
                EXPECT_FALSE(b->click()) << b->gameObject().name;
            // The handlers themselves, as a stray call would run them.
            gearbox().GearUp();
            gearbox().GearDown();
            EXPECT_EQ(gearbox().txtGear->text, "1");
            EXPECT_EQ(clsOptions::velocity, velocity);
            EXPECT_EQ(clsOptions::startingSpeed, startingSpeed);
            EXPECT_EQ(clsOptions::nTurbo, turbo);
            EXPECT_FALSE(find("GearUp")->activeSelf());
            runSeconds(1.f);  // a lamp step that was already due
        }
        TearDown();
        SetUp();
    }
}

TEST_F(RaceLoop, ShiftingUpRaisesTheStepAndTheSpeedometerFollows) {
    startRace();
    runCountdown();
    auto& g = gearbox();
    // The bar fills in 9 × 0.55 s; the shift up is offered at the tenth lamp step.
    runSeconds(4.4f);
    EXPECT_FALSE(find("GearUp")->activeSelf());
    runSeconds(0.6f);
    EXPECT_TRUE(find("GearUp")->activeSelf());
    EXPECT_TRUE(g.fullRPM);
    EXPECT_TRUE(road().TrasparentGearUp->interactable);
    ASSERT_TRUE(road().TrasparentGearUp->click());
    EXPECT_EQ(g.txtGear->text, "2");
    EXPECT_FALSE(find("GearUp")->activeSelf());
    EXPECT_EQ(clsOptions::NextKMH, 0);
    EXPECT_EQ(clsOptions::rpmItem, 0);
    run(1);
    EXPECT_EQ(race::findSpeedStep(clsOptions::velocity)->key, "0.84");
    EXPECT_EQ(clsOptions::startingSpeed, 100);
    // Shift down again: back to the first row, the lamps lit since the shift up kept.
    runSeconds(1.2f);
    const auto lit = [&g] {
        int n = 0;
        for (const auto& lamp : g.RPMitems) n += lamp && lamp->activeSelf() ? 1 : 0;
        return n;
    };
    const int litBefore = lit(), rpmBefore = clsOptions::rpmItem;
    ASSERT_GT(litBefore, 0);
    ASSERT_TRUE(road().TrasparentGearDown->click());
    EXPECT_EQ(g.txtGear->text, "1");
    EXPECT_EQ(lit(), litBefore);
    EXPECT_EQ(clsOptions::rpmItem, rpmBefore);
    run(1);
    EXPECT_EQ(race::findSpeedStep(clsOptions::velocity)->key, "0.67");
}

TEST_F(RaceLoop, TheCarStaysInsideTheRoadLimitsAfterEveryStep) {
    startRace();
    runCountdown();
    car().changeCarPositionClamp(-0.02f, 0.38f);
    for (float x : {1000.f, 10.f}) {
        engine::Input::injectTouch(0, {x, 500}, engine::TouchPhase::Began);
        for (int i = 0; i < 120; ++i) {
            run(1);
            const float carX = car().transform().position().x;
            EXPECT_GE(carX, -0.02f - 1e-5f);
            EXPECT_LE(carX, 0.38f + 1e-5f);
            EXPECT_EQ(car().position.x, carX);
        }
        // The limit never changes the steering velocity itself.
        EXPECT_FLOAT_EQ(std::fabs(car().rb->velocity().x), car().carSpeed);
        EXPECT_NEAR(car().transform().position().x, x > 500 ? 0.38f : -0.02f, 1e-5f);
        engine::Input::injectTouch(0, {x, 500}, engine::TouchPhase::Ended);
        run(2);
    }
}

TEST_F(RaceLoop, ContinuationsAreDroppedWithTheScene) {
    startRace();
    // Leave before any read has been answered: nothing of the race may run afterwards.
    testsupport::SceneStandIn empty("Empty", [](engine::World& w) { w.createObject("Empty"); });
    engine->loadSceneNow("Empty");
    const auto writes = store.writes().size();
    run(10);
    EXPECT_EQ(store.writes().size(), writes);
}

TEST_F(RaceLoop, StageListsWithoutNamesStillStartTheCountdown) {
    clsStages::kmCurveList = std::make_shared<const std::vector<int>>(std::vector<int>{12, 30});
    clsStages::spriteNameCurveList = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{});
    clsStages::kmBridgeNarrowList = std::make_shared<const std::vector<int>>(std::vector<int>{15, 50});
    clsStages::spriteBridgeNarrowList = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"../../etc", "NarrowWood"});
    startRace();
    run(1);
    EXPECT_TRUE(road().isRoutineRunning("LoseTime"));
    EXPECT_EQ(road().fCurveStep, -1.f);            // no curve has a name
    EXPECT_EQ(road().fBridgeNarrowStep, 50.f);     // the unsafe name is skipped
    EXPECT_EQ(road().spriteBridgeNarrow, "NarrowWood");
    runCountdown();
    EXPECT_GT(road().fKmPercorsi, 0.f);
}

TEST_F(RaceLoop, AnUnsafeCarIdNeverBecomesAPath) {
    clsOptions::carNameSelected->name = "blue/../../Counter";
    clsOptions::fuelFactor = 0.02f;
    startRace();
    runCountdown();
    for (int i = 0; i < 1500 && !road().bGasEmpty; ++i) run(1);
    ASSERT_TRUE(road().bGasEmpty);
    run(3);
    for (auto& path : store.writes()) EXPECT_EQ(path.find("UnlockedCars"), std::string::npos) << path;
}

TEST_F(RaceLoop, BestSettingsTuneTheCarFactor) {
    startRace();
    auto& rm = road();
    struct Case { int sus, tires, rpm; float s1, s2, s3; float expected; };
    const Case cases[] = {
        {700, 700, 700, 700, 700, 700, 1.03f},      // each equal: +0.01
        {700, 500, 700, 300, 900, 800, 0.995f},     // -0.01, 500 skipped, +0.005
        {700, 700, 700, -1, -1, -1, 1.0f},          // a car without settings
        {-1, 700, 700, 700, 700, 700, 1.0f},        // a best value missing: no tuning
    };
    for (const auto& c : cases) {
        rm.carFactor = 1.f;
        rm.SuspensionsSetting = c.s1;
        rm.TiresSetting = c.s2;
        rm.RPMSetting = c.s3;
        rm.OnBestSettingsRead(backend::DataSnapshot("BestValueSettings", {{"L2", {{"Suspensions", c.sus}, {"Tires", c.tires}, {"RPM", c.rpm}}}}));
        EXPECT_NEAR(rm.carFactor, c.expected, 1e-5) << c.sus << "/" << c.s1;
    }
}

TEST_F(RaceLoop, NoNetworkShowsTheNoticeAndGoesBackToLogin) {
    testsupport::SceneStandIn login("Login", [](engine::World& w) { w.createObject("LoginRoot"); });
    startRace();
    run(1);
    // The start's downloads go out while online and end first (the storage answers in order).
    store.finishDownloads();
    store.services()->reachability->setOffline(true);
    run(2);
    EXPECT_TRUE(find("noConnection")->activeSelf());
    runSeconds(5.1f);
    EXPECT_EQ(engine->activeScene(), "Login");
}

}  // namespace
