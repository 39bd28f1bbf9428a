#include "platform/backend/Store.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/backend/SqlStatement.hpp"
#include "platform/core/Paths.hpp"

namespace backend {

namespace {

using Stmt = SqlStatement;

// Binds ?1..?3 of "path = ?1 OR (path >= ?2 AND path < ?3)" to the node at `at` and every path below
// it ('0' is the character after '/').
void bindSubtree(Stmt& q, const std::string& at) {
    q.bind(1, at);
    q.bind(2, at + "/");
    q.bind(3, at + "0");
}

Path splitStored(const std::string& text) {
    Path p;
    if (text.empty()) return p;
    size_t start = 0;
    while (true) {
        size_t slash = text.find('/', start);
        p.push_back(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return p;
}

bool isPrefix(const Path& prefix, const Path& path) {
    if (prefix.size() > path.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), path.begin());
}

void flatten(const nlohmann::json& value, const std::string& at, std::vector<std::pair<std::string, std::string>>& rows) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            flatten(it.value(), at.empty() ? it.key() : at + "/" + it.key(), rows);
    } else if (!value.is_null()) {
        rows.emplace_back(at, value.dump());
    }
}

// Inserts a leaf into a tree, replacing any leaf met on the way by an object.
void insertLeaf(nlohmann::json& root, const Path& path, nlohmann::json value) {
    nlohmann::json* node = &root;
    for (const auto& seg : path) {
        if (!node->is_object()) *node = nlohmann::json::object();
        node = &(*node)[seg];
    }
    *node = std::move(value);
}

std::string seedVersionDefault() { return core::Paths::version(); }

}  // namespace

std::filesystem::path defaultSeedFile() {
    std::filesystem::path inSource = core::Paths::sourceTree() / "assets" / "seed.json";
    std::filesystem::path inResources = core::Paths::resources() / "seed.json";
    std::error_code ec;
    if (std::filesystem::exists(inResources, ec)) return inResources;
    return inSource;
}

StoreError Store::sqlError(const char* what) const {
    int code = m_db ? sqlite3_errcode(m_db) : SQLITE_ERROR;
    std::string detail = m_db ? sqlite3_errmsg(m_db) : "no database";
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return {ErrorKind::Storage, fmt::format("{}: the store {} is locked by another process", what, m_file.string())};
        case SQLITE_FULL: return {ErrorKind::Storage, fmt::format("{}: the disk is full", what)};
        case SQLITE_READONLY: return {ErrorKind::Storage, fmt::format("{}: the store {} is read-only", what, m_file.string())};
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT: return {ErrorKind::Storage, fmt::format("{}: {} is not a valid store ({})", what, m_file.string(), detail)};
        case SQLITE_IOERR: return {ErrorKind::Storage, fmt::format("{}: input/output error on {} ({})", what, m_file.string(), detail)};
        default: return {ErrorKind::Storage, fmt::format("{}: {}", what, detail)};
    }
}

StoreResult Store::exec(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return sqlError("store");
    return std::nullopt;
}

std::unique_ptr<Store> Store::open(const std::filesystem::path& file, const StoreOptions& options, std::string& error) {
    std::unique_ptr<Store> s(new Store());
    s->m_file = file;
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        error = fmt::format("cannot open the store {}: it is a folder", file.string());
        return nullptr;
    }
    if (sqlite3_open_v2(file.string().c_str(), &s->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        error = fmt::format("cannot open the store {}: {}", file.string(), s->m_db ? sqlite3_errmsg(s->m_db) : "out of memory");
        return nullptr;
    }
    sqlite3_extended_result_codes(s->m_db, 0);
    sqlite3_busy_timeout(s->m_db, options.busyTimeoutMs);

    // Refuse files that are not SQLite, and SQLite files that belong to something else, before
    // anything is written to them.
    {
        Stmt q(s->m_db, "SELECT name FROM sqlite_master WHERE type='table'");
        if (!q.ok()) {
            error = fmt::format("cannot open the store {}: {}", file.string(), s->sqlError("open").message);
            return nullptr;
        }
        bool any = false, ours = false;
        int rc;
        while ((rc = q.step()) == SQLITE_ROW) {
            any = true;
            if (q.text(0) == "klov_meta") ours = true;
        }
        if (rc != SQLITE_DONE) {
            error = s->sqlError("cannot open the store").message;
            return nullptr;
        }
        if (any && !ours) {
            error = fmt::format("cannot open the store {}: it is an SQLite database of something else", file.string());
            return nullptr;
        }
    }
    if (auto e = s->exec("PRAGMA journal_mode=WAL")) { error = e->message; return nullptr; }
    if (auto e = s->exec("PRAGMA synchronous=FULL")) { error = e->message; return nullptr; }
    if (options.maxPages > 0) {
        std::string cap = fmt::format("PRAGMA max_page_count={}", options.maxPages);
        if (auto e = s->exec(cap.c_str())) { error = e->message; return nullptr; }
    }
    if (auto e = s->exec("BEGIN IMMEDIATE")) { error = e->message; return nullptr; }
    auto fail = [&](const StoreError& e) {
        sqlite3_exec(s->m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        error = e.message;
        return nullptr;
    };
    bool fresh = false;
    {
        Stmt q(s->m_db, "SELECT name FROM sqlite_master WHERE type='table' AND name='klov_meta'");
        fresh = q.ok() && q.step() != SQLITE_ROW;
    }
    if (fresh) {
        if (auto e = s->exec(
                "CREATE TABLE klov_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
                "CREATE TABLE tree(path TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
                "CREATE TABLE changes(seq INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL);"
                "INSERT INTO klov_meta VALUES('format','1'),('trimmed','0');"))
            return fail(*e);
        if (options.seed) {
            auto seedFile = options.seedFile.empty() ? defaultSeedFile() : options.seedFile;
            nlohmann::json seed = nlohmann::json::object();
            std::ifstream in(seedFile, std::ios::binary);
            if (in) {
                std::stringstream ss;
                ss << in.rdbuf();
                nlohmann::json parsed;
                if (auto e = parseJsonText(ss.str(), parsed)) spdlog::warn("store: seed file {}: {}", seedFile.string(), *e);
                else if (auto e2 = normalizeValue(parsed, seed)) spdlog::warn("store: seed file {}: {}", seedFile.string(), *e2);
            } else {
                spdlog::warn("store: no seed file at {}; seeding the remote switches only", seedFile.string());
            }
            if (!seed.is_object()) seed = nlohmann::json::object();
            seed["CurrentVersion"] = options.version.empty() ? seedVersionDefault() : options.version;
            if (!seed.contains("UnderMaintenance")) seed["UnderMaintenance"] = "0";
            if (!seed.contains("LastAvailableLevel")) seed["LastAvailableLevel"] = 10;
            if (auto e = s->writeInTxn({}, seed)) return fail(*e);
        }
    }
    if (auto e = s->exec("COMMIT")) return fail(*e);
    if (auto e = s->exec("BEGIN")) { error = e->message; return nullptr; }
    auto r = s->fullReload();
    s->exec("COMMIT");
    if (r) { error = r->message; return nullptr; }
    return s;
}

Store::~Store() {
    if (m_db) sqlite3_close_v2(m_db);
}

StoreResult Store::fullReload() {
    m_root = nullptr;
    m_cache.clear();
    {
        Stmt q(m_db, "SELECT COALESCE(MAX(seq),0) FROM changes");
        if (!q.ok() || q.step() != SQLITE_ROW) return sqlError("reading the store");
        m_lastSeq = q.integer(0);
    }
    Stmt q(m_db, "SELECT path, value FROM tree");
    if (!q.ok()) return sqlError("reading the store");
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        nlohmann::json v = nlohmann::json::parse(q.text(1), nullptr, false);
        if (v.is_discarded()) continue;
        insertLeaf(m_root, splitStored(q.text(0)), std::move(v));
    }
    if (rc != SQLITE_DONE) return sqlError("reading the store");
    Stmt dv(m_db, "PRAGMA data_version");
    if (dv.ok() && dv.step() == SQLITE_ROW) m_dataVersion = dv.integer(0);
    return std::nullopt;
}

StoreResult Store::syncForeign() {
    long long version = -1;
    {
        Stmt dv(m_db, "PRAGMA data_version");
        if (!dv.ok() || dv.step() != SQLITE_ROW) return sqlError("reading the store");
        version = dv.integer(0);
    }
    if (version == m_dataVersion) return std::nullopt;
    m_dataVersion = version;
    long long trimmed = 0;
    {
        Stmt t(m_db, "SELECT value FROM klov_meta WHERE key='trimmed'");
        if (t.ok() && t.step() == SQLITE_ROW) trimmed = std::stoll(t.text(0));
    }
    if (m_lastSeq < trimmed) return fullReload();
    std::vector<std::pair<long long, std::string>> changes;
    {
        Stmt q(m_db, "SELECT seq, path FROM changes WHERE seq > ? ORDER BY seq");
        q.bind(1, m_lastSeq);
        int rc;
        while ((rc = q.step()) == SQLITE_ROW) changes.emplace_back(q.integer(0), q.text(1));
        if (rc != SQLITE_DONE) return sqlError("reading the store");
    }
    for (const auto& [seq, path] : changes) {
        if (path.empty()) return fullReload();
        if (auto e = refreshPath(path)) return e;
        m_lastSeq = seq;
    }
    return std::nullopt;
}

StoreResult Store::refreshPath(const std::string& pathText) {
    Path path = splitStored(pathText);
    // A leaf at an ancestor now stands for the whole subtree.
    {
        Stmt q(m_db, "SELECT value FROM tree WHERE path = ?");
        std::string at;
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            at += (i ? "/" : "") + path[i];
            q.reset();
            q.bind(1, at);
            if (q.step() == SQLITE_ROW) {
                auto v = nlohmann::json::parse(q.text(0), nullptr, false);
                memSet(Path(path.begin(), path.begin() + i + 1), v.is_discarded() ? nlohmann::json() : v);
                return std::nullopt;
            }
        }
    }
    memErase(path, true);
    nlohmann::json sub;
    Stmt q(m_db, "SELECT path, value FROM tree WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
    bindSubtree(q, pathText);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        auto v = nlohmann::json::parse(q.text(1), nullptr, false);
        if (v.is_discarded()) continue;
        Path full = splitStored(q.text(0));
        insertLeaf(sub, Path(full.begin() + path.size(), full.end()), std::move(v));
    }
    if (rc != SQLITE_DONE) return sqlError("reading the store");
    if (!sub.is_null()) memSet(path, sub);
    return std::nullopt;
}

StoreResult Store::writeInTxn(const Path& path, const nlohmann::json& value) {
    const std::string at = joinPath(path);
    if (path.empty()) {
        if (auto e = exec("DELETE FROM tree")) return e;
    } else {
        Stmt del(m_db, "DELETE FROM tree WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
        bindSubtree(del, at);
        if (del.step() != SQLITE_DONE) return sqlError("writing the store");
        if (!value.is_null()) {
            // A leaf above the written path turns into a node.
            Stmt anc(m_db, "DELETE FROM tree WHERE path = ?");
            std::string a;
            for (size_t i = 0; i + 1 < path.size(); ++i) {
                a += (i ? "/" : "") + path[i];
                anc.reset();
                anc.bind(1, a);
                if (anc.step() != SQLITE_DONE) return sqlError("writing the store");
            }
        }
    }
    std::vector<std::pair<std::string, std::string>> rows;
    flatten(value, at, rows);
    Stmt ins(m_db, "INSERT INTO tree(path, value) VALUES(?, ?)");
    for (const auto& [p, v] : rows) {
        ins.reset();
        ins.bind(1, p);
        ins.bind(2, v);
        if (ins.step() != SQLITE_DONE) return sqlError("writing the store");
    }
    Stmt log(m_db, "INSERT INTO changes(path) VALUES(?)");
    log.bind(1, at);
    if (log.step() != SQLITE_DONE) return sqlError("writing the store");
    return std::nullopt;
}

StoreResult Store::set(const Path& path, const nlohmann::json& value) {
    return update(path, {{Path{}, value}});
}

StoreResult Store::update(const Path& base, const std::vector<std::pair<Path, nlohmann::json>>& writes) {
    if (auto e = exec("BEGIN IMMEDIATE")) return e;
    auto rollback = [&](StoreError e) -> StoreResult {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return e;
    };
    if (auto e = syncForeign()) return rollback(*e);
    std::vector<Path> full;
    for (const auto& [rel, value] : writes) {
        Path p = base;
        p.insert(p.end(), rel.begin(), rel.end());
        if (auto e = writeInTxn(p, value)) return rollback(*e);
        full.push_back(std::move(p));
    }
    if (++m_writes % 256 == 0) {
        // Keep the change log short; clients further behind reload everything.
        Stmt t(m_db, "UPDATE klov_meta SET value = CAST((SELECT COALESCE(MAX(seq),0) - 20000 FROM changes) AS TEXT) WHERE key='trimmed' AND CAST(value AS INTEGER) < (SELECT COALESCE(MAX(seq),0) - 20000 FROM changes)");
        if (t.step() != SQLITE_DONE) return rollback(sqlError("writing the store"));
        if (auto e = exec("DELETE FROM changes WHERE seq <= (SELECT CAST(value AS INTEGER) FROM klov_meta WHERE key='trimmed')")) return rollback(*e);
    }
    long long seq = sqlite3_last_insert_rowid(m_db);
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        auto e = sqlError("committing to the store");
        return rollback(e);
    }
    m_lastSeq = seq;
    for (size_t i = 0; i < writes.size(); ++i) memSet(full[i], writes[i].second);
    return std::nullopt;
}

StoreResult Store::get(const Path& path, nlohmann::json& out) {
    if (auto e = exec("BEGIN")) return e;
    auto r = syncForeign();
    exec("COMMIT");
    if (r) return r;
    const nlohmann::json* node = find(path);
    out = node ? *node : nlohmann::json();
    return std::nullopt;
}

const nlohmann::json* Store::find(const Path& path) const {
    const nlohmann::json* node = &m_root;
    for (const auto& seg : path) {
        if (!node->is_object()) return nullptr;
        auto it = node->find(seg);
        if (it == node->end()) return nullptr;
        node = &*it;
    }
    return node->is_null() ? nullptr : node;
}

bool Store::EntryLess::operator()(const Entry& a, const Entry& b) const {
    int v = compareValues(a.first, b.first);
    if (v != 0) return v < 0;
    return compareKeys(a.second, b.second) < 0;
}
bool Store::EntryLess::operator()(const Entry& a, const ValueKey& b) const { return compareValues(a.first, *b.value) < 0; }
bool Store::EntryLess::operator()(const ValueKey& a, const Entry& b) const { return compareValues(*a.value, b.first) < 0; }

nlohmann::json Store::sortValueOf(const Cached& c, const nlohmann::json& child) {
    if (c.order == QuerySpec::Order::Child) {
        const nlohmann::json* v = &child;
        for (const auto& seg : c.childPath) {
            if (!v->is_object()) return nullptr;
            auto f = v->find(seg);
            if (f == v->end()) return nullptr;
            v = &*f;
        }
        return v->is_object() ? nlohmann::json::object() : *v;
    }
    if (c.order == QuerySpec::Order::Value) return child.is_object() ? nlohmann::json::object() : child;
    return nullptr;
}

// A change at or above a cached node drops its list; a change inside one child re-sorts that child only.
void Store::invalidate(const Path& path) {
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        Cached& c = it->second;
        if (isPrefix(path, c.path)) {
            it = m_cache.erase(it);
            continue;
        }
        if (!isPrefix(c.path, path)) {
            ++it;
            continue;
        }
        const std::string& key = path[c.path.size()];
        auto old = c.byKey.find(key);
        if (old != c.byKey.end()) {
            c.entries.erase(Entry(old->second, key));
            c.byKey.erase(old);
        }
        if (const nlohmann::json* node = find(c.path); node && node->is_object()) {
            auto f = node->find(key);
            if (f != node->end()) {
                Entry entry(sortValueOf(c, *f), key);
                c.byKey.emplace(key, entry.first);
                c.entries.insert(std::move(entry));
            }
        }
        ++it;
    }
}

void Store::memSet(const Path& path, const nlohmann::json& value) {
    if (value.is_null()) {
        memErase(path, false);
        return;
    }
    insertLeaf(m_root, path, value);
    invalidate(path);
}

void Store::memErase(const Path& path, bool dropStaleLeaf) {
    if (path.empty()) {
        m_root = nullptr;
        m_cache.clear();
        return;
    }
    // Walk down; remember the chain to prune emptied parents.
    std::vector<nlohmann::json*> chain{&m_root};
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        nlohmann::json* node = chain.back();
        if (!node->is_object()) return;
        auto it = node->find(path[i]);
        if (it == node->end()) return;
        if (!it->is_object()) {
            if (!dropStaleLeaf) return;  // deleting under a leaf changes nothing
            // A stale leaf above the path: the store has none there any more.
            node->erase(path[i]);
            m_cache.clear();
            chain.resize(i + 1);
            goto prune;
        }
        chain.push_back(&*it);
    }
    if (chain.back()->is_object()) chain.back()->erase(path.back());
prune:
    for (size_t i = chain.size(); i-- > 1;) {
        if (chain[i]->is_object() && chain[i]->empty()) chain[i - 1]->erase(path[i - 1]);
        else break;
    }
    if (m_root.is_object() && m_root.empty()) m_root = nullptr;
    invalidate(path);
}

StoreResult Store::query(const Path& path, const QuerySpec& shape, ChildList& out) {
    out.clear();
    if (auto e = exec("BEGIN")) return e;
    auto r = syncForeign();
    exec("COMMIT");
    if (r) return r;
    const nlohmann::json* node = find(path);
    if (!node || !node->is_object()) return std::nullopt;

    using Order = QuerySpec::Order;
    if (shape.order == Order::Key && shape.equalTo) {
        std::string key;
        if (shape.equalTo->is_string()) key = shape.equalTo->get<std::string>();
        else if (shape.equalTo->is_number_integer()) key = shape.equalTo->dump();
        else return std::nullopt;
        auto it = node->find(key);
        if (it != node->end()) out.emplace_back(key, *it);
        return std::nullopt;
    }
    if (shape.equalTo && (shape.equalTo->is_object() || shape.equalTo->is_array())) return std::nullopt;

    std::string cacheKey = fmt::format("{}\x1f{}\x1f{}", joinPath(path), static_cast<int>(shape.order), joinPath(shape.childPath));
    auto found = m_cache.find(cacheKey);
    if (found == m_cache.end()) {
        Cached c;
        c.path = path;
        c.order = shape.order;
        c.childPath = shape.childPath;
        for (auto it = node->begin(); it != node->end(); ++it) {
            auto sortValue = sortValueOf(c, it.value());
            c.byKey.emplace_hint(c.byKey.end(), it.key(), sortValue);
            c.entries.emplace(std::move(sortValue), it.key());
        }
        if (m_cache.size() >= 32) m_cache.clear();
        found = m_cache.emplace(cacheKey, std::move(c)).first;
    }
    const auto& entries = found->second.entries;
    auto lo = entries.begin(), hi = entries.end();
    if (shape.equalTo) {
        ValueKey target{&*shape.equalTo};
        lo = entries.lower_bound(target);
        hi = entries.upper_bound(target);
    }
    if (shape.limitToLast) {
        auto from = hi;
        for (size_t n = 0; n < *shape.limitToLast && from != lo; ++n) --from;
        lo = from;
    }
    size_t taken = 0;
    for (auto it = lo; it != hi; ++it) {
        if (shape.limitToFirst && taken == *shape.limitToFirst) break;
        out.emplace_back(it->second, node->at(it->second));
        ++taken;
    }
    return std::nullopt;
}

}  // namespace backend
