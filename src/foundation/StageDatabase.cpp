/*
 * Picks the stage database file, tests whether a file can serve as one, and turns the rows of a
 * stage query into the static fields of clsStages. The column readers convert by the type SQLite
 * holds for each cell and throw StageDatabaseError for what they cannot convert. The row reader
 * gathers its results in a local copy and new lists and writes clsStages only after the last row.
 * The statement is stepped here but stays the caller's to finalize.
 */
#include "foundation/StageDatabase.hpp"

#include <sqlite3.h>
#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "foundation/Formatting.hpp"
#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "platform/core/Paths.hpp"

namespace foundation {

std::string stageDatabaseFileName(const std::string& pilotName) {
    // An empty entry stands for no test driver. Without the check for it, a player whose name is
    // still empty would get the test file.
    for (const auto& name : clsOptions::testDriverNames)
        if (!name.empty() && pilotName == name) return "KLOVdbTest.s3db";
    return "KLOVdb.s3db";
}

std::filesystem::path stageDatabasePath() {
    return core::Paths::dataFolder() / stageDatabaseFileName(clsOptions::pilotName);
}

std::optional<std::string> stageDatabaseError(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    std::optional<std::string> error;
    // Read-only mode makes a missing file an error instead of creating an empty one. A failed open
    // usually still yields a handle, which supplies the message and must be closed below.
    if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error = fmt::format("cannot open it: {}", db ? sqlite3_errmsg(db) : "out of memory");
    } else {
        sqlite3_stmt* q = nullptr;
        // Opening does not yet read the content, so a file of another format first fails here. An
        // intact file gives one row "ok", a damaged one gives descriptions of the damage.
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &q, nullptr) != SQLITE_OK || sqlite3_step(q) != SQLITE_ROW)
            error = fmt::format("it is not a readable SQLite file ({})", sqlite3_errmsg(db));
        else if (std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))) != "ok")
            error = "it is damaged";
        sqlite3_finalize(q);
        for (const char* table : {"Stages", "Levels"}) {
            if (error) break;
            q = nullptr;
            std::string sql = fmt::format("SELECT 1 FROM {} LIMIT 1", table);
            int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr);
            if (rc == SQLITE_OK) rc = sqlite3_step(q);
            // SQLITE_DONE means that the table exists but is empty, which is accepted.
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) error = fmt::format("it has no readable {} table", table);
            sqlite3_finalize(q);
        }
    }
    sqlite3_close(db);
    return error;
}

namespace {

int roundToInt(double v, int position) {
    double r = std::nearbyint(v);  // the default rounding mode: halves to even
    // Tested before the cast, because casting a double that does not fit an int is undefined. NaN
    // would slip through both comparisons, hence isfinite. 2.5 gives 2 and 3.5 gives 4.
    if (!std::isfinite(r) || r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max())
        throw StageDatabaseError(fmt::format("column {} is out of range", position));
    return static_cast<int>(r);
}

void requireColumn(sqlite3_stmt* rows, int position) {
    if (position >= sqlite3_column_count(rows))
        throw StageDatabaseError(fmt::format("the row has no column {}", position));
}

// The column must not be NULL; both callers test the type first. The explicit length keeps a text
// with zero bytes inside whole.
std::string textOf(sqlite3_stmt* rows, int position) {
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(rows, position)),
                       static_cast<std::size_t>(sqlite3_column_bytes(rows, position)));
}

}  // namespace

std::optional<int> columnInt(sqlite3_stmt* rows, int position) {
    requireColumn(rows, position);
    switch (sqlite3_column_type(rows, position)) {
        case SQLITE_NULL: return std::nullopt;
        case SQLITE_INTEGER: {
            // Read with 64 bits, because sqlite3_column_int would silently drop the upper bits of
            // a number that is too large.
            sqlite3_int64 v = sqlite3_column_int64(rows, position);
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
                throw StageDatabaseError(fmt::format("column {} is out of range", position));
            return static_cast<int>(v);
        }
        case SQLITE_FLOAT: return roundToInt(sqlite3_column_double(rows, position), position);
        case SQLITE_TEXT: {
            const std::string t = textOf(rows, position);
            if (auto i = parseInt(t)) return *i;
            if (auto d = parseDouble(t)) return roundToInt(*d, position);
            throw StageDatabaseError(fmt::format("column {} is not a number", position));
        }
        default: throw StageDatabaseError(fmt::format("column {} is not a number", position));
    }
}

std::optional<std::string> columnText(sqlite3_stmt* rows, int position) {
    requireColumn(rows, position);
    switch (sqlite3_column_type(rows, position)) {
        case SQLITE_NULL: return std::nullopt;
        case SQLITE_BLOB: throw StageDatabaseError(fmt::format("column {} is not a text", position));
        // A number arrives as the text SQLite makes of it, so an integer 7 gives "7". An empty
        // text is not taken for NULL.
        default: return textOf(rows, position);
    }
}

namespace {

template <class T>
T required(std::optional<T> v, int position) {
    if (!v) throw StageDatabaseError(fmt::format("column {} is empty", position));
    return std::move(*v);
}

// The scalar fields of the record, worked on as a copy so a load that fails half-way changes nothing.
struct Scalars {
    int idStage, stageLenght, nCones, nManAtWork;
    std::string partenza, arrivo, startPanorama, panorama2, panorama3, panorama4;

    // Starting from the record is what lets a NULL optional column keep its earlier value; it also
    // initialises the four ints.
    static Scalars fromRecord() {
        Scalars s;
        s.pairWithRecord([](auto& mine, const auto& record) { mine = record; });
        return s;
    }
    void store() {
        pairWithRecord([](const auto& mine, auto& record) { record = mine; });
    }

private:
    // Calls f(field, the record's field) for every field.
    template <class F>
    void pairWithRecord(F&& f) {
        // One list serves both directions, so a field missing here would be neither copied from
        // the record nor stored.
        f(idStage, clsStages::idStage);
        f(partenza, clsStages::partenza);
        f(arrivo, clsStages::arrivo);
        f(stageLenght, clsStages::stageLenght);
        f(startPanorama, clsStages::startPanorama);
        f(panorama2, clsStages::panorama2);
        f(panorama3, clsStages::panorama3);
        f(panorama4, clsStages::panorama4);
        f(nCones, clsStages::nCones);
        f(nManAtWork, clsStages::nManAtWork);
    }
};

// Pairs of (km, picture name) columns starting at `first`, `count` of them.
void readPairs(sqlite3_stmt* rows, int first, int count, std::vector<int>& kms, std::vector<std::string>& names) {
    // With first 13 and count 5 this reads columns 13 to 22. A NULL leaves no gap, so later
    // entries move down and a km may no longer share its index with its picture.
    for (int i = 0; i < count; ++i) {
        if (auto km = columnInt(rows, first + 2 * i)) kms.push_back(*km);
        if (auto name = columnText(rows, first + 2 * i + 1)) names.push_back(std::move(*name));
    }
}

}  // namespace

// Expects a statement not stepped yet, with at least 45 columns (0 to 44); 0 and 1 are not read.
// With several rows the scalars keep the last value read, while the lists grow row by row.
int readStageRowsIntoRecord(sqlite3_stmt* rows) {
    Scalars s = Scalars::fromRecord();
    auto kmLink = std::make_shared<std::vector<int>>();
    auto kmBridge = std::make_shared<std::vector<int>>();
    auto spriteBridge = std::make_shared<std::vector<std::string>>();
    auto kmNarrow = std::make_shared<std::vector<int>>();
    auto spriteNarrow = std::make_shared<std::vector<std::string>>();
    auto kmCurve = std::make_shared<std::vector<int>>();
    auto spriteCurve = std::make_shared<std::vector<std::string>>();

    int count = 0;
    while (true) {
        int rc = sqlite3_step(rows);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) throw StageDatabaseError(sqlite3_errmsg(sqlite3_db_handle(rows)));
        ++count;
        s.idStage = required(columnInt(rows, 2), 2);
        s.partenza = required(columnText(rows, 3), 3);
        s.arrivo = required(columnText(rows, 4), 4);
        s.stageLenght = required(columnInt(rows, 5), 5);
        s.startPanorama = required(columnText(rows, 6), 6);
        // Km and name columns alternate from 7 to 12. A name has its own field, but a NULL km
        // shifts the later entries of kmLinkList.
        std::string* panoramas[3] = {&s.panorama2, &s.panorama3, &s.panorama4};
        for (int i = 0; i < 3; ++i) {
            if (auto km = columnInt(rows, 7 + 2 * i)) kmLink->push_back(*km);
            if (auto name = columnText(rows, 8 + 2 * i)) *panoramas[i] = std::move(*name);
        }
        readPairs(rows, 13, 5, *kmBridge, *spriteBridge);
        readPairs(rows, 23, 5, *kmNarrow, *spriteNarrow);
        if (auto n = columnInt(rows, 33)) s.nCones = *n;
        if (auto n = columnInt(rows, 34)) s.nManAtWork = *n;
        readPairs(rows, 35, 5, *kmCurve, *spriteCurve);
    }
    if (count == 0) return 0;

    // All columns have been converted by now, so no StageDatabaseError can leave scalars of one
    // stage beside lists of another.
    s.store();
    clsStages::kmLinkList = kmLink;
    clsStages::kmBridgeList = kmBridge;
    clsStages::spriteBridgeList = spriteBridge;
    clsStages::kmBridgeNarrowList = kmNarrow;
    clsStages::spriteBridgeNarrowList = spriteNarrow;
    clsStages::kmCurveList = kmCurve;
    clsStages::spriteNameCurveList = spriteCurve;
    return count;
}

}  // namespace foundation
