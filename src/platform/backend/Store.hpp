#pragma once
// The embedded tree store: the tree kept in an SQLite file (one row per leaf, WAL, durable commits),
// read on demand. A read of one node reads the rows of that node only; an ordered query reads its
// answer from an index kept in the file (the children of one node in their order by key, by a child
// or by value, each with a copy of its rows unless it is large; built the first time a large node
// is queried that way and kept up to date by every write), in one pass over the children it selects.
// Reads never take the write lock: each reads a consistent snapshot while other processes write.
//
// In memory the store holds the list of those indexes and the answers of recent ordered queries (at
// most StoreOptions::cacheBytes of them), nothing else of the tree. Several processes may share one
// file: every write transaction logs the paths it changed (the last StoreOptions::changeLogRows are kept),
// and a client that sees another connection's commit drops the cached answers under those paths (all
// of them when it fell behind the log).
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <istream>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/backend/Task.hpp"
#include "platform/backend/Tree.hpp"

struct sqlite3;

namespace backend {

class SqlStatement;

struct StoreError {
    ErrorKind kind = ErrorKind::Storage;
    std::string message;
};
using StoreResult = std::optional<StoreError>;  // nullopt = success

struct QuerySpec {
    enum class Order { None, Key, Child, Value };
    Order order = Order::None;
    Path childPath;                          // Order::Child
    std::optional<nlohmann::json> equalTo;   // needs an order
    std::optional<size_t> limitToFirst;
    std::optional<size_t> limitToLast;
};

using ChildList = std::vector<std::pair<std::string, nlohmann::json>>;

// One write request: every (relative path, value) below base, applied together.
struct StoreWrite {
    Path base;
    std::vector<std::pair<Path, nlohmann::json>> writes;
};

// The answer of an ordered query: the selected children (null when none) and their keys in query
// order. Shared with the snapshots that hand it out; never changed once handed out.
struct QueryAnswer {
    nlohmann::json value;
    std::vector<std::string> order;
};

struct StoreOptions {
    bool seed = true;                   // seed a brand-new store
    std::filesystem::path seedFile;     // empty: defaultSeedFile()
    std::string version;                // CurrentVersion written by the seed; empty: the build's version
    int busyTimeoutMs = 5000;
    long long maxPages = 0;             // a size cap (pages of 4 KiB); 0: none
    size_t cacheBytes = 16u << 20;      // answers of ordered queries kept in memory (about)
    size_t indexFrom = 256;             // a node of this many children gets an index for an order it is queried by
    long long changeLogRows = 1000;     // the entries of the change log every write keeps (the last ones)
};

std::filesystem::path defaultSeedFile();

// The tree a brand-new database starts with: the seed file's object with CurrentVersion set to version
// (empty: the build's version), and the remote switches the game cannot start without where the file
// has none. When the file cannot be read or holds no JSON object, out is those switches alone and the
// reason is returned.
std::optional<std::string> seedTree(const std::filesystem::path& file, const std::string& version, nlohmann::json& out);

class Store {
public:
    // Opens (creating when missing) the store file. On failure returns null and sets error; a file that
    // is not a store of ours is left byte for byte as it was.
    static std::unique_ptr<Store> open(const std::filesystem::path& file, const StoreOptions& options, std::string& error);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    StoreResult get(const Path& path, nlohmann::json& out);
    // The children of the node at path selected and ordered by the shape, in query order.
    StoreResult query(const Path& path, const QuerySpec& shape, std::shared_ptr<const QueryAnswer>& out);
    StoreResult query(const Path& path, const QuerySpec& shape, ChildList& out);
    // Writes a value already in normal form (null deletes).
    StoreResult set(const Path& path, const nlohmann::json& value);
    // Several writes under base in one transaction; the relative paths must not overlap.
    StoreResult update(const Path& base, const std::vector<std::pair<Path, nlohmann::json>>& writes);
    // Several write requests in order in one durable commit, each applied whole; the answer of each is
    // in its place in the result. When anything of the shared transaction fails, nothing of it stays
    // and each request is written in a transaction of its own instead (so one failing request takes
    // no other with it).
    std::vector<StoreResult> updateAll(const std::vector<StoreWrite>& requests);
    // Reads a JSON object from the stream and writes each of its top-level children under base in one
    // transaction, replacing those children and keeping the others, without holding the document in
    // memory. Invalid JSON, an invalid or repeated key, or a number out of range writes nothing
    // (InvalidInput). children: how many top-level children were written.
    StoreResult importJson(const Path& base, std::istream& in, size_t& children);

    const std::filesystem::path& file() const { return m_file; }
    // What the store holds in memory now: the cached answers, in bytes (about), and the indexes.
    size_t cachedBytes() const { return m_cacheBytes; }
    size_t indexCount() const;

private:
    struct Index {
        long long id = 0;
        QuerySpec::Order order = QuerySpec::Order::None;
        std::string child;  // joined child path (Order::Child)
    };
    using SortKey = std::pair<std::string, std::string>;  // (value order bytes, key order bytes)
    struct Selected {
        SortKey sort;  // from a scan, or the index when it fills up a mended answer
        std::string key;
        bool decoded = false;  // the child's value, from the rows the index or the scan kept of it
        nlohmann::json value = nullptr;
        size_t bytes = 0;       // what that value takes in memory (about)
    };
    // A kept answer. After a write of this client under its node, the answer is mended (the one
    // changed child moves, enters or leaves) instead of being read again.
    struct Cached {
        Path path;
        std::string node;
        QuerySpec shape;
        QuerySpec::Order order = QuerySpec::Order::Key;
        std::string child;
        std::shared_ptr<QueryAnswer> answer;
        std::vector<SortKey> sortKeys;  // of answer->order, made by the first mend
        bool complete = true;           // the node has no more matching children than the answer holds
        size_t bytes = 0;
        std::list<std::string>::iterator lru;
    };
    class ReadTxn;
    class WriteScope;
    friend class ImportHandler;

    Store() = default;
    static std::optional<std::string> classify(sqlite3* db, const std::filesystem::path& file, int& format);

    StoreResult exec(const char* sql);
    StoreError sqlError(const char* what) const;
    StoreResult sync();  // inside a transaction: follow other connections' commits
    StoreResult loadIndexes();
    const Index* findIndex(const std::string& node, QuerySpec::Order order, const std::string& child) const;

    StoreResult readNode(const std::string& at, nlohmann::json& out, size_t* bytes = nullptr);
    // The value of a selected child: from its packed rows when it has them, else from the tree.
    StoreResult readChild(const std::string& node, Selected& s, nlohmann::json& out, size_t* bytes = nullptr);
    StoreResult childExists(const std::string& at, bool& exists);
    StoreResult selectByIndex(const std::string& node, const Index& index, const QuerySpec& shape, std::vector<Selected>& out,
                              const SortKey* after = nullptr, size_t limit = 0);
    StoreResult selectByScan(const std::string& node, const QuerySpec& shape, std::vector<Selected>& out, size_t& childCount);
    bool mend(Cached& c, const std::string& key);  // false: the answer must be read again
    StoreResult orderBytesOf(const std::string& node, const std::string& key, QuerySpec::Order order, const std::string& child,
                             std::optional<std::string>& bytes);
    void tryBuildIndex(const std::string& node, QuerySpec::Order order, const std::string& child);
    StoreResult rebuildIndex(const std::string& node, const Index& index);
    StoreResult refreshIndexEntry(const std::string& node, const Index& index, const std::string& key);

    StoreResult clearForWrite(const Path& path, bool clearAncestors);
    StoreResult writeInTxn(const Path& path, const nlohmann::json& value);
    StoreResult afterWrites(const std::vector<Path>& paths);  // index upkeep and the change log
    void wrote(const std::vector<Path>& paths);
    SqlStatement& prepared(const char* sql);  // kept for the store's life; reset before each use

    void dropCached(const Path& path);
    void dropAllCached();
    void remember(const std::string& cacheKey, Cached entry);

    sqlite3* m_db = nullptr;
    std::filesystem::path m_file;
    StoreOptions m_options;
    long long m_dataVersion = -1;
    long long m_lastSeq = 0;
    long long m_pendingSeq = 0;  // the last change log entry of the open write transaction
    long long m_indexGeneration = -1;
    std::map<std::string, std::vector<Index>> m_indexes;  // node path -> its indexes
    std::unordered_map<std::string, Cached> m_cache;
    std::list<std::string> m_lru;  // most recent first
    size_t m_cacheBytes = 0;
    std::unordered_map<const char*, std::unique_ptr<SqlStatement>> m_prepared;
};

}  // namespace backend
