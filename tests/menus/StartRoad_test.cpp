// The main menu: the start with its per-difficulty load, the bars, the new-levels notice, the
// difficulty change, play and replay with their refusals, and the sign-out.
#include <gtest/gtest.h>

#include <set>

#include "platform/engine/Application.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/clsStages.hpp"
#include "menus/AdsController.hpp"
#include "menus/MusicKeeper.hpp"
#include "menus/StartRoad.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/services/ProviderLogin.hpp"
#include "support/LogCapture.hpp"
#include "platform/engine/Application.hpp"
#include "menus/CarouselView.hpp"
#include "support/MenuFixture.hpp"

using testsupport::MenuFixture;
using testsupport::TempStore;
using PlayRefusal = StartRoad::Refusal;

namespace {

// The helpers look up the controller and the buttons afresh at each call, since loading a scene or
// starting the game again replaces them. Do not keep a reference across game->load() or
// game.reset().
class MainMenuTest : public MenuFixture {
protected:
    StartRoad& menu() { return *find("MainMenuController")->getComponent<StartRoad>(); }
    // Both signs are needed: bLoader says that the load is finished, the panel that the player can
    // see it.
    bool loaded() { return !menu().bLoader && !find("pnlLoading")->activeSelf(); }
    void openLoaded() {
        open();
        // runUntil gives false when its time is up, so a load that never ends fails here. The
        // ASSERT leaves only this helper, and the calling test goes on with its own checks.
        ASSERT_TRUE(runUntil([&] { return loaded(); }));
    }
    engine::ui::Button& button(const std::string& name) { return *find(name)->getComponent<engine::ui::Button>(); }
    // The bar as '#' (white), '.' (black) and ' ' (hidden) per segment.
    static std::string bar(const StartRoad::Bar& segments) {
        // Turns a bar into text so that a table can hold the expected picture: "###..     " is
        // three charges in five slots, with five segments hidden. The hidden state is asked first,
        // because a hidden segment still has a colour.
        std::string s;
        for (const auto& seg : segments)
            s += !seg->gameObject().activeSelf() ? ' ' : seg->color == engine::Color::white() ? '#' : '.';
        return s;
    }
};

TEST_F(MainMenuTest, StartShowsTheDriverAndLoadsTheStoredDifficulty) {
    openLoaded();
    EXPECT_EQ(text("txtNomePilota"), "TESTER");
    EXPECT_EQ(text("txtToken"), "50");
    EXPECT_EQ(text("txtLevelStage"), Multilanguage::Level() + " 1\n" + Multilanguage::Stage() + " 1/6");
    EXPECT_EQ(text("txtGasoline"), "100%");
    EXPECT_EQ(text("txtTurbo"), "5/5");
    EXPECT_EQ(clsOptions::carNameSelected->name, "blue");
    EXPECT_EQ(clsOptions::unlockedCars, (std::vector<std::string>{"blue", "pink", "rainbow"}));
    EXPECT_TRUE(clsOptions::showLevelPresentation);
    EXPECT_EQ(clsOptions::maxLevelAvailableLocally, 10);
    // The dropdown counts from 0 and the difficulties from 1, so difficulty 3 is entry 2.
    EXPECT_EQ(find("ddDifficulty")->getComponent<engine::ui::Dropdown>()->value(), 2);
    EXPECT_EQ(record("currentDifficulty"), 3);
    // The stored LastAvailableLevel (10) is what the menu keeps; this build holds it: no notice.
    EXPECT_EQ(clsOptions::lastAvailableLevel, 10);
    EXPECT_FALSE(find("pnlDownloadNewLevels")->activeSelf());
    // Takes a picture only when the environment variable is set. A normal run skips it.
    if (const char* shot = std::getenv("KLOV_MENU_SHOT")) screenshot(shot);
}

// The very first frame, drawn before any of the menu's data have arrived, shows the loading state:
// the loading notice, the cards already in their places (not stacked on each other) and no flag
// box until the player's flag is there.
TEST_F(MainMenuTest, TheFirstFrameShowsTheLoadingState) {
    // Uses open() and not openLoaded(), because the state to be checked is gone once the load has
    // finished.
    open();
    EXPECT_TRUE(find("pnlLoading")->activeSelf());
    // The flag's image exists from the start but is fully transparent, which keeps an empty box
    // off the screen. It turns white, so visible, when the load is done.
    EXPECT_EQ(find("imgFlagPilota")->getComponent<engine::ui::Image>()->color.a, 0.f);
    // A set keeps equal positions once, so its size matches the number of cards only if no two
    // cards share an x.
    std::set<float> cardX;
    for (const auto& card : find("Carousel")->getComponent<CarouselView>()->images)
        cardX.insert(card->getComponent<engine::ui::RectTransform>()->anchoredPosition.x);
    EXPECT_EQ(cardX.size(), find("Carousel")->getComponent<CarouselView>()->images.size()) << "cards on top of each other";
    ASSERT_TRUE(runUntil([&] { return loaded(); }));
    EXPECT_EQ(find("imgFlagPilota")->getComponent<engine::ui::Image>()->color, engine::Color::white());
}

// The per-difficulty load of several records: what reaches the game state and the screen.
TEST_F(MainMenuTest, PerDifficultyLoadTable) {
    struct Case {
        const char* what;
        nlohmann::json car;  // the selected car's node (blue)
        int level, stage;
        nlohmann::json tokens;
        nlohmann::json packs;  // myPacks/<d> or null
        float engine;
        const char* progress;  // with {L} {S} for the localised words
        int wrench, gasolinePacks, turboPacks;
    };
    const std::string L = Multilanguage::Level(), S = Multilanguage::Stage();
    // The rows mix the forms a record can take: numbers and numbers as text, a decimal comma in
    // "1,2", packs of which only some kinds are stored (the others count as 0) and a level beyond
    // the 10 of this build. Health 89 gives an engine strength of 0.98, and health 0 still leaves
    // 0.8.
    const Case cases[] = {
        {"fresh record", {{"nTurbo", 5}, {"nMaxTurbo", 5}, {"EngineFactor", 1}, {"FuelFactor", 1}, {"Health", 100}, {"Gasoline", 100}},
         1, 1, 50, nullptr, 1.0f, "L 1\nS 1/6", 0, 0, 0},
        {"texts and floats", {{"nTurbo", "3"}, {"nMaxTurbo", "7"}, {"EngineFactor", "1.05"}, {"FuelFactor", "1,2"}, {"Health", 95}, {"Gasoline", 40}},
         2, 3, "49", {{"wrench", "2"}, {"turbo", 1}}, 1.0f, "L 2\nS 3/7", 2, 0, 1},
        {"worn car", {{"nTurbo", 0}, {"nMaxTurbo", 10}, {"EngineFactor", 1.1}, {"FuelFactor", 1.3}, {"Health", 89}, {"Gasoline", 100}},
         3, 2, 7, {{"gasoline", 3}}, 0.98f, "L 3\nS 2/6", 0, 3, 0},
        {"wrecked car", {{"nTurbo", 1}, {"nMaxTurbo", 5}, {"EngineFactor", 1}, {"FuelFactor", 1}, {"Health", 0}, {"Gasoline", 0}},
         1, 6, 0, nullptr, 0.8f, "L 1\nS 6/6", 0, 0, 0},
        {"beyond the build", {{"nTurbo", 5}, {"nMaxTurbo", 5}, {"EngineFactor", 1}, {"FuelFactor", 1}, {"Health", 100}, {"Gasoline", 100}},
         11, 1, 500, nullptr, 1.0f, "COMING\nL 11", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setRecord("UnlockedCars/3/blue", c.car);
        setRecord("currentLevel/3", c.level);
        setRecord("currentStage/3", c.stage);
        setRecord("nToken/3", c.tokens);
        setRecord("myPacks/3", c.packs);
        // The records are written first; then the running game goes, the game state is cleared and
        // the player signs in again. In this order no menu of the case before can write into the
        // cleared state, and what the checks see comes from the records.
        game.reset();
        clsOptions::resetForTesting();
        signIn();
        openLoaded();
        std::string progress = c.progress;
        auto put = [&](const std::string& from, const std::string& to) {
            // The search goes on behind the inserted word. Starting again at the same place would
            // never end if a translation contained the marker it replaces.
            for (auto at = progress.find(from); at != std::string::npos; at = progress.find(from, at + to.size()))
                progress.replace(at, from.size(), to);
        };
        put("COMING", Multilanguage::ComingSoon());
        put("L ", L + " ");
        put("S ", S + " ");
        EXPECT_EQ(text("txtLevelStage"), progress);
        EXPECT_EQ(clsOptions::level, c.level);
        EXPECT_EQ(clsStages::idStage, c.stage);
        EXPECT_FLOAT_EQ(clsOptions::percentageEngine, c.engine);
        EXPECT_EQ(clsOptions::myWrenchPacks, c.wrench);
        EXPECT_EQ(clsOptions::myGasolinePacks, c.gasolinePacks);
        EXPECT_EQ(clsOptions::myTurboPacks, c.turboPacks);
        // valueText gives the same text for a stored number and a stored string, so 7 and "49" can
        // stand in one column.
        EXPECT_EQ(text("txtToken"), foundation::valueText(c.tokens).value());
        // The presentation is due only at the first stage of a level that the build holds. The row
        // with level 11 is at stage 1 and still gets none.
        EXPECT_EQ(clsOptions::showLevelPresentation, c.level <= 10 && c.stage == 1);
    }
}

TEST_F(MainMenuTest, EngineStrengthFromHealth) {
    // The strength is 0.8 plus 0.02 for each ten points of health, a started ten counting as full.
    // Health 91 counts as ten tens and gives 1.0, 90 as nine and gives 0.98, 50 as five and gives
    // 0.9. There is no upper limit in the rule: 120 gives 1.04.
    const std::pair<int, float> cases[] = {{100, 1.f}, {95, 1.f}, {91, 1.f}, {90, 0.98f}, {89, 0.98f}, {50, 0.9f}, {0, 0.8f}, {120, 1.04f}};
    for (auto [health, engine] : cases) EXPECT_FLOAT_EQ(StartRoad::engineFromHealth(health), engine) << health;
}

// The three bars of RefreshInfoCar: ten segments each; capacity and charges beyond 0–10 are drawn within.
TEST_F(MainMenuTest, CarBarsTable) {
    openLoaded();
    struct Case {
        int gasoline, health, turbo, maxTurbo;
        const char *gas, *healthBar, *turboBar, *turboText;
    };
    // Gasoline and health light one segment for each started ten, so 95 fills all ten and 89 fills
    // nine. The turbo bar shows as many slots as the capacity, at most ten, and lights the
    // charges: 12 of 14 fills the bar, -2 of 3 shows three dark slots. The text beside it keeps
    // the real numbers.
    const Case cases[] = {
        {100, 100, 5, 5, "##########", "##########", "#####     ", "5/5"},
        {95, 89, 3, 5, "##########", "#########.", "###..     ", "3/5"},
        {0, 10, 0, 10, "..........", "#.........", "..........", "0/10"},
        {50, 100, 10, 10, "#####.....", "##########", "##########", "10/10"},
        {70, 100, 12, 14, "#######...", "##########", "##########", "12/14"},
        {100, 100, 3, 14, "##########", "##########", "###.......", "3/14"},  // a capacity above ten slots
        {100, 100, -2, 3, "##########", "##########", "...       ", "-2/3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gasoline << " " << c.health << " " << c.turbo << "/" << c.maxTurbo);
        clsOptions::percentageGasoline = c.gasoline;
        clsOptions::percentageHealthCar = c.health;
        clsOptions::nTurbo = c.turbo;
        clsOptions::nMaxTurbo = c.maxTurbo;
        // A text that no refresh would produce. If it is still there afterwards, RefreshInfoCar
        // has not written the label.
        menu().txtTurbo->text = "stale";
        menu().RefreshInfoCar();
        EXPECT_EQ(bar(menu().Gas), c.gas);
        EXPECT_EQ(bar(menu().HealthCar), c.healthBar);
        EXPECT_EQ(bar(menu().Turbo), c.turboBar);
        EXPECT_EQ(text("txtTurbo"), c.turboText);
        EXPECT_EQ(text("txtGasoline"), std::to_string(c.gasoline) + "%");
    }
}

TEST_F(MainMenuTest, NewLevelsNoticeRule) {
    using Notice = StartRoad::NewLevelsNotice;
    // marker says that the player was told about this level before, shown that the notice was
    // already up in this run. maxLocal is the highest level of the build, available the highest
    // one published.
    struct Case {
        bool marker;
        int maxLocal, available, level;
        bool shown;
        Notice expected;
    };
    // Nothing is shown unless available is above maxLocal. With 6 published, 5 in the build and no
    // marker, the player is told once. With the marker set, only a player whose level is already
    // beyond the build (6 above 5) is reminded, and shown does not hold that back. Level 5 is
    // still playable and gets no reminder.
    const Case cases[] = {
        {false, 5, 6, 3, false, Notice::TellOnce},  // a newer level, first time
        {true, 5, 6, 3, false, Notice::None},       // already told for this level
        {false, 5, 6, 3, true, Notice::None},       // already shown in this run
        {false, 5, 5, 3, false, Notice::None},      // the build holds every published level
        {false, 10, 6, 3, false, Notice::None},
        // Every level of the build finished: reminded at every check while newer ones exist.
        {true, 5, 6, 6, false, Notice::Remind},
        {true, 5, 6, 6, true, Notice::Remind},
        {true, 5, 5, 6, false, Notice::None},       // nothing newer published
        {true, 5, 6, 5, false, Notice::None},       // still on the build's last level
        {false, 5, 6, 6, false, Notice::TellOnce},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartRoad::newLevelsNotice(c.marker, c.maxLocal, c.available, c.level, c.shown), c.expected)
            << c.marker << " " << c.maxLocal << " " << c.available << " " << c.level << " " << c.shown;
}

TEST_F(MainMenuTest, NewLevelsNoticeShowsOncePerPublishedLevel) {
    // The build holds 10 levels, so 12 published ones are news. The marker is kept under the
    // level's number and the player's id, which means that a later level gets a marker of its own
    // and is told again.
    store.set("LastAvailableLevel", 12);
    openLoaded();
    seconds(0.5f);
    EXPECT_TRUE(find("pnlDownloadNewLevels")->activeSelf());
    EXPECT_EQ(store.get(std::string("MessageShown/DownloadL12/") + kUid), "");
    EXPECT_TRUE(store.get(std::string("MessageShown/DownloadL13/") + kUid).is_null()) << "no level 13 exists";
    EXPECT_EQ(clsOptions::lastAvailableLevel, 12);
    menu().closeDownloadNewLevels();
    // A later visit, and a focus regain: the marker says it was told.
    game->load("MainMenu");
    ASSERT_TRUE(runUntil([&] { return loaded(); }));
    // Losing and regaining the focus makes the menu check again, so the marker is tested in two
    // ways: by a new visit and by a return to the same one.
    game->engine().setFocus(false);
    game->engine().setFocus(true);
    seconds(0.5f);
    EXPECT_FALSE(find("pnlDownloadNewLevels")->activeSelf());
}

TEST_F(MainMenuTest, APlayerWhoFinishedTheBuildIsRemindedAtEveryVisit) {
    // A build of 10 levels, 12 published, the player beyond level 10; told once already.
    store.set("LastAvailableLevel", 12);
    setRecord("currentLevel/3", 11);
    for (const char* marker : {"DownloadL12", "DownloadL13"})
        store.set(std::string("MessageShown/") + marker + "/" + kUid, "");
    // The record answers only after both checks of the visit (a slow back end): the reminder waits
    // for the player's level.
    auto& held = holdReads();
    // The hold has to be in place before the menu opens, otherwise the first read of the record
    // would already be answered.
    held.hold("Player");
    for (int visit = 0; visit < 3; ++visit) {
        SCOPED_TRACE(visit);
        if (visit == 0) open();
        else {
            // Closed by hand, so that the panel seen in the next visit is a new reminder and not
            // the old one left open.
            menu().closeDownloadNewLevels();
            game->load("MainMenu");
        }
        // Gives the checks time to run while the level is still unknown. Only then is the record
        // released, which brings level 11 and with it the reminder.
        seconds(0.5f);
        held.releaseAll();
        ASSERT_TRUE(runUntil([&] { return loaded(); }));
        game->frames(2);
        EXPECT_EQ(clsOptions::level, 11);
        EXPECT_TRUE(find("pnlDownloadNewLevels")->activeSelf());
    }
}

TEST_F(MainMenuTest, AMissingLastAvailableLevelDoesNotStopTheStart) {
    // A null value removes the entry. openLoaded still has to succeed, so the start may not depend
    // on this number, and without it there is nothing to announce.
    store.set("LastAvailableLevel", nullptr);
    testsupport::LogCapture log;
    openLoaded();
    EXPECT_EQ(text("txtNomePilota"), "TESTER");
    EXPECT_FALSE(find("pnlDownloadNewLevels")->activeSelf());
}

TEST_F(MainMenuTest, ChangingTheDifficultyLoadsItsStateAndDropsTheOlderLoad) {
    setRecord("currentLevel/1", 4);
    setRecord("currentLevel/2", 7);
    setRecord("nToken/2", 77);
    // Positions and points are stored once as numbers and once partly as text, and both have to
    // reach the labels. The WW entry fills the world rank, the IT entry the local one.
    store.set("ChampPosition/2/WW/" + std::string(kUid), {{"position", 12}, {"points", 340}});
    store.set("ChampPosition/2/IT/" + std::string(kUid), {{"position", "3"}, {"points", 90.5}});
    openLoaded();
    // No frame runs between the two calls, so the load of difficulty 1 is still under way when
    // difficulty 2 replaces it.
    menu().SettaDifficulty(1);
    menu().SettaDifficulty(2);
    EXPECT_TRUE(menu().bLoader);
    // Looked at in every round of the wait, because level 4 could appear for a moment and then be
    // overwritten by 7. A check at the end alone would miss it.
    bool sawOlder = false;
    ASSERT_TRUE(runUntil([&] {
        sawOlder = sawOlder || clsOptions::level == 4;
        return loaded();
    }));
    EXPECT_FALSE(sawOlder) << "the load of difficulty 1 was applied after difficulty 2 was chosen";
    EXPECT_EQ(clsOptions::level, 7);
    EXPECT_EQ(text("txtToken"), "77");
    EXPECT_EQ(text("txtRankWW"), "12");
    EXPECT_EQ(text("txtRankPtsWW"), "340 pts");
    EXPECT_EQ(text("txtRankLocal"), "3");
    EXPECT_EQ(text("txtRankPtsLocal"), "90.5 pts");
    // The boards follow the difficulty chosen in the menu, and the choice is written to the record
    // for the next start.
    EXPECT_EQ(clsOptions::leaderboardDifficulty, 2);
    EXPECT_EQ(record("currentDifficulty"), 2);
}

// The record of a difficulty the player has already left answers after the newer one: dropped.
TEST_F(MainMenuTest, AnOlderDifficultysRecordArrivingLateIsDropped) {
    setRecord("currentLevel/1", 4);
    setRecord("nToken/1", 11);
    setRecord("currentLevel/2", 7);
    setRecord("nToken/2", 77);
    auto& held = holdReads();
    openLoaded();
    // Only now, after the first load: holding the record earlier would keep openLoaded from ever
    // finishing.
    held.hold("Player");
    menu().SettaDifficulty(1);
    menu().SettaDifficulty(2);
    // One read for each call. Difficulty 1 is at index 0 and difficulty 2 at index 1, which the
    // releases below rely on.
    ASSERT_EQ(held.held().size(), 2u);
    ASSERT_TRUE(held.release("Player", 1));  // difficulty 2 answers first
    ASSERT_TRUE(runUntil([&] { return loaded(); }));
    ASSERT_EQ(clsOptions::level, 7);
    ASSERT_TRUE(held.release("Player"));  // then difficulty 1
    // Time enough for the late answer to be used if it were not dropped. Applied, it would bring
    // back level 4 and 11 tokens.
    seconds(0.2f);
    EXPECT_EQ(clsOptions::level, 7);
    EXPECT_EQ(text("txtToken"), "77");
    EXPECT_EQ(clsOptions::difficulty, 2);
}

// The loading panel stays up until each request of the load has finished, in any state, and goes
// away with the last one.
TEST_F(MainMenuTest, TheLoadingPanelWaitsForEveryRequestOfTheLoad) {
    const std::string ww = std::string("ChampPosition/3/WW/") + kUid, it = std::string("ChampPosition/3/IT/") + kUid;
    // Each of the three requests comes last once and second once. So each is the one that closes
    // the panel in some round, and each is the one that fails in another.
    const char* orders[][3] = {{"ww", "record", "it"}, {"record", "it", "ww"}, {"it", "ww", "record"}};
    for (const auto& order : orders) {
        SCOPED_TRACE(std::string(order[0]) + " " + order[1] + " " + order[2]);
        for (bool failSecond : {false, true}) {
            SCOPED_TRACE(failSecond ? "the second fails" : "all answer");
            // The game goes before the held reads and the services, as it may still be using them.
            // The state is cleared last, before the new sign-in.
            game.reset();
            heldReads.reset();
            gameServices.reset();
            clsOptions::resetForTesting();
            signIn();
            auto& held = holdReads();
            for (const auto& p : {ww, it, std::string("Player")}) held.hold(p);
            open();
            // All three requests must be on their way before the first answer. Otherwise the panel
            // could stay up only because a request had not been sent yet.
            ASSERT_TRUE(runUntil([&] { return held.held().size() == 3; }));
            auto path = [&](const char* name) {
                return std::string(name) == "ww" ? ww : std::string(name) == "it" ? it : std::string("Player");
            };
            for (int k = 0; k < 3; ++k) {
                // The pause gives a panel that would close too early the time to do so before it
                // is checked.
                seconds(0.1f);
                EXPECT_TRUE(menu().bLoader) << "before answer " << k;
                EXPECT_TRUE(find("pnlLoading")->activeSelf()) << "before answer " << k;
                // Only the second answer can fail. The load still has to wait for the third one
                // and then end as usual.
                ASSERT_TRUE(k == 1 && failSecond ? held.fail(path(order[k])) : held.release(path(order[k])));
            }
            seconds(0.1f);
            EXPECT_FALSE(menu().bLoader);
            EXPECT_FALSE(find("pnlLoading")->activeSelf());
        }
    }
}

TEST_F(MainMenuTest, TheDropdownLoadsTheChosenDifficulty) {
    setRecord("nToken/5", 5);
    openLoaded();
    // Entry 4 is difficulty 5. Setting the value goes the same way as a choice by the player and
    // starts the load at once.
    find("ddDifficulty")->getComponent<engine::ui::Dropdown>()->setValue(4);
    EXPECT_TRUE(menu().bLoader);
    ASSERT_TRUE(runUntil([&] { return loaded(); }));
    EXPECT_EQ(clsOptions::difficulty, 5);
    EXPECT_EQ(text("txtToken"), "5");
}

TEST_F(MainMenuTest, ARecordWithABadValueStopsItsLoadAndEndsTheLoadingPanel) {
    // The record is read value by value. The level comes before this one and is kept; the tokens
    // come after it and are not reached. The error is logged, and openLoaded shows that the panel
    // still closes.
    setRecord("UnlockedCars/3/blue/nMaxTurbo", "lots");
    testsupport::LogCapture log;
    openLoaded();
    EXPECT_TRUE(log.contains("ERRORE CARICAMENTO LIVELLO E STAGE"));
    EXPECT_EQ(clsOptions::level, 1) << "values before the bad one stay";
    EXPECT_EQ(text("txtToken"), "") << "values after it are not loaded";
}

TEST_F(MainMenuTest, ACarOutsideTheCarTableIsRefused) {
    setRecord("carSelected/3", "../../etc/passwd");
    testsupport::LogCapture log;
    openLoaded();
    EXPECT_TRUE(log.contains("not a car of the car table"));
    // The stored name has to be one from the car table. For any other, no car is selected, and the
    // load still comes to its end.
    EXPECT_FALSE(clsOptions::carNameSelected);
}

// ---------------------------------------------------------------- play and replay

TEST_F(MainMenuTest, PlayRefusalTable) {
    struct Case {
        int level, maxLocal, available, health, gasoline, tokens;
        PlayRefusal play, replay;
    };
    // The rows show the order of the checks for play: the level first, then health and gasoline,
    // then the tokens. Play needs 1 token and replay 5, so a single token is enough for the one
    // and not for the other. Replay does not look at the level, because it uses stages already
    // played. A negative count is treated like none.
    const Case cases[] = {
        {1, 10, 10, 100, 100, 1, PlayRefusal::None, PlayRefusal::ZeroToken},
        {1, 10, 10, 100, 100, 5, PlayRefusal::None, PlayRefusal::None},
        {1, 10, 10, 100, 100, 0, PlayRefusal::ZeroToken, PlayRefusal::ZeroToken},
        {1, 10, 10, 0, 100, 50, PlayRefusal::NoHealthOrGas, PlayRefusal::NoHealthOrGas},
        {1, 10, 10, 100, 0, 50, PlayRefusal::NoHealthOrGas, PlayRefusal::NoHealthOrGas},
        {6, 5, 6, 100, 100, 50, PlayRefusal::DownloadNewLevels, PlayRefusal::None},
        {6, 5, 5, 100, 100, 50, PlayRefusal::ComingSoon, PlayRefusal::None},
        {6, 5, 6, 0, 0, 0, PlayRefusal::DownloadNewLevels, PlayRefusal::NoHealthOrGas},  // level first
        {1, 10, 10, 100, 100, -3, PlayRefusal::ZeroToken, PlayRefusal::ZeroToken},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StartRoad::playRefusal(c.level, c.maxLocal, c.available, c.health, c.gasoline, c.tokens), c.play)
            << c.level << " " << c.health << " " << c.gasoline << " " << c.tokens;
        EXPECT_EQ(StartRoad::replayRefusal(c.health, c.gasoline, c.tokens), c.replay) << c.health << " " << c.tokens;
    }
}

TEST_F(MainMenuTest, PlayAnnouncesOneCoinOncePerPressAndTheCoinOpensThePresentation) {
    openLoaded();
    button("btnPlay").click();
    button("btnPlay").click();  // a second press while the version is read
    button("btnReplay").click();  // and the other button
    // Either sign will do, because the announcement does not last: tokenType is empty again once
    // the presentation is open.
    ASSERT_TRUE(runUntil([&] { return clsOptions::tokenType == "PayToPlay" || game->engine().activeScene() != "MainMenu"; }));
    EXPECT_FALSE(button("btnPlay").interactable);
    EXPECT_FALSE(button("btnReplay").interactable);
    ASSERT_TRUE(runUntil([&] { return game->engine().activeScene() == "Presentation"; }));
    EXPECT_EQ(clsOptions::nToken, 50) << "the presentation charges, not the menu";
    EXPECT_EQ(clsOptions::tokenType, "");
    // Replay was pressed as well but too late, so the run must not be marked as a replay.
    EXPECT_FALSE(clsOptions::replayCase);
    if (const char* shot = std::getenv("KLOV_PRESENTATION_SHOT")) {
        drain();
        game->load("Presentation");
        seconds(0.2f);
        screenshot(shot);
    }
}

// While the version is read, neither button does anything: one read, no replay payment.
TEST_F(MainMenuTest, PlayAndReplayAreBlockedWhileTheVersionIsRead) {
    auto& held = holdReads();
    openLoaded();
    // The hold comes after the load, so that it catches the read made by the play button.
    held.hold("CurrentVersion");
    button("btnPlay").click();
    seconds(0.3f);
    // The count is 1 after the first press and must still be 1 after the others. A second held
    // read would mean that a blocked button had started its work again.
    ASSERT_EQ(held.held().size(), 1u);
    EXPECT_FALSE(button("btnPlay").interactable);
    EXPECT_FALSE(button("btnReplay").interactable);
    button("btnPlay").click();
    button("btnReplay").click();
    seconds(0.3f);
    EXPECT_EQ(held.held().size(), 1u) << "a second press read the version again";
    EXPECT_EQ(clsOptions::tokenType, "") << "the replay button announced a payment";
    EXPECT_EQ(clsOptions::tokenWin, 0);
    EXPECT_EQ(game->engine().activeScene(), "MainMenu");
    ASSERT_TRUE(held.release("CurrentVersion"));
    ASSERT_TRUE(runUntil([&] { return game->engine().activeScene() == "Presentation"; }));
    EXPECT_TRUE(held.held().empty());
}

TEST_F(MainMenuTest, TheVersionRuleOfPlay) {
    struct Case {
        nlohmann::json stored;
        const char* scene;  // where play leads
        bool pays;
    };
    const std::string app = engine::Application::version();  // "1.0.0"
    // The stored version is compared with that of the running program. An equal or older one lets
    // the player pay and play, a higher one leads to the login screen, and a missing or malformed
    // one does nothing. In the row with 0.9 the scene is still the menu only because the coin is
    // flying when it is checked.
    const Case cases[] = {
        {app, "Presentation", true},
        {"1.0.10", "Login", false},
        {"0.9", "MainMenu", true},
        {"2", "MainMenu", false},   // not a version: nothing happens
        {nullptr, "MainMenu", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        store.set("CurrentVersion", c.stored);
        game.reset();
        clsOptions::resetForTesting();
        signIn();
        openLoaded();
        button("btnPlay").click();
        seconds(0.4f);
        drain();
        seconds(0.1f);
        // The payment counts as made if it is announced or has already led on, since the coin may
        // arrive before this line is reached.
        EXPECT_EQ(clsOptions::tokenType == "PayToPlay" || game->engine().activeScene() == "Presentation", c.pays);
        if (std::string(c.scene) != "MainMenu") {
            ASSERT_TRUE(runUntil([&] { return game->engine().activeScene() == c.scene; }));
        } else {
            EXPECT_EQ(game->engine().activeScene(), "MainMenu");
            EXPECT_EQ(button("btnPlay").interactable, !c.pays) << "a press that did nothing leaves play usable";
        }
    }
}

TEST_F(MainMenuTest, RefusedPlayShowsItsPanelAndChangesNothing) {
    setRecord("nToken/3", 0);
    openLoaded();
    button("btnPlay").click();
    // Play reads the version first and refuses only after that, so the panel has to be waited for.
    ASSERT_TRUE(runUntil([&] { return find("pnlZeroToken")->activeSelf(); }));
    EXPECT_EQ(clsOptions::tokenWin, 0);
    EXPECT_TRUE(button("btnPlay").interactable);
    menu().closeZeroToken();
    EXPECT_FALSE(find("pnlZeroToken")->activeSelf());

    setRecord("UnlockedCars/3/blue/Health", 0);
    // The menu takes the health from the record when it loads, so the changed record has no effect
    // until the scene is loaded again.
    game->load("MainMenu");
    ASSERT_TRUE(runUntil([&] { return loaded(); }));
    button("btnReplay").click();
    // Replay decides within the click, without reading the version. The tokens are still 0 here,
    // and the panel for health and gasoline comes up because that check is made first.
    EXPECT_TRUE(find("pnlNoHealthOrGas")->activeSelf());
    seconds(3.2f);
    EXPECT_FALSE(find("pnlNoHealthOrGas")->activeSelf()) << "closes by itself after 3 s";
}

TEST_F(MainMenuTest, ANewPlayersReplayOpensThePickerWithoutCoins) {
    // Level 1, stage 1: nothing finished at this difficulty, so nothing to pay for.
    openLoaded();
    ASSERT_EQ(clsStages::idStage, 1);
    button("btnReplay").click();
    EXPECT_EQ(clsOptions::tokenWin, 0);
    EXPECT_EQ(clsOptions::tokenType, "");
    auto* ads = game->world().findObjectOfType<AdsController>(true);
    ASSERT_TRUE(ads);
    // The most coins seen flying at one time, looked at in each round of the wait. At the end
    // alone they would be gone in any case.
    int most = 0;
    ASSERT_TRUE(runUntil([&] {
        // This has to come first: once the scene has changed, the controller behind ads belongs to
        // a menu that is gone and may not be touched.
        if (game->engine().activeScene() != "MainMenu") return true;
        most = std::max(most, ads->flyingCount("Token"));
        return false;
    }));
    EXPECT_EQ(game->engine().activeScene(), "Replay");
    EXPECT_EQ(most, 0);
    EXPECT_EQ(clsOptions::nToken, 50);
}

TEST_F(MainMenuTest, ReplayFliesFiveCoinsAndOpensThePickerAtTheFifth) {
    setRecord("currentStage/3", 2);  // one stage finished: there is something to replay
    openLoaded();
    button("btnReplay").click();
    button("btnReplay").click();
    button("btnPlay").click();
    EXPECT_EQ(clsOptions::tokenType, "PayToReplay");
    // Still 5 after two presses, so the second one has not added another payment.
    EXPECT_EQ(clsOptions::tokenWin, 5);
    EXPECT_FALSE(button("btnPlay").interactable);
    auto* ads = game->world().findObjectOfType<AdsController>(true);
    ASSERT_TRUE(ads);
    int most = 0;
    // Starts at -1 so that a change of scene before the first look could not pass for a number of
    // arrived coins.
    int arrivedBefore = -1;  // replay coins arrived as of the last frame on the menu
    ASSERT_TRUE(runUntil([&] {
        if (game->engine().activeScene() != "MainMenu") return true;
        most = std::max(most, ads->flyingCount("Token"));
        arrivedBefore = ads->contaMoneteReplay;
        return false;
    }));
    EXPECT_EQ(game->engine().activeScene(), "Replay");
    EXPECT_EQ(most, 5);
    // The last look at the menu sees four arrivals. The fifth opens the picker in its own frame,
    // so no look at the menu can see it.
    EXPECT_EQ(arrivedBefore, 4) << "the picker opens at the fifth arrival, not before";
    // The menu only shows and announces the payment; the tokens are not yet taken when the picker
    // opens.
    EXPECT_EQ(clsOptions::nToken, 50);
}

TEST_F(MainMenuTest, SignOutRemovesTheMusicAndGoesToLogin) {
    openLoaded();
    // Checked first, so that the missing music at the end is the result of the sign-out and not of
    // music that never played.
    ASSERT_TRUE(MusicKeeper::music());
    find("btnLogout")->getComponent<engine::ui::Button>()->click();
    EXPECT_TRUE(find("pnlConfirmSignOut")->activeSelf());
    find("btnConfirmSignOut")->getComponent<engine::ui::Button>()->click();
    game->frames(2);
    EXPECT_EQ(game->engine().activeScene(), "Login");
    // Tells the login screen that the player came here by signing out.
    EXPECT_TRUE(clsOptions::fromLogout);
    EXPECT_FALSE(MusicKeeper::music());
}

TEST_F(MainMenuTest, SignOutWarnsWhatAnAnonymousPlayerLosesAndLeavesGoogleToo) {
    for (const char* language : {"ENG", "DEU"}) {
        SCOPED_TRACE(language);
        clsOptions::language = language;
        openLoaded();
        button("btnLogout").click();
        ASSERT_TRUE(find("pnlConfirmSignOut")->activeSelf());
        EXPECT_EQ(text("txtwarningLogoutAnonymous"), Multilanguage::warningLogoutAnonymous());
        // Cancelling only closes the panel. The player stays signed in, and the second language
        // starts from the same state.
        button("btnCancelSignOut").click();
        EXPECT_FALSE(find("pnlConfirmSignOut")->activeSelf());
    }
    // Signed in to Google, as the login screen leaves it.
    auto& google = *store.services()->googleSignIn;
    // The configuration with the client id must be set before signIn, and the dialog needs its
    // answer ready before it is opened.
    services::GoogleSignInConfiguration configuration;
    configuration.webClientId = google.webClientId();
    google.setConfiguration(configuration);
    store.providerDialog().answerNextWith(services::ProviderAccount{"mario@example.com", "Mario"});
    auto signIn = google.signIn();
    // The sign-in runs on while the game does, so frames have to pass before its result can be
    // read.
    ASSERT_TRUE(runUntil([&] { return signIn.isCompleted(); }));
    ASSERT_TRUE(google.isSignedIn());
    button("btnLogout").click();
    button("btnConfirmSignOut").click();
    game->frames(2);
    EXPECT_EQ(game->engine().activeScene(), "Login");
    EXPECT_FALSE(google.isSignedIn());
}

TEST_F(MainMenuTest, WithoutNetworkTheNoticeShowsAndLoginFollows) {
    openLoaded();
    // Downloads still open would otherwise meet the lost connection and mix their own failures
    // into the test.
    store.finishDownloads();  // the downloads of the opening went out while online
    store.services()->reachability->setOffline(true);
    game->frames(2);
    EXPECT_TRUE(find("noConnection")->activeSelf());
    // The notice stays for about 5 s before the login screen follows; the wait goes a little
    // beyond that.
    seconds(5.2f);
    EXPECT_EQ(game->engine().activeScene(), "Login");
}

TEST_F(MainMenuTest, ALostConnectionIsLoggedAsTheNoticeComesUp) {
    openLoaded();
    store.finishDownloads();
    // Starts after the load, so that only messages from the lost connection are counted.
    testsupport::LogCapture log;
    store.services()->reachability->setOffline(true);
    game->frames(5);
    // Five frames pass without a network and the message is there once, so it is tied to the
    // moment the notice appears and not repeated in every frame.
    EXPECT_EQ(log.count("Error. Check internet connection!"), 1);
}

TEST_F(MainMenuTest, AnInviteOpensTheFriendsButton) {
    int opened = 0;
    openLoaded();
    // A listener added beside the button's own ones, to count how often the menu presses it.
    button("btnOpenFriends").onClick.addListener([&] { ++opened; });
    clsOptions::openFriendPanel = true;
    game->frames(1);
    EXPECT_EQ(opened, 1);
    // The menu clears the flag as it uses it. Left set, it would press the button again in the
    // next frame.
    EXPECT_FALSE(clsOptions::openFriendPanel);
}

}  // namespace

namespace {

// Leaving the menu before its requests have answered: the answers find no menu and touch nothing.
TEST_F(MainMenuTest, AnswersAfterTheMenuIsLeftAreDropped) {
    testsupport::LogCapture log;
    open();
    // One frame is enough to send the requests but leaves them without an answer.
    game->frames(1);
    find("ddDifficulty");  // the menu exists
    game->load("Presentation");
    // A level that no record here holds. A late answer would replace it with the stored level, so
    // an unchanged 99 shows that none was applied.
    clsOptions::level = 99;
    drain();
    game->frames(3);
    EXPECT_EQ(game->engine().activeScene(), "Presentation");
    EXPECT_EQ(clsOptions::level, 99) << "the record's answer was applied after the menu was gone";
    // The dropped answers must also be silent: an error in the log would mean that one of them had
    // still tried to reach the old menu.
    EXPECT_TRUE(log.errors().empty());
}

}  // namespace
