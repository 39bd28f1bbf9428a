#pragma once
// Reading the downloaded stage database: the file choice, the row conversions into the stage
// record and the statements, with the file opened read-only and every number bound as a parameter.
// dbManager runs these; they are separate so the stage load can finish after its component is gone.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace foundation {

// A query that could not run: no file, a damaged file, a missing table, an unreadable column.
class StageDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "KLOVdbTest.s3db" for the test driver names of clsOptions (exact, case-sensitive), else "KLOVdb.s3db".
std::string stageDatabaseFileName(const std::string& pilotName);
// The persistent data folder (core::Paths) followed by the file name for clsOptions::pilotName.
std::filesystem::path stageDatabasePath();

// Why a file cannot serve as the stage database (not SQLite, damaged, no Stages or Levels table), or
// nullopt when it can. A download is checked with it before it replaces the last good file.
std::optional<std::string> stageDatabaseError(const std::filesystem::path& file);

// Reads every row of a statement into clsStages as one stage load does: the five first columns
// overwrite, NULL optional columns keep earlier values, km and picture columns go into seven new
// lists that are stored once every row has been read. Nothing is stored when a column cannot be
// read or there is no row. Returns the number of rows.
int readStageRowsIntoRecord(sqlite3_stmt* rows);

// Column conversions (exposed for tests): an integer as stored, a real rounded to the nearest
// integer (halves to even), a numeric text parsed; nothing for NULL; an error for anything else.
std::optional<int> columnInt(sqlite3_stmt* rows, int position);
std::optional<std::string> columnText(sqlite3_stmt* rows, int position);

}  // namespace foundation
