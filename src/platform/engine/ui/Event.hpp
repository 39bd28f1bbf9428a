#pragma once
// A list of handlers run in the order they were added. Handlers may add or clear handlers while
// running: the run goes over the list as it stood when it began.
#include <functional>
#include <vector>

namespace engine::ui {

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    void addListener(Handler h) { m_handlers.push_back(std::move(h)); }
    void removeAllListeners() { m_handlers.clear(); }
    std::size_t listenerCount() const { return m_handlers.size(); }
    void invoke(Args... args) const {
        auto copy = m_handlers;
        for (auto& h : copy)
            if (h) h(args...);
    }

private:
    std::vector<Handler> m_handlers;
};

}  // namespace engine::ui
