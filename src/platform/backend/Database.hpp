#pragma once
// The game's realtime tree database: references by validated path, one-shot reads, ordered queries
// and writes, answered through Tasks. The default client keeps the tree in the embedded store
// (<data>/store.sqlite). Requests of one client finish in the order issued, and a client's own writes
// are visible to its later reads.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/Store.hpp"
#include "platform/backend/Task.hpp"
#include "platform/backend/Tree.hpp"

namespace backend {

class DatabaseReference;
class DataSnapshot;
class DatabaseClient;

// A read answer: the value at a path, or the children a query selected, in query order.
class DataSnapshot {
public:
    DataSnapshot() = default;
    DataSnapshot(std::string key, nlohmann::json value, std::vector<std::string> order = {}, bool ordered = false);
    // A snapshot over a value that nothing changes any more (shared, never copied), with the query
    // order of its children when order is set.
    DataSnapshot(std::string key, std::shared_ptr<const nlohmann::json> value, std::shared_ptr<const std::vector<std::string>> order);
    // The answer of a query: the selected children in query order (none: a missing value).
    static DataSnapshot ofChildren(std::string key, ChildList children);

    bool exists() const { return !value().is_null(); }
    const std::string& key() const { return m_key; }
    // The value (null when missing). Objects list children by key text; use children() or
    // orderedValue() for query order.
    const nlohmann::json& value() const;
    nlohmann::ordered_json orderedValue() const;
    // Children in query order (key order for plain reads and below the first level).
    std::vector<DataSnapshot> children() const;
    size_t childrenCount() const { return value().is_object() ? value().size() : 0; }
    DataSnapshot child(const std::string& path) const;
    bool hasChild(const std::string& path) const { return child(path).exists(); }

private:
    std::vector<std::string> childOrder() const;
    std::string m_key;
    std::shared_ptr<const nlohmann::json> m_value;
    std::shared_ptr<const std::vector<std::string>> m_order;  // query order of the children, when set
};

// A read of the children of a node, ordered and filtered.
class Query {
public:
    Query orderByChild(const std::string& path) const;
    Query orderByKey() const;
    Query orderByValue() const;
    Query equalTo(const nlohmann::json& value) const;
    // The first or last n children in query order; a count below 1 makes the query invalid.
    Query limitToFirst(std::int64_t n) const;
    Query limitToLast(std::int64_t n) const;

    Task<DataSnapshot> getValueAsync() const;
    // The read, with fn making a U of the answer where the answer is made, before the main thread
    // gets it: on the client's own thread when it has one (a large board is then read through off the
    // main thread), else in this call. A failed read passes on; the continuations run as for any read,
    // in issue order among the client's answers.
    template <typename U>
    Task<U> getPreparedAsync(std::function<U(const DataSnapshot&)> fn) const {
        TaskSource<U> out;
        issueRead(Task<DataSnapshot>::into(out, std::move(fn)));
        return out.task();
    }

    bool isValid() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    std::string path() const { return joinPath(m_path); }
    const Path& segments() const { return m_path; }
    // The order, filter and limit set so far (none for a plain read).
    const std::optional<QuerySpec>& shape() const { return m_spec; }

protected:
    Query() = default;
    Query withError(std::string error) const;
    // Issues the read; prepare (when set) works on the answer where it is made.
    Task<DataSnapshot> issueRead(std::function<void(const Task<DataSnapshot>&)> prepare) const;
    Query orderedBy(QuerySpec::Order order, Path childPath) const;
    Query limitedTo(bool first, std::int64_t n) const;
    std::shared_ptr<DatabaseClient> m_client;
    Path m_path;
    std::string m_error;  // invalid reference or query: every request faults with this
    std::optional<QuerySpec> m_spec;
};

class DatabaseReference : public Query {
public:
    DatabaseReference() { m_error = "no database"; }
    // A reference that belongs to no client: it builds and checks paths and query shapes (the server
    // reads the REST form's parameters through it), and every request on it faults.
    static DatabaseReference detached();
    // "a/b" or one key; every segment is validated (an invalid one makes the reference invalid).
    DatabaseReference child(const std::string& path) const;
    DatabaseReference parent() const;
    std::string key() const { return m_path.empty() ? std::string() : m_path.back(); }

    Task<void> setValueAsync(const nlohmann::json& value) const;
    Task<void> setRawJsonValueAsync(const std::string& json) const;
    Task<void> removeValueAsync() const;
    // Writes each relative path (which may hold several segments) in one atomic step.
    Task<void> updateChildrenAsync(const std::map<std::string, nlohmann::json>& children) const;

private:
    friend class Database;
};

struct DatabaseOptions {
    bool seed = true;
    std::filesystem::path seedFile;  // empty: the bundled seed
    std::string version;             // empty: the build's version
    int busyTimeoutMs = 5000;        // how long a write waits for another process's transaction
    long long maxPages = 0;          // a size cap for the store file (4 KiB pages); 0: none
    // Requests run on a thread of the client's own and answer through the main-thread queue, so the
    // caller never waits for the file (the game in a window); otherwise each runs in the call.
    bool ownThread = false;
    static DatabaseOptions withoutSeed() {
        DatabaseOptions o;
        o.seed = false;
        return o;
    }
};

// Checks the children of a multi-path update (relative paths that may hold several segments) and puts
// them in normal form; refuses invalid paths or values and paths that overlap.
std::optional<std::string> prepareUpdate(const std::map<std::string, nlohmann::json>& children,
                                         std::vector<std::pair<Path, nlohmann::json>>& writes);

// Every request a client issues, described in one line ("get Leaderboard/1 orderByChild=tempo
// limitToFirst=1000", "set Player/u1/nToken/1", "update Player/u1 [a, b/c]", "remove X"), handed to the
// observer (tests use it as a query log). Called on the thread that issued the request.
using RequestObserver = std::function<void(const std::string&)>;
void setRequestObserver(RequestObserver observer);

// What a client of the tree does. The embedded store's client is built by Database(storeFile); a
// remote server's client implements the same calls. Paths arrive validated and values normalised
// (the references and queries check them); every answer is a Task.
class DatabaseClient {
public:
    virtual ~DatabaseClient() = default;
    // A plain read of the node (no shape) or the children a query selects, in query order.
    virtual Task<DataSnapshot> read(const Path& path, const std::optional<QuerySpec>& shape) = 0;
    // The same read, with prepare attached to its task (Task::whenFinished) before the client can
    // answer, so that a client with a thread of its own always runs it there. The default attaches
    // it once read() has returned (it runs in that call when the answer is already there).
    virtual Task<DataSnapshot> readAndPrepare(const Path& path, const std::optional<QuerySpec>& shape,
                                              std::function<void(const Task<DataSnapshot>&)> prepare);
    // Writes a value (null deletes), creating parents.
    virtual Task<void> write(const Path& path, const nlohmann::json& value) = 0;
    // Writes every (relative path, value) below base in one atomic step; the paths do not overlap.
    virtual Task<void> update(const Path& base, const std::vector<std::pair<Path, nlohmann::json>>& writes) = 0;
    virtual bool isOpen() const = 0;
    virtual std::string openError() const = 0;
    virtual std::string location() const = 0;  // the store file or the server's address
};

// The tree database: a handle that copies cheaply; every copy reaches the same client.
class Database {
public:
    // A client over the embedded store file (opened at once; an open failure faults every request with it).
    explicit Database(const std::filesystem::path& storeFile, const DatabaseOptions& options = {});
    explicit Database(std::shared_ptr<DatabaseClient> client);
    Database() = default;  // not configured: every request faults
    // <data folder>/store.sqlite: where the game's embedded store lives unless --store says otherwise.
    static std::filesystem::path defaultStoreFile();

    DatabaseReference root() const;
    DatabaseReference reference(const std::string& path) const { return root().child(path); }

    bool isOpen() const;
    std::string openError() const;
    std::string location() const;
    // The client behind this handle (a test wraps it to hold answers back).
    const std::shared_ptr<DatabaseClient>& client() const { return m_client; }

private:
    std::shared_ptr<DatabaseClient> m_client;
};

}  // namespace backend
