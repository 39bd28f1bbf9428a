/*
 * Runs the main menu: it loads the player's record for the chosen difficulty into the static
 * fields of clsOptions and clsStages and shows it. The set-up instance starts in a chain: awake
 * hides the panels and shows the loader, start reads the last available level, then the stage
 * database is downloaded, and finishStart makes the first call to SettaDifficulty. That call sends
 * three requests, and the loader goes away once the three are answered. A generation number drops
 * answers that belong to a difficulty chosen earlier. The rules for notices and refusals are
 * functions of their arguments alone, kept apart from the panels.
 */
#include "menus/StartRoad.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "foundation/Scenes.hpp"
#include "assets/AssetNames.hpp"
#include "foundation/Formatting.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/StageDatabase.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "foundation/dbManager.hpp"
#include "menus/CarouselView.hpp"
#include "menus/MenuServices.hpp"
#include "menus/MusicKeeper.hpp"
#include "platform/backend/Database.hpp"
#include "platform/engine/Audio.hpp"
#include "platform/engine/Texture.hpp"
#include "platform/backend/Auth.hpp"
#include "platform/services/ProviderLogin.hpp"
#include "widgets/NullSafe.hpp"
#include "widgets/Connection.hpp"

using widgets::show;
using widgets::setText;

using engine::Color;

namespace {

// A missing image counts as not black, and likewise as not hidden below, so stepBar passes over
// empty slots when it looks for the last step.
bool isBlack(const StartRoad::ImageRef& img) { return img && img->color == Color::black(); }
bool isHidden(const StartRoad::ImageRef& img) { return img && !img->gameObject().activeSelf(); }

// A record value the per-difficulty load cannot use stops the load at that step.
struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws instead of returning a default, so a damaged record is not mistaken for a real zero.
// loadRecord catches the error and gives up the rest of the load.
int intAt(const backend::DataSnapshot& node, const std::string& path) {
    auto v = foundation::valueToInt(node.child(path).value());
    if (!v) throw LoadError(path + " is missing or not a whole number");
    return *v;
}

float floatAt(const backend::DataSnapshot& node, const std::string& path) {
    auto v = foundation::valueToFloat(node.child(path).value());
    if (!v) throw LoadError(path + " is missing or not a number");
    return *v;
}

std::string textAt(const backend::DataSnapshot& node, const std::string& path) {
    auto v = foundation::valueText(node.child(path).value());
    if (!v) throw LoadError(path + " is missing");
    return *v;
}

}  // namespace

// invoke finds a method by the text registered here, so a name must match the string used at the
// call, such as "WorkaroundRepeatByTamberly".
StartRoad::StartRoad() {
    registerMethod("HidePnlNoHealthOrGas", &StartRoad::HidePnlNoHealthOrGas);
    registerMethod("HidePnlComingSoon", &StartRoad::HidePnlComingSoon);
    registerMethod("CheckConnectionToLogin", &StartRoad::CheckConnectionToLogin);
    registerMethod("WorkaroundRepeatByTamberly", &StartRoad::WorkaroundRepeatByTamberly);
}

// ---------------------------------------------------------------- pure rules

float StartRoad::engineFromHealth(int health) {
    // Each full 10 points of lost health cost 0.02: health 95 gives k = 0 and 1.0, health 73 gives
    // k = 2 and 0.96, health 0 gives k = 10 and 0.8.
    const int k = (100 - health) / 10;  // C++ division truncates toward zero
    return 1.f - 0.02f * static_cast<float>(k);
}

// A level beyond the local ones has no stage line, only the coming-soon text. Otherwise level 3,
// stage 2 of 8 gives the level line and then "2/8" after the word for stage.
std::string StartRoad::progressText(int level, int stage, int stagesOfLevel, int maxLevelLocally) {
    if (level > maxLevelLocally) return Multilanguage::ComingSoon() + "\n" + Multilanguage::Level() + " " + std::to_string(level);
    return Multilanguage::Level() + " " + std::to_string(level) + "\n" + Multilanguage::Stage() + " " +
           std::to_string(stage) + "/" + std::to_string(stagesOfLevel);
}

StartRoad::NewLevelsNotice StartRoad::newLevelsNotice(bool markerExists, int maxLocal, int available, int level,
                                                     bool alreadyShown) {
    // With a marker the player was told before, so the reminder waits until the level reached is
    // itself missing locally. With 5 local and 6 available levels, level 6 is reminded and level 5
    // is not. alreadyShown plays no part in this branch.
    if (markerExists) return maxLocal < level && maxLocal < available ? NewLevelsNotice::Remind : NewLevelsNotice::None;
    // Only levels that exist and this build lacks, once per level (the marker) and once per run
    // until focus comes back (alreadyShown).
    return maxLocal < available && !alreadyShown ? NewLevelsNotice::TellOnce : NewLevelsNotice::None;
}

// The order decides which reason the player sees. With 5 local levels, level 6 asks for a download
// if 6 are available and is coming soon if only 5 are. Health and gasoline come before tokens, and
// a single token is enough.
StartRoad::Refusal StartRoad::playRefusal(int level, int maxLocal, int available, int health, int gasoline, int tokens) {
    if (level > maxLocal && maxLocal < available) return Refusal::DownloadNewLevels;
    if (level > maxLocal) return Refusal::ComingSoon;
    if (health <= 0 || gasoline <= 0) return Refusal::NoHealthOrGas;
    if (tokens <= 0) return Refusal::ZeroToken;
    return Refusal::None;
}

// A replay needs 5 tokens, so 4 are refused and 5 pass. There is no level check here.
StartRoad::Refusal StartRoad::replayRefusal(int health, int gasoline, int tokens) {
    if (health <= 0 || gasoline <= 0) return Refusal::NoHealthOrGas;
    if (tokens < 5) return Refusal::ZeroToken;
    return Refusal::None;
}

// ---------------------------------------------------------------- sounds

void StartRoad::playClick() { menus::playSound(buttonClickFX); }
void StartRoad::playButtonClickFX() { playClick(); }

// ---------------------------------------------------------------- creation and start

void StartRoad::awake() {
    // Other instances of this component leave the shared static state and the panels alone; start,
    // update and the focus handler have the same guard.
    if (!isSetUpInstance()) return;
    // The music that plays is the one kept across scenes (this scene's own copy removes itself).
    if (auto* music = MusicKeeper::music()) menuSound = music;
    // Comes after menuSound has been pointed at the kept music, so that the source being stopped
    // is the one that plays.
    if (!clsOptions::MusicAudioOn && menuSound)
        if (auto* a = menuSound->getComponent<engine::AudioSource>()) a->stop();
    for (auto* panel : {&pnlZeroToken, &pnlConfirmSignOut, &pnlNoHealthOrGas, &pnlComingSoon, &pnlDownloadNewLevels,
                        &pnlInformations, &pnlBlockTokenVideo, &turboMaxBonus})
        show(*panel, false);
    // Fetches each registered caption again through its getter, so the texts follow the current
    // language.
    for (auto& l : labels) setText(l.text, l.getter());
    // The number of local levels is read from a label's text. If the label is missing or holds no
    // number the result is 0, and each level from 1 on then counts as not available locally.
    clsOptions::maxLevelAvailableLocally = txtMaxLevelLocally ? foundation::parseInt(txtMaxLevelLocally->text).value_or(0) : 0;
    clsOptions::flagIndex = 0;
    // Until the player's data have arrived the menu shows that it is loading, from its first frame.
    bLoader = true;
    // update copies bLoader to the panel, but only from its first run on, so the panel is shown
    // here directly.
    show(pnlLoading, true);

    if (clsOptions::showTutorial) {
        // The four pictures one after the other; the pager starts once the fourth has arrived.
        const std::string lang = clsOptions::language;
        // Each step starts the next from its callback without looking at the result, so a failed
        // download does not break the chain. lang is captured by value because the callbacks run
        // after awake has returned.
        dbManager::DownloadTutorial_1(services(), "Tutorial_1_" + lang).continueWith(lifetime(), [this, lang](const auto&) {
            dbManager::DownloadTutorial_2(services(), "Tutorial_2_" + lang).continueWith(lifetime(), [this, lang](const auto&) {
                dbManager::DownloadTutorial_3(services(), "Tutorial_3_" + lang).continueWith(lifetime(), [this, lang](const auto&) {
                    dbManager::DownloadTutorial_4(services(), "Tutorial_4_" + lang).continueWith(
                        lifetime(), [](const auto&) { clsOptions::counterTutorial = 0; });
                });
            });
        });
    } else if (btnTutorial) {
        btnTutorial->gameObject().setActive(false);
    }
}

// Start-up goes on whether or not the level could be read; a failure only skips the new-levels
// check.
void StartRoad::start() {
    if (!isSetUpInstance()) return;
    services().database->reference(std::string(foundation::kLastAvailableLevel)).getValueAsync().continueWith(
        lifetime(), [this](const backend::Task<backend::DataSnapshot>& t) {
            std::optional<int> available;
            if (t.succeeded()) available = foundation::valueToInt(t.result().value());
            if (available)
                newLevelsCheck(*available);
            else
                spdlog::warn("LastAvailableLevel could not be read; the main menu starts without the new-levels check");
            // Has the level read once more after 0.2 seconds. That repeat does not schedule
            // another.
            invoke("WorkaroundRepeatByTamberly", 0.2f);
            startAfterLevelRead();
        });
}

void StartRoad::startAfterLevelRead() {
    clsOptions::waitCoin = false;
    // finishStart runs only after this task is done, whatever its result, because the record load
    // it sets off counts stages through dbManager.
    dbManager::DownloadSqliteDB(services()).continueWith(lifetime(), [this](const auto&) { finishStart(); });
}

void StartRoad::finishStart() {
    setText(txtNomePilota, clsOptions::pilotName);
    if (imgFlagPilota) {
        // Without a picture for the country the image is made transparent, so no blank white box
        // shows in its place.
        imgFlagPilota->sprite = menus::flagPicture(clsOptions::userCountry);
        imgFlagPilota->color = imgFlagPilota->sprite ? engine::Color::white() : engine::Color::clear();
    }
    if (auto* dd = ddDifficulty.get()) {
        std::vector<engine::ui::OptionData> entries;
        // Entry 0 stands for difficulty 1, hence the - 1 when the value is set and the + 1 in the
        // listener.
        for (int d = 1; d <= 5; ++d) entries.push_back({"", engine::Resources::loadSprite(assets::difficultyPicture(d))});
        dd->addOptions(entries);
    }
    // Corrected before first use, since the number goes into database paths and selects the
    // dropdown entry.
    if (clsOptions::difficulty < 1 || clsOptions::difficulty > 5) {
        spdlog::warn("Difficulty {} is not 1 to 5; the main menu shows difficulty 3", clsOptions::difficulty);
        clsOptions::difficulty = 3;
    }
    SettaDifficulty(clsOptions::difficulty);
    if (auto* dd = ddDifficulty.get()) {
        // The value is set before the listeners are added. The other way round, this line could
        // start a second load and play the click without a press.
        dd->setValue(clsOptions::difficulty - 1);
        dd->onValueChanged.addListener([this](int entry) { SettaDifficulty(entry + 1); });
        dd->onValueChanged.addListener([this](int) { playButtonClickFX(); });
    }
}

// ---------------------------------------------------------------- new levels

void StartRoad::newLevelsCheck(int available) {
    // Kept for the later checks, for which the level read is the source.
    clsOptions::lastAvailableLevel = available;
    const int maxLocal = clsOptions::maxLevelAvailableLocally;
    // The path holds both the level and the user, so a newly available level has a marker of its
    // own and is announced again.
    auto marker = services().database->reference(foundation::newLevelsNoticePath(available, clsOptions::userID));
    marker.getValueAsync().continueWith(lifetime(), [this, marker, maxLocal, available](const backend::Task<backend::DataSnapshot>& t) {
        if (!t.succeeded()) return;
        const bool exists = t.result().exists();
        // Only the reminder depends on the player's level, so it alone is put off, and loadRecord
        // takes it up. Without a marker the check can go on at once.
        if (exists && !m_recordLoaded) {
            // The player's level of this visit is not loaded yet: the reminder waits for it.
            m_remindOnceLoaded = available;
            return;
        }
        switch (newLevelsNotice(exists, maxLocal, available, clsOptions::level, clsOptions::pnlDownloadShowed)) {
            case NewLevelsNotice::None: return;
            case NewLevelsNotice::Remind: show(pnlDownloadNewLevels, true); return;
            case NewLevelsNotice::TellOnce:
                // The marker makes later checks take the reminder branch. The flag set below
                // covers this run as well, until focus returns.
                marker.setValueAsync("");
                show(pnlDownloadNewLevels, true);
                clsOptions::pnlDownloadShowed = true;
                return;
        }
    });
}

// Failure or an unreadable value ends it quietly and without a repeat. A true thenRepeat leads to
// one more read through WorkaroundRepeatByTamberly, which passes false, so the reads do not go on
// for ever.
void StartRoad::readLastAvailableLevel(bool thenRepeat) {
    services().database->reference(std::string(foundation::kLastAvailableLevel)).getValueAsync().continueWith(
        lifetime(), [this, thenRepeat](const backend::Task<backend::DataSnapshot>& t) {
            if (!t.succeeded()) return;
            auto available = foundation::valueToInt(t.result().value());
            if (!available) return;
            newLevelsCheck(*available);
            if (thenRepeat) invoke("WorkaroundRepeatByTamberly", 0.2f);
        });
}

void StartRoad::WorkaroundRepeatByTamberly() { readLastAvailableLevel(false); }

void StartRoad::onApplicationFocus(bool focused) {
    if (!isSetUpInstance() || !focused) return;
    // Cleared before the read, so that its answer may show the notice again. Losing focus does
    // nothing.
    clsOptions::pnlDownloadShowed = false;
    readLastAvailableLevel(true);
}

// ---------------------------------------------------------------- difficulty load

void StartRoad::SettaDifficulty(int difficulty) {
    clsOptions::difficulty = difficulty;
    clsOptions::leaderboardDifficulty = difficulty;
    bLoader = true;
    // The answers carry this number. If the player switches from 2 to 4 before the answers for 2
    // arrive, those no longer match and neither change the menu nor count as finished.
    const std::uint64_t generation = ++m_generation;
    // Two rankings and the player's record. The number must equal the requests below that end in
    // requestFinished: too high and the loader stays, too low and it goes early. The write of the
    // current difficulty is not counted.
    m_pendingRequests = 3;
    const std::string uid = clsOptions::userID;
    auto db = services().database->root();

    // Makes the callback for one pair of ranking labels. A failed or empty answer leaves the texts
    // as they are but still counts as finished, so the loader does not wait for it.
    auto rank = [this, generation](TextRef position, TextRef points) {
        return [this, generation, position, points](const backend::Task<backend::DataSnapshot>& t) {
            if (generation != m_generation) return;  // an older difficulty's answer
            if (t.succeeded() && t.result().exists()) {
                if (auto p = foundation::valueText(t.result().child(std::string(foundation::kChampPositionRank)).value())) setText(position, *p);
                if (auto p = foundation::valueText(t.result().child(std::string(foundation::kChampPositionPoints)).value())) setText(points, *p + " " + Multilanguage::Points());
            }
            requestFinished(generation);
        };
    };
    db.child(foundation::champPositionPath(difficulty, foundation::kWorldArea, uid))
        .getValueAsync()
        .continueWith(lifetime(), rank(txtRankWW, txtRankPtsWW));
    db.child(foundation::champPositionPath(difficulty, clsOptions::userCountry, uid))
        .getValueAsync()
        .continueWith(lifetime(), rank(txtRankLocal, txtRankPtsLocal));
    // The uid becomes part of the path being written, so it has to be a valid key first.
    if (backend::isValidKey(uid))
        db.child(std::string(foundation::kPlayers)).child(uid).child(std::string(foundation::record::kCurrentDifficulty)).setValueAsync(difficulty);
    // Filtering by key yields at most one record, because keys are unique among siblings. With no
    // match the loop does not run and the request is finished all the same.
    db.child(std::string(foundation::kPlayers)).orderByKey().equalTo(uid).getValueAsync().continueWith(
        lifetime(), [this, generation, difficulty](const backend::Task<backend::DataSnapshot>& t) {
            if (generation != m_generation) return;
            if (t.succeeded())
                for (const auto& record : t.result().children()) loadRecord(record, difficulty);
            requestFinished(generation);
        });
}

void StartRoad::requestFinished(std::uint64_t generation) {
    if (generation != m_generation) return;
    // Three answers take the count from 3 to 0, in whatever order they come. update then hides the
    // panel.
    if (--m_pendingRequests <= 0) bLoader = false;
}

// Reads the record step by step into the static fields. A LoadError ends it at that point: values
// already assigned stay, and what follows is skipped, including the texts, the bars and
// m_recordLoaded. As the error is caught here, the caller still reports its request as finished.
void StartRoad::loadRecord(const backend::DataSnapshot& record, int difficulty) {
    namespace keys = foundation::record;
    const int d = difficulty;
    try {
        // Read first, because the paths of the car's own values further down are built from this
        // id.
        const std::string carId = textAt(record, keys::carSelected(d));
        auto picture = menus::carPicture(carId);
        if (!picture) throw LoadError("car '" + carId + "' has no picture");
        clsOptions::carNameSelected = picture;

        // Emptied first, as each difficulty has its own cars and a reload would otherwise add to
        // the old list. The car ids are the keys of the children, not their values.
        clsOptions::unlockedCars.clear();
        for (const auto& car : record.child(keys::cars(d)).children()) clsOptions::unlockedCars.push_back(car.key());

        // Called once both the selected car and the unlocked cars are those of this difficulty.
        if (Carousel)
            if (auto* carousel = Carousel->getComponent<CarouselView>()) carousel->SetCarSelected();

        clsOptions::level = intAt(record, keys::currentLevel(d));
        clsStages::idStage = intAt(record, keys::currentStage(d));

        namespace carKey = foundation::carKey;
        // Builds the path of one value of the selected car at this difficulty.
        auto car = [&](std::string_view key) { return keys::carValue(d, carId, key); };
        clsOptions::nTurbo = intAt(record, car(carKey::kTurbo));
        clsOptions::nMaxTurbo = intAt(record, car(carKey::kMaxTurbo));
        clsOptions::engineFactor = floatAt(record, car(carKey::kEngineFactor));
        clsOptions::fuelFactor = floatAt(record, car(carKey::kFuelFactor));

        clsOptions::nToken = intAt(record, keys::tokens(d));
        clsOptions::dataTokenClick = textAt(record, keys::tokenBlockDay(d));
        clsOptions::nTokenClick = intAt(record, keys::tokenBlockClicks(d));

        clsOptions::percentageHealthCar = intAt(record, car(carKey::kHealth));
        clsOptions::percentageGasoline = intAt(record, car(carKey::kGasoline));

        // A pack that is absent counts as 0, but one that is present and not a whole number still
        // stops the load.
        auto pack = [&](std::string_view name) {
            const std::string path = keys::packs(d, name);
            return record.hasChild(path) ? intAt(record, path) : 0;
        };
        clsOptions::myWrenchPacks = pack(keys::kWrenchPack);
        clsOptions::myGasolinePacks = pack(keys::kGasolinePack);
        clsOptions::myTurboPacks = pack(keys::kTurboPack);

        setText(txtGasoline, std::to_string(clsOptions::percentageGasoline) + "%");
        setText(txtHealth, std::to_string(clsOptions::percentageHealthCar) + "%");
        setText(txtToken, std::to_string(clsOptions::nToken));
        clsOptions::percentageEngine = engineFromHealth(clsOptions::percentageHealthCar);

        // Stays 0 if there is no dbManager or the count fails. The load goes on, and the text then
        // reads, for example, "2/0".
        int stages = 0;
        if (auto* db = gameObject().getComponent<dbManager>()) {
            try {
                stages = db->getNStageFromDB(clsOptions::level);
            } catch (const foundation::StageDatabaseError& e) {
                spdlog::warn("Main menu: the stages of level {} cannot be counted: {}", clsOptions::level, e.what());
            }
        }
        const int maxLocal = clsOptions::maxLevelAvailableLocally;
        // Only stored here; update writes it to the label.
        sLevelStage = progressText(clsOptions::level, clsStages::idStage, stages, maxLocal);
        RefreshInfoCar();

        // From here on newLevelsCheck can judge a reminder itself, since clsOptions::level is now
        // the player's.
        m_recordLoaded = true;
        // Takes the waiting reminder and empties it in one step, so a later change of difficulty
        // does not show it again. The first argument is true because a reminder is only put off
        // when its marker exists.
        if (auto available = std::exchange(m_remindOnceLoaded, std::nullopt);
            available && newLevelsNotice(true, maxLocal, *available, clsOptions::level, false) == NewLevelsNotice::Remind)
            show(pnlDownloadNewLevels, true);

        // Levels beyond the local ones need no backgrounds. The level presentation belongs to
        // stage 1, so its picture is fetched only then, while the stage background is fetched in
        // both cases.
        if (clsOptions::level <= maxLocal) {
            clsOptions::showLevelPresentation = clsStages::idStage == 1;
            if (clsOptions::showLevelPresentation) dbManager::DownloadBackgroundLevel(services());
            dbManager::DownloadBackgroundStage(services());
        }
    } catch (const LoadError& e) {
        spdlog::error("ERRORE CARICAMENTO LIVELLO E STAGE \n{}", e.what());
    }
}

// ---------------------------------------------------------------- bars

void StartRoad::reactivateBar(const Bar& bar) {
    for (const auto& seg : bar)
        if (seg) seg->color = Color::white();
}

// Needed for Turbo alone: the other two bars only change colour, whereas HideTurbo switches
// segments off.
void StartRoad::reshowBar(const Bar& bar) {
    for (const auto& seg : bar)
        if (seg) seg->gameObject().setActive(true);
}

namespace {
// The first segment from index 1 on whose state is `is`, then the one before it gets `make`; when
// none is, the fallback index does.
template <class Is, class Make>
void stepBar(const StartRoad::Bar& bar, Is is, Make make, int fallback) {
    // The bar itself holds the position, and each call moves it one segment to the left. With ten
    // segments and fallback 9, the first call changes index 9, the second finds 9 and changes 8.
    // Once index 0 is reached, further calls repeat it without effect. An empty bar gives fallback
    // -1, which is rejected below.
    for (std::size_t i = 1; i < bar.size(); ++i) {
        if (is(bar[i])) {
            if (bar[i - 1]) make(bar[i - 1]);
            return;
        }
    }
    if (fallback >= 0 && fallback < static_cast<int>(bar.size()) && bar[static_cast<std::size_t>(fallback)])
        make(bar[static_cast<std::size_t>(fallback)]);
}
// Neither helper checks for null; stepBar only passes images it has tested.
void blacken(const StartRoad::ImageRef& img) { img->color = Color::black(); }
void hide(const StartRoad::ImageRef& img) { img->gameObject().setActive(false); }
}  // namespace

// The used-up charges start to the left of the slots that will be hidden: with ten segments and
// hideTurbo 4, the first to turn black is index 5.
void StartRoad::DeactivateTurbo(int hideTurbo) {
    stepBar(Turbo, isBlack, blacken, static_cast<int>(Turbo.size()) - 1 - hideTurbo);
}

void StartRoad::HideTurbo() {
    setText(txtTurbo, std::to_string(clsOptions::nTurbo) + "/" + std::to_string(clsOptions::nMaxTurbo));
    stepBar(Turbo, isHidden, hide, static_cast<int>(Turbo.size()) - 1);
}

void StartRoad::HideGasStep() {
    setText(txtGasoline, std::to_string(clsOptions::percentageGasoline) + "%");
    stepBar(Gas, isBlack, blacken, static_cast<int>(Gas.size()) - 1);
}

void StartRoad::HideHealthCarStep() {
    setText(txtHealth, std::to_string(clsOptions::percentageHealthCar) + "%");
    stepBar(HealthCar, isBlack, blacken, static_cast<int>(HealthCar.size()) - 1);
}

// The bars are first put back to full, because the steps continue from the state they find and a
// second refresh would otherwise remove segments on top of the first.
void StartRoad::RefreshInfoCar() {
    reactivateBar(Gas);
    reactivateBar(HealthCar);
    reactivateBar(Turbo);
    reshowBar(Turbo);
    setText(txtGasoline, std::to_string(clsOptions::percentageGasoline) + "%");
    setText(txtHealth, std::to_string(clsOptions::percentageHealthCar) + "%");
    // Capacity and charges index ten slots: a record holding more (or less) is drawn within 0 to 10.
    const int maxTurbo = std::clamp(clsOptions::nMaxTurbo, 0, 10);
    // Clamped for the bar only; the text below shows the values as recorded.
    const int turbo = std::clamp(clsOptions::nTurbo, 0, 10);
    setText(txtTurbo, std::to_string(clsOptions::nTurbo) + "/" + std::to_string(clsOptions::nMaxTurbo));
    const int h = 10 - maxTurbo;
    const int u = maxTurbo - turbo;
    // With a capacity of 6 and 4 charges, h is 4 and u is 2. Indices 5 and 4 turn black, then 9,
    // 8, 7 and 6 are hidden, leaving 0 to 3 white. If charges exceed capacity, u is negative and
    // nothing turns black.
    for (int i = 0; i < u; ++i) DeactivateTurbo(h);
    for (int i = 0; i < h; ++i) HideTurbo();
    // One segment per full 10 percent missing: 73% gives 27 / 10 = 2 black segments. Values above
    // 100 leave the bar full.
    for (int i = 0; i < (100 - clsOptions::percentageGasoline) / 10; ++i) HideGasStep();
    for (int i = 0; i < (100 - clsOptions::percentageHealthCar) / 10; ++i) HideHealthCarStep();
}

// ---------------------------------------------------------------- every frame

void StartRoad::update() {
    if (!isSetUpInstance()) return;
    setText(txtLevelStage, sLevelStage);
    // bLoader decides and the panel follows; setActive is called only when the two differ.
    if (pnlLoading && pnlLoading->activeSelf() != bLoader) pnlLoading->setActive(bLoader);
    widgets::watchConnection(*this, noConnection, "Error. Check internet connection!");
    // A request that is used once. It is cleared even if the button is missing, so it does not
    // stay pending.
    if (clsOptions::openFriendPanel) {
        if (btnOpenFriends) btnOpenFriends->click();
        clsOptions::openFriendPanel = false;
    }
}

void StartRoad::CheckConnectionToLogin() { widgets::checkConnectionToLogin(*this); }

// ---------------------------------------------------------------- panels and sign-out

void StartRoad::closeConfirmSignOut() { playClick(); show(pnlConfirmSignOut, false); }
void StartRoad::closeZeroToken() { playClick(); show(pnlZeroToken, false); }
void StartRoad::closeDownloadNewLevels() { playClick(); show(pnlDownloadNewLevels, false); }
// Unlike the close methods above, this and the next one play no click; both are also registered by
// name in the constructor.
void StartRoad::HidePnlNoHealthOrGas() { show(pnlNoHealthOrGas, false); }
void StartRoad::HidePnlComingSoon() { show(pnlComingSoon, false); }

// Signs out at once; it does not open pnlConfirmSignOut.
void StartRoad::showConfirmSignOut() {
    playClick();
    SignOut();
}

void StartRoad::SignOut() {
    playClick();
    // The music is kept across scenes, so it has to be destroyed here or it would play on after
    // the login scene has loaded.
    if (auto* music = MusicKeeper::music()) music->world().destroy(music);
    // The login screen prepares the Google sign-in whenever it opens, so it always has been by now.
    if (const auto& google = services().googleSignIn) {
        google->signOut();
        google->disconnect();
    }
    // Set before the login scene is loaded, so that it is already there when that scene starts.
    clsOptions::fromLogout = true;
    if (auto& a = services().auth) a->signOut();
    foundation::loadScene(services(), foundation::kLoginScene);
}

// Points the references of a cloned instance at the clone's counterparts. A new reference member
// has to be added here as well, and so do references inside containers, like the bar segments and
// the label texts.
void StartRoad::remapReferences(const engine::CloneMap& map) {
    map.remap(ddDifficulty);
    for (auto* o : {&pnlLoading, &noConnection, &pnlZeroToken, &pnlNoHealthOrGas, &pnlComingSoon, &pnlDownloadNewLevels,
                    &pnlConfirmSignOut, &pnlInformations, &pnlBlockTokenVideo, &turboMaxBonus, &menuSound, &buttonClickFX,
                    &TokenPayAudio, &Carousel})
        map.remap(*o);
    for (auto* t : {&txtNomePilota, &txtLevelStage, &txtToken, &txtHealth, &txtGasoline, &txtTurbo, &txtMaxLevelLocally,
                    &txtRankWW, &txtRankPtsWW, &txtRankLocal, &txtRankPtsLocal})
        map.remap(*t);
    map.remap(imgFlagPilota);
    for (auto* b : {&btnOpenFriends, &btnTutorial, &btnPlay, &btnReplay}) map.remap(*b);
    for (auto* bar : {&Gas, &HealthCar, &Turbo})
        for (auto& seg : *bar) map.remap(seg);
    for (auto& l : labels) map.remap(l.text);
}
