// The shared game state: initial values and the two lists that are never replaced.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "platform/backend/Auth.hpp"
#include "platform/core/Services.hpp"
#include "platform/services/Ads.hpp"
#include "support/TempFolder.hpp"

namespace {

// The names of the static fields a header declares ("static inline TYPE NAME ..."), read from the
// source itself, so a field left out of the visitFields list shows up by name.
std::set<std::string> declaredFields(const std::string& header) {
    // The header is opened when the test runs, so the source tree must still be at the path given
    // at build time; a failed open is reported with the header's name.
    std::ifstream in(std::string(KLOV_SOURCE_DIR) + "/src/foundation/" + header);
    EXPECT_TRUE(in) << header;
    // The type part is matched lazily, so the captured word is the first identifier followed by
    // "=", "{" or ";": "static inline int x = 0;" gives x. Name and delimiter must stand on the
    // same line as "static inline" to be found.
    static const std::regex field(R"(^\s*static inline .*?\b([A-Za-z_][A-Za-z0-9_]*)\s*(=|\{|;))");
    std::set<std::string> names;
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, m, field)) names.insert(m[1]);
    return names;
}

template <class State>
std::set<std::string> visitedFields() {
    std::set<std::string> names;
    // The auto& parameter lets one lambda take fields of different types. A name listed twice
    // would vanish in the set, so the failed insert is what reports it.
    State::visitFields([&](const char* name, auto&) { EXPECT_TRUE(names.insert(name).second) << name; });
    return names;
}

}  // namespace

// The reset walks the visitFields list: a field missing there would keep its value between tests.
TEST(GameState, EveryStaticFieldIsInTheFieldList) {
    const auto options = declaredFields("clsOptions.hpp");
    // A floor on the count makes a scan that matched too little fail by itself, before the two
    // sets are compared.
    EXPECT_GT(options.size(), 80u);
    // Equality works both ways: it fails for a declared field that is not visited and for a
    // visited name the scan did not find.
    EXPECT_EQ(visitedFields<clsOptions>(), options);
    const auto stage = declaredFields("clsStages.hpp");
    // This count is exact, so adding or removing a field of the stage record means changing it
    // here too.
    EXPECT_EQ(stage.size(), 17u);
    EXPECT_EQ(visitedFields<clsStages>(), stage);
}

TEST(GameState, StartsEmptyAndResetsToItsInitialValues) {
    clsOptions::userID = "u1";
    clsOptions::velocity = 3.5f;
    clsOptions::difficulty = 4;
    clsOptions::fromLogout = true;
    clsOptions::language = "ITA";
    clsOptions::presentationStage = std::make_shared<engine::Sprite>();
    clsOptions::unlockedCars.push_back("blue");
    clsOptions::testDriverNames = {"A", "B"};
    clsOptions::spriteTutorial_4 = std::make_shared<engine::Sprite>();
    clsOptions::nToken = 9;
    clsOptions::resetForTesting();

    EXPECT_TRUE(clsOptions::userID.empty());
    EXPECT_EQ(clsOptions::velocity, 0.0f);
    EXPECT_EQ(clsOptions::difficulty, 0);
    EXPECT_FALSE(clsOptions::fromLogout);
    EXPECT_TRUE(clsOptions::language.empty());
    EXPECT_EQ(clsOptions::presentationStage, nullptr);
    EXPECT_EQ(clsOptions::carNameSelected, nullptr);
    EXPECT_EQ(clsOptions::auth, nullptr);
    EXPECT_TRUE(clsOptions::unlockedCars.empty());
    EXPECT_TRUE(clsOptions::allCars.empty());
    // These two start with real names rather than empty, so the reset has to restore initial
    // values and not merely clear each field.
    EXPECT_EQ(clsOptions::testDriverNames[0], "KESTREL417");
    EXPECT_EQ(clsOptions::testDriverNames[1], "KESTREL562");
    EXPECT_EQ(clsOptions::spriteTutorial_4, nullptr);
    EXPECT_EQ(clsOptions::nToken, 0);
}

TEST(GameState, AListReferenceSeesTheRefilledContent) {
    clsOptions::resetForTesting();
    std::vector<std::string>& kept = clsOptions::unlockedCars;
    kept.push_back("pink");
    // Clearing and refilling act on the vector that kept is bound to, which is why the earlier
    // reference sees "blue" and "rainbow" and no longer "pink".
    clsOptions::unlockedCars.clear();  // a per-difficulty load refills the same list
    clsOptions::unlockedCars.push_back("blue");
    clsOptions::unlockedCars.push_back("rainbow");
    EXPECT_EQ(kept, (std::vector<std::string>{"blue", "rainbow"}));
    clsOptions::resetForTesting();
    // The addresses are compared because a holder of the reference depends on the reset emptying
    // this same vector.
    EXPECT_EQ(&kept, &clsOptions::unlockedCars);
    EXPECT_TRUE(kept.empty());
}

TEST(StageRecord, StartsWithoutLists) {
    clsStages::idStage = 7;
    clsStages::panorama4 = "Alps";
    clsStages::kmCurveList = std::make_shared<const std::vector<int>>(std::vector<int>{3});
    clsStages::nManAtWork = 2;
    clsStages::resetForTesting();
    EXPECT_TRUE(clsStages::panorama4.empty());
    EXPECT_EQ(clsStages::nManAtWork, 0);
    EXPECT_EQ(clsStages::idStage, 0);
    EXPECT_EQ(clsStages::kmCurveList, nullptr);
    // A null list counts as size 0, and asking it for an entry gives nullopt, so both helpers can
    // be called before a stage is loaded.
    EXPECT_EQ(clsStages::size(clsStages::kmCurveList), 0u);
    EXPECT_EQ(clsStages::entry(clsStages::spriteNameCurveList, 0), std::nullopt);
}

// The service handles of the game state are the service context's own objects, taken again only
// from a new context.
TEST(GameState, TheServiceHandlesMirrorTheServiceContext) {
    clsOptions::resetForTesting();
    testsupport::TempFolder folder;
    core::Services first;
    first.auth = std::make_shared<backend::Auth>(folder.path());
    first.ads = std::make_shared<services::Ads>();

    EXPECT_TRUE(clsOptions::mirrorServices(first));
    EXPECT_EQ(clsOptions::auth, first.auth.get());
    EXPECT_EQ(clsOptions::rewardVideo, &first.ads->rewardedVideo());
    ASSERT_NE(clsOptions::rewardInterstitial, nullptr);
    auto* interstitial = clsOptions::rewardInterstitial;
    EXPECT_EQ(clsOptions::bannerView, nullptr);  // made on first need only
    auto* banner = clsOptions::topBanner(first);
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(first.ads->owns(banner));
    EXPECT_EQ(clsOptions::bannerView, banner);

    // The same context again: nothing is taken anew.
    EXPECT_FALSE(clsOptions::mirrorServices(first));
    EXPECT_EQ(clsOptions::rewardInterstitial, interstitial);
    EXPECT_EQ(clsOptions::topBanner(first), banner);

    // A new context (a new run): its own objects replace the kept ones.
    core::Services second;
    second.ads = std::make_shared<services::Ads>();
    EXPECT_TRUE(clsOptions::mirrorServices(second));
    EXPECT_EQ(clsOptions::auth, nullptr);
    EXPECT_EQ(clsOptions::rewardVideo, &second.ads->rewardedVideo());
    EXPECT_NE(clsOptions::rewardInterstitial, interstitial);
    auto* secondBanner = clsOptions::topBanner(second);
    EXPECT_TRUE(second.ads->owns(secondBanner));
    EXPECT_FALSE(first.ads->owns(secondBanner));

    // No ads in the context: only the authentication is taken.
    core::Services none;
    EXPECT_FALSE(clsOptions::mirrorServices(none));
    EXPECT_EQ(clsOptions::topBanner(none), nullptr);
    clsOptions::resetForTesting();
}

// The handles never outlive their objects: when the context they were taken from ends (and with it
// the objects), they become none; a copy of the context that still holds the objects keeps them.
TEST(GameState, TheServiceHandlesGoWithTheirContext) {
    clsOptions::resetForTesting();
    testsupport::TempFolder folder;
    auto first = std::make_shared<core::Services>();
    first->auth = std::make_shared<backend::Auth>(folder.path());
    first->ads = std::make_shared<services::Ads>();
    ASSERT_TRUE(clsOptions::mirrorServices(*first));
    ASSERT_NE(clsOptions::topBanner(*first), nullptr);
    auto copy = std::make_shared<core::Services>(*first);  // shares the objects
    first.reset();
    EXPECT_EQ(clsOptions::auth, copy->auth.get());
    EXPECT_EQ(clsOptions::rewardVideo, &copy->ads->rewardedVideo());
    EXPECT_NE(clsOptions::rewardInterstitial, nullptr);
    EXPECT_TRUE(copy->ads->owns(clsOptions::bannerView));
    copy.reset();
    EXPECT_EQ(clsOptions::auth, nullptr);
    EXPECT_EQ(clsOptions::rewardVideo, nullptr);
    EXPECT_EQ(clsOptions::rewardInterstitial, nullptr);
    EXPECT_EQ(clsOptions::bannerView, nullptr);

    // A context that ends keeps the handles another context gave later.
    auto later = std::make_shared<core::Services>();
    later->ads = std::make_shared<services::Ads>();
    {
        auto earlier = std::make_shared<core::Services>();
        earlier->ads = std::make_shared<services::Ads>();
        ASSERT_TRUE(clsOptions::mirrorServices(*earlier));
        ASSERT_TRUE(clsOptions::mirrorServices(*later));
        clsOptions::topBanner(*later);
    }
    EXPECT_EQ(clsOptions::rewardVideo, &later->ads->rewardedVideo());
    EXPECT_TRUE(later->ads->owns(clsOptions::bannerView));
    clsOptions::resetForTesting();
}
