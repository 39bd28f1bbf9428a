#include "server/PgTree.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <deque>
#include <string_view>
#include <functional>
#include <map>
#include <set>

#include "platform/backend/Tree.hpp"

namespace server {

namespace {

using backend::Path;
using backend::QuerySpec;
using json = nlohmann::json;

// PostgreSQL's index entries hold at most about 2,700 bytes, and a path (up to 64 keys of 768 bytes),
// a text value's order bytes or a parent's path may be longer: the indexes hold a bounded first part
// of each (a path's first 512 characters, a parent's 256, an order's 512 bytes) and every statement
// compares the whole column after the part. Uniqueness is the path's first part with a hash of the
// whole path.
constexpr const char* kTreeSchema = R"(
CREATE TABLE IF NOT EXISTS klov_tree (
  path text COLLATE "C" NOT NULL,
  parent text COLLATE "C",
  key text COLLATE "C" NOT NULL,
  korder bytea NOT NULL,
  leaf boolean NOT NULL,
  value text,
  vorder bytea NOT NULL,
  leaves text,
  csort jsonb,
  deep boolean NOT NULL DEFAULT false,
  longorder boolean NOT NULL DEFAULT false);
ALTER TABLE klov_tree DROP CONSTRAINT IF EXISTS klov_tree_pkey;
DROP INDEX IF EXISTS klov_tree_by_key, klov_tree_by_value, klov_tree_inner;
CREATE UNIQUE INDEX IF NOT EXISTS klov_tree_path ON klov_tree (left(path, 512), md5(path));
CREATE INDEX IF NOT EXISTS klov_tree_children ON klov_tree (left(parent, 256), korder);
CREATE INDEX IF NOT EXISTS klov_tree_values ON klov_tree (left(parent, 256), substr(vorder, 1, 512), korder);
CREATE INDEX IF NOT EXISTS klov_tree_inner_rows ON klov_tree (key, left(parent, 256)) WHERE NOT leaf;
CREATE TABLE IF NOT EXISTS klov_tree_meta (key text PRIMARY KEY, value text NOT NULL);
)";
// The first bytes of an order the indexes hold: orders that agree in them are told apart after.
constexpr int kOrderPrefix = 512;
// leaves: an inner row's leaf children as one JSON object in key order; csort: their order bytes
// (hex) by key; deep: the row has (or once had) inner children, so its value is read from the rows
// below it.

// The order bytes of a missing child (those of null) and of an object.
constexpr const char* kNullOrder = "'\\x00'::bytea";
// kCreate and kToNode spell out the same byte for vorder, so the three have to change together.
constexpr const char* kObjectOrder = "'\\x05'::bytea";

// Two digits a byte, high half first: the byte 5 becomes 05. The rows travel as JSON, which can't
// hold raw bytes, and the SQL turns the digits back with decode.
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The path must not be empty, as its last key is dropped: a, b, c gives a/b. Callers handle the
// root apart.
std::string parentText(const Path& p) { return backend::joinPath(Path(p.begin(), p.end() - 1)); }

std::string jsonKey(const std::string& key) { return json(key).dump(); }

// What an inner row keeps of its leaf children: their JSON object in key order, their order bytes.
struct Leaves {
    std::string text;
    json sorts = json::object();
    bool longOrder = false;  // some child's order bytes are longer than the indexes hold of them
};

Leaves leavesOf(std::vector<std::pair<std::string, std::string>> children /* key, JSON text */,
                const std::function<std::string(const std::string&)>& orderOf) {
    std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return backend::keyLess(a.first, b.first); });
    Leaves l;
    l.text = "{";
    for (size_t i = 0; i < children.size(); ++i) {
        if (i) l.text += ',';
        l.text += jsonKey(children[i].first);
        l.text += ':';
        l.text += children[i].second;
        std::string order = orderOf(children[i].second);
        if (order.size() >= static_cast<size_t>(kOrderPrefix)) l.longOrder = true;
        l.sorts[children[i].first] = hex(order);
    }
    l.text += '}';
    return l;
}

// Text that doesn't parse counts as null instead of throwing, so one such row doesn't stop a read.
json parseStored(const char* text) {
    auto v = json::parse(text, nullptr, false);
    return v.is_discarded() ? json() : v;
}

std::string orderOfText(const std::string& text) { return backend::valueOrderBytes(parseStored(text.c_str())); }

// The rows of a value written at a path (the path's own row and every row below it).
void addRows(Path& at, const json& v, json& rows) {
    json row = json::object();
    row["path"] = backend::joinPath(at);
    row["parent"] = at.empty() ? json() : json(parentText(at));
    row["key"] = at.empty() ? std::string() : at.back();
    row["korder"] = hex(backend::keyOrderBytes(at.empty() ? std::string() : at.back()));
    row["vorder"] = hex(backend::valueOrderBytes(v));
    if (v.is_object()) {
        std::vector<std::pair<std::string, std::string>> leaves;
        bool deep = false;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (it.value().is_object()) deep = true;
            else leaves.emplace_back(it.key(), it.value().dump());
            at.push_back(it.key());
            addRows(at, it.value(), rows);
            at.pop_back();
        }
        Leaves l = leavesOf(std::move(leaves), [&](const std::string& t) { return orderOfText(t); });
        row["leaf"] = false;
        row["leaves"] = std::move(l.text);
        row["csort"] = std::move(l.sorts);
        row["deep"] = deep;
        row["longorder"] = l.longOrder;
    } else {
        row["leaf"] = true;
        row["value"] = v.dump();
        row["deep"] = false;
        row["longorder"] = backend::valueOrderBytes(v).size() >= static_cast<size_t>(kOrderPrefix);
    }
    rows.push_back(std::move(row));
}

// The statements every connection prepares (once, on first use).
struct Statement {
    const char* name;
    const char* sql;
};
constexpr Statement kNode{"klov_node", "SELECT leaf, value, leaves, deep FROM klov_tree WHERE left(path, 512) = left($1, 512) AND path = $1"};
// The leaves below a node a page at a time, in path order from just after $1 (each page a bounded
// piece of memory).
constexpr Statement kLeavesBelow{"klov_leaves_below",
                                 "SELECT path, value FROM klov_tree WHERE leaf AND left(path, 512) >= left($1, 512) AND left(path, 512) <= left($2, 512) AND path > $1 AND path < $2 "
                                 "ORDER BY left(path, 512), path LIMIT 2000"};
constexpr Statement kAllLeaves{"klov_all_leaves", "SELECT path, value FROM klov_tree WHERE leaf AND left(path, 512) >= left($1, 512) AND path > $1 "
                                                   "ORDER BY left(path, 512), path LIMIT 2000"};
constexpr Statement kDelete{"klov_delete",
                            "DELETE FROM klov_tree WHERE left(path, 512) >= left($1, 512) AND left(path, 512) <= left($3, 512) AND path >= $1 AND path < $3 "
                            "AND (path = $1 OR path > $2) RETURNING path = $1, leaf"};
constexpr Statement kInsert{
    "klov_insert",
    "INSERT INTO klov_tree (path, parent, key, korder, leaf, value, vorder, leaves, csort, deep, longorder) "
    "SELECT path, parent, key, decode(korder, 'hex'), leaf, value, decode(vorder, 'hex'), leaves, csort, deep, longorder "
    "FROM jsonb_to_recordset($1::jsonb) AS r(path text, parent text, key text, korder text, leaf boolean, value text, vorder text, "
    "leaves text, csort jsonb, deep boolean, longorder boolean)"};
constexpr Statement kKind{"klov_kind", "SELECT leaf, deep FROM klov_tree WHERE left(path, 512) = left($1, 512) AND path = $1"};
constexpr Statement kCreate{"klov_create",
                            "INSERT INTO klov_tree (path, parent, key, korder, leaf, vorder, leaves, csort, deep) "
                            "VALUES ($1, $2, $3, decode($4, 'hex'), false, '\\x05'::bytea, '{}', '{}'::jsonb, $5) ON CONFLICT DO NOTHING "
                            "RETURNING 1"};
constexpr Statement kToNode{"klov_to_node",
                            "UPDATE klov_tree SET leaf = false, value = NULL, vorder = '\\x05'::bytea, leaves = '{}', csort = '{}'::jsonb, longorder = false, "
                            "deep = $2 WHERE left(path, 512) = left($1, 512) AND path = $1 AND leaf RETURNING 1"};
constexpr Statement kMarkDeep{"klov_mark_deep", "UPDATE klov_tree SET deep = true WHERE left(path, 512) = left($1, 512) AND path = $1 AND NOT deep"};
constexpr Statement kHasChildren{"klov_has_children", "SELECT EXISTS (SELECT 1 FROM klov_tree WHERE left(parent, 256) = left($1, 256) AND parent = $1)"};
constexpr Statement kDeleteRow{"klov_delete_row", "DELETE FROM klov_tree WHERE left(path, 512) = left($1, 512) AND path = $1 RETURNING 1"};
constexpr Statement kLockNode{"klov_lock_node", "SELECT 1 FROM klov_tree WHERE left(path, 512) = left($1, 512) AND path = $1 AND NOT leaf FOR UPDATE"};
constexpr Statement kLeafChildren{"klov_leaf_children", "SELECT key, value FROM klov_tree WHERE left(parent, 256) = left($1, 256) AND parent = $1 AND leaf"};
constexpr Statement kSetLeaves{"klov_set_leaves", "UPDATE klov_tree SET leaves = $2, csort = $3::jsonb, longorder = $4 WHERE left(path, 512) = left($1, 512) AND path = $1"};
constexpr Statement kLock{"klov_lock", "SELECT pg_advisory_xact_lock($1::bigint)"};
constexpr Statement kInnerBelow{"klov_inner_below",
                                "SELECT 1 FROM klov_tree WHERE NOT leaf AND key = $2 AND left(parent, 256) >= left($1, 256) AND left(parent, 256) <= left($3, 256) "
                                "AND parent > $1 AND parent < $3 "
                                "AND strpos(substr(parent, length($1) + 1), '/') = 0 LIMIT 1"};
constexpr Statement kInnerBelowRoot{"klov_inner_below_root",
                                    "SELECT 1 FROM klov_tree WHERE NOT leaf AND key = $1 AND parent > '' AND strpos(parent, '/') = 0 LIMIT 1"};

template <typename... Args>
pqxx::result exec(pqxx::transaction_base& w, const Statement& s, Args&&... args) {
    // Repeated before each use because the pool may hand out a new connection that has nothing
    // prepared yet.
    w.conn().prepare(s.name, s.sql);
    return w.exec_prepared(s.name, std::forward<Args>(args)...);
}

// A statement made for one query shape, prepared under a name of its text.
pqxx::result execShaped(pqxx::transaction_base& w, const std::string& sql, const std::vector<std::string>& params) {
    // The name comes from the hash of the text, so equal shapes share one statement. The path, the
    // compared value and the limit go in as parameters, which keeps the number of different texts
    // small.
    const std::string name = fmt::format("klov_q{:016x}", static_cast<unsigned long long>(stableHash(sql)));
    w.conn().prepare(name, sql);
    return w.exec_prepared(name, pqxx::prepare::make_dynamic_params(params));
}

// The sort expression of "the child C of each row n", as the index over C is made.
std::string childOrder(pqxx::connection_base& c, const std::string& row, const std::string& child) {
    // migrate builds the index with an empty row prefix and query sorts with the prefix n.
    // PostgreSQL uses such an index just where the expression is the same, so both must come from
    // here.
    return fmt::format("COALESCE(decode({}csort ->> {}, 'hex'), {})", row, c.quote(child), kNullOrder);
}

std::string indexName(const std::string& child) {
    std::string clean;
    for (char ch : child)
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) clean += static_cast<char>(std::tolower(ch));
    if (clean.size() > 30) clean.resize(30);
    return fmt::format("klov_tree_child_{}_{:x}", clean, static_cast<unsigned long long>(stableHash(child)) & 0xffffffULL);
}

// Deeper paths first (a parent is looked after once all its children are).
struct DeeperFirst {
    bool operator()(const Path& a, const Path& b) const { return a.size() != b.size() ? a.size() > b.size() : a < b; }
};

// An answer too large to make, or no room left to make it in.
struct AnswerRefused {
    backend::StoreError error;
};

// Runs a read; an answer refused on the way ends it with the refusal as its error.
backend::StoreResult bounded(PgPool& pool, const std::function<void(pqxx::connection&)>& read) {
    std::optional<backend::StoreError> refused;
    auto e = pool.run([&](pqxx::connection& c) {
        refused.reset();
        try {
            read(c);
        } catch (const AnswerRefused& r) {
            refused = r.error;
        }
    });
    return refused ? refused : e;
}

// The value of a node read from all the leaves below it, as ordered JSON text, made from the leaves
// directly (their texts as stored, put in key order), its memory counted against the meter.
std::string readDeep(pqxx::transaction_base& w, const Path& path, AnswerMeter& meter) {
    const std::string at = backend::joinPath(path);
    const size_t skip = path.empty() ? 0 : at.size() + 1;
    struct Leaf {
        std::string path, value;
        std::vector<std::string_view> keys;  // below the node
    };
    std::deque<Leaf> leaves;  // never moved once made: keys point into path
    std::string after = path.empty() ? std::string() : at + "/";
    for (;;) {
        pqxx::result r = path.empty() ? exec(w, kAllLeaves, after) : exec(w, kLeavesBelow, after, at + "0");
        for (const auto& row : r) {
            Leaf& l = leaves.emplace_back();
            l.path.assign(row[0].c_str(), row[0].size());
            l.value.assign(row[1].c_str(), row[1].size());
            meter.add(l.path.size() + l.value.size() + 96, l.value.size() + (l.path.size() - std::min(skip, l.path.size())) + 4);
        }
        if (r.size() < 2000) break;
        after = leaves.back().path;
    }
    if (leaves.empty()) return "null";
    std::vector<Leaf*> order;
    order.reserve(leaves.size());
    for (Leaf& l : leaves) {
        std::string_view rest(l.path);
        rest.remove_prefix(std::min(skip, rest.size()));
        for (size_t start = 0;;) {
            size_t slash = rest.find('/', start);
            l.keys.push_back(rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
        order.push_back(&l);
    }
    std::sort(order.begin(), order.end(), [](const Leaf* a, const Leaf* b) {
        const size_t n = std::min(a->keys.size(), b->keys.size());
        for (size_t i = 0; i < n; ++i) {
            if (a->keys[i] == b->keys[i]) continue;
            return backend::keyLess(std::string(a->keys[i]), std::string(b->keys[i]));
        }
        return a->keys.size() < b->keys.size();
    });
    std::string text = "{";
    std::vector<std::string_view> open;  // the objects open now, below the node
    std::vector<bool> first{true};       // per open level: nothing written in it yet
    auto item = [&](std::string_view key) {
        if (!first.back()) text += ',';
        first.back() = false;
        text += jsonKey(std::string(key));
        text += ':';
    };
    for (const Leaf* l : order) {
        const size_t parents = l->keys.size() - 1;
        size_t common = 0;
        while (common < open.size() && common < parents && open[common] == l->keys[common]) ++common;
        while (open.size() > common) {
            text += '}';
            open.pop_back();
            first.pop_back();
        }
        for (size_t i = common; i < parents; ++i) {
            item(l->keys[i]);
            text += '{';
            open.push_back(l->keys[i]);
            first.push_back(true);
        }
        item(l->keys.back());
        text += l->value;
    }
    text.append(open.size() + 1, '}');
    return text;
}

std::string readNode(pqxx::transaction_base& w, const Path& path, AnswerMeter& meter) {
    auto r = exec(w, kNode, backend::joinPath(path));
    if (r.empty()) return "null";
    if (!r[0][0].as<bool>() && r[0][3].as<bool>()) return readDeep(w, path, meter);
    const auto& text = r[0][0].as<bool>() ? r[0][1] : r[0][2];
    meter.add(text.size() + 64, text.size());
    return text.c_str();
}

// What a write leaves to do at a parent, once the rows below it are in place.
struct ParentWork {
    bool ensure = false;      // it must be an inner row (created, or turned from a leaf)
    bool innerChild = false;  // an inner child of it was written
    bool relist = false;      // its leaf children changed
    bool maybeEmpty = false;  // a child of it was deleted
};

}  // namespace

AnswerMeter::~AnswerMeter() {
    if (m_budget && m_held) m_budget->used -= m_held;
}

void AnswerMeter::hold(size_t memory) {
    if (!m_budget) return;
    const size_t want = memory > kFree ? memory - kFree : 0;
    if (want > m_held) {
        const size_t more = std::max(want - m_held, kFree);
        if (m_budget->used.fetch_add(more) + more > m_budget->totalBytes) {
            m_budget->used -= more;
            throw AnswerRefused{{backend::ErrorKind::Storage, "the server is busy with large answers: try again shortly"}};
        }
        m_held += more;
    } else if (want + kFree < m_held) {
        m_budget->used -= m_held - want;
        m_held = want;
    }
}

void AnswerMeter::add(size_t memory, size_t answer) {
    m_memory += memory;
    m_answer += answer;
    if (m_budget && m_answer > m_budget->answerBytes)
        throw AnswerRefused{{backend::ErrorKind::InvalidInput,
                             fmt::format("the answer would be larger than {} MiB: read a part of this node, or query it", m_budget->answerBytes >> 20)}};
    hold(m_memory);
}

void AnswerMeter::keep(size_t bytes) {
    m_memory = bytes;
    hold(m_memory);
}

std::map<long long, bool> writeLocks(const std::vector<Path>& full, size_t maxLocks, std::set<std::string>* exclusiveNodes) {
    // Shared on every node above a written path, exclusive on the written path itself. Past the bound,
    // each path is locked where it is cut at a depth shallow enough (exclusive there, shared above):
    // writers of anything below a cut wait for this one as they would for a write of the node at the cut.
    std::vector<std::set<std::string>> prefixes;  // by depth, the distinct nodes at it above or at a written path
    for (const Path& p : full) {
        if (prefixes.size() <= p.size()) prefixes.resize(p.size() + 1);
        for (size_t i = 0; i <= p.size(); ++i) prefixes[i].insert(backend::joinPath(Path(p.begin(), p.begin() + static_cast<long>(i))));
    }
    size_t cut = 0, count = 0;
    for (size_t d = 0; d < prefixes.size(); ++d) {
        count += prefixes[d].size();
        if (count > maxLocks && d > 0) break;
        cut = d;
    }
    std::map<long long, bool> locks;
    for (const Path& p : full) {
        const size_t at = std::min(p.size(), cut);
        for (size_t i = 0; i < at; ++i) locks.emplace(stableHash(backend::joinPath(Path(p.begin(), p.begin() + static_cast<long>(i)))), false);
        const std::string top = backend::joinPath(Path(p.begin(), p.begin() + static_cast<long>(at)));
        locks[stableHash(top)] = true;
        if (exclusiveNodes) exclusiveNodes->insert(top);
    }
    return locks;
}

PgTree::PgTree(PgPool& pool, std::vector<std::string> indexedChildren, size_t maxLocks)
    : m_pool(pool), m_indexed(std::move(indexedChildren)), m_maxLocks(std::max<size_t>(1, maxLocks)) {}

backend::StoreResult PgTree::migrate() {
    return m_pool.run([&](pqxx::connection& c) {
        pqxx::work w(c);
        w.exec("SELECT pg_advisory_xact_lock(7157001)");
        // A database of an earlier server has its indexes over whole columns: they go (its rows
        // stay as they are) and the ones above are made in their place.
        for (const auto& row : w.exec("SELECT indexname FROM pg_indexes WHERE tablename = 'klov_tree' AND indexname LIKE 'klov\\_tree\\_by\\_%'"))
            w.exec("DROP INDEX IF EXISTS " + c.quote_name(row[0].c_str()));
        // A table of an earlier server has no longorder column: it is added, and set where long
        // orders were stored already.
        const bool addLongOrder = w.exec("SELECT to_regclass('klov_tree') IS NOT NULL AND NOT EXISTS (SELECT 1 FROM information_schema.columns "
                                         "WHERE table_name = 'klov_tree' AND column_name = 'longorder')")[0][0].as<bool>();
        if (addLongOrder) {
            w.exec("ALTER TABLE klov_tree ADD COLUMN longorder boolean NOT NULL DEFAULT false");
            w.exec(fmt::format("UPDATE klov_tree SET longorder = true WHERE length(vorder) >= {0} OR EXISTS (SELECT 1 FROM jsonb_each_text(csort) e "
                               "WHERE length(e.value) >= 2 * {0})", kOrderPrefix));
        }
        w.exec(kTreeSchema);
        for (const auto& child : m_indexed) {
            if (!backend::isValidKey(child)) continue;
            w.exec(fmt::format("CREATE INDEX IF NOT EXISTS {} ON klov_tree (left(parent, 256), substr({}, 1, {}), korder)", indexName(child),
                               childOrder(c, "", child), kOrderPrefix));
        }
        // A tree kept in the earlier layout moves over once (its table is kept, renamed).
        auto old = w.exec("SELECT to_regclass('klov_nodes') IS NOT NULL AND NOT EXISTS (SELECT 1 FROM klov_tree)");
        if (old[0][0].as<bool>()) {
            json value;
            auto leaves = w.exec("SELECT path, value FROM klov_nodes WHERE leaf");
            for (const auto& row : leaves) backend::insertLeaf(value, backend::splitStoredPath(row[0].c_str()), parseStored(row[1].c_str()));
            if (!value.is_null()) {
                json rows = json::array();
                Path root;
                addRows(root, value, rows);
                exec(w, kInsert, rows.dump());
            }
            w.exec("ALTER TABLE klov_nodes RENAME TO klov_nodes_moved");
            spdlog::info("server: the tree moved to its new layout ({} leaves)", leaves.size());
        }
        w.commit();
    });
}

backend::StoreResult PgTree::get(const Path& path, std::string& text, AnswerMeter* meter) {
    text = "null";
    AnswerMeter own;
    AnswerMeter& m = meter ? *meter : own;
    return bounded(m_pool, [&](pqxx::connection& c) {
        pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> w(c);
        text = readNode(w, path, m);
        w.commit();
        m.keep(text.size());
    });
}

backend::StoreResult PgTree::query(const Path& path, const QuerySpec& shape, std::string& text, AnswerMeter* meter) {
    text = "null";
    AnswerMeter own;
    AnswerMeter& m = meter ? *meter : own;
    using Order = QuerySpec::Order;
    if (shape.order == Order::Key && shape.equalTo) {
        std::string key;
        if (shape.equalTo->is_string()) key = shape.equalTo->get<std::string>();
        else if (shape.equalTo->is_number_integer()) key = shape.equalTo->dump();
        else return std::nullopt;
        if (!backend::isValidKey(key)) return std::nullopt;
        Path child = path;
        child.push_back(key);
        std::string value;
        if (auto e = get(child, value, &m)) return e;
        if (value != "null") text = "{" + jsonKey(key) + ":" + value + "}";
        return std::nullopt;
    }
    if (shape.equalTo && (shape.equalTo->is_object() || shape.equalTo->is_array())) return std::nullopt;

    return bounded(m_pool, [&](pqxx::connection& c) {
        text = "null";
        pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> w(c);
        const std::string at = backend::joinPath(path);
        std::vector<std::string> params{at};
        // Outside input goes into the statement as parameters only, so the statements of all queries
        // are a small set, each prepared once per connection.
        auto param = [&](std::string value) {
            params.push_back(std::move(value));
            return fmt::format("${}::text", params.size());
        };
        std::string join, order;
        bool prefixed = false;  // an index holds the order's first bytes
        if (shape.order == Order::Value) {
            order = "n.vorder";
            prefixed = true;
        } else if (shape.order == Order::Child) {
            const Path& cp = shape.childPath;
            bool innerChildren = true;  // whether some child holds an inner node at the child path
            if (cp.size() == 1) {
                auto r = path.empty() ? exec(w, kInnerBelowRoot, cp[0]) : exec(w, kInnerBelow, at + "/", cp[0], at + "0");
                innerChildren = !r.empty();
            }
            if (!innerChildren) {
                // A child with an index of its own is named in the statement as the index has it.
                const bool indexed = std::find(m_indexed.begin(), m_indexed.end(), cp[0]) != m_indexed.end();
                order = indexed ? childOrder(c, "n.", cp[0])
                                : fmt::format("COALESCE(decode(n.csort ->> {}, 'hex'), {})", param(cp[0]), kNullOrder);
                prefixed = indexed;
            } else {
                // Read through: the leaf's order bytes where the child path ends in a leaf, those of
                // an object where it ends in an inner row, else null's.
                std::string from = "n.";
                if (cp.size() > 1) {
                    const std::string below = param("/" + backend::joinPath(Path(cp.begin(), cp.end() - 1)));
                    join = fmt::format(" LEFT JOIN klov_tree s ON left(s.path, 512) = left(n.path || {0}, 512) AND s.path = n.path || {0}", below);
                    from = "s.";
                }
                const std::string leafName = param(cp.back()), childAt = param("/" + backend::joinPath(cp));
                order = fmt::format(
                    "COALESCE(decode({0}csort ->> {1}, 'hex'), CASE WHEN EXISTS (SELECT 1 FROM klov_tree i WHERE left(i.path, 512) = "
                    "left(n.path || {2}, 512) AND i.path = n.path || {2} AND NOT i.leaf) THEN {3} END, {4})",
                    from, leafName, childAt, kObjectOrder, kNullOrder);
            }
        }
        // Where an index holds the order's first bytes, the rows come in the index's order; orders
        // that agree in those bytes are longer than them, and only when such a row is among the
        // answer is the query made again, ordered by the whole order bytes.
        const std::vector<std::string> shared = params;
        const std::string first = fmt::format("substr({}, 1, {})", order, kOrderPrefix);
        auto run = [&](bool exact) {
            params = shared;
            std::string sql = "SELECT n.key, n.leaf, n.value, n.leaves, n.deep, " +
                              std::string(prefixed ? "n.longorder" : "false") + " FROM klov_tree n" + join +
                              " WHERE left(n.parent, 256) = left($1, 256) AND n.parent = $1";
            if (shape.equalTo && !order.empty()) {
                const std::string value = "decode(" + param(hex(backend::valueOrderBytes(*shape.equalTo))) + ", 'hex')";
                if (prefixed) sql += fmt::format(" AND {} = substr({}, 1, {})", first, value, kOrderPrefix);
                sql += " AND " + order + " = " + value;
            }
            const char* dir = shape.limitToLast ? " DESC" : "";
            sql += " ORDER BY ";
            if (prefixed) sql += first + dir + ", ";
            if (!order.empty() && (!prefixed || exact)) sql += order + dir + ", ";
            sql += fmt::format("n.korder{}", dir);
            if (shape.limitToFirst || shape.limitToLast)
                sql += " LIMIT (" + param(std::to_string(shape.limitToFirst ? *shape.limitToFirst : *shape.limitToLast)) + ")::bigint";
            return execShaped(w, sql, params);
        };
        pqxx::result r = run(false);
        if (prefixed) {
            bool longOrders = false;
            for (const auto& row : r) longOrders = longOrders || row[5].as<bool>();
            if (longOrders) r = run(true);
        }
        const bool last = shape.limitToLast.has_value();
        std::vector<std::string> parts;  // "key":value, in the order of the rows
        parts.reserve(r.size());
        for (const auto& row : r) {
            std::string part = jsonKey(row[0].c_str()) + ":";
            if (row[1].as<bool>()) part += row[2].c_str();
            else if (!row[4].as<bool>()) part += row[3].c_str();
            else {
                Path child = path;
                child.push_back(row[0].c_str());
                part += readDeep(w, child, m);
            }
            m.add(part.size() + 64, part.size() + 1);
            parts.push_back(std::move(part));
        }
        w.commit();
        if (parts.empty()) return;
        if (last) std::reverse(parts.begin(), parts.end());
        size_t size = 2;
        for (const auto& p : parts) size += p.size() + 1;
        text.clear();
        text.reserve(size);
        text += '{';
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i) text += ',';
            text += parts[i];
        }
        text += '}';
        m.keep(text.size());
    });
}

backend::StoreResult PgTree::seedNew(const SeedLoader& load, bool& seeded) {
    seeded = false;
    std::optional<std::string> refused;
    auto e = m_pool.run([&](pqxx::connection& c) {
        seeded = false;  // the work may run again on a fresh connection
        refused.reset();
        {
            // The mark is never taken away: once it is there, nothing here waits for the writers.
            pqxx::transaction<pqxx::read_committed, pqxx::read_only> r(c);
            const bool marked = !r.exec("SELECT 1 FROM klov_tree_meta WHERE key = 'seeded'").empty();
            r.commit();
            if (marked) return;
        }
        pqxx::work w(c);
        // The root's lock taken alone, as a write of the whole tree takes it: every writer holds it
        // shared, so this waits for them and they for it; each statement after it sees what they committed.
        exec(w, kLock, stableHash(backend::joinPath(Path{})));
        if (!w.exec("SELECT 1 FROM klov_tree_meta WHERE key = 'seeded'").empty()) return;
        std::string how = "held a tree";
        if (!w.exec("SELECT EXISTS (SELECT 1 FROM klov_tree)")[0][0].as<bool>()) {
            json tree;
            if ((refused = load(tree))) return;
            if (tree.is_object() && !tree.empty()) {
                json rows = json::array();
                Path root;
                addRows(root, tree, rows);
                exec(w, kInsert, rows.dump());
            }
            how = "seeded";
            seeded = true;
        }
        w.exec_params("INSERT INTO klov_tree_meta VALUES ('seeded', $1)", how);
        w.commit();
    });
    if (e) return e;
    if (refused) return backend::StoreError{backend::ErrorKind::InvalidInput, *refused};
    return std::nullopt;
}

backend::StoreResult PgTree::update(const Path& base, const std::vector<std::pair<Path, json>>& writes) {
    if (writes.empty()) return std::nullopt;
    std::vector<Path> full;
    for (const auto& [rel, value] : writes) {
        Path p = base;
        p.insert(p.end(), rel.begin(), rel.end());
        full.push_back(std::move(p));
    }
    std::set<std::string> exclusive;  // the nodes locked exclusively: nothing below them needs a lock of its own
    const auto locks = writeLocks(full, m_maxLocks, &exclusive);
    auto covered = [&](const std::string& node) {
        if (exclusive.count(std::string()) || exclusive.count(node)) return true;
        for (size_t slash = node.find('/'); slash != std::string::npos; slash = node.find('/', slash + 1))
            if (exclusive.count(node.substr(0, slash))) return true;
        return false;
    };
    std::string lockSql;
    for (const auto& [k, alone] : locks)
        lockSql += fmt::format("SELECT pg_advisory_xact_lock{}({});", alone ? "" : "_shared", k);

    return m_pool.run([&](pqxx::connection& c) {
        pqxx::work w(c);
        w.exec(lockSql);
        std::map<Path, ParentWork, DeeperFirst> parents;
        for (size_t i = 0; i < writes.size(); ++i) {
            const Path& p = full[i];
            const json& value = writes[i].second;
            const std::string at = backend::joinPath(p);
            bool existed = false, wasLeaf = false;
            if (p.empty()) {
                w.exec("DELETE FROM klov_tree");
            } else {
                for (const auto& row : exec(w, kDelete, at, at + "/", at + "0"))
                    if (row[0].as<bool>()) existed = true, wasLeaf = row[1].as<bool>();
            }
            if (!value.is_null()) {
                json rows = json::array();
                Path at2 = p;
                addRows(at2, value, rows);
                exec(w, kInsert, rows.dump());
            }
            if (p.empty()) continue;
            auto& work = parents[Path(p.begin(), p.end() - 1)];
            if (value.is_object()) {
                work.ensure = work.innerChild = true;
                if (wasLeaf) work.relist = true;  // a leaf child became a node
            } else if (!value.is_null()) {
                work.ensure = work.relist = true;
            } else if (existed) {
                work.maybeEmpty = true;
                if (wasLeaf) work.relist = true;
            }
        }
        // The parents, deepest first: each made an inner row where it is not one, or taken away when
        // its last child went, and its list of leaf children made anew where they changed.
        while (!parents.empty()) {
            const Path par = parents.begin()->first;
            const ParentWork work = parents.begin()->second;
            parents.erase(parents.begin());
            const std::string parText = backend::joinPath(par);
            const bool top = par.empty();
            bool gone = false;
            if (work.ensure) {
                auto kind = exec(w, kKind, parText);
                if (kind.empty()) {
                    const std::string grand = top ? std::string() : parentText(par);
                    auto made = exec(w, kCreate, parText, top ? static_cast<const char*>(nullptr) : grand.c_str(), top ? std::string() : par.back(),
                                     hex(backend::keyOrderBytes(top ? std::string() : par.back())), work.innerChild);
                    if (made.empty() && work.innerChild) exec(w, kMarkDeep, parText);  // another writer made it first
                    if (!top) {
                        auto& up = parents[Path(par.begin(), par.end() - 1)];
                        up.ensure = up.innerChild = true;
                    }
                } else if (kind[0][0].as<bool>()) {
                    auto turned = exec(w, kToNode, parText, work.innerChild);
                    if (turned.empty() && work.innerChild) exec(w, kMarkDeep, parText);
                    if (!top) {
                        auto& up = parents[Path(par.begin(), par.end() - 1)];
                        up.ensure = up.innerChild = up.relist = true;
                    }
                } else if (work.innerChild && !kind[0][1].as<bool>()) {
                    exec(w, kMarkDeep, parText);
                }
            } else if (work.maybeEmpty && !exec(w, kHasChildren, parText)[0][0].as<bool>()) {
                // Emptied: it goes, once no other writer below it is still at work.
                if (!covered(parText)) exec(w, kLock, stableHash(parText));
                if (!exec(w, kHasChildren, parText)[0][0].as<bool>() && !exec(w, kDeleteRow, parText).empty()) {
                    gone = true;
                    if (!top) parents[Path(par.begin(), par.end() - 1)].maybeEmpty = true;
                }
            }
            if (work.relist && !gone && !exec(w, kLockNode, parText).empty()) {
                std::vector<std::pair<std::string, std::string>> children;
                for (const auto& row : exec(w, kLeafChildren, parText)) children.emplace_back(row[0].c_str(), row[1].c_str());
                Leaves l = leavesOf(std::move(children), orderOfText);
                exec(w, kSetLeaves, parText, l.text, l.sorts.dump(), l.longOrder);
            }
        }
        w.commit();
    });
}

}  // namespace server
