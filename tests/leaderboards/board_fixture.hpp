#pragma once
// A headless game with a fresh store and a small stage database (level 1: three stages, level 2:
// seven), the player "ME" (user "me") signed in, for the board screens' tests.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "platform/backend/Storage.hpp"
#include "platform/core/Paths.hpp"
#include "platform/engine/ui/Text.hpp"
#include "platform/services/DeepLinks.hpp"
#include "platform/services/ShareSheet.hpp"
#include "support/HeadlessGame.hpp"
#include "support/Files.hpp"
#include "support/SceneStandIn.hpp"
#include "support/HeldReads.hpp"
#include "support/StageFixture.hpp"
#include "support/TempFolder.hpp"
#include "support/TempStore.hpp"

namespace testsupport {

class BoardFixture : public ::testing::Test {
protected:
    void SetUp() override {
        clsOptions::resetForTesting();
        clsStages::resetForTesting();
        game = std::make_unique<HeadlessGame>();
        game->store().services()->deepLinks = std::make_shared<services::DeepLinks>();
        game->store().services()->shareSheet = std::make_shared<services::ShareSheet>();
        {
            StageFixtureDb db(core::Paths::dataFolder() / "KLOVdb.s3db");
            db.level(1, "ITALY");
            db.level(2, "BRAZIL");
            for (int s = 1; s <= 3; ++s)
                db.stage(1, s, StageFixtureDb::basic(fmt::format("Town{}", s), fmt::format("Town{}", s + 1), 20));
            for (int s = 1; s <= 7; ++s)
                db.stage(2, s, StageFixtureDb::basic(fmt::format("Rio{}", s), fmt::format("Rio{}", s + 1), 20));
        }
        clsOptions::userID = "me";
        clsOptions::pilotName = "ME";
        clsOptions::userCountry = "IT";
        clsOptions::difficulty = 1;
        clsOptions::level = 1;
        clsOptions::nToken = 50;
    }
    void TearDown() override {
        if (heldReads) heldReads->releaseAll();
        game.reset();
        clsOptions::resetForTesting();
        clsStages::resetForTesting();
    }

    // Loads a scene and lets it settle: every read and the reads their answers issue.
    void open(const std::string& scene) {
        game->load(scene);
        settleFrames();
    }
    void settleFrames() {
        for (int i = 0; i < 6; ++i) {
            game->frames(2);
            store().settle();
        }
        game->frames(2);
    }
    engine::World& world() { return game->world(); }
    template <class T>
    T& controller() {
        auto* c = world().findObjectOfType<T>(true);
        EXPECT_NE(c, nullptr);
        return *c;
    }
    std::string text(const std::string& object) {
        auto* o = world().find(object, true);
        if (!o) return "<missing " + object + ">";
        auto* t = o->getComponent<engine::ui::Text>();
        return t ? t->text : "<no text>";
    }

    std::string buttonText(const std::string& button) {
        auto* o = world().find(button, true);
        auto* t = o ? o->findChild("Text") : nullptr;
        return t ? t->getComponent<engine::ui::Text>()->text : "<missing " + button + ">";
    }

    // From now on the game's reads go through a HeldReads over the store (the test holds some back).
    HeldReads& holdReads() {
        if (!heldReads) {
            heldReads = std::make_shared<HeldReads>(store().database().client());
            services().database = std::make_shared<backend::Database>(heldReads);
        }
        return *heldReads;
    }

    // The stage database on the device becomes unreadable, and the bucket has no copy to replace
    // it: the next stage load fails. Returns the good contents, to put back with restoreStageDatabase.
    std::string damageStageDatabase() {
        const auto bucket = core::Paths::dataFolder().parent_path() / "bucket-without-stages";
        std::filesystem::create_directories(bucket);
        services().storage = std::make_shared<backend::Storage>(bucket.string());
        const auto file = core::Paths::dataFolder() / "KLOVdb.s3db";
        std::string good = readFile(file);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "not a database";
        return good;
    }
    void restoreStageDatabase(const std::string& contents) {
        std::ofstream(core::Paths::dataFolder() / "KLOVdb.s3db", std::ios::binary | std::ios::trunc) << contents;
    }

    TempStore& store() { return game->store(); }
    core::Services& services() { return *store().services(); }

    std::unique_ptr<HeadlessGame> game;
    std::shared_ptr<HeldReads> heldReads;
};

// An empty scene under name unless the game has one (screens of other subsystems), for as long as
// the result lives.
[[nodiscard]] inline std::unique_ptr<SceneStandIn> standInScene(const std::string& name) {
    if (engine::Scenes::exists(name)) return nullptr;
    return std::make_unique<SceneStandIn>(name, [name](engine::World& w) { w.createObject(name + "StandIn"); });
}

// {"tempo":…,"pilota":…,"country":…}
inline nlohmann::json timeRecord(const std::string& tempo, const std::string& pilota, const std::string& country) {
    return {{"tempo", tempo}, {"pilota", pilota}, {"country", country}};
}
inline nlohmann::json kmRecord(double km, const std::string& pilota, const std::string& country) {
    return {{"kmPercorsi", km}, {"pilota", pilota}, {"country", country}};
}

}  // namespace testsupport
