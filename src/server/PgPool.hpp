#pragma once
// A small pool of PostgreSQL connections shared by a gateway's request threads. A connection that
// broke (the database restarted, the network dropped) is replaced on its next use, and the work is
// tried again on the fresh one; deadlocks and serialization failures are tried again too. Nothing of
// the work's outcome is kept here: every gateway holds only connections.
#include <pqxx/pqxx>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend/Store.hpp"

namespace server {

class PgPool {
public:
    PgPool(std::string conninfo, int size, std::chrono::milliseconds acquireTimeout = std::chrono::seconds(5));
    ~PgPool();
    PgPool(const PgPool&) = delete;
    PgPool& operator=(const PgPool&) = delete;

    // Runs work on a connection. Errors come back as a StoreError: InvalidInput for a value the
    // database refuses, Storage ("the database is unavailable", "... busy") otherwise.
    backend::StoreResult run(const std::function<void(pqxx::connection&)>& work);

private:
    std::unique_ptr<pqxx::connection> acquire(std::string& error);
    void release(std::unique_ptr<pqxx::connection> c);

    std::string m_conninfo;
    std::chrono::milliseconds m_acquireTimeout;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::unique_ptr<pqxx::connection>> m_idle;
    int m_free;  // connections that may still be opened or handed out
};

// A stable 64-bit hash of a text (the same in every gateway), for advisory locks.
long long stableHash(const std::string& text);

// A PostgreSQL text array literal ({"a","b"}) of texts.
std::string textArray(const std::vector<std::string>& items);

}  // namespace server
