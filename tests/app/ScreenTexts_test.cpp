// Every text of every screen reads well in every language: each scene and each of its panels is
// opened headless, in each of the eight languages, for a player with the longest driver name and
// large numbers (a seven-digit championship position, boards of a thousand rows), and every
// showing text is checked (support/TextFit.hpp): drawn within its box and the screen, no word cut
// over two lines, no two texts over each other, no text running under or over a picture beside it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "accounts/LoginController.hpp"
#include "assets/CarTable.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/clsOptions.hpp"
#include "platform/engine/ui/Button.hpp"
#include "support/MenuFixture.hpp"
#include "support/TextFit.hpp"

namespace {

// The longest driver name a player can pick, in the widest letters.
const std::string kLongestName(15, 'W');

class ScreenTexts : public testsupport::MenuFixture, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        const std::string& language = GetParam();
        LoginController::Player p{"blue", kLongestName, "IT", 1, 1, 3};
        auto tree = LoginController::newPlayerTree(p, language, store.clock().now());
        for (int d = 1; d <= 5; ++d) tree["nToken"][std::to_string(d)] = 9999999;
        store.set(std::string("Player/") + kUid, tree);
        clsOptions::pilotName = kLongestName;
        clsOptions::language = language;
    }

    // Checks what shows now; `what` names the moment in the faults.
    void check(const std::string& what) {
        game->frames(1);
        // KLOV_SCREEN_TEXTS_SHOTS=DIR keeps a picture of each moment checked.
        if (const char* dir = std::getenv("KLOV_SCREEN_TEXTS_SHOTS")) {
            std::string file = what;
            for (char& c : file)
                if (c == '+' || c == '/' || c == ' ') c = '_';
            screenshot(std::string(dir) + "/" + GetParam() + "_" + file + ".png");
        }
        auto result = testsupport::checkTexts(what);
        checked += result.texts;
        // A fault of the screen shows again under each of its panels: each is told once.
        for (auto& f : result.faults) {
            const std::string key = f.substr(f.find(": ") + 2);
            if (seen.insert(key).second) faults.push_back(GetParam() + " " + f);
        }
    }

    // Shows one panel (an inactive object by name) for a check and hides it again.
    void checkPanel(const std::string& scene, const std::string& name) {
        auto* o = find(name);
        if (!o) {
            faults.push_back(fmt::format("{} {}: there is no panel {}", GetParam(), scene, name));
            return;
        }
        const bool was = o->activeSelf();
        o->setActive(true);
        check(scene + "+" + name);
        o->setActive(was);
    }

    void TearDown() override {
        std::string all;
        for (const auto& f : faults) all += f + "\n";
        EXPECT_TRUE(faults.empty()) << faults.size() << " faults in " << checked << " texts checked:\n" << all;
        std::printf("%d texts checked in %s\n", checked, GetParam().c_str());
        MenuFixture::TearDown();
    }

    void checkScreens(bool boards);

    int checked = 0;
    std::vector<std::string> faults;
    std::set<std::string> seen;
};

// The boards' data: a thousand rows of long names, the player at a seven-digit position.
void fillBoards(testsupport::TempStore& store, const std::string& uid, int difficulty) {
    const std::string d = std::to_string(difficulty);
    nlohmann::json times = nlohmann::json::object(), kms = nlohmann::json::object(), levels = nlohmann::json::object(),
                   champ = nlohmann::json::object(), ranks = nlohmann::json::object();
    for (int i = 0; i < 1000; ++i) {
        const std::string id = fmt::format("u{:04}", i);
        const std::string name = fmt::format("WWWWWWWWWWW{:04}", i);
        times[id] = {{"tempo", fmt::format("00:{:02}:{:02}.250000", 10 + i / 60, i % 60)}, {"pilota", name}, {"country", "BR"}};
        kms[id] = {{"kmPercorsi", 9999999.9 - i}, {"pilota", name}, {"country", "BR"}};
        levels[id] = times[id];
        champ[id] = {{"pilota", name}, {"country", "BR"}, {"cup1st", 999}, {"cup2nd", 999}, {"cup3rd", 999}, {"cupkm1st", 999},
                     {"cupkm2nd", 999}, {"cupkm3rd", 999}, {"medal1st", 999}, {"medal2nd", 999}, {"medal3rd", 999},
                     {"points", 9999999 - i}};
    }
    for (int s = 1; s <= 6; ++s) {
        store.set("Leaderboard/" + d + "/WW/LeaderboardStage/L1S" + std::to_string(s), times);
        store.set("Leaderboard/" + d + "/IT/LeaderboardStage/L1S" + std::to_string(s), times);
        store.set("PersonalScore/" + uid + "/" + d + "/L1/S" + std::to_string(s),
                  {{"tempo", "00:59:59.990000"}, {"pilota", kLongestName}, {"country", "IT"}});
    }
    store.set("Leaderboard/" + d + "/WW/LeaderboardKM", kms);
    store.set("Leaderboard/" + d + "/IT/LeaderboardKM", kms);
    store.set("Leaderboard/" + d + "/WW/LeaderboardLevel/L1", levels);
    store.set("Leaderboard/" + d + "/IT/LeaderboardLevel/L1", levels);
    champ[uid] = champ["u0000"];
    champ[uid]["pilota"] = kLongestName;
    champ[uid]["country"] = "IT";
    store.set("Championship/" + d, champ);
    store.set("ChampPosition/" + d + "/WW/" + uid, {{"position", 1234567}, {"points", 9999999}});
    store.set("ChampPosition/" + d + "/IT/" + uid, {{"position", 1234567}, {"points", 9999999}});
    // Friends with records of their own.
    nlohmann::json friends = nlohmann::json::object();
    for (int i = 0; i < 8; ++i) {
        const std::string id = fmt::format("u{:04}", i);
        friends[id] = "";
        LoginController::Player p{"blue", fmt::format("WWWWWWWWWWW{:04}", i), "BR", 1, 1, difficulty};
        store.set("Player/" + id, LoginController::newPlayerTree(p, "ENG", store.clock().now()));
    }
    store.set("Player/" + uid + "/Friends", friends);
}

struct Step {
    std::string name;              // what the check calls it
    std::function<void()> action;  // shows it (after which the scene is opened again)
};

// Opens the screens (the boards, or every other one) one after the other, shows each of their
// panels on its own and runs each step from a freshly opened scene, checking every moment.
void ScreenTexts::checkScreens(bool boards) {
    const auto t0 = std::chrono::steady_clock::now();
    fillBoards(store, kUid, 3);
    if (std::getenv("KLOV_SCREEN_TEXTS_TIMES"))
        std::printf("data %.2f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    // The car shop sells cars from the level they are listed at: the player is at level 3.
    nlohmann::json levels = nlohmann::json::object();
    for (const auto& car : assets::carTable())
        if (!car.special) levels[car.id] = car.level;
    store.set("LevelUnlockCars", levels);
    clsOptions::level = 3;
    auto settle = [&] {
        seconds(0.3f);
        runUntil([&] {
            auto* loading = game->world().find("pnlLoading", false);
            return loading == nullptr;
        }, 5);
        drain();
        seconds(0.3f);
    };
    auto click = [&](const std::string& name) {
        auto* o = find(name);
        auto* b = o ? o->getComponent<engine::ui::Button>() : nullptr;
        if (!b) {
            faults.push_back(GetParam() + ": there is no button " + name);
            return;
        }
        b->onClick.invoke();
        seconds(0.2f);
    };
    struct Screen {
        const char* scene;
        std::vector<const char*> panels;  // shown one at a time
        std::vector<Step> steps;          // each from a freshly opened scene
        bool board = false;
    };
    const std::vector<Screen> screens = {
        {"Login", {"pnlDownloadNewVersion", "underConstruction", "noConnection", "pnlLanguage", "pnlLoading"},
         {{"new player", [&] { click("btnNewUserStart"); }},
          {"existing player", [&] { click("btnLoginStart"); }},
          {"e-mail sign-up", [&] { click("btnNewUserStart"); click("btnMail"); }},
          {"Facebook sign-up", [&] { click("btnNewUserStart"); click("btnFacebook"); }},
          {"anonymous sign-up", [&] { click("btnNewUserStart"); click("btnAnonymous"); }},
          {"e-mail login", [&] { click("btnLoginStart"); click("btnMail"); }}}},
        {"MainMenu",
         {"pnlZeroToken", "pnlNoHealthOrGas", "pnlComingSoon", "pnlDownloadNewLevels", "pnlInformations", "pnlBlockTokenVideo",
          "turboMaxBonus", "pnlConfirmSignOut", "pnlLoading", "noConnection"},
         {{"tutorial", [&] {
              // The first page, as the menu shows it to a new player.
              clsOptions::counterTutorial = 0;
              if (auto* t = find("btnTutorial")) t->setActive(true);
              click("btnTutorial");
          }},
          {"friends", [&] { click("btnOpenFriends"); seconds(0.5f); drain(); seconds(0.3f); }}}},
        {"Presentation", {"pnlChoiceControl", "pnlNewItemShop", "pnlComingSoon", "pnlZeroToken", "pnlLoading", "noConnection"}, {}},
        {"Options", {"noConnection", "pnlLanguage"}, {}},
        {"Market", {"pnlInfo"}, {}},
        {"CarShop", {"pnlCongrats"},
         {{"buy panel", [&] { click("btnBuyL3A"); seconds(0.5f); drain(); }},
          {"upgrade panel", [&] { click("btnUpgradeL1A"); seconds(0.5f); drain(); }}}},
        {"LeaderBoard", {"pnlLoading", "noConnection"}, {}, true},
        {"LeaderBoardTime", {"pnlLoading", "noConnection"}, {}, true},
        {"LeaderBoardDistance", {"pnlLoading", "noConnection"}, {}, true},
        {"WorldChampionship", {"pnlLegenda", "pnlLoading", "noConnection"}, {}, true},
        {"Replay", {"noConnection"}, {}, true},
        {"Landing", {}, {}},
        {"Start", {}, {}},
    };
    // The login screen of a new device asks for the language first: the player picks theirs.
    auto opened = [&](const std::string& scene) {
        open(scene);
        settle();
        if (scene == "Login") {
            check(scene + " language");
            click("btnLanguage" + GetParam());
        }
    };
    // The boards read the stage database that the main menu fetches.
    if (boards) opened("MainMenu");
    for (const auto& screen : screens) {
        if (screen.board != boards) continue;
        const auto t0 = std::chrono::steady_clock::now();
        opened(screen.scene);
        check(screen.scene);
        for (const char* panel : screen.panels) checkPanel(screen.scene, panel);
        for (const auto& step : screen.steps) {
            opened(screen.scene);
            step.action();
            check(std::string(screen.scene) + "+" + step.name);
        }
        if (std::getenv("KLOV_SCREEN_TEXTS_TIMES"))
            std::printf("%s %.2f s\n", screen.scene,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}

TEST_P(ScreenTexts, TheMenusAndTheirPanelsFit) { checkScreens(false); }
TEST_P(ScreenTexts, TheBoardsAndTheirPanelsFit) { checkScreens(true); }

INSTANTIATE_TEST_SUITE_P(Languages, ScreenTexts, ::testing::Values("ENG", "ITA", "CZE", "DEU", "ESP", "POR", "FRA", "RUS"),
                         [](const auto& info) { return info.param; });

}  // namespace
