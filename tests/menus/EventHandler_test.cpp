// The menu buttons and helpers: the driver-name filter, the stage list of the boards' dropdowns, the
// screen buttons, the way back to the menu and the tutorial pager.
#include <gtest/gtest.h>

#include "platform/engine/Application.hpp"
#include "foundation/Multilanguage.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/dbManager.hpp"
#include "menus/EventHandler.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/ui/UISystem.hpp"
#include "platform/engine/ui/Widgets.hpp"
#include "platform/engine/Application.hpp"
#include "support/MenuFixture.hpp"
#include "support/StageFixture.hpp"

using testsupport::MenuFixture;

namespace {

// The table fixes the rule of filterPilotName: ASCII letters, digits and spaces stay, everything
// else goes, and the result ends at 15 characters. The 20 letters A to T come back as the first
// 15, A to O. Each accented letter takes two bytes in UTF-8 and both are dropped, so no half
// character is left. An empty name stays empty.
TEST(EventHandlerRules, DriverNameFilter) {
    const std::pair<const char*, const char*> cases[] = {
        {"Mario-Rossi_99!", "MarioRossi99"},
        {"Ann Lee", "Ann Lee"},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"},
        {"Jos\xc3\xa9 Mu\xc3\xb1oz", "Jos Muoz"},  // accented letters are removed
        {"<script>", "script"},
        {"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(EventHandler::filterPilotName(in), out) << in;
}

// Gives a point well inside a control, for asking which control a tap there would reach.
engine::Vec2 centre(const engine::Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

class EventHandlerTest : public MenuFixture {
protected:
    // Needs a running game, so call it after open() or load(). The handler lives in the world of
    // the scene open at that moment, and a test that loads another scene has to make a new one.
    engine::GameObject& handlerObject() {
        auto& o = game->world().createObject("Handler");
        o.addComponent<dbManager>();
        o.addComponent<EventHandler>();
        return o;
    }
};

TEST_F(EventHandlerTest, StageListOfALevel) {
    open("Boot");
    {
        // The braces end this fixture object's life before the handler is created, so the writer
        // is gone by the time loadStages runs.
        testsupport::StageFixtureDb db(core::Paths::dataFolder() / "KLOVdb.s3db");
        db.level(3, "Japan");
        for (int i = 1; i <= 7; ++i)
            db.stage(3, i, testsupport::StageFixtureDb::basic("Town" + std::to_string(i), "Town" + std::to_string(i + 1), 50));
    }
    auto& o = handlerObject();
    auto& dd = engine::ui::createDropdown(game->world().createObject("Canvas"), "ddStages");
    // A leftover entry from an earlier list. loadStages has to replace it: 7 stages and the prompt
    // make 8 options, while an appended list would have 9.
    dd.addOptions(std::vector<std::string>{"old"});
    auto* events = o.getComponent<EventHandler>();
    EXPECT_EQ(events->loadStages(3, dd), 7);
    ASSERT_EQ(dd.options.size(), 8u);
    EXPECT_EQ(dd.options[0].text, Multilanguage::SelectStage());
    EXPECT_EQ(dd.options[1].text, "1) Town1 - Town2");
    EXPECT_EQ(dd.options[7].text, "7) Town7 - Town8");
    // Level 9 has no stages in the fixture. The return value counts stages without the prompt, so
    // it is 0 while the dropdown still holds one option, and the eight entries of level 3 are
    // gone.
    EXPECT_EQ(events->loadStages(9, dd), 0) << "a level without stages";
    EXPECT_EQ(dd.options.size(), 1u);
}

TEST_F(EventHandlerTest, ScreenButtonsOpenTheirScenesAfterTheClick) {
    open("Boot");
    const std::pair<void (EventHandler::*)(), const char*> cases[] = {
        {&EventHandler::LoadCarShop, "CarShop"},
        {&EventHandler::LoadMarket, "Market"},
        {&EventHandler::LoadLeaderBoardTime, "LeaderBoard"},
        {&EventHandler::LoadLeaderBoardDistance, "LeaderBoardDistance"},
        {&EventHandler::LoadWorldChamp, "WorldChampionship"},
        {&EventHandler::LoadOptions, "Options"},
    };
    for (auto [handler, scene] : cases) {
        // The previous case ended in another scene, so each case starts again from Boot with a
        // handler of its own.
        game->load("Boot");
        auto* events = handlerObject().getComponent<EventHandler>();
        (events->*handler)();
        // The two waits stand on both sides of the 0.3 s delay: at 0.2 s the scene must still be
        // Boot, at 0.4 s it must have changed.
        game->seconds(0.2f);
        EXPECT_EQ(game->engine().activeScene(), "Boot") << scene << ": not before 0.3 s";
        game->seconds(0.2f);
        EXPECT_EQ(game->engine().activeScene(), scene);
    }
}

TEST_F(EventHandlerTest, BackToTheMenuResetsTheBoardFilters) {
    // Both values differ from the ones expected afterwards (3 and 0), so the test sees a real
    // reset and not values that were there anyway.
    clsOptions::leaderboardDifficulty = 5;
    clsOptions::leaderboardLevel = 4;
    open("LeaderBoard");  // a placeholder screen with its back button
    find("btnMainMenu")->getComponent<engine::ui::Button>()->click();
    // One frame is enough here: the way back does not have the delay of the screen buttons.
    game->frames(1);
    EXPECT_EQ(game->engine().activeScene(), "MainMenu");
    EXPECT_EQ(clsOptions::leaderboardDifficulty, 3);
    EXPECT_EQ(clsOptions::leaderboardLevel, 0);
}

TEST_F(EventHandlerTest, TheTutorialPagerShowsFourPicturesThenHides) {
    clsOptions::showTutorial = true;
    open();
    // The pictures arrive some time after the menu opens. Clicking before the last one is there
    // would compare pages with pictures not yet loaded.
    ASSERT_TRUE(runUntil([&] { return clsOptions::spriteTutorial_4 && clsOptions::counterTutorial == 0; }));
    auto* button = find("btnTutorial")->getComponent<engine::ui::Button>();
    auto* image = button->gameObject().getComponent<engine::ui::Image>();
    const clsOptions::Picture* pages[] = {&clsOptions::spriteTutorial_1, &clsOptions::spriteTutorial_2,
                                          &clsOptions::spriteTutorial_3, &clsOptions::spriteTutorial_4};
    auto* caption = button->gameObject().getComponentInChildren<engine::ui::Text>(true);
    ASSERT_TRUE(caption);
    EXPECT_TRUE(caption->gameObject().activeInHierarchy());
    // Click i shows page i and leaves the counter at i + 1, so the first click shows the first
    // picture and the fourth leaves the counter at 4.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(button->click()) << i;
        EXPECT_EQ(image->sprite, *pages[i]) << i;
        EXPECT_FALSE(caption->gameObject().activeInHierarchy()) << "no caption over page " << i;
        EXPECT_EQ(clsOptions::counterTutorial, i + 1);
    }
    EXPECT_EQ(image->color, engine::Color::white());
    // The fifth click has no page left: it hides the button and moves the counter from 4 straight
    // to 99, which is how a later visit of the menu can tell that the tutorial is finished.
    button->click();
    EXPECT_FALSE(button->gameObject().activeSelf());
    EXPECT_EQ(clsOptions::counterTutorial, 99);
    EXPECT_FALSE(button->click()) << "no more taps";
    // Paged through, it does not come back at the next visit of the menu in this session.
    game->load("MainMenu");
    game->frames(2);
    EXPECT_FALSE(find("btnTutorial")->activeSelf());
}

TEST_F(EventHandlerTest, TheTutorialLiesUnderTheFriendsPanel) {
    clsOptions::showTutorial = true;
    open();
    game->frames(2);
    ASSERT_TRUE(runUntil([&] { return !find("pnlLoading")->activeSelf(); }));
    ASSERT_TRUE(find("btnTutorial")->activeInHierarchy());
    find("btnOpenFriends")->getComponent<engine::ui::Button>()->click();
    game->frames(1);
    ASSERT_TRUE(find("pnlFriends")->activeInHierarchy());
    // The panel's buttons take their taps, the tutorial none.
    for (const char* name : {"btnCloseFriends", "btnInvite", "btnSearchFriend"}) {
        auto* b = find(name)->getComponent<engine::ui::Button>();
        // Asks which control would get a tap in the middle of the button. If the tutorial lay
        // above the panel, the answer would be btnTutorial and not this button.
        EXPECT_EQ(engine::ui::controlAt(centre(b->rectTransform().screenRect())), b) << name;
    }
}

TEST_F(EventHandlerTest, AReturningPlayerHasNoTutorialButton) {
    open();
    game->frames(1);
    EXPECT_FALSE(find("btnTutorial")->activeSelf());
}

TEST_F(EventHandlerTest, TheStoreLinkOpensThePageAndQuits) {
    open("Boot");
    auto* events = handlerObject().getComponent<EventHandler>();
    // The list of opened links is static and may already hold links from earlier tests, so the
    // test compares with the count before the call and not with zero.
    const auto before = engine::Application::openedURLs().size();
    events->goToStoreForDownload();
    ASSERT_EQ(engine::Application::openedURLs().size(), before + 1);
    EXPECT_EQ(engine::Application::openedURLs().back(), EventHandler::storePageUrl);
    EXPECT_TRUE(game->engine().quitRequested());
}

}  // namespace
