#pragma once
// A headless game on the menu screens: a fresh store in a temporary data folder seeded with the
// remote switches, a player record as a sign-up writes it, the game state as the login's entry
// gate leaves it, the build's storage bucket (stage databases, pictures) and a simulated clock.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "accounts/LoginController.hpp"
#include "foundation/Formatting.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/Input.hpp"
#include "platform/engine/RenderSystem.hpp"
#include "platform/engine/ui/Text.hpp"
#include "platform/core/Paths.hpp"
#include "support/HeadlessGame.hpp"
#include "support/HeldReads.hpp"
#include "support/TempFolder.hpp"
#include "support/TempStore.hpp"

namespace testsupport {

class MenuFixture : public ::testing::Test {
protected:
    static constexpr const char* kUid = "uMenuTest1";

    TempDataFolder folder;
    TempStore store{folder, core::Paths::storage().string()};
    std::unique_ptr<HeadlessGame> game;
    // What open() hands the game: the store's context, or one whose reads a test holds back.
    std::shared_ptr<core::Services> gameServices;
    std::shared_ptr<HeldReads> heldReads;

    // Call before open(): from then on the game's reads go through a HeldReads over the store.
    HeldReads& holdReads() {
        if (!heldReads) {
            heldReads = std::make_shared<HeldReads>(store.database().client());
            gameServices = std::make_shared<core::Services>(*store.services());
            gameServices->database = std::make_shared<backend::Database>(heldReads);
        }
        return *heldReads;
    }

    void SetUp() override {
        clsOptions::resetForTesting();
        clsStages::resetForTesting();
        store.services()->reachability->setOffline(false);
        store.set("CurrentVersion", "0.0.0");
        store.set("UnderMaintenance", "0");
        store.set("LastAvailableLevel", 10);
        LoginController::Player p{"blue", "TESTER", "IT", 1, 1, 3};
        store.set(std::string("Player/") + kUid, LoginController::newPlayerTree(p, "ENG", store.clock().now()));
        signIn();
    }

    void TearDown() override {
        if (heldReads) heldReads->releaseAll();
        drain();
        game.reset();
        engine::Input::clear();
        store.services()->reachability->setOffline(false);
        clsOptions::resetForTesting();
        clsStages::resetForTesting();
    }

    // Lets the requests and downloads still under way finish and deliver their answers (the screens'
    // continuations are dropped with them; the downloads fill the game state).
    void drain() {
        store.settle();
        for (int i = 0; i < 20; ++i) {
            backend::pumpAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        backend::pumpAll();
    }

    // The game state as the entry gate leaves it for the record above.
    static void signIn(int difficulty = 3) {
        clsOptions::userID = kUid;
        clsOptions::pilotName = "TESTER";
        clsOptions::userCountry = "IT";
        clsOptions::difficulty = difficulty;
        clsOptions::language = "ENG";
        clsOptions::controlMode = "twoHands";
        clsOptions::FXAudioOn = true;
        clsOptions::MusicAudioOn = true;
    }

    // Writes a value of the player's record (path below Player/<uid>).
    void setRecord(const std::string& path, const nlohmann::json& value) {
        store.set(std::string("Player/") + kUid + "/" + path, value);
    }
    nlohmann::json record(const std::string& path) { return store.get(std::string("Player/") + kUid + "/" + path); }

    void open(const std::string& scene = "MainMenu") {
        if (!game) {
            game = std::make_unique<HeadlessGame>(1080, 1920, gameServices ? gameServices : store.services());
            if (!engine::Scenes::exists("Login")) engine::Scenes::registerScene("Login", [](engine::World& w) { w.createObject("LoginStandIn"); });
        }
        game->load(scene);
    }

    // Frames (1/60 s of game time each) until done() holds, letting the back end's threads answer;
    // false when it never does within the real-time limit.
    bool runUntil(const std::function<bool()>& done, double realSeconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            game->frames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return true;
    }
    // Game time, letting requests finish in between.
    void seconds(float s) {
        const int n = static_cast<int>(s * 60 + 0.5f);
        for (int i = 0; i < n; ++i) {
            game->frames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    engine::GameObject* find(const std::string& name) { return game->world().find(name, true); }
    bool shown(const std::string& name) {
        auto* o = game->world().find(name, false);
        return o != nullptr;
    }
    std::string text(const std::string& name) {
        auto* o = find(name);
        if (!o) return "<missing " + name + ">";
        if (auto* t = o->getComponent<engine::ui::Text>()) return t->text;
        if (auto* t = o->getComponentInChildren<engine::ui::Text>(true)) return t->text;
        return "<no text>";
    }
    void screenshot(const std::string& file) {
        game->frames(1);
        engine::saveScreenshot(file);
    }
};

}  // namespace testsupport
