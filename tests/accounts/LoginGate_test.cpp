// The login screen's start-up and the entry gate: the remote switches, the player record into the
// game state, the remembered player and the notices.
#include <gtest/gtest.h>

#include "accounts/login_fixture.hpp"
#include "foundation/Multilanguage.hpp"
#include "support/Files.hpp"

using nlohmann::json;
using Gate = LoginController::VersionGate;
using Maint = LoginController::MaintenanceGate;
using logintest::LoginScreen;
using testsupport::TempStore;

// Checks the way from a start of the game to the main menu at two levels. The first tests hand
// plain JSON values to LoginController's static functions and look at the verdict or the record
// read. The LoginScreen tests run the scene headless over a temporary store: a sign-up leaves a
// record and a session there, and restart() reopens the services over the same folder and resets
// clsOptions. What clsOptions holds after a restart was therefore set again by that start-up, and
// a test that needs the earlier user id must copy it first.
TEST(EntryGateSwitches, CurrentVersionAgainstTheApplication) {
    struct Case {
        // JSON, not text, because the switch can be stored in other forms: the number 1.5 is read
        // as version 1.5 and is newer than "1.4".
        json stored;
        const char* app;
        // NewVersion when the stored version is higher, Open when it is equal or lower, Stop when
        // either side cannot be read. Parts compare as numbers, so "1.10" is above "1.9", and
        // missing parts count as zero, so "1.0" equals "1.0.0". One part or five parts are not a
        // version.
        Gate expected;
    } cases[] = {
        {"1.0.0", "1.0.0", Gate::Open},      {"1.0", "1.0.0", Gate::Open},       {"0.9", "1.0.0", Gate::Open},
        {"1.0.1", "1.0.0", Gate::NewVersion}, {"1.10", "1.9", Gate::NewVersion}, {"1.9", "1.10", Gate::Open},
        {"2", "1.0.0", Gate::Stop},          {"1.0.0.0.1", "1.0.0", Gate::Stop}, {"1.x", "1.0.0", Gate::Stop},
        {"", "1.0.0", Gate::Stop},           {nullptr, "1.0.0", Gate::Stop},     {json::object(), "1.0", Gate::Stop},
        {"1.2", "bad", Gate::Stop},          {1.5, "1.4", Gate::NewVersion},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoginController::versionGate(c.stored, c.app), c.expected) << c.stored.dump() << " vs " << c.app;
}

// Only the text "0" and the number 0 open the gate here. "00" and " 0" close it although they
// amount to zero, and so does an empty text; a null or an object gives Stop, which is neither open
// nor maintenance.
TEST(EntryGateSwitches, UnderMaintenance) {
    struct Case {
        json stored;
        Maint expected;
    } cases[] = {
        {"0", Maint::Open}, {0, Maint::Open},        {"00", Maint::Closed}, {" 0", Maint::Closed},
        {"15", Maint::Closed}, {"", Maint::Closed},  {nullptr, Maint::Stop}, {json::object(), Maint::Stop},
    };
    for (const auto& c : cases) EXPECT_EQ(LoginController::maintenanceGate(c.stored), c.expected) << c.stored.dump();
    EXPECT_EQ(LoginController::maintenanceText("15"), "PLEASE\n COME BACK IN: \n15 MINUTES");
}

namespace {

// Built by the same function that lays out a sign-up's record, so these tests follow any change of
// layout. The difficulty is 3, which is why the tests below edit the "3" entry of the
// per-difficulty keys.
json fullRecord() {
    return LoginController::newPlayerTree({"blue", "MARIO", "IT", 1, 1, 3}, "ITA",
                                          foundation::utcTime(2026, 12, 27, 10, 0));
}

// Works on its own copy, so calls can be nested to drop several keys. The parent of the pointer
// has to exist: operator[] would create it as null, and erasing a key from null throws.
json without(json record, const std::string& pointer) {
    auto p = json::json_pointer(pointer);
    // "/nToken/3" splits into the parent "/nToken" and the key "3"; for "/pilota" the parent is
    // the whole record. The key itself goes, it is not set to null.
    record[p.parent_pointer()].erase(p.back());
    return record;
}

}  // namespace

TEST(EntryGateRecord, ValuesOfAFreshRecord) {
    json r = fullRecord();
    r["nToken"]["3"] = "49";  // spent once: now a text
    // One count as text and one as number, both accepted. No turbo entry is given, so that count
    // must come out as 0.
    r["myPacks"]["3"] = {{"wrench", "2"}, {"gasoline", 3}};
    // The switches are read as numbers: 7 counts as on, 0 as off.
    r["AudioSettings"]["MusicOn"] = 7;
    r["AudioSettings"]["FXOn"] = 0;
    r["UnlockedCars"]["3"]["blue"]["EngineFactor"] = 1.25;
    r["UnlockedCars"]["3"]["blue"]["nTurbo"] = 2;  // each value from its own key
    r["UnlockedCars"]["3"]["blue"]["FuelFactor"] = "0.75";
    auto v = LoginController::readRecord(r);
    // An assertion that ends the test, since the lines below dereference the result.
    ASSERT_TRUE(v);
    EXPECT_EQ(v->pilotNameFromCloud, "MARIO");
    EXPECT_EQ(v->countryFromCloud, "IT");
    EXPECT_EQ(v->difficultyFromCloud, 3);
    EXPECT_EQ(v->carDefaultFromCloud, "blue");
    EXPECT_EQ(v->nTokenFromCloud, 49);
    EXPECT_EQ(v->nTurboFromCloud, 2);
    // Still the fresh record's 5 while nTurbo was changed to 2, so reading one key for both would
    // fail here.
    EXPECT_EQ(v->nMaxTurboFromCloud, 5);
    EXPECT_FLOAT_EQ(v->EngineFactorFromCloud, 1.25f);
    EXPECT_FLOAT_EQ(v->FuelFactorFromCloud, 0.75f);
    EXPECT_EQ(v->nWrenchPacksFromCloud, 2);
    EXPECT_EQ(v->nGasPacksFromCloud, 3);
    EXPECT_EQ(v->nTurboPacksFromCloud, 0);
    EXPECT_TRUE(v->MusicOnFromCloud);
    EXPECT_FALSE(v->FXOnFromCloud);
    EXPECT_EQ(v->controlModeFromCloud, "twoHands");
    EXPECT_EQ(v->languageFromCloud, "ITA");
}

TEST(EntryGateRecord, MissingKeys) {
    struct Case {
        const char* pointer;
        bool enters;
    } cases[] = {
        // the record cannot be played without these
        {"/pilota", false},
        {"/country", false},
        {"/currentDifficulty", false},
        {"/carSelected/3", false},
        {"/nToken/3", false},
        // a missing optional key takes the value a new record is created with
        {"/AudioSettings/MusicOn", true},
        {"/AudioSettings", true},
        {"/controlMode", true},
        {"/Language", true},
        {"/UnlockedCars/3/blue/nTurbo", true},
        {"/UnlockedCars/3/blue/EngineFactor", true},
        {"/carSelected/1", true},  // another difficulty's car
        {"/TokenBlock", true},
    };
    for (const auto& c : cases) {
        auto v = LoginController::readRecord(without(fullRecord(), c.pointer));
        EXPECT_EQ(v.has_value(), c.enters) << c.pointer;
    }
    // All three gaps at once. The full record says "ITA", so "ENG" below can only be the default.
    auto v = LoginController::readRecord(without(without(without(fullRecord(), "/AudioSettings"), "/Language"), "/controlMode"));
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->MusicOnFromCloud);
    EXPECT_TRUE(v->FXOnFromCloud);
    EXPECT_EQ(v->languageFromCloud, "ENG");
    EXPECT_EQ(v->controlModeFromCloud, "twoHands");
}

// A key that is present with a bad value is refused, not replaced by a default: a difficulty of 0
// or 9 is out of range, a car name may be neither empty nor a path, and a token count must be
// numeric.
TEST(EntryGateRecord, UnusableValuesAreRefused) {
    struct Case {
        const char* pointer;
        json value;
    } cases[] = {
        {"/currentDifficulty", 9},        {"/currentDifficulty", "three"}, {"/currentDifficulty", 0},
        {"/carSelected/3", "../../etc"},  {"/carSelected/3", ""},          {"/nToken/3", "lots"},
        {"/pilota", json::object()},
    };
    for (const auto& c : cases) {
        json r = fullRecord();
        r[json::json_pointer(c.pointer)] = c.value;
        EXPECT_FALSE(LoginController::readRecord(r)) << c.pointer << " = " << c.value.dump();
    }
    // The whole record may be absent or not an object at all; both give an empty result, not an
    // exception.
    EXPECT_FALSE(LoginController::readRecord(nullptr));
    EXPECT_FALSE(LoginController::readRecord("MARIO"));
}

// ---- on the screen ----

TEST_F(LoginScreen, FirstStartShowsTheLanguageChoiceWithDefaultTexts) {
    // The fixture has stored the application's own version and maintenance "0", so the gate is
    // open and neither notice may appear.
    open();
    EXPECT_EQ(scene(), "Login");
    EXPECT_TRUE(shown("pnlLanguage"));
    EXPECT_FALSE(shown("pnlLoading"));
    EXPECT_FALSE(shown("pnlDownloadNewVersion"));
    EXPECT_FALSE(shown("underConstruction"));
    EXPECT_EQ(text("txtExistingPlayer"), Multilanguage::ExistingPlayer());
    // No frame runs between the tap and the checks, so the texts must change within the click
    // itself. The Italian literal proves the label was rewritten.
    tap("btnLanguageITA");
    EXPECT_FALSE(shown("pnlLanguage"));
    EXPECT_EQ(clsOptions::language, "ITA");
    EXPECT_EQ(text("txtExistingPlayer"), "Giocatore esistente");
    EXPECT_EQ(text("txtPlaceholderMailLogin"), Multilanguage::TypeMail());
}

TEST_F(LoginScreen, AfterASignOutNoLanguageChoiceAndTheLoginLabel) {
    // Has to be set before open(), because the scene's start-up is what reads it.
    clsOptions::fromLogout = true;
    open();
    EXPECT_FALSE(shown("pnlLanguage"));
    EXPECT_EQ(text("txtExistingPlayer"), Multilanguage::btnLogin());
}

TEST_F(LoginScreen, ANewPlayerEntersWithTheRecordInTheGameState) {
    open();
    tap("btnLanguageITA");
    // Typed in lower case and expected as "MARIO" below; the country comes from the helper's
    // default list entry, IT.
    signUpByMail("mario@example.com", "secret1", "mario");
    ASSERT_EQ(scene(), "MainMenu");
    EXPECT_EQ(clsOptions::pilotName, "MARIO");
    EXPECT_EQ(clsOptions::userCountry, "IT");
    EXPECT_EQ(clsOptions::difficulty, 3);
    EXPECT_EQ(clsOptions::nToken, 50);
    EXPECT_EQ(clsOptions::nTurbo, 5);
    EXPECT_EQ(clsOptions::nMaxTurbo, 5);
    EXPECT_TRUE(clsOptions::MusicAudioOn);
    EXPECT_EQ(clsOptions::controlMode, "twoHands");
    EXPECT_EQ(clsOptions::language, "ITA");
    EXPECT_TRUE(clsOptions::showTutorial);
    // The value the fixture stored under LastAvailableLevel.
    EXPECT_EQ(clsOptions::lastAvailableLevel, 10);
    ASSERT_TRUE(clsOptions::carNameSelected);
    EXPECT_FALSE(clsOptions::userID.empty());
    const json record = store.get("Player/" + clsOptions::userID);
    EXPECT_EQ(record["pilota"], "MARIO");
    EXPECT_EQ(record["Language"], "ITA");
    // The store starts without counters, so the first registration brings both the country and the
    // world to 1.
    EXPECT_EQ(store.get("Counter/IT"), 1);
    EXPECT_EQ(store.get("Counter/WW"), 1);
    // The day comes from the store's clock, not from the machine's.
    const std::string day = foundation::utcDateIso(store.clock().now());
    EXPECT_EQ(store.get("LastAccess/" + day + "/00000_Counter"), 1);
    EXPECT_TRUE(store.get("LastAccess/" + day + "/" + clsOptions::userID).is_string());
}

TEST_F(LoginScreen, TheRememberedPlayerEntersWithoutAskingUntilSignOut) {
    open();
    signUpByMail("mario@example.com", "secret1", "mario");
    ASSERT_EQ(scene(), "MainMenu");
    const std::string uid = clsOptions::userID;

    // The next start of the game: a new service over the same data folder.
    restart();
    EXPECT_EQ(scene(), "MainMenu");
    EXPECT_EQ(clsOptions::userID, uid);
    EXPECT_EQ(clsOptions::pilotName, "MARIO");
    EXPECT_FALSE(clsOptions::showTutorial);

    // Signing out must also clear what is kept in the data folder, because restart() builds a new
    // authentication service over that same folder.
    auth().signOut();
    restart();
    EXPECT_EQ(scene(), "Login");
    // restart() has reset fromLogout, so this counts as a plain start and the language choice is
    // back.
    EXPECT_TRUE(shown("pnlLanguage"));
    EXPECT_TRUE(shown("btnLoginStart"));
}

TEST_F(LoginScreen, TheGateRefusesAnOldApplicationAndMaintenance) {
    struct Case {
        json version, maintenance;
        const char* notice;      // shown, or nullptr
        bool enters;
    } cases[] = {
        {"99.0", "0", "pnlDownloadNewVersion", false},
        {"0.1", "0", nullptr, true},
        {engine::Application::version(), "15", "underConstruction", false},
        {engine::Application::version(), "00", "underConstruction", false},
        {nullptr, "0", nullptr, false},
        {"not a version", "0", nullptr, false},
        {engine::Application::version(), nullptr, nullptr, false},
    };
    open();
    // With a remembered player each start would enter without a tap, so only the switches can hold
    // it back.
    signUpByMail("mario@example.com", "secret1", "mario");
    ASSERT_EQ(scene(), "MainMenu");
    for (const auto& c : cases) {
        store.set("CurrentVersion", c.version);
        store.set("UnderMaintenance", c.maintenance);
        // Where the gate stops without a notice the overlay never goes down and the wait runs to
        // its limit, hence the short 1.5 seconds for rows that do not enter.
        restart(c.enters ? 20 : 1.5);
        SCOPED_TRACE(c.version.dump() + " / " + c.maintenance.dump());
        EXPECT_EQ(scene() == "MainMenu", c.enters);
        if (c.enters) continue;
        // At most the one named notice may show. The null check comes first because a std::string
        // cannot be built from a null pointer.
        for (const char* n : {"pnlDownloadNewVersion", "underConstruction"}) EXPECT_EQ(shown(n), c.notice && n == std::string(c.notice)) << n;
        // Nothing opens: the overlay stays until the game is started again.
        EXPECT_TRUE(shown("pnlLoading"));
    }
    store.set("CurrentVersion", engine::Application::version());
    store.set("UnderMaintenance", "15");
    restart();
    EXPECT_EQ(text("txtUnderConstruction"), "PLEASE\n COME BACK IN: \n15 MINUTES");
}

TEST_F(LoginScreen, ARecordWithoutItsOptionalKeysStillEnters) {
    open();
    signUpByMail("mario@example.com", "secret1", "mario");
    ASSERT_EQ(scene(), "MainMenu");
    const std::string uid = clsOptions::userID;
    // All are removed before a single restart, so the defaults have to work together; of the car
    // only nTurbo goes, its other values stay.
    for (const char* key : {"AudioSettings", "controlMode", "Language", "UnlockedCars/3/blue/nTurbo"})
        store.set("Player/" + uid + "/" + key, nullptr);
    store.set("Player/" + uid + "/myPacks", nullptr);
    restart();
    ASSERT_EQ(scene(), "MainMenu");
    EXPECT_EQ(clsOptions::language, "ENG");
    EXPECT_TRUE(clsOptions::FXAudioOn);
    EXPECT_EQ(clsOptions::nTurbo, 5);
    EXPECT_EQ(clsOptions::myWrenchPacks, 0);

    // Without its driver name the record cannot be played: the player stays on the login screen,
    // signed in, with the choices usable.
    store.set("Player/" + uid + "/pilota", nullptr);
    restart();
    EXPECT_EQ(scene(), "Login");
    EXPECT_FALSE(shown("pnlLoading"));
    // A flow left running would block the next sign-in, as only one may run at a time.
    EXPECT_FALSE(LoginController::flowRunning());
}

TEST_F(LoginScreen, TheOperatorsToolClosesTheGate) {
#ifdef KLOV_DB_EXE
    open();
    signUpByMail("mario@example.com", "secret1", "mario");
    ASSERT_EQ(scene(), "MainMenu");
    // The same file that restart() opens, so what the tool writes is what the next start reads.
    const std::string storeFile = (folder.data() / "store.sqlite").string();
    // The value is JSON inside single shell quotes, so a text needs its own double quotes:
    // "\"30\"" reaches the tool as "30" with the quotes.
    auto set = [&](const std::string& key, const std::string& value) {
        auto r = testsupport::runCommand("'" KLOV_DB_EXE "' --store '" + storeFile + "' set " + key + " '" + value + "' 2>&1");
        // A failure here leaves only the lambda; the test itself goes on.
        ASSERT_EQ(r.status, 0) << r.output;
    };
    set("UnderMaintenance", "\"30\"");
    restart();
    EXPECT_EQ(scene(), "Login");
    EXPECT_EQ(text("txtUnderConstruction"), "PLEASE\n COME BACK IN: \n30 MINUTES");
    set("UnderMaintenance", "\"0\"");
    set("CurrentVersion", "\"999.1\"");
    restart();
    EXPECT_TRUE(shown("pnlDownloadNewVersion"));
    set("CurrentVersion", "\"" + engine::Application::version() + "\"");
    // The session has outlasted both refusals, so the player enters without signing in again.
    restart();
    EXPECT_EQ(scene(), "MainMenu");
#else
    GTEST_SKIP() << "klov-db is not built";
#endif
}

TEST_F(LoginScreen, NoConnectionNoticeFollowsTheNetworkAndTheLastDownload) {
    open();
    EXPECT_FALSE(shown("noConnection"));
    store.services()->reachability->setOffline(true);
    // The notice is brought up to date by a running frame, so one is needed after each change.
    game->frames(1);
    EXPECT_TRUE(shown("noConnection"));
    store.services()->reachability->setOffline(false);
    // The network is back at this point, so the notice now rests on this flag alone.
    clsOptions::connectionError = true;
    game->frames(1);
    EXPECT_TRUE(shown("noConnection"));
    EXPECT_EQ(scene(), "Login");  // the screen never leaves on its own
    signUpByMail("mario@example.com", "secret1", "mario");
    // A sign-up that succeeds clears the flag.
    EXPECT_FALSE(clsOptions::connectionError);
}

TEST_F(LoginScreen, ARememberedPlayerIsNotSignedInByItselfWhileTheConnectionIsLost) {
    open();
    signUpByMail("mario@example.com", "secret1", "mario");
    ASSERT_EQ(scene(), "MainMenu");
    const std::string uid = clsOptions::userID;
    struct Case {
        const char* what;
        bool offline, connectionError;
    };
    for (const Case c : {Case{"no network", true, false}, Case{"a lost connection", false, true},
                         Case{"both", true, true}}) {
        SCOPED_TRACE(c.what);
        // The steps of restart() taken apart: the reset would wipe connectionError, and open()
        // already runs the start-up, so both conditions must be set in between.
        reopenServices();
        clsOptions::resetForTesting();
        store.services()->reachability->setOffline(c.offline);
        clsOptions::connectionError = c.connectionError;
        open();
        // Extra frames, so that a sign-in starting late would still be caught.
        game->frames(30);
        EXPECT_EQ(scene(), "Login");
        EXPECT_TRUE(clsOptions::pilotName.empty());
        EXPECT_TRUE(shown("noConnection"));
        EXPECT_FALSE(shown("pnlLoading"));
        EXPECT_TRUE(shown("btnLoginStart"));
        // The network back, the player goes on by a way in, on the same account.
        store.services()->reachability->setOffline(false);
        tap("btnLanguageENG");
        // Also leaves the player remembered again, which the next case depends on.
        logInByMail("mario@example.com", "secret1");
        EXPECT_EQ(scene(), "MainMenu");
        EXPECT_EQ(clsOptions::userID, uid);
        EXPECT_FALSE(clsOptions::connectionError);
    }
}
