// The race's turbo button and refill packs: charges and capacity during and after the race, each
// pack against the stored and the current values, the record, and the buttons' states.
#include <gtest/gtest.h>

#include <map>

#include "menus/AdsController.hpp"
#include "race/EventHandlerRace.hpp"
#include "race/race_fixture.hpp"

using racetest::kUid;

namespace {

// Looks the race's objects up by name at each use and keeps no pointers to them, so a table test
// can call startRace() once per case.
class PackTest : public racetest::RaceFixture {
protected:
    EventHandlerRace& handler() { return *find("EventHandler")->getComponent<EventHandlerRace>(); }
    engine::ui::Button& button(const char* name) { return *find(name)->getComponent<engine::ui::Button>(); }
    // Gives the stored value as JSON text, so its type shows too: a count kept as text reads "1"
    // with its quotes, a number reads 2 without.
    std::string player(const std::string& path) { return store.get(std::string("Player/") + kUid + "/" + path).dump(); }
    void openRefill() { find("pnlRefill")->setActive(true); }
    // Physics steps until the refill icons have arrived.
    void iconsArrive() {
        auto* ads = engine->world().findObjectOfType<AdsController>();
        // 400 steps of 0.02 s give the icons 8 seconds. A step runs before the first check,
        // because a press may so far have left just a flag or a pending call.
        for (int i = 0; i < 400; ++i) {
            run(1);
            // Zero icons in flight is not enough, as that can also hold before they take off: the
            // controller's pending calls and the three reward flags must be clear too.
            if (ads->flyingCount("RewardsWrench") + ads->flyingCount("RewardsTank") + ads->flyingCount("RewardTurboPack") == 0 &&
                !ads->isInvoking() && !clsOptions::wrenchsReward && !clsOptions::tanksReward && !clsOptions::turboRewardPacks)
                return;
        }
        ADD_FAILURE() << "the icons never arrived";
    }
};

TEST_F(PackTest, ATurboSpendsOneChargeForFiveSeconds) {
    clsOptions::nTurbo = 2;
    startRace();
    runCountdown();
    const float engineBefore = clsOptions::percentageEngine;
    ASSERT_TRUE(button("TrasparentBtnTurbo").click());
    button("TrasparentBtnTurbo").click();  // a second press while the first runs
    EXPECT_EQ(clsOptions::nTurbo, 1);
    EXPECT_EQ(text(road().txtNBoost), "1");
    // The boost is a temporary 0.1; the value noted before the press must come back once the five
    // seconds are over.
    EXPECT_NEAR(clsOptions::percentageEngine, engineBefore + 0.1f, 1e-5);
    EXPECT_TRUE(engine->world().findWithTag("FireTurbo"));
    EXPECT_EQ(button("btnTurbo").colors.normal, engine::Color::rgb(255, 0, 0));
    store.settle();
    EXPECT_EQ(player("UnlockedCars/1/blue/nTurbo"), "\"1\"");
    runSeconds(5.1f);
    EXPECT_NEAR(clsOptions::percentageEngine, engineBefore, 1e-5);
    EXPECT_FALSE(engine->world().findWithTag("FireTurbo"));
    EXPECT_EQ(button("btnTurbo").colors.normal, engine::Color::rgb(58, 193, 0));
    EXPECT_TRUE(button("TrasparentBtnTurbo").interactable) << "one charge left";

    // The last charge: afterwards the turbo buttons go off.
    ASSERT_TRUE(button("TrasparentBtnTurbo").click());
    runSeconds(5.1f);
    EXPECT_EQ(clsOptions::nTurbo, 0);
    EXPECT_FALSE(button("TrasparentBtnTurbo").interactable);
    EXPECT_FALSE(button("btnTurbo").interactable);
    // Called directly, since the disabled button no longer passes a press on: this checks the
    // method's own guard against going below zero.
    handler().Turbo();
    EXPECT_EQ(clsOptions::nTurbo, 0) << "no charge: nothing";
}

TEST_F(PackTest, NoTurboOnceTheRaceHasEnded) {
    clsOptions::nTurbo = 2;
    startRace();
    runCountdown();
    road().bRaceEnded = true;
    // Two charges are left, so a lack of charges cannot explain the refusal; it has to come from
    // bRaceEnded.
    handler().Turbo();
    EXPECT_EQ(clsOptions::nTurbo, 2);
    EXPECT_FALSE(engine->world().findWithTag("FireTurbo"));
}

// Wrench and gasoline packs: the record at once, the value when the icon arrives, what a paid
// restart writes back raised by 10 (never above 100).
TEST_F(PackTest, WrenchAndGasolinePacksAgainstStoredAndCurrentValues) {
    // current is the live value at the press, stored the one a paid restart uses; the two rise
    // separately. recordAfter is -1 in the rows where no pack is used, and is not compared there.
    struct Case {
        const char* button;
        int packs, current, stored;
        bool used;
        int recordAfter, currentAfter, storedAfter;
        bool buttonAfter;  // interactable once the icon has arrived
    };
    // The record follows the current value, not the stored one: at 40 with 95 stored, record and
    // current value become 50, while stored goes from 95 to 100 instead of 105.
    const Case cases[] = {
        {"btnAddWrench", 3, 90, 80, true, 100, 100, 90, false},  // full: stays off
        {"btnAddWrench", 3, 40, 95, true, 50, 50, 100, true},
        {"btnAddWrench", 1, 40, 50, true, 50, 50, 60, false},    // the last pack
        {"btnAddWrench", 0, 40, 50, false, -1, 40, 50, true},  // no pack: the press changes nothing
        {"btnAddWrench", 2, 100, 100, false, -1, 100, 100, false},
        {"btnAddGasoline", 3, 60, 60, true, 70, 70, 70, true},
        {"btnAddGasoline", 3, 100, 100, false, -1, 100, 100, false},
    };
    for (const auto& c : cases) {
        const bool wrench = std::string(c.button) == "btnAddWrench";
        SCOPED_TRACE(std::string(c.button) + " packs " + std::to_string(c.packs) + " at " + std::to_string(c.current));
        store.set(std::string("Player/") + kUid, racetest::playerRecord(wrench ? c.current : 100, wrench ? 100 : c.current));
        startRace();
        runCountdown();
        (wrench ? clsOptions::myWrenchPacks : clsOptions::myGasolinePacks) = c.packs;
        int& current = wrench ? clsOptions::percentageHealthCar : clsOptions::percentageGasoline;
        int& stored = wrench ? clsOptions::storedHealthCar : clsOptions::storedGasoline;
        // Set after the countdown, so nothing done while the race starts can replace the numbers
        // of the case.
        current = c.current;
        stored = c.stored;
        openRefill();
        // Switched on by hand so that the press also gets through in the rows without a pack or at
        // 100; there the refusal has to come from the handler.
        button(c.button).interactable = true;
        button(c.button).click();
        store.settle();
        const std::string child = wrench ? "Health" : "Gasoline";
        if (c.used) {
            EXPECT_EQ(player("UnlockedCars/1/blue/" + child), std::to_string(c.recordAfter)) << "the record at once";
            // Has to be read before iconsArrive(): at 40 the record already says 50 while the game
            // still runs on 40.
            EXPECT_EQ(current, c.current) << "the value waits for the icon";
            EXPECT_EQ(player(std::string("myPacks/1/") + (wrench ? "wrench" : "gasoline")), "\"" + std::to_string(c.packs - 1) + "\"");
            EXPECT_FALSE(button(c.button).interactable) << "off until the icon has arrived";
        }
        // Checked before the wait for the icon, so the restart value must rise with the press,
        // like the record, and must stay put when no pack was used.
        EXPECT_EQ(stored, c.storedAfter);
        iconsArrive();
        EXPECT_EQ(current, c.currentAfter);
        // The button was on before the press, so false means it was turned off: the value is at
        // 100 or the last pack is gone. A press without a pack leaves it on.
        EXPECT_EQ(button(c.button).interactable, c.buttonAfter);
        EXPECT_EQ(wrench ? clsOptions::myWrenchPacks : clsOptions::myGasolinePacks, c.used ? c.packs - 1 : c.packs);
    }
}

TEST_F(PackTest, ATurboPackAddsOneChargeAtOnceUpToTheCapacity) {
    clsOptions::nTurbo = 1;
    store.set(std::string("Player/") + kUid, racetest::playerRecord(100, 100, "1"));
    startRace();
    runCountdown();
    // Capacity 3 with 1 charge leaves room for two packs: charges go 1, 2, 3 and packs 4, 3, 2,
    // and a third attempt must change neither.
    clsOptions::nMaxTurbo = 3;
    clsOptions::myTurboPacks = 4;
    clsOptions::storedTurbo = 1;
    openRefill();
    button("btnAddTurbo").interactable = true;
    ASSERT_TRUE(button("btnAddTurbo").click());
    // Unlike health and fuel, the charge counts before the icon arrives, so it is checked ahead of
    // iconsArrive().
    EXPECT_EQ(clsOptions::nTurbo, 2);
    EXPECT_EQ(clsOptions::storedTurbo, 2);
    EXPECT_EQ(clsOptions::myTurboPacks, 3);
    store.settle();
    EXPECT_EQ(player("UnlockedCars/1/blue/nTurbo"), "2");
    EXPECT_EQ(player("myPacks/1/turbo"), "\"3\"");
    iconsArrive();
    EXPECT_TRUE(button("btnAddTurbo").interactable) << "room for one more";
    EXPECT_EQ(text(road().txtNBoost), "2");
    ASSERT_TRUE(button("btnAddTurbo").click());
    EXPECT_EQ(clsOptions::nTurbo, 3);
    EXPECT_FALSE(button("btnAddTurbo").interactable) << "off as soon as the capacity is reached";
    iconsArrive();
    EXPECT_FALSE(button("btnAddTurbo").interactable);
    // Goes past the disabled button to the capacity check itself; two packs are left, so a lack of
    // packs cannot explain the refusal.
    handler().AddRefillTurbo();
    EXPECT_EQ(clsOptions::nTurbo, 3);
    EXPECT_EQ(clsOptions::myTurboPacks, 2);
    EXPECT_EQ(clsOptions::storedTurbo, 3);
}

// Every value below a node, by its path ("a/b/c").
void flatten(const nlohmann::json& node, const std::string& path, std::map<std::string, nlohmann::json>& out) {
    // Anything but an object counts as a value, arrays and null included; an empty object adds
    // nothing to the map.
    if (!node.is_object()) {
        out[path] = node;
        return;
    }
    // A "wrench" inside "1" inside "myPacks" comes out as myPacks/1/wrench; the root's empty path
    // adds no leading slash.
    for (const auto& [key, child] : node.items()) flatten(child, path.empty() ? key : path + "/" + key, out);
}

// What one tap of each race button writes to the player's record and shows, with and without a
// charge or a pack to spend: the only writes are the ones listed (as stored: counts of packs as
// text, levels as numbers).
TEST_F(PackTest, WhatEachTapWritesAndShows) {
    using nlohmann::json;
    struct Case {
        const char* what;
        const char* button;
        int packs;  // of the button's kind (charges for the turbo)
        int level;  // health or fuel for a wrench or gasoline pack, charges for a turbo pack
        std::map<std::string, json> writes;
        const char* shownBy;
        const char* shown;  // nullptr: the tap leaves it as it was
    };
    const Case cases[] = {
        {"turbo", "TrasparentBtnTurbo", 2, 0, {{"UnlockedCars/1/blue/nTurbo", "1"}}, "txtNBoost", "1"},
        {"turbo, no charge", "TrasparentBtnTurbo", 0, 0, {}, "txtNBoost", nullptr},
        {"wrench", "btnAddWrench", 3, 40, {{"UnlockedCars/1/blue/Health", 50}, {"myPacks/1/wrench", "2"}}, "txtMyWrenchPacks", "2"},
        {"wrench, no pack", "btnAddWrench", 0, 40, {}, "txtMyWrenchPacks", nullptr},
        {"gasoline, up to full", "btnAddGasoline", 1, 95, {{"UnlockedCars/1/blue/Gasoline", 100}, {"myPacks/1/gasoline", "0"}},
         "txtMyGasolinePacks", "0"},
        {"gasoline, no pack", "btnAddGasoline", 0, 60, {}, "txtMyGasolinePacks", nullptr},
        {"turbo pack", "btnAddTurbo", 2, 1, {{"myPacks/1/turbo", "1"}, {"UnlockedCars/1/blue/nTurbo", 2}}, "txtMyTurboPacks", "1"},
        {"turbo pack, no pack", "btnAddTurbo", 0, 1, {}, "txtMyTurboPacks", nullptr},
        {"turbo pack, at capacity", "btnAddTurbo", 2, 3, {}, "txtMyTurboPacks", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string which = c.button;
        racetest::fillGameState();
        clsOptions::nMaxTurbo = 3;
        clsOptions::myWrenchPacks = which == "btnAddWrench" ? c.packs : 5;
        clsOptions::myGasolinePacks = which == "btnAddGasoline" ? c.packs : 5;
        clsOptions::myTurboPacks = which == "btnAddTurbo" ? c.packs : 5;
        clsOptions::nTurbo = which == "TrasparentBtnTurbo" ? c.packs : which == "btnAddTurbo" ? c.level : 2;
        const std::string turbos = std::to_string(clsOptions::nTurbo);
        store.set(std::string("Player/") + kUid, racetest::playerRecord(which == "btnAddWrench" ? c.level : 100,
                                                                      which == "btnAddGasoline" ? c.level : 100,
                                                                      turbos.c_str()));
        startRace();
        runCountdown();
        openRefill();
        // Lets writes left from the start of the race land first, so they are not counted as the
        // tap's.
        store.settle();
        std::map<std::string, json> before, after;
        flatten(store.get(std::string("Player/") + kUid), "", before);
        auto& shown = find(c.shownBy)->getComponent<engine::ui::Text>()->text;
        const std::string shownBefore = shown;
        button(c.button).interactable = true;
        button(c.button).click();
        store.settle();
        flatten(store.get(std::string("Player/") + kUid), "", after);
        std::map<std::string, json> written;
        // Keeps paths that are new or changed; writing the same value again leaves no trace here.
        for (const auto& [path, value] : after)
            if (!before.count(path) || before[path] != value) written[path] = value;
        // A path that vanished is entered as null, which no row expects, so a deletion fails the
        // case.
        for (const auto& [path, value] : before)
            if (!after.count(path)) written[path] = nullptr;
        // Compared as JSON text, so "2" and 2 differ; both maps are sorted by path, so the order
        // of the writes does not matter.
        EXPECT_EQ(json(written).dump(), json(c.writes).dump());
        EXPECT_EQ(shown, c.shown ? c.shown : shownBefore);
    }
}

}  // namespace
