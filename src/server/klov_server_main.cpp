// klov-server: the hosted back end (tree database, accounts, file storage) on PostgreSQL.
#include <csignal>
#include <fstream>
#include <iostream>
#include <string>
#include <chrono>
#include <thread>

#include <spdlog/spdlog.h>

#include "platform/core/BuildInfo.hpp"
#include "server/Server.hpp"

namespace {

const char* kUsage =
    "usage: klov-server --db-file FILE | --db CONNINFO [options]\n"
    "\n"
    "Serves the game's tree database, accounts and file storage over HTTP, on PostgreSQL.\n"
    "\n"
    "  --db-file FILE        read the libpq connection string from FILE (scripts/postgres writes one)\n"
    "  --db CONNINFO         the connection string itself (env KLOV_SERVER_DB)\n"
    "  --listen HOST:PORT    where to listen (default 127.0.0.1:8787)\n"
    "  --data-dir DIR        signing keys, operator secret and reset mails (default ./klov-server-data);\n"
    "                        gateways on one database share this folder's keys\n"
    "  --provider-key FILE   the Facebook and Google sign-in stand-ins' public key, to trust their tokens\n"
    "                        (the game writes provider-signing.key.pub in its data folder; default: a key\n"
    "                        of the server's own, which no game's stand-in signs with)\n"
    "  --rules FILE          the rules file (default the bundled server-rules.json)\n"
    "  --storage-root DIR    the bucket served read-only at /storage/ (default the build's storage/)\n"
    "  --threads N           connections served at once (default 256)\n"
    "  --db-connections N    database connections of this gateway (default 32)\n"
    "  --request-timeout S   a request (head and body) must arrive whole within S seconds (default 10)\n"
    "  --connections-per-address N  connections one client address may hold open (default 32;\n"
    "                        0: no limit, for a gateway behind a load balancer)\n"
    "  --fast-password-hashing  lowest argon2id cost (tests only)\n"
    "  --verbose             log every request (method, path, status)\n";

volatile std::sig_atomic_t g_signalled = 0;

void onSignal(int) { g_signalled = 1; }

}  // namespace

int main(int argc, char** argv) {
    spdlog::set_pattern("[%Y-%m-%dT%H:%M:%S.%e] [%l] %v");
    server::ServerConfig config;
    config.port = 8787;
    config.dataDir = "klov-server-data";
    config.storageRoot = core::build::kStorageDir;
    if (const char* e = std::getenv("KLOV_SERVER_DB")) config.conninfo = e;
    std::vector<std::string> args(argv + 1, argv + argc);
    auto number = [](const std::string& s, int& out) {
        try {
            size_t used = 0;
            out = std::stoi(s, &used);
            return used == s.size() && out > 0;
        } catch (...) {
            return false;
        }
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) {
                std::cerr << "klov-server: " << a << " needs a value\n";
                std::exit(2);
            }
            return args[++i];
        };
        int n = 0;
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--db") {
            config.conninfo = value();
        } else if (a == "--db-file") {
            std::string file = value();
            std::ifstream in(file);
            if (!in || !std::getline(in, config.conninfo)) {
                std::cerr << "klov-server: cannot read " << file << "\n";
                return 2;
            }
        } else if (a == "--listen") {
            std::string v = value();
            auto colon = v.rfind(':');
            if (colon == std::string::npos || !number(v.substr(colon + 1), n)) {
                std::cerr << "klov-server: --listen needs HOST:PORT\n";
                return 2;
            }
            config.host = v.substr(0, colon);
            config.port = n;
        } else if (a == "--data-dir") {
            config.dataDir = value();
        } else if (a == "--provider-key") {
            config.providerKeyFile = value();
        } else if (a == "--rules") {
            config.rulesFile = value();
        } else if (a == "--storage-root") {
            config.storageRoot = value();
        } else if (a == "--threads" || a == "--db-connections" || a == "--request-timeout") {
            if (!number(value(), n)) {
                std::cerr << "klov-server: " << a << " needs a positive number\n";
                return 2;
            }
            (a == "--threads" ? config.threads : a == "--db-connections" ? config.dbConnections : config.requestTimeoutSeconds) = n;
        } else if (a == "--connections-per-address") {
            std::string v = value();
            if (v != "0" && !number(v, n)) {
                std::cerr << "klov-server: " << a << " needs a number (0: no limit)\n";
                return 2;
            }
            config.connectionsPerAddress = v == "0" ? 0 : n;
        } else if (a == "--fast-password-hashing") {
            config.fastPasswordHashing = true;
        } else if (a == "--verbose") {
            spdlog::set_level(spdlog::level::debug);
        } else {
            std::cerr << "klov-server: unknown option \"" << a << "\" (see --help)\n";
            return 2;
        }
    }
    if (config.conninfo.empty()) {
        std::cerr << "klov-server: give the database with --db-file FILE or --db CONNINFO\n";
        return 2;
    }
    server::KlovServer server(config);
    std::string error;
    if (!server.start(error)) {
        std::cerr << "klov-server: " << error << "\n";
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::cout << "klov-server: listening on " << server.url() << std::endl;
    while (!g_signalled) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
    return 0;
}
