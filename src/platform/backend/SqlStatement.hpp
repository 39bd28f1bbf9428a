#pragma once
// A prepared SQLite statement owned for one scope: bind by position, step, read columns. The only
// header of ours that stands for sqlite3.h: its users name SQLite's handles by declaration alone.
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace backend {

class SqlStatement {
public:
    SqlStatement(sqlite3* db, const char* sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    bool ok() const;
    int prepareCode() const { return m_rc; }

    SqlStatement& bind(int i, const std::string& v);
    // A byte string bound as a BLOB (compared bytewise), never as text.
    SqlStatement& bindBlob(int i, const std::string& v);
    SqlStatement& bind(int i, long long v);
    // SQLITE_ROW, SQLITE_DONE or an error code (SQLITE_ERROR when the statement did not prepare).
    int step();
    void reset();

    // Column values of the current row ("" for a null text).
    std::string text(int col) const;
    std::string blob(int col) const;
    // The bytes of a text or blob column, valid until the next step or reset.
    std::string_view view(int col) const;
    bool isNull(int col) const;
    long long integer(int col) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc;
};

}  // namespace backend
