// Every registered scene builds headless with every reference its builder wires in place and of
// the right type, runs a few seconds and is left again without errors.
#include <gtest/gtest.h>

#include "platform/engine/References.hpp"
#include "support/HeadlessGame.hpp"
#include "support/LogCapture.hpp"

TEST(Scenes, EveryRegisteredSceneBuildsAndRuns) {
    testsupport::HeadlessGame game;
    testsupport::LogCapture log(testsupport::LogCapture::Alone);
    for (const auto& name : engine::Scenes::names()) {
        SCOPED_TRACE(name);
        log.clear();
        game.load(name);
        EXPECT_EQ(game.engine().activeScene(), name);
        EXPECT_GT(game.world().objectCount(), 0u);
        for (const auto& problem : engine::checkReferences(game.world())) ADD_FAILURE() << name << ": " << problem;
        game.seconds(2);
        for (auto& l : log.errors()) ADD_FAILURE() << "error logged: " << l;
    }
}
