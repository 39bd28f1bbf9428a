// Every registered scene builds headless with every reference its builder wires in place and of
// the right type, runs a few seconds and is left again without errors.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/Multilanguage.hpp"
#include "foundation/clsOptions.hpp"

#include "platform/engine/References.hpp"
#include "platform/engine/ui/Text.hpp"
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

// In Russian, which shares no word with English, no text of any scene (shown or not) reads the English
// wording of a localised text, nor one of the English captions the screens once had fixed.
TEST(Scenes, EveryCaptionFollowsThePlayersLanguage) {
    clsOptions::resetForTesting();  // nothing of an earlier test's game
    std::set<std::string> english = {"RANKING", "pts", "PTS", "LEADERBOARD", "WORLD CHAMPIONSHIP", "SEARCH"};
    clsOptions::language = "ENG";
#define KLOV_TEXT(name, ...) english.insert(Multilanguage::name());
#include "foundation/MultilanguageTexts.inc"
#undef KLOV_TEXT
    testsupport::HeadlessGame game;
    std::size_t texts = 0;
    for (const auto& name : engine::Scenes::names()) {
        SCOPED_TRACE(name);
        clsOptions::language = "RUS";
        game.load(name);
        game.seconds(1);
        for (auto* o : game.world().objects())
            for (auto* t : o->getComponents<engine::ui::Text>()) {
                ++texts;
                EXPECT_EQ(english.count(t->text), 0u) << name << ": " << o->name << " reads \"" << t->text << "\"";
            }
    }
    EXPECT_GT(texts, 500u);
    clsOptions::resetForTesting();
}
