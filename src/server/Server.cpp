/*
 * Serves a JSON tree, account operations and stored objects over HTTP on top of PostgreSQL.
 * start() builds the parts in the order they depend on each other: rules, connection pool, tree,
 * accounts, schema, seed and at last the HTTP front, whose handlers call back into Impl. A tree
 * request has its path parsed, its token turned into an identity and its paths put to the rules
 * before the tree is touched. The request threads share one Impl, so its parts must be complete
 * before the front starts. Failures reach the client as a status with a JSON error object.
 */
#include "server/Server.hpp"

#include <httplib.h>
#include <sodium.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "platform/backend/AccountRules.hpp"
#include "platform/backend/Database.hpp"
#include "platform/core/BuildInfo.hpp"
#include "platform/backend/Storage.hpp"
#include "platform/backend/Store.hpp"
#include "platform/backend/Tree.hpp"
#include "server/HttpFront.hpp"
#include "server/PgPool.hpp"
#include "server/PgTree.hpp"
#include "server/Rules.hpp"
#include "server/ServerAuth.hpp"

namespace server {

namespace {

using json = nlohmann::json;
using backend::Path;

void reply(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& message) { reply(res, status, json{{"error", message}}.dump()); }

// InvalidInput is the caller's mistake and gives 400; the other kinds count as the store being
// unavailable and give 503.
int statusOf(const backend::StoreError& e) { return e.kind == backend::ErrorKind::InvalidInput ? 400 : 503; }

// The whole text must be a number: "12" passes, while "12a" stops at the letter, and "", " 5" and
// "+5" fail because from_chars takes neither blanks nor a plus sign. "-3" does parse, so the range
// is left to the query's own check. A number too large for 64 bits fails through ec.
bool parseCount(const std::string& s, std::int64_t& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

// The resource folder wins over the source tree. The error_code overload makes a folder that
// cannot be examined count as a missing file instead of throwing. The fallback path is returned
// unchecked, so a missing file shows up when start() loads the rules.
std::string defaultRulesFile() {
    std::filesystem::path inResources = std::filesystem::path(core::build::kResourceDir) / "server-rules.json";
    std::error_code ec;
    if (std::filesystem::exists(inResources, ec)) return inResources.string();
    return (std::filesystem::path(core::build::kSourceDir) / "assets" / "server-rules.json").string();
}

// The members are destroyed in reverse order of declaration: http goes before the rules, accounts,
// tree and pool that its handlers use, and the pool goes after the tree and the accounts built on
// it. Keep that order when adding a member.
struct KlovServer::Impl {
    ServerConfig config;
    std::unique_ptr<PgPool> pool;
    std::unique_ptr<PgTree> tree;
    AnswerBudget answers;
    std::unique_ptr<ServerAuth> auth;
    std::unique_ptr<Rules> rules;
    std::unique_ptr<HttpFront> http;
    int port = 0;
    std::mutex stopMutex;

    // Tells three cases apart: no token (nullopt, forged false), a token that does not verify
    // (nullopt, forged true) and a known user. The header is looked at first; the auth parameter
    // counts only when the header does not begin with "Bearer ", whose seven characters substr(7)
    // cuts off.
    std::optional<Identity> identity(const httplib::Request& req, bool& forged) const {
        forged = false;
        std::string token;
        auto h = req.get_header_value("Authorization");
        if (h.rfind("Bearer ", 0) == 0) token = h.substr(7);
        else if (req.has_param("auth")) token = req.get_param_value("auth");
        if (token.empty()) return std::nullopt;
        auto who = auth->verify(token);
        if (!who) forged = true;
        return who;
    }

    // Refuses the request (and returns false) unless the rules let this user do it at every path.
    bool permitted(const httplib::Request& req, httplib::Response& res, const std::vector<Path>& paths, bool write,
                   std::optional<Identity>* caller = nullptr) {
        bool forged = false;
        auto who = identity(req, forged);
        // Handed out before the refusals below, so the caller's copy is set whichever way the
        // check ends.
        if (caller) *caller = who;
        // A bad token is refused even where the rules would let an unnamed user in, so a client
        // with an expired token learns that it must refresh.
        if (forged) {
            refuse(res, 401, "The ID token is invalid or has expired.");
            return false;
        }
        for (const auto& p : paths)
            if (!(write ? rules->canWrite(p, who) : rules->canRead(p, who))) {
                // 401 tells a caller without a token to sign in; 403 tells a known user that
                // signing in again will not help.
                refuse(res, who ? 403 : 401, "Permission denied");
                return false;
            }
        return true;
    }

    // Builds the query in two passes over the parameters, validates it as a whole, and then reads
    // either the plain value or the query's result. The permission check comes before the
    // parameters are examined, so a caller without access gets the refusal and not a remark on the
    // query.
    void treeGet(const httplib::Request& req, httplib::Response& res) {
        Path path;
        if (auto e = backend::parsePath(req.matches[1], path, true)) return refuse(res, 400, *e);
        if (!permitted(req, res, {path}, false)) return;
        backend::DatabaseReference ref = backend::DatabaseReference::detached();
        if (!path.empty()) ref = ref.child(backend::joinPath(path));
        backend::Query q = ref;
        for (const auto& [name, value] : req.params) {
            // The parameters are a multimap, so a repeated name would otherwise be applied twice,
            // or have just one of its values read below.
            if (req.get_param_value_count(name.c_str()) > 1) return refuse(res, 400, fmt::format("the query parameter \"{}\" is given more than once", name));
            if (name == "auth" || name == "print") continue;
            if (name == "orderBy") {
                json by;
                // The value is JSON, so the quotes belong to it: orderBy="tempo" is accepted, and
                // orderBy=tempo is refused because it does not parse.
                if (backend::parseJsonText(value, by) || !by.is_string()) return refuse(res, 400, "orderBy must be a JSON text, such as \"$key\"");
                const auto& s = by.get_ref<const std::string&>();
                q = s == "$key" ? q.orderByKey() : s == "$value" ? q.orderByValue() : q.orderByChild(s);
            } else if (name != "equalTo" && name != "limitToFirst" && name != "limitToLast") {
                return refuse(res, 400, fmt::format("unknown query parameter \"{}\"", name));
            }
        }
        // equalTo and the limits wait until the loop is over because the parameters come sorted by
        // name: equalTo and limitToFirst would be met before orderBy and be applied to a query
        // that has no order yet.
        if (req.has_param("equalTo")) {
            json v;
            if (auto e = backend::parseJsonText(req.get_param_value("equalTo"), v)) return refuse(res, 400, "equalTo: " + *e);
            q = q.equalTo(v);
        }
        for (const char* name : {"limitToFirst", "limitToLast"}) {
            if (!req.has_param(name)) continue;
            std::int64_t n = 0;
            if (!parseCount(req.get_param_value(name), n)) return refuse(res, 400, fmt::format("{} needs a whole number", name));
            q = std::string(name) == "limitToFirst" ? q.limitToFirst(n) : q.limitToLast(n);
        }
        // The builder calls above report nothing themselves; a combination they cannot accept is
        // found here, before the database is asked.
        if (!q.isValid()) return refuse(res, 400, q.error());
        // Both objects are shared because a large answer is sent after this function has returned;
        // the content provider then holds the last references.
        auto meter = std::make_shared<AnswerMeter>(&answers);
        auto answer = std::make_shared<std::string>();
        // Without a shape there is no order, filter or limit to apply, and the value at the path
        // is read as it is.
        auto e = q.shape() ? tree->query(path, *q.shape(), *answer, meter.get()) : tree->get(path, *answer, meter.get());
        if (e) return refuse(res, statusOf(*e), e->message);
        // A small answer is copied into the response, and the meter ends with this function.
        if (answer->size() < AnswerMeter::kFree) return reply(res, 200, *answer);
        // A large answer keeps its share of the answers' memory until it was sent.
        res.status = 200;
        // The lambda does not read meter; capturing it is what keeps the memory accounted for. The
        // library calls again with a higher offset until the full size is sent, so an answer of
        // 600 KiB goes out as 256, 256 and 88 KiB when those pieces are asked for in full.
        res.set_content_provider(answer->size(), "application/json", [answer, meter](size_t offset, size_t length, httplib::DataSink& sink) {
            return sink.write(answer->data() + offset, std::min<size_t>(length, 256 * 1024));
        });
    }

    // Brings the three methods to one form, a list of paths relative to the request's path with
    // their new values, so that depth, permission, size and validation are checked in one place.
    // Nothing is stored until the whole list has passed.
    void treeWrite(const httplib::Request& req, httplib::Response& res, const std::string& method) {
        Path path;
        if (auto e = backend::parsePath(req.matches[1], path, true)) return refuse(res, 400, *e);
        if (path.size() > static_cast<size_t>(backend::kMaxDepth)) return refuse(res, 400, "the path is too deep");
        std::vector<std::pair<Path, json>> writes;
        json echo;
        if (method == "DELETE") {
            // A delete is a write of null at the path itself; echo stays null, so the answer's
            // body is null.
            writes.emplace_back(Path{}, nullptr);
        } else {
            json body;
            if (auto e = backend::parseJsonText(req.body, body)) return refuse(res, 400, *e);
            if (method == "PUT") {
                json normal;
                if (auto e = backend::normalizeValue(body, normal)) return refuse(res, 400, *e);
                // The value is copied here because the next step moves the same object into the
                // echo.
                writes.emplace_back(Path{}, normal);
                echo = std::move(normal);
            } else {
                if (!body.is_object()) return refuse(res, 400, "PATCH needs a JSON object of paths and values");
                std::map<std::string, json> children;
                for (auto it = body.begin(); it != body.end(); ++it) children[it.key()] = it.value();
                if (auto e = backend::prepareUpdate(children, writes)) return refuse(res, 400, *e);
                if (writes.size() > static_cast<size_t>(config.maxWritePaths))
                    return refuse(res, 400, fmt::format("a multi-path update may change at most {} paths", config.maxWritePaths));
                echo = std::move(body);
            }
        }
        // Holds the full path of the write at the same index: a PATCH of /a with the key "b/c"
        // gives the target a/b/c. The rules need full paths, while tree->update() takes the base
        // path and the relative ones.
        std::vector<Path> targets;
        for (const auto& [rel, v] : writes) {
            Path full = path;
            full.insert(full.end(), rel.begin(), rel.end());
            // The check at the top covers the request's path alone; the keys of a PATCH can lead
            // deeper.
            if (full.size() > static_cast<size_t>(backend::kMaxDepth)) return refuse(res, 400, "the path is too deep");
            targets.push_back(std::move(full));
        }
        std::optional<Identity> who;
        // Must run before the size and validation checks, since it supplies the identity that
        // decides whether they apply.
        if (!permitted(req, res, targets, true, &who)) return;
        // What players write is small and of the shape the rules say; the operator's writes (imports,
        // settings) are bounded by the body limit only and answer to no .validate rule.
        if (!(who && who->isOperator)) {
            if (req.body.size() > config.maxWriteBytes)
                return refuse(res, 413, fmt::format("a write may hold at most {} bytes", config.maxWriteBytes));
            // Relies on targets and writes having the same length and order.
            for (size_t i = 0; i < writes.size(); ++i)
                if (auto why = rules->validate(targets[i], writes[i].second, who)) return refuse(res, 400, *why);
        }
        if (!writes.empty())
            if (auto e = tree->update(path, writes)) return refuse(res, statusOf(*e), e->message);
        reply(res, 200, backend::toOrdered(echo).dump());
    }

    // Resolves the object inside the bucket, refuses what lies outside it or is not a regular
    // file, and then streams it. This route asks the rules nothing: whoever reaches the server can
    // read the bucket.
    void storageGet(const httplib::Request& req, httplib::Response& res) {
        const std::string object = req.matches[1];
        if (config.storageRoot.empty()) return refuse(res, 404, "no bucket");
        if (auto e = backend::Storage::pathError(object)) return refuse(res, 400, *e);
        std::error_code ec;
        auto root = std::filesystem::canonical(config.storageRoot, ec);
        // Resolving links before the comparison matters: with the root /srv/bucket, a link to
        // /etc/x becomes the relative path ../../etc/x and is answered as missing. The weak form
        // accepts a tail that does not exist, which is_regular_file then turns into the same 404.
        auto file = std::filesystem::weakly_canonical(root / object, ec);
        auto rel = file.lexically_relative(root);
        if (ec || rel.empty() || rel.native().rfind("..", 0) == 0 || !std::filesystem::is_regular_file(file, ec))
            return refuse(res, 404, "no such object");
        auto size = std::filesystem::file_size(file, ec);
        if (ec || size > config.maxObjectBytes) return refuse(res, 413, "the object is too large");
        // The provider is stored in a std::function, which must be copyable, and a stream is not;
        // the shared pointer also keeps the file open until sending ends.
        auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
        if (!*in) return refuse(res, 503, "the object cannot be read");
        // Sent as it is read, a piece at a time: a download holds one piece of memory, whatever its size.
        res.status = 200;
        res.set_content_provider(static_cast<size_t>(size), "application/octet-stream",
                                 [in](size_t offset, size_t length, httplib::DataSink& sink) {
                                     char piece[64 * 1024];
                                     // The position is set from the given offset for each piece,
                                     // so the provider does not depend on where the last read
                                     // ended.
                                     in->seekg(static_cast<std::streamoff>(offset));
                                     const auto want = static_cast<std::streamsize>(std::min(length, sizeof piece));
                                     if (!in->read(piece, want)) return false;  // the file shrank: the answer is cut off
                                     return sink.write(piece, static_cast<size_t>(want));
                                 });
    }

    // The address of the client behind the request: its peer's, or, when the peer is a proxy this
    // server was told to trust, the last address in X-Forwarded-For that is not one of those proxies.
    std::string clientOf(const httplib::Request& req) const {
        auto trusted = [&](const std::string& a) {
            return std::find(config.trustedProxies.begin(), config.trustedProxies.end(), a) != config.trustedProxies.end();
        };
        // The header is ignored unless the peer is a listed proxy, because a client can write
        // whatever it likes into it.
        if (!trusted(req.remote_addr)) return req.remote_addr;
        std::vector<std::string> hops;
        // A header that appears several times is read in order, as if its values were one list.
        for (size_t i = 0, n = req.get_header_value_count("X-Forwarded-For"); i < n; ++i) {
            std::string v = req.get_header_value("X-Forwarded-For", i);
            size_t start = 0;
            // The <= lets a trailing comma yield an empty last hop: "a," gives "a" and "". An
            // empty hop is not an address and ends the search below.
            while (start <= v.size()) {
                size_t comma = v.find(',', start);
                if (comma == std::string::npos) comma = v.size();
                hops.push_back(backend::trim(v.substr(start, comma - start)));
                start = comma + 1;
            }
        }
        for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
            if (trusted(*it)) continue;
            unsigned char buf[sizeof(in6_addr)];
            if (inet_pton(AF_INET, it->c_str(), buf) == 1 || inet_pton(AF_INET6, it->c_str(), buf) == 1) return *it;
            break;  // not an address: the proxy's own peer is all we know
        }
        return req.remote_addr;
    }

    // A new database starts with the seed's switches and settings, which the operator keeps from then on.
    bool seedNewTree(std::string& error) {
        const auto file = config.seedFile.empty() ? backend::defaultSeedFile() : config.seedFile;
        std::string version;
        std::optional<std::string> refused;
        bool seeded = false;
        auto e = tree->seedNew(
            [&](json& seed) {
                refused = backend::seedTree(file, {}, seed);
                if (refused) *refused = "cannot seed the new database: " + *refused + " (--no-seed starts it empty)";
                version = seed["CurrentVersion"].dump();
                return refused;
            },
            seeded);
        // Looked at before e, so a failure of the seed file keeps its own message and is not
        // reported as one of the database.
        if (refused) {
            error = *refused;
            return false;
        }
        if (e) {
            error = "the database: " + e->message;
            return false;
        }
        if (seeded) spdlog::info("server: the new database was seeded from {} (CurrentVersion {})", file.string(), version);
        return true;
    }

    void authPost(const httplib::Request& req, httplib::Response& res) {
        json body;
        // An empty body counts as {}, so an operation without fields, such as anonymous, can be
        // posted without one.
        if (auto e = backend::parseJsonText(req.body.empty() ? std::string("{}") : req.body, body)) return refuse(res, 400, *e);
        auto answer = auth->handle(req.matches[1], body, clientOf(req));
        reply(res, answer.status, answer.body.dump());
    }
};

KlovServer::KlovServer(ServerConfig config) : m(std::make_unique<Impl>()) { m->config = std::move(config); }

// Stops the front while the rest of Impl still exists, as running handlers use it.
KlovServer::~KlovServer() { stop(); }

// Returns false with error set at the first step that fails. The port is bound last, so no request
// arrives before the schema and the seed are in place.
bool KlovServer::start(std::string& error) {
    auto& c = m->config;
    std::string rulesFile = c.rulesFile.empty() ? defaultRulesFile() : c.rulesFile;
    m->rules = Rules::load(rulesFile, error);
    if (!m->rules) return false;
    if (c.threads < 1 || c.threads > kMaxThreads) {
        error = fmt::format("the threads must be 1 to {}", kMaxThreads);
        return false;
    }
    std::error_code ec;
    if (!c.storageRoot.empty() && !std::filesystem::is_directory(c.storageRoot, ec)) {
        error = fmt::format("the storage root {} is not a folder", c.storageRoot.string());
        return false;
    }
    // The folder holds the signing keys and the reset mails: a new one is the server user's alone.
    if (!std::filesystem::exists(c.dataDir, ec)) {
        std::filesystem::create_directories(c.dataDir, ec);
        // Set just for a folder made here; one that was there before keeps the operator's
        // permissions.
        if (!ec) std::filesystem::permissions(c.dataDir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
    }
    m->pool = std::make_unique<PgPool>(c.conninfo, c.dbConnections);
    m->answers.totalBytes = c.answerMemoryBytes;
    m->answers.answerBytes = c.maxAnswerBytes;
    // Raised to at least 1 before the conversion, because a negative setting would turn into a
    // huge unsigned number.
    m->tree = std::make_unique<PgTree>(*m->pool, c.indexedChildren, static_cast<size_t>(std::max(1, c.maxWriteLocks)));
    AuthSettings as;
    as.keyDir = c.dataDir;
    as.providerKeyFile = c.providerKeyFile;
    as.clock = c.clock;
    as.idTokenSeconds = c.idTokenSeconds;
    as.refreshTokenSeconds = c.refreshTokenSeconds;
    as.failuresBeforeDelay = c.failuresPerAccount;
    as.failuresPerClient = c.failuresPerClient;
    as.signUpsPerHour = c.signUpsPerHour;
    as.anonymousPerHour = c.anonymousPerHour;
    as.resetMailsPerClient = c.resetMailsPerClient;
    as.resetMailsPerAccount = c.resetMailsPerAccount;
    as.passwordHashesAtOnce = c.passwordHashesAtOnce;
    // When this is off, the limits keep their defaults, and ServerAuth fills in the interactive
    // ones if opsLimit is zero.
    if (c.fastPasswordHashing) {
        as.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
        as.memLimit = crypto_pwhash_MEMLIMIT_MIN;
    }
    m->auth = std::make_unique<ServerAuth>(*m->pool, as);
    if (!m->auth->isReady()) {
        error = m->auth->error();
        return false;
    }
    if (auto e = m->tree->migrate()) {
        error = "the database: " + e->message;
        return false;
    }
    if (auto e = m->auth->migrate()) {
        error = "the database: " + e->message;
        return false;
    }
    if (c.seed && !m->seedNewTree(error)) return false;

    FrontLimits limits;
    limits.threads = c.threads;
    limits.connectionsPerAddress = c.connectionsPerAddress;
    limits.requestTimeoutSeconds = c.requestTimeoutSeconds;
    m->http = std::make_unique<HttpFront>(limits);
    auto& http = *m->http;
    // A raw pointer is enough: the handlers live in the front, which this same Impl owns.
    Impl* self = m.get();
    http.set_payload_max_length(c.maxBodyBytes);
    http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        spdlog::debug("server: {} {} {}", req.method, req.path, res.status);  // never the query: it may hold a token
    });
    // The client gets a fixed text, so details of the exception do not leave the server.
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        refuse(res, 500, "the request failed");
    });
    // Also called for refusals the handlers made themselves; the test for an empty body keeps
    // their messages and fills in those of the library.
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            refuse(res, res.status, res.status == 413 ? "the request body is too large"
                                    : res.status == 414 ? "the path and query are too long (8 KiB at most)" : "the request was refused");
    });
    // The capture is what stands before the last ".json": /a/b.json gives a/b, and /.json gives
    // the empty path, the root.
    const char* tree = R"(/(.*)\.json)";
    http.Get(tree, [self](const httplib::Request& q, httplib::Response& r) { self->treeGet(q, r); });
    http.Put(tree, [self](const httplib::Request& q, httplib::Response& r) { self->treeWrite(q, r, "PUT"); });
    http.Patch(tree, [self](const httplib::Request& q, httplib::Response& r) { self->treeWrite(q, r, "PATCH"); });
    http.Delete(tree, [self](const httplib::Request& q, httplib::Response& r) { self->treeWrite(q, r, "DELETE"); });
    http.Post(R"(/auth/([A-Za-z]+))", [self](const httplib::Request& q, httplib::Response& r) { self->authPost(q, r); });
    http.Get(R"(/storage/(.+))", [self](const httplib::Request& q, httplib::Response& r) { self->storageGet(q, r); });
    http.Get("/health", [](const httplib::Request&, httplib::Response& r) { reply(r, 200, R"({"ok":true})"); });

    // 0 passes and asks for a free port; bind() returns the one actually taken, which port() and
    // url() then report.
    if (c.port < 0 || c.port > 65535) {
        error = fmt::format("cannot listen on port {}: a port is 1 to 65535", c.port);
        return false;
    }
    // The front binds without SO_REUSEPORT: a second server on a port in use fails to start instead
    // of quietly taking part of the first one's connections.
    m->port = http.bind(c.host, c.port, error);
    if (m->port <= 0) return false;
    http.start();
    spdlog::info("server: listening on {}", url());
    return true;
}

void KlovServer::stop() {
    std::lock_guard lock(m->stopMutex);  // a second caller waits for the first to finish
    // Null when start() failed early or was not called. After an explicit stop() the destructor
    // comes through here again.
    if (m->http) m->http->stop();
}

int KlovServer::port() const { return m->port; }
std::string KlovServer::url() const { return fmt::format("http://{}:{}", m->config.host, m->port); }
// Valid once start() has built the accounts; before that there is no object to refer to.
ServerAuth& KlovServer::auth() { return *m->auth; }

}  // namespace server
