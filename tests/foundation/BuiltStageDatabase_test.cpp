// The stage databases the build puts into its storage bucket, read through the game's own queries:
// every stage of every level loads, and every name that becomes a path passes the picture-name check.
// Skipped while the build has no bucket.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/SafeNames.hpp"
#include "foundation/TempFolder.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "foundation/dbManager.hpp"

namespace fs = std::filesystem;

TEST(BuiltStageDatabase, EveryStageLoadsAndItsNamesAreSafe) {
    // The database file name depends on the pilot name, so these two names lead to the databases
    // to check.
    for (const char* pilot : {"MARIO", "KESTREL417"}) {
        SCOPED_TRACE(pilot);
        const fs::path built = fs::path(KLOV_STORAGE_DIR) / foundation::stageDatabaseFileName(pilot);
        // The skip leaves the whole test function, not just this pilot's round.
        if (!fs::exists(built)) GTEST_SKIP() << "no " << built << " in this build";
        testing_support::TempDataFolder folder;
        // The queries read from the data folder, so the database is copied there under its own
        // name and the build's file is not opened.
        fs::copy_file(built, folder.data() / built.filename());
        clsOptions::resetForTesting();
        clsStages::resetForTesting();
        clsOptions::pilotName = pilot;

        dbManager manager;
        int levels = 0;
        for (int level = 1; level <= 10; ++level) {
            clsOptions::level = level;
            const int stages = manager.getNStageFromDB(level);
            // A level without stages is passed over and not counted, so gaps between levels are
            // allowed.
            if (stages == 0) continue;
            ++levels;
            // Cleared first, so a non-empty country can only come from the query for this level.
            clsOptions::country.clear();
            manager.getCountryFromLevelDB();
            EXPECT_FALSE(clsOptions::country.empty()) << "level " << level;
            EXPECT_TRUE(fs::exists(fs::path(KLOV_STORAGE_DIR) / "PresentationScene/ContinentCountry" /
                                   ("L" + std::to_string(level) + ".png")));
            for (int stage = 1; stage <= stages; ++stage) {
                SCOPED_TRACE("L" + std::to_string(level) + "S" + std::to_string(stage));
                clsStages::idStage = stage;
                // Stops the test on failure, because the fields read below would still hold the
                // stage loaded before.
                ASSERT_EQ(dbManager::loadStageFromFile(), 1);
                EXPECT_EQ(clsStages::idStage, stage);
                EXPECT_GT(clsStages::stageLenght, 0);
                // The start town is read by a separate query as well, and both ways must agree.
                EXPECT_EQ(manager.getStartFromDB(std::to_string(level), std::to_string(stage)), clsStages::partenza);
                EXPECT_TRUE(foundation::isSafePictureName(clsStages::arrivo)) << clsStages::arrivo;
                EXPECT_TRUE(foundation::isSafePictureName(clsStages::startPanorama)) << clsStages::startPanorama;
                for (const auto& list : {clsStages::spriteBridgeList, clsStages::spriteBridgeNarrowList,
                                         clsStages::spriteNameCurveList})
                    for (const auto& name : *list) EXPECT_TRUE(foundation::isSafePictureName(name)) << name;
                // The pictures the downloads will ask for are in the bucket.
                const fs::path bucket = KLOV_STORAGE_DIR;
                const std::string l = std::to_string(level);
                EXPECT_TRUE(fs::exists(bucket / ("EndStage/L" + l) / (clsStages::arrivo + ".jpg"))) << clsStages::arrivo;
                // Map pictures count from 0 and stages from 1: stage 1 of level 3 needs L3.0.png.
                EXPECT_TRUE(fs::exists(bucket / ("PresentationScene/LevelMap/L" + l) /
                                       ("L" + l + "." + std::to_string(stage - 1) + ".png")));
                for (const auto& name : *clsStages::spriteNameCurveList)
                    EXPECT_TRUE(fs::exists(bucket / "Curve" / (name + ".jpg"))) << name;
                // The distance and picture lists are parallel, so a missing entry would pair a
                // curve or bridge with the wrong picture.
                EXPECT_EQ(clsStages::size(clsStages::kmCurveList), clsStages::size(clsStages::spriteNameCurveList));
                EXPECT_EQ(clsStages::size(clsStages::kmBridgeList), clsStages::size(clsStages::spriteBridgeList));
            }
        }
        // A database with no stages would skip every check in the loop and pass without this line.
        EXPECT_GT(levels, 0);
        clsOptions::resetForTesting();
        clsStages::resetForTesting();
    }
}
