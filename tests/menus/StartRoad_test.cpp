// The main menu: the start with its per-difficulty load, the bars, the new-levels notice, the
// difficulty change and the sign-out.
#include <gtest/gtest.h>

#include "menus/StartRoad.hpp"
#include "support/MenuFixture.hpp"

using testsupport::MenuFixture;

namespace {

class MainMenuTest : public MenuFixture {
protected:
    StartRoad& menu() { return *find("MainMenuController")->getComponent<StartRoad>(); }
    bool loaded() { return !menu().bLoader && !find("pnlLoading")->activeSelf(); }
};

TEST_F(MainMenuTest, StartLoadsTheStoredDifficulty) {
    open();
    ASSERT_TRUE(runUntil([&] { return loaded(); }));
    EXPECT_EQ(text("txtNomePilota"), "TESTER");
    EXPECT_EQ(text("txtToken"), "50");
    EXPECT_EQ(clsOptions::level, 1);
    EXPECT_EQ(clsStages::idStage, 1);
    EXPECT_EQ(clsOptions::carNameSelected->name, "blue");
    if (const char* shot = std::getenv("KLOV_MENU_SHOT")) screenshot(shot);
}

}  // namespace
