#pragma once
// The loads of a screen that reads a list from the database: a newer load drops the answers of
// every older one, and the screen learns when every request of the latest load has finished, in
// any state (to end its loading notice). Answers are dropped too once the owner is gone.
#include <functional>
#include <string>

#include "platform/backend/Database.hpp"
#include "platform/engine/Object.hpp"

namespace foundation {

class LatestLoad {
public:
    using Answer = std::function<void(const backend::DataSnapshot&)>;

    // Starts a new load: answers of older loads are dropped from now on. Returns its number.
    int begin();
    bool isLatest(int load) const { return load == m_load; }
    // Requests of the latest load still running.
    int pending() const { return m_pending; }

    // Reads query for load; answer runs on the main thread with the snapshot when the read
    // succeeded and load is still the latest. A failed read is logged (with what) and answers
    // nothing. After the last request of the latest load has finished, finished runs.
    void request(const engine::Component& owner, int load, const backend::Query& query, Answer answer,
                 const std::string& what = {});

    std::function<void()> finished;

private:
    int m_load = 0;
    int m_pending = 0;
};

}  // namespace foundation
