// The HUD operations of the race: fuel gauge steps, the empty notices, steering buttons, the
// blinking routine, the engine sound and the scene's wiring.
#include "foundation/Multilanguage.hpp"
#include "platform/engine/Audio.hpp"
#include "platform/engine/Renderer.hpp"
#include "platform/engine/SpriteRenderer.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/RectTransform.hpp"
#include "race/RaceEffects.hpp"
#include "race/RaceTimeText.hpp"
#include "race_fixture.hpp"

using engine::Color;
using racetest::RaceFixture;

namespace {

class RaceHud : public RaceFixture {};

TEST_F(RaceHud, TheSceneWiresEveryReference) {
    startRace();
    run(1);
    auto& rm = road();
    for (const auto* t : {&rm.txtKmPercorsi, &rm.txtKmTotali, &rm.txtTime, &rm.txtNomePilota, &rm.txtToken, &rm.txtGasoline,
                          &rm.txtSpeed, &rm.txtStage, &rm.txtMiniStart, &rm.txtMiniArrival, &rm.txtHighScoreStage,
                          &rm.txtHighKmOverall, &rm.txtDriverHighScoreStage, &rm.txtDriverHighKmOverall,
                          &rm.txtLevelStageHighScore, &rm.txtNBoost, &rm.CountDownText, &rm.txtRight, &rm.txtLeft,
                          &rm.txtHighscore, &rm.txtKmOverall, &rm.txtUp, &rm.txtDown, &rm.txtSpeedDescription,
                          &rm.txtDistance, &rm.txtMainMenu, &rm.txtRefill, &rm.txtEmptyHealthOrGas, &rm.txtMyWrenchPacks})
        EXPECT_TRUE(*t) << "a text reference is missing";
    for (const auto& t : rm.txtKmDigit) EXPECT_TRUE(t);
    for (const auto* o : {&rm.pnlZeroToken, &rm.pnlInformation, &rm.pnlRefill, &rm.containerButtons, &rm.FinalStage,
                          &rm.FinalLevel, &rm.EmptyHealthOrGas, &rm.noConnection, &rm.turboMaxBonus, &rm.btnRestart,
                          &rm.btnNextStage, &rm.btnGameOver, &rm.GearUp, &rm.GearDown, &rm.leftButton, &rm.rightButton,
                          &rm.fingerprints, &rm.fingerprintsStart, &rm.fingerprintsSlider, &rm.carSelected, &rm.spawner,
                          &rm.progressItem, &rm.difficultyImage, &rm.BridgeSign, &rm.BridgeNarrowSign, &rm.StartSkyline,
                          &rm.StarterButton, &rm.Life, &rm.CarSpeedAudio, &rm.TrafficLightAudio, &rm.tank, &rm.Wrench,
                          &rm.Turbo, &rm.oil, &rm.cones, &rm.manAtWork})
        EXPECT_TRUE(*o) << "an object reference is missing";
    // Ten images for 100 percent, so one image of the gauge stands for 10; the fuel test below
    // relies on that when it expects 90 to darken just the last.
    EXPECT_EQ(rm.Gas.size(), 10u);
    EXPECT_EQ(car().HealthCar.size(), 10u);
    EXPECT_EQ(car().Life.size(), 3u);
    // Tags and names the other race objects look for.
    EXPECT_EQ(find("carSelected")->tag, "PlayerCar");
    // Tags are plain strings that must match letter for letter what the other race objects look
    // for, so renaming one in the scene fails here and not unnoticed in the race.
    EXPECT_EQ(rm.tank->tag, "Items");
    EXPECT_EQ(rm.Wrench->tag, "Fix");
    EXPECT_EQ(rm.Turbo->tag, "Turbo");
    EXPECT_EQ(rm.oil->tag, "Oil");
    EXPECT_EQ(rm.cones->tag, "Cones");
    EXPECT_EQ(rm.manAtWork->tag, "ManAtWork");
    EXPECT_NE(find("btnOverlayTouch"), nullptr);
    // Hidden at creation.
    for (const char* name : {"BridgeSign", "pnlZeroToken", "pnlRefill", "GearUp", "GearDown", "FinalStage", "EmptyHealthOrGas",
                             "noConnection", "containerButtons", "btnGameOver", "btnNextStage", "pnlChangeDifficult"})
        EXPECT_FALSE(find(name)->activeSelf()) << name;
}

TEST_F(RaceHud, TheEndButtonsShownEnlargedFitBelowTheGameOverBanner) {
    startRace();
    run(1);
    auto& rm = road();
    race::showEndButtons(rm.containerButtons, rm.btnGameOver);
    EXPECT_FLOAT_EQ(rm.containerButtons->transform().localScale.x, 1.5f);
    auto rectOf = [&](const engine::ObjectRef& o) { return o->getComponent<engine::ui::RectTransform>()->screenRect(); };
    // Drawn at 1.5 times, the buttons show at the size they were designed at, centred on the
    // screen under their header whatever the anchored position of the race ends.
    const engine::Rect box = rectOf(rm.containerButtons), restart = rectOf(rm.btnRestart), banner = rectOf(rm.btnGameOver);
    // Sizes on the screen include the 1.5 scale: 900 by 300 here is a container of 600 by 200, and
    // 540 is the middle of a screen 1080 wide.
    EXPECT_NEAR(box.w, 900, 0.01f);
    EXPECT_NEAR(box.h, 300, 0.01f);
    EXPECT_NEAR(box.x + box.w / 2, 540, 0.01f);
    EXPECT_NEAR(banner.x + banner.w / 2, 540, 0.01f);
    EXPECT_NEAR(box.y, 606, 0.01f);
    EXPECT_NEAR(restart.w, 620, 0.01f);
    EXPECT_NEAR(restart.h, 110, 0.01f);
    // y grows upwards: the box reaches from 606 to 906, so the banner's lower edge must lie at 906
    // or higher.
    EXPECT_LE(box.y + box.h, banner.y) << "the end buttons cover the banner";
}

// The end of a finished stage: the results, the end buttons and the next-stage button are opaque,
// stand in one centred column without covering each other, and the next stage stays above the
// gearbox and the finish banner at the foot of the screen.
TEST_F(RaceHud, TheEndPanelsOfAFinishedStageStandInOneColumn) {
    startRace();
    run(1);
    auto& rm = road();
    race::showEndButtons(rm.containerButtons, engine::ObjectRef());
    for (auto* o : {rm.FinalStage.get(), rm.FinalLevel.get(), rm.btnNextStage.get()}) o->setActive(true);
    auto rectOf = [&](const engine::GameObject* o) { return o->getComponent<engine::ui::RectTransform>()->screenRect(); };
    // Listed from the top of the screen down, because the loop compares an entry with the one
    // before it.
    const engine::GameObject* column[] = {rm.FinalStage.get(), rm.FinalLevel.get(), rm.containerButtons.get(), rm.btnNextStage.get()};
    for (std::size_t i = 0; i < std::size(column); ++i) {
        const engine::Rect r = rectOf(column[i]);
        EXPECT_NEAR(r.x + r.w / 2, 540, 0.01f) << column[i]->name;
        EXPECT_EQ(column[i]->getComponent<engine::ui::Image>()->color.a, engine::Color::white().a) << column[i]->name << " lets the race show through";
        // With y growing upwards, the upper edge of a panel may touch the lower edge of the one
        // above but not pass it. The first entry has none above it, hence the test on i.
        if (i > 0) { EXPECT_LE(r.y + r.h, rectOf(column[i - 1]).y) << column[i]->name << " covers " << column[i - 1]->name; }
    }
    const engine::Rect next = rectOf(rm.btnNextStage.get());
    // The next-stage button is the lowest of the column, so when it clears the gearbox the panels
    // above it do too.
    EXPECT_GE(next.y, rectOf(find("Gearbox")).y + rectOf(find("Gearbox")).h) << "the next stage covers the gearbox";
    EXPECT_GE(next.y, 380.f) << "the next stage covers the finish banner";
}

TEST_F(RaceHud, FuelGaugeUpAndDown) {
    startRace();
    run(1);
    auto& rm = road();
    auto black = [&] {
        int n = 0;
        for (auto& g : rm.Gas) n += g->color == engine::Color::black();
        return n;
    };
    rm.ShowGasStep();  // a full gauge stays as it is
    EXPECT_EQ(clsOptions::percentageGasoline, 100);
    EXPECT_EQ(black(), 0);
    // Lowered by hand before the call: 90 leaves nine of the ten images lit, so index 9 goes
    // black. ShowGasStep() then restores both the colour and the value, from 90 to 100.
    clsOptions::percentageGasoline = 90;
    rm.HideGasStep();
    EXPECT_EQ(black(), 1);
    EXPECT_EQ(rm.Gas[9]->color, engine::Color::black());
    rm.ShowGasStep();
    EXPECT_EQ(black(), 0);
    EXPECT_EQ(clsOptions::percentageGasoline, 100);
    EXPECT_FALSE(rm.bGasEmpty);
}

TEST_F(RaceHud, EmptyNoticesAndSteeringButtons) {
    startRace();
    run(1);
    auto& rm = road();
    struct Case { const char* kind; std::string text; };
    const Case cases[] = {{"GAS", Multilanguage::EmptyGas()}, {"HEALTH", Multilanguage::EmptyHealth()}};
    for (const auto& c : cases) {
        // The second kind is shown while the first notice is still up, so its text has to replace
        // the one already there.
        rm.showEmpty(c.kind);
        EXPECT_EQ(rm.txtEmptyHealthOrGas->text, c.text);
        EXPECT_TRUE(rm.EmptyHealthOrGas->activeSelf());
        EXPECT_FALSE(rm.leftButton->activeSelf());
        EXPECT_FALSE(rm.fingerprints->activeSelf());
    }
    // The button is hidden by now, yet its colour must still change: highlighting and fading do
    // not depend on the button being active.
    rm.HighlightLeftButton();
    EXPECT_EQ(rm.leftButton->getComponent<engine::ui::Image>()->color, engine::Color::rgb(80, 220, 55, 255));
    rm.FadeLeftButton();
    EXPECT_EQ(rm.leftButton->getComponent<engine::ui::Image>()->color, engine::Color::white());
}

TEST_F(RaceHud, FlashBlinksUntilItsTimeOrItsObjectGoes) {
    startRace();
    run(1);
    auto& rm = road();
    auto* sign = find("fingerprints");
    sign->setActive(true);
    auto* sr = sign->getComponent<engine::SpriteRenderer>();
    // Only the frame times of the switching frames count: 0.02 s frames and 0.1 s between switches.
    rm.startRoutine("Flash", rm.Flash(0.1f, 0.1f, sign));
    // The routine runs up to its first wait within startRoutine(), so the sprite is off before any
    // step.
    EXPECT_FALSE(sr->enabled());
    run(5);
    EXPECT_TRUE(sr->enabled());
    run(5);
    EXPECT_FALSE(sr->enabled());  // still blinking: elapsed grows by 0.02 per switch
    // At 0.02 counted per switch, the 0.1 s are used up after about five switches, some 0.5 s of
    // play; 50 steps are 1 s and cover it. The sprite must be left visible, whatever the last
    // blink was.
    run(50);
    EXPECT_TRUE(sr->enabled());
    EXPECT_FALSE(rm.isRoutineRunning("Flash"));
    // Destroying the object ends the routine at its next switch.
    rm.startRoutine("Flash", rm.Flash(100.f, 0.1f, sign));
    // With 100 s to go and 0.02 counted per switch, time cannot end this one: 20 steps hold about
    // four switches. The routine itself has to notice that its object is gone.
    engine->world().destroy(sign);
    run(20);
    EXPECT_FALSE(rm.isRoutineRunning("Flash"));
}

TEST_F(RaceHud, EnginePitchFollowsTheSpeedometer) {
    clsOptions::FXAudioOn = true;
    startRace();
    runSeconds(3.5f);
    auto* audio = road().CarSpeedAudio->getComponent<engine::AudioSource>();
    ASSERT_NE(audio, nullptr);
    EXPECT_FLOAT_EQ(audio->pitch(), 0.f);  // before racing and in its first frame
    run(1);
    while (road().velocity == 0) run(1);
    // The loop ends with the first step that has a speed; the pitch is still 0 in the first racing
    // frame, so one more step is needed.
    run(1);
    // The 1 is taken off because the starting speed climbs by one a frame and has moved on since
    // the pitch was set. One such step changes the result by 1/76 at most, about 0.013, which the
    // tolerance of 0.02 covers.
    const float expected = static_cast<float>(clsOptions::carStartingSpeed - 1 + clsOptions::NextKMH) /
                           static_cast<float>(clsOptions::startingSpeed + 76);
    EXPECT_NEAR(audio->pitch(), expected, 0.02f);
    // The starting speed ramps by one a frame up to the step's.
    runSeconds(3.f);
    EXPECT_EQ(clsOptions::carStartingSpeed, clsOptions::startingSpeed);
}

}  // namespace

namespace {

TEST_F(RaceHud, LeadersOnTheHudAndTheDistanceLeaderOvertaken) {
    const std::string board = "Leaderboard/1/WW/";
    // Of two stage times the shorter leads, of two distances the longer: 01:05.25 beats 02:00 and
    // 0.5 beats 0.25. L2S3 is the board of level 2, stage 3.
    store.set(board + "LeaderboardStage/L2S3/u1", {{"tempo", "00:01:05.250000"}, {"pilota", "ANNA"}, {"country", "FR"}});
    store.set(board + "LeaderboardStage/L2S3/u2", {{"tempo", "00:02:00.000000"}, {"pilota", "BEA"}, {"country", "DE"}});
    store.set(board + "LeaderboardKM/u1", {{"kmPercorsi", 0.5}, {"pilota", "ANNA"}, {"country", "FR"}});
    store.set(board + "LeaderboardKM/u3", {{"kmPercorsi", 0.25}, {"pilota", "CARL"}, {"country", "ES"}});
    startRace();
    run(3);
    auto& rm = road();
    // Shown without the hours and cut to milliseconds, while StageLeader keeps the stored text as
    // it was; the kilometres lose the zero before the point.
    EXPECT_EQ(text(rm.txtHighScoreStage), "01' 05''250");
    EXPECT_EQ(text(rm.txtDriverHighScoreStage), "ANNA");
    EXPECT_EQ(text(rm.txtLevelStageHighScore), Multilanguage::Level() + " 2 " + Multilanguage::Stage() + " 3");
    ASSERT_TRUE(rm.StageLeader);
    EXPECT_EQ(rm.StageLeader->score, "00:01:05.250000");
    EXPECT_EQ(text(rm.txtHighKmOverall), ".50");
    EXPECT_EQ(text(rm.txtDriverHighKmOverall), "ANNA");
    // Past 0.5 km the player leads the distance board on the HUD.
    runCountdown();
    runSeconds(1.5f);
    ASSERT_GT(rm.dMyOverall, 0.5);
    EXPECT_EQ(text(rm.txtDriverHighKmOverall), "TESTER");
    // The exact distance depends on the steps driven, so the expected text is made from the live
    // value.
    EXPECT_EQ(text(rm.txtHighKmOverall), race::kmDisplayText(rm.dMyOverall));
}

TEST_F(RaceHud, EachLeaderShowsTheirFlagBesideTheName) {
    const std::string board = "Leaderboard/1/WW/";
    store.set(board + "LeaderboardStage/L2S3/u1", {{"tempo", "00:01:05.250000"}, {"pilota", "ANNA"}, {"country", "FR"}});
    store.set(board + "LeaderboardKM/u3", {{"kmPercorsi", 0.5}, {"pilota", "CARL"}, {"country", "ES"}});
    startRace();
    // The flag is an image below the name's object; true includes inactive ones in the search.
    auto flagOf = [](const RoadMove::TextRef& name) -> engine::ui::Image& {
        return *name->gameObject().getComponentInChildren<engine::ui::Image>(true);
    };
    auto& rm = road();
    // Both flags are made transparent first, so finding white later proves that the race itself
    // showed them.
    for (auto* name : {&rm.txtDriverHighScoreStage, &rm.txtDriverHighKmOverall}) flagOf(*name).color = Color::clear();
    run(3);
    struct Case {
        const RoadMove::TextRef& name;
        const char* flag;
    };
    auto check = [&](const Case& c) {
        auto& flag = flagOf(c.name);
        // Inside a lambda, ASSERT leaves just the lambda: it keeps a missing sprite's name from
        // being read, and the later checks still run.
        ASSERT_TRUE(flag.sprite) << c.name->text;
        EXPECT_EQ(flag.sprite->name, c.flag) << c.name->text;
        EXPECT_EQ(flag.color, Color::white()) << c.name->text;
    };
    check({rm.txtDriverHighScoreStage, "FR"});
    check({rm.txtDriverHighKmOverall, "ES"});
    // Past 0.5 km the player leads the distance board, with the player's own flag.
    runCountdown();
    runSeconds(1.5f);
    ASSERT_EQ(text(rm.txtDriverHighKmOverall), "TESTER");
    // IT belongs to neither row, so the flag cannot be one left over from a former leader.
    check({rm.txtDriverHighKmOverall, "IT"});
}

TEST_F(RaceHud, AMalformedLeaderRowIsSkipped) {
    // One row has no time, the other a word where a number belongs. Neither board holds a further
    // row, so skipping it must leave no leader at all.
    store.set("Leaderboard/1/WW/LeaderboardStage/L2S3/u1", {{"pilota", "ANNA"}});
    store.set("Leaderboard/1/WW/LeaderboardKM/u1", {{"kmPercorsi", "lots"}, {"pilota", "ANNA"}, {"country", "FR"}});
    startRace();
    run(3);
    EXPECT_FALSE(road().StageLeader);
    EXPECT_FALSE(road().KmOverallLeader);
    EXPECT_EQ(text(road().txtDriverHighScoreStage), "-");  // as the scene set it
}

}  // namespace
