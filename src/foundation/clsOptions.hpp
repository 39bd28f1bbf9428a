#pragma once
// The game state shared by every screen: one process-wide set of static fields, read and written
// directly on the main thread. No logic lives here: no validation, no notification, no saving;
// whatever must outlive the run is written to the cloud database by the code that changes it.
//
// Conventions of the fields:
// - a text is "absent" while it is empty (its initial state);
// - a picture is an engine sprite, absent while null; a new download replaces the sprite a field holds;
// - a handle points at a platform service object (owned by its service, valid for the whole run),
//   absent while null;
// - the two lists are made once with the state and never replaced: clear and refill them in place,
//   so a reference taken earlier sees the new content.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Fields.hpp"
#include "platform/engine/Object.hpp"
#include "platform/engine/Texture.hpp"

namespace backend {
class Auth;
}
namespace core {
struct Services;
}  // namespace core
namespace services {
class BannerView;
class RewardedVideo;
class InterstitialAd;
}  // namespace services

struct clsOptions {
    using Picture = std::shared_ptr<engine::Sprite>;

    // identity
    static inline std::string userID;
    static inline std::string userCountry;
    // race
    static inline float velocity = 0.0f;
    // selection
    static inline int difficulty = 0;
    // race
    static inline float deltaEnemySpeed = 0.0f;
    // selection
    static inline int level = 0;
    // race: display name of the current level's region
    static inline std::string country;
    // car
    static inline int nTurbo = 0;
    static inline int nMaxTurbo = 0;
    // economy
    static inline int nToken = 0;
    // selection: picture of the selected car; its name is the car id
    static inline Picture carNameSelected;
    // settings: "twoHands" or "Swipe"
    static inline std::string controlMode;
    // car
    static inline float engineFactor = 0.0f;
    static inline float fuelFactor = 0.0f;
    // car state
    static inline float percentageEngine = 0.0f;
    static inline int percentageGasoline = 0;
    static inline int percentageHealthCar = 0;
    static inline int storedGasoline = 0;
    static inline int storedHealthCar = 0;
    static inline int storedTurbo = 0;
    // race
    static inline int rpmItem = 0;
    // identity: driver name, upper case
    static inline std::string pilotName;
    static inline backend::Auth* auth = nullptr;  // the service's own object, not owned here
    // flow
    static inline bool fromLogout = false;
    // ads
    static inline services::BannerView* bannerView = nullptr;
    static inline services::RewardedVideo* rewardVideo = nullptr;
    static inline services::InterstitialAd* rewardInterstitial = nullptr;
    static inline bool videoAvailable = false;
    static inline bool videoInterstitialAvailable = false;
    // rewards
    static inline int turboRewardPacks = 0;
    static inline int tanksReward = 0;
    static inline int wrenchsReward = 0;
    // ads: "gasoline", "health" or "token"
    static inline std::string typeReward;
    // economy: "PayToPlay", "PayToReplay", "PayToRestart", "PayToShop" or empty
    static inline std::string tokenType;
    static inline int tokenWin = 0;
    // economy: day of the last token video, "dd/MM/yyyy" in UTC
    static inline std::string dataTokenClick;
    static inline int nTokenClick = 0;
    // flow
    static inline bool showLevelPresentation = false;
    static inline bool showLevelCompletePresentation = false;
    // pictures (downloads from file storage)
    static inline Picture presentationLevel;
    static inline Picture presentationLevelComplete;
    static inline Picture presentationStage;
    static inline Picture Endstage;
    static inline Picture spriteCurve;
    // boards
    static inline int leaderboardDifficulty = 0;
    static inline int leaderboardLevel = 0;
    static inline int leaderboardStage = 0;
    static inline bool showOnlyFriends = false;
    // flow
    static inline bool replayCase = false;
    // settings
    static inline bool MusicAudioOn = false;
    static inline bool FXAudioOn = false;
    // race
    static inline int NextKMH = 0;
    static inline int startingSpeed = 0;
    static inline int carStartingSpeed = 0;
    // flow
    static inline bool connectionError = false;
    // selection: car ids owned in the current difficulty (never replaced)
    static inline std::vector<std::string> unlockedCars;
    // shop: the car objects of the car-shop screen (never replaced)
    static inline std::vector<engine::ObjectRef> allCars;
    static inline std::string carShop;
    // economy
    static inline int myWrenchPacks = 0;
    static inline int myGasolinePacks = 0;
    static inline int myTurboPacks = 0;
    static inline bool waitCoin = false;
    // flow
    static inline std::string sErrorMessage;
    // settings: "ENG", "ITA", "CZE", "DEU", "ESP", "POR", "FRA" or "RUS"; empty until chosen
    static inline std::string language;
    // flow
    static inline bool bSigninLogin = false;
    static inline int lastAvailableLevel = 0;
    static inline int maxLevelAvailableLocally = 0;
    static inline bool pnlDownloadShowed = false;
    static inline bool openFriendPanel = false;
    // ads
    static inline bool pressHealthAds = false;
    static inline bool pressGasolineAds = false;
    static inline std::string pressCarAds;
    static inline int pressLevelAds = 0;
    static inline bool boostBonus = false;
    static inline bool bShowPnlInfo = false;
    // boards
    static inline int flagIndex = 0;
    // flow
    static inline bool showTutorial = false;
    static inline int counterTutorial = 0;
    // pictures
    static inline Picture spriteTutorial_1;
    static inline Picture spriteTutorial_2;
    static inline Picture spriteTutorial_3;
    static inline Picture spriteTutorial_4;

    // Setting, not game state: the driver names that use the test stage database
    // ("KLOVdbTest.s3db"); compared exactly, case-sensitive.
    static inline std::array<std::string, 2> testDriverNames{"KESTREL417", "KESTREL562"};
    // From a setting "NAME,NAME" (blanks around a name are dropped; a missing second name matches nobody).
    static void setTestDriverNames(const std::string& commaSeparated);

    // Every field above, once, by name. A new field is one more name here; the reset (and anything
    // else that walks the state) follows this list.
    template <class Visit>
    static void visitFields(Visit&& visit) {
        CORE_FIELDS(visit, userID, userCountry, velocity, difficulty, deltaEnemySpeed, level, country, nTurbo,
                    nMaxTurbo, nToken, carNameSelected, controlMode, engineFactor, fuelFactor);
        CORE_FIELDS(visit, percentageEngine, percentageGasoline, percentageHealthCar, storedGasoline,
                    storedHealthCar, storedTurbo, rpmItem, pilotName, auth, fromLogout);
        CORE_FIELDS(visit, bannerView, rewardVideo, rewardInterstitial, videoAvailable, videoInterstitialAvailable,
                    turboRewardPacks, tanksReward, wrenchsReward, typeReward, tokenType, tokenWin, dataTokenClick,
                    nTokenClick);
        CORE_FIELDS(visit, showLevelPresentation, showLevelCompletePresentation, presentationLevel,
                    presentationLevelComplete, presentationStage, Endstage, spriteCurve);
        CORE_FIELDS(visit, leaderboardDifficulty, leaderboardLevel, leaderboardStage, showOnlyFriends, replayCase,
                    MusicAudioOn, FXAudioOn, NextKMH, startingSpeed, carStartingSpeed, connectionError);
        CORE_FIELDS(visit, unlockedCars, allCars, carShop, myWrenchPacks, myGasolinePacks, myTurboPacks, waitCoin,
                    sErrorMessage, language, bSigninLogin, lastAvailableLevel, maxLevelAvailableLocally,
                    pnlDownloadShowed, openFriendPanel);
        CORE_FIELDS(visit, pressHealthAds, pressGasolineAds, pressCarAds, pressLevelAds, boostBonus, bShowPnlInfo,
                    flagIndex, showTutorial, counterTutorial, spriteTutorial_1, spriteTutorial_2, spriteTutorial_3,
                    spriteTutorial_4);
        CORE_FIELDS(visit, testDriverNames);
    }

    // The service handles (auth, bannerView, rewardVideo, rewardInterstitial) mirror the service
    // context's own objects and are written here only. mirrorServices takes the context's
    // authentication, rewarded video and its one interstitial; it is true when the ads are new to the
    // game state (a new context, a new run), so their handlers and loads are set up again.
    // topBanner gives the context's top banner, made on first need (or when the kept one is another
    // context's). When a context these were taken from ends, a handle whose object has gone with it
    // becomes none again. Game code reads the authentication through services().auth.
    static bool mirrorServices(core::Services& services);
    static services::BannerView* topBanner(core::Services& services);

    // Puts every field back to its initial value (tests only: the game never resets the state).
    // The two lists are cleared in place, never replaced.
    static void resetForTesting();
};
