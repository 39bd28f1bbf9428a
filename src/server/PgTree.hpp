#pragma once
// The server's tree database, kept in PostgreSQL. Every node of the tree is one row (its path, its
// parent's path, its key and the key's order bytes). A leaf row holds its value as JSON text and the
// value's order bytes; an inner row holds its leaf children only: as one JSON object in key order (the
// answer for a record, ready to send) and as their order bytes by key (what board queries sort by).
// Inner children are found through the index on the parent's path, so a record written into a board
// of 100,000 records touches the record's rows and never the board's row.
//
// A board query ("the first 1000 children of a board ordered by tempo") is one scan of an index over
// (parent, the child's order bytes, the key's order bytes). The order bytes are made by the tree's
// own order rules (platform/backend/Tree), so both back ends order alike and the SQL only compares
// bytes. Writes are transactions; writers of one path (or of a path and one above it) are serialized
// by advisory locks, so gateways can share a database.
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/backend/Store.hpp"
#include "server/PgPool.hpp"

namespace server {

// The advisory locks a write of these paths takes, by key: true for exclusive, false for shared. At most
// maxLocks of them, except for a single path deeper than that. exclusiveNodes gets the nodes locked
// exclusively.
std::map<long long, bool> writeLocks(const std::vector<backend::Path>& paths, size_t maxLocks,
                                     std::set<std::string>* exclusiveNodes = nullptr);

class PgTree {
public:
    // indexedChildren: child names whose board queries get an index of their own; maxLocks: the
    // advisory locks one write takes at most (past them it locks fewer, larger parts of the tree).
    PgTree(PgPool& pool, std::vector<std::string> indexedChildren, size_t maxLocks = kDefaultMaxLocks);
    static constexpr size_t kDefaultMaxLocks = 128;

    // Creates the tables and indexes when missing (several gateways may start at once), and moves a
    // tree kept in the earlier layout (one row listing all its children) into this one.
    backend::StoreResult migrate();

    // The value at path as JSON text, objects in key order ("null" when there is none).
    backend::StoreResult get(const backend::Path& path, std::string& text);
    // The children a query selects as one JSON object in query order ("null" when none).
    backend::StoreResult query(const backend::Path& path, const backend::QuerySpec& shape, std::string& text);
    // Several writes under base in one transaction; values in normal form, null deletes.
    backend::StoreResult update(const backend::Path& base, const std::vector<std::pair<backend::Path, nlohmann::json>>& writes);

private:
    PgPool& m_pool;
    std::vector<std::string> m_indexed;
    size_t m_maxLocks;
};

}  // namespace server
