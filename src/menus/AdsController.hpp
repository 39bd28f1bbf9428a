#pragma once
// The advertising controller of a scene. It shows the video ads the end of a race asks for
// (AdsVideos.cpp; their events and rewards are AdsReceiver's), and it flies the coins and the refill icons:
// whoever pays, wins or refills changes the game state and the player record, then leaves a request
// in clsOptions (tokenWin with tokenType, tanksReward, wrenchsReward, turboRewardPacks); the
// controller of the scene on screen picks it up on its next physics step, flies the icons, updates
// the labels and bars as they arrive, and, for a paid play, replay or restart, loads the scene that
// was paid for when the coins arrive.
//
// Each coin remembers the payment it belongs to, so payments that overlap (a second shop payment
// while the first one's coins fly, a win during a payment) each move the token label by exactly
// their own amount and go to their own end point.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/RectTransform.hpp"
#include "platform/engine/ui/Text.hpp"

class AdsController : public engine::Cloneable<AdsController> {
public:
    using ObjectRef = engine::ObjectRef;
    using TextRef = engine::Ref<engine::ui::Text>;
    using ImageRef = engine::Ref<engine::ui::Image>;
    using ButtonRef = engine::Ref<engine::ui::Button>;

    AdsController();

    // ---- scene configuration ----
    ObjectRef canvas;  // parent of every icon
    ObjectRef tokenWinTemplate, tankReward, wrenchReward, turboRewardPack;
    ObjectRef startToken, endToken, endTokenPlay, endTokenReplay;
    ObjectRef gasolineEnd, healthEnd, turboEnd;
    TextRef txtToken, txtGasoline, txtHealth, txtTurbo;
    std::vector<ImageRef> Gas, Health, Turbo;  // ten segments each: white full, black empty
    ButtonRef refillGas, refillHealth, refillTurbo;
    ObjectRef GasCanAudio, AutoRepairAudio, TurboAudio, TokenAudio, MaxTurboAudio;
    ObjectRef pnlInformations;
    ObjectRef VideoNotAvailable;  // the notice shown for 3 s when no video is loaded
    ObjectRef objectForRefreshInfoCar;
    bool editOnlyNumber = true;
    bool bOnRoad = false;
    // Whether an arriving can or wrench raises the game state. The market raises it when the pack is
    // used, so there the icon only animates and the label shows the value reached.
    bool refillRaisesState = true;

    // Reference pixels per unit of the icons' speeds (units per second of physics time).
    static constexpr float kPixelsPerUnit = 100.f;

    // ---- running state ----
    bool tokenTypeShop = false;  // a shop payment has begun in this scene
    int contaMoneteReplay = 0;   // coins of a replay payment arrived

    // ---- engine ----
    void awake() override;
    void fixedUpdate() override;
    void onDestroy() override;
    void remapReferences(const engine::CloneMap& map) override;

    // ---- video ads ----
    // The rewarded video for clsOptions::typeReward "health" or "token"; the interstitial for "gasoline".
    void ShowAd();
    void ShowAdInterstitial();
    void RequestLoadVideo();
    void RequestLoadVideoInterstitial();
    void HideVideoNotAvailable();

    // Called by name after a delay.
    void InstantiateToken();
    void InstantiateTank();
    void InstantiateWrench();
    void InstantiateTurbo();
    void ShowTurboMaxBonus();
    void HideMaxTurboInfo();

    // ---- the label rules, without the scene ----
    // The number a gasoline or health label shows: "70%" with editOnlyNumber, else "CAPTION: 70%".
    static std::optional<int> labelNumber(const std::string& label, const std::string& caption, bool onlyNumber);
    static std::string labelWith(int number, const std::string& caption, bool onlyNumber);
    // Coins flown for a payment of that many tokens (a shop payment flies at most 20) and what each
    // takes off the label when it is made; the rest comes off at the tenth arrival.
    struct CoinPlan {
        int coins = 0;
        int perCoin = 1;
        int atTenth = 0;
    };
    static CoinPlan shopPlan(int amount);

    // Icons in flight now (tests).
    int flyingCount(const std::string& tag) const;
    // Shop payments whose coins are still flying or waiting to be made.
    int runningShopPayments() const;

private:
    // One payment or win: what its coins do.
    enum class Kind { Win, Play, Replay, Restart, Shop };
    struct Payment {
        Kind kind = Kind::Win;
        CoinPlan plan;
        int made = 0;
        int arrived = 0;
    };
    struct Flight {
        ObjectRef icon;
        std::uint64_t payment = 0;  // coins only
    };
    struct Spawn {
        double due;
        std::uint64_t payment;
    };

    void showVideo(bool interstitial);
    void takeRequests();
    void moveCoins(float step);
    void moveIcons(std::vector<Flight>& flights, const ObjectRef& target, float speed, void (AdsController::*arrive)());
    void coinArrived(const Flight& coin);
    void tankArrived();
    void wrenchArrived();
    void turboArrived();
    void fullTurboBonus();
    ObjectRef makeIcon(const ObjectRef& templ, const std::string& tag);
    bool moveTowards(engine::GameObject& icon, const ObjectRef& target, float distance);
    void addToTokenLabel(int delta);
    void refillArrived(const TextRef& label, const std::string& caption, std::vector<ImageRef>& bar, bool health);

    std::map<std::uint64_t, Payment> m_payments;
    std::uint64_t m_nextPayment = 0;
    std::vector<Spawn> m_coinSpawns;  // coins waiting for their InstantiateToken call, by due time
    std::vector<Flight> m_coins, m_tanks, m_wrenches, m_turbos;
    bool m_bonusScheduled = false;
    bool m_setWaitCoin = false;  // this controller set clsOptions::waitCoin
    double m_clock = 0;          // physics time of this controller
};
