#pragma once
// The embedded tree store: the whole tree kept in an SQLite file (one row per leaf, WAL, durable
// commits) and mirrored in memory for reads. Several processes may share one file: every write
// transaction logs the paths it changed, and a client that sees another connection's commit reloads
// only those paths before it reads or writes. Sorted child lists of ordered queries are cached and
// dropped when something under (or above) their node changes.
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend/Task.hpp"
#include "platform/backend/Tree.hpp"

namespace backend {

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

struct StoreOptions {
    bool seed = true;                   // seed a brand-new store
    std::filesystem::path seedFile;     // empty: defaultSeedFile()
    std::string version;                // CurrentVersion written by the seed; empty: the build's version
    int busyTimeoutMs = 5000;
    long long maxPages = 0;             // a size cap (pages of 4 KiB); 0: none
};

std::filesystem::path defaultSeedFile();

class Store {
public:
    // Opens (creating when missing) the store file. On failure returns null and sets error; the file is
    // left as it was.
    static std::unique_ptr<Store> open(const std::filesystem::path& file, const StoreOptions& options, std::string& error);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    StoreResult get(const Path& path, nlohmann::json& out);
    // The children of the node at path selected and ordered by the shape, in query order.
    StoreResult query(const Path& path, const QuerySpec& shape, ChildList& out);
    // Writes a value already in normal form (null deletes).
    StoreResult set(const Path& path, const nlohmann::json& value);
    // Several writes under base in one transaction; the relative paths must not overlap.
    StoreResult update(const Path& base, const std::vector<std::pair<Path, nlohmann::json>>& writes);

    const std::filesystem::path& file() const { return m_file; }

private:
    Store() = default;
    using Entry = std::pair<nlohmann::json, std::string>;  // (sort value, key)
    struct ValueKey {
        const nlohmann::json* value;
    };
    struct EntryLess {
        using is_transparent = void;
        bool operator()(const Entry& a, const Entry& b) const;
        bool operator()(const Entry& a, const ValueKey& b) const;
        bool operator()(const ValueKey& a, const Entry& b) const;
    };
    struct Cached {
        Path path;
        QuerySpec::Order order = QuerySpec::Order::None;
        Path childPath;
        std::set<Entry, EntryLess> entries;           // in query order
        std::map<std::string, nlohmann::json> byKey;  // key -> its sort value
    };
    static nlohmann::json sortValueOf(const Cached& c, const nlohmann::json& child);

    StoreResult syncForeign();           // must run inside a transaction
    StoreResult fullReload();
    StoreResult refreshPath(const std::string& pathText);
    StoreResult writeInTxn(const Path& path, const nlohmann::json& value);
    StoreResult exec(const char* sql);
    StoreError sqlError(const char* what) const;

    void memSet(const Path& path, const nlohmann::json& value);
    void memErase(const Path& path, bool dropStaleLeaf);
    void invalidate(const Path& path);  // after the tree changed at path
    const nlohmann::json* find(const Path& path) const;

    sqlite3* m_db = nullptr;
    std::filesystem::path m_file;
    nlohmann::json m_root;
    long long m_dataVersion = -1;
    long long m_lastSeq = 0;
    long long m_writes = 0;
    std::map<std::string, Cached> m_cache;
};

}  // namespace backend
