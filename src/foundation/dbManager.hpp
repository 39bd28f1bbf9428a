#pragma once
// The component beside each controller that needs the stage database or a downloaded picture.
//
// Queries open the downloaded stage database read-only, bind their numbers as parameters, read the
// rows by column position, and close the connection again: no connection stays open between
// queries, so a download may replace the file whenever no query runs. A query that cannot run
// throws foundation::StageDatabaseError (the engine logs it and ends that step).
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/StageDatabase.hpp"
#include "platform/engine/Object.hpp"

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
    // The stage after clsStages::idStage in clsOptions::level.
    StartAndEnd getNextStartAndEndStageFromDB();
    // clsOptions::country = the region name of clsOptions::level (last row wins; no row: unchanged).
    void getCountryFromLevelDB();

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
