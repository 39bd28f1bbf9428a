/*
 * Keeps a tree of JSON values in an SQLite file, one row per leaf under its slash-joined path, and
 * answers ordered and limited queries over a node's children. Reads run in a ReadTxn and writes in
 * a WriteScope; both call sync() as they begin, so commits of other connections reach the index
 * list and the answer cache first. A write replaces rows, then afterWrites() updates indexes and
 * change log in the same transaction, and after the commit wrote() drops or mends cached answers.
 * A query tries the cache, then an index, then a scan, and a scan over many children leads to a
 * new index. Transactions do not nest, so one must end before the next begins.
 */
#include "platform/backend/Store.hpp"

#include <cctype>
#include <cerrno>
#include <sqlite3.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <queue>
#include <set>
#include <sstream>

#include "platform/backend/JsonEvents.hpp"
#include "platform/backend/SqlStatement.hpp"
#include "platform/core/Paths.hpp"

namespace backend {

namespace {

using Stmt = SqlStatement;
using Order = QuerySpec::Order;

// Resets a cached statement when its user returns, on error paths too. A statement left in the
// middle of its rows would keep the read snapshot open past the COMMIT that should end it. An
// error returned by the same function is built before this destructor runs, so the reset does not
// disturb its text.
struct ResetOnExit {
    SqlStatement& statement;
    ~ResetOnExit() { statement.reset(); }
};

// The schema. Format 1 had the first three tables; format 2 added the indexes of ordered queries;
// format 3 is format 2 with the ordered rows' first column named after the order it belongs to;
// format 4 keeps the ordered rows in their order, each with a copy of its child's rows, so that a
// query reads its answer in one pass. A file is ours only when its schema is exactly one of these.
constexpr const char* kMetaTable = "CREATE TABLE klov_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID";
// Only leaves have rows: a node exists because some path below it does. A path is never a leaf and
// a node at once, which clearForWrite() keeps true and scanChildren() relies on. Text keys compare
// byte by byte, so everything below one node lies in one contiguous range.
constexpr const char* kTreeTable = "CREATE TABLE tree(path TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID";
// AUTOINCREMENT never hands out a seq again, even after old rows are trimmed, so a client can
// remember the last seq it saw and compare it with the log later.
constexpr const char* kChangesTable = "CREATE TABLE changes(seq INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL)";
// One row per index: the node whose children are ordered, the kind of order, and the joined child
// path for an order by child. The kind is the numeric value of Order, so those numbers are part of
// the file format.
constexpr const char* kOrdersTable =
    "CREATE TABLE orders(id INTEGER PRIMARY KEY, node TEXT NOT NULL, kind INTEGER NOT NULL, child TEXT NOT NULL, "
    "UNIQUE(node, kind, child))";
// The primary key is the answer's order itself: within one index, rows lie by sort and then by
// keyorder, so a limited query reads a run of neighbours from either end. A null child_rows means
// that the child outgrew its copy.
constexpr const char* kOrderedTable =
    "CREATE TABLE ordered(order_id INTEGER NOT NULL, sort BLOB NOT NULL, keyorder BLOB NOT NULL, key TEXT NOT NULL, "
    "child_rows BLOB, PRIMARY KEY(order_id, sort, keyorder)) WITHOUT ROWID";
// Finds the row of one child without knowing its old sort bytes, and makes INSERT OR REPLACE in
// refreshIndexEntry() remove that old row when the child's order moves.
constexpr const char* kOrderedKeys = "CREATE UNIQUE INDEX ordered_keys ON ordered(order_id, key)";
// The ordered rows of formats 2 and 3 (by key, with an index by order).
constexpr const char* kOrderedTable3 =
    "CREATE TABLE ordered(order_id INTEGER NOT NULL, key TEXT NOT NULL, sort BLOB NOT NULL, keyorder BLOB NOT NULL, "
    "PRIMARY KEY(order_id, key)) WITHOUT ROWID";
// This and the table above serve only to recognise an older file in classify(); open() drops them
// when it upgrades. The text must stay as it is, because the schema is compared as text.
constexpr const char* kOrderedIndex3 = "CREATE INDEX ordered_sorted ON ordered(order_id, sort, keyorder)";
constexpr int kApplicationId = 0x4B4C4F56;  // "KLOV"
// The format open() leaves a file in. A change of schema needs a new number here, the old
// statements kept for classify(), and an upgrade step in open().
constexpr int kFormat = 4;

// The byte that sorts every object (objects tie), and a missing value.
const std::string kObjectBytes(1, '\x05');
// One zero byte, built with an explicit count because a plain literal would end at the zero and
// give an empty string. It stands for a child that exists but has nothing at the ordered path; a
// child that does not exist has no sort bytes at all.
const std::string kMissingBytes(1, '\x00');

// Binds ?1..?3 of "path = ?1 OR (path >= ?2 AND path < ?3)" to the node at `at` and every path below
// it ('0' is the character after '/').
void bindSubtree(Stmt& q, const std::string& at) {
    // For "a" the range runs from "a/" up to but not including "a0", which takes in "a/x" and
    // leaves out "a-b" and "ab". The root must not come here: an empty path would give the range
    // from "/" to "0", which is not the whole tree. Callers handle the root on their own.
    q.bind(1, at);
    q.bind(2, at + "/");
    q.bind(3, at + "0");
}

// The root is the empty string and stored paths carry no leading slash, so a child of the root is
// its bare key.
std::string childAt(const std::string& node, const std::string& key) { return node.empty() ? key : node + "/" + key; }

// A path counts as a prefix of itself, and the empty path (the root) is a prefix of every path.
bool isPrefix(const Path& prefix, const Path& path) {
    if (prefix.size() > path.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), path.begin());
}

// The same test on joined text, where the character after the prefix must end the segment: "a" is
// a prefix of "a" and "a/b" but not of "ab".
bool isPathPrefix(const std::string& prefix, const std::string& path) {
    if (prefix.empty()) return true;
    return path.compare(0, prefix.size(), prefix) == 0 && (path.size() == prefix.size() || path[prefix.size()] == '/');
}

// Turns a value into tree rows. {"a":{"b":1,"c":null}} at "n" gives the single row "n/a/b" with
// text 1. Nulls and empty objects give no rows, so writing either one leaves nothing at the path.
void flatten(const nlohmann::json& value, const std::string& at, std::vector<std::pair<std::string, std::string>>& rows) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            flatten(it.value(), at.empty() ? it.key() : at + "/" + it.key(), rows);
    } else if (!value.is_null()) {
        rows.emplace_back(at, value.dump());
    }
}


// A stored leaf (the JSON text of a text, number or boolean). Plain texts and integers skip the JSON
// parser; an unreadable row reads as null and is skipped.
nlohmann::json parseLeaf(std::string_view t) {
    // Without a backslash there is no escape to undo, so the characters between the quotes are the
    // text itself.
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"' && t.find('\\') == std::string_view::npos)
        return nlohmann::json(std::string(t.substr(1, t.size() - 2)));
    if (t == "true") return true;
    if (t == "false") return false;
    // Eighteen digits fit in a long long, so the conversion cannot overflow. Text such as "1-2"
    // passes the character test but stops from_chars early, and then goes on to the JSON parser,
    // which rejects it.
    if (!t.empty() && t.size() <= 18 && t.find_first_not_of("-0123456789") == std::string_view::npos) {
        long long v = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec == std::errc() && p == t.data() + t.size()) return v;
    }
    auto v = nlohmann::json::parse(t.begin(), t.end(), nullptr, false);
    return v.is_discarded() ? nlohmann::json() : v;
}

// A child's rows as an index keeps them beside its order: each (path below the child, leaf text),
// length-prefixed, in path order. A child whose rows take more than kCopiedRowsBytes keeps no copy
// (the answer reads it from the tree), so a large child neither fills the index nor slows its writes.
constexpr size_t kCopiedRowsBytes = 768;

// Writes a size seven bits at a time, lowest first, with the high bit set on every byte but the
// last. Sizes below 128 take one byte; 300 becomes the bytes AC 02.
void appendSize(std::string& out, size_t n) {
    for (; n >= 0x80; n >>= 7) out += static_cast<char>((n & 0x7f) | 0x80);
    out += static_cast<char>(n);
}

// Reads back what appendSize() wrote and moves the view past it. It accepts at most five bytes;
// false means that the input ended in the middle of a size or that the fifth byte still announced
// another.
bool takeSize(std::string_view& in, size_t& n) {
    n = 0;
    for (int shift = 0; shift < 35 && !in.empty(); shift += 7) {
        const auto b = static_cast<unsigned char>(in.front());
        in.remove_prefix(1);
        n |= static_cast<size_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

// Packs the rows of one child, in path order, until they outgrow the copy.
struct RowPacker {
    // One entry per row: the size of the path below the child, that path, the size of the leaf
    // text, the text. Meaningful only while whole is true.
    std::string bytes;
    bool whole = true;
    void start() {
        bytes.clear();
        whole = true;
    }
    void row(std::string_view rest, std::string_view text) {
        if (!whole) return;
        appendSize(bytes, rest.size());
        bytes.append(rest);
        appendSize(bytes, text.size());
        bytes.append(text);
        // A copy of exactly 768 bytes is still kept. Once the limit is passed the bytes are thrown
        // away and later rows are ignored, so a partial copy never reaches an index; whole stays
        // false until start() begins the next child.
        if (bytes.size() > kCopiedRowsBytes) {
            whole = false;
            bytes.clear();
        }
    }
};

// Builds a child's value from its packed rows exactly as a read of the tree's rows builds it; false
// when the bytes are not such a packing. bytes grows by what the rows take in memory (about), as a
// read of the tree counts them; at is the length of the child's path.
bool unpackRows(std::string_view in, size_t at, nlohmann::json& out, size_t& bytes) {
    // A child without readable rows comes out as null, the same value readNode() gives for a path
    // that holds nothing.
    out = nullptr;
    while (!in.empty()) {
        size_t n = 0;
        // The size is checked against what is left before it is used, so a damaged copy ends in
        // false instead of a read past the end. The caller then treats the child as not decoded,
        // and readChild() fetches it from the tree.
        if (!takeSize(in, n) || n > in.size()) return false;
        const std::string_view rest = in.substr(0, n);
        in.remove_prefix(n);
        if (!takeSize(in, n) || n > in.size()) return false;
        const std::string_view text = in.substr(0, n);
        in.remove_prefix(n);
        // Rebuilds the size of the full stored path: the child's path, plus a slash and the rest
        // when the row lies below it. A child path of 10 with rest "x/y" counts 14, as readNode()
        // would count for the same row.
        bytes += at + (rest.empty() ? 0 : rest.size() + 1) + text.size() + 64;
        auto v = parseLeaf(text);
        if (v.is_null()) continue;
        if (rest.find('/') != std::string_view::npos) {
            // A rest with a slash lies deeper than one level and may need objects made on the way,
            // which the direct insertion below does not do.
            insertLeaf(out, splitStoredPath(std::string(rest)), std::move(v));
        } else if (rest.empty()) {
            out = std::move(v);
        } else {
            // Rows come in path order: a new key goes last among the object's keys so far.
            if (!out.is_object()) out = nlohmann::json::object();
            auto& object = out.get_ref<nlohmann::json::object_t&>();
            // The end position is only a hint for the ordered map: correct hints make each
            // insertion cheap, and a wrong one would cost time but still put the key in its place.
            object.insert_or_assign(object.end(), std::string(rest), std::move(v));
        }
    }
    return true;
}

// Follows the rows of one child of a node, in path order, to the bytes it sorts by.
struct ChildSorter {
    // Needs the rows of exactly one child at a time, with start() before the first. For an order
    // by key the bytes stay empty, so all children tie and keyorder alone decides.
    Order order;
    std::string child;  // joined child path (Order::Child)
    std::string bytes;
    void start() { bytes = order == Order::Key || order == Order::None ? std::string() : kMissingBytes; }
    // rest: the row's path below the child ("" for the child itself); value: the row's text.
    void row(std::string_view rest, const std::string& value) {
        if (order == Order::Value) {
            // A row at the child itself means that the child is a leaf and sorts by its value; a
            // row below it means that the child is an object, and objects tie.
            bytes = rest.empty() ? valueOrderBytes(parseLeaf(value)) : kObjectBytes;
        } else if (order == Order::Child) {
            // With child "info/rank", the row "info/rank" gives the leaf's own bytes,
            // "info/rank/x" shows an object there, and "info/ranking" is ignored because no slash
            // follows the match. If no row matches, the bytes stay those of a missing value.
            if (rest == child) bytes = valueOrderBytes(parseLeaf(value));
            else if (rest.size() > child.size() && rest.compare(0, child.size(), child) == 0 && rest[child.size()] == '/')
                bytes = kObjectBytes;
        }
    }
};

// The bytes a child sorts by, from its value, as ChildSorter finds them from its rows.
std::string orderBytesOfValue(const nlohmann::json& value, Order order, const Path& childPath) {
    // Must agree byte for byte with ChildSorter and orderBytesOf(). mend() compares keys found
    // here with keys stored in the index, and a difference would put a child in the wrong place of
    // a kept answer.
    if (order == Order::Key || order == Order::None) return std::string();
    const nlohmann::json* at = &value;
    if (order == Order::Child)
        for (const auto& segment : childPath) {
            // A leaf met before the path ends has nothing below it, so the ordered value is
            // missing just as when a key is absent.
            if (!at->is_object()) return kMissingBytes;
            auto it = at->find(segment);
            if (it == at->end()) return kMissingBytes;
            at = &*it;
        }
    return at->is_object() ? kObjectBytes : valueOrderBytes(*at);
}

// A child met during a scan. It compares by sort and then keyorder, the same two columns, in the
// same order, as the primary key of the ordered rows; the packed rows take no part.
struct Candidate {
    std::string sort, keyorder, key;
    std::optional<std::string> rows;
    bool operator<(const Candidate& o) const {
        int c = sort.compare(o.sort);
        if (c != 0) return c < 0;
        return keyorder < o.keyorder;
    }
};

std::string seedVersionDefault() { return core::Paths::version(); }

}  // namespace

// A read transaction: a consistent snapshot of the file, never the write lock.
class Store::ReadTxn {
public:
    explicit ReadTxn(Store& s) : m_s(s) {}
    ~ReadTxn() { end(); }
    StoreResult begin() {
        // A plain BEGIN takes no lock. The first read, which sync() makes, fixes the snapshot, so
        // the cache and index list are brought up to the very state that the following reads see.
        if (auto e = m_s.exec("BEGIN")) return e;
        // Set before sync() runs, so that a failing sync() still has its transaction ended by the
        // destructor.
        m_open = true;
        return m_s.sync();
    }
    // May be called early and again by the destructor. query() needs that, because the write
    // transaction of tryBuildIndex() cannot begin inside this one.
    void end() {
        if (m_open) sqlite3_exec(m_s.m_db, "COMMIT", nullptr, nullptr, nullptr);
        m_open = false;
    }

private:
    Store& m_s;
    bool m_open = false;
};

// A write transaction, rolled back unless committed.
class Store::WriteScope {
public:
    explicit WriteScope(Store& s) : m_s(s) {}
    ~WriteScope() {
        if (m_open) sqlite3_exec(m_s.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    StoreResult begin() {
        // Takes the write lock at the start, so waiting for another writer happens here and not
        // halfway through the writes. From here to the commit no other connection can commit, so
        // the index list sync() loads stays right for the whole transaction.
        if (auto e = m_s.exec("BEGIN IMMEDIATE")) return e;
        m_open = true;
        return m_s.sync();
    }
    StoreResult commit() {
        // A failed COMMIT can leave the transaction open. m_open then stays true and the
        // destructor rolls it back.
        if (sqlite3_exec(m_s.m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return m_s.sqlError("committing to the store");
        m_open = false;
        return std::nullopt;
    }

private:
    Store& m_s;
    bool m_open = false;
};

// Prefers the file among the resources and otherwise returns the source tree's path without
// checking it; seedTree() reports a file that is not there. The error_code overload makes a
// failing check count as absent instead of throwing.
std::filesystem::path defaultSeedFile() {
    std::filesystem::path inSource = core::Paths::sourceTree() / "assets" / "seed.json";
    std::filesystem::path inResources = core::Paths::resources() / "seed.json";
    std::error_code ec;
    if (std::filesystem::exists(inResources, ec)) return inResources;
    return inSource;
}

// Always leaves a usable object in out, even when it returns a reason: a missing or broken file
// gives an object holding just the three keys set at the end. The caller can therefore log the
// reason and go on seeding.
std::optional<std::string> seedTree(const std::filesystem::path& file, const std::string& version, nlohmann::json& out) {
    std::optional<std::string> why;
    out = nlohmann::json::object();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = fmt::format("no seed file at {}", file.string());
    } else {
        std::stringstream text;
        text << in.rdbuf();
        nlohmann::json parsed, normal;
        if (auto e = parseJsonText(text.str(), parsed)) why = fmt::format("seed file {}: {}", file.string(), *e);
        else if (!parsed.is_object()) why = fmt::format("seed file {}: it holds no JSON object", file.string());
        else if (auto e2 = normalizeValue(parsed, normal)) why = fmt::format("seed file {}: {}", file.string(), *e2);
        else if (normal.is_object()) out = std::move(normal);
    }
    // The version replaces whatever the file holds, while the two keys below are filled in only
    // when the file lacks them.
    out["CurrentVersion"] = version.empty() ? seedVersionDefault() : version;
    if (!out.contains("UnderMaintenance")) out["UnderMaintenance"] = "0";
    if (!out.contains("LastAvailableLevel")) out["LastAvailableLevel"] = 10;
    return why;
}

// Reads the error state of the connection, so it must be called right after the failing call and
// before another statement runs on the same connection.
StoreError Store::sqlError(const char* what) const {
    int code = m_db ? sqlite3_errcode(m_db) : SQLITE_ERROR;
    std::string detail = m_db ? sqlite3_errmsg(m_db) : "no database";
    // The low byte is the primary result code; the mask drops any extended detail above it.
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return {ErrorKind::Storage, fmt::format("{}: the store {} is locked by another process", what, m_file.string())};
        case SQLITE_FULL: return {ErrorKind::Storage, fmt::format("{}: the disk is full", what)};
        case SQLITE_READONLY: return {ErrorKind::Storage, fmt::format("{}: the store {} is read-only", what, m_file.string())};
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT: return {ErrorKind::Storage, fmt::format("{}: {} is not a valid store ({})", what, m_file.string(), detail)};
        case SQLITE_IOERR:
            // SQLite may report a full disk or an exhausted quota as an input/output error, and
            // only the system's error number tells them apart.
            if (m_db && (sqlite3_system_errno(m_db) == ENOSPC || sqlite3_system_errno(m_db) == EDQUOT))
                return {ErrorKind::Storage, fmt::format("{}: the disk is full", what)};
            return {ErrorKind::Storage, fmt::format("{}: input/output error on {} ({})", what, m_file.string(), detail)};
        default: return {ErrorKind::Storage, fmt::format("{}: {}", what, detail)};
    }
}

// Runs one or more statements separated by semicolons and discards their rows. As everywhere in
// this class, an empty StoreResult means success and a filled one is the error, so "if (auto e =
// ...)" is the failure branch.
StoreResult Store::exec(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return sqlError("store");
    return std::nullopt;
}

namespace {
// The name of the first column of the file's ordered table; empty when it has none.
std::string orderedFirstColumn(sqlite3* db) {
    Stmt q(db, "SELECT name FROM pragma_table_info('ordered') WHERE cid = 0");
    return q.ok() && q.step() == SQLITE_ROW ? q.text(0) : std::string();
}
// A CREATE statement with one column name replaced as a whole word.
std::string renamed(std::string sql, const std::string& from, const std::string& to) {
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // Only whole words are replaced: "order_id" inside "my_order_id" is left alone. The search
    // goes on after the inserted text, so a new name that contains the old one is not replaced
    // again and the loop ends.
    for (std::size_t at = sql.find(from); at != std::string::npos; at = sql.find(from, at)) {
        const bool whole = (at == 0 || !word(sql[at - 1])) && (at + from.size() >= sql.size() || !word(sql[at + from.size()]));
        if (whole) {
            sql.replace(at, from.size(), to);
            at += to.size();
        } else {
            at += from.size();
        }
    }
    return sql;
}

// Why the file could not be read: the disk or another process when they are the cause (a store in
// WAL mode needs room beside it even to be read), else its contents.
std::string unreadable(sqlite3* db, const std::filesystem::path& file) {
    // Must run before another call on the connection changes the error state. The disk is checked
    // first, since a lack of room can surface under several result codes.
    const int code = sqlite3_errcode(db) & 0xFF;
    const int sys = sqlite3_system_errno(db);
    if (code == SQLITE_FULL || sys == ENOSPC || sys == EDQUOT) return fmt::format("{}: the disk is full", file.string());
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) return fmt::format("{}: it is locked by another process", file.string());
    if (code == SQLITE_IOERR || code == SQLITE_CANTOPEN)
        return fmt::format("{}: input/output error ({})", file.string(), sqlite3_errmsg(db));
    return fmt::format("{} is not a valid store ({})", file.string(), sqlite3_errmsg(db));
}
}  // namespace

// Reads the file's header fields and schema, and nothing else: format 0 for an empty file, 1 to 4
// for a store of ours, or why the file is refused.
std::optional<std::string> Store::classify(sqlite3* db, const std::filesystem::path& file, int& format) {
    auto pragma = [&](const char* sql, long long& out) -> std::optional<std::string> {
        Stmt q(db, sql);
        if (!q.ok() || q.step() != SQLITE_ROW) return unreadable(db, file);
        out = q.integer(0);
        return std::nullopt;
    };
    long long appId = 0, userVersion = 0;
    if (auto e = pragma("PRAGMA application_id", appId)) return e;
    if (auto e = pragma("PRAGMA user_version", userVersion)) return e;
    std::map<std::string, std::string> objects;  // name -> its CREATE statement
    {
        Stmt q(db, "SELECT type, name, sql FROM sqlite_master");
        if (!q.ok()) return unreadable(db, file);
        int rc;
        while ((rc = q.step()) == SQLITE_ROW) {
            std::string name = q.text(1);
            if (name.rfind("sqlite_", 0) == 0) continue;  // SQLite's own (sequences, automatic indexes)
            // sqlite_master keeps the CREATE text as it was given, which is why the constants
            // above can be compared with it directly. Even a change of spacing in one of them
            // would make existing files look foreign.
            objects[name] = q.text(2);
        }
        if (rc != SQLITE_DONE) return unreadable(db, file);
    }
    const std::string foreign = fmt::format("{} is an SQLite database of something else", file.string());
    if (objects.empty()) {
        // A file without tables but with one of these numbers set was marked by some other
        // program, so it is not taken for a new store.
        if (appId != 0 || userVersion != 0) return foreign;
        format = 0;
        return std::nullopt;
    }
    const std::map<std::string, std::string> v1{{"klov_meta", kMetaTable}, {"tree", kTreeTable}, {"changes", kChangesTable}};
    std::map<std::string, std::string> v4 = v1;
    v4.insert({{"orders", kOrdersTable}, {"ordered", kOrderedTable}, {"ordered_keys", kOrderedKeys}});
    std::map<std::string, std::string> v3 = v1;
    v3.insert({{"orders", kOrdersTable}, {"ordered", kOrderedTable3}, {"ordered_sorted", kOrderedIndex3}});
    // Format 2 is format 3 with another name for the ordered rows' first column.
    std::map<std::string, std::string> v2 = v3;
    // Reads the name the file really uses for the first column and puts it into the expected
    // statements. If it is order_id already, v2 equals v3, and the file is recognised as format 3
    // because that is tested first.
    if (const std::string old = orderedFirstColumn(db); !old.empty() && old != "order_id")
        for (const char* name : {"ordered", "ordered_sorted"}) v2[name] = renamed(v2[name], "order_id", old);
    // Whole maps are compared, so one table too many, one missing or one differing statement gives
    // 0. Format 1 must carry no application id and the later formats must carry ours.
    int schema = objects == v1 && appId == 0 ? 1
                 : objects == v4 && appId == kApplicationId ? 4
                 : objects == v3 && appId == kApplicationId ? 3
                 : objects == v2 && appId == kApplicationId ? 2
                                                            : 0;
    if (schema == 0 || userVersion != 0) return foreign;
    // The number recorded in the file has to agree with the schema found. Tables of format 3 with
    // '2' recorded, for example, are refused rather than upgraded.
    Stmt q(db, "SELECT value FROM klov_meta WHERE key='format'");
    if (!q.ok() || q.step() != SQLITE_ROW || q.text(0) != std::to_string(schema)) return foreign;
    format = schema;
    return std::nullopt;
}

// Returns null with error set on failure. Each early return destroys s, which closes the
// connection, and a failed sqlite3_open_v2 can hand back a handle that needs closing too. The
// order matters: classify, then the settings, then the upgrade in one transaction.
std::unique_ptr<Store> Store::open(const std::filesystem::path& file, const StoreOptions& options, std::string& error) {
    std::unique_ptr<Store> s(new Store());
    s->m_file = file;
    s->m_options = options;
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        error = fmt::format("cannot open the store {}: it is a folder", file.string());
        return nullptr;
    }
    if (sqlite3_open_v2(file.string().c_str(), &s->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        error = fmt::format("cannot open the store {}: {}", file.string(), s->m_db ? sqlite3_errmsg(s->m_db) : "out of memory");
        return nullptr;
    }
    // Keeps result codes to their primary values, so comparisons with plain codes such as
    // SQLITE_BUSY hold.
    sqlite3_extended_result_codes(s->m_db, 0);
    sqlite3_busy_timeout(s->m_db, options.busyTimeoutMs);

    // Decide whether the file is ours before a byte of it changes.
    int format = 0;
    if (auto e = classify(s->m_db, file, format)) {
        error = "cannot open the store " + *e;
        return nullptr;
    }
    // Changing the journal mode writes to the file, so it has to come after classify() has
    // accepted it.
    if (auto e = s->exec("PRAGMA journal_mode=WAL")) { error = e->message; return nullptr; }
    // In WAL mode FULL syncs the log at each commit, so a committed write survives a power loss; a
    // lower setting could lose the last commits.
    if (auto e = s->exec("PRAGMA synchronous=FULL")) { error = e->message; return nullptr; }
    // A negative size is in KiB, so this allows about 8 MiB of pages for this connection.
    if (auto e = s->exec("PRAGMA cache_size=-8192")) { error = e->message; return nullptr; }
    if (options.maxPages > 0) {
        std::string cap = fmt::format("PRAGMA max_page_count={}", options.maxPages);
        if (auto e = s->exec(cap.c_str())) { error = e->message; return nullptr; }
    }
    if (format != kFormat) {
        if (auto e = s->exec("BEGIN IMMEDIATE")) { error = e->message; return nullptr; }
        // Rolls the whole upgrade back, which leaves the file in the format it had. The message
        // must already be built, since the rollback changes the connection's error state.
        auto fail = [&](const std::string& message) {
            sqlite3_exec(s->m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            error = message;
            return nullptr;
        };
        // Another process may have made the store meanwhile.
        if (auto e = classify(s->m_db, file, format)) return fail("cannot open the store " + *e);
        // A new file is first made as format 1 and then taken on by the step for formats below 2.
        // The variable format stays 0 all the while, which is how the seeding further down knows
        // that the store is new.
        if (format == 0) {
            for (const char* sql : {kMetaTable, kTreeTable, kChangesTable})
                if (auto e = s->exec(sql)) return fail(e->message);
            if (auto e = s->exec("INSERT INTO klov_meta VALUES('format','1'),('trimmed','0')")) return fail(e->message);
        }
        // Dropping the table drops its own index with it, so the names are free for the new
        // statements. The list in orders survives, and each index on it is filled again from the
        // tree.
        if (format == 2 || format == 3) {
            // The ordered rows are made again in their order, with the copies of their children.
            for (const char* sql : {"DROP TABLE ordered", kOrderedTable, kOrderedKeys})
                if (auto e = s->exec(sql)) return fail(e->message);
            if (auto e = s->loadIndexes()) return fail(e->message);
            for (const auto& [node, list] : s->m_indexes)
                for (const auto& index : list)
                    if (auto e = s->rebuildIndex(node, index)) return fail(e->message);
            if (auto e = s->exec("UPDATE klov_meta SET value='4' WHERE key='format'")) return fail(e->message);
        }
        if (format < 2) {
            for (const char* sql : {kOrdersTable, kOrderedTable, kOrderedKeys})
                if (auto e = s->exec(sql)) return fail(e->message);
            std::string id = fmt::format("PRAGMA application_id={}", kApplicationId);
            if (auto e = s->exec(id.c_str())) return fail(e->message);
            if (auto e = s->exec("UPDATE klov_meta SET value='4' WHERE key='format';"
                                 "INSERT OR IGNORE INTO klov_meta VALUES('orders','0')"))
                return fail(e->message);
        }
        // Only a store made in this very transaction is seeded, so existing data is never
        // replaced, and a failure leaves no half-made store behind. Writing at the empty path sets
        // the whole tree, and afterWrites() records that as one change of the root.
        if (format == 0 && options.seed) {
            nlohmann::json seed;
            const auto seedFile = options.seedFile.empty() ? defaultSeedFile() : options.seedFile;
            if (auto why = seedTree(seedFile, options.version, seed)) spdlog::warn("store: {}; seeding the remote switches only", *why);
            if (auto e = s->writeInTxn({}, seed)) return fail(e->message);
            if (auto e = s->afterWrites({Path{}})) return fail(e->message);
        }
        if (auto e = s->exec("COMMIT")) return fail(e->message);
    }
    // Where this client starts following other connections' commits.
    ReadTxn t(*s);
    if (auto e = t.begin()) { error = e->message; return nullptr; }
    return s;
}

Store::~Store() {
    // Prepared statements belong to the connection and must be finalized first. sqlite3_close_v2
    // would otherwise put off the real close until the last of them is gone.
    m_prepared.clear();
    if (m_db) sqlite3_close_v2(m_db);
}

size_t Store::indexCount() const {
    size_t n = 0;
    for (const auto& [node, list] : m_indexes) n += list.size();
    return n;
}

// Replaces the in-memory list with the file's. Call it inside a transaction, so that the
// generation and the rows come from one snapshot. It invalidates every Index pointer handed out by
// findIndex().
StoreResult Store::loadIndexes() {
    m_indexes.clear();
    {
        Stmt g(m_db, "SELECT CAST(value AS INTEGER) FROM klov_meta WHERE key='orders'");
        m_indexGeneration = g.ok() && g.step() == SQLITE_ROW ? g.integer(0) : 0;
    }
    Stmt q(m_db, "SELECT id, node, kind, child FROM orders");
    if (!q.ok()) return sqlError("reading the store");
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        Index index{q.integer(0), static_cast<Order>(q.integer(2)), q.text(3)};
        m_indexes[q.text(1)].push_back(std::move(index));
    }
    if (rc != SQLITE_DONE) return sqlError("reading the store");
    return std::nullopt;
}

// The pointer leads into m_indexes and holds until the next loadIndexes(), which sync() may call
// at the start of any transaction. Use it only within the transaction it was looked up in.
const Store::Index* Store::findIndex(const std::string& node, Order order, const std::string& child) const {
    auto it = m_indexes.find(node);
    if (it == m_indexes.end()) return nullptr;
    for (const auto& index : it->second)
        if (index.order == order && index.child == child) return &index;
    return nullptr;
}

// Brings this client's index list and cache up to the snapshot just opened. The order of its steps
// runs from cheap to dear: the data version, then the index generation, then the change log.
StoreResult Store::sync() {
    long long version = -1;
    {
        Stmt& dv = prepared("PRAGMA data_version");
    ResetOnExit dvReset{dv};
        if (!dv.ok() || dv.step() != SQLITE_ROW) return sqlError("reading the store");
        version = dv.integer(0);
    }
    // data_version changes when another connection commits, not for this connection's own commits.
    // An equal number means that nothing foreign happened; own writes are handled by wrote().
    if (version == m_dataVersion) return std::nullopt;
    m_dataVersion = version;
    {
        Stmt g(m_db, "SELECT CAST(value AS INTEGER) FROM klov_meta WHERE key='orders'");
        long long generation = g.ok() && g.step() == SQLITE_ROW ? g.integer(0) : 0;
        // tryBuildIndex() raises this number in the file with each new index, so other clients
        // notice it here and from then on keep that index up to date in their own writes.
        if (generation != m_indexGeneration)
            if (auto e = loadIndexes()) return e;
    }
    long long first = 0, last = 0;
    {
        Stmt q(m_db, "SELECT COALESCE(MIN(seq),0), COALESCE(MAX(seq),0) FROM changes");
        if (!q.ok() || q.step() != SQLITE_ROW) return sqlError("reading the store");
        first = q.integer(0);
        last = q.integer(1);
    }
    if (last <= m_lastSeq) return std::nullopt;
    // If the last entry seen is 10 and the log now starts at 15, entries 11 to 14 were trimmed and
    // their paths are unknown, so no kept answer can be relied on. A log starting at 11 has no
    // gap. With an empty cache there is no need to read the paths at all.
    if (first > m_lastSeq + 1 || m_cache.empty()) {
        dropAllCached();  // fell behind the log (or nothing to drop)
    } else {
        Stmt q(m_db, "SELECT path FROM changes WHERE seq > ? ORDER BY seq");
        q.bind(1, m_lastSeq);
        int rc;
        while ((rc = q.step()) == SQLITE_ROW) dropCached(splitStoredPath(q.text(0)));
        if (rc != SQLITE_DONE) return sqlError("reading the store");
    }
    m_lastSeq = last;
    return std::nullopt;
}

// ---------------------------------------------------------------- reads

StoreResult Store::readNode(const std::string& at, nlohmann::json& out, size_t* bytes) {
    out = nullptr;
    const size_t skip = at.empty() ? 0 : at.size() + 1;
    auto take = [&](Stmt& q) -> StoreResult {
        int rc;
        while ((rc = q.step()) == SQLITE_ROW) {
            std::string path = q.text(0), text = q.text(1);
            if (bytes) *bytes += path.size() + text.size() + 64;
            auto v = parseLeaf(text);
            if (v.is_null()) continue;
            // Cuts off the node's path and the slash: for "a/b", the row "a/b/c/d" becomes "c/d".
            // A row at the node itself is shorter than skip and gives an empty path, so the leaf
            // becomes the whole value.
            insertLeaf(out, splitStoredPath(path.size() > skip ? path.substr(skip) : std::string()), std::move(v));
        }
        if (rc != SQLITE_DONE) return sqlError("reading the store");
        return std::nullopt;
    };
    if (at.empty()) {
        Stmt q(m_db, "SELECT path, value FROM tree ORDER BY path");
        return take(q);
    }
    Stmt& q = prepared("SELECT path, value FROM tree WHERE path = ?1 OR (path >= ?2 AND path < ?3) ORDER BY path");
    ResetOnExit qReset{q};
    bindSubtree(q, at);
    return take(q);
}

// True for a leaf at the path or anything below it; the first row found settles it.
StoreResult Store::childExists(const std::string& at, bool& exists) {
    Stmt& q = prepared("SELECT 1 FROM tree WHERE path = ?1 OR (path >= ?2 AND path < ?3) LIMIT 1");
    ResetOnExit qReset{q};
    bindSubtree(q, at);
    int rc = q.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return sqlError("reading the store");
    exists = rc == SQLITE_ROW;
    return std::nullopt;
}

StoreResult Store::get(const Path& path, nlohmann::json& out) {
    ReadTxn t(*this);
    if (auto e = t.begin()) return e;
    return readNode(joinPath(path), out);
}

// Calls back once per child of the node, in path order, with the bytes the child sorts by and its
// packed rows (null when they outgrow a copy).
static StoreResult scanChildren(sqlite3* db, const std::string& node, Order order, const std::string& child,
                                const std::function<void(const std::string& key, const std::string& bytes, const std::string* rows)>& each,
                                const std::function<StoreError(const char*)>& error) {
    // Not taken from the cached statements: the callback may run statements of its own between two
    // rows, and this one lives only for the scan.
    std::unique_ptr<Stmt> q;
    if (node.empty()) {
        q = std::make_unique<Stmt>(db, "SELECT path, value FROM tree ORDER BY path");
    } else {
        q = std::make_unique<Stmt>(db, "SELECT path, value FROM tree WHERE path >= ?1 AND path < ?2 ORDER BY path");
        q->bind(1, node + "/");
        q->bind(2, node + "0");
    }
    const size_t skip = node.empty() ? 0 : node.size() + 1;
    ChildSorter sorter{order, child, {}};
    RowPacker packer;
    std::string current, text;
    bool have = false;
    int rc;
    while ((rc = q->step()) == SQLITE_ROW) {
        // The view points into the current row and dies with the next step, so the key and the
        // text are copied into strings that outlive it.
        std::string_view rel = q->view(0).substr(skip);
        size_t slash = rel.find('/');
        std::string_view key = rel.substr(0, slash);
        // A change of key ends a child. This works because the rows of one child are neighbours: a
        // child is either a single leaf row or a run of rows that all begin with its key and a
        // slash.
        if (!have || key != current) {
            if (have) each(current, sorter.bytes, packer.whole ? &packer.bytes : nullptr);
            current.assign(key);
            have = true;
            sorter.start();
            packer.start();
        }
        const std::string_view rest = slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
        text.assign(q->view(1));
        sorter.row(rest, text);
        packer.row(rest, text);
    }
    if (rc != SQLITE_DONE) return error("reading the store");
    // The last child has no successor to push it out, so it is reported here. On a read error it
    // is not reported, and the caller must discard the children it already got.
    if (have) each(current, sorter.bytes, packer.whole ? &packer.bytes : nullptr);
    return std::nullopt;
}

// Finds the answer by reading every row below the node, for queries without an index. childCount
// counts all children, even those equalTo turns away, because it measures the cost of the scan, by
// which query() decides on building an index.
StoreResult Store::selectByScan(const std::string& node, const QuerySpec& shape, std::vector<Selected>& out, size_t& childCount) {
    const Order order = shape.order == Order::None ? Order::Key : shape.order;
    const std::optional<std::string> target = shape.equalTo ? std::optional(valueOrderBytes(*shape.equalTo)) : std::nullopt;
    const size_t limit = shape.limitToFirst ? *shape.limitToFirst : shape.limitToLast ? *shape.limitToLast : SIZE_MAX;
    // The first n are kept in a heap whose top is the largest of them (the last n: the smallest).
    std::vector<Candidate> heap;
    auto firstLess = [](const Candidate& a, const Candidate& b) { return a < b; };
    auto lastLess = [](const Candidate& a, const Candidate& b) { return b < a; };
    const bool last = shape.limitToLast.has_value();
    childCount = 0;
    auto r = scanChildren(
        m_db, node, order, joinPath(shape.childPath),
        [&](const std::string& key, const std::string& bytes, const std::string* rows) {
            ++childCount;
            if (target && bytes != *target) return;
            Candidate c{bytes, keyOrderBytes(key), key, std::nullopt};
            if (limit == SIZE_MAX) {
                if (rows) c.rows = *rows;
                heap.push_back(std::move(c));
                return;
            }
            if (heap.size() == limit) {
                // With limitToFirst 2 and sort values 5, 3, 4, the heap holds 5 and 3 with 5 on
                // top; 4 is smaller, so 5 leaves and the answer is 3, 4. With limitToLast 2 the
                // top is 3, which 4 replaces, giving 4, 5. The packed rows are copied only for a
                // child that passes this test.
                if (last ? !(heap.front() < c) : !(c < heap.front())) return;
                last ? std::pop_heap(heap.begin(), heap.end(), lastLess) : std::pop_heap(heap.begin(), heap.end(), firstLess);
                heap.pop_back();
            }
            if (rows) c.rows = *rows;
            heap.push_back(std::move(c));
            last ? std::push_heap(heap.begin(), heap.end(), lastLess) : std::push_heap(heap.begin(), heap.end(), firstLess);
        },
        [&](const char* what) { return sqlError(what); });
    if (r) return r;
    // The heap order is of no use to the caller. Both kinds of limit end up ascending, as
    // selectByIndex() also returns them.
    std::sort(heap.begin(), heap.end());
    out.clear();
    out.reserve(heap.size());
    for (auto& c : heap) {
        Selected& s = out.emplace_back();
        s.sort = {std::move(c.sort), std::move(c.keyorder)};
        s.key = std::move(c.key);
        if (c.rows) s.decoded = unpackRows(*c.rows, childAt(node, s.key).size(), s.value, s.bytes);
    }
    return std::nullopt;
}

// The children an index selects, in query order; with `after`, only those past it in the query's
// direction (at most `limit`), to fill up a mended answer.
StoreResult Store::selectByIndex(const std::string& node, const Index& index, const QuerySpec& shape, std::vector<Selected>& out,
                                 const SortKey* after, size_t limit) {
    const bool last = shape.limitToLast.has_value();
    // Numbered parameters let one set of binds serve all eight statements: ?1 index, ?2 limit, ?3
    // wanted sort bytes, ?4 and ?5 the sort key to continue from. With equalTo, sort is fixed, so
    // ?4 does not appear, but ?5 still makes room for it and binding it is accepted.
    static const char* const kSql[2][2][2] = {
        // [equalTo][after][last]
        {{"SELECT key, sort, keyorder, child_rows FROM ordered WHERE order_id = ?1 ORDER BY sort, keyorder LIMIT ?2",
          "SELECT key, sort, keyorder, child_rows FROM ordered WHERE order_id = ?1 ORDER BY sort DESC, keyorder DESC LIMIT ?2"},
         {"SELECT key, sort, keyorder, child_rows FROM ordered WHERE order_id = ?1 AND (sort, keyorder) > (?4, ?5) ORDER BY sort, keyorder LIMIT ?2",
          "SELECT key, sort, keyorder, child_rows FROM ordered WHERE order_id = ?1 AND (sort, keyorder) < (?4, ?5) "
          "ORDER BY sort DESC, keyorder DESC LIMIT ?2"}},
        {{"SELECT key, sort, keyorder, child_rows FROM ordered WHERE order_id = ?1 AND sort = ?3 ORDER BY keyorder LIMIT ?2",
          "SELECT key, sort, keyorder, child_rows FROM ordered WHERE order_id = ?1 AND sort = ?3 ORDER BY keyorder DESC LIMIT ?2"},
         {"SELECT key, sort, keyorder, child_rows FROM ordered WHERE order_id = ?1 AND sort = ?3 AND keyorder > ?5 ORDER BY keyorder LIMIT ?2",
          "SELECT key, sort, keyorder, child_rows FROM ordered WHERE order_id = ?1 AND sort = ?3 AND keyorder < ?5 ORDER BY keyorder DESC LIMIT ?2"}}};
    Stmt& q = prepared(kSql[shape.equalTo ? 1 : 0][after ? 1 : 0][last ? 1 : 0]);
    ResetOnExit qReset{q};
    q.bind(1, index.id);
    // When filling up, the caller's limit replaces the query's own. SQLite takes -1 as no limit.
    long long count = after ? static_cast<long long>(limit)
                      : shape.limitToFirst ? static_cast<long long>(*shape.limitToFirst)
                      : last               ? static_cast<long long>(*shape.limitToLast)
                                           : -1;
    q.bind(2, count);
    if (shape.equalTo) q.bindBlob(3, valueOrderBytes(*shape.equalTo));
    if (after) {
        q.bindBlob(4, after->first);
        q.bindBlob(5, after->second);
    }
    out.clear();
    // Reserves for at most 4096, since a query may ask for far more children than the node has.
    if (count > 0) out.reserve(static_cast<size_t>(std::min(count, 4096LL)));
    const size_t at = node.empty() ? 0 : node.size() + 1;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        Selected& s = out.emplace_back();
        s.key = q.text(0);
        if (after) s.sort = {q.blob(1), q.blob(2)};  // a first read hands its answer out without them
        // A null copy, or one that does not unpack, is left undecoded, and readChild() reads that
        // child from the tree instead.
        if (!q.isNull(3)) s.decoded = unpackRows(q.view(3), at + s.key.size(), s.value, s.bytes);
    }
    if (rc != SQLITE_DONE) return sqlError("reading the store");
    // A query for the last n reads backwards to reach them first: from 1 to 5 with n = 2 the rows
    // are 5, 4, and reversed they are 4, 5.
    if (last) std::reverse(out.begin(), out.end());
    return std::nullopt;
}

// Moves the decoded value out, so it works once per Selected. An undecoded child is read from the
// tree, which must happen in the transaction that selected it or the two could differ.
StoreResult Store::readChild(const std::string& node, Selected& s, nlohmann::json& out, size_t* bytes) {
    if (!s.decoded) return readNode(childAt(node, s.key), out, bytes);
    out = std::move(s.value);
    if (bytes) *bytes += s.bytes;
    return std::nullopt;
}

StoreResult Store::query(const Path& path, const QuerySpec& shape, ChildList& out) {
    std::shared_ptr<const QueryAnswer> answer;
    out.clear();
    if (auto e = query(path, shape, answer)) return e;
    // The JSON object holds its children by key, not in query order, so the list follows
    // answer->order.
    for (const auto& key : answer->order) out.emplace_back(key, answer->value.at(key));
    return std::nullopt;
}

StoreResult Store::query(const Path& path, const QuerySpec& shape, std::shared_ptr<const QueryAnswer>& out) {
    static const auto kNone = std::make_shared<const QueryAnswer>();
    // out is never left null: every early return and every error leaves the shared empty answer in
    // place.
    out = kNone;
    ReadTxn t(*this);
    if (auto e = t.begin()) return e;
    const std::string node = joinPath(path);
    const Order order = shape.order == Order::None ? Order::Key : shape.order;
    // A query for one key needs no order: it reads that child directly and bypasses cache and
    // indexes. An integer is turned into text, so 12 finds the key "12", and a value that cannot
    // be a key matches nothing.
    if (order == Order::Key && shape.equalTo) {
        std::string key;
        if (shape.equalTo->is_string()) key = shape.equalTo->get<std::string>();
        else if (shape.equalTo->is_number_integer()) key = shape.equalTo->dump();
        else return std::nullopt;
        if (!isValidKey(key)) return std::nullopt;
        nlohmann::json value;
        if (auto e = readNode(childAt(node, key), value)) return e;
        if (value.is_null()) return std::nullopt;
        auto answer = std::make_shared<QueryAnswer>();
        answer->value[key] = std::move(value);
        answer->order.push_back(key);
        out = std::move(answer);
        return std::nullopt;
    }
    if (shape.equalTo && (shape.equalTo->is_object() || shape.equalTo->is_array())) return std::nullopt;

    const std::string child = joinPath(shape.childPath);
    // The separators keep neighbouring fields apart. "-" cannot be mistaken for a wanted value,
    // since the text "-" is dumped with its quotes.
    const std::string cacheKey = fmt::format("{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", node, static_cast<int>(order), child,
                                             shape.equalTo ? shape.equalTo->dump() : std::string("-"),
                                             shape.limitToFirst ? static_cast<long long>(*shape.limitToFirst) : -1,
                                             shape.limitToLast ? static_cast<long long>(*shape.limitToLast) : -1);
    if (auto hit = m_cache.find(cacheKey); hit != m_cache.end()) {
        // Moves the entry to the front of the recency list. splice keeps list iterators valid, so
        // the one stored in the entry still points to it. The answer itself is current, because
        // sync() dropped outdated ones when the transaction began.
        m_lru.splice(m_lru.begin(), m_lru, hit->second.lru);
        out = hit->second.answer;
        return std::nullopt;
    }
    std::vector<Selected> selected;
    size_t childCount = 0;
    const Index* index = findIndex(node, order, child);
    if (auto e = index ? selectByIndex(node, *index, shape, selected) : selectByScan(node, shape, selected, childCount)) return e;
    Cached entry;
    entry.path = path;
    entry.node = node;
    entry.shape = shape;
    entry.order = order;
    entry.child = child;
    entry.answer = std::make_shared<QueryAnswer>();
    const size_t limit = shape.limitToFirst ? *shape.limitToFirst : shape.limitToLast ? *shape.limitToLast : SIZE_MAX;
    // Fewer children than the limit means that the answer holds all there are. mend() relies on
    // this to tell whether children outside the answer may exist.
    entry.complete = selected.size() < limit;
    entry.answer->order.reserve(selected.size());
    for (auto& s : selected) {
        nlohmann::json value;
        if (auto e = readChild(node, s, value, &entry.bytes)) return e;
        if (value.is_null()) continue;
        entry.answer->value[s.key] = std::move(value);
        entry.answer->order.push_back(std::move(s.key));
    }
    entry.bytes += 64 * selected.size();
    // The read transaction ends here because tryBuildIndex() begins a write transaction on the
    // same connection.
    t.end();
    out = entry.answer;
    remember(cacheKey, std::move(entry));
    // childCount stays 0 when an index answered, and a scan that crosses the threshold pays for an
    // index once so that later queries of this shape avoid scanning.
    if (!index && childCount >= m_options.indexFrom) tryBuildIndex(node, order, child);
    return std::nullopt;
}

// Mends a kept answer after this client changed the child `key` of its node.
bool Store::mend(Cached& c, const std::string& key) {
    std::optional<std::string> bytes;
    if (orderBytesOf(c.node, key, c.order, c.child, bytes)) return false;
    // A child that no longer matches equalTo is treated like a deleted one: it only has to leave
    // the answer.
    if (bytes && c.shape.equalTo && *bytes != valueOrderBytes(*c.shape.equalTo)) bytes.reset();
    // Handed out and still held (on the main thread, say): copy. Held by the cache alone: the fence
    // orders every earlier reader's last use before the change.
    if (c.answer.use_count() > 1) c.answer = std::make_shared<QueryAnswer>(*c.answer);
    std::atomic_thread_fence(std::memory_order_acquire);
    QueryAnswer& a = *c.answer;
    auto& order = a.order;
    // Sort keys run parallel to order, and each change below touches both at the same position.
    // They are worked out from the values the answer still holds, so this has to come before the
    // changed child is removed.
    if (c.sortKeys.size() != order.size()) {
        // The answer's first mend: its children's sort keys, from their values.
        c.sortKeys.clear();
        c.sortKeys.reserve(order.size() + 1);
        for (const auto& k : order) c.sortKeys.emplace_back(orderBytesOfValue(a.value.at(k), c.order, c.shape.childPath), keyOrderBytes(k));
    }
    if (auto it = std::find(order.begin(), order.end(), key); it != order.end()) {
        size_t pos = static_cast<size_t>(it - order.begin());
        order.erase(it);
        c.sortKeys.erase(c.sortKeys.begin() + static_cast<long>(pos));
        a.value.erase(key);
    }
    const bool first = !c.shape.limitToLast.has_value();
    const size_t limit = c.shape.limitToFirst ? *c.shape.limitToFirst : c.shape.limitToLast ? *c.shape.limitToLast : SIZE_MAX;
    if (bytes) {
        SortKey sk{*bytes, keyOrderBytes(key)};
        size_t pos = static_cast<size_t>(std::lower_bound(c.sortKeys.begin(), c.sortKeys.end(), sk) - c.sortKeys.begin());
        // Past the end of a partial answer, the child may come after others the answer never held.
        bool inside = limit == SIZE_MAX || c.complete || (first ? pos < order.size() : pos > 0);
        if (inside) {
            nlohmann::json value;
            if (readNode(childAt(c.node, key), value) || value.is_null()) return false;
            a.value[key] = std::move(value);
            order.insert(order.begin() + static_cast<long>(pos), key);
            c.sortKeys.insert(c.sortKeys.begin() + static_cast<long>(pos), std::move(sk));
        }
        // The new child pushed one out: the last for limitToFirst, the first for limitToLast. That
        // one still exists in the node, so the answer is no longer complete.
        if (order.size() > limit) {
            size_t drop = first ? order.size() - 1 : 0;
            a.value.erase(order[drop]);
            order.erase(order.begin() + static_cast<long>(drop));
            c.sortKeys.erase(c.sortKeys.begin() + static_cast<long>(drop));
            c.complete = false;
        }
    }
    // Say limitToFirst 3 holds sort values 1, 2, 3 and the 2 becomes 9. The child is removed and
    // not put back, as 9 lies past the end. The index is then asked for one child after 3, and
    // returns the 9 itself if nothing comes before it.
    if (order.size() < limit && !c.complete) {
        // Fill up from the index, past the answer's last child in the query's direction.
        const Index* index = findIndex(c.node, c.order, c.child);
        // Without an index the gap could only be filled by a scan, and an empty answer has no edge
        // to continue from, so the next query reads it anew.
        if (!index || order.empty()) return false;
        std::vector<Selected> more;
        const SortKey& edge = first ? c.sortKeys.back() : c.sortKeys.front();
        const size_t want = limit - order.size();
        if (selectByIndex(c.node, *index, c.shape, more, &edge, want)) return false;
        // Getting fewer than asked for means that the index ran out, so the answer now holds every
        // match.
        c.complete = more.size() < want;
        for (size_t i = 0; i < more.size(); ++i) {
            // The rows come in ascending order. For the last n each goes to the front, so they are
            // taken from the highest down to keep the answer ascending.
            auto& s = first ? more[i] : more[more.size() - 1 - i];
            nlohmann::json value;
            if (readChild(c.node, s, value) || value.is_null()) return false;
            a.value[s.key] = std::move(value);
            if (first) {
                order.push_back(s.key);
                c.sortKeys.push_back(s.sort);
            } else {
                order.insert(order.begin(), s.key);
                c.sortKeys.insert(c.sortKeys.begin(), s.sort);
            }
        }
    }
    // Gives null rather than an empty object, as a node without children reads elsewhere.
    if (order.empty()) a.value = nullptr;
    return true;
}

// ---------------------------------------------------------------- indexes

StoreResult Store::orderBytesOf(const std::string& node, const std::string& key, Order order, const std::string& child,
                                std::optional<std::string>& bytes) {
    // Finds one child's sort bytes with a few lookups instead of reading all its rows. Bytes left
    // empty (nullopt) mean that the child does not exist; the missing-value bytes mean that it
    // exists but has nothing at the ordered path.
    const std::string at = childAt(node, key);
    bool exists = false;
    if (auto e = childExists(at, exists)) return e;
    bytes.reset();
    if (!exists) return std::nullopt;
    if (order == Order::Key || order == Order::None) {
        bytes = std::string();
        return std::nullopt;
    }
    const std::string leafAt = order == Order::Value ? at : at + "/" + child;
    Stmt& leaf = prepared("SELECT value FROM tree WHERE path = ?");
    ResetOnExit leafReset{leaf};
    leaf.bind(1, leafAt);
    int rc = leaf.step();
    if (rc == SQLITE_ROW) {
        bytes = valueOrderBytes(parseLeaf(leaf.text(0)));
        return std::nullopt;
    }
    if (rc != SQLITE_DONE) return sqlError("reading the store");
    // The child exists but has no row of its own, so there are rows below it and it is an object.
    if (order == Order::Value) {
        bytes = kObjectBytes;
        return std::nullopt;
    }
    bool below = false;
    // Tells an object at the ordered path from nothing there: either way there is no row at the
    // path itself.
    Stmt& under = prepared("SELECT 1 FROM tree WHERE path >= ?1 AND path < ?2 LIMIT 1");
    ResetOnExit underReset{under};
    under.bind(1, leafAt + "/");
    under.bind(2, leafAt + "0");
    rc = under.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return sqlError("reading the store");
    below = rc == SQLITE_ROW;
    bytes = below ? kObjectBytes : kMissingBytes;
    return std::nullopt;
}

// Brings one child's index row in line with the tree. It reads the tree after the writes, so it
// must run later in the same transaction, as afterWrites() arranges.
StoreResult Store::refreshIndexEntry(const std::string& node, const Index& index, const std::string& key) {
    // The child's rows, as far as a copy takes them; past that, its order is looked up.
    const std::string at = childAt(node, key);
    ChildSorter sorter{index.order, index.child, {}};
    RowPacker packer;
    sorter.start();
    packer.start();
    bool exists = false;
    {
        Stmt& q = prepared("SELECT path, value FROM tree WHERE path = ?1 OR (path >= ?2 AND path < ?3) ORDER BY path");
        ResetOnExit qReset{q};
        bindSubtree(q, at);
        std::string text;
        int rc = SQLITE_DONE;
        // Stops at the row that outgrows the copy, so a huge child is not read to its end. The
        // sort bytes seen up to then may be unfinished, which is why orderBytesOf() looks them up
        // instead.
        while (packer.whole && (rc = q.step()) == SQLITE_ROW) {
            exists = true;
            const std::string_view path = q.view(0);
            const std::string_view rest = path.size() > at.size() ? path.substr(at.size() + 1) : std::string_view();
            text.assign(q.view(1));
            sorter.row(rest, text);
            packer.row(rest, text);
        }
        if (packer.whole && rc != SQLITE_DONE) return sqlError("reading the store");
    }
    std::optional<std::string> bytes;
    if (!packer.whole) {
        if (auto e = orderBytesOf(node, key, index.order, index.child, bytes)) return e;
    } else if (exists) {
        bytes = sorter.bytes;
    }
    // No rows are left for the child: it was deleted, so its index row goes as well. Deleting a
    // row that was never there is no error.
    if (!bytes) {
        Stmt& del = prepared("DELETE FROM ordered WHERE order_id = ? AND key = ?");
    ResetOnExit delReset{del};
        del.bind(1, index.id);
        del.bind(2, key);
        if (del.step() != SQLITE_DONE) return sqlError("writing the store");
        return std::nullopt;
    }
    // Replaces the child's row whether or not its order moved (the keys are unique too).
    Stmt& put = prepared("INSERT OR REPLACE INTO ordered(order_id, sort, keyorder, key, child_rows) VALUES(?, ?, ?, ?, ?)");
    ResetOnExit putReset{put};
    put.bind(1, index.id);
    put.bindBlob(2, *bytes);
    put.bindBlob(3, keyOrderBytes(key));
    put.bind(4, key);
    if (packer.whole) put.bindBlob(5, packer.bytes);
    if (put.step() != SQLITE_DONE) return sqlError("writing the store");
    return std::nullopt;
}

// Empties the index and fills it from a scan of the node. It needs a write transaction, since in
// between the index is incomplete.
StoreResult Store::rebuildIndex(const std::string& node, const Index& index) {
    {
        Stmt del(m_db, "DELETE FROM ordered WHERE order_id = ?");
        del.bind(1, index.id);
        if (del.step() != SQLITE_DONE) return sqlError("writing the store");
    }
    Stmt put(m_db, "INSERT INTO ordered(order_id, sort, keyorder, key, child_rows) VALUES(?, ?, ?, ?, ?)");
    bool failed = false;
    auto r = scanChildren(
        m_db, node, index.order, index.child,
        [&](const std::string& key, const std::string& bytes, const std::string* rows) {
            // The callback cannot stop the scan, so after a failed insertion the remaining
            // children are passed over and the error is returned at the end.
            if (failed) return;
            put.reset();
            put.bind(1, index.id);
            put.bindBlob(2, bytes);
            put.bindBlob(3, keyOrderBytes(key));
            put.bind(4, key);
            if (rows) put.bindBlob(5, *rows);
            failed = put.step() != SQLITE_DONE;
        },
        [&](const char* what) { return sqlError(what); });
    if (r) return r;
    if (failed) return sqlError("writing the store");
    return std::nullopt;
}

// Builds an index for a large node's order when the write lock is free at once; a busy store only
// means the next query scans again.
void Store::tryBuildIndex(const std::string& node, Order order, const std::string& child) {
    // With no waiting time, a lock held by another process fails the attempt at once. The query
    // already has its answer, so a failure is only logged.
    sqlite3_busy_timeout(m_db, 0);
    {
        WriteScope w(*this);
        auto build = [&]() -> StoreResult {
            if (auto e = w.begin()) return e;
            // begin() has just synced the index list, so an index that another process built in
            // the meantime shows up here and is not made twice.
            if (findIndex(node, order, child)) return w.commit();
            Stmt add(m_db, "INSERT INTO orders(node, kind, child) VALUES(?, ?, ?)");
            add.bind(1, node);
            add.bind(2, static_cast<long long>(order));
            add.bind(3, child);
            if (add.step() != SQLITE_DONE) return sqlError("writing the store");
            Index index{sqlite3_last_insert_rowid(m_db), order, child};
            if (auto e = rebuildIndex(node, index)) return e;
            // Other clients compare this number in sync(). Without the step up they would not
            // learn of the index and would write without maintaining it.
            if (auto e = exec("UPDATE klov_meta SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT) WHERE key='orders'")) return e;
            return w.commit();
        };
        if (auto e = build()) spdlog::debug("store: no index for {} yet: {}", node, e->message);
    }
    // Comes after the block so that the write transaction is already over. This connection's own
    // commit does not change its data_version, so sync() would not reload the list; it is loaded
    // explicitly below.
    sqlite3_busy_timeout(m_db, m_options.busyTimeoutMs);
    ReadTxn t(*this);
    if (t.begin()) return;
    if (auto e = loadIndexes()) spdlog::warn("store: {}", e->message);
}

// ---------------------------------------------------------------- writes

StoreResult Store::clearForWrite(const Path& path, bool clearAncestors) {
    if (path.empty()) return exec("DELETE FROM tree");
    Stmt& del = prepared("DELETE FROM tree WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
    ResetOnExit delReset{del};
    bindSubtree(del, joinPath(path));
    if (del.step() != SQLITE_DONE) return sqlError("writing the store");
    if (clearAncestors) {
        // A leaf above the written path turns into a node.
        Stmt& anc = prepared("DELETE FROM tree WHERE path = ?");
    ResetOnExit ancReset{anc};
        std::string a;
        // For "a/b/c" this removes rows at "a" and "a/b" but not the path itself. Without it, "a"
        // could be a leaf and a node at once.
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            a += (i ? "/" : "") + path[i];
            anc.reset();
            anc.bind(1, a);
            if (anc.step() != SQLITE_DONE) return sqlError("writing the store");
        }
    }
    return std::nullopt;
}

// Replaces one subtree within the caller's transaction. Indexes and the change log are not
// touched, so afterWrites() has to follow before the commit.
StoreResult Store::writeInTxn(const Path& path, const nlohmann::json& value) {
    if (auto e = clearForWrite(path, !value.is_null())) return e;
    std::vector<std::pair<std::string, std::string>> rows;
    flatten(value, joinPath(path), rows);
    Stmt& ins = prepared("INSERT INTO tree(path, value) VALUES(?, ?)");
    ResetOnExit insReset{ins};
    for (const auto& [p, v] : rows) {
        ins.reset();
        ins.bind(1, p);
        ins.bind(2, v);
        if (ins.step() != SQLITE_DONE) return sqlError("writing the store");
    }
    return std::nullopt;
}

// After the writes of one transaction: the indexes under or above each written path follow it, and
// the change log records the paths (keeping its last changeLogRows entries).
StoreResult Store::afterWrites(const std::vector<Path>& paths) {
    std::set<std::pair<std::string, long long>> rebuilt;
    std::vector<std::tuple<std::string, const Index*, std::string>> refresh;
    for (const auto& p : paths) {
        const std::string at = joinPath(p);
        // Indexes of nodes at or below the path: the whole node was replaced.
        for (auto it = at.empty() ? m_indexes.begin() : m_indexes.lower_bound(at); it != m_indexes.end(); ++it) {
            if (!isPathPrefix(at, it->first)) {
                // Text order puts "a-b" and "ab" on either side of "a/x". Starting at "a", the
                // loop therefore passes over names that merely begin with the same text and stops
                // at the first one that does not.
                if (it->first.compare(0, at.size(), at) != 0) break;
                continue;  // a sibling that shares the text ("ab" after "a")
            }
            for (const auto& index : it->second)
                if (rebuilt.emplace(it->first, index.id).second)
                    if (auto e = rebuildIndex(it->first, index)) return e;
        }
        // Indexes of nodes above it: one child changed.
        std::string node;
        for (size_t i = 0; i < p.size(); ++i) {
            if (auto it = m_indexes.find(node); it != m_indexes.end())
                for (const auto& index : it->second) refresh.emplace_back(node, &index, p[i]);
            node = childAt(node, p[i]);
        }
    }
    // Kept until all rebuilds are done: a rebuilt index already has the child right, whichever
    // path caused the rebuild.
    for (const auto& [node, index, key] : refresh)
        if (!rebuilt.count({node, index->id}))
            if (auto e = refreshIndexEntry(node, *index, key)) return e;
    Stmt& log = prepared("INSERT INTO changes(path) VALUES(?)");
    ResetOnExit logReset{log};
    for (const auto& p : paths) {
        log.reset();
        log.bind(1, joinPath(p));
        if (log.step() != SQLITE_DONE) return sqlError("writing the store");
    }
    // The seq of the newest entry, not yet committed. wrote() takes it over into m_lastSeq only
    // after the commit.
    m_pendingSeq = sqlite3_last_insert_rowid(m_db);
    Stmt& trim = prepared("DELETE FROM changes WHERE seq <= ?");
    ResetOnExit trimReset{trim};
    // With the newest entry at 500 and 100 rows to keep, entries up to 400 go. At least one row
    // always stays, so sync() in other clients can still read the newest seq.
    trim.bind(1, m_pendingSeq - std::max(1LL, m_options.changeLogRows));
    if (trim.step() != SQLITE_DONE) return sqlError("writing the store");
    return std::nullopt;
}

// After a commit: this client has seen its own entries of the change log, and drops its answers under
// the written paths.
void Store::wrote(const std::vector<Path>& paths) {
    // Skipping ahead passes over nothing foreign: the sync() of the write transaction took in all
    // earlier entries, and the lock kept others from adding any before ours.
    m_lastSeq = std::max(m_lastSeq, m_pendingSeq);
    std::vector<std::pair<std::string, std::string>> mends;  // (cache key, changed child)
    for (const auto& p : paths) {
        for (auto it = m_cache.begin(); it != m_cache.end();) {
            const Path& at = it->second.path;
            // The written path is the answer's node or lies above it, so the whole node was
            // replaced and there is nothing to mend.
            if (isPrefix(p, at)) {
                m_cacheBytes -= it->second.bytes;
                m_lru.erase(it->second.lru);
                it = m_cache.erase(it);
                continue;
            }
            // The write lies below the answer's node, so exactly one of its children changed, the
            // path's next segment. The cache key is noted and not an iterator, because the
            // transaction opened below may drop entries.
            if (isPrefix(at, p)) mends.emplace_back(it->first, p[at.size()]);
            ++it;
        }
    }
    if (mends.empty()) return;
    ReadTxn t(*this);
    // If the new state cannot be read, none of the answers can be checked, so all are dropped.
    if (t.begin()) {
        dropAllCached();
        return;
    }
    for (const auto& [cacheKey, key] : mends) {
        auto it = m_cache.find(cacheKey);
        if (it == m_cache.end()) continue;  // another process's write dropped it meanwhile
        if (!mend(it->second, key)) {
            m_cacheBytes -= it->second.bytes;
            m_lru.erase(it->second.lru);
            m_cache.erase(it);
        }
    }
}

// Keeps one compiled statement per SQL text. Callers share the returned statement, so the same
// text must not be used again while an earlier use is still reading its rows.
SqlStatement& Store::prepared(const char* sql) {
    auto& p = m_prepared[sql];
    if (!p) p = std::make_unique<SqlStatement>(m_db, sql);
    p->reset();
    return *p;
}

StoreResult Store::set(const Path& path, const nlohmann::json& value) { return update(path, {{Path{}, value}}); }

// Applies all writes or none: a failure before the commit returns through the scope's rollback.
// Paths are relative to base, and a later write to the same path replaces an earlier one. The
// cache changes only after the commit, so a failed update leaves it correct.
StoreResult Store::update(const Path& base, const std::vector<std::pair<Path, nlohmann::json>>& writes) {
    WriteScope w(*this);
    if (auto e = w.begin()) return e;
    std::vector<Path> full;
    for (const auto& [rel, value] : writes) {
        Path p = base;
        p.insert(p.end(), rel.begin(), rel.end());
        if (auto e = writeInTxn(p, value)) return e;
        full.push_back(std::move(p));
    }
    if (auto e = afterWrites(full)) return e;
    if (auto e = w.commit()) return e;
    wrote(full);
    return std::nullopt;
}

// Puts all requests into one transaction, so they share a single commit and its sync to disk. On
// success each result stays empty, which means no error.
std::vector<StoreResult> Store::updateAll(const std::vector<StoreWrite>& requests) {
    std::vector<StoreResult> results(requests.size());
    if (requests.size() > 1) {
        const long long seqAtStart = m_pendingSeq;
        std::vector<Path> all;
        // false: the shared transaction failed somewhere and nothing of it was committed.
        auto together = [&]() -> bool {
            WriteScope w(*this);
            if (w.begin()) return false;
            for (const auto& request : requests)
                for (const auto& [rel, value] : request.writes) {
                    Path p = request.base;
                    p.insert(p.end(), rel.begin(), rel.end());
                    if (writeInTxn(p, value)) return false;
                    all.push_back(std::move(p));
                }
            if (afterWrites(all)) return false;
            // commit() returns nothing on success, so the negation is true exactly when everything
            // was committed.
            return !w.commit();
        };
        if (together()) {
            wrote(all);
            return results;
        }
        // The rolled-back entries never reached the log, so the seq noted for them is taken back.
        // Otherwise wrote() could move m_lastSeq past entries that other clients are still to
        // write.
        m_pendingSeq = seqAtStart;
    }
    // Alone, or after a failure: each request in a transaction of its own, with its own answer.
    for (size_t i = 0; i < requests.size(); ++i) results[i] = update(requests[i].base, requests[i].writes);
    return results;
}

// ---------------------------------------------------------------- the cache of answers

void Store::dropCached(const Path& path) {
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        // Takes answers of nodes above, at and below the changed path. For "a/b" that is the root,
        // "a", "a/b" and "a/b/c", but not "a/d".
        if (isPrefix(path, it->second.path) || isPrefix(it->second.path, path)) {
            m_cacheBytes -= it->second.bytes;
            m_lru.erase(it->second.lru);
            it = m_cache.erase(it);
        } else {
            ++it;
        }
    }
}

void Store::dropAllCached() {
    m_cache.clear();
    m_lru.clear();
    m_cacheBytes = 0;
}

void Store::remember(const std::string& cacheKey, Cached entry) {
    if (entry.bytes > m_options.cacheBytes / 4) return;  // a huge answer is not worth keeping
    // An entry under the same key is taken out completely first, so its size and its place in the
    // list are not counted twice.
    if (auto old = m_cache.find(cacheKey); old != m_cache.end()) {
        m_cacheBytes -= old->second.bytes;
        m_lru.erase(old->second.lru);
        m_cache.erase(old);
    }
    m_lru.push_front(cacheKey);
    entry.lru = m_lru.begin();
    m_cacheBytes += entry.bytes;
    m_cache.emplace(cacheKey, std::move(entry));
    // Throws out the answers unused for longest. The new one is at the front and takes at most a
    // quarter of the limit, so it is not evicted by its own arrival. Readers that still hold an
    // evicted answer keep it through their shared pointer.
    while (m_cacheBytes > m_options.cacheBytes && !m_lru.empty()) {
        auto victim = m_cache.find(m_lru.back());
        m_cacheBytes -= victim->second.bytes;
        m_cache.erase(victim);
        m_lru.pop_back();
    }
}

// ---------------------------------------------------------------- import

// Writes the leaves of a JSON document as the parser meets them.
class ImportHandler : public ScalarEvents<ImportHandler> {
    friend class ScalarEvents<ImportHandler>;

public:
    ImportHandler(Store& store, Path base) : m_store(store), m_base(std::move(base)), m_insert(store.m_db, "INSERT INTO tree(path, value) VALUES(?, ?)") {}

    std::optional<StoreError> error;
    std::vector<Path> written;

    bool start_object(std::size_t) override {
        // The outermost object is the base itself and adds no path segment, so begin() is not
        // called for it. From here on, m_levels has one entry more than m_path whenever a value
        // begins.
        if (m_levels.empty()) {
            m_levels.push_back({});
            return true;
        }
        if (!begin()) return false;
        m_levels.push_back({});
        return true;
    }
    bool key(string_t& k) override {
        if (auto e = keyError(k)) return invalid(*e);
        // Only hashes are kept, which need far less room than the keys in an object with very many
        // children. They are compared when the object ends.
        m_levels.back().hashes.push_back(std::hash<std::string>{}(k));
        // Used up by the very next value in begin(), before any nested key can replace it.
        m_key = k;
        return true;
    }
    bool end_object() override { return endContainer(); }
    bool start_array(std::size_t) override {
        if (m_levels.empty()) return invalid("the file must hold a JSON object");
        if (!begin()) return false;
        m_levels.push_back({true, 0, {}});
        return true;
    }
    bool end_array() override { return endContainer(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        if (!error) {
            bool range = dynamic_cast<const nlohmann::json::out_of_range*>(&ex) != nullptr;
            error = StoreError{ErrorKind::InvalidInput,
                               fmt::format("invalid JSON: {}{}", range ? "a number is out of range: " : "", printable(ex.what()))};
        }
        return false;
    }

private:
    struct Level {
        bool array = false;
        size_t next = 0;
        std::vector<size_t> hashes;  // of the keys met, to refuse a repeated one
    };

    bool invalid(const std::string& message) {
        if (!error) error = StoreError{ErrorKind::InvalidInput, message};
        return false;
    }
    bool failed(const StoreError& e) {
        if (!error) error = e;
        return false;
    }
    // A value begins at the current position.
    bool begin() {
        if (m_levels.size() > static_cast<size_t>(kMaxDepth)) return invalid(fmt::format("the value is nested deeper than {} levels", kMaxDepth));
        Level& top = m_levels.back();
        // Array elements are stored under their position, so ["x","y"] becomes the children "0"
        // and "1".
        m_path.push_back(top.array ? std::to_string(top.next++) : m_key);
        // Only a direct child of the base clears old rows and counts as written. This happens for
        // a null or an empty object too, which thereby deletes the child.
        if (m_levels.size() == 1) {
            Path full = m_base;
            full.push_back(m_path.front());
            // Leaves above the base stay for now, because a document holding only nulls must not
            // remove them; scalar() clears them with the first real value.
            if (auto e = m_store.clearForWrite(full, false)) return failed(*e);
            written.push_back(std::move(full));
        }
        return true;
    }
    bool endContainer() {
        Level& top = m_levels.back();
        // Sorting brings equal hashes together, so one pass finds a repeated key. Rows already
        // written for it are undone by the rollback. An array has no hashes and passes.
        std::sort(top.hashes.begin(), top.hashes.end());
        if (std::adjacent_find(top.hashes.begin(), top.hashes.end()) != top.hashes.end())
            return invalid(fmt::format("a key appears twice in the object at {}", printable(joinPath(m_path).empty() ? "/" : joinPath(m_path))));
        m_levels.pop_back();
        // The outermost object added no segment, so there is none to remove when it ends.
        if (!m_path.empty() && !m_levels.empty()) m_path.pop_back();
        return true;
    }
    bool scalar(const nlohmann::json& v) {
        if (m_levels.empty()) return invalid("the file must hold a JSON object");
        if (!begin()) return false;
        if (!v.is_null()) {
            // Once is enough, since all children share the same ancestors. The call also clears
            // the child's own rows again, which is harmless because no leaf has been inserted yet.
            if (!m_ancestorsCleared) {
                Path full = m_base;
                full.push_back(m_path.front());
                if (auto e = m_store.clearForWrite(full, true)) return failed(*e);
                m_ancestorsCleared = true;
            }
            Path full = m_base;
            full.insert(full.end(), m_path.begin(), m_path.end());
            m_insert.reset();
            m_insert.bind(1, joinPath(full));
            m_insert.bind(2, v.dump());
            if (m_insert.step() != SQLITE_DONE) return failed(m_store.sqlError("writing the store"));
        }
        m_path.pop_back();
        return true;
    }

    Store& m_store;
    Path m_base;
    Stmt m_insert;
    Path m_path;  // below m_base
    std::string m_key;
    std::vector<Level> m_levels;
    bool m_ancestorsCleared = false;
};

// Imports in one transaction: any error leaves the store as it was, and children stays 0 until the
// commit has succeeded.
StoreResult Store::importJson(const Path& base, std::istream& in, size_t& children) {
    children = 0;
    WriteScope w(*this);
    if (auto e = w.begin()) return e;
    std::vector<Path> written;
    {
        ImportHandler handler(*this, base);
        bool ok = nlohmann::json::sax_parse(in, &handler);
        if (!ok || handler.error) return handler.error ? *handler.error : StoreError{ErrorKind::InvalidInput, "invalid JSON"};
        written = std::move(handler.written);
    }
    // An empty object has no children to replace, so the untouched transaction is simply rolled
    // back and the result is success with 0 children.
    if (written.empty()) return std::nullopt;
    if (auto e = afterWrites(written)) return e;
    if (auto e = w.commit()) return e;
    wrote(written);
    children = written.size();
    return std::nullopt;
}

}  // namespace backend
