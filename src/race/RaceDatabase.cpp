/*
 * Answers race queries from an in-memory JSON tree and holds the process-wide database that the
 * race reads and writes through. A path is split at its slashes and each segment checked before a
 * query or write touches the tree. A query copies the node's children, sorts them, then filters
 * and limits them; a read computes that result at once and delivers it later through the main
 * queue. Until another database is set, the shared one is a BackendRaceDatabase.
 */
#include "race/RaceDatabase.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "foundation/SafeNames.hpp"
#include "race/BackendRaceDatabase.hpp"

namespace race {

namespace {

// Empty segments are kept: "a/b" gives "a" and "b", "a/" gives "a" and "", and an empty path gives
// one empty segment. The loop condition includes path.size() for that last piece.
std::vector<std::string> segments(const std::string& path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        out.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

bool validPath(const std::vector<std::string>& segs) {
    return !segs.empty() && std::all_of(segs.begin(), segs.end(), [](const std::string& s) {
               return foundation::isSafeKeySegment(s);
           });
}

// The hosted database's order of values: null, false, true, numbers, texts, objects.
int rank(const nlohmann::json& v) {
    if (v.is_null()) return 0;
    if (v.is_boolean()) return v.get<bool>() ? 2 : 1;
    if (v.is_number()) return 3;
    if (v.is_string()) return 4;
    return 5;
}

// Ranks decide first, then numbers and texts compare by value. Two objects, or two equal booleans,
// are neither less nor greater, which leaves the decision to the caller's key comparison.
bool valueLess(const nlohmann::json& a, const nlohmann::json& b) {
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    if (ra == 3) return a.get<double>() < b.get<double>();
    if (ra == 4) return a.get<std::string>() < b.get<std::string>();
    return false;
}

// Keys that read as 32-bit integers first, numerically, then the rest as text.
bool keyLess(const std::string& a, const std::string& b) {
    auto asInt = [](const std::string& s) -> std::optional<long long> {
        // Eleven characters hold the longest 32-bit value, -2147483648, and keep stoll below from
        // overflowing.
        if (s.empty() || s.size() > 11) return std::nullopt;
        std::size_t i = s[0] == '-' ? 1 : 0;
        if (i == s.size()) return std::nullopt;
        for (std::size_t j = i; j < s.size(); ++j)
            if (s[j] < '0' || s[j] > '9') return std::nullopt;
        long long v = std::stoll(s);
        if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
        return v;
    };
    auto ia = asInt(a), ib = asInt(b);
    if (ia && ib) return *ia < *ib;
    // Just one of the keys is an integer here, and it goes first: "9", "10", "a" is the resulting
    // order.
    if (ia != ib && (ia || ib)) return static_cast<bool>(ia);
    return a < b;
}

}  // namespace

nlohmann::json MemoryRaceDatabase::at(const std::string& path) const {
    const nlohmann::json* node = &root;
    for (const auto& s : segments(path)) {
        // A missing step, or a plain value in the middle of the path, reads as null. An empty path
        // looks up an empty key; it does not return the root.
        if (!node->is_object() || !node->contains(s)) return nullptr;
        node = &(*node)[s];
    }
    return *node;
}

RaceSnapshot MemoryRaceDatabase::query(const RaceQuery& q) const {
    RaceSnapshot snap;
    snap.ok = validPath(segments(q.path));
    if (!snap.ok) return snap;
    nlohmann::json node = at(q.path);
    // A missing node or a plain value is a successful read with no children, so ok stays true;
    // only a refused path makes it false.
    if (!node.is_object()) return snap;
    for (auto& [k, v] : node.items()) snap.children.emplace_back(k, v);
    auto& ch = snap.children;
    if (q.order == RaceQuery::Order::Child) {
        std::stable_sort(ch.begin(), ch.end(), [&](const auto& a, const auto& b) {
            // Children without the sort field count as null and therefore come first.
            const nlohmann::json va = a.second.is_object() && a.second.contains(q.child) ? a.second[q.child] : nullptr;
            const nlohmann::json vb = b.second.is_object() && b.second.contains(q.child) ? b.second[q.child] : nullptr;
            if (valueLess(va, vb)) return true;
            if (valueLess(vb, va)) return false;
            return keyLess(a.first, b.first);
        });
    } else {
        // Order::None sorts by key as well, the same as Order::Key.
        std::stable_sort(ch.begin(), ch.end(), [](const auto& a, const auto& b) { return keyLess(a.first, b.first); });
    }
    // The filter compares keys, not values, and runs before the limits so that they count only
    // matching children.
    if (q.equalTo) std::erase_if(ch, [&](const auto& c) { return c.first != *q.equalTo; });
    if (q.limitToFirst > 0 && static_cast<int>(ch.size()) > q.limitToFirst) ch.resize(static_cast<std::size_t>(q.limitToFirst));
    // Drops from the front, so the last n remain in ascending order: a, b, c with a limit of 2
    // leaves b, c.
    if (q.limitToLast > 0 && static_cast<int>(ch.size()) > q.limitToLast)
        ch.erase(ch.begin(), ch.end() - q.limitToLast);
    return snap;
}

void MemoryRaceDatabase::read(const RaceQuery& q, core::Lifetime owner, Answer answer) {
    RaceSnapshot snap = query(q);
    // The snapshot is taken before posting, so writes made before the answer runs do not show in
    // it.
    core::MainQueue::global().post(owner, [answer = std::move(answer), snap = std::move(snap)] { answer(snap); });
}

void MemoryRaceDatabase::write(const std::string& path, const nlohmann::json& value) {
    const auto segs = segments(path);
    if (!validPath(segs)) {
        spdlog::warn("Write refused: a path segment is not a valid key");
        return;
    }
    // Recorded only once the path is accepted; refused writes leave no trace in the list.
    writes.emplace_back(path, value);
    nlohmann::json* node = &root;
    for (std::size_t i = 0; i + 1 < segs.size(); ++i) {
        // A plain value standing where a parent is needed is replaced by an object and lost.
        if (!node->is_object()) *node = nlohmann::json::object();
        node = &(*node)[segs[i]];
    }
    if (!node->is_object()) *node = nlohmann::json::object();
    // Writing null deletes the key, though the parents created on the way stay.
    if (value.is_null())
        node->erase(segs.back());
    else
        (*node)[segs.back()] = value;
}

namespace {
std::shared_ptr<RaceDatabase>& current() {
    static std::shared_ptr<RaceDatabase> db = std::make_shared<BackendRaceDatabase>();
    return db;
}
}  // namespace

// Call this for each use instead of keeping the reference: setRaceDatabase releases its hold on
// the previous database.
RaceDatabase& raceDatabase() { return *current(); }
void setRaceDatabase(std::shared_ptr<RaceDatabase> db) {
    current() = db ? std::move(db) : std::make_shared<BackendRaceDatabase>();
}

}  // namespace race
