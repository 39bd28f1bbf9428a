#pragma once
// The "Login" scene headless, on a fresh unseeded store with the remote switches of a fresh
// install, the authentication service and the stand-in providers of the context in a temporary
// data folder (argon2id at its minimum cost), and helpers that act as the player would.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "accounts/LoginController.hpp"
#include "foundation/clsOptions.hpp"
#include "platform/backend/Auth.hpp"
#include "platform/core/Paths.hpp"
#include "platform/engine/Application.hpp"
#include "platform/engine/Time.hpp"
#include "platform/engine/ui/Ui.hpp"
#include "platform/services/Geolocation.hpp"
#include "platform/services/ProviderLogin.hpp"
#include "platform/core/Reachability.hpp"
#include "support/HeadlessGame.hpp"
#include "support/TempStore.hpp"

namespace logintest {

inline backend::AuthOptions fastAuth() {
    backend::AuthOptions o;
    o.opsLimit = backend::kPasswordOpsMin;
    o.memLimit = backend::kPasswordMemMin;
    return o;
}

class LoginScreen : public ::testing::Test {
protected:
    void SetUp() override {
        core::MainQueue::global().clear();
        clsOptions::resetForTesting();
        store.set("CurrentVersion", engine::Application::version());
        store.set("UnderMaintenance", "0");
        store.set("LastAvailableLevel", 10);
    }
    void TearDown() override {
        game.reset();
        // Lets the requests and downloads still under way (the main menu's) finish and deliver.
        store.settle();
        for (int i = 0; i < 20; ++i) {
            backend::pumpAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        backend::pumpAll();
        store.geolocation().shutdown();
        clsOptions::resetForTesting();
        core::MainQueue::global().clear();
    }

    // Opens the login screen and lets its start-up finish.
    void open(double limit = 20) {
        if (!game) game = std::make_unique<testsupport::HeadlessGame>(1080, 1920, store.services());
        game->load("Login");
        idle(limit);
    }
    // Runs frames until pred holds (false after the real-time limit).
    bool until(const std::function<bool()>& pred, double seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            game->frames(1);
        }
        return true;
    }
    // Runs frames until no flow runs and the loading overlay is down, or the scene has changed.
    void idle(double limit = 20) {
        game->frames(2);
        until([this] {
            return scene() != "Login" || (!LoginController::flowRunning() && !shown("pnlLoading")) ||
                   shown("pnlDownloadNewVersion") || shown("underConstruction");
        }, limit);
        game->frames(2);
    }
    std::string scene() { return game->engine().activeScene(); }
    engine::GameObject* object(const std::string& name) { return game->world().find(name, true); }
    bool shown(const std::string& name) {
        auto* o = object(name);
        return o && o->activeInHierarchy();
    }
    void tap(const std::string& name) {
        auto* o = object(name);
        ASSERT_TRUE(o) << name;
        auto* b = o->getComponent<engine::ui::Button>();
        ASSERT_TRUE(b) << name;
        EXPECT_TRUE(b->click()) << name << " could not be tapped";
    }
    void type(const std::string& name, const std::string& text) {
        auto* o = object(name);
        ASSERT_TRUE(o) << name;
        o->getComponent<engine::ui::InputField>()->setText(text);
    }
    void select(const std::string& name, int index) {
        auto* o = object(name);
        ASSERT_TRUE(o) << name;
        o->getComponent<engine::ui::Dropdown>()->setValue(index);
    }
    std::string text(const std::string& name) {
        auto* o = object(name);
        if (!o) return "<missing " + name + ">";
        if (auto* t = o->getComponent<engine::ui::Text>()) return t->text;
        if (auto* f = o->getComponent<engine::ui::InputField>()) return f->text();
        return "<no text>";
    }

    // A new player through the e-mail sign-up panel; ends when the flow has ended.
    void signUpByMail(const std::string& email, const std::string& password, const std::string& name,
                      int countryEntry = 110 /* IT */) {
        tap("btnNewUserStart");
        tap("btnMail");
        type("InEmailSignin", email);
        type("InPasswordSignin", password);
        type("InNomePilotaSignin", name);
        if (countryEntry >= 0) select("CountryList", countryEntry);
        tap("btnSignin");
        idle();
    }
    void logInByMail(const std::string& email, const std::string& password) {
        tap("btnLoginStart");
        tap("btnMail");
        type("InEmailLogin", email);
        type("InPasswordLogin", password);
        tap("btnLogin");
        idle();
    }
    backend::Auth& auth() { return *store.services()->auth; }
    // The services as a new start of the game opens them again over the same data folder.
    void reopenServices() {
        store.services()->auth = std::make_shared<backend::Auth>(folder.data(), fastAuth());
        store.services()->database =
            std::make_shared<backend::Database>(folder.data() / "store.sqlite", backend::DatabaseOptions::withoutSeed());
    }
    // Back to a fresh login screen, as at the next start of the game.
    void restart(double limit = 20) {
        reopenServices();
        clsOptions::resetForTesting();
        open(limit);
    }

    testsupport::TempDataFolder folder;
    testsupport::TempStore store{folder, core::Paths::storage().string()};
    std::unique_ptr<testsupport::HeadlessGame> game;
};

}  // namespace logintest
