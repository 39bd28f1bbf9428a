#pragma once
// The server tests' PostgreSQL and klov-server. CTest starts one PostgreSQL cluster for the run
// (scripts/postgres, as an unprivileged user, on 127.0.0.1) and names its folder in KLOV_TEST_PG_DIR;
// every test makes a database of its own on it and runs real gateways on loopback ports.
#include <gtest/gtest.h>

#include <pqxx/pqxx>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "platform/backend/Database.hpp"
#include "platform/backend/RemoteDatabase.hpp"
#include "server/Server.hpp"
#include "server/ServerAuth.hpp"
#include "support/TempFolder.hpp"

namespace testsupport {

// The folder of the test cluster ($KLOV_TEST_PG_DIR, else the build's pg/).
inline const char* postgresFolder() {
    const char* dir = std::getenv("KLOV_TEST_PG_DIR");
    return dir ? dir : KLOV_TEST_PG_DIR;
}

// Why the PostgreSQL of the tests is not there, or nullopt when it is.
inline std::optional<std::string> postgresUnavailable() {
    const char* dir = postgresFolder();
    std::ifstream why(std::string(dir) + "/unavailable");
    std::string reason;
    if (why && std::getline(why, reason)) return "PostgreSQL could not start: " + reason;
    std::ifstream in(std::string(dir) + "/conninfo");
    if (!in) return std::string("PostgreSQL is not running: no ") + dir + "/conninfo (run the server tests through ctest, which starts it)";
    return std::nullopt;
}

inline std::string adminConninfo() {
    std::ifstream in(std::string(postgresFolder()) + "/conninfo");
    std::string line;
    std::getline(in, line);
    return line;
}

// A fresh, empty database of the test cluster, dropped at the end.
class TestDatabase {
public:
    TestDatabase() {
        static std::atomic<int> counter{0};
        m_name = "klov_t_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        pqxx::connection c(adminConninfo());
        pqxx::nontransaction w(c);
        w.exec("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
        w.exec("CREATE DATABASE " + m_name);
        m_conninfo = std::regex_replace(adminConninfo(), std::regex("dbname=[^ ]*"), "dbname=" + m_name);
    }
    ~TestDatabase() {
        try {
            pqxx::connection c(adminConninfo());
            pqxx::nontransaction w(c);
            w.exec("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
        } catch (const std::exception&) {
        }
    }
    const std::string& conninfo() const { return m_conninfo; }

private:
    std::string m_name, m_conninfo;
};

// A gateway in this process on a free loopback port.
class TestServer {
public:
    TestServer(const std::string& conninfo, const std::filesystem::path& dataDir, server::ServerConfig config = {}) {
        config.conninfo = conninfo;
        config.dataDir = dataDir;
        config.port = 0;
        config.fastPasswordHashing = true;
        if (config.threads == 256) config.threads = 64;
        m_server = std::make_unique<server::KlovServer>(config);
        std::string error;
        m_started = m_server->start(error);
        EXPECT_TRUE(m_started) << error;
    }
    bool started() const { return m_started; }
    std::string url() const { return m_server->url(); }
    server::KlovServer& server() { return *m_server; }
    std::string operatorToken() { return m_server->auth().issueIdToken({"operator", true, false}); }
    std::string playerToken(const std::string& uid) { return m_server->auth().issueIdToken({uid, false, false}); }

    // A database client of this server signed in with the token.
    backend::Database client(const std::string& token) {
        backend::RemoteOptions o;
        o.url = url();
        o.idToken = [token] { return token; };
        return backend::Database(std::make_shared<backend::RemoteDatabase>(o));
    }

private:
    std::unique_ptr<server::KlovServer> m_server;
    bool m_started = false;
};

}  // namespace testsupport

#define KLOV_NEED_POSTGRES()                                                        \
    do {                                                                            \
        if (auto why = testsupport::postgresUnavailable()) GTEST_SKIP() << *why;    \
    } while (0)
