#include "server/PgTree.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <map>

#include "platform/backend/Tree.hpp"

namespace server {

namespace {

using backend::Path;
using backend::QuerySpec;
using json = nlohmann::json;

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS klov_nodes (
  path text COLLATE "C" PRIMARY KEY,
  parent text COLLATE "C",
  key text COLLATE "C" NOT NULL,
  kclass smallint NOT NULL,
  kint integer,
  leaf boolean NOT NULL,
  value text,
  vrank smallint NOT NULL,
  vnum numeric,
  vtext text COLLATE "C",
  vals jsonb,
  sorts jsonb);
CREATE INDEX IF NOT EXISTS klov_nodes_by_key ON klov_nodes (parent, kclass, kint, key);
CREATE INDEX IF NOT EXISTS klov_nodes_by_value ON klov_nodes (parent, vrank, vnum, vtext, kclass, kint, key);
)";

constexpr const char* kColumns = "path, parent, key, kclass, kint, leaf, value, vrank, vnum, vtext, vals, sorts";

// The sort key of a value, as the tree's order rules rank it: [rank, number, text].
json sortKey(const json& v) {
    int r = backend::valueRank(v);
    return json::array({r, r == 3 ? v : json(), r == 4 ? v : json()});
}

// What an inner row keeps of a child: a leaf's JSON text, {} for an inner child.
json entryOf(const json& v) { return v.is_object() ? json::object() : json(v.dump()); }

std::string parentText(const Path& p) { return backend::joinPath(Path(p.begin(), p.end() - 1)); }

void addRows(Path& at, const json& v, json& rows) {
    json row = json::object();
    row["path"] = backend::joinPath(at);
    row["parent"] = at.empty() ? json() : json(parentText(at));
    row["key"] = at.empty() ? std::string() : at.back();
    auto ik = at.empty() ? std::nullopt : backend::integerKey(at.back());
    row["kclass"] = ik ? 0 : 1;
    row["kint"] = ik ? json(*ik) : json();
    if (v.is_object()) {
        row["leaf"] = false;
        row["vrank"] = 5;
        json vals = json::object(), sorts = json::object();
        for (auto it = v.begin(); it != v.end(); ++it) {
            vals[it.key()] = entryOf(it.value());
            sorts[it.key()] = sortKey(it.value());
            at.push_back(it.key());
            addRows(at, it.value(), rows);
            at.pop_back();
        }
        row["vals"] = std::move(vals);
        row["sorts"] = std::move(sorts);
    } else {
        int r = backend::valueRank(v);
        row["leaf"] = true;
        row["value"] = v.dump();
        row["vrank"] = r;
        row["vnum"] = r == 3 ? v : json();
        row["vtext"] = r == 4 ? v : json();
    }
    rows.push_back(std::move(row));
}



// The three sort columns of "the child at childPath of each row n" (an empty path: the row's own value).
struct SortColumns {
    std::string join, rank, number, text;
};

SortColumns childColumns(pqxx::connection_base& c, const Path& childPath, const std::string& row) {
    SortColumns s;
    std::string alias = row;
    if (childPath.size() > 1) {
        alias = "s";
        s.join = " LEFT JOIN klov_nodes s ON s.path = " + row + ".path || " +
                 c.quote("/" + backend::joinPath(Path(childPath.begin(), childPath.end() - 1)));
    }
    std::string x = "(" + (alias.empty() ? std::string() : alias + ".") + "sorts -> " + c.quote(childPath.back()) + ")";
    s.rank = "COALESCE((" + x + " ->> 0)::smallint, 0)";
    s.number = "((" + x + " ->> 1)::numeric)";
    s.text = "((" + x + " ->> 2) COLLATE \"C\")";
    return s;
}

std::string indexName(const std::string& child) {
    std::string clean;
    for (char ch : child)
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) clean += static_cast<char>(std::tolower(ch));
    if (clean.size() > 30) clean.resize(30);
    return fmt::format("klov_nodes_by_{}_{:x}", clean, static_cast<unsigned long long>(stableHash(child)) & 0xffffffULL);
}

// Deeper paths first (a parent is entered in its own parent after its children are in it).
struct DeeperFirst {
    bool operator()(const Path& a, const Path& b) const { return a.size() != b.size() ? a.size() > b.size() : a < b; }
};

json parseStored(const pqxx::field& f) {
    auto v = json::parse(f.c_str(), nullptr, false);
    return v.is_discarded() ? json() : v;
}

}  // namespace

PgTree::PgTree(PgPool& pool, std::vector<std::string> indexedChildren) : m_pool(pool), m_indexed(std::move(indexedChildren)) {}

backend::StoreResult PgTree::migrate() {
    return m_pool.run([&](pqxx::connection& c) {
        pqxx::work w(c);
        w.exec("SELECT pg_advisory_xact_lock(7157001)");
        w.exec(kSchema);
        for (const auto& child : m_indexed) {
            if (!backend::isValidKey(child)) continue;
            auto cols = childColumns(c, {child}, "");
            w.exec(fmt::format("CREATE INDEX IF NOT EXISTS {} ON klov_nodes (parent, {}, {}, {}, kclass, kint, key)",
                               indexName(child), cols.rank, cols.number, cols.text));
        }
        w.commit();
    });
}

backend::StoreResult PgTree::get(const Path& path, json& out) {
    out = nullptr;
    return m_pool.run([&](pqxx::connection& c) {
        out = nullptr;
        pqxx::read_transaction w(c);
        pqxx::result r;
        const std::string at = backend::joinPath(path);
        if (path.empty()) r = w.exec("SELECT path, value FROM klov_nodes WHERE leaf");
        else r = w.exec_params("SELECT path, value FROM klov_nodes WHERE leaf AND (path = $1 OR (path >= $2 AND path < $3))", at, at + "/", at + "0");
        for (const auto& row : r) {
            Path full = backend::splitStoredPath(row[0].c_str());
            backend::insertLeaf(out, Path(full.begin() + static_cast<long>(path.size()), full.end()), parseStored(row[1]));
        }
        w.commit();
    });
}

backend::StoreResult PgTree::query(const Path& path, const QuerySpec& shape, backend::ChildList& out) {
    out.clear();
    using Order = QuerySpec::Order;
    if (shape.order == Order::Key && shape.equalTo) {
        std::string key;
        if (shape.equalTo->is_string()) key = shape.equalTo->get<std::string>();
        else if (shape.equalTo->is_number_integer()) key = shape.equalTo->dump();
        else return std::nullopt;
        if (!backend::isValidKey(key)) return std::nullopt;
        Path child = path;
        child.push_back(key);
        json value;
        if (auto e = get(child, value)) return e;
        if (!value.is_null()) out.emplace_back(key, std::move(value));
        return std::nullopt;
    }
    if (shape.equalTo && (shape.equalTo->is_object() || shape.equalTo->is_array())) return std::nullopt;

    return m_pool.run([&](pqxx::connection& c) {
        out.clear();
        SortColumns cols;
        bool byValue = shape.order == Order::Child || shape.order == Order::Value;
        if (shape.order == Order::Child) cols = childColumns(c, shape.childPath, "n");
        else if (shape.order == Order::Value) cols = {"", "n.vrank", "n.vnum", "n.vtext"};
        std::string sql = "SELECT n.key, n.leaf, n.value, n.vals, n.path FROM klov_nodes n" + cols.join + " WHERE n.parent = $1";
        std::vector<std::string> params{backend::joinPath(path)};
        if (shape.equalTo && byValue) {
            json k = sortKey(*shape.equalTo);
            int rank = k[0].get<int>();
            sql += fmt::format(" AND {} = {}", cols.rank, rank);
            if (rank == 3) {
                sql += " AND " + cols.number + " = $2::numeric";
                params.push_back(shape.equalTo->dump());
            } else if (rank == 4) {
                sql += " AND " + cols.text + " = $2";
                params.push_back(shape.equalTo->get<std::string>());
            }
        }
        const bool last = shape.limitToLast.has_value();
        const char* dir = last ? " DESC" : "";
        sql += " ORDER BY ";
        if (byValue) sql += fmt::format("{}{d}, {}{d}, {}{d}, ", cols.rank, cols.number, cols.text, fmt::arg("d", dir));
        sql += fmt::format("n.kclass{d}, n.kint{d}, n.key{d}", fmt::arg("d", dir));
        if (shape.limitToFirst) sql += fmt::format(" LIMIT {}", *shape.limitToFirst);
        if (shape.limitToLast) sql += fmt::format(" LIMIT {}", *shape.limitToLast);

        pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> w(c);
        pqxx::result r = w.exec_params(sql, pqxx::prepare::make_dynamic_params(params));
        std::vector<std::string> deep;  // children with inner children: read whole
        std::map<std::string, size_t> deepIndex;
        out.reserve(r.size());
        for (const auto& row : r) {
            std::string key = row[0].c_str();
            if (row[1].as<bool>()) {
                out.emplace_back(std::move(key), parseStored(row[2]));
                continue;
            }
            json vals = parseStored(row[3]);
            json value = json::object();
            bool flat = vals.is_object();
            if (flat)
                for (auto it = vals.begin(); it != vals.end(); ++it) {
                    if (!it->is_string()) { flat = false; break; }
                    auto v = json::parse(it->get_ref<const std::string&>(), nullptr, false);
                    value[it.key()] = v.is_discarded() ? json() : std::move(v);
                }
            if (!flat) {
                deepIndex[row[4].c_str()] = out.size();
                deep.push_back(row[4].c_str());
                value = nullptr;
            }
            out.emplace_back(std::move(key), std::move(value));
        }
        if (!deep.empty()) {
            auto sub = w.exec_params(
                "SELECT c.p, n.path, n.value FROM unnest($1::text[]) AS c(p) JOIN klov_nodes n ON n.path >= c.p || '/' AND n.path < c.p || '0' WHERE n.leaf",
                textArray(deep));
            for (const auto& row : sub) {
                std::string base = row[0].c_str();
                Path full = backend::splitStoredPath(row[1].c_str());
                size_t depth = backend::splitStoredPath(base).size();
                backend::insertLeaf(out[deepIndex.at(base)].second, Path(full.begin() + static_cast<long>(depth), full.end()), parseStored(row[2]));
            }
        }
        w.commit();
        if (last) std::reverse(out.begin(), out.end());
    });
}

backend::StoreResult PgTree::update(const Path& base, const std::vector<std::pair<Path, json>>& writes) {
    if (writes.empty()) return std::nullopt;
    std::vector<Path> full;
    // Advisory locks in one global order (by hash): shared on every node above a written path,
    // exclusive on the written path itself.
    std::map<long long, bool> locks;
    for (const auto& [rel, value] : writes) {
        Path p = base;
        p.insert(p.end(), rel.begin(), rel.end());
        for (size_t i = 0; i < p.size(); ++i) locks.emplace(stableHash(backend::joinPath(Path(p.begin(), p.begin() + static_cast<long>(i)))), false);
        locks[stableHash(backend::joinPath(p))] = true;
        full.push_back(std::move(p));
    }
    std::string lockSql;
    for (const auto& [k, exclusive] : locks)
        lockSql += fmt::format("SELECT pg_advisory_xact_lock{}({});", exclusive ? "" : "_shared", k);

    return m_pool.run([&](pqxx::connection& c) {
        pqxx::work w(c);
        w.exec(lockSql);
        auto isNode = [&](const std::string& at) {
            auto r = w.exec_params("SELECT NOT leaf FROM klov_nodes WHERE path = $1", at);
            return !r.empty() && r[0][0].as<bool>();
        };
        // Which written paths were nodes before the writes (a board's record rewritten stays one, and
        // the board, which may list a great many records, is then left as it is).
        std::vector<bool> wasNode(writes.size(), false);
        for (size_t i = 0; i < writes.size(); ++i) wasNode[i] = !full[i].empty() && writes[i].second.is_object() && isNode(backend::joinPath(full[i]));
        // What each parent is to list anew: (entries, sort keys) by key.
        std::map<Path, std::pair<json, json>, DeeperFirst> pending;
        auto enter = [&](const Path& parent, const std::string& key, const json& value) {
            auto& [vals, sorts] = pending[parent];
            if (vals.is_null()) vals = json::object(), sorts = json::object();
            vals[key] = entryOf(value);
            sorts[key] = sortKey(value);
        };
        for (size_t i = 0; i < writes.size(); ++i) {
            const Path& p = full[i];
            const json& value = writes[i].second;
            const std::string at = backend::joinPath(p);
            if (p.empty()) w.exec("DELETE FROM klov_nodes");
            else w.exec_params("DELETE FROM klov_nodes WHERE path = $1 OR (path >= $2 AND path < $3)", at, at + "/", at + "0");
            if (value.is_null()) {
                // Take the key out of its parent; a parent left empty goes too, and so on up.
                Path cur = p;
                while (!cur.empty()) {
                    Path par(cur.begin(), cur.end() - 1);
                    auto r = w.exec_params(
                        "UPDATE klov_nodes SET vals = vals - $2::text, sorts = sorts - $2::text WHERE path = $1 AND NOT leaf AND vals ? $2::text "
                        "RETURNING vals = '{}'::jsonb",
                        backend::joinPath(par), cur.back());
                    if (r.empty() || !r[0][0].as<bool>()) break;
                    w.exec_params("DELETE FROM klov_nodes WHERE path = $1", backend::joinPath(par));
                    cur = std::move(par);
                }
                continue;
            }
            json rows = json::array();
            Path at2 = p;
            addRows(at2, value, rows);
            w.exec_params(fmt::format("INSERT INTO klov_nodes ({0}) SELECT {0} FROM jsonb_to_recordset($1::jsonb) AS r(path text, parent text, "
                                      "key text, kclass smallint, kint integer, leaf boolean, value text, vrank smallint, vnum numeric, "
                                      "vtext text, vals jsonb, sorts jsonb)",
                                      kColumns),
                          rows.dump());
            // A node that was a node before is listed as one by its parent already.
            if (!p.empty() && !(wasNode[i] && value.is_object())) enter(Path(p.begin(), p.end() - 1), p.back(), value);
        }
        // The parents, deepest first, each rewritten once for all its new entries: created (or turned
        // from a leaf into a node) where needed, and then entered in their own parent in turn.
        while (!pending.empty()) {
            const Path par = pending.begin()->first;
            const auto [vals, sorts] = std::move(pending.begin()->second);
            pending.erase(pending.begin());
            const std::string parText = backend::joinPath(par);
            const bool parWasNode = isNode(parText);
            auto ik = par.empty() ? std::nullopt : backend::integerKey(par.back());
            w.exec_params(
                "INSERT INTO klov_nodes AS n (path, parent, key, kclass, kint, leaf, value, vrank, vnum, vtext, vals, sorts) "
                "VALUES ($1, CASE WHEN $8 THEN NULL ELSE $2 END, $3, $4::smallint, NULLIF($5, '')::integer, false, NULL, 5, NULL, NULL, "
                "$6::jsonb, $7::jsonb) "
                "ON CONFLICT (path) DO UPDATE SET leaf = false, value = NULL, vrank = 5, vnum = NULL, vtext = NULL, "
                "vals = CASE WHEN n.leaf THEN EXCLUDED.vals ELSE n.vals || EXCLUDED.vals END, "
                "sorts = CASE WHEN n.leaf THEN EXCLUDED.sorts ELSE n.sorts || EXCLUDED.sorts END",
                parText, par.empty() ? std::string() : parentText(par), par.empty() ? std::string() : par.back(), ik ? 0 : 1,
                ik ? std::to_string(*ik) : std::string(), vals.dump(), sorts.dump(), par.empty());
            if (!par.empty() && !parWasNode) enter(Path(par.begin(), par.end() - 1), par.back(), json::object());
        }
        w.commit();
    });
}

}  // namespace server
