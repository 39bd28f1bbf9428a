#pragma once
// The controller of the refill market "Market": buys health, gasoline and turbo packs for tokens
// and uses them on the selected car. A purchase or a use changes the game state and the player
// record at once; the coins and the flying wrench, can or turbo pack are the scene's
// AdsController's (it only animates: the values have risen already).
//
// Instances: the set-up one (doAwake) sets the texts and the header, the start one (doStart) draws
// the screen, and each buy and use button has its own, carrying its kind and, for a buy button, the
// offer it sells (nItemBuy packs for price tokens, from the market table).
#include <string>
#include <string_view>
#include <vector>

#include "assets/MarketTable.hpp"
#include "widgets/MenuWidgets.hpp"
#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Button.hpp"
#include "platform/engine/ui/Image.hpp"
#include "platform/engine/ui/Text.hpp"

class MarketController : public engine::Cloneable<MarketController> {
public:
    using ObjectRef = engine::ObjectRef;
    using TextRef = engine::Ref<engine::ui::Text>;
    using ImageRef = engine::Ref<engine::ui::Image>;
    using Bar = std::vector<ImageRef>;
    using PackKind = assets::PackKind;

    MarketController();

    // ---- which instance, and what a button's instance sells ----
    bool doAwake = false;
    bool doStart = false;
    PackKind kind = PackKind::Health;
    int nItemBuy = 0;
    int price = 0;

    // ---- scene references ----
    Bar HealthCar, Gas, Turbo;                      // the car's bars: 10 segments, white full, black empty
    Bar myPacksHealthCar, myPacksGas, myPacksTurbo;  // the owned packs: 10 segments each
    TextRef txtHealth, txtGasoline, txtTurbo, txtToken;
    TextRef txtMyWrenchPacks, txtMyGasolinePacks, txtMyTurboPacks;
    ObjectRef pnlInfo;  // its first child holds the message
    ObjectRef buttonClickFX;
    std::vector<menus::look::LocalisedLabel> labels;

    // ---- handlers ----
    void buyWrench() { buy(PackKind::Health); }
    void buyGasoline() { buy(PackKind::Gasoline); }
    void buyTurbo() { buy(PackKind::Turbo); }
    void AddWrench() { use(PackKind::Health); }
    void AddGasoline() { use(PackKind::Gasoline); }
    void AddTurbo() { use(PackKind::Turbo); }
    void ShowPnlInfo(const std::string& message);
    void hidePnlInfo();
    void RefreshInfoCar();
    void refreshMyPacksHealthCar() { refreshPacks(PackKind::Health); }
    void refreshMyPacksGas() { refreshPacks(PackKind::Gasoline); }
    void refreshMyPacksTurbo() { refreshPacks(PackKind::Turbo); }

    // ---- engine ----
    void awake() override;
    void start() override;
    void visitReferences(engine::References& refs) override;

    // ---- the rules, without the scene ----
    enum class Refusal { None, NotEnoughTokens, Exceeds, PleaseWait, NoPacks, Full, NoCar };
    static Refusal buyRefusal(int tokens, int price, int nItemBuy, int owned, int maxPacks, bool coinsFlying);
    static Refusal useRefusal(PackKind kind, int owned, int health, int gasoline, int nTurbo, int nMaxTurbo);
    // The fixed message of a refusal for a kind ("YOU HAVE NO TURBO PACKS").
    static std::string message(Refusal refusal, PackKind kind);
    // The car's bars as segment states: '#' white, '.' black, ' ' hidden.
    static std::string percentBar(int percent);
    static std::string turboBar(int nTurbo, int nMaxTurbo);
    static std::string packBar(int owned);

private:
    void buy(PackKind kind);
    void use(PackKind kind);
    void refreshPacks(PackKind kind);
    void click();
    static int& owned(PackKind kind);
    static std::string_view recordKey(PackKind kind);
};
