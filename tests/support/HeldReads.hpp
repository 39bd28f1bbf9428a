#pragma once
// The store's client, except that the reads a test names wait until the test lets them answer, in
// the order it chooses. It shows what a screen does while a request is still under way, and what it
// does with an answer that arrives late or out of order.
//
//   auto held = std::make_shared<HeldReads>(store.database().client());
//   held->hold("CurrentVersion");
//   ... the screen reads CurrentVersion: the read is kept ...
//   held->release("CurrentVersion");  // now it answers, as the store did
//
// Paths are whole ("Player/u1/nToken"), without the leading '/'; a query is held by the path of the
// node it asks (a record looked up with orderByKey().equalTo(uid) below "Player" is "Player").
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/Database.hpp"
#include "platform/backend/Tree.hpp"

namespace testsupport {

class HeldReads : public backend::DatabaseClient {
public:
    explicit HeldReads(std::shared_ptr<backend::DatabaseClient> store) : m_store(std::move(store)) {}

    // Every later read of this path is kept until released.
    void hold(std::string path) {
        std::lock_guard lock(m_mutex);
        m_paths.push_back(std::move(path));
    }
    // The paths of the reads kept now, in the order they were issued.
    std::vector<std::string> held() const {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        for (const auto& h : m_held) out.push_back(h.path);
        return out;
    }
    // The which-th kept read of the path (0: the oldest) answers as the store answered it, delivered
    // with the next frame; false when there is no such read.
    bool release(const std::string& path, std::size_t which = 0) { return finish(&path, which, false); }
    // The same read answers with a network failure instead.
    bool fail(const std::string& path, std::size_t which = 0) { return finish(&path, which, true); }
    void releaseAll() {
        while (finish(nullptr, 0, false)) {
        }
    }

    backend::Task<backend::DataSnapshot> read(const backend::Path& path, const std::optional<backend::QuerySpec>& shape) override {
        auto answer = m_store->read(path, shape);
        const std::string text = backend::joinPath(path);
        std::lock_guard lock(m_mutex);
        for (const auto& held : m_paths)
            if (text == held) {
                Held h{text, answer, {}};
                auto later = h.later.task();
                m_held.push_back(std::move(h));
                return later;
            }
        return answer;
    }
    backend::Task<void> write(const backend::Path& path, const nlohmann::json& value) override { return m_store->write(path, value); }
    backend::Task<void> update(const backend::Path& base, const std::vector<std::pair<backend::Path, nlohmann::json>>& writes) override {
        return m_store->update(base, writes);
    }
    bool isOpen() const override { return m_store->isOpen(); }
    std::string openError() const override { return m_store->openError(); }
    std::string location() const override { return m_store->location(); }

private:
    struct Held {
        std::string path;
        backend::Task<backend::DataSnapshot> answer;
        backend::TaskSource<backend::DataSnapshot> later;
    };

    // The which-th kept read of *path (of any path when null).
    bool finish(const std::string* path, std::size_t which, bool failIt) {
        Held h;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_held.begin();
            for (; it != m_held.end(); ++it)
                if (!path || it->path == *path) {
                    if (which == 0) break;
                    --which;
                }
            if (it == m_held.end()) return false;
            h = std::move(*it);
            m_held.erase(it);
        }
        if (failIt) return h.later.setError(backend::ErrorKind::Network, "held read failed on purpose"), true;
        // The store answers on its own thread; its answer is passed on untouched.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!h.answer.isCompleted() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (h.answer.succeeded()) h.later.setResult(h.answer.result());
        else h.later.setError(h.answer.errorKind(), h.answer.errorMessage());
        return true;
    }

    std::shared_ptr<backend::DatabaseClient> m_store;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_paths;
    std::vector<Held> m_held;
};

}  // namespace testsupport
