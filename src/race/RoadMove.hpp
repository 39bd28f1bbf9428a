#pragma once
// The controller of the race scene "GroundZero", on the road object: the set-up when the scene is
// created and started, the per-frame race (countdown, speed, distance, clock, fuel, the 200-km
// reward, the HUD) and the small HUD operations the car and the stage end call.
#include <array>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/Material.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/Object.hpp"
#include "platform/engine/ParticleSystem.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/Text.hpp"
#include "foundation/Formatting.hpp"
#include "platform/backend/Database.hpp"
#include "race/RaceEvents.hpp"
#include "race/Score.hpp"
#include "race/itemLeaderboardDistance.hpp"
#include "race/itemLeaderboardTime.hpp"

class carController;
class carSpawner;
class StageEnd;
class GearController;
class ProgressController;

class RoadMove : public engine::Cloneable<RoadMove> {
public:
    using itemLeaderboardTime = race::itemLeaderboardTime;
    using itemLeaderboardDistance = race::itemLeaderboardDistance;
    using Score = race::Score;
    using TextRef = engine::Ref<engine::ui::Text>;
    using ImageRef = engine::Ref<engine::ui::Image>;
    using ButtonRef = engine::Ref<engine::ui::Button>;
    using ObjectRef = engine::ObjectRef;

    // ---- scene references ----
    // HUD texts
    TextRef txtKmPercorsi, txtKmTotali, txtTime;
    std::array<TextRef, 8> txtKmDigit;  // txtKmDigit1 … txtKmDigit8
    TextRef txtNomePilota, txtToken, txtGasoline, txtSpeed, txtStage, txtMiniStart, txtMiniArrival;
    TextRef txtHighScoreStage, txtHighKmOverall, txtDriverHighScoreStage, txtDriverHighKmOverall;
    TextRef txtLevelStageHighScore, txtNBoost, CountDownText;
    TextRef txtMyWrenchPacks, txtMyGasolinePacks, txtMyTurboPacks, txtEmptyHealthOrGas;
    // caption texts
    TextRef txtRight, txtLeft, txtHighscore, txtKmOverall, txtUp, txtDown, txtSpeedDescription, txtDistance;
    TextRef txtMainMenu, txtVideoGarage, txtVideoGasoline, txtRefill, txtZeroTokenDescription, txtBank;
    TextRef txtRefillDescription, txtAdd1, txtAdd2, txtAdd3, txtVideoNotAvailable, txtPnlInformation;
    TextRef txtPnlChangeDifficult, txtPnlChangeDifficultBottom;
    // fuel gauge
    std::vector<ImageRef> Gas;
    // panels
    ObjectRef pnlZeroToken, pnlInformation, pnlRefill, containerButtons, FinalStage, FinalLevel;
    ObjectRef EmptyHealthOrGas, noConnection, turboMaxBonus;
    // buttons
    ButtonRef btnTurbo, TrasparentBtnTurbo, TrasparentGearUp, TrasparentGearDown;
    ButtonRef btnAddWrench, btnAddGasoline, btnAddTurbo;
    ObjectRef btnRestart, btnNextStage, btnGameOver, GearUp, GearDown, leftButton, rightButton;
    // hints
    ObjectRef fingerprints, fingerprintsStart, fingerprintsSlider;
    // race objects
    ObjectRef carSelected, spawner, progressItem, difficultyImage, BridgeSign, BridgeNarrowSign;
    ObjectRef StartSkyline, StarterButton, Life;
    ImageRef LastHealthBlock;
    // sounds
    ObjectRef CarSpeedAudio, TrafficLightAudio, FireworksDeath, FireworksBirth;
    std::array<ObjectRef, 5> EndAudio;  // EndAudio1 … EndAudio5
    // effects
    engine::Ref<engine::ParticleSystem> fireworksParticleRed, fireworksParticleBlue, fireworksParticleYellow;
    // templates of the items the road places
    ObjectRef tank, Wrench, Turbo, oil, cones, conesGhost, manAtWork, manAtWorkGhost;
    // templates of the road's features and scenery, their sounds
    ObjectRef Bridge, BridgeGhost, BridgeCover, BridgeAlert, BridgeNarrow, BridgeNarrowAlert, Curve, CurveGhost;
    ObjectRef city, endStage;
    ObjectRef BridgeAlertAudio, BridgeNarrowAlertAudio;

    // ---- state ----
    float fArrange = 2.46f;
    engine::Vec2 offset{0, 0};
    float fStagelength = 0;
    float fStageStep = 0;
    float fCityStep = 0;
    std::string selectedPanorama;
    float timeLeft = 3.5f;
    float fBridgeStep = -1, fBridgeNarrowStep = -1, fCurveStep = -1;
    bool showItem = true;
    float fTankStep = 20;
    float fDistanceWrench = 30;
    float fDistanceTurbo = 10;
    float fDistanceOil = 5, fDistanceCones = 5, fDistanceManAtWork = 5;
    float fGasStep = 0;
    float carFactor = 1;
    float SuspensionsSetting = -1, TiresSetting = -1, RPMSetting = -1;
    std::vector<int> kmBridgeList, kmBridgeNarrowList, kmCurveList;
    std::string spriteBridge, spriteBridgeNarrow;
    std::vector<int> kmLinkArray;
    std::vector<float> randomOilScum, randomTurbo, randomCones, randomManAtWork, randomWrench;
    std::optional<Score> StageLeader;
    std::optional<Score> KmOverallLeader;
    double dMyOverall = 0;
    double dQuotaTokenDistance = 0;
    ObjectRef StartSkylineInstance;
    engine::Vec3 vecStartSkyline{};
    float fKmPercorsi = 0;
    float fTime = 0;
    float fDeltaKmPercorsi = 0;
    float velocity = 0;
    bool bshowGear = false;
    bool bStartStage = false;
    bool bGasEmpty = false;
    bool bStageEnd = false;
    int _numberOfParticlesRed = 0, _numberOfParticlesBlue = 0, _numberOfParticlesYellow = 0;
    int tokenWinStage = 0, tokenWinLevel = 0;

    // items and hazards on the road
    ObjectRef conesInstance, conesGhostInstance, manAtWorkInstance, manAtWorkGhostInstance;
    engine::Vec3 vecCones{}, vecManAtWork{};

    // bridges, narrow bridges and curves
    ObjectRef bridgeInstance, bridgeGhostInstance, bridgeCoverInstance, bridgeAlertInstance;
    ObjectRef bridgeNarrowInstance, bridgeNarrowAlertInstance, curveInstance, curveGhostInstance;
    engine::Vec3 vecBridge{}, vecBridgeCover{}, vecBridgeAlert{}, vecBridgeNarrow{}, vecBridgeNarrowAlert{}, vecCurve{};
    bool bBridgeShow = false, bBridgeNarrowShow = false;
    bool bBridgeAlertShow = false, bBridgeNarrowAlertShow = false;
    bool bSignShowed = false, bSignNarrowShowed = false;
    bool bCurve = false, bMultiplySpawn = false;
    // Index in the stage record's lists of the bridge, narrow bridge and curve counted down to.
    int indexBridge = -1, indexBridgeNarrow = -1, indexCurve = -1;

    // scenery
    int nSwitchPanorama = 0;
    int nSwitchInProg = 0;
    bool bOneShotPanoramaEnd = false;
    bool bCityShow = false, bStageShow = false;
    ObjectRef cityInstance;  // the end banner (endStageInstance) is the finish's below
    engine::Vec3 vecCity{};

    // ---- the finish and the stage end (RoadMoveFinish.cpp, StageEnd.*) ----
    // the end banner (placed by the road scenery before the finish), the confetti and its sound
    ObjectRef endStageInstance, ConfettiAudio;
    engine::Ref<engine::ParticleSystem> confettiDx, confettiSx;
    bool bStopEnd = false;
    float fTimeEndStage = 0;
    float xArrivePosition = 0;
    engine::Vec3 vecEndStage{};
    engine::Vec3 vecCarSelected{};
    bool firstPosition = false, secondPosition = false;
    std::string sNewScoreTime;
    foundation::TimeSpan newScoreTime;
    // The level and stage raced, captured when the race starts; the stage end works on these.
    int raceLevel = 0, raceStage = 0;
    // The stage end has moved the game state on to the next stage or level (the end panel offers
    // "next stage" only then).
    bool bNextStageReady = false;
    std::shared_ptr<StageEnd> stageEnd;  // made at the finish

    // One end per race: the first end (finish, out of fuel, health empty, lives gone) claims it.
    bool bRaceEnded = false;
    // The player whose race it is, taken when the end is claimed: the results are theirs, whoever
    // is signed in when the database answers.
    struct RaceOwner {
        std::string uid, pilotName, country;
        int difficulty = 0;
        static RaceOwner current();
    };
    RaceOwner raceOwner;
    // The distance total has been written for this race.
    bool bDistanceWritten = false;
    // The player's own distance total has been read (or found missing).
    bool bOwnKmRead = false;

    std::mt19937 rng{race::nextRaceSeed()};

    RoadMove();

    void awake() override;
    void start() override;
    void update() override;
    void visitReferences(engine::References& refs) override;

    // Set-up
    void RequestBanner();
    static std::vector<float> GenerateRandomItem(std::mt19937& rng, int nItem, float StartPosition, float stagelength);
    engine::Routine LoseTime();
    // Answers of the race's reads (children in query order); a failed read calls none of them.
    void OnLastPlayRead(const backend::DataSnapshot& snap, const std::string& date);
    void OnCarStateRead(const backend::DataSnapshot& snap);
    void OnBestSettingsRead(const backend::DataSnapshot& snap);
    void OnStageLeaderRead(const backend::DataSnapshot& snap);
    void OnKmLeaderRead(const backend::DataSnapshot& snap);
    void OnOwnKmRead(const backend::DataSnapshot& snap);

    // Race clock text.
    static std::string FormatTime(float seconds);

    // HUD operations
    void HideGasStep();
    void ShowGasStep();
    void showEmpty(const std::string& HealthOrGas);
    static std::string getKmDigit(double KmOverall, int position, bool decim);
    void setFingerprintPositionX(float x);
    void setFingerprintPositionY(float y);
    void setFingerprintStartPositionX(float x);
    void setFingerprintStartPositionY(float y);
    void setFingerprintSliderPositionX(float x);
    void setFingerprintSliderPositionY(float y);
    void HighlightLeftButton();
    void HighlightRightButton();
    void FadeLeftButton();
    void FadeRightButton();
    engine::Routine Flash(float time, float intervalTime, ObjectRef obj);
    // Starts Flash on obj, ending a blink of the same object still running.
    void startFlash(float time, float intervalTime, ObjectRef obj);

    // Race ends
    // Claims the end of this race; false when another end has already run.
    bool claimRaceEnd();
    // The out-of-fuel end (the empty step of the fuel gauge).
    void OutOfFuelEnd();
    // Adds this race's km to the player's distance total (WW and country), once per race.
    void setTotKMPercorsiToCloud();
    void refreshMyPacksHealthCar();
    void refreshMyPacksGas();
    void refreshMyPacksTurbo();
    void CheckConnectionToLogin();
    // The player record's state of the raced car: Gasoline, then Health (the ends of a race), and
    // the turbo charges (a turbo picked up).
    void writeCarState();
    void writeCarTurbo();

    // The end of a finished stage, called by name when the finish animation ends
    // (RoadMoveEndPanel.cpp): the end buttons with the replay, then the next stage once the stage end
    // has moved the game state on, its tap hint blinking.
    void ShowPnlEnd();
    void ShowNextStage();
    void ShowTapHere();
    void HideTapHere();
    void ConfettiAudioPlay();
    // The caption of the next-stage button.
    engine::ui::Text* nextStageText() const;

    // The road's scroll: texture offset y += dt × velocity × engine / 3.
    void scrollRoad(float dt);

    // The road's material (its texture scrolls with the distance).
    std::shared_ptr<engine::Material> roadMaterial() const;
    // Gives the road the resources material "Sprites/Panorami/Materials/PanoramaRoad" + suffix,
    // keeping its texture scale; false (logged, the old material kept) when it is missing or the
    // name is refused.
    bool setRoadMaterial(const std::string& suffix);

    // Where the road's items go (x drawn between the bounds, both included).
    struct Lane {
        float x1, x2;
    };
    static constexpr Lane kFuelRoad{-1.18f, 1.576f};
    static constexpr Lane kItemRoad{-1.18f, 1.57f};
    static constexpr Lane kNarrowBridgeLane{-0.02f, 0.38f};
    static constexpr Lane kBridgeLane{-0.45f, 0.88f};
    static constexpr Lane kMenAtWorkLane{-0.81f, 1.17f};
    // The car's and the opponents' lateral range on the open road, on a bridge, on a narrow bridge.
    static constexpr Lane kOpenRoad{-1.18f, 1.576f};
    static constexpr Lane kOnBridge{-0.614f, 1.04f};
    static constexpr Lane kOnNarrowBridge{-0.02f, 0.38f};
    // The depth of what the road brings along (skylines, the end banner, bridges, curves, alerts):
    // in front of the road, behind the opponents and the car.
    static constexpr float kSceneryZ = -8.f;
    bool narrowBridgeNear() const { return fBridgeNarrowStep > 0 && fBridgeNarrowStep < 10.5f; }
    bool bridgeNear() const { return fBridgeStep > 0 && fBridgeStep < 10.5f; }
    // The x of a pickup placed now on this part of the road: in the lane a bridge or a narrow
    // bridge close ahead leaves open.
    float pickupX(Lane road);

private:
    void creationStep();
    void startStep();
    void frame();
    // The frame's steps, in their order.
    void connectivityWatchdog();
    void fireworkSounds();
    void countdownText();
    void firstStageSteeringHints();
    void readyBeforeLights();
    bool racingStep(float dt);
    void gearboxAndTurboOnce();
    void emptyOrBrokenStop();
    void startSkyline(float dt);
    void countdownGone();
    void fuelUse();
    void distanceTimeAndHud(float dt);
    void engineSound();
    void speedStep();
    void livesGoneStop();
    void showOdometer(double km);
    void takeStageLists();
    void drawItemMarks();

    // Calls into the race's later steps, at their places in the frame.
    void stageFinish();          // the finish sequence, in every frame from the stage length on
    void curves();               // curves: approach, entry and motion
    void cityAndEndBanner();     // the finish town's skyline and the end banner
    void bridges();              // bridges, narrow bridges and their alerts
    void fuelCans();             // fuel cans every fTankStep km
    void itemsAndHazards();      // oil, wrenches, turbo charges, the narrow-bridge window, cones, men at work
    void landscapes(float dt);   // landscape changes, the last-3-km material, the road's scroll
    // items and hazards
    engine::GameObject* placeItem(const ObjectRef& templ, float x, float y, float zOffset);
    void oilSlicks();
    void wrenchesOrTurbo(std::vector<float>& marks, float& cooldown, float minDistance, bool wanted,
                         const ObjectRef& templ, const char* what);
    void narrowBridgeWindow();
    void conesAndMenAtWork(float dt);
    // bridges and curves
    float roadTravel(float dt) const;  // how far the road moves down in this frame (world units)
    void nextOfKind(int kind);
    void bridgeEntry();
    void bridgeMotion(float dt);
    void narrowBridgeEntry();
    void narrowBridgeMotion(float dt);
    // A bridge's or a narrow bridge's alert on the road and the sign that blinks when it has come near.
    struct Alert {
        float step;  // km until the bridge
        const ObjectRef& templ;
        ObjectRef& instance;
        engine::Vec3& at;
        bool& placed;
        bool& signShowed;
        const ObjectRef& sign;
        const ObjectRef& audio;
        const char* what;
    };
    void alert(const Alert& a, float s);
    void carLimits(Lane lane);
    void spawnRange(Lane lane);
    // scenery
    void completeLandscapeChange();

    carController* car() const;
    carSpawner* spawnerComponent() const;
    GearController* gearbox() const;
    void writeToken();
};
