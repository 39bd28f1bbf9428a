/*
 * Simulates full-screen ads and banners with ordinary UI objects, without loading real ones. A
 * full-screen ad is loaded, then shown as a canvas whose AdPlayer component counts down and
 * reports back through countdownOver() and closed(). The ad turns these steps into events that go
 * through the main queue to its handler. The configured behaviour selects which step fails, ends
 * early or changes order. Ad and panel can each disappear first, so the panel reaches the ad
 * through a weak token and the button reaches the player through a Ref.
 */
#include "platform/services/Ads.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "platform/core/MainQueue.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/World.hpp"
#include "platform/engine/ui/Ui.hpp"

namespace services {

namespace ui = engine::ui;
using engine::Color;

const char* adEventName(AdEvent e) {
    switch (e) {
        case AdEvent::Loaded: return "Loaded";
        case AdEvent::FailedToLoad: return "FailedToLoad";
        case AdEvent::Opening: return "Opening";
        case AdEvent::Started: return "Started";
        case AdEvent::Rewarded: return "Rewarded";
        case AdEvent::Closed: return "Closed";
        case AdEvent::LeftApplication: return "LeftApplication";
        case AdEvent::FailedToShow: return "FailedToShow";
    }
    // Reached only by a value outside the enum, as every named event returns above.
    return "?";
}

namespace {
// 50 device units of a phone's screen, on the 1080-wide reference canvas (the race keeps its top free).
constexpr float kBannerHeight = 120;
// One table serves both parsing and naming, so a name printed by adBehaviourName() can be parsed
// back.
constexpr std::pair<AdBehaviour, const char*> kBehaviours[] = {
    {AdBehaviour::Normal, "normal"},
    {AdBehaviour::FailToLoad, "fail-load"},
    {AdBehaviour::FailToShow, "fail-show"},
    {AdBehaviour::CloseEarly, "close-early"},
    {AdBehaviour::ClosedBeforeReward, "closed-before-reward"},
};
}  // namespace

// The match is exact, including case: "fail-load" is found, "Fail-Load" gives nullopt.
std::optional<AdBehaviour> parseAdBehaviour(std::string_view text) {
    for (const auto& [b, name] : kBehaviours)
        if (text == name) return b;
    return std::nullopt;
}

const char* adBehaviourName(AdBehaviour b) {
    for (const auto& [v, name] : kBehaviours)
        if (v == b) return name;
    return "?";
}

// ---------------------------------------------------------------- the player panel

// The component of a shown ad's panel: counts down in unscaled time (a paused game still plays its
// ad), then tells the ad its reward is earned; the close button, an early close and the panel's end
// with its scene all close the ad.
class AdPlayer : public engine::Component {
public:
    AdPlayer(FullScreenAd& ad, std::weak_ptr<int> alive, float seconds, std::optional<float> closeAfter, bool rewarded)
        : m_ad(&ad), m_alive(std::move(alive)), m_left(seconds), m_closeAfter(closeAfter), m_rewarded(rewarded) {}

    engine::Ref<ui::Text> countdown;
    engine::Ref<ui::Text> closeCaption;

    void update() override {
        const float dt = engine::time().unscaledDeltaTime;
        m_played += dt;
        // Tested before the countdown, so when one long frame passes both limits the early close
        // wins and no reward is earned.
        if (m_closeAfter && m_played >= *m_closeAfter) {
            close();
            return;
        }
        // Once the countdown is over the panel stays up until it is closed, and countdownOver() is
        // not reported again.
        if (m_over) return;
        m_left -= dt;
        if (m_left <= 0) {
            m_over = true;
            if (countdown) countdown->text = m_rewarded ? "REWARD EARNED" : "AD OVER";
            if (closeCaption) closeCaption->text = "CLOSE";
            if (auto* ad = live()) ad->countdownOver();
        } else if (countdown) {
            // Rounding up shows 5 for 4.2 seconds left and holds 1 until the time runs out, so 0
            // never appears.
            const int s = static_cast<int>(std::ceil(m_left));
            countdown->text = (m_rewarded ? "REWARD IN " : "AD ENDS IN ") + std::to_string(s) + " S";
        }
    }
    // Only asks the world to destroy the panel; the ad hears of it in onDestroy(). The flag
    // ignores further taps on the button.
    void close() {
        if (m_closing) return;
        m_closing = true;
        gameObject().world().destroy(&gameObject());
    }
    // The single place that reports the end to the ad, so the button, an early close and the
    // scene's end all give the same Closed event.
    void onDestroy() override {
        if (auto* ad = live()) ad->closed();
        m_ad = nullptr;
    }

private:
    // m_ad is a plain pointer that cannot tell whether the ad still exists; the expired token
    // does.
    FullScreenAd* live() const { return m_alive.expired() ? nullptr : m_ad; }
    FullScreenAd* m_ad;
    std::weak_ptr<int> m_alive;
    float m_left;
    float m_played = 0;
    std::optional<float> m_closeAfter;
    bool m_rewarded;
    bool m_over = false;
    bool m_closing = false;
};

// ---------------------------------------------------------------- full-screen ads

void FullScreenAd::deliver(AdEvent e, AdEventArgs args) {
    // Queued and not called directly, so the handler does not run in the middle of load() or
    // show(). The lambda holds a bare this, which is why m_alive goes along with it.
    core::MainQueue::global().post(core::Lifetime(m_alive), [this, e, args = std::move(args)] {
        // Recorded before the handler runs, and also when there is no handler.
        m_ads.m_history.push_back(std::string(m_rewarded ? "rewarded:" : "interstitial:") + adEventName(e));
        if (m_handler) m_handler(e, args);
    });
}

void FullScreenAd::load(const AdRequest& request, const std::string& unitId) {
    m_unit = unitId;
    ++m_loadsRequested;
    spdlog::debug("ads: load {} for {} test device(s)", unitId, request.testDevices.size());
    // The outcome is fixed at the time of the request; changing the behaviour afterwards does not
    // affect a load already queued.
    const bool fail = m_ads.config().behaviour == AdBehaviour::FailToLoad;
    m_loading = true;
    // Posted ahead of the event below, so with the queue run in order the handler already sees the
    // new loaded state and may show the ad at once.
    core::MainQueue::global().post(core::Lifetime(m_alive), [this, fail] {
        m_loading = false;
        m_loaded = !fail;
    });
    if (fail) deliver(AdEvent::FailedToLoad, {"No fill (simulated)", {}, 0});
    else deliver(AdEvent::Loaded);
}

void FullScreenAd::show(engine::World& world) {
    if (isShowing()) {
        deliver(AdEvent::FailedToShow, {"An ad is already showing", {}, 0});
        return;
    }
    const auto& config = m_ads.config();
    if (!m_loaded || config.behaviour == AdBehaviour::FailToShow) {
        // The reason must be picked before m_loaded is cleared on the next line. A failed show
        // uses up the loaded ad too, so another load() is needed.
        const char* why = m_loaded ? "Show failed (simulated)" : "No ad loaded";
        m_loaded = false;
        deliver(AdEvent::FailedToShow, {why, {}, 0});
        return;
    }
    m_loaded = false;  // a shown ad is used up
    m_earned = false;
    ++m_shows;

    // A negative setting counts as zero.
    const float seconds = std::max(0.f, config.countdownSeconds);
    std::optional<float> closeAfter;
    // Falls before the end of a countdown of any positive length: 5 seconds close after 1, and 1
    // second closes after 0.5.
    if (config.behaviour == AdBehaviour::CloseEarly) closeAfter = std::min(1.f, seconds / 2);

    auto& canvas = ui::createCanvas(world, "AdPlayer", 200);  // above every screen and sheet
    engine::GameObject& root = canvas.gameObject();
    auto& shade = ui::createPanel(root, "pnlAd", Color::rgb(8, 10, 18, 245));
    auto& screen = ui::createImage(shade.gameObject(), "AdScreen", Color::rgb(28, 44, 86));
    screen.rectTransform().place({0.5f, 0.5f}, {0, 80}, {980, 1180});
    auto& stripe = ui::createImage(screen.gameObject(), "AdStripe", Color::rgb(255, 196, 36));
    stripe.rectTransform().stretchWidth(1, -260, 12, 0, 0);
    auto& label = ui::createText(screen.gameObject(), "txtAdLabel", m_rewarded ? "REWARDED VIDEO" : "VIDEO AD", 40,
                                 Color::rgb(255, 196, 36));
    label.bold = true;
    label.rectTransform().stretchWidth(1, -60, 70, 40, 40);
    auto& title = ui::createText(screen.gameObject(), "txtAdTitle", "KLOV RACING TEAM", 72, Color::white());
    title.bold = true;
    title.rectTransform().stretchWidth(1, -170, 110, 40, 40);
    auto& body = ui::createText(screen.gameObject(), "txtAdBody",
                                "This is a simulated advertisement.\nNo network, no tracking.", 38,
                                Color::rgb(200, 212, 235));
    body.wrap = true;
    body.rectTransform().place({0.5f, 0.5f}, {0, 60}, {860, 200});
    auto& count = ui::createText(screen.gameObject(), "txtAdCountdown", "", 54, Color::white());
    count.bold = true;
    count.rectTransform().place({0.5f, 0.5f}, {0, -200}, {860, 90});
    // A rewarded ad says SKIP while it runs, because closing it then forfeits the reward; the
    // player changes the caption to CLOSE when the countdown ends.
    auto& close = ui::createButton(shade.gameObject(), "btnCloseAd", m_rewarded ? "SKIP" : "CLOSE",
                                   Color::rgb(47, 128, 237), 44);
    close.rectTransform().place({0.5f, 0}, {0, 170}, {420, 130});

    auto& player = root.addComponent<AdPlayer>(*this, std::weak_ptr<int>(m_alive), seconds, closeAfter, m_rewarded);
    player.countdown = &count;
    // Relies on createButton() naming its label "Text"; under another name the caption would stay
    // as it is.
    if (auto* caption = close.gameObject().findChild("Text")) player.closeCaption = caption->getComponent<ui::Text>();
    player.update();  // the first countdown text at once
    engine::Ref<AdPlayer> ref(&player);
    // The listener holds a Ref, so a click arriving after the player is gone does nothing.
    close.onClick.addListener([ref] {
        if (auto* p = ref.get()) p->close();
    });
    m_panel = &root;
    deliver(AdEvent::Opening);
    if (m_rewarded) deliver(AdEvent::Started);
}

// Marks the reward as earned. Normally it is announced right here while the panel is still open;
// with ClosedBeforeReward that is left to closed().
void FullScreenAd::countdownOver() {
    if (!m_rewarded) return;
    m_earned = true;
    if (m_ads.config().behaviour != AdBehaviour::ClosedBeforeReward) deliver(AdEvent::Rewarded, {{}, "Reward", 1});
}

// Queues Closed first and then the held-back reward, which gives the order Closed, Rewarded. An ad
// closed during its countdown has m_earned false and pays nothing.
void FullScreenAd::closed() {
    m_panel = {};
    deliver(AdEvent::Closed);
    if (m_earned && m_ads.config().behaviour == AdBehaviour::ClosedBeforeReward)
        deliver(AdEvent::Rewarded, {{}, "Reward", 1});
    // Cleared so that a reward belongs to one showing only.
    m_earned = false;
}

// ---------------------------------------------------------------- banner

void BannerView::show(engine::World& world) {
    // The strip is reused only within the same world; after a change of world, or once the old
    // strip is destroyed, a new one is built below.
    if (auto* b = m_banner.get(); b && &b->world() == &world) {
        b->setActive(true);
        return;
    }
    auto& canvas = ui::createCanvas(world, "AdBanner", 150);
    auto& strip = ui::createImage(canvas.gameObject(), "imgAdBanner", Color::rgb(250, 250, 250));
    strip.rectTransform().stretchWidth(1, 0, kBannerHeight);
    auto& edge = ui::createImage(strip.gameObject(), "AdBannerEdge", Color::rgb(255, 196, 36));
    edge.rectTransform().stretchWidth(0, 0, 6);
    auto& tag = ui::createText(strip.gameObject(), "txtAdBannerTag", "AD", 30, Color::white());
    tag.bold = true;
    auto& tagBox = ui::createImage(strip.gameObject(), "AdBannerTag", Color::rgb(255, 150, 0));
    tagBox.rectTransform().place({0, 0.5f}, {70, 0}, {90, 56});
    // The text was created before its box and would be drawn beneath it. As a child of the box it
    // is drawn after it, and it must be stretched again to fit the new parent.
    tag.gameObject().setParent(&tagBox.gameObject());
    tag.rectTransform().stretch();
    auto& text = ui::createText(strip.gameObject(), "txtAdBanner", "KLOV RACING TEAM  -  a simulated banner", 36,
                                Color::rgb(40, 48, 64));
    text.rectTransform().stretch(140, 0, 30, 0);
    m_banner = &canvas.gameObject();
}

void BannerView::hide() {
    // Only deactivates the strip, so that show() can bring it back without rebuilding.
    if (auto* b = m_banner.get()) b->setActive(false);
}

bool BannerView::isVisible() const {
    auto* b = m_banner.get();
    return b && b->activeSelf();
}

// ---------------------------------------------------------------- the service

Ads::Ads(AdsConfig config) : m_config(std::move(config)), m_rewarded(std::make_unique<RewardedVideo>(*this)) {}
Ads::~Ads() = default;

void Ads::initialize(const std::string& appId) {
    // Later calls are ignored, together with the application id they pass.
    if (m_initialized) return;
    m_initialized = true;
    spdlog::info("ads: started for application {} ({})", appId, adBehaviourName(m_config.behaviour));
}

// The unit id is not used here; the ad takes its unit from load(). The ad is owned through a
// unique_ptr, so the returned reference stays valid when the vector grows.
InterstitialAd& Ads::createInterstitial(const std::string& unitId) {
    m_interstitials.push_back(std::make_unique<InterstitialAd>(*this));
    auto& ad = *m_interstitials.back();
    (void)unitId;
    return ad;
}

BannerView& Ads::createBanner(const std::string& unitId) {
    m_banners.push_back(std::make_unique<BannerView>(unitId));
    return *m_banners.back();
}

// Compares addresses without looking into banner, so nullptr or a pointer from elsewhere simply
// gives false.
bool Ads::owns(const BannerView* banner) const {
    for (const auto& b : m_banners)
        if (b.get() == banner) return true;
    return false;
}

}  // namespace services
