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

#include <atomic>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/backend/Store.hpp"
#include "server/PgPool.hpp"

namespace server {

// What the answers being made and sent may hold in memory together, and how large one may be.
struct AnswerBudget {
    size_t totalBytes = 256u << 20;
    size_t answerBytes = 64u << 20;
    std::atomic<size_t> used{0};
};

// One answer's share of a budget, given back when the meter goes (once the answer was sent). The
// first piece of every answer is free, so small answers never wait for large ones.
class AnswerMeter {
public:
    static constexpr size_t kFree = 256 * 1024;
    explicit AnswerMeter(AnswerBudget* budget = nullptr) : m_budget(budget) {}
    ~AnswerMeter();
    AnswerMeter(const AnswerMeter&) = delete;
    AnswerMeter& operator=(const AnswerMeter&) = delete;
    // Counts memory taken to make the answer and bytes of the answer; past the answer's bound or the
    // budget the read stops with the reason (the tree's reads turn it into their error).
    void add(size_t memory, size_t answer);
    // The answer is made: what it holds now is its text only.
    void keep(size_t bytes);

private:
    void hold(size_t memory);
    AnswerBudget* m_budget;
    size_t m_memory = 0, m_answer = 0, m_held = 0;
};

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

    // The value at path as JSON text, objects in key order ("null" when there is none). A meter
    // bounds the answer (InvalidInput past its bound, Storage "busy" when its budget is spent).
    backend::StoreResult get(const backend::Path& path, std::string& text, AnswerMeter* meter = nullptr);
    // The children a query selects as one JSON object in query order ("null" when none).
    backend::StoreResult query(const backend::Path& path, const backend::QuerySpec& shape, std::string& text, AnswerMeter* meter = nullptr);
    // Several writes under base in one transaction; values in normal form, null deletes.
    backend::StoreResult update(const backend::Path& base, const std::vector<std::pair<backend::Path, nlohmann::json>>& writes);
    // The first tree of a database: when the tree is empty and was never seeded nor held anything
    // (a new database), writes the tree load gives (in normal form), else nothing; a tree an operator
    // emptied later stays empty. One transaction, which waits for every writer and for another gateway
    // seeding at the same time; load runs within it, only when the seed is written, and an error of it
    // writes nothing (InvalidInput). seeded: whether it wrote.
    using SeedLoader = std::function<std::optional<std::string>(nlohmann::json&)>;
    backend::StoreResult seedNew(const SeedLoader& load, bool& seeded);

private:
    PgPool& m_pool;
    std::vector<std::string> m_indexed;
    size_t m_maxLocks;
};

}  // namespace server
