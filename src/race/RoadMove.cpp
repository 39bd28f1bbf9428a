/*
 * Drives a race frame by frame, turning the chosen car, the stage data and the player's stored
 * record into road speed, distance, fuel use, HUD texts and rewards. awake prepares the panels,
 * start issues the database reads and the countdown, and update runs frame, whose steps depend on
 * their order. Speed is worked out first, distance follows from it, and that distance is taken off
 * the counters that later steps test. Settings and balances live in static members of clsOptions
 * and clsStages, so they outlast this object, while database answers arrive later and adjust the
 * running race. Running out of fuel goes through claimRaceEnd, which lets one caller through,
 * before the records are written.
 */
#include "race/RoadMove.hpp"

#include <spdlog/spdlog.h>

#include <cctype>
#include <cmath>
#include <map>

#include "foundation/Scenes.hpp"
#include "foundation/Formatting.hpp"
#include "foundation/SafeNames.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "foundation/dbManager.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/Physics.hpp"
#include "platform/engine/References.hpp"
#include "platform/engine/Renderer.hpp"
#include "platform/engine/SpriteRenderer.hpp"
#include "platform/engine/ui/RectTransform.hpp"
#include "foundation/PlayerPaths.hpp"
#include "race/GearController.hpp"
#include "race/ProgressController.hpp"
#include "race/RaceGauge.hpp"
#include "race/RaceRecord.hpp"
#include "race/RaceRules.hpp"
#include "race/RaceServices.hpp"
#include "foundation/Multilanguage.hpp"
#include "race/RaceTimeText.hpp"
#include "race/SpeedStep.hpp"
#include "race/StageEnd.hpp"
#include "race/carController.hpp"
#include "race/carSpawner.hpp"
#include "race/RaceEffects.hpp"
#include "widgets/NullSafe.hpp"
#include "widgets/Connection.hpp"

using widgets::setText;
using widgets::show;
using widgets::interactable;

using engine::Color;
using engine::Vec3;

namespace {

// A read whose answer runs on the main thread while owner lives, and only when the read succeeded.
template <class F>
void readThen(const backend::Query& query, core::Lifetime owner, F onRead) {
    // A failed read is dropped without a word: the handler does not run, so the fields it would
    // have filled keep the values they had.
    query.getValueAsync().continueWith(std::move(owner), [onRead = std::move(onRead)](const backend::Task<backend::DataSnapshot>& t) {
        if (t.succeeded()) onRead(t.result());
    });
}

// The first child of a query's answer (the one key of an equalTo, the one row of a limit of 1).
const nlohmann::json& firstChild(const backend::DataSnapshot& snap) {
    // The result is a reference, so the null for an empty answer has to be static. Callers use the
    // result while the snapshot is still alive and keep copies of what they need.
    static const nlohmann::json kNull;
    if (!snap.value().is_object() || snap.value().empty()) return kNull;
    return snap.value().at(snap.children().front().key());
}

std::string difficultyKey() { return std::to_string(clsOptions::difficulty); }
// Black is the mark of a spent gauge block. A reference that is not set counts as not black, so a
// scene without that block does not look like a lost race.
bool isBlack(const RoadMove::ImageRef& i) { return i && i->color == Color::black(); }

// The 50 pairs of physics layers that never meet in the race.
const std::vector<std::pair<int, std::vector<int>>> kIgnoredLayers = {
    {8, {10, 11, 12, 14, 15}},
    {9, {10, 12}},
    {10, {11, 16}},
    {11, {12, 13, 14, 15}},
    {12, {10, 12, 13, 14, 15, 21, 22}},
    {13, {10}},
    {14, {10, 13, 15}},
    {15, {10, 13}},
    {17, {18, 11, 12, 13, 14, 15, 10}},
    {19, {8, 10, 11, 12, 13, 14, 15}},
    {20, {9, 10, 11, 12, 13, 14, 15}},
    {21, {9, 18}},
    {22, {18}},
};

// Runs one step of the race start; a failing step is logged and the start goes on.
template <class F>
void guarded(const char* what, F&& f) {
    // A return inside the step leaves just that step, which is how the callers below give up on a
    // refused picture name. Exceptions not derived from std::exception still pass through.
    try {
        f();
    } catch (const std::exception& e) {
        spdlog::error("Race start: {} failed: {}", what, e.what());
    }
}

}  // namespace

// The counters start at the distance to go and are run down by distanceTimeAndHud. With a stage of
// 300, fStageStep starts at 300 and fCityStep at 250; with a fuelFactor of 1.5 a fuel step lasts
// 30 km. The stage length is copied here, so a later change of clsStages::stageLenght does not by
// itself reach these fields.
RoadMove::RoadMove() {
    fStagelength = static_cast<float>(clsStages::stageLenght);
    fStageStep = static_cast<float>(clsStages::stageLenght);
    fCityStep = static_cast<float>(clsStages::stageLenght) - 50.f;
    fGasStep = clsOptions::fuelFactor * 20.f;
    // The registered name is a plain string, separate from the C++ identifier: renaming a method
    // leaves the string as it was, and callers that use the name depend on the string.
    registerMethod("RequestBanner", &RoadMove::RequestBanner);
    registerMethod("HideGasStep", &RoadMove::HideGasStep);
    registerMethod("ShowGasStep", &RoadMove::ShowGasStep);
    registerMethod("HighlightLeftButton", &RoadMove::HighlightLeftButton);
    registerMethod("HighlightRightButton", &RoadMove::HighlightRightButton);
    registerMethod("FadeLeftButton", &RoadMove::FadeLeftButton);
    registerMethod("FadeRightButton", &RoadMove::FadeRightButton);
    registerMethod("CheckConnectionToLogin", &RoadMove::CheckConnectionToLogin);
    registerMethod("setTotKMPercorsiToCloud", &RoadMove::setTotKMPercorsiToCloud);
    registerMethod("refreshMyPacksHealthCar", &RoadMove::refreshMyPacksHealthCar);
    registerMethod("refreshMyPacksGas", &RoadMove::refreshMyPacksGas);
    registerMethod("refreshMyPacksTurbo", &RoadMove::refreshMyPacksTurbo);
    registerMethod("ShowPnlEnd", &RoadMove::ShowPnlEnd);
    registerMethod("ShowNextStage", &RoadMove::ShowNextStage);
    registerMethod("ShowTapHere", &RoadMove::ShowTapHere);
    registerMethod("HideTapHere", &RoadMove::HideTapHere);
    registerMethod("ConfettiAudioPlay", &RoadMove::ConfettiAudioPlay);
}

// These lookups are made afresh at each call and give null when the object or its component is
// absent, so callers test the result before using it.
carController* RoadMove::car() const { return carSelected ? carSelected->getComponent<carController>() : nullptr; }
carSpawner* RoadMove::spawnerComponent() const { return spawner ? spawner->getComponent<carSpawner>() : nullptr; }
GearController* RoadMove::gearbox() const { return GearUp ? GearUp->getComponent<GearController>() : nullptr; }

std::shared_ptr<engine::Material> RoadMove::roadMaterial() const {
    auto* r = gameObject().getComponent<engine::MeshRenderer>();
    return r ? r->material : nullptr;
}

std::string RoadMove::FormatTime(float seconds) { return race::formatRaceClock(seconds); }

std::vector<float> RoadMove::GenerateRandomItem(std::mt19937& g, int nItem, float StartPosition, float stagelength) {
    return race::generateRandomItem(g, nItem, StartPosition, stagelength);
}

std::string RoadMove::getKmDigit(double KmOverall, int position, bool decim) {
    return race::getKmDigit(KmOverall, position, decim);
}

// ---------------------------------------------------------------- creation of the scene's objects

void RoadMove::awake() { creationStep(); }

void RoadMove::RequestBanner() { race::showTopBanner(*this); }

void RoadMove::creationStep() {
    RequestBanner();
    for (auto* o : {&BridgeSign, &BridgeNarrowSign, &pnlZeroToken, &pnlInformation, &pnlRefill, &GearUp, &GearDown,
                    &FinalLevel, &FinalStage, &EmptyHealthOrGas, &noConnection, &turboMaxBonus})
        show(*o, false);
    interactable(TrasparentGearUp, false);
    interactable(TrasparentGearDown, false);

    // These values are static and would otherwise carry over from the race before, so the gear
    // marks are cleared together with their counter.
    clsOptions::rpmItem = 0;
    if (auto* g = gearbox()) g->ClearRPMItems();
    // The turbo stays off during the countdown; gearboxAndTurboOnce switches it on at the start of
    // racing if the car has any left.
    interactable(btnTurbo, false);
    interactable(TrasparentBtnTurbo, false);

    setText(txtNomePilota, clsOptions::pilotName);
    setText(txtToken, std::to_string(clsOptions::nToken));
    if (difficultyImage)
        if (auto* img = difficultyImage->getComponent<engine::ui::Image>())
            img->sprite = engine::Resources::loadSprite("Sprites/d" + difficultyKey());

    // The arrows start hidden in both control modes. firstStageSteeringHints brings them up later,
    // and just for the two-hands mode, whose players have no use for the fingerprint hints hidden
    // below.
    show(leftButton, false);
    show(rightButton, false);
    if (clsOptions::controlMode == "twoHands") {
        show(fingerprints, false);
        show(fingerprintsStart, false);
        show(fingerprintsSlider, false);
    }

    using t = Multilanguage;
    setText(txtRight, t::Right());
    setText(txtLeft, t::Left());
    setText(txtHighscore, t::HighscoreGroundZero());
    setText(txtKmOverall, t::KmOverall());
    setText(txtUp, t::Up());
    setText(txtDown, t::Down());
    setText(txtSpeedDescription, t::Speed());
    setText(txtDistance, t::Distance());
    setText(txtTime, t::Time() + "\n" + FormatTime(fTime));
    // The restart caption has no reference of its own: it is the first child of the first button
    // in the container. Changing the order of those children in the scene moves this text to
    // another object.
    if (containerButtons && !containerButtons->children().empty())
        if (auto* first = containerButtons->children().front(); !first->children().empty())
            if (auto* caption = first->children().front()->getComponent<engine::ui::Text>())
                caption->text = t::Restart();
    setText(txtMainMenu, t::MainMenu());
    setText(txtVideoGarage, t::VideoGarage());
    setText(txtVideoGasoline, t::VideoGasoline());
    setText(txtRefill, t::Refill());
    setText(txtZeroTokenDescription, t::ZeroTokenDescription());
    setText(txtBank, t::Bank());
    setText(txtRefillDescription, t::RefillDescription());
    setText(txtAdd1, t::Add());
    setText(txtAdd2, t::Add());
    setText(txtAdd3, t::Add());
    setText(txtVideoNotAvailable, t::VideoNotAvailable());
    setText(txtPnlInformation, t::pnlInformationMaxTurbo());
    setText(txtPnlChangeDifficult, t::pnlChangeDifficult());
    setText(txtPnlChangeDifficultBottom, t::pnlChangeDifficultBottom());

    clsOptions::pressGasolineAds = false;
    clsOptions::pressCarAds = "";
    clsOptions::pressLevelAds = 0;

    // Daily play log.
    const std::string date = foundation::utcDateIso(services().clock->now());
    // The key is the UTC date, so the answer holds at most one child. The date is captured by
    // value because the answer may come after midnight and must still be filed under the day that
    // was asked for.
    readThen(services().database->reference(std::string(foundation::kLastPlay)).orderByKey().equalTo(date), lifetime(),
         [this, date](const backend::DataSnapshot& s) { OnLastPlayRead(s, date); });
}

void RoadMove::OnLastPlayRead(const backend::DataSnapshot& snap, const std::string& date) {
    // A null pointer tells lastPlayWrites that the day has no record yet, as opposed to a day that
    // exists and already has entries.
    const nlohmann::json* day = snap.exists() ? &firstChild(snap) : nullptr;
    race::writeAll(*services().database,
                   race::lastPlayWrites(day, date, clsOptions::userID,
                                        clsOptions::pilotName + " - " + foundation::utcTime12(services().clock->now())));
}

// ---------------------------------------------------------------- start

void RoadMove::start() { startStep(); }

void RoadMove::startStep() {
    // The level and stage are copied because the static ones are moved on at the stage end.
    // carFactor has to be set before the reads go out, since OnBestSettingsRead later adds its
    // corrections to it.
    raceLevel = clsOptions::level;
    raceStage = clsStages::idStage;
    carFactor = clsOptions::engineFactor;

    const auto& db = *services().database;
    const int d = clsOptions::difficulty;
    const std::string distanceBoard = foundation::distanceBoardPath(d, foundation::kWorldArea);
    // The four answers may come in any order, so no handler relies on another of them having run.
    // The one read that does depend on an earlier answer, the best settings, is issued from inside
    // OnCarStateRead.
    readThen(db.reference(std::string(foundation::kPlayers)).orderByKey().equalTo(clsOptions::userID), lifetime(),
         [this](const backend::DataSnapshot& s) { OnCarStateRead(s); });
    // Rows come back in ascending order, so the stage leader is the first row by time and the
    // distance leader further down is the last row by distance.
    readThen(db.reference(foundation::stageBoardPath(d, foundation::kWorldArea, clsOptions::level, clsStages::idStage))
             .orderByChild(std::string(foundation::rowKey::kTime))
             .limitToFirst(1),
         lifetime(), [this](const backend::DataSnapshot& s) { OnStageLeaderRead(s); });
    readThen(db.reference(distanceBoard).orderByChild(std::string(foundation::rowKey::kDistance)).limitToLast(1), lifetime(),
         [this](const backend::DataSnapshot& s) { OnKmLeaderRead(s); });
    readThen(db.reference(distanceBoard).orderByKey().equalTo(clsOptions::userID), lifetime(),
         [this](const backend::DataSnapshot& s) { OnOwnKmRead(s); });

    // Each pair is written once in the table, under one of its two layers. Layer 12 also lists
    // itself, which covers two objects that are both on that layer.
    for (const auto& [layer, others] : kIgnoredLayers)
        for (int other : others) engine::Physics2D::ignoreLayerCollision(layer, other, true);

    // The speedometer ramp in engineSound climbs from this 0, so a value left from the last race
    // would make the new one begin at speed.
    clsOptions::carStartingSpeed = 0;
    clsOptions::NextKMH = 0;

    // The town name comes from the stage data and becomes part of a picture path, so it is checked
    // here and again before the sprite is loaded.
    if (foundation::isSafePictureName(clsStages::arrivo)) dbManager::DownloadBackgroundEndStage(services());

    guarded("start skyline", [&] {
        if (!StartSkyline) return;
        if (!foundation::isSafePictureName(clsStages::arrivo)) {
            spdlog::warn("Finish town refused as a picture name");
            return;
        }
        // The sprite is set on the template before it is instantiated, so the copy made below
        // already carries it. For level 3 the path begins with Sprites/Skyline/L3/.
        if (auto* sr = StartSkyline->getComponent<engine::SpriteRenderer>())
            sr->sprite = engine::Resources::loadSprite("Sprites/Skyline/L" + std::to_string(clsOptions::level) + "/" +
                                                       clsStages::arrivo + "START");
        // The height is relative to the road object and the other two coordinates are fixed. The
        // position is also kept in vecStartSkyline, from which startSkyline goes on counting.
        const Vec3 at{0.198f, transform().position().y - 6.76f, -8.f};
        auto& copy = gameObject().world().instantiate(*StartSkyline, at, transform().rotation());
        StartSkylineInstance = &copy;
        vecStartSkyline = at;
    });

    show(btnGameOver, false);
    show(btnNextStage, false);
    show(containerButtons, false);

    // The stage record is loaded again in the background (download first); the race goes on with
    // its own copies of the lists.
    dbManager::getStageFromDB(services());

    // Both steps need their own guard: a fault in the stage lists must not cost the race its
    // items. The distances taken here are measured from km 0, which holds because the car has not
    // moved yet.
    guarded("stage lists", [&] { takeStageLists(); });
    guarded("item marks", [&] { drawItemMarks(); });

    // Leaving here means that the countdown never starts. frame makes the same test and returns
    // early, so nothing moves while the main menu loads.
    if (!clsOptions::carNameSelected || clsStages::stageLenght == 0) {
        spdlog::warn("No car or no stage to race: back to the main menu");
        if (foundation::canLoadScene(services(), foundation::kMainMenuScene))
            foundation::loadScene(services(), foundation::kMainMenuScene);
        return;
    }

    guarded("car picture", [&] {
        if (carSelected)
            if (auto* sr = carSelected->getComponentInChildren<engine::SpriteRenderer>(true))
                sr->sprite = clsOptions::carNameSelected;
        if (progressItem)
            if (auto* img = progressItem->getComponentInChildren<engine::ui::Image>(true))
                img->sprite = clsOptions::carNameSelected;
        setText(txtMiniStart, clsStages::partenza);
        setText(txtMiniArrival, clsStages::arrivo);
    });

    guarded("stage caption", [&] {
        // The object may have no dbManager of its own. The local one then serves for this caption
        // alone and is gone when the step ends.
        dbManager* db = gameObject().getComponent<dbManager>();
        dbManager local;
        if (!db) db = &local;
        db->getCountryFromLevelDB();
        const int nStages = db->getNStageFromDB(clsOptions::level);
        setText(txtStage, Multilanguage::Level() + "  " + std::to_string(clsOptions::level) + "\n" + clsOptions::country +
                              "\n" + Multilanguage::Stage() + "  " + std::to_string(clsStages::idStage) + "/" +
                              std::to_string(nStages));
    });

    setText(txtKmPercorsi, foundation::formatNumber(fKmPercorsi, "0"));
    setText(txtKmTotali, "/" + foundation::formatNumber(fStagelength, "0") + " KM");

    // speedStep starts from this value in every racing frame, so it has to be set before the
    // countdown runs out.
    clsOptions::velocity = race::baseVelocity(clsOptions::difficulty);

    // The routine is started under a name because countdownGone stops it by the same name; the two
    // strings have to match.
    startRoutine("LoseTime", LoseTime());

    if (clsStages::kmLinkList) kmLinkArray = *clsStages::kmLinkList;

    guarded("road material", [&] {
        if (!foundation::isSafePictureName(clsStages::startPanorama)) {
            spdlog::warn("Panorama code refused as a picture name");
            return;
        }
        // selectedPanorama is set after the material, so if setting the material throws, the
        // panorama is not recorded as the one in use.
        setRoadMaterial(clsStages::startPanorama);
        selectedPanorama = clsStages::startPanorama;
    });

    // The engine sound is started once at pitch 0, and from then on the race changes just its
    // pitch: engineSound follows the speed and livesGoneStop brings it back to 0.
    race::playSound(CarSpeedAudio);
    race::setSoundPitch(CarSpeedAudio, 0);
}

// Takes for each kind the first entry that can be shown and leaves the later ones in the copied
// list. With bridges at km 40 and 90 and no name for the first, 40 is set to 0 and skipped, then
// fBridgeStep becomes 90, indexBridge becomes 1 and the list ends as 0, 0. A 0 in the list
// therefore means used up or skipped.
void RoadMove::takeStageLists() {
    // Each kind's first km with a picture name is the first one ahead; a km without its name is
    // skipped (the stage data pair them by position).
    struct Kind {
        // The members are references, so writing through this table changes the object's own
        // fields. km and names belong together by position, which is why an entry is zeroed and
        // not erased: erasing would shift the later names onto the wrong km.
        const clsStages::IntList& km;
        const clsStages::TextList& names;
        std::vector<int>& copy;
        float& step;
        int& index;
        const char* what;
    };
    Kind kinds[] = {
        {clsStages::kmBridgeList, clsStages::spriteBridgeList, kmBridgeList, fBridgeStep, indexBridge, "bridge"},
        {clsStages::kmBridgeNarrowList, clsStages::spriteBridgeNarrowList, kmBridgeNarrowList, fBridgeNarrowStep,
         indexBridgeNarrow, "narrow bridge"},
        {clsStages::kmCurveList, clsStages::spriteNameCurveList, kmCurveList, fCurveStep, indexCurve, "curve"},
    };
    for (auto& k : kinds) {
        k.copy = k.km ? *k.km : std::vector<int>{};
        // A step of -1 means that nothing of this kind lies ahead. distanceTimeAndHud leaves such
        // a counter alone, so an empty list or one without a usable name stays at -1.
        k.step = -1;
        for (std::size_t h = 0; h < k.copy.size(); ++h) {
            auto name = clsStages::entry(k.names, h);
            if (!name) {
                spdlog::warn("Stage data: {} at km {} has no picture name; skipped", k.what, k.copy[h]);
                k.copy[h] = 0;
                continue;
            }
            if (!foundation::isSafePictureName(*name)) {
                spdlog::warn("Stage data: {} picture name refused; skipped", k.what);
                k.copy[h] = 0;
                continue;
            }
            k.step = static_cast<float>(k.copy[h]);
            k.copy[h] = 0;
            k.index = static_cast<int>(h);
            // The table has no field for the name's destination, so the kind is told by the
            // address of its list. The two bridges remember their picture name, while a curve has
            // its picture downloaded now, ahead of the moment it is needed.
            if (&k.copy == &kmBridgeList) spriteBridge = *name;
            if (&k.copy == &kmBridgeNarrowList) spriteBridgeNarrow = *name;
            if (&k.copy == &kmCurveList) dbManager::DownloadCurve(services(), *name);
            break;
        }
    }
}

// All marks are drawn from the same generator, one list after the other, so adding a draw or
// changing the order changes the lists that follow, even with the same seed. A negative count in
// the stage data is taken as 0.
void RoadMove::drawItemMarks() {
    const float len = fStagelength;
    randomOilScum = GenerateRandomItem(rng, 7, 20, len);
    randomTurbo = GenerateRandomItem(rng, 3, 20, len);
    randomCones = GenerateRandomItem(rng, std::max(0, clsStages::nCones), 2, len);
    randomManAtWork = GenerateRandomItem(rng, std::max(0, clsStages::nManAtWork), 20, len);
    randomWrench = GenerateRandomItem(rng, race::wrenchCount(clsStages::stageLenght), 100, len);
    // Stages of 200 or more keep the fTankStep they already had; a stage of 199 gets one worked
    // out from its length and the difficulty.
    if (clsStages::stageLenght < 200) fTankStep = race::tankStep(clsStages::stageLenght, clsOptions::difficulty);
}

engine::Routine RoadMove::LoseTime() {
    // Normally countdownGone stops this routine at -0.5. When a frame ends before that step, as
    // with an empty tank, the loop finishes by itself: -0.5 is still above -1, one more wait
    // brings it to -1 and the test fails.
    while (timeLeft > -1.f) {
        co_await engine::waitForSeconds(0.5f);
        timeLeft -= 0.5f;
    }
}

// ---------------------------------------------------------------- reads at the start

void RoadMove::OnCarStateRead(const backend::DataSnapshot& snap) {
    // Without a chosen car the id is empty; the answer is still handled, since the gauges below
    // are drawn in any case.
    const std::string carId = clsOptions::carNameSelected ? clsOptions::carNameSelected->name : std::string();
    for (const auto& child : snap.children()) {
        const std::optional<race::CarState> state =
            race::readCarState(child.child(foundation::record::cars(clsOptions::difficulty)).value(), carId);
        // Levels are applied just when health, fuel and turbo could all be read, so a partly
        // readable record does not leave a mix of old and new values.
        bool failed = !state || !state->levelsRead();
        if (!failed) {
            const int health = *state->health, gasoline = *state->gasoline, turbo = *state->turbo;
            clsOptions::percentageHealthCar = health;
            clsOptions::percentageGasoline = gasoline;
            clsOptions::nTurbo = turbo;
            clsOptions::percentageEngine = race::engineShareForHealth(health);
            setText(txtGasoline, race::gaugeText(Multilanguage::Gasoline(), gasoline));
            if (auto* c = car(); c && c->txtHealthCar)
                c->txtHealthCar->text = race::gaugeText(Multilanguage::HealthCar(), health);
            setText(txtNBoost, std::to_string(turbo));
            // The stored values keep what the database held at the start, beside the live ones
            // that the race goes on to change.
            clsOptions::storedGasoline = gasoline;
            clsOptions::storedHealthCar = health;
            clsOptions::storedTurbo = turbo;
            // The settings are taken in this order, up to the first one that cannot be read.
            for (auto [read, out] : {std::pair{&state->suspensions, &SuspensionsSetting},
                                     std::pair{&state->tires, &TiresSetting}, std::pair{&state->rpm, &RPMSetting}}) {
                // If tires cannot be read, suspensions has already been taken, while tires and rpm
                // keep their earlier values and the player is sent to the login.
                if (!*read) {
                    failed = true;
                    break;
                }
                *out = **read;
            }
        }
        if (failed) {
            spdlog::error("ERRORE CARICAMENTO HEALTH E GASOLINE");
            clsOptions::connectionError = true;
            if (foundation::canLoadScene(services(), foundation::kLoginScene))
                foundation::loadScene(services(), foundation::kLoginScene);
        }
    }
    // The blocks are taken off to match the stored fuel: 70 gives (100 - 70) / 10 = 3 calls, 75
    // gives 2 because the division drops the rest, and 95 gives none. HideGasStep does not lower
    // the percentage, so the text shows the stored value throughout. A stored 0 makes ten calls
    // and can end the race before the lights go out.
    const int gas = clsOptions::percentageGasoline;
    if (gas <= 90)
        for (int i = 0; i < (100 - gas) / 10; ++i) HideGasStep();
    const int health = clsOptions::percentageHealthCar;
    if (health <= 90)
        if (auto* c = car())
            for (int i = 0; i < (100 - health) / 10; ++i) c->HideHealthCarStep();
    // This read waits until here because its handler compares the best values with the three
    // settings just taken from the car's record.
    readThen(services().database->reference(std::string(foundation::kBestValueSettings))
                 .orderByKey()
                 .equalTo(foundation::levelKey(clsOptions::level)),
         lifetime(), [this](const backend::DataSnapshot& s) { OnBestSettingsRead(s); });
}

void RoadMove::OnBestSettingsRead(const backend::DataSnapshot& snap) {
    if (!snap.exists()) {
        spdlog::warn("Best mancante a database!");
        return;
    }
    const auto& node = firstChild(snap);
    namespace best = foundation::bestSettingKey;
    auto sus = race::intAt(node, best::kSuspensions), tires = race::intAt(node, best::kTires),
         rpm = race::intAt(node, best::kRPM);
    if (!sus || !tires || !rpm) {
        spdlog::warn("Best settings incomplete: no tuning");
        return;
    }
    // A -1 among the best values drops the tuning as a whole, while a -1 among the player's
    // settings, tested in the loop below, drops just that one pair.
    if (*sus == -1 || *tires == -1 || *rpm == -1) {
        spdlog::warn("Best mancante a database!");
        return;
    }
    const std::pair<int, float> pairs[] = {{*sus, SuspensionsSetting}, {*tires, TiresSetting}, {*rpm, RPMSetting}};
    for (const auto& [best, setting] : pairs) {
        if (setting == -1.f) continue;
        if (best == 500) {
            spdlog::warn("Best value 500 has no side: setting skipped");
            continue;
        }
        // The corrections add up on the engine factor. From 1.0, deltas of 0.03 and -0.01 give
        // 1.02, which speedStep uses from the next racing frame for the speed shown, the
        // opponents, the spawn delay and the road.
        carFactor += race::bestSettingDelta(best, setting);
    }
}

void RoadMove::OnStageLeaderRead(const backend::DataSnapshot& snap) {
    setText(txtLevelStageHighScore, Multilanguage::Level() + " " + std::to_string(clsOptions::level) + " " +
                                        Multilanguage::Stage() + " " + std::to_string(clsStages::idStage));
    // The old leader is cleared before any test, so a stage without a row, or with an incomplete
    // one, has no leader at all. The caption above is set in any case.
    StageLeader.reset();
    if (!snap.exists()) return;
    const auto& row = firstChild(snap);
    namespace rowKey = foundation::rowKey;
    auto pilota = race::textAt(row, rowKey::kPilota), country = race::textAt(row, rowKey::kCountry),
         tempo = race::textAt(row, rowKey::kTime);
    if (!pilota || !country || !tempo) {
        spdlog::warn("Stage leader row incomplete: skipped");
        return;
    }
    // The leader is kept even when his time cannot be turned into HUD text; in that case just the
    // three HUD fields stay as they were.
    StageLeader = Score(*pilota, *country, *tempo);
    auto hud = race::hudStageTime(*tempo);
    if (!hud) return;
    setText(txtHighScoreStage, *hud);
    setText(txtDriverHighScoreStage, *pilota);
    race::showFlagBeside(txtDriverHighScoreStage, *country);
}

void RoadMove::OnKmLeaderRead(const backend::DataSnapshot& snap) {
    KmOverallLeader.reset();
    if (!snap.exists()) return;
    const auto& row = firstChild(snap);
    namespace rowKey = foundation::rowKey;
    auto pilota = race::textAt(row, rowKey::kPilota), country = race::textAt(row, rowKey::kCountry),
         km = race::textAt(row, rowKey::kDistance);
    // The distance is parsed here to refuse a row with no usable number, but the leader keeps the
    // text, which distanceTimeAndHud parses again for its comparison.
    auto kmValue = km ? foundation::parseDouble(*km) : std::nullopt;
    if (!pilota || !country || !kmValue) {
        spdlog::warn("Distance leader row incomplete: skipped");
        return;
    }
    KmOverallLeader = Score(*pilota, *country, *km);
    setText(txtHighKmOverall, race::kmDisplayText(*kmValue));
    setText(txtDriverHighKmOverall, *pilota);
    race::showFlagBeside(txtDriverHighKmOverall, *country);
}

void RoadMove::OnOwnKmRead(const backend::DataSnapshot& snap) {
    if (!snap.exists()) return;
    const auto& row = firstChild(snap);
    auto km = race::doubleAt(row, foundation::rowKey::kDistance);
    if (!km) {
        spdlog::warn("Own distance total unreadable");
        return;
    }
    bOwnKmRead = true;
    // The km driven before the answer arrived are added to the stored total, and so are the
    // 200-km blocks already rewarded in this race; the blocks in the stored total earn nothing.
    dMyOverall = *km + dMyOverall;
    // With 390 km stored and 15 driven before the answer, the total becomes 405 and this count 1.
    // The next frame finds floor(405 / 200) = 2 and pays for the block that was really crossed.
    // Starting from 0 instead would pay for a block earned in an earlier race.
    dQuotaTokenDistance = std::floor(*km / 200.0) + dQuotaTokenDistance;
    showOdometer(dMyOverall);
}

// Slots 0 to 5 take the whole-number positions 6 down to 1, and slots 6 and 7 take the decimal
// positions 2 and 1.
void RoadMove::showOdometer(double km) {
    for (int i = 0; i < 6; ++i) setText(txtKmDigit[static_cast<std::size_t>(i)], getKmDigit(km, 6 - i, false));
    setText(txtKmDigit[6], getKmDigit(km, 2, true));
    setText(txtKmDigit[7], getKmDigit(km, 1, true));
}

// ---------------------------------------------------------------- the frame

void RoadMove::update() {
    // An exception costs the rest of this frame, not the race: the next frame starts again from
    // the top, with whatever the failed one had already changed.
    try {
        frame();
    } catch (const std::exception& e) {
        spdlog::error("Race frame: {}", e.what());
    }
}

// The order matters. The later steps test counters that racingStep lowers, and the countdown steps
// write the same text one after the other. The offline notice and the firework sounds come before
// the first return so that they work without a stage too.
void RoadMove::frame() {
    const float dt = engine::time().deltaTime;
    connectivityWatchdog();
    fireworkSounds();
    // Nothing more until a car is chosen and a stage is loaded.
    if (!clsOptions::carNameSelected || clsStages::stageLenght == 0) return;
    countdownText();
    firstStageSteeringHints();
    readyBeforeLights();
    // Lives gone: the race stops here.
    if (!Life || !Life->activeInHierarchy() || isBlack(LastHealthBlock)) {
        // This branch is taken again in every later frame, so nothing below it runs once the lives
        // are gone, including the speed step that would set velocity again.
        livesGoneStop();
        return;
    }
    if (!racingStep(dt)) return;
    // The road's curves.
    curves();
    countdownGone();
    // The city and end banners, and the bridges.
    cityAndEndBanner();
    bridges();
    // The fuel cans on the road.
    fuelCans();
    // It comes after the distance step, so a fuel step used up in this frame is charged in this
    // frame.
    fuelUse();
    // Items and hazards on the road.
    itemsAndHazards();
    // The landscapes scroll.
    landscapes(dt);
}

// The connectivity watchdog: the notice while offline, back to the login 5 s later.
void RoadMove::connectivityWatchdog() { widgets::watchConnection(*this, noConnection); }

// A firework sound as each colour's particles are born or die.
void RoadMove::fireworkSounds() {
    // The counts are references to the object's fields, so they last from one frame to the next.
    struct Fx {
        engine::Ref<engine::ParticleSystem>& ps;
        int& count;
    };
    for (Fx fx : {Fx{fireworksParticleRed, _numberOfParticlesRed}, Fx{fireworksParticleBlue, _numberOfParticlesBlue},
                  Fx{fireworksParticleYellow, _numberOfParticlesYellow}}) {
        if (!fx.ps) continue;
        // Just the net change is seen: going from 3 to 8 particles plays one birth sound, 8 to 6
        // one death sound, and equal births and deaths within a frame play nothing.
        const int n = fx.ps->particleCount();
        if (n < fx.count) race::playSound(FireworksDeath);
        if (n > fx.count) race::playSound(FireworksBirth);
        fx.count = n;
    }
}

// The countdown shows the seconds left.
void RoadMove::countdownText() { setText(CountDownText, foundation::formatNumber(timeLeft, "0")); }

// The steering hints of the very first stage: shown at "1" in two-hands mode, gone after 20 km.
void RoadMove::firstStageSteeringHints() {
    if (clsOptions::level != 1 || clsStages::idStage != 1 || clsOptions::replayCase) return;
    // The test reads the text that countdownText has written earlier in the same frame, so that
    // step has to come first. After 20 km the arrows are hidden in each frame, whichever step
    // showed them.
    if (CountDownText && CountDownText->text == "1" && clsOptions::controlMode == "twoHands") {
        show(rightButton, true);
        show(leftButton, true);
    }
    if (fKmPercorsi >= 20) {
        show(rightButton, false);
        show(leftButton, false);
    }
}

// Before the lights count: "READY!" and the traffic-light sound.
void RoadMove::readyBeforeLights() {
    // This overwrites the number that countdownText wrote in the same frame. At 3.5 seconds the
    // text is still READY!; at 3.0 the number stays.
    if (timeLeft >= 3.5f) {
        setText(CountDownText, "READY!");
        race::playSound(TrafficLightAudio);
    }
}

// Racing, once the countdown is over: "GO!", the gearbox and the turbo once, the speed step,
// then the finish, a stop for an empty tank or a broken car, or the distance, time and HUD.
// False when the frame ends here (the car stopped for an empty tank or a broken car).
bool RoadMove::racingStep(float dt) {
    // During the countdown the answer is true, so the scenery steps of the frame still run. Racing
    // begins at exactly 0.
    if (timeLeft > 0 || !carSelected) return true;
    if (CountDownText) {
        CountDownText->color = Color::rgb(0, 255, 0);
        CountDownText->text = "GO!";
    }
    // The sound is set before the speed step, so it follows the velocity left by the previous
    // frame.
    engineSound();
    if (!bshowGear) gearboxAndTurboOnce();
    speedStep();
    // The spawner starts after speedStep, which has by then given it the delay between opponents.
    // The flag makes it start once.
    if (!bStartStage) {
        if (auto* s = spawnerComponent()) s->StartSpawn();
        bStartStage = true;
    }
    // Movement is enabled in each racing frame, so it must come before the stop below, which
    // disables it again in the same frame.
    if (auto* c = car()) c->EnableMovement();

    // The finish is tested first: a car that reaches the stage length just as its tank runs dry
    // has finished the stage.
    if (fKmPercorsi >= fStagelength) {
        stageFinish();
    } else if (bGasEmpty || (car() && car()->bHealthCarEmpty)) {
        emptyOrBrokenStop();
        return false;
    } else {
        distanceTimeAndHud(dt);
    }
    startSkyline(dt);
    return true;
}

// The gearbox and the turbo button, once at "GO!".
void RoadMove::gearboxAndTurboOnce() {
    // A race that has already ended (an empty tank at the start) keeps its turbo off.
    const bool turbo = clsOptions::nTurbo != 0 && !bRaceEnded;
    interactable(btnTurbo, turbo);
    interactable(TrasparentBtnTurbo, turbo);
    // The flag is set even when the turbo stays off, so the gear hints are shown once and not in
    // every frame.
    bshowGear = true;
    if (auto* g = gearbox()) {
        g->ShowNextRPM();
        g->ShowNextKMH();
    }
}

// An empty tank or a broken car: the car stops, no more opponents.
void RoadMove::emptyOrBrokenStop() {
    if (auto* c = car()) c->DisableMovement();
    if (auto* s = spawnerComponent()) s->StopSpawn();
    auto& w = gameObject().world();
    for (auto* e : w.findGameObjectsWithTag("Enemy Car")) w.destroy(e);
}

// The start skyline moves away with the road.
void RoadMove::startSkyline(float dt) {
    if (StartSkyline && StartSkylineInstance) {
        // The x comes from the template, but the y is carried in vecStartSkyline, since the
        // template itself does not move. With dt 0.02, velocity 0.5 and a full engine share of 1,
        // the picture goes down by 0.067 in the frame.
        vecStartSkyline = {StartSkyline->transform().position().x,
                           vecStartSkyline.y + dt * velocity * clsOptions::percentageEngine * (-6.7f), -8.f};
        StartSkylineInstance->transform().setPosition(vecStartSkyline);
    }
}

// Half a second after "GO!": the countdown routine stops, and the starter button and "GO!" go
// (the text would otherwise stay in the middle of the road for the whole race).
void RoadMove::countdownGone() {
    // Stopping the routine also freezes timeLeft at or below -0.5, which keeps racingStep in its
    // racing branch for the rest of the race.
    if (timeLeft <= -0.5f) {
        stopRoutine("LoseTime");
        show(StarterButton, false);
        if (CountDownText) CountDownText->gameObject().setActive(false);
    }
}

// Fuel use: each spent fuel step costs 10 points of fuel and a gauge block, and the next one starts.
void RoadMove::fuelUse() {
    if (fGasStep <= 0) {
        // The percentage goes down before HideGasStep, which prints it and, on the last block,
        // ends the race and writes it to the car's record. The new step starts at its full length:
        // a small overshoot below 0 is not carried over.
        clsOptions::percentageGasoline -= 10;
        HideGasStep();
        fGasStep = clsOptions::fuelFactor * 20.f;
    }
}

void RoadMove::livesGoneStop() {
    // The countdown would count on below zero over the game-over panel.
    if (CountDownText) CountDownText->gameObject().setActive(false);
    if (auto* s = spawnerComponent()) s->StopSpawn();
    auto& w = gameObject().world();
    // One object per tag is removed in a call. As this runs in each frame after the lives are
    // gone, several opponents disappear over several frames.
    for (const char* tag : {"Enemy Car", "Items", "Oil", "Fix"})
        if (auto* o = w.findWithTag(tag)) w.destroy(o);
    velocity = 0;
    race::setSoundPitch(CarSpeedAudio, 0);
}

void RoadMove::engineSound() {
    // With a startingSpeed of 80, the ramp finished and NextKMH at 0, the pitch is 80 / 156, about
    // 0.51; at a NextKMH of 76 it reaches 1. The casts avoid an integer division, which would give
    // 0 for the first of these.
    if (velocity == 0)
        race::setSoundPitch(CarSpeedAudio, 0);
    else
        race::setSoundPitch(CarSpeedAudio,
                            static_cast<float>(clsOptions::carStartingSpeed + clsOptions::NextKMH) /
                                static_cast<float>(clsOptions::startingSpeed + 76));
    // The speedometer's start ramp moves one km/h per frame towards the step's starting speed.
    if (clsOptions::carStartingSpeed < clsOptions::startingSpeed)
        clsOptions::carStartingSpeed += 1;
    else if (clsOptions::carStartingSpeed > clsOptions::startingSpeed)
        clsOptions::carStartingSpeed -= 1;
}

void RoadMove::speedStep() {
    // velocity is reset to the base value before roadVelocity works on it at the end; without this
    // the gear and car factors would pile up from frame to frame.
    velocity = clsOptions::velocity;
    // Without a row for the base speed, the HUD speed, the opponents and the gravity keep their
    // last values, but the road velocity is still worked out.
    if (const race::SpeedStep* row = race::findSpeedStep(clsOptions::velocity)) {
        const float pe = clsOptions::percentageEngine;
        // With carFactor 1.1, an engine share of 0.5 and speeds adding up to 100, the HUD shows
        // 55.0 KM/H. A damaged car is therefore slower on the HUD as well as on the road.
        const float kmh = carFactor * (pe * static_cast<float>(clsOptions::NextKMH + clsOptions::carStartingSpeed));
        setText(txtSpeed, foundation::formatNumber(kmh, "###.0") + " KM/H");
        clsOptions::deltaEnemySpeed = carFactor * (pe * row->opponentFactor);
        // The delay shrinks as the car gets faster: a numerator of 3 gives 3 seconds at factor 1
        // and 2 at factor 1.5.
        if (auto* s = spawnerComponent()) s->delayTimer = row->spawnNumerator / carFactor;
        if (auto* c = car()) c->carSpeed = row->carSpeed;
        // These are the templates, so items made from them afterwards fall at the rate of the
        // current speed step.
        for (auto* t : {&tank, &Wrench, &Turbo})
            if (*t)
                if (auto* body = (*t)->getComponent<engine::Rigidbody2D>()) body->setGravityScale(row->itemGravity);
        clsOptions::startingSpeed = row->startingSpeed;
    }
    velocity = race::roadVelocity(carFactor, velocity, clsOptions::NextKMH);
}

void RoadMove::distanceTimeAndHud(float dt) {
    fTime += dt;
    // This frame's distance feeds the stage progress, the overall total and the counters alike, so
    // they cannot drift apart. With velocity 0.5, dt 0.02 and an engine share of 0.8 it is 0.008.
    fDeltaKmPercorsi = velocity * dt * clsOptions::percentageEngine;
    fKmPercorsi += fDeltaKmPercorsi;
    setText(txtKmPercorsi, foundation::formatNumber(fKmPercorsi, "0"));
    setText(txtKmTotali, "/" + foundation::formatNumber(fStagelength, "0") + " KM");
    setText(txtTime, Multilanguage::Time() + "\n" + FormatTime(fTime));

    dMyOverall += static_cast<double>(fDeltaKmPercorsi);
    // Going from 399.9 to 400.1 changes the count from 1 to 2 and pays 5 tokens once; the new
    // count is stored before the payment. The balance is written at once and does not wait for the
    // end of the race.
    const double q = std::floor(dMyOverall / 200.0);
    if (dQuotaTokenDistance != q) {
        dQuotaTokenDistance = q;
        clsOptions::tokenWin += 5;
        clsOptions::nToken += 5;
        writeToken();
    }

    showOdometer(dMyOverall);

    if (KmOverallLeader) {
        // The leader's own figure is not replaced, so once the player has passed it the HUD
        // follows the player's total in each frame. The flag is set just when the name changes,
        // which avoids redoing it every frame.
        auto leaderKm = foundation::parseDouble(KmOverallLeader->score);
        if (leaderKm && *leaderKm < dMyOverall) {
            setText(txtHighKmOverall, race::kmDisplayText(dMyOverall));
            const bool first = !txtDriverHighKmOverall || txtDriverHighKmOverall->text != clsOptions::pilotName;
            setText(txtDriverHighKmOverall, clsOptions::pilotName);
            if (first) race::showFlagBeside(txtDriverHighKmOverall, clsOptions::userCountry);
        }
    }

    // These three use -1 for nothing ahead, so they must not be lowered from there. The group
    // after them has no such mark and runs on below 0 until another step resets it.
    for (float* c : {&fBridgeStep, &fBridgeNarrowStep, &fCurveStep})
        if (*c != -1.f) *c -= fDeltaKmPercorsi;
    for (float* c : {&fGasStep, &fCityStep, &fStageStep, &fTankStep, &fDistanceOil, &fDistanceWrench, &fDistanceTurbo,
                     &fDistanceCones, &fDistanceManAtWork})
        *c -= fDeltaKmPercorsi;

    // Despite its name the value is a fraction: 150 of 300 km gives 0.5. The length test avoids a
    // division by zero.
    if (progressItem && fStagelength > 0)
        if (auto* p = progressItem->getComponent<ProgressController>()) p->percentageComplete = fKmPercorsi / fStagelength;
}

void RoadMove::writeToken() {
    // The whole balance is written, not the 5 just won, so nToken must already be raised when this
    // is called.
    race::writeAll(*services().database, race::tokenWrites(clsOptions::userID, clsOptions::difficulty, clsOptions::nToken));
}

void RoadMove::scrollRoad(float dt) {
    offset.y += dt * (velocity * clsOptions::percentageEngine / 3.f);
    if (auto m = roadMaterial()) m->mainTextureOffset = offset;
}

// The race's later steps, at their places in the frame. Each runs in every frame that reaches it
// (during the countdown and after the finish too, with nothing moving while velocity is 0).
//
// The finish sequence (RoadMoveFinish.cpp), in every frame from the stage length on.

// ---------------------------------------------------------------- HUD operations

void RoadMove::HideGasStep() {
    // The caller lowers the percentage, not this method, which allows OnCarStateRead to use it for
    // drawing the stored fuel. A true answer from spendGaugeBlock means that the tank is empty.
    setText(txtGasoline, race::gaugeText(Multilanguage::Gasoline(), clsOptions::percentageGasoline));
    if (race::spendGaugeBlock(Gas)) OutOfFuelEnd();
}

void RoadMove::ShowGasStep() {
    // Unlike HideGasStep, this one changes the percentage itself. If there is no block to restore
    // nothing is added, so the number and the gauge stay in step.
    if (!race::restoreGaugeBlock(Gas)) return;
    clsOptions::percentageGasoline += 10;
    setText(txtGasoline, race::gaugeText(Multilanguage::Gasoline(), clsOptions::percentageGasoline));
}

void RoadMove::showEmpty(const std::string& HealthOrGas) {
    // Any text other than GAS selects the health version.
    const bool gas = HealthOrGas == "GAS";
    if (EmptyHealthOrGas) {
        engine::ui::Image* img = nullptr;
        // A child named Image is preferred; the panel's own image is used when there is no such
        // child or it has no Image component.
        if (auto* child = EmptyHealthOrGas->findChild("Image")) img = child->getComponent<engine::ui::Image>();
        if (!img) img = EmptyHealthOrGas->getComponent<engine::ui::Image>();
        if (img) img->sprite = engine::Resources::loadSprite(gas ? "Sprites/EmptyGas" : "Sprites/EmptyHealth");
    }
    setText(txtEmptyHealthOrGas, gas ? Multilanguage::EmptyGas() : Multilanguage::EmptyHealth());
    show(fingerprints, false);
    show(fingerprintsStart, false);
    show(fingerprintsSlider, false);
    show(leftButton, false);
    show(rightButton, false);
    show(EmptyHealthOrGas, true);
}

// Axis 0 is x and any other value is y. The position is read first so that the other coordinates
// stay as they are.
static void moveAxis(const engine::ObjectRef& o, int axis, float v) {
    if (!o) return;
    Vec3 p = o->transform().position();
    (axis == 0 ? p.x : p.y) = v;
    o->transform().setPosition(p);
}

void RoadMove::setFingerprintPositionX(float x) { moveAxis(fingerprints, 0, x); }
void RoadMove::setFingerprintPositionY(float y) { moveAxis(fingerprints, 1, y); }
void RoadMove::setFingerprintStartPositionX(float x) { moveAxis(fingerprintsStart, 0, x); }
void RoadMove::setFingerprintStartPositionY(float y) { moveAxis(fingerprintsStart, 1, y); }
void RoadMove::setFingerprintSliderPositionX(float x) { moveAxis(fingerprintsSlider, 0, x); }
void RoadMove::setFingerprintSliderPositionY(float y) { moveAxis(fingerprintsSlider, 1, y); }

static void colourButton(const engine::ObjectRef& b, Color c) {
    if (!b) return;
    if (auto* img = b->getComponent<engine::ui::Image>()) img->color = c;
}

void RoadMove::HighlightLeftButton() { colourButton(leftButton, Color::rgb(80, 220, 55, 255)); }
void RoadMove::HighlightRightButton() { colourButton(rightButton, Color::rgb(80, 220, 55, 255)); }
void RoadMove::FadeLeftButton() { colourButton(leftButton, Color::white()); }
void RoadMove::FadeRightButton() { colourButton(rightButton, Color::white()); }

// The blink ends when the object goes or is hidden (its renderers are switched on again).
engine::Routine RoadMove::Flash(float time, float intervalTime, ObjectRef obj) {
    float elapsed = 0;
    while (elapsed < time) {
        if (!obj || !obj->activeInHierarchy()) break;
        engine::setRenderersEnabled(*obj, false);
        elapsed += engine::time().deltaTime;
        co_await engine::waitForSeconds(intervalTime);
        // The object may be destroyed during the wait, so the reference is tested again before it
        // is used.
        if (!obj) co_return;
        engine::setRenderersEnabled(*obj, true);
        if (!obj->activeInHierarchy()) co_return;
        elapsed += engine::time().deltaTime;
        co_await engine::waitForSeconds(intervalTime);
    }
    if (obj) engine::setRenderersEnabled(*obj, true);
}

void RoadMove::startFlash(float time, float intervalTime, ObjectRef obj) {
    if (!obj) return;
    // One blink per object: a new one replaces the one still running.
    const std::string name = "Flash " + std::to_string(obj.id());
    stopRoutine(name);
    // The blink just stopped may have been in its dark half, so the renderers are switched on
    // before the new one begins.
    engine::setRenderersEnabled(*obj, true);
    startRoutine(name, Flash(time, intervalTime, obj));
}

// ---------------------------------------------------------------- race ends

RoadMove::RaceOwner RoadMove::RaceOwner::current() {
    return {clsOptions::userID, clsOptions::pilotName, clsOptions::userCountry, clsOptions::difficulty};
}

bool RoadMove::claimRaceEnd() {
    // The first caller gets true and does the work of ending the race; later ones get false and
    // must leave. The owner is recorded at this moment because the static player data may belong
    // to someone else by the time a database answer arrives.
    if (bRaceEnded) return false;
    bRaceEnded = true;
    raceOwner = RaceOwner::current();
    // Whatever ended it, no race control acts from here on.
    if (auto* g = gearbox()) g->stopShifting();
    interactable(btnTurbo, false);
    interactable(TrasparentBtnTurbo, false);
    return true;
}

void RoadMove::OutOfFuelEnd() {
    // The claim comes first, so a race that has already ended is not ended again by the last fuel
    // block. It also fixes the owner that setTotKMPercorsiToCloud uses below.
    if (!claimRaceEnd()) return;
    showEmpty("GAS");
    if (!Gas.empty() && Gas[0]) Gas[0]->color = Color::black();
    if (auto* g = gearbox()) g->stopRPM = true;
    if (auto* c = car()) {
        c->DestroyTurboFire();
        c->DestroyPendingItems();
    }
    race::showEndButtons(containerButtons, btnGameOver);
    // From the next racing frame this flag sends racingStep into emptyOrBrokenStop, which stops
    // the car and clears the opponents.
    bGasEmpty = true;
    race::raceEvent("out of fuel: race over");
    interactable(btnTurbo, false);
    interactable(TrasparentBtnTurbo, false);
    setTotKMPercorsiToCloud();
    refreshMyPacksHealthCar();
    refreshMyPacksGas();
    refreshMyPacksTurbo();
    writeCarState();
}

void RoadMove::writeCarState() {
    const race::RecordWrites writes =
        race::carStateWrites(foundation::carPath(), clsOptions::percentageGasoline, clsOptions::percentageHealthCar);
    // In the other case, such as an empty tank or a stage end that has already been sent, the
    // values are written straight away on their own.
    if (stageEnd && !stageEnd->issued()) {
        // A finished stage: part of the stage end's one update.
        for (const auto& w : writes) stageEnd->put(w.path, w.value);
        return;
    }
    race::writeAll(*services().database, writes);
}

void RoadMove::writeCarTurbo() {
    race::writeAll(*services().database, race::carTurboWrites(foundation::carPath(), clsOptions::nTurbo));
}

void RoadMove::setTotKMPercorsiToCloud() {
    if (bDistanceWritten) return;
    // The flag is set before the read goes out, so a second call made while the answer is pending
    // does not add the same km twice.
    bDistanceWritten = true;
    // The total belongs to the player who drove: who is signed in when the answer comes may differ.
    const RaceOwner who = bRaceEnded ? raceOwner : RaceOwner::current();
    const race::Driver driver{who.uid, who.pilotName, who.country, who.difficulty};
    const float km = fKmPercorsi;
    // At a finished stage the total goes into the stage end's one update (which waits for it).
    std::weak_ptr<StageEnd> chain;
    if (stageEnd && !stageEnd->issued()) {
        // Each holdOpen needs its release, or the stage end would go on waiting. The callback also
        // runs for a failed read and releases there too. The pointer is weak so that a pending
        // read does not keep the stage end alive; if it is gone, the total is written directly.
        stageEnd->holdOpen();
        chain = stageEnd;
    }
    // The answer touches nothing of the scene, so it is not bound to it: the total is still written
    // when the player leaves the race before the answer arrives.
    static const auto kRun = std::make_shared<const int>(0);
    // The database handle and the distance are copied into the callback, which does not capture
    // this, because the road object may be gone when it runs.
    const backend::Database db = *services().database;
    db.reference(foundation::distanceBoardPath(driver.difficulty, foundation::kWorldArea))
        .orderByKey()
        .equalTo(driver.uid)
        .getValueAsync()
        .continueWith(core::Lifetime(kRun), [db, km, driver, chain](const backend::Task<backend::DataSnapshot>& t) {
            // A failed read and a player without a row both give a null row; ok tells
            // distanceTotalWrites which of the two it is.
            const bool ok = t.succeeded();
            const nlohmann::json* row = ok && t.result().exists() ? &firstChild(t.result()) : nullptr;
            const race::RecordWrites writes = race::distanceTotalWrites(ok, row, km, driver);
            if (auto c = chain.lock()) {
                // The values are put in before the release, since the release allows the update to
                // be sent.
                for (const auto& w : writes) c->put(w.path, w.value);
                c->release();
                return;
            }
            race::writeAll(db, writes);
        });
}

void RoadMove::refreshMyPacksHealthCar() {
    setText(txtMyWrenchPacks, std::to_string(clsOptions::myWrenchPacks));
    // These three methods just switch a button off: with no packs left, or with the level already
    // full, as with 3 packs and health at 100. None of them switches it on again.
    if (clsOptions::myWrenchPacks == 0 || clsOptions::percentageHealthCar == 100) interactable(btnAddWrench, false);
}

void RoadMove::refreshMyPacksGas() {
    setText(txtMyGasolinePacks, std::to_string(clsOptions::myGasolinePacks));
    if (clsOptions::myGasolinePacks == 0 || clsOptions::percentageGasoline == 100) interactable(btnAddGasoline, false);
}

void RoadMove::refreshMyPacksTurbo() {
    setText(txtMyTurboPacks, std::to_string(clsOptions::myTurboPacks));
    if (clsOptions::myTurboPacks == 0 || clsOptions::nTurbo == clsOptions::nMaxTurbo) interactable(btnAddTurbo, false);
}

void RoadMove::CheckConnectionToLogin() {
    widgets::checkConnectionToLogin(*this, [this] { race::hideTopBanner(*this); });
}

void RoadMove::visitReferences(engine::References& refs) {
    // HUD texts
    ENGINE_REFERENCES(refs, txtKmPercorsi, txtKmTotali, txtTime, txtKmDigit, txtNomePilota, txtToken, txtGasoline, txtSpeed,
                      txtStage, txtMiniStart, txtMiniArrival, txtHighScoreStage, txtHighKmOverall, txtDriverHighScoreStage,
                      txtDriverHighKmOverall, txtLevelStageHighScore, txtNBoost, CountDownText, txtMyWrenchPacks,
                      txtMyGasolinePacks, txtMyTurboPacks, txtEmptyHealthOrGas);
    // caption texts
    ENGINE_REFERENCES(refs, txtRight, txtLeft, txtHighscore, txtKmOverall, txtUp, txtDown, txtSpeedDescription, txtDistance,
                      txtMainMenu, txtVideoGarage, txtVideoGasoline, txtRefill, txtZeroTokenDescription, txtBank,
                      txtRefillDescription, txtAdd1, txtAdd2, txtAdd3, txtVideoNotAvailable, txtPnlInformation,
                      txtPnlChangeDifficult, txtPnlChangeDifficultBottom);
    // gauge, panels, buttons, hints
    ENGINE_REFERENCES(refs, Gas, pnlZeroToken, pnlInformation, pnlRefill, containerButtons, FinalStage, FinalLevel,
                      EmptyHealthOrGas, noConnection, turboMaxBonus, btnTurbo, TrasparentBtnTurbo, TrasparentGearUp,
                      TrasparentGearDown, btnAddWrench, btnAddGasoline, btnAddTurbo, btnRestart, btnNextStage, btnGameOver,
                      GearUp, GearDown, leftButton, rightButton, fingerprints, fingerprintsStart, fingerprintsSlider);
    // race objects, sounds, effects, item templates
    ENGINE_REFERENCES(refs, carSelected, spawner, progressItem, difficultyImage, BridgeSign, BridgeNarrowSign, StartSkyline,
                      StarterButton, Life, LastHealthBlock, CarSpeedAudio, TrafficLightAudio, FireworksDeath, FireworksBirth,
                      EndAudio, fireworksParticleRed, fireworksParticleBlue, fireworksParticleYellow, tank, Wrench, Turbo, oil,
                      cones, conesGhost, manAtWork, manAtWorkGhost);
    // the finish
    ENGINE_REFERENCES(refs, ConfettiAudio, confettiDx, confettiSx);
    // the road's features and scenery
    ENGINE_REFERENCES(refs, Bridge, BridgeGhost, BridgeCover, BridgeAlert, BridgeNarrow, BridgeNarrowAlert, Curve, CurveGhost,
                      city, endStage, BridgeAlertAudio, BridgeNarrowAlertAudio);
    // set while the race runs
    refs.optional("StartSkylineInstance", StartSkylineInstance);
    // The optional references are objects created while the race runs, so they are empty in a
    // scene that has just been loaded.
    refs.optional("endStageInstance", endStageInstance);
    refs.optional("conesInstance", conesInstance);
    refs.optional("conesGhostInstance", conesGhostInstance);
    refs.optional("manAtWorkInstance", manAtWorkInstance);
    refs.optional("manAtWorkGhostInstance", manAtWorkGhostInstance);
    refs.optional("bridgeInstance", bridgeInstance);
    refs.optional("bridgeGhostInstance", bridgeGhostInstance);
    refs.optional("bridgeCoverInstance", bridgeCoverInstance);
    refs.optional("bridgeAlertInstance", bridgeAlertInstance);
    refs.optional("bridgeNarrowInstance", bridgeNarrowInstance);
    refs.optional("bridgeNarrowAlertInstance", bridgeNarrowAlertInstance);
    refs.optional("curveInstance", curveInstance);
    refs.optional("curveGhostInstance", curveGhostInstance);
    refs.optional("cityInstance", cityInstance);
}
