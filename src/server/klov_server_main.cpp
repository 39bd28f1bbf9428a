// klov-server: the hosted back end (tree database, accounts, file storage) on PostgreSQL.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <chrono>
#include <thread>

#include <spdlog/spdlog.h>

#include "platform/core/BuildInfo.hpp"
#include "server/Server.hpp"

namespace {

// The text --help prints. Its defaults are plain prose that no code reads, so a changed default
// has to be changed here by hand as well. Some are set at the top of main (port 8787,
// klov-server-data); an option main gives no default keeps whatever server::ServerConfig starts
// with.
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
    "  --seed FILE           what a new database starts with: when its tree is empty and never held\n"
    "                        anything, it gets this file's tree with CurrentVersion set to this build's\n"
    "                        version (default the game's seed.json); the operator keeps it from then on\n"
    "  --no-seed             leave a new database's tree empty\n"
    "  --threads N           connections served at once (default 256)\n"
    "  --db-connections N    database connections of this gateway (default 32)\n"
    "  --request-timeout S   a request (head and body) must arrive whole within S seconds (default 10)\n"
    "  --connections-per-address N  connections one client address may hold open (default 32;\n"
    "                        0: no limit, for a gateway behind a load balancer)\n"
    "  --max-write-paths N   paths one multi-path update may change (default 1000)\n"
    "  --max-write-locks N   advisory locks one write takes at most; past them it locks larger parts of\n"
    "                        the tree (default 128; PostgreSQL's max_locks_per_transaction bounds them all)\n"
    "  --max-answer-mib N    the largest answer of a read, in MiB (default 64; a larger one is refused)\n"
    "  --answer-memory-mib N what the large answers being made and sent may hold together (default 256;\n"
    "                        past it a large read is answered 503, to be tried again)\n"
    "  --max-write-bytes N   the largest write a player may send (default 16384; the operator: 1 MiB)\n"
    "  --trust-proxy ADDR    a proxy in front (a load balancer) whose X-Forwarded-For names the client\n"
    "                        (may be given more than once; without it the client is the connecting address)\n"
    "  --signin-failures-per-account N  failed sign-ins before a growing wait, per account and for the\n"
    "                        operator per address (default 5)\n"
    "  --signin-failures-per-address N  the same per client address (default 100)\n"
    "  --signups-per-hour N  e-mail sign-ups per client address and hour (default 30; 0: no bound)\n"
    "  --anonymous-per-hour N  anonymous accounts per client address and hour (default 60; 0: no bound)\n"
    "  --reset-mails-per-address N  reset mails per client address and hour (default 30; 0: no bound)\n"
    "  --reset-mails-per-account N  reset mails per e-mail address and hour (default 5; 0: no bound)\n"
    "  --password-hashes N   password hashes at once, 64 MiB each (default 4)\n"
    "  --fast-password-hashing  lowest argon2id cost (tests only)\n"
    "  --verbose             log every request (method, path, status)\n";

// Of this type because a signal handler may portably write little else; volatile makes the waiting
// loop in main read it afresh on each pass.
volatile std::sig_atomic_t g_signalled = 0;

// Sets the flag and nothing more: logging, allocating or taking a lock is not allowed inside a
// signal handler, so the shutdown itself is left to main.
void onSignal(int) { g_signalled = 1; }

}  // namespace

// Exit status: 0 after --help or a run ended by a signal, 2 for a command line it refuses, 1 when
// the server cannot start. Arguments are read left to right, so of two equal options the later one
// counts, except --trust-proxy, which collects.
int main(int argc, char** argv) {
    spdlog::set_pattern("[%Y-%m-%dT%H:%M:%S.%e] [%l] %v");
    server::ServerConfig config;
    config.port = 8787;
    config.dataDir = "klov-server-data";
    {
        // With an error_code the check answers false for a missing folder instead of throwing, and
        // storageRoot then stays as it was.
        std::error_code ec;  // the build's bucket, when there is one
        if (std::filesystem::is_directory(core::build::kStorageDir, ec)) config.storageRoot = core::build::kStorageDir;
    }
    // Read before the arguments, so that --db or --db-file replaces what the environment gives.
    if (const char* e = std::getenv("KLOV_SERVER_DB")) config.conninfo = e;
    std::vector<std::string> args(argv + 1, argv + argc);
    // Accepts a string only when all of it is a whole number above zero. "12x" stops after 2 of 3
    // characters and fails, "0" and "-5" fail the range test, and empty or too large input makes
    // stoi throw, which also counts as false. out may already have been written on failure, so
    // callers use it only after true.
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
        // Takes the next argument, whatever it looks like, and moves i past it so the loop does
        // not read it as an option. Call it once per option, since each call consumes one more
        // argument. The message can still name the option because a was bound before i moves. With
        // nothing left it ends the process, as a lambda cannot return from main.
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
            // Only the first line is used. An empty file fails here; a file whose first line is
            // blank passes and is caught by the conninfo check after the loop.
            if (!in || !std::getline(in, config.conninfo)) {
                std::cerr << "klov-server: cannot read " << file << "\n";
                return 2;
            }
        } else if (a == "--listen") {
            std::string v = value();
            // The last colon splits the value, so "[::1]:8787" gives host "[::1]" and port 8787.
            // The npos test must come first: npos + 1 wraps to 0, and a bare "8787" would then
            // pass as a port.
            auto colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0 || !number(v.substr(colon + 1), n)) {
                std::cerr << "klov-server: --listen needs HOST:PORT\n";
                return 2;
            }
            if (n > 65535) {
                std::cerr << "klov-server: --listen: the port " << n << " is not one of 1 to 65535\n";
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
            std::error_code ec;
            // A folder named by hand must exist, whereas the build's own folder above is passed
            // over silently when absent.
            if (!std::filesystem::is_directory(config.storageRoot, ec)) {
                std::cerr << "klov-server: --storage-root: " << config.storageRoot.string() << " is not a folder\n";
                return 2;
            }
        } else if (a == "--seed") {
            config.seedFile = value();
            // An empty path is how the check after the loop tells that --seed was not given, so it
            // cannot be allowed as a value.
            if (config.seedFile.empty()) {
                std::cerr << "klov-server: --seed needs a file\n";
                return 2;
            }
        } else if (a == "--no-seed") {
            config.seed = false;
        } else if (a == "--trust-proxy") {
            config.trustedProxies.push_back(value());
        } else if (a == "--threads" || a == "--db-connections" || a == "--request-timeout" || a == "--max-write-bytes" ||
                   a == "--signin-failures-per-account" || a == "--signin-failures-per-address" || a == "--password-hashes" ||
                   a == "--max-write-paths" || a == "--max-write-locks" || a == "--max-answer-mib" || a == "--answer-memory-mib") {
            // Bounds that keep the server within what one machine gives it.
            const int most = a == "--threads" ? server::kMaxThreads : a == "--db-connections" ? 1000 : a == "--request-timeout" ? 3600
                             : a == "--max-write-bytes" ? 1 << 20 : a == "--password-hashes" ? 256 : 1000000;
            // number() already refuses 0 and below, leaving only the upper bound to test; n is
            // compared only after it parsed.
            if (!number(value(), n) || n > most) {
                std::cerr << "klov-server: " << a << " needs a number from 1 to " << most << "\n";
                return 2;
            }
            // An option of this group appears in the condition, in the choice of most and here;
            // one without a branch of its own would fall to the last else and set
            // passwordHashesAtOnce. The MiB values are widened before the shift: 64 becomes
            // 67108864 bytes, but 2048 << 20 would already overflow an int.
            if (a == "--threads") config.threads = n;
            else if (a == "--db-connections") config.dbConnections = n;
            else if (a == "--request-timeout") config.requestTimeoutSeconds = n;
            else if (a == "--max-write-bytes") config.maxWriteBytes = static_cast<size_t>(n);
            else if (a == "--signin-failures-per-account") config.failuresPerAccount = n;
            else if (a == "--signin-failures-per-address") config.failuresPerClient = n;
            else if (a == "--max-write-paths") config.maxWritePaths = n;
            else if (a == "--max-write-locks") config.maxWriteLocks = n;
            else if (a == "--max-answer-mib") config.maxAnswerBytes = static_cast<size_t>(n) << 20;
            else if (a == "--answer-memory-mib") config.answerMemoryBytes = static_cast<size_t>(n) << 20;
            else config.passwordHashesAtOnce = n;
        } else if (a == "--signups-per-hour" || a == "--anonymous-per-hour" || a == "--reset-mails-per-address" ||
                   a == "--reset-mails-per-account" || a == "--connections-per-address") {
            std::string v = value();
            // Zero is let through by its spelling, since number() refuses it; "00" is therefore an
            // error.
            if (v != "0" && (!number(v, n) || n > 1000000)) {
                std::cerr << "klov-server: " << a << " needs a number from 0 (no bound) to 1000000\n";
                return 2;
            }
            // The conditional below yields the chosen field itself, not a copy, so the assignment
            // lands in config. That works only while all five fields have the same type.
            if (v == "0") n = 0;
            (a == "--signups-per-hour" ? config.signUpsPerHour : a == "--anonymous-per-hour" ? config.anonymousPerHour
             : a == "--reset-mails-per-address" ? config.resetMailsPerClient : a == "--reset-mails-per-account" ? config.resetMailsPerAccount
             : config.connectionsPerAddress) = n;
        } else if (a == "--fast-password-hashing") {
            config.fastPasswordHashing = true;
        } else if (a == "--verbose") {
            spdlog::set_level(spdlog::level::debug);
        } else {
            // Stray words end up here too, and so does "--threads=8", because a value has to be an
            // argument of its own.
            std::cerr << "klov-server: unknown option \"" << a << "\" (see --help)\n";
            return 2;
        }
    }
    // Tested after the loop so that the order of the two options does not matter.
    if (!config.seed && !config.seedFile.empty()) {
        std::cerr << "klov-server: --seed and --no-seed cannot both be given\n";
        return 2;
    }
    if (config.conninfo.empty()) {
        std::cerr << "klov-server: give the database with --db-file FILE or --db CONNINFO\n";
        return 2;
    }
    // Built only once every option has been checked, so a bad command line never gets as far as
    // the server.
    server::KlovServer server(config);
    std::string error;
    if (!server.start(error)) {
        std::cerr << "klov-server: " << error << "\n";
        return 1;
    }
    // Installed after a successful start; until then main leaves both signals with the handling
    // they had.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // endl flushes, so a script reading this through a pipe sees the line at once and can take it
    // as the sign that the start succeeded.
    std::cout << "klov-server: listening on " << server.url() << std::endl;
    while (!g_signalled) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Reached about a tenth of a second after the signal at the latest, on the main thread, where
    // ordinary calls are allowed again.
    server.stop();
    return 0;
}
