#pragma once
// The race's door to the tree database: one-shot ordered reads answered on the main thread, and
// fire-and-forget writes: the game's tree database, or an in-memory tree for tests.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/MainQueue.hpp"

namespace race {

struct RaceQuery {
    enum class Order { None, Key, Child };
    std::string path;
    Order order = Order::None;
    std::string child;                   // for Order::Child
    std::optional<std::string> equalTo;  // with Order::Key: the one key
    int limitToFirst = 0;
    int limitToLast = 0;

    static RaceQuery byKeyEqualTo(std::string path, std::string key) {
        RaceQuery q;
        q.path = std::move(path);
        q.order = Order::Key;
        q.equalTo = std::move(key);
        return q;
    }
    static RaceQuery byChildFirst(std::string path, std::string child, int n) {
        RaceQuery q;
        q.path = std::move(path);
        q.order = Order::Child;
        q.child = std::move(child);
        q.limitToFirst = n;
        return q;
    }
    static RaceQuery byChildLast(std::string path, std::string child, int n) {
        RaceQuery q = byChildFirst(std::move(path), std::move(child), 0);
        q.limitToLast = n;
        return q;
    }
};

// The answer of a read: ok is false when the read failed; children in query order.
struct RaceSnapshot {
    bool ok = false;
    std::vector<std::pair<std::string, nlohmann::json>> children;
    bool exists() const { return !children.empty(); }
};

class RaceDatabase {
public:
    using Answer = std::function<void(const RaceSnapshot&)>;
    virtual ~RaceDatabase() = default;
    // The answer runs on the main thread, never inside this call, and not at all once owner is gone.
    virtual void read(const RaceQuery& query, core::Lifetime owner, Answer answer) = 0;
    // Not awaited; creates the parents.
    virtual void write(const std::string& path, const nlohmann::json& value) = 0;
};

// An in-memory tree with the hosted database's ordering (numbers before texts, by key on ties).
class MemoryRaceDatabase : public RaceDatabase {
public:
    nlohmann::json root = nlohmann::json::object();
    std::vector<std::pair<std::string, nlohmann::json>> writes;  // every write, in order

    void read(const RaceQuery& query, core::Lifetime owner, Answer answer) override;
    void write(const std::string& path, const nlohmann::json& value) override;
    // The value at a path, or null.
    nlohmann::json at(const std::string& path) const;
    RaceSnapshot query(const RaceQuery& query) const;
};

// The database the race uses: the game's tree database unless another is set (tests, benchmarks).
RaceDatabase& raceDatabase();
void setRaceDatabase(std::shared_ptr<RaceDatabase> db);

}  // namespace race
