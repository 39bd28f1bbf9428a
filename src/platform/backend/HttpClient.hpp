#pragma once
// Plain HTTP requests to the game's server (libcurl), for the remote database and accounts. Every
// request has a connect timeout and a whole-request timeout; cancel() stops the requests in flight
// (they end with Cancelled) and refuses later ones. One client keeps its connection open between
// requests; use it from one thread at a time.
#include <atomic>
#include <memory>
#include <string>

#include "platform/backend/Task.hpp"

namespace backend {

struct HttpTimeouts {
    long connectMs = 5000;
    long totalMs = 15000;
    size_t maxAnswerBytes = 64u << 20;
};

struct HttpAnswer {
    ErrorKind failure = ErrorKind::None;  // Network: no answer (refused, timed out, cut); Cancelled
    std::string message;                  // why there is no answer
    long status = 0;
    std::string body;
};

class HttpClient {
public:
    explicit HttpClient(HttpTimeouts timeouts = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // method: GET, PUT, PATCH, DELETE, POST; body sent as JSON when not empty; bearer: an ID token.
    HttpAnswer send(const std::string& method, const std::string& url, const std::string& body, const std::string& bearer);

    void cancel();
    bool cancelled() const { return m_cancelled->load(); }

    // Percent-encodes a path segment or a query value.
    static std::string escape(const std::string& text);

private:
    HttpTimeouts m_timeouts;
    void* m_curl = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};

// The error a failed answer means for the caller: no answer (Network, Cancelled) or the server's
// refusal by status (400 InvalidInput, 401/403 Auth, 404 NotFound, 502-504 Network, else Other).
// Returns None for a 2xx answer; message gets the server's error text.
ErrorKind answerError(const HttpAnswer& answer, std::string& message);

// A server's address as the programs take it: http:// or https://, a host (maybe with a port),
// maybe a path, and no blanks.
bool isServerUrl(const std::string& url);

}  // namespace backend
