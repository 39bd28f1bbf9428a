#pragma once
// The server's tree database, kept in PostgreSQL. Every node of the tree is one row (its path, its
// parent's path, its key); a leaf row holds its value as JSON text, an inner row holds a shallow copy
// of its children (leaf values, {} for inner children) and their sort keys. A board query ("the first
// 1000 children of a board ordered by tempo") is then one scan of an index over the board's children.
// The sort keys are made by the tree's own order rules (platform/backend/Tree): the SQL only compares
// them column by column, so both back ends order alike. Writes are transactions; writers of one path
// (or of a path and one above it) are serialized by advisory locks, so gateways can share a database.
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "platform/backend/Store.hpp"
#include "server/PgPool.hpp"

namespace server {

class PgTree {
public:
    // indexedChildren: child names whose board queries get an index of their own.
    PgTree(PgPool& pool, std::vector<std::string> indexedChildren);

    // Creates the tables and indexes when missing (several gateways may start at once).
    backend::StoreResult migrate();

    backend::StoreResult get(const backend::Path& path, nlohmann::json& out);
    backend::StoreResult query(const backend::Path& path, const backend::QuerySpec& shape, backend::ChildList& out);
    // Several writes under base in one transaction; values in normal form, null deletes.
    backend::StoreResult update(const backend::Path& base, const std::vector<std::pair<backend::Path, nlohmann::json>>& writes);

private:
    PgPool& m_pool;
    std::vector<std::string> m_indexed;
};

}  // namespace server
