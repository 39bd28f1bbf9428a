#pragma once
// The component beside each controller that needs the stage database or a downloaded picture.
//
// Queries open the downloaded stage database read-only, bind their numbers as parameters, read the
// rows by column position, and close the connection again: no connection stays open between
// queries, so a download may replace the file whenever no query runs. A query that cannot run
// throws foundation::StageDatabaseError (the engine logs it and ends that step).
//
// Downloads put the stage database and the pictures that change with the level or stage into
// their cache files of the persistent data folder and the pictures into the game state. Their tasks
// never fail: a lost connection sets clsOptions::connectionError and asks for "Login"; a missing or
// unusable picture is logged and the field keeps its picture. They touch no component state, so
// they finish even when the component that started them is gone.
#include <optional>
#include <string>
#include <vector>

#include "foundation/StageDatabase.hpp"
#include "platform/backend/Task.hpp"
#include "platform/engine/Object.hpp"

struct sqlite3;
struct sqlite3_stmt;

class dbManager : public engine::Cloneable<dbManager> {
public:
    dbManager() = default;
    dbManager(const dbManager& other);  // a clone holds no connection
    ~dbManager() override;

    // Start and finish towns of the next stage; both absent when the level has no such stage.
    struct StartAndEnd {
        std::optional<std::string> start;
        std::optional<std::string> finish;
    };

    // Number of stages of a level; 0 when it has none.
    int getNStageFromDB(int level);
    // Start town (position 3) and finish town (position 4) of a stage; "" when there is no such stage.
    // Level and stage are decimal integers; any other text is refused with StageDatabaseError.
    std::string getStartFromDB(const std::string& level, const std::string& stage);
    std::string getEndFromDB(const std::string& level, const std::string& stage);
    std::string getStartFromDB(int level, int stage);
    std::string getEndFromDB(int level, int stage);
    // The stage after clsStages::idStage in clsOptions::level.
    StartAndEnd getNextStartAndEndStageFromDB();
    // clsOptions::country = the region name of clsOptions::level (last row wins; no row: unchanged).
    void getCountryFromLevelDB();

    // The stage load: downloads the stage database again, then reads the stage
    // (clsOptions::level, clsStages::idStage) into clsStages. Fails only with the query's error
    // (foundation::StageDatabaseError's text, ErrorKind::Other). Offline, it has finished on return.
    static backend::Task<void> getStageFromDB(const core::Services& services);

    // ---- downloads (never fail), from the context's storage into the data folder ----
    // "/KLOVdb.s3db" (or "/KLOVdbTest.s3db" for the test driver names) -> the file of the queries.
    static backend::Task<void> DownloadSqliteDB(const core::Services& services);
    // "/PresentationScene/ContinentCountry/L<level>.png" -> "PresentationLevel.png" -> presentationLevel
    static backend::Task<void> DownloadBackgroundLevel(const core::Services& services);
    // "/PresentationScene/LevelMap/L<level>/L<level>.<idStage-1>.png" -> "PresentationStage.png"
    static backend::Task<void> DownloadBackgroundLevelComplete(const core::Services& services);  // -> presentationLevelComplete
    static backend::Task<void> DownloadBackgroundStage(const core::Services& services);          // -> presentationStage
    // "/EndStage/L<level>/<arrivo>.jpg" -> "EndStage.jpg" -> Endstage
    static backend::Task<void> DownloadBackgroundEndStage(const core::Services& services);
    // "/Curve/<name>.jpg" -> "<name>.jpg" -> spriteCurve
    static backend::Task<void> DownloadCurve(const core::Services& services, const std::string& nameCurve);
    // "/Tutorial/<name>.png" -> "<name>.png" -> spriteTutorial_1 .. spriteTutorial_4
    static backend::Task<void> DownloadTutorial_1(const core::Services& services, const std::string& imgNameTutorial);
    static backend::Task<void> DownloadTutorial_2(const core::Services& services, const std::string& imgNameTutorial);
    static backend::Task<void> DownloadTutorial_3(const core::Services& services, const std::string& imgNameTutorial);
    static backend::Task<void> DownloadTutorial_4(const core::Services& services, const std::string& imgNameTutorial);

    // Reads the stage (clsOptions::level, clsStages::idStage) from the file on the device into
    // clsStages, without downloading first. Returns the number of rows read (0: nothing changed).
    static int loadStageFromFile();

private:
    // Opens the connection, prepares the statement, binds the integers; returns the row reader.
    sqlite3_stmt* getDataFromDB(const std::string& statement, const std::vector<int>& parameters);
    // Closes the reader and the connection; clears dbcmd and dbconn.
    void CloseDBConnection(sqlite3_stmt* reader);
    std::optional<std::string> lastTextOf(int level, int stage, int position);

    sqlite3* dbconn = nullptr;      // open only while a query runs
    sqlite3_stmt* dbcmd = nullptr;  // the statement of that query
};
