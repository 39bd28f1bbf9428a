/*
 * Turns chained references and queries on a JSON tree into requests to a database client, and
 * serves them from a store file when that client is the embedded one. The builders hand back
 * changed copies and keep their first error, which becomes a failed task once a request is issued.
 * Accepted requests go to the client, which completes their tasks with a snapshot, a plain success
 * or an error. The embedded client's optional thread shares its request queue with the callers
 * under one mutex, while snapshots share their JSON read-only.
 */
#include "platform/backend/Database.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/core/MainQueue.hpp"
#include "platform/core/Paths.hpp"


namespace backend {

namespace {

template <typename T>
Task<T> fail(ErrorKind kind, const std::string& message) {
    return Task<T>::fromError(kind, message);
}

// The embedded store's client. With DatabaseOptions::ownThread, requests run on the client's own
// thread, one after another in the order issued, so a frame never waits for the file; their answers reach the main thread through its
// queue, as a server's do. Write requests that wait in line together share one durable commit; each is
// acknowledged only once that commit is on disk. Without it they run in the call (headless runs and
// tests, which then repeat exactly).
class EmbeddedClient : public DatabaseClient {
public:
    EmbeddedClient(const std::filesystem::path& file, const DatabaseOptions& options) : m_file(file) {
        StoreOptions so;
        so.seed = options.seed;
        so.seedFile = options.seedFile;
        so.version = options.version;
        so.busyTimeoutMs = options.busyTimeoutMs;
        so.maxPages = options.maxPages;
        std::string error;
        // A failed open throws nothing from here: m_store stays null, the reason is kept in
        // m_openError, and later reads and writes are answered with it as a Storage error without
        // being queued.
        m_store = Store::open(file, so, error);
        if (!m_store) {
            m_openError = error;
            spdlog::error("database: {}", error);
            return;
        }
        // Started last, once the store is open, because run() uses m_store without a check.
        // Whether this thread is joinable is also what enqueue() goes by to choose between
        // queueing and answering in the call.
        if (options.ownThread) m_thread = std::thread([this] { run(); });
    }

    // Finishes every request issued (nothing acknowledged or queued is lost at a normal quit).
    ~EmbeddedClient() override {
        {
            // The flag is set under the mutex so that the thread cannot test its wait condition,
            // miss the change and then sleep through the notification, which would leave join()
            // waiting forever.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

    Task<DataSnapshot> read(const Path& path, const std::optional<QuerySpec>& shape) override {
        return readAndPrepare(path, shape, {});
    }

    Task<DataSnapshot> readAndPrepare(const Path& path, const std::optional<QuerySpec>& shape,
                                      std::function<void(const Task<DataSnapshot>&)> prepare) override {
        // The task is taken from the request before the request is moved into the queue. With no
        // store, the hook is still attached, to a task that has already failed, so the caller
        // handles both outcomes the same way.
        Request r;
        r.path = path;
        r.shape = shape;
        auto task = m_store ? r.read.task() : fail<DataSnapshot>(ErrorKind::Storage, m_openError);
        if (prepare) task.whenFinished(std::move(prepare));  // before the client's thread can answer
        if (m_store) enqueue(std::move(r));
        return task;
    }

    Task<void> write(const Path& path, const nlohmann::json& value) override {
        // A single write is an update with one entry whose relative path is empty, meaning the
        // base path itself. Both kinds therefore share the same queue, batching and error
        // handling.
        return update(path, {{Path{}, value}});
    }

    Task<void> update(const Path& base, const std::vector<std::pair<Path, nlohmann::json>>& writes) override {
        if (!m_store) return Task<void>::fromError(ErrorKind::Storage, m_openError);
        Request r;
        r.isWrite = true;
        r.write = StoreWrite{base, writes};
        auto task = r.written.task();
        enqueue(std::move(r));
        return task;
    }

    bool isOpen() const override { return m_store != nullptr; }
    std::string openError() const override { return m_openError; }
    std::string location() const override { return m_file.string(); }

private:
    // One queue holds both kinds of request, which keeps reads and writes in the order issued.
    // isWrite tells which half is filled in and which of the two task sources must be completed.
    struct Request {
        bool isWrite = false;
        Path path;                       // a read
        std::optional<QuerySpec> shape;
        TaskSource<DataSnapshot> read;
        StoreWrite write;                // a write
        TaskSource<void> written;
    };
    // Upper bound on the writes that share one commit. With 100 writes waiting and no read between
    // them, the first batch takes 64 and the next 36.
    static constexpr size_t kMaxBatch = 64;

    void enqueue(Request r) {
        if (!m_thread.joinable()) {
            // Answered in the call; the continuations still wait for the main-thread queue.
            std::lock_guard lock(m_mutex);
            // runWrites() takes a list, so the lone request gets a list of its own. The mutex
            // stays held during the store call, so callers on different threads take turns at the
            // store.
            std::vector<Request> one;
            one.push_back(std::move(r));
            if (one.front().isWrite) runWrites(one);
            else runRead(one.front());
            return;
        }
        // Announced before the request becomes visible to the client's thread. The other way
        // round, the thread could report the answer as fulfilled before it had been expected.
        core::MainQueue::global().expect();
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(std::move(r));
        }
        m_wake.notify_one();
    }

    void run() {
        while (true) {
            std::vector<Request> batch;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_requests.empty(); });
                // Reached with an empty queue only after a stop, so requests still waiting at that
                // moment are worked off before the thread ends.
                if (m_requests.empty()) return;
                // A read alone; the writes waiting in line before the next read together.
                do {
                    // The first request is taken whatever its kind, and more follow only while
                    // both it and the next in line are writes. A queue of write, write, read,
                    // write becomes three batches: two writes, the read, the last write. The read
                    // thus sees the writes issued before it and none issued after it.
                    batch.push_back(std::move(m_requests.front()));
                    m_requests.pop_front();
                } while (batch.front().isWrite && batch.size() < kMaxBatch && !m_requests.empty() && m_requests.front().isWrite);
            }
            if (batch.front().isWrite) runWrites(batch);
            else runRead(batch.front());
            // One call per request, not per batch, to balance the expect() each of them made in
            // enqueue(). It comes after the tasks have been given their results.
            for (size_t i = 0; i < batch.size(); ++i) core::MainQueue::global().fulfilled();
        }
    }

    void runRead(Request& r) {
        // A snapshot is named after the last segment of its path; the root has none and gets an
        // empty key.
        const std::string key = r.path.empty() ? std::string() : r.path.back();
        // Without a shape the plain value is read and moved into the snapshot, which then carries
        // no child order of its own. A shaped read goes through query(), whose answer brings the
        // order along.
        if (!r.shape) {
            nlohmann::json value;
            if (auto e = m_store->get(r.path, value)) r.read.setError(e->kind, e->message);
            else r.read.setResult(DataSnapshot(key, std::move(value)));
            return;
        }
        // The store's answer is shared with the snapshot, never copied.
        std::shared_ptr<const QueryAnswer> answer;
        if (auto e = m_store->query(r.path, *r.shape, answer)) {
            r.read.setError(e->kind, e->message);
            return;
        }
        // Both pointers refer to parts of the answer but share ownership of the whole, so value
        // and order stay alive as long as any snapshot taken from them.
        r.read.setResult(DataSnapshot(key, std::shared_ptr<const nlohmann::json>(answer, &answer->value),
                                      std::shared_ptr<const std::vector<std::string>>(answer, &answer->order)));
    }

    void runWrites(std::vector<Request>& batch) {
        std::vector<StoreWrite> writes;
        writes.reserve(batch.size());
        // The writes are moved out of the requests, so from here on the paths must be read from
        // writes; batch keeps only the task sources that matter.
        for (auto& r : batch) writes.push_back(std::move(r.write));
        const auto results = m_store->updateAll(writes);
        for (size_t i = 0; i < batch.size(); ++i) {
            // Results are matched to requests by position. An entry that holds an error fails its
            // own task only; the other tasks in the batch follow their own entries.
            if (const auto& e = results[i]) {
                spdlog::error("database: write of {} failed: {}", joinPath(writes[i].base), e->message);
                batch[i].written.setError(e->kind, e->message);
            } else {
                batch[i].written.setResult();
            }
        }
    }

    std::unique_ptr<Store> m_store;  // used by the client's thread alone once it runs
    std::string m_openError;
    std::filesystem::path m_file;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_requests;
    bool m_stop = false;
    std::thread m_thread;
};

// Guards g_observer, which can be replaced while requests are being issued on another thread.
std::mutex g_observerMutex;
RequestObserver g_observer;

// The observer is copied under the lock and called outside it, so it may itself issue requests or
// replace the observer without a deadlock. The text comes from a callback so that it is built only
// when somebody listens.
void observe(const std::function<std::string()>& describe) {
    RequestObserver observer;
    {
        std::lock_guard lock(g_observerMutex);
        observer = g_observer;
    }
    if (observer) observer(describe());
}

// Each part starts with a space, so the result can be appended straight to the path. Ordering by
// key with a limit of 5 gives " orderByKey limitToFirst=5"; no shape gives an empty text.
std::string describeShape(const std::optional<QuerySpec>& shape) {
    if (!shape) return {};
    std::string s;
    switch (shape->order) {
        case QuerySpec::Order::Key: s += " orderByKey"; break;
        case QuerySpec::Order::Value: s += " orderByValue"; break;
        case QuerySpec::Order::Child: s += " orderByChild=" + joinPath(shape->childPath); break;
        default: break;
    }
    if (shape->equalTo) s += " equalTo=" + shape->equalTo->dump();
    if (shape->limitToFirst) s += fmt::format(" limitToFirst={}", *shape->limitToFirst);
    if (shape->limitToLast) s += fmt::format(" limitToLast={}", *shape->limitToLast);
    return s;
}

}  // namespace

// A request that has already copied the previous observer can still call it after this returns, so
// whatever that observer refers to must outlive such a call.
void setRequestObserver(RequestObserver observer) {
    std::lock_guard lock(g_observerMutex);
    g_observer = std::move(observer);
}

// ---------------------------------------------------------------- DataSnapshot

DataSnapshot::DataSnapshot(std::string key, nlohmann::json value, std::vector<std::string> order, bool ordered)
    : m_key(std::move(key)), m_value(std::make_shared<const nlohmann::json>(std::move(value))) {
    // An unset order and an empty one differ: when unset, childOrder() sorts the keys itself; when
    // set, it returns the list as given, even if empty.
    if (ordered) m_order = std::make_shared<const std::vector<std::string>>(std::move(order));
}

// Keeps the sequence of the list beside the value. No children give a null value rather than an
// empty object.
DataSnapshot DataSnapshot::ofChildren(std::string key, ChildList children) {
    nlohmann::json value = children.empty() ? nlohmann::json() : nlohmann::json::object();
    std::vector<std::string> order;
    order.reserve(children.size());
    for (auto& [k, v] : children) {
        // The key is recorded separately because a plain JSON object keeps its members sorted by
        // key and would lose the sequence of the list.
        order.push_back(k);
        value[k] = std::move(v);
    }
    return DataSnapshot(std::move(key), std::move(value), std::move(order), true);
}

DataSnapshot::DataSnapshot(std::string key, std::shared_ptr<const nlohmann::json> value,
                           std::shared_ptr<const std::vector<std::string>> order)
    : m_key(std::move(key)), m_value(std::move(value)), m_order(std::move(order)) {}

// A snapshot without a value reads as null. The static null gives the returned reference something
// lasting to refer to.
const nlohmann::json& DataSnapshot::value() const {
    static const nlohmann::json kNull;
    return m_value ? *m_value : kNull;
}

std::vector<std::string> DataSnapshot::childOrder() const {
    // A recorded order wins, since it can differ from the order of the keys, for instance after a
    // query by child.
    if (m_order) return *m_order;
    return sortedKeys(value());
}

// Children share the parent's value (no copy).
std::vector<DataSnapshot> DataSnapshot::children() const {
    std::vector<DataSnapshot> out;
    const nlohmann::json& v = value();
    if (!v.is_object()) return out;
    for (const auto& k : childOrder()) {
        auto it = v.find(k);
        // Keys in the order list that the object lacks are skipped. The child passes no order, so
        // its own children come in sortedKeys() order, and holding one child keeps the whole
        // parent value in memory.
        if (it != v.end()) out.emplace_back(k, std::shared_ptr<const nlohmann::json>(m_value, &*it), nullptr);
    }
    return out;
}

// Only the top level follows the snapshot's own order; deeper levels are arranged by toOrdered().
// Anything but an object is converted as it is.
nlohmann::ordered_json DataSnapshot::orderedValue() const {
    if (!value().is_object()) return nlohmann::ordered_json(value());
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    auto& members = out.get_ref<nlohmann::ordered_json::object_t&>();  // distinct keys: appended (see toOrdered)
    const auto all = children();
    members.reserve(all.size());
    for (const auto& c : all) members.emplace_back(c.key(), toOrdered(c.value()));
    return out;
}

// Never fails: a refused path, a missing key or a step into something that is not an object gives
// a null snapshot. Its key is the last segment, or the whole text when the path could not be
// parsed.
DataSnapshot DataSnapshot::child(const std::string& path) const {
    Path p;
    if (parsePath(path, p, false)) return DataSnapshot(path, nullptr);
    const nlohmann::json* v = &value();
    for (const auto& seg : p) {
        if (!v->is_object()) return DataSnapshot(p.back(), nullptr);
        auto it = v->find(seg);
        if (it == v->end()) return DataSnapshot(p.back(), nullptr);
        v = &*it;
    }
    // The raw pointer found by the walk is tied to the ownership of m_value, so the result
    // outlives this snapshot without copying the subtree.
    return DataSnapshot(p.back(), std::shared_ptr<const nlohmann::json>(m_value, v), nullptr);
}

// ---------------------------------------------------------------- Query

Query Query::withError(std::string error) const {
    Query q = *this;
    // The first error wins, as later ones are often only its consequences.
    // orderByKey().orderByValue().limitToFirst(0) reports the second ordering, not the zero limit.
    if (q.m_error.empty()) q.m_error = std::move(error);
    return q;
}

Query Query::orderByChild(const std::string& path) const {
    Path p;
    if (auto e = parsePath(path, p, false)) return withError(fmt::format("orderByChild: {}", *e));
    return orderedBy(QuerySpec::Order::Child, std::move(p));
}

Query Query::orderByKey() const { return orderedBy(QuerySpec::Order::Key, {}); }

Query Query::orderByValue() const { return orderedBy(QuerySpec::Order::Value, {}); }

Query Query::orderedBy(QuerySpec::Order order, Path childPath) const {
    // A spec may already exist because a limit was set first; only one whose order is no longer
    // None refuses another.
    if (m_spec && m_spec->order != QuerySpec::Order::None) return withError("a query can be ordered only once");
    Query q = *this;
    if (!q.m_spec) q.m_spec.emplace();
    q.m_spec->order = order;
    q.m_spec->childPath = std::move(childPath);
    return q;
}

Query Query::equalTo(const nlohmann::json& value) const {
    // The checks run in this order because the later ones read m_spec, which the first one proves
    // to be set. It also means that equalTo must follow its orderBy call in the chain.
    if (!m_spec || m_spec->order == QuerySpec::Order::None) return withError("equalTo needs an order (orderByKey, orderByChild or orderByValue)");
    if (m_spec->equalTo) return withError("equalTo can be set only once");
    if (m_spec->order == QuerySpec::Order::Key && !value.is_string()) return withError("equalTo after orderByKey needs a text");
    if (value.is_object() || value.is_array() || value.is_binary()) return withError("equalTo needs a text, a number, a boolean or null");
    Query q = *this;
    q.m_spec->equalTo = value;
    return q;
}

Query Query::limitToFirst(std::int64_t n) const { return limitedTo(true, n); }

Query Query::limitToLast(std::int64_t n) const { return limitedTo(false, n); }

Query Query::limitedTo(bool first, std::int64_t n) const {
    const char* name = first ? "limitToFirst" : "limitToLast";
    // First and last exclude each other, and neither can be set twice.
    if (m_spec && (m_spec->limitToFirst || m_spec->limitToLast)) return withError("a query can be limited only once");
    // Must come before the cast to size_t below, where a negative count would turn into a huge
    // one.
    if (n <= 0) return withError(fmt::format("{} needs a positive count, not {}", name, n));
    Query q = *this;
    if (!q.m_spec) q.m_spec.emplace();
    (first ? q.m_spec->limitToFirst : q.m_spec->limitToLast) = static_cast<size_t>(n);
    return q;
}

Task<DataSnapshot> Query::getValueAsync() const { return issueRead({}); }

Task<DataSnapshot> Query::issueRead(std::function<void(const Task<DataSnapshot>&)> prepare) const {
    // Observed before the checks, so refused reads are reported too.
    observe([&] { return "get " + joinPath(m_path) + describeShape(m_spec); });
    if (m_client && m_error.empty())
        return prepare ? m_client->readAndPrepare(m_path, m_spec, std::move(prepare)) : m_client->read(m_path, m_spec);
    // A missing client is reported ahead of an error in the query. The hook is attached to the
    // failed task as well, so its owner hears of reads that never reached a client.
    auto failed = m_client ? fail<DataSnapshot>(ErrorKind::InvalidInput, m_error)
                           : fail<DataSnapshot>(ErrorKind::Storage, "the database is not configured");
    if (prepare) failed.whenFinished(std::move(prepare));
    return failed;
}

// The default for clients that do not override it: the read is issued first, so its task may
// already be finished when the hook is attached. EmbeddedClient overrides this to attach the hook
// before the request is queued.
Task<DataSnapshot> DatabaseClient::readAndPrepare(const Path& path, const std::optional<QuerySpec>& shape,
                                                  std::function<void(const Task<DataSnapshot>&)> prepare) {
    auto task = read(path, shape);
    if (prepare) task.whenFinished(std::move(prepare));
    return task;
}

// ---------------------------------------------------------------- DatabaseReference

DatabaseReference DatabaseReference::child(const std::string& path) const {
    DatabaseReference r = *this;
    // A query's order and limits belong to the node they were set on, so they are dropped on
    // moving to another. parent() does the same.
    r.m_spec.reset();
    // Once broken, a reference stays broken: further steps return it unchanged, and its requests
    // fail with the first error.
    if (!r.m_error.empty()) return r;
    Path p;
    if (auto e = parsePath(path, p, false)) {
        r.m_error = *e;
        spdlog::warn("database: refused {}", *e);
        return r;
    }
    r.m_path.insert(r.m_path.end(), p.begin(), p.end());
    if (r.m_path.size() > static_cast<size_t>(kMaxDepth)) r.m_error = "the path is too deep";
    return r;
}

DatabaseReference DatabaseReference::parent() const {
    DatabaseReference r = *this;
    r.m_spec.reset();
    // The parent of the root is the root itself. An error is kept, so going up does not repair a
    // reference made from a bad path.
    if (!r.m_path.empty()) r.m_path.pop_back();
    return r;
}

Task<void> DatabaseReference::setValueAsync(const nlohmann::json& value) const {
    // Writing null is how a node is removed, hence the different word; removeValueAsync() relies
    // on it.
    observe([&] { return (value.is_null() ? "remove " : "set ") + joinPath(m_path); });
    if (!m_client) return Task<void>::fromError(ErrorKind::Storage, "the database is not configured");
    if (!m_error.empty()) return Task<void>::fromError(ErrorKind::InvalidInput, m_error);
    nlohmann::json normal;
    // The client is given the normalized value, never the caller's own. A value that cannot be
    // normalized is refused here and nothing is written.
    if (auto e = normalizeValue(value, normal)) return Task<void>::fromError(ErrorKind::InvalidInput, *e);
    return m_client->write(m_path, normal);
}

Task<void> DatabaseReference::setRawJsonValueAsync(const std::string& json) const {
    nlohmann::json parsed;
    std::optional<std::string> error;
    if (!m_error.empty()) error = m_error;
    else error = parseJsonText(json, parsed);
    if (error) {
        // Only the refused case is observed here. Text that parses goes on to setValueAsync(),
        // which reports it, so a request is not reported twice.
        observe([&] { return "set " + joinPath(m_path); });
        return Task<void>::fromError(ErrorKind::InvalidInput, *error);
    }
    return setValueAsync(parsed);
}

Task<void> DatabaseReference::removeValueAsync() const { return setValueAsync(nullptr); }

Task<void> DatabaseReference::updateChildrenAsync(const std::map<std::string, nlohmann::json>& children) const {
    observe([&] {
        std::string s = "update " + joinPath(m_path) + " [";
        bool first = true;
        for (const auto& [k, v] : children) {
            s += (first ? "" : ", ") + k;
            first = false;
        }
        return s + "]";
    });
    if (!m_client) return Task<void>::fromError(ErrorKind::Storage, "the database is not configured");
    if (!m_error.empty()) return Task<void>::fromError(ErrorKind::InvalidInput, m_error);
    std::vector<std::pair<Path, nlohmann::json>> writes;
    // All children are checked before the client sees any of them, so one bad path or value
    // refuses the whole update.
    if (auto e = prepareUpdate(children, writes)) return Task<void>::fromError(ErrorKind::InvalidInput, *e);
    // An empty map succeeds at once without troubling the client.
    if (writes.empty()) return Task<void>::fromSuccess();
    return m_client->update(m_path, writes);
}

// ---------------------------------------------------------------- Database

std::optional<std::string> prepareUpdate(const std::map<std::string, nlohmann::json>& children,
                                         std::vector<std::pair<Path, nlohmann::json>>& writes) {
    // The list is filled as the children pass their checks, so after an error it may hold some of
    // them; use it only when nullopt is returned.
    writes.clear();
    for (const auto& [rel, value] : children) {
        Path p;
        if (auto e = parsePath(rel, p, false)) return fmt::format("update: {}", *e);
        nlohmann::json normal;
        if (auto e = normalizeValue(value, normal)) return fmt::format("update of {}: {}", rel, *e);
        writes.emplace_back(std::move(p), std::move(normal));
    }
    // In segment order a path comes right before the first of the paths below it, so comparing
    // neighbours finds every overlap.
    std::vector<const Path*> sorted;
    // Pointers are sorted instead of the writes, which keeps their order and avoids moving the
    // JSON. They hold because writes no longer grows from here on.
    sorted.reserve(writes.size());
    for (const auto& w : writes) sorted.push_back(&w.first);
    // Compares segment by segment: [a], [a, b], [a-b] sort in that order, so [a] stands next to
    // the path below it.
    std::sort(sorted.begin(), sorted.end(), [](const Path* a, const Path* b) { return *a < *b; });
    // Written as i + 1 < size because size - 1 would wrap around for an empty list.
    for (size_t i = 0; i + 1 < sorted.size(); ++i) {
        const Path& a = *sorted[i];
        const Path& b = *sorted[i + 1];
        // The length check comes first because std::equal reads as many segments from b as a has.
        // Equal paths count as overlapping too: two writes to one place would leave the result to
        // their order.
        if (a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin()))
            return fmt::format("update: the paths {} and {} overlap", joinPath(a), joinPath(b));
    }
    return std::nullopt;
}

DatabaseReference DatabaseReference::detached() {
    DatabaseReference r;
    // With the error cleared, child() can still build and check paths; without a client, the
    // requests themselves fail as not configured.
    r.m_error.clear();
    return r;
}

Database::Database(const std::filesystem::path& storeFile, const DatabaseOptions& options)
    : m_client(std::make_shared<EmbeddedClient>(storeFile, options)) {}

Database::Database(std::shared_ptr<DatabaseClient> client) : m_client(std::move(client)) {}

std::filesystem::path Database::defaultStoreFile() { return core::Paths::dataFolder() / "store.sqlite"; }

DatabaseReference Database::root() const {
    DatabaseReference r;
    // The reference shares ownership of the client and keeps working after the Database is gone.
    // The embedded client's destructor, which waits for its queue, therefore runs when the last
    // holder lets go.
    r.m_client = m_client;
    r.m_error = m_client ? std::string() : std::string("the database is not configured");
    return r;
}

// A Database may be built with a null client, so these three check for one before asking it.
bool Database::isOpen() const { return m_client && m_client->isOpen(); }
std::string Database::openError() const { return m_client ? m_client->openError() : std::string("not configured"); }
std::string Database::location() const { return m_client ? m_client->location() : std::string(); }

}  // namespace backend
