#pragma once
// The database client of a game pointed at klov-server (--backend URL): the same requests as the
// embedded store, sent in the hosted database's REST form. Requests run in issue order on one worker
// thread; each has a timeout, a failure to reach the server faults it with ErrorKind::Network, and
// cancel() (or dropping the client) stops the requests in flight.
#include <functional>
#include <memory>
#include <string>

#include "platform/backend/Database.hpp"
#include "platform/backend/HttpClient.hpp"

namespace backend {

struct RemoteOptions {
    std::string url;                      // http://host:port
    HttpTimeouts timeouts;
    std::function<std::string()> idToken;  // the signed-in user's ID token, or "" (called on the worker)
};

class RemoteDatabase final : public DatabaseClient {
public:
    explicit RemoteDatabase(RemoteOptions options);
    ~RemoteDatabase() override;

    Task<DataSnapshot> read(const Path& path, const std::optional<QuerySpec>& shape) override;
    Task<void> write(const Path& path, const nlohmann::json& value) override;
    Task<void> update(const Path& base, const std::vector<std::pair<Path, nlohmann::json>>& writes) override;
    bool isOpen() const override { return true; }
    std::string openError() const override { return {}; }
    std::string location() const override { return url(); }

    void cancel();
    const std::string& url() const;

    // The REST address of a path ("http://h:p/Leaderboard/1.json") and the query of a shape.
    static std::string pathUrl(const std::string& base, const Path& path);
    static std::string queryOf(const QuerySpec& shape);

private:
    Task<void> send(const std::string& method, const Path& path, std::string body);
    struct Impl;
    std::shared_ptr<Impl> m;
};

}  // namespace backend
