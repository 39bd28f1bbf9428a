/*
 * Runs the stage queries over one connection and one statement held by the object, and starts the
 * picture downloads. A query passes through getDataFromDB, which opens the file and binds the
 * numbers, then nextRow, which steps the rows, while ReaderScope closes everything at the end.
 * Failures travel as StageDatabaseError, except in getStageFromDB, which turns them into a failed
 * task. Several queries and picture paths take the level and stage from clsOptions and clsStages,
 * so those must be set before the call.
 */
#include "foundation/dbManager.hpp"

#include <sqlite3.h>
#include <limits>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "foundation/Downloads.hpp"
#include "foundation/Formatting.hpp"
#include "foundation/SafeNames.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"

using foundation::StageDatabaseError;

namespace {

// The columns are read by position further down (3 and 4 of Stages, 1 of Levels), so the column
// order of the downloaded tables matters.
constexpr const char* kStageStatement = "SELECT * FROM Stages WHERE Level = ? and Stage = ?";
constexpr const char* kLevelStagesStatement = "SELECT * FROM Stages WHERE Level = ?";
constexpr const char* kLevelStatement = "SELECT * FROM Levels WHERE id = ?";

// Closes the reader on every way out of a query, errors included.
class ReaderScope {
public:
    // The reader argument is evaluated before the scope exists: when getDataFromDB throws, this
    // destructor does not run, and getDataFromDB has already closed what it opened.
    ReaderScope(dbManager& owner, sqlite3_stmt* reader, void (dbManager::*close)(sqlite3_stmt*))
        : m_owner(owner), m_reader(reader), m_close(close) {}
    ~ReaderScope() { (m_owner.*m_close)(m_reader); }
    ReaderScope(const ReaderScope&) = delete;
    ReaderScope& operator=(const ReaderScope&) = delete;
    sqlite3_stmt* get() const { return m_reader; }

private:
    dbManager& m_owner;
    sqlite3_stmt* m_reader;
    void (dbManager::*m_close)(sqlite3_stmt*);
};

int requireNumber(const std::string& text, const char* what) {
    auto v = foundation::parseInt(text);
    if (!v) throw StageDatabaseError(fmt::format("the {} '{}' is not a number", what, text));
    return *v;
}

// The error text is copied into the exception while the connection is still open; unwinding then
// lets ReaderScope close it.
bool nextRow(sqlite3_stmt* reader) {
    int rc = sqlite3_step(reader);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StageDatabaseError(sqlite3_errmsg(sqlite3_db_handle(reader)));
}

}  // namespace

// The connection and statement are left out of the copy, because two destructors would otherwise
// close the same handles.
dbManager::dbManager(const dbManager& other) : engine::Cloneable<dbManager>(other) {}

dbManager::~dbManager() {
    if (dbcmd || dbconn) CloseDBConnection(dbcmd);
}

// The returned statement is bound but not yet stepped, and still belongs to this object: the next
// query on the same object finalizes it, so results must be read before then.
sqlite3_stmt* dbManager::getDataFromDB(const std::string& statement, const std::vector<int>& parameters) {
    if (dbconn) CloseDBConnection(dbcmd);  // one query at a time
    const auto path = foundation::stageDatabasePath();
    // Read-only: a missing file is an error here instead of a new empty database.
    int rc = sqlite3_open_v2(path.c_str(), &dbconn, SQLITE_OPEN_READONLY, nullptr);
    // SQLite can hand back a connection even when opening fails, so it is closed here too, after
    // its message has been copied.
    if (rc != SQLITE_OK) {
        std::string message = dbconn ? sqlite3_errmsg(dbconn) : sqlite3_errstr(rc);
        CloseDBConnection(nullptr);
        throw StageDatabaseError(fmt::format("cannot open the stage database {}: {}", path.filename().string(), message));
    }
    rc = sqlite3_prepare_v2(dbconn, statement.c_str(), -1, &dbcmd, nullptr);
    // SQLite counts parameters from 1: {3, 7} binds 3 to the first question mark and 7 to the
    // second. The first failure ends the loop with its code kept in rc.
    for (std::size_t i = 0; rc == SQLITE_OK && i < parameters.size(); ++i)
        rc = sqlite3_bind_int(dbcmd, static_cast<int>(i + 1), parameters[i]);
    if (rc != SQLITE_OK) {
        std::string message = sqlite3_errmsg(dbconn);
        CloseDBConnection(dbcmd);
        throw StageDatabaseError(fmt::format("stage database query failed: {}", message));
    }
    return dbcmd;
}

void dbManager::CloseDBConnection(sqlite3_stmt* reader) {
    if (reader) sqlite3_finalize(reader);
    // The reader is usually dbcmd itself, and finalizing it twice would be undefined behaviour,
    // hence the comparison.
    if (dbcmd && dbcmd != reader) sqlite3_finalize(dbcmd);
    if (dbconn) sqlite3_close_v2(dbconn);
    dbcmd = nullptr;
    dbconn = nullptr;
}

int dbManager::getNStageFromDB(int level) {
    ReaderScope reader(*this, getDataFromDB(kLevelStagesStatement, {level}), &dbManager::CloseDBConnection);
    int n = 0;
    while (nextRow(reader.get())) ++n;
    return n;
}

// The last matching row wins. No row gives nothing, while a row with a NULL column gives an empty
// text; the callers below treat both as empty.
std::optional<std::string> dbManager::lastTextOf(int level, int stage, int position) {
    ReaderScope reader(*this, getDataFromDB(kStageStatement, {level, stage}), &dbManager::CloseDBConnection);
    std::optional<std::string> result;
    while (nextRow(reader.get())) result = foundation::columnText(reader.get(), position).value_or("");
    return result;
}

std::string dbManager::getStartFromDB(const std::string& level, const std::string& stage) {
    return lastTextOf(requireNumber(level, "level"), requireNumber(stage, "stage"), 3).value_or("");
}

std::string dbManager::getEndFromDB(const std::string& level, const std::string& stage) {
    return lastTextOf(requireNumber(level, "level"), requireNumber(stage, "stage"), 4).value_or("");
}

std::string dbManager::getStartFromDB(int level, int stage) { return lastTextOf(level, stage, 3).value_or(""); }

std::string dbManager::getEndFromDB(int level, int stage) { return lastTextOf(level, stage, 4).value_or(""); }

// With idStage 4 this asks for stage 5 of the same level. When no such row exists, the result
// stays as it was constructed.
dbManager::StartAndEnd dbManager::getNextStartAndEndStageFromDB() {
    StartAndEnd result;
    if (clsStages::idStage >= std::numeric_limits<int>::max()) return result;  // no stage after the last id
    ReaderScope reader(*this, getDataFromDB(kStageStatement, {clsOptions::level, clsStages::idStage + 1}),
                       &dbManager::CloseDBConnection);
    while (nextRow(reader.get())) {
        result.start = foundation::columnText(reader.get(), 3).value_or("");
        result.finish = foundation::columnText(reader.get(), 4).value_or("");
    }
    return result;
}

void dbManager::getCountryFromLevelDB() {
    ReaderScope reader(*this, getDataFromDB(kLevelStatement, {clsOptions::level}), &dbManager::CloseDBConnection);
    std::optional<std::string> country;
    while (nextRow(reader.get())) country = foundation::columnText(reader.get(), 1).value_or("");
    // Without a matching row the earlier country stays; a row with a NULL name empties it.
    if (country) clsOptions::country = std::move(*country);
}

int dbManager::loadStageFromFile() {
    // A local object owns the connection, so no component is needed. It is declared before the
    // scope and therefore outlives it, which the scope's closing call relies on.
    dbManager query;
    ReaderScope reader(query, query.getDataFromDB(kStageStatement, {clsOptions::level, clsStages::idStage}),
                       &dbManager::CloseDBConnection);
    return foundation::readStageRowsIntoRecord(reader.get());
}

// ---- the stage load ----

backend::Task<void> dbManager::getStageFromDB(const core::Services& services) {
    backend::TaskSource<void> done;
    // Captures only the task source, not this, so the read can still finish after the component is
    // gone. A stage with no rows also counts as success, since the row count is ignored.
    auto readStage = [done]() mutable {
        try {
            loadStageFromFile();
            done.setResult();
        } catch (const std::exception& e) {
            spdlog::error("Stage load failed: {}", e.what());
            done.setError(backend::ErrorKind::Other, e.what());
        }
    };
    // The outcome of the download is not examined: after a failed one, whatever file is on the
    // device is read.
    auto download = DownloadSqliteDB(services);
    if (download.isCompleted())
        readStage();  // offline: the file on the device is read at once
    else
        download.continueWith([readStage](const backend::Task<void>&) mutable { readStage(); });
    return done.task();
}

// ---- downloads ----

namespace {

using foundation::PictureSetUp;

// Completes as a success, so a caller waiting on the task carries on; the picture field is left
// untouched.
backend::Task<void> refused(const std::string& what, const std::string& name) {
    spdlog::error("Refused the {} name '{}': only letters, digits, blanks, '_' and '-' are allowed", what, name);
    return backend::Task<void>::fromSuccess();
}

std::string levelMapPath() {
    const std::string level = std::to_string(clsOptions::level);
    // Level 2 with idStage 5 gives "/PresentationScene/LevelMap/L2/L2.4.png". Widening before the
    // subtraction keeps the smallest int from overflowing.
    return "/PresentationScene/LevelMap/L" + level + "/L" + level + "." + std::to_string(static_cast<long long>(clsStages::idStage) - 1) + ".png";
}

// The address of the field is handed to the download, so the field must outlive it; the static
// fields passed below do.
backend::Task<void> tutorial(const core::Services& services, const std::string& name, clsOptions::Picture& field) {
    if (!foundation::isSafePictureName(name)) return refused("tutorial picture", name);
    return foundation::downloadPicture(services, {"/Tutorial/" + name + ".png", name + ".png", PictureSetUp::B, &field});
}

}  // namespace

backend::Task<void> dbManager::DownloadSqliteDB(const core::Services& services) { return foundation::downloadStageDatabase(services); }

backend::Task<void> dbManager::DownloadBackgroundLevel(const core::Services& services) {
    return foundation::downloadPicture(services, {"/PresentationScene/ContinentCountry/L" + std::to_string(clsOptions::level) + ".png",
                                        "PresentationLevel.png", PictureSetUp::A, &clsOptions::presentationLevel});
}

backend::Task<void> dbManager::DownloadBackgroundLevelComplete(const core::Services& services) {
    // Same picture path as DownloadBackgroundStage; only the field that receives it differs.
    return foundation::downloadPicture(services, 
        {levelMapPath(), "PresentationStage.png", PictureSetUp::A, &clsOptions::presentationLevelComplete});
}

backend::Task<void> dbManager::DownloadBackgroundStage(const core::Services& services) {
    return foundation::downloadPicture(services, {levelMapPath(), "PresentationStage.png", PictureSetUp::A, &clsOptions::presentationStage});
}

backend::Task<void> dbManager::DownloadBackgroundEndStage(const core::Services& services) {
    // The town comes from the loaded stage record, so the stage load has to come first; an empty
    // town is refused. Level 3 and "Roma" give "/EndStage/L3/Roma.jpg".
    const std::string arrivo = clsStages::arrivo;
    if (!foundation::isSafePictureName(arrivo)) return refused("finish town", arrivo);
    return foundation::downloadPicture(services, {"/EndStage/L" + std::to_string(clsOptions::level) + "/" + arrivo + ".jpg",
                                        "EndStage.jpg", PictureSetUp::B, &clsOptions::Endstage});
}

backend::Task<void> dbManager::DownloadCurve(const core::Services& services, const std::string& nameCurve) {
    // The name becomes part of both strings passed on, so it is checked before either is built.
    if (!foundation::isSafePictureName(nameCurve)) return refused("curve picture", nameCurve);
    return foundation::downloadPicture(services, {"/Curve/" + nameCurve + ".jpg", nameCurve + ".jpg", PictureSetUp::B, &clsOptions::spriteCurve});
}

// These four differ only in the target field, so four tutorial pictures can be held at once.
backend::Task<void> dbManager::DownloadTutorial_1(const core::Services& services, const std::string& n) { return tutorial(services, n, clsOptions::spriteTutorial_1); }
backend::Task<void> dbManager::DownloadTutorial_2(const core::Services& services, const std::string& n) { return tutorial(services, n, clsOptions::spriteTutorial_2); }
backend::Task<void> dbManager::DownloadTutorial_3(const core::Services& services, const std::string& n) { return tutorial(services, n, clsOptions::spriteTutorial_3); }
backend::Task<void> dbManager::DownloadTutorial_4(const core::Services& services, const std::string& n) { return tutorial(services, n, clsOptions::spriteTutorial_4); }
