#include "platform/backend/SqlStatement.hpp"

#include <sqlite3.h>

namespace backend {

// On failure m_stmt stays null, which step() checks and sqlite3_finalize() accepts.
SqlStatement::SqlStatement(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }

SqlStatement::~SqlStatement() { sqlite3_finalize(m_stmt); }

bool SqlStatement::ok() const { return m_rc == SQLITE_OK; }

SqlStatement& SqlStatement::bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so v may die before step().
    sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
}

SqlStatement& SqlStatement::bindBlob(int i, const std::string& v) {
    sqlite3_bind_blob(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
}

SqlStatement& SqlStatement::bind(int i, long long v) {
    sqlite3_bind_int64(m_stmt, i, v);
    return *this;
}

int SqlStatement::step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }

void SqlStatement::reset() {
    sqlite3_reset(m_stmt);
    // sqlite3_reset() alone keeps the old bindings; this sets them to null.
    sqlite3_clear_bindings(m_stmt);
}

std::string SqlStatement::text(int col) const {
    // The text is fetched before its length, since fetching may convert the value.
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col))) : std::string();
}

std::string SqlStatement::blob(int col) const {
    auto p = static_cast<const char*>(sqlite3_column_blob(m_stmt, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col))) : std::string();
}

std::string_view SqlStatement::view(int col) const {
    auto p = static_cast<const char*>(sqlite3_column_blob(m_stmt, col));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col))) : std::string_view();
}

bool SqlStatement::isNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }

long long SqlStatement::integer(int col) const { return sqlite3_column_int64(m_stmt, col); }

}  // namespace backend
