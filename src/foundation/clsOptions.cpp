#include "foundation/clsOptions.hpp"

#include "platform/core/InitialValues.hpp"
#include "platform/core/Services.hpp"
#include "platform/services/Ads.hpp"

namespace {
// Taken while every field still holds the value its declaration gives it (the fields are defined in
// the header, before this constant, so they are initialised first).
const core::InitialValues kInitialOptions = core::InitialValues::of<clsOptions>();
}  // namespace

void clsOptions::resetForTesting() { kInitialOptions.restore(); }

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
    auth = services.auth.get();
    if (!services.ads) return false;
    auto& ads = *services.ads;
    if (rewardVideo == &ads.rewardedVideo()) return false;
    rewardVideo = &ads.rewardedVideo();
    rewardInterstitial = &ads.createInterstitial(ads.config().interstitialUnit);
    return true;
}

services::BannerView* clsOptions::topBanner(core::Services& services) {
    auto& ads = services.ads;
    if (!ads) return nullptr;
    if (!ads->owns(bannerView)) bannerView = &ads->createBanner(ads->config().bannerUnit);
    return bannerView;
}
