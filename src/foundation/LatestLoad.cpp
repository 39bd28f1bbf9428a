#include "foundation/LatestLoad.hpp"

#include <spdlog/spdlog.h>

namespace foundation {

int LatestLoad::begin() {
    m_pending = 0;
    return ++m_load;
}

void LatestLoad::request(const engine::Component& owner, int load, const backend::Query& query, Answer answer,
                         const std::string& what) {
    if (!isLatest(load)) return;
    ++m_pending;
    const std::string path = what.empty() ? query.path() : what;
    // The load object lives in its owner, so the owner's lifetime guards both.
    query.getValueAsync().continueWith(owner.lifetime(), [this, load, answer = std::move(answer), path](
                                                               const backend::Task<backend::DataSnapshot>& t) {
        if (!isLatest(load)) return;  // a newer load has started
        --m_pending;
        if (t.succeeded()) answer(t.result());
        else spdlog::warn("Read of {} failed: {}", path, t.errorMessage());
        if (m_pending == 0 && isLatest(load) && finished) finished();
    });
}

}  // namespace foundation
