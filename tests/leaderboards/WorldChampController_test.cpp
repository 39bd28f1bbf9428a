// The championship table: filled from a fixture with `klov-db import`, as operators fill it; per
// difficulty, per country, friends only; places, colours and the player's own row.
#include "leaderboards/WorldChampController.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "leaderboards/BoardFilters.hpp"
#include "leaderboards/BoardRecords.hpp"
#include "leaderboards/LeaderBoardScenes.hpp"
#include "leaderboards/RowRecycler.hpp"
#include "leaderboards/board_fixture.hpp"
#include "platform/backend/Database.hpp"

namespace {

using engine::Color;

class Championship : public testsupport::BoardFixture {
protected:
    using GameObject = engine::GameObject;
    void SetUp() override {
        BoardFixture::SetUp();
        // The game and the tool share the store file, as two processes on one machine do.
        const std::string command = std::string(KLOV_DB_EXE) + " --store '" + (core::Paths::dataFolder() / "store.sqlite").string() +
                                    "' import '" + std::string(KLOV_SOURCE_DIR) + "/tests/data/championship.json' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        clsOptions::leaderboardDifficulty = 1;
    }
    WorldChampController& table() { return controller<WorldChampController>(); }
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (const auto& s : table().shownRows()) out.push_back(std::to_string(s.position) + "." + s.row.pilota);
        return out;
    }
    GameObject* rowFor(int index) {
        return table().canvas->getComponent<leaderboards::RowRecycler>()->rowObjectFor(index);
    }
    std::string part(GameObject* row, const char* name) {
        return row->children().front()->findChild(name)->getComponent<engine::ui::Text>()->text;
    }
    Color background(GameObject* row) { return row->children().front()->getComponent<engine::ui::Image>()->color; }
    int entryOf(const std::string& code) {
        for (int i = 1; i <= 249; ++i)
            if (leaderboards::areaCodeOfEntry(i) == code) return i;
        return 0;
    }
};

TEST_F(Championship, WorldTableOfADifficulty) {
    open(leaderboards::kWorldChampionshipScene);
    // Text points and a record without its counts are skipped; equal points keep the answer's order.
    EXPECT_EQ(shown(), (std::vector<std::string>{"1.ANNA", "2.ME", "3.CARLO", "4.DORA", "5.EMIL"}));
    EXPECT_FALSE(world().find("pnlLoading", true)->activeSelf());
    auto* first = rowFor(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(part(first, "txtPosition"), "1.");
    EXPECT_EQ(part(first, "txtCup1st"), "4");
    EXPECT_EQ(part(first, "txtCup3rdKm"), "1");  // a numeric text loads as its number
    EXPECT_EQ(part(first, "txtTotalScore"), "900");
    EXPECT_EQ(background(first), Color::rgb(191, 193, 26, 232));
    // The player second: the second place's colour, green texts, and a copy "2." apart.
    auto* mine = rowFor(1);
    EXPECT_EQ(background(mine), Color::rgb(173, 159, 159, 218));
    EXPECT_EQ(mine->children().front()->findChild("txtNomePilota")->getComponent<engine::ui::Text>()->color,
              Color::rgb(0, 255, 0));
    auto& own = *table().myContainer;
    ASSERT_EQ(own.children().size(), 1u);
    EXPECT_EQ(part(own.children().front(), "txtPosition"), "2.");
    EXPECT_EQ(background(own.children().front()), Color::rgb(46, 207, 54));
    EXPECT_EQ(background(rowFor(2)), Color::rgb(149, 81, 29));
}

TEST_F(Championship, ARowFromACountryWithoutAFlagShowsNoPicture) {
    store().set("Championship/1/anna/country", "ZZ");
    open(leaderboards::kWorldChampionshipScene);
    auto flag = [&](int index) {
        return rowFor(index)->children().front()->findChild("imgFlag")->getComponent<engine::ui::Image>();
    };
    ASSERT_EQ(part(rowFor(0), "txtNomePilota"), "ANNA");
    EXPECT_FALSE(flag(0)->enabled()) << "a white box where no flag exists";
    EXPECT_TRUE(flag(1)->enabled());
    EXPECT_TRUE(flag(1)->sprite);
}

TEST_F(Championship, AnotherDifficulty) {
    clsOptions::leaderboardDifficulty = 0;
    clsOptions::difficulty = 2;
    open(leaderboards::kWorldChampionshipScene);
    EXPECT_EQ(shown(), (std::vector<std::string>{"1.CARLO", "2.ANNA"}));
    EXPECT_TRUE(table().myContainer->children().empty());  // the player has no row here
    table().ddDifficulty->setValue(1);
    settleFrames();
    EXPECT_EQ(clsOptions::leaderboardDifficulty, 1);
    EXPECT_EQ(shown().size(), 5u);
}

TEST_F(Championship, TheTableHoldsTheThousandHighestPoints) {
    // 1001 drivers at difficulty 3: the table reads the 1000 with the most points.
    nlohmann::json node = nlohmann::json::object();
    for (int i = 0; i <= 1000; ++i) {
        nlohmann::json r = {{"pilota", fmt::format("D{}", i)}, {"country", "FR"}, {"points", i + 1}};
        for (const char* key : leaderboards::kChampCountKeys) r[key] = 0;
        node[fmt::format("u{:04}", i)] = r;
    }
    store().set("Championship/3", node);
    clsOptions::leaderboardDifficulty = 3;
    open(leaderboards::kWorldChampionshipScene);
    const auto& rows = table().shownRows();
    ASSERT_EQ(rows.size(), 1000u);
    EXPECT_EQ(rows.front().row.pilota, "D1000");
    EXPECT_EQ(rows.back().row.pilota, "D1");
}

TEST_F(Championship, CountryFilterCountsOnlyThatCountry) {
    open(leaderboards::kWorldChampionshipScene);
    table().ddCountry->setValue(entryOf("IT"));
    settleFrames();
    EXPECT_EQ(shown(), (std::vector<std::string>{"1.ME", "2.CARLO", "3.EMIL"}));
    EXPECT_EQ(part(table().myContainer->children().front(), "txtPosition"), "1.");
    table().ddCountry->setValue(entryOf("DE"));
    settleFrames();
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(table().myContainer->children().empty());
}

TEST_F(Championship, FriendsOnly) {
    store().set("Player/me/Friends", {{"carlo", ""}});
    open(leaderboards::kWorldChampionshipScene);
    table().switchFriendsOnly();
    settleFrames();
    EXPECT_EQ(shown(), (std::vector<std::string>{"1.ME", "2.CARLO"}));
    store().set("Player/me/Friends", nullptr);
    table().LoadData();
    settleFrames();
    EXPECT_EQ(shown(), (std::vector<std::string>{"1.ME"}));
    table().switchFriendsOnly();
    settleFrames();
    EXPECT_EQ(shown().size(), 5u);
}

TEST_F(Championship, TheRemoteSwitchesSeedTheMenuPositionsToo) {
    // The fixture's ChampPosition node is what the main menu reads.
    EXPECT_EQ(store().get("ChampPosition/1/WW/me/position"), nlohmann::json(2));
    EXPECT_EQ(store().get("ChampPosition/1/IT/me/points"), nlohmann::json(850));
}

// A table without a row says so, in the player's language, once the loading has ended; with rows
// the line is gone.
TEST_F(Championship, AnEmptyTableSaysSo) {
    clsOptions::leaderboardDifficulty = 5;  // nobody has points there
    clsOptions::language = "DEU";
    open(leaderboards::kWorldChampionshipScene);
    settleFrames();
    ASSERT_TRUE(shown().empty());
    auto* note = world().find("txtEmptyBoard", true);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->activeInHierarchy());
    EXPECT_EQ(note->getComponent<engine::ui::Text>()->text, "NOCH KEINE ERGEBNISSE");
    table().ddDifficulty->setValueWithoutNotify(1);
    table().LoadData();
    settleFrames();
    EXPECT_FALSE(shown().empty());
    EXPECT_FALSE(note->activeInHierarchy());
    clsOptions::language.clear();
}

}  // namespace
