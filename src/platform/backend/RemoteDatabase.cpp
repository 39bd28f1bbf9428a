/*
 * Turns reads and writes of database paths into REST requests and completes their tasks from the
 * answers. The calling thread builds the URL and body, then a job on the single worker gets a
 * token, sends the request and sets the result or the error. Writes and updates share send(), and
 * failed() handles the errors of all requests. The jobs hold a plain pointer to Impl, so the
 * destructor cancels the HTTP client and ends the worker before Impl is released.
 */
#include "platform/backend/RemoteDatabase.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "platform/backend/Worker.hpp"

namespace backend {

struct RemoteDatabase::Impl {
    RemoteOptions options;
    HttpClient http;
    std::unique_ptr<Worker> worker = std::make_unique<Worker>();
    explicit Impl(RemoteOptions o) : options(std::move(o)), http(options.timeouts) {}
    // Called by a job just before it sends, not when the request is queued, so a long wait in the
    // queue does not leave it with an expired token. Without a callback the request carries no
    // token.
    std::string token() { return options.idToken ? options.idToken() : std::string(); }
};

RemoteDatabase::RemoteDatabase(RemoteOptions options) : m(std::make_shared<Impl>(std::move(options))) {
    while (!m->options.url.empty() && m->options.url.back() == '/') m->options.url.pop_back();
}

RemoteDatabase::~RemoteDatabase() {
    cancel();
    m->worker.reset();  // the queued requests end, cancelled
}

void RemoteDatabase::cancel() { m->http.cancel(); }
const std::string& RemoteDatabase::url() const { return m->options.url; }

// Each segment is escaped on its own, so a slash inside a segment does not split it: {"a b", "c"}
// ends in "/a%20b/c.json". The empty path, the root, gives "/.json".
std::string RemoteDatabase::pathUrl(const std::string& base, const Path& path) {
    std::string s = base + "/";
    for (size_t i = 0; i < path.size(); ++i) s += (i ? "/" : "") + HttpClient::escape(path[i]);
    return s + ".json";
}

// Values are written as JSON and then escaped, so a string keeps its quotes: equalTo "ann" is sent
// as "ann" with the quotes, the number 5 without. Key order with limitToLast 10 reads
// ?orderBy="$key"&limitToLast=10 before escaping. A shape that sets nothing gives an empty string.
std::string RemoteDatabase::queryOf(const QuerySpec& shape) {
    std::vector<std::string> parts;
    using Order = QuerySpec::Order;
    if (shape.order == Order::Key) parts.push_back("orderBy=" + HttpClient::escape("\"$key\""));
    else if (shape.order == Order::Value) parts.push_back("orderBy=" + HttpClient::escape("\"$value\""));
    else if (shape.order == Order::Child) parts.push_back("orderBy=" + HttpClient::escape(nlohmann::json(joinPath(shape.childPath)).dump()));
    if (shape.equalTo) parts.push_back("equalTo=" + HttpClient::escape(shape.equalTo->dump()));
    if (shape.limitToFirst) parts.push_back(fmt::format("limitToFirst={}", *shape.limitToFirst));
    if (shape.limitToLast) parts.push_back(fmt::format("limitToLast={}", *shape.limitToLast));
    std::string q;
    for (size_t i = 0; i < parts.size(); ++i) q += (i ? "&" : "?") + parts[i];
    return q;
}

namespace {

// Returns true when it has completed the source with an error; the job must then return without
// setting a result. A cancelled request is not logged, as it is no fault.
template <typename T>
bool failed(const HttpAnswer& answer, TaskSource<T>& source, const std::string& what) {
    std::string message;
    ErrorKind kind = answerError(answer, message);
    if (kind == ErrorKind::None) return false;
    if (kind == ErrorKind::Cancelled) source.setCanceled(message);
    else {
        spdlog::warn("database: {} failed: {}", what, message);
        source.setError(kind, message);
    }
    return true;
}

}  // namespace

Task<DataSnapshot> RemoteDatabase::read(const Path& path, const std::optional<QuerySpec>& shape) {
    TaskSource<DataSnapshot> source;
    Impl* self = m.get();
    std::string url = pathUrl(self->options.url, path) + (shape ? queryOf(*shape) : std::string());
    self->worker->post([self, source, url, path, ordered = shape.has_value()]() mutable {
        auto answer = self->http.send("GET", url, {}, self->token());
        if (failed(answer, source, "read of " + joinPath(path))) return;
        std::string key = path.empty() ? std::string() : path.back();
        nlohmann::json value;
        if (auto e = parseJsonText(answer.body, value)) {
            source.setError(ErrorKind::Other, "the server's answer is not valid JSON");
            return;
        }
        if (!ordered) {
            source.setResult(DataSnapshot(key, std::move(value)));
            return;
        }
        // The server lists the selected children in query order.
        ChildList children;
        // Parsed a second time because nlohmann::json sorts its keys: {"b":1,"a":2} would come out
        // as a, b and lose the query's order. An answer that is no object, such as null, gives an
        // empty list.
        auto inOrder = nlohmann::ordered_json::parse(answer.body, nullptr, false);
        if (inOrder.is_object())
            for (auto it = inOrder.begin(); it != inOrder.end(); ++it) children.emplace_back(it.key(), value.at(it.key()));
        source.setResult(DataSnapshot::ofChildren(key, std::move(children)));
    });
    return source.task();
}

Task<void> RemoteDatabase::write(const Path& path, const nlohmann::json& value) {
    // Writing null deletes the path.
    return value.is_null() ? send("DELETE", path, {}) : send("PUT", path, value.dump());
}

Task<void> RemoteDatabase::update(const Path& base, const std::vector<std::pair<Path, nlohmann::json>>& writes) {
    nlohmann::json patch = nlohmann::json::object();
    // Keys are paths relative to base, such as "a/b", and all go in one PATCH. If a path occurs
    // twice, the later value wins.
    for (const auto& [rel, value] : writes) patch[joinPath(rel)] = value;
    return send("PATCH", base, patch.dump());
}

Task<void> RemoteDatabase::send(const std::string& method, const Path& path, std::string body) {
    TaskSource<void> source;
    Impl* self = m.get();
    std::string url = pathUrl(self->options.url, path);
    self->worker->post([self, source, url, method, body = std::move(body), path]() mutable {
        auto answer = self->http.send(method, url, body, self->token());
        if (failed(answer, source, "write of " + joinPath(path))) return;
        source.setResult();
    });
    return source.task();
}

}  // namespace backend
