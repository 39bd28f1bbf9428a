#include "foundation/clsOptions.hpp"

#include <memory>

#include "platform/core/InitialValues.hpp"
#include "platform/core/Services.hpp"
#include "platform/services/Ads.hpp"

namespace {
// Taken while every field still holds the value its declaration gives it (the fields are defined in
// the header, before this constant, so they are initialised first).
const core::InitialValues kInitialOptions = core::InitialValues::of<clsOptions>();
}  // namespace

void clsOptions::resetForTesting() { kInitialOptions.restore(); }

namespace {
// The objects the service handles were taken from, so that a handle whose object has gone is let go
// of rather than left pointing at it. Never destroyed: a context may end while the process exits.
struct HandleSources {
    std::weak_ptr<backend::Auth> auth;
    std::weak_ptr<services::Ads> videos;
    std::weak_ptr<services::Ads> banner;
};
HandleSources& sources() {
    static auto* kept = new HandleSources;
    return *kept;
}

void dropGoneHandles() {
    if (sources().auth.expired()) clsOptions::auth = nullptr;
    if (sources().videos.expired()) {
        clsOptions::rewardVideo = nullptr;
        clsOptions::rewardInterstitial = nullptr;
    }
    if (sources().banner.expired()) clsOptions::bannerView = nullptr;
}

// The context lets go of the handles when it ends (its copies too).
void watch(core::Services& services) { services.whenEnded.set(&kInitialOptions, dropGoneHandles); }
}  // namespace

void clsOptions::setTestDriverNames(const std::string& commaSeparated) {
    auto trim = [](std::string t) {
        while (!t.empty() && t.front() == ' ') t.erase(0, 1);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    };
    const auto comma = commaSeparated.find(',');
    testDriverNames[0] = trim(commaSeparated.substr(0, comma));
    testDriverNames[1] = comma == std::string::npos ? std::string() : trim(commaSeparated.substr(comma + 1));
}

bool clsOptions::mirrorServices(core::Services& services) {
    watch(services);
    auth = services.auth.get();
    sources().auth = services.auth;
    if (!services.ads) return false;
    auto& ads = *services.ads;
    if (rewardVideo == &ads.rewardedVideo()) return false;
    rewardVideo = &ads.rewardedVideo();
    rewardInterstitial = &ads.createInterstitial(ads.config().interstitialUnit);
    sources().videos = services.ads;
    return true;
}

services::BannerView* clsOptions::topBanner(core::Services& services) {
    auto& ads = services.ads;
    if (!ads) return nullptr;
    if (!ads->owns(bannerView)) {
        watch(services);
        bannerView = &ads->createBanner(ads->config().bannerUnit);
        sources().banner = ads;
    }
    return bannerView;
}
