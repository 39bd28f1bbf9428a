/*
 * Lends database connections to callers under a fixed cap and wraps each unit of work in a retry
 * loop. run borrows through acquire, calls the work, and hands the connection or its vacant slot
 * back through release on every path it handles. A mutex guards the idle list and m_free, which
 * counts connections not yet opened: idle, lent and free slots add up to the pool size. With size
 * 4, two lent and one idle leave m_free at 1.
 */
#include "server/PgPool.hpp"

#include <spdlog/spdlog.h>

#include <thread>

namespace server {

PgPool::PgPool(std::string conninfo, int size, std::chrono::milliseconds acquireTimeout)
    : m_conninfo(std::move(conninfo)), m_acquireTimeout(acquireTimeout), m_free(size < 1 ? 1 : size) {}

PgPool::~PgPool() = default;

std::unique_ptr<pqxx::connection> PgPool::acquire(std::string& error) {
    std::unique_lock lock(m_mutex);
    if (!m_cv.wait_for(lock, m_acquireTimeout, [&] { return !m_idle.empty() || m_free > 0; })) {
        error = "the database is busy";
        return nullptr;
    }
    if (!m_idle.empty()) {
        auto c = std::move(m_idle.back());
        m_idle.pop_back();
        return c;
    }
    // The slot is claimed before the lock is dropped, so slow connects neither block other threads
    // nor exceed the cap; a failed connect gives it back.
    --m_free;
    lock.unlock();
    try {
        return std::make_unique<pqxx::connection>(m_conninfo);
    } catch (const std::exception& e) {
        spdlog::warn("server: cannot connect to the database: {}", e.what());
        error = "the database is unavailable";
        std::lock_guard again(m_mutex);
        ++m_free;
        m_cv.notify_one();
        return nullptr;
    }
}

void PgPool::release(std::unique_ptr<pqxx::connection> c) {
    std::lock_guard lock(m_mutex);
    // A null or closed connection becomes a free slot, so a later acquire opens a new one.
    if (c && c->is_open()) m_idle.push_back(std::move(c));
    else ++m_free;
    m_cv.notify_one();
}

// The work can run up to six times, so it must reset whatever it sets outside its transaction.
backend::StoreResult PgPool::run(const std::function<void(pqxx::connection&)>& work) {
    using backend::ErrorKind;
    std::string lastError = "the database is unavailable";
    for (int attempt = 0; attempt < 6; ++attempt) {
        // Waits 5, 20, 45, 80 and 125 ms before the five retries.
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5 * attempt * attempt));
        std::string error;
        auto c = acquire(error);
        if (!c) {
            lastError = error;
            // acquire has already waited its full timeout here. The match is on its exact text, so
            // both strings must change together.
            if (error == "the database is busy") break;
            continue;
        }
        try {
            work(*c);
            release(std::move(c));
            return std::nullopt;
        } catch (const pqxx::broken_connection& e) {
            spdlog::warn("server: database connection lost: {}", e.what());
            c.reset();
            release(nullptr);
            lastError = "the database is unavailable";
        } catch (const pqxx::transaction_rollback& e) {  // deadlock, serialization failure
            release(std::move(c));
            lastError = "the database is busy";
        } catch (const pqxx::data_exception& e) {
            release(std::move(c));
            return backend::StoreError{ErrorKind::InvalidInput, "the database cannot store this value"};
        } catch (const pqxx::in_doubt_error& e) {
            // The commit may or may not have happened: the write is not acknowledged.
            c.reset();
            release(nullptr);
            return backend::StoreError{ErrorKind::Storage, "the database connection was lost during the write"};
        } catch (const std::exception& e) {
            auto* sql = dynamic_cast<const pqxx::sql_error*>(&e);
            // SQLSTATE codes starting with 54 form the program-limit class, such as 54000.
            if (sql && sql->sqlstate().rfind("54", 0) == 0) {
                // A value past one of the database's own limits (program_limit_exceeded): the same
                // write fails again, so it is refused, not to be tried again.
                spdlog::warn("server: the database refused a value: {}", e.what());
                release(std::move(c));
                return backend::StoreError{ErrorKind::InvalidInput, "the database cannot store a value this large"};
            }
            spdlog::error("server: database error: {}", e.what());
            bool open = false;
            try { open = c->is_open(); } catch (...) {}
            if (!open) c.reset();
            release(std::move(c));
            if (!open) { lastError = "the database is unavailable"; continue; }
            return backend::StoreError{ErrorKind::Storage, "the database failed"};
        }
    }
    return backend::StoreError{ErrorKind::Storage, lastError};
}

long long stableHash(const std::string& text) {
    unsigned long long h = 1469598103934665603ULL;  // FNV-1a
    // Unsigned bytes keep values above 127 from being sign-extended, which would change the hash.
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return static_cast<long long>(h);
}

std::string textArray(const std::vector<std::string>& items) {
    std::string s = "{";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) s += ',';
        s += '"';
        for (char c : items[i]) {
            // Quotes and backslashes are escaped inside the quoted element: a"b becomes {"a\"b"},
            // and an empty list gives {}.
            if (c == '"' || c == '\\') s += '\\';
            s += c;
        }
        s += '"';
    }
    return s + "}";
}

}  // namespace server
