/*
 * Flies coin and refill icons across the canvas and applies their effect when they land. Requests
 * arrive in static fields of clsOptions; the fixed step takes and clears them, scheduling one
 * delayed Instantiate call per icon. Those calls add icons to the flight lists, the fixed step
 * moves them, and a landing updates labels, bars and car state or loads a scene. Coins are tied by
 * an id to a payment record that counts landings. A queue in the order of the delayed calls tells
 * each call which payment its coin serves.
 */
#include "menus/AdsController.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "foundation/Scenes.hpp"
#include "foundation/Formatting.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/clsOptions.hpp"
#include "menus/MenuServices.hpp"
#include "menus/StartRoad.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/World.hpp"

using engine::Color;
using engine::Vec2;

namespace {

constexpr float kCoinSpacing = 0.08f;    // seconds between two coins of one request
constexpr float kRefillSpacing = 0.2f;   // between two refill icons
constexpr float kPaidCoinSpeed = 10.f;   // units per second
constexpr float kShopCoinSpeed = 6.f;
constexpr float kRefillSpeed = 4.f;
constexpr float kRoadTurboSpeed = 8.f;
constexpr float kArrived = 0.001f;       // units

Vec2 centreOf(const engine::GameObject& o) {
    const engine::Rect r = engine::ui::rectOf(o);
    return {r.x + r.w / 2, r.y + r.h / 2};
}

bool isWhite(const AdsController::ImageRef& img) { return img && img->color == Color::white(); }

// The first black segment, in array order, turns white; whether there was one.
bool whitenFirstBlack(std::vector<AdsController::ImageRef>& bar) {
    // Empty references and segments of another colour are passed over, so one call fills at most
    // one segment and a full bar gives false.
    for (auto& seg : bar)
        if (seg && seg->color == Color::black()) {
            seg->color = Color::white();
            return true;
        }
    return false;
}

}  // namespace

AdsController::AdsController() {
    // The invoke calls below name their target by these strings, so the two spellings must stay
    // the same.
    registerMethod("InstantiateToken", &AdsController::InstantiateToken);
    registerMethod("InstantiateTank", &AdsController::InstantiateTank);
    registerMethod("InstantiateWrench", &AdsController::InstantiateWrench);
    registerMethod("InstantiateTurbo", &AdsController::InstantiateTurbo);
    registerMethod("ShowTurboMaxBonus", &AdsController::ShowTurboMaxBonus);
    registerMethod("HideMaxTurboInfo", &AdsController::HideMaxTurboInfo);
    registerMethod("HideVideoNotAvailable", &AdsController::HideVideoNotAvailable);
}

// ---------------------------------------------------------------- label rules

std::optional<int> AdsController::labelNumber(const std::string& label, const std::string& caption, bool onlyNumber) {
    // The reverse of labelWith: with the caption "Gasoline", "Gasoline: 40%" loses its head, then
    // the percent sign, and " 40" goes to parseInt, blank included. With onlyNumber the text is
    // just "40%". A label without the exact caption or the final "%" gives nullopt.
    std::string rest = label;
    if (!onlyNumber) {
        // The number follows the caption and its colon.
        const std::string head = caption + ":";
        if (rest.compare(0, head.size(), head) != 0) return std::nullopt;
        rest = rest.substr(head.size());
    }
    while (!rest.empty() && rest.back() == ' ') rest.pop_back();
    if (rest.empty() || rest.back() != '%') return std::nullopt;
    rest.pop_back();
    return foundation::parseInt(rest);
}

std::string AdsController::labelWith(int number, const std::string& caption, bool onlyNumber) {
    return (onlyNumber ? std::string() : caption + ": ") + std::to_string(number) + "%";
}

// Splits a price over at most twenty coins: number of coins, amount per coin, and the remainder
// taken at the tenth landing. 250 gives {20, 12, 10}, since 20 * 12 + 10 = 250; 7 gives seven
// coins of 1. Zero or less gives no coins.
AdsController::CoinPlan AdsController::shopPlan(int amount) {
    if (amount > 19) return {20, amount / 20, amount % 20};
    return {std::max(amount, 0), 1, 0};
}

int AdsController::flyingCount(const std::string& tag) const {
    int n = 0;
    for (const auto* list : {&m_coins, &m_tanks, &m_wrenches, &m_turbos})
        for (const auto& f : *list)
            if (f.icon && f.icon->tag == tag) ++n;
    return n;
}

// A record lives until its last coin lands, so this counts the shop payments with coins still to
// launch or land.
int AdsController::runningShopPayments() const {
    int n = 0;
    for (const auto& [id, p] : m_payments)
        if (p.kind == Kind::Shop) ++n;
    return n;
}

// ---------------------------------------------------------------- the physics step

void AdsController::fixedUpdate() {
    const float step = engine::time().fixedDeltaTime;
    m_clock += step;
    takeRequests();
    moveCoins(step);
    moveIcons(m_tanks, gasolineEnd, kRefillSpeed * step, &AdsController::tankArrived);
    moveIcons(m_wrenches, healthEnd, kRefillSpeed * step, &AdsController::wrenchArrived);
    moveIcons(m_turbos, turboEnd, (bOnRoad ? kRoadTurboSpeed : kRefillSpeed) * step, &AdsController::turboArrived);
    // Runs after the moves, so that a segment whitened by a landing in this step is already seen.
    fullTurboBonus();
    if (clsOptions::bShowPnlInfo) {
        if (pnlInformations) pnlInformations->setActive(true);
        clsOptions::bShowPnlInfo = false;
    }
}

void AdsController::takeRequests() {
    if (clsOptions::tokenWin != 0) {
        Payment p;
        const std::string& type = clsOptions::tokenType;
        if (type == "PayToShop") p.kind = Kind::Shop;
        else if (type == "PayToPlay") p.kind = Kind::Play;
        else if (type == "PayToReplay") p.kind = Kind::Replay;
        else if (type == "PayToRestart") p.kind = Kind::Restart;
        const int amount = clsOptions::tokenWin;
        if (p.kind == Kind::Shop) {
            clsOptions::waitCoin = true;
            // Records that this object raised waitCoin, which lets onDestroy leave alone a flag it
            // did not raise.
            m_setWaitCoin = true;
            tokenTypeShop = true;
            p.plan = shopPlan(amount);
        } else {
            p.plan = {std::max(amount, 0), 1, 0};
        }
        // Cleared at once, or the next fixed step would take the same request again.
        clsOptions::tokenWin = 0;
        if (p.plan.coins > 0) {
            const std::uint64_t id = ++m_nextPayment;
            m_payments[id] = p;
            for (int i = 0; i < p.plan.coins; ++i) {
                const double due = m_clock + i * kCoinSpacing;
                // Kept in due order, later requests after earlier ones of the same time, as the
                // delayed calls run.
                auto at = std::upper_bound(m_coinSpawns.begin(), m_coinSpawns.end(), due,
                                           [](double d, const Spawn& s) { return d < s.due; });
                // InstantiateToken takes the front entry, so the queue has to follow the order in
                // which the calls fall due. If one payment has a coin due at 0.16 and another
                // payment is taken at 0.10, the new entries go around it: 0.10, 0.16, 0.18.
                m_coinSpawns.insert(at, Spawn{due, id});
                invoke("InstantiateToken", static_cast<float>(i) * kCoinSpacing);
            }
        }
    }
    // The field is passed by reference and zeroed once its calls are set. A count of 3 schedules
    // calls after 0, 0.2 and 0.4 s; zero or less schedules none.
    auto refills = [this](int& field, const char* method) {
        for (int i = 0; i < field; ++i) invoke(method, static_cast<float>(i) * kRefillSpacing);
        field = 0;
    };
    refills(clsOptions::tanksReward, "InstantiateTank");
    refills(clsOptions::wrenchsReward, "InstantiateWrench");
    refills(clsOptions::turboRewardPacks, "InstantiateTurbo");
}

// Moves the icon straight at the target and tells whether it landed. With 100 pixels left and a
// move of 30 it covers 30 percent of each axis. A move that reaches the goal or passes it ends
// exactly there, which prevents overshooting and keeps a distance of zero out of the division.
// Without a target or a RectTransform the icon stays put and counts as not landed.
bool AdsController::moveTowards(engine::GameObject& icon, const ObjectRef& target, float distance) {
    auto* rt = icon.getComponent<engine::ui::RectTransform>();
    if (!rt || !target) return false;
    const Vec2 goal = centreOf(*target);
    const Vec2 at = rt->anchoredPosition;
    const Vec2 d{goal.x - at.x, goal.y - at.y};
    const float left = std::sqrt(d.x * d.x + d.y * d.y);
    const float move = distance * kPixelsPerUnit;
    if (left <= move) rt->anchoredPosition = goal;
    else rt->anchoredPosition = {at.x + d.x / left * move, at.y + d.y / left * move};
    const Vec2 r{goal.x - rt->anchoredPosition.x, goal.y - rt->anchoredPosition.y};
    return std::sqrt(r.x * r.x + r.y * r.y) / kPixelsPerUnit < kArrived;
}

void AdsController::moveCoins(float step) {
    // Landed coins are settled after the loop, because coinArrived erases payments and may load a
    // scene, while the loop still looks up payments for the other coins.
    std::vector<Flight> arrived;
    for (auto it = m_coins.begin(); it != m_coins.end();) {
        if (!it->icon) {
            it = m_coins.erase(it);
            continue;
        }
        const auto payment = m_payments.find(it->payment);
        const Kind kind = payment == m_payments.end() ? Kind::Win : payment->second.kind;
        ObjectRef target = endToken;
        float speed = kShopCoinSpeed;
        if (kind == Kind::Play) target = endTokenPlay, speed = kPaidCoinSpeed;
        if (kind == Kind::Replay || kind == Kind::Restart) target = endTokenReplay, speed = kPaidCoinSpeed;
        if (moveTowards(*it->icon, target, speed * step)) {
            arrived.push_back(*it);
            it = m_coins.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& coin : arrived) coinArrived(coin);
}

// Settles one landing; InstantiateToken also calls it with an empty icon when no coin could be
// made. If the payment is gone, only the icon is destroyed.
void AdsController::coinArrived(const Flight& coin) {
    if (coin.icon) coin.icon->world().destroy(coin.icon.get());
    auto found = m_payments.find(coin.payment);
    if (found == m_payments.end()) return;
    Payment& p = found->second;
    ++p.arrived;
    const bool last = p.arrived >= p.plan.coins;
    switch (p.kind) {
        case Kind::Play:
            clsOptions::tokenType = "";
            foundation::loadScene(services(), foundation::kPresentationScene);
            break;
        case Kind::Restart:
            clsOptions::tokenType = "";
            foundation::loadScene(services(), foundation::kGroundZeroScene);
            break;
        case Kind::Replay:
            ++contaMoneteReplay;
            // The count belongs to the controller, not to the payment, and the test is for exactly
            // 5, so a sixth landing does not load the scene again.
            if (contaMoneteReplay == 5) {
                clsOptions::tokenType = "";
                foundation::loadScene(services(), foundation::kReplayScene);
            }
            break;
        case Kind::Win:
        case Kind::Shop:
            menus::playSound(TokenAudio);
            if (p.kind == Kind::Win) addToTokenLabel(1);  // a won coin enters the counter
            clsOptions::tokenType = "";
            // Each shop coin took perCoin off the counter at launch; the remainder leaves here.
            // For 250 that is 20 * 12 = 240 over the launches and 10 now. Plans under twenty coins
            // have a remainder of 0, which addToTokenLabel ignores.
            if (p.kind == Kind::Shop && p.arrived == 10) addToTokenLabel(-p.plan.atTenth);
            break;
    }
    if (last) {
        // Copied before the erase, since p refers into the record that goes; the count that
        // follows then covers the other shop payments only.
        const bool wasShop = p.kind == Kind::Shop;
        m_payments.erase(found);
        if (wasShop && runningShopPayments() == 0) {
            clsOptions::waitCoin = false;
            m_setWaitCoin = false;
        }
    }
}

// Changes the shown text and no stored balance. "120" with -12 becomes "108"; a fraction is
// rounded first, so "99.6" with 1 becomes "101". Text that does not parse is left as it is.
void AdsController::addToTokenLabel(int delta) {
    if (!txtToken || delta == 0) return;
    auto value = foundation::parseDouble(txtToken->text);
    if (!value) {
        spdlog::warn("The token label '{}' holds no number", txtToken->text);
        return;
    }
    txtToken->text = std::to_string(static_cast<long long>(std::llround(*value)) + delta);
}

// ---------------------------------------------------------------- making icons

AdsController::ObjectRef AdsController::makeIcon(const ObjectRef& templ, const std::string& tag) {
    if (!templ || !canvas) return {};
    engine::World& w = gameObject().world();
    engine::GameObject& icon = w.instantiate(*templ, canvas.get());
    icon.tag = tag;
    auto* rt = icon.getComponent<engine::ui::RectTransform>();
    if (rt) {
        // Corner anchors and a centred pivot make anchoredPosition the icon's centre measured from
        // the canvas corner. moveTowards depends on this when it compares that position with
        // centreOf of the target.
        rt->anchorMin = rt->anchorMax = {0, 0};
        rt->pivot = {0.5f, 0.5f};
        rt->anchoredPosition = centreOf(gameObject());
    }
    return &icon;
}

void AdsController::InstantiateToken() {
    if (m_coinSpawns.empty()) return;
    const Spawn spawn = m_coinSpawns.front();
    // Removed before the returns below, so that each call uses up one entry and later calls keep
    // their own payment.
    m_coinSpawns.erase(m_coinSpawns.begin());
    auto found = m_payments.find(spawn.payment);
    if (found == m_payments.end()) return;
    Payment& p = found->second;
    ObjectRef icon = makeIcon(tokenWinTemplate, "Token");
    ++p.made;
    if (!icon) {
        // No coin to fly: the payment completes as if it had arrived.
        coinArrived({{}, spawn.payment});
        // coinArrived may have erased the record p refers to, so p must not be used after that
        // call.
        return;
    }
    // A won coin keeps the start makeIcon gave it and changes the counter when it lands instead.
    if (p.kind != Kind::Win) {
        // A paying coin leaves the counter.
        if (startToken)
            if (auto* rt = icon->getComponent<engine::ui::RectTransform>()) rt->anchoredPosition = centreOf(*startToken);
        addToTokenLabel(-p.plan.perCoin);
    }
    m_coins.push_back({icon, spawn.payment});
}

void AdsController::InstantiateTank() {
    if (auto icon = makeIcon(tankReward, "RewardsTank")) m_tanks.push_back({icon, 0});
}
void AdsController::InstantiateWrench() {
    if (auto icon = makeIcon(wrenchReward, "RewardsWrench")) m_wrenches.push_back({icon, 0});
}
void AdsController::InstantiateTurbo() {
    if (auto icon = makeIcon(turboRewardPack, "RewardTurboPack")) m_turbos.push_back({icon, 0});
}

// ---------------------------------------------------------------- refills

void AdsController::moveIcons(std::vector<Flight>& flights, const ObjectRef& target, float distance,
                              void (AdsController::*arrive)()) {
    // Here the landing method runs inside the loop, unlike in moveCoins. That works as long as
    // those methods leave the flight lists alone; adding to or erasing from this list there would
    // invalidate the iterator.
    for (auto it = flights.begin(); it != flights.end();) {
        if (!it->icon) {
            it = flights.erase(it);
            continue;
        }
        if (moveTowards(*it->icon, target, distance)) {
            it->icon->world().destroy(it->icon.get());
            it = flights.erase(it);
            (this->*arrive)();
        } else {
            ++it;
        }
    }
}

void AdsController::refillArrived(const TextRef& label, const std::string& caption, std::vector<ImageRef>& bar, bool health) {
    // In this mode the percentages are read but not changed: the label shows the stored value from
    // the first landing on, while the bar gains one segment per landing.
    if (!refillRaisesState) {
        whitenFirstBlack(bar);
        const int value = health ? clsOptions::percentageHealthCar : clsOptions::percentageGasoline;
        if (label) label->text = labelWith(value, caption, editOnlyNumber);
        if (health && refillHealth) refillHealth->interactable = clsOptions::myWrenchPacks != 0 && value <= 99;
        if (!health && refillGas) refillGas->interactable = clsOptions::myGasolinePacks != 0 && value <= 99;
        return;
    }
    if (label) {
        if (auto n = labelNumber(label->text, caption, editOnlyNumber)) label->text = labelWith(*n + 10, caption, editOnlyNumber);
        else spdlog::warn("The refill label '{}' holds no number", label->text);
    }
    const bool found = whitenFirstBlack(bar);
    if (health) {
        // The state rises only if a black segment was found, so a landing on a full bar adds
        // nothing. The cap turns 95 into 100, not 105.
        if (found && clsOptions::percentageHealthCar < 100) {
            clsOptions::percentageHealthCar = std::min(100, clsOptions::percentageHealthCar + 10);
            clsOptions::percentageEngine += 0.02f;
        }
        // What a paid restart writes back was raised when the pack was used (or the video rewarded).
        if (refillHealth)
            refillHealth->interactable = clsOptions::myWrenchPacks != 0 && clsOptions::percentageHealthCar <= 99;
    } else {
        if (found) clsOptions::percentageGasoline = std::min(100, clsOptions::percentageGasoline + 10);
        if (refillGas) refillGas->interactable = clsOptions::myGasolinePacks != 0 && clsOptions::percentageGasoline <= 99;
    }
}

void AdsController::tankArrived() {
    menus::playSound(GasCanAudio);
    refillArrived(txtGasoline, Multilanguage::Gasoline(), Gas, false);
}

void AdsController::wrenchArrived() {
    menus::playSound(AutoRepairAudio);
    refillArrived(txtHealth, Multilanguage::HealthCar(), Health, true);
}

void AdsController::turboArrived() {
    // nTurbo is read here, not raised: 3 of 5 shows as "3" on the road and "3 / 5" elsewhere. The
    // button is switched on when packs and room remain, but not off.
    menus::playSound(TurboAudio);
    if (txtTurbo)
        txtTurbo->text = bOnRoad ? std::to_string(clsOptions::nTurbo)
                                 : std::to_string(clsOptions::nTurbo) + " / " + std::to_string(clsOptions::nMaxTurbo);
    whitenFirstBlack(Turbo);
    if (refillTurbo && clsOptions::myTurboPacks != 0 && clsOptions::nTurbo < clsOptions::nMaxTurbo)
        refillTurbo->interactable = true;
}

// ---------------------------------------------------------------- the full-turbo bonus

void AdsController::fullTurboBonus() {
    if (!clsOptions::boostBonus || m_bonusScheduled) return;
    // whitenFirstBlack fills a bar in index order, so a white tenth segment stands for a full bar.
    // The size tests come first to keep index 9 in range.
    if (Health.size() < 10 || Gas.size() < 10 || !isWhite(Health[9]) || !isWhite(Gas[9])) return;
    // Without this mark, each fixed step during the one second delay would schedule the bonus and
    // play its sound again.
    m_bonusScheduled = true;
    invoke("ShowTurboMaxBonus", 1.f);
    menus::playSound(MaxTurboAudio);
}

namespace {
// objectForRefreshInfoCar has two roles: on the main menu it carries the StartRoad whose bar and
// label are used, elsewhere it is itself the object to show and hide. A null result selects the
// second.
StartRoad* menuOf(const core::Services& services, const AdsController::ObjectRef& o) {
    if (!o || !foundation::sceneShown(services, foundation::kMainMenuScene)) return nullptr;
    return o->getComponent<StartRoad>();
}
}  // namespace

void AdsController::ShowTurboMaxBonus() {
    const std::string full = std::to_string(clsOptions::nMaxTurbo);
    if (auto* menu = menuOf(services(), objectForRefreshInfoCar)) {
        menu->reactivateBar(menu->Turbo);
        if (menu->txtTurbo) menu->txtTurbo->text = full + "/" + full;
        if (menu->turboMaxBonus) menu->turboMaxBonus->setActive(true);
    } else {
        if (txtTurbo) txtTurbo->text = full;
        if (objectForRefreshInfoCar) objectForRefreshInfoCar->setActive(true);
    }
    invoke("HideMaxTurboInfo", 2.f);
    clsOptions::boostBonus = false;
    m_bonusScheduled = false;
}

void AdsController::HideMaxTurboInfo() {
    if (auto* menu = menuOf(services(), objectForRefreshInfoCar)) {
        if (menu->turboMaxBonus) menu->turboMaxBonus->setActive(false);
    } else if (objectForRefreshInfoCar) {
        objectForRefreshInfoCar->setActive(false);
    }
}

// ---------------------------------------------------------------- lifetime

void AdsController::onDestroy() {
    // The coins of a shop payment that are still to come are lost with the scene: the market must not
    // keep waiting for them.
    if (m_setWaitCoin && runningShopPayments() > 0) clsOptions::waitCoin = false;
}

// Redirects a clone's references from the original's objects to their copies. A reference field
// added to the class has to join one of these lists, or the clone could go on driving the
// original's objects. The bars are vectors, so they are remapped segment by segment.
void AdsController::remapReferences(const engine::CloneMap& map) {
    for (auto* o : {&canvas, &tokenWinTemplate, &tankReward, &wrenchReward, &turboRewardPack, &startToken, &endToken,
                    &endTokenPlay, &endTokenReplay, &gasolineEnd, &healthEnd, &turboEnd, &GasCanAudio, &AutoRepairAudio,
                    &TurboAudio, &TokenAudio, &MaxTurboAudio, &pnlInformations, &objectForRefreshInfoCar, &VideoNotAvailable})
        map.remap(*o);
    for (auto* t : {&txtToken, &txtGasoline, &txtHealth, &txtTurbo}) map.remap(*t);
    for (auto* bar : {&Gas, &Health, &Turbo})
        for (auto& seg : *bar) map.remap(seg);
    for (auto* b : {&refillGas, &refillHealth, &refillTurbo}) map.remap(*b);
}
