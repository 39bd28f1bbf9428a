/*
 * Translates race queries into calls on the tree database and its snapshots back into plain key
 * and value pairs. Reads answer through a callback, while writes are started without waiting for
 * their outcome.
 */
#include "race/BackendRaceDatabase.hpp"

#include <spdlog/spdlog.h>

namespace race {

void BackendRaceDatabase::read(const RaceQuery& q, core::Lifetime owner, Answer answer) {
    backend::Query query = db().reference(q.path);
    if (q.order == RaceQuery::Order::Key) query = query.orderByKey();
    if (q.order == RaceQuery::Order::Child) query = query.orderByChild(q.child);
    if (q.equalTo) query = query.equalTo(*q.equalTo);
    // Zero or less means no limit; the test must precede the cast, since -1 would become a huge
    // size_t.
    if (q.limitToFirst > 0) query = query.limitToFirst(static_cast<std::size_t>(q.limitToFirst));
    if (q.limitToLast > 0) query = query.limitToLast(static_cast<std::size_t>(q.limitToLast));
    query.getValueAsync().continueWith(owner, [answer = std::move(answer)](const backend::Task<backend::DataSnapshot>& t) {
        RaceSnapshot snap;
        // A failed read still answers, with ok false and no children, which sets it apart from an
        // empty result.
        snap.ok = t.status() == backend::TaskStatus::Succeeded;
        if (snap.ok)
            for (const auto& child : t.result().children()) snap.children.emplace_back(child.key(), child.value());
        answer(snap);
    });
}

void BackendRaceDatabase::write(const std::string& path, const nlohmann::json& value) {
    auto ref = db().reference(path);
    if (!ref.isValid()) {
        spdlog::warn("Write refused: a path segment is not a valid key");
        return;
    }
    ref.setValueAsync(value);
}

}  // namespace race
