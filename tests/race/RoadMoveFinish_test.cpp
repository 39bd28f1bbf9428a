// The finish of a stage: the hand-over to the stage end (once), the arrival, the rewards and the
// effects, and the one end of a race (a lost race records its distance once).
#include "stage_end_fixture.hpp"
#include "support/LogCapture.hpp"

using nlohmann::json;
using racetest::kUid;
using racetest::StageEndFixture;

namespace {

// Drives the race on into its finish and checks what the road, the car and the store hold
// afterwards. A test sets up the player and any board records, then either races to a given time
// or puts the distance at the stage length, and lets frames run. The arrival takes 4.7 s, so
// checks made before and after that moment expect different speeds, coins and effects. A race has
// one end: whichever of the finish and the loss comes first shuts out the other.
class StageFinish : public StageEndFixture {};

TEST_F(StageFinish, StageTimeOfTheRaceClock) {
    testsupport::LogCapture log;
    player(2, 3);
    // 83.5 s is 1 min 23.5 s. The score string carries six fractional digits and the log line
    // seven, so the two texts are not interchangeable.
    raceTo(2, 3, 83.5f);
    EXPECT_EQ(road().sNewScoreTime, "00:01:23.500000");
    EXPECT_EQ(road().newScoreTime, *foundation::parseTimeSpan("00:01:23.5"));
    EXPECT_TRUE(log.contains("TIMESPAN: 00:01:23.5000000"));
}

TEST_F(StageFinish, TheHandOverRunsOnceAlthoughTheFinishRunsInEveryFrame) {
    player(2, 3);
    raceTo(2, 3, 83.5f);
    // Kept for comparison: a second hand-over would put another object here, even if the flags
    // looked the same.
    StageEnd* first = road().stageEnd.get();
    runSeconds(8.f);
    settleChain();
    EXPECT_EQ(road().stageEnd.get(), first);
    // One player query and one write to each path show that the later frames of the finish send
    // nothing again.
    EXPECT_EQ(count(std::string("get Player orderByKey equalTo=\"") + kUid + "\""), 1);
    EXPECT_EQ(writesOf(std::string("Leaderboard/1/WW/LeaderboardKM/") + kUid), 1);
    EXPECT_EQ(writesOf(std::string("Player/") + kUid + "/nToken/1"), 1);
    EXPECT_TRUE(road().bStageEnd);
    EXPECT_FALSE(car().enableMovement);
    EXPECT_TRUE(gearbox().stopRPM);
    EXPECT_FALSE(road().btnTurbo->interactable);
}

TEST_F(StageFinish, TheCarRollsThroughTheFinishThenStops) {
    struct Case { float x; float speed; };
    for (const Case c : {Case{0.7f, 0.87f}, Case{0.5f, 0.684f}}) {
        SCOPED_TRACE(c.x);
        player(2, 3);
        startAt(2, 3);
        // Puts the car on the finish line without driving the stage; the next frame sees the full
        // distance.
        road().fKmPercorsi = road().fStagelength;
        auto* body = find("carSelected")->getComponent<engine::Rigidbody2D>();
        body->movePosition({c.x, find("carSelected")->transform().position().y});
        run(1);
        const float y0 = find("carSelected")->transform().position().y;
        runSeconds(2.f);
        const float y1 = find("carSelected")->transform().position().y;
        // The roll speed depends on the lane: over 2 s the car climbs about 1.74 units at x = 0.7,
        // but about 1.37 at x = 0.5. x itself must not drift.
        EXPECT_NEAR((y1 - y0) / 2.f, c.speed, 0.01f);
        EXPECT_NEAR(find("carSelected")->transform().position().x, c.x, 1e-4f);
        EXPECT_EQ(text(road().txtSpeed), "50.0 KM/H");
        EXPECT_FLOAT_EQ(road().velocity, 0.3f);
        runSeconds(3.f);
        const float y2 = find("carSelected")->transform().position().y;
        runSeconds(1.f);
        // The comparison is exact on purpose: y2 is taken 5 s into the roll, past the stop, so
        // even a tiny movement fails.
        EXPECT_EQ(find("carSelected")->transform().position().y, y2) << "stopped after 4.7 s";
        EXPECT_EQ(road().velocity, 0.f);
        EXPECT_EQ(text(road().txtSpeed), "0.0 KM/H");
        EXPECT_TRUE(road().bStopEnd);
        // The game state is static and outlives the engine, so both are renewed before the next
        // lane.
        engine.reset();
        racetest::fillGameState();
    }
}

// The place follows from the board: 83.5 s is slower than the stored 60 s and 61 s, so no record
// gives first place, one gives second and two give third.
TEST_F(StageFinish, RewardsAndEffectsAtTheEndOfTheArrival) {
    struct Case { const char* what; json board; bool fireworks, confetti; int tokens; };
    const Case cases[] = {
        {"first", json::object(), true, false, 35},
        {"second", {{"a", timeRecord("00:01:00.000000", "A")}}, false, true, 30},
        {"third", {{"a", timeRecord("00:01:00.000000", "A")}, {"b", timeRecord("00:01:01.000000", "B")}}, false, false, 26},
    };
    coinAnimation = false;  // the requests are read here; the coins fly at the end
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        player(2, 3);
        // The store outlives the engine, so the time written by the previous case would otherwise
        // count as a rival.
        store.set("Leaderboard", json());
        if (!c.board.empty()) store.set(stageBoard(2, 3), c.board);
        clsOptions::tokenWin = 7;  // coins of the distance reward not yet flown
        raceTo(2, 3, 83.5f);
        EXPECT_EQ(clsOptions::tokenWin, 7) << "nothing flies during the arrival";
        // Just past the 4.7 s arrival: the coins are granted, while the end panel and the next
        // stage are still pending calls.
        runSeconds(4.8f);
        EXPECT_EQ(clsOptions::tokenWin, c.tokens);
        EXPECT_EQ(text(road().txtToken), "20") << "the won coins enter the label as they arrive";
        EXPECT_EQ(road().fireworksParticleRed->isPlaying(), c.fireworks);
        EXPECT_EQ(road().fireworksParticleYellow->isPlaying(), c.fireworks);
        EXPECT_EQ(road().confettiDx->isPlaying(), c.confetti);
        EXPECT_EQ(road().confettiSx->isPlaying(), c.confetti);
        if (c.fireworks) { EXPECT_FLOAT_EQ(road().fireworksParticleBlue->emissionRate, 50.f); }
        if (c.confetti) { EXPECT_FLOAT_EQ(road().confettiDx->emissionRate, 300.f); }
        EXPECT_TRUE(road().isInvoking("ShowPnlEnd"));
        EXPECT_TRUE(road().isInvoking("ShowNextStage"));
        // The result stays on screen.
        runSeconds(3.f);
        EXPECT_TRUE(find("FinalStage")->activeSelf());
        EXPECT_EQ(clsOptions::tokenWin, c.tokens) << "granted once";
        holdCoins(false);
        runSeconds(8.f);
        // The label starts at 20, so first place ends at 20 + 35 = 55.
        EXPECT_EQ(text(road().txtToken), std::to_string(20 + c.tokens)) << "every won coin has arrived";
        engine.reset();
        racetest::fillGameState();
        requests.clear();
    }
}

TEST_F(StageFinish, SecondPlacePlaysTheConfettiSoundTwice) {
    clsOptions::FXAudioOn = true;
    player(2, 3);
    // One faster record makes the player second, the place that gets confetti.
    store.set(stageBoard(2, 3), {{"a", timeRecord("00:01:00.000000", "A")}});
    raceTo(2, 3, 83.5f);
    // Set again after the race so that the sound is on when the effects start.
    clsOptions::FXAudioOn = true;
    runSeconds(4.8f);
    EXPECT_TRUE(road().isInvoking("ConfettiAudioPlay"));
    runSeconds(7.f);
    EXPECT_FALSE(road().isInvoking("ConfettiAudioPlay"));
}

TEST_F(StageFinish, WithoutAnAnswerTheCoinsAreWhateverIsThereAfterTheArrival) {
    coinAnimation = false;
    player(2, 3);
    startAt(2, 3);
    clsOptions::tokenWin = 7;
    road().fKmPercorsi = road().fStagelength;
    // The frames of the arrival run without letting the store answer in between.
    for (int i = 0; i < 240; ++i) engine->frame(0.02f);
    EXPECT_TRUE(road().bStopEnd);
    // The 7 set above must not remain on top of the stage and level rewards.
    EXPECT_EQ(clsOptions::tokenWin, road().tokenWinStage + road().tokenWinLevel);
}

// ---------------------------------------------------------------- one end per race

TEST_F(StageFinish, ALostRaceRecordsItsDistanceOnce) {
    player(2, 3);
    // An earlier total, so that the write can be told apart as a sum: 12.5 + 40 = 52.5.
    store.set(std::string("Leaderboard/1/WW/LeaderboardKM/") + kUid,
                                {{"kmPercorsi", 12.5}, {"pilota", "TESTER"}, {"country", "IT"}});
    startAt(2, 3);
    run(1);
    // Logging starts after the set-up, so the counts below cover the end of the race alone.
    startLog();
    road().fKmPercorsi = 40;
    road().OutOfFuelEnd();
    road().OutOfFuelEnd();           // a second empty step
    road().setTotKMPercorsiToCloud();  // the car's empty health after it
    // A second end would now record the whole stage instead of the 40 km driven.
    road().fKmPercorsi = road().fStagelength;
    runSeconds(6.f);                 // and the line crossed: no second end
    settleChain();
    EXPECT_EQ(count(std::string("set Leaderboard/1/WW/LeaderboardKM/") + kUid), 1);
    EXPECT_EQ(count(std::string("set Leaderboard/1/IT/LeaderboardKM/") + kUid), 1);
    EXPECT_EQ(at(std::string("Leaderboard/1/WW/LeaderboardKM/") + kUid + "/kmPercorsi"), 52.5);
    EXPECT_EQ(at(std::string("Leaderboard/1/IT/LeaderboardKM/") + kUid + "/kmPercorsi"), 52.5);
    EXPECT_EQ(road().stageEnd, nullptr) << "no stage end after a lost race";
    EXPECT_FALSE(road().bStageEnd);
    EXPECT_EQ(at("PersonalScore"), json());
    // A lost race still saves the car's fuel.
    EXPECT_EQ(at(std::string("Player/") + kUid + "/UnlockedCars/1/blue/Gasoline"), clsOptions::percentageGasoline);
}

TEST_F(StageFinish, AFinishedRaceCannotBeLostAfterwards) {
    player(2, 3);
    raceTo(2, 3, 83.5f);
    // The tank runs empty after the finish: no empty-tank flag, no game-over button and no second
    // distance write may follow.
    road().OutOfFuelEnd();
    settleChain();
    EXPECT_FALSE(road().bGasEmpty);
    EXPECT_FALSE(find("btnGameOver")->activeSelf());
    EXPECT_EQ(writesOf(std::string("Leaderboard/1/WW/LeaderboardKM/") + kUid), 1);
    // The full stage length, as no earlier total was stored.
    EXPECT_EQ(at(std::string("Leaderboard/1/WW/LeaderboardKM/") + kUid + "/kmPercorsi"), 140);
}

}  // namespace
