/*
 * Sends one blocking request at a time through a reused curl handle and turns the outcome into an
 * HttpAnswer. The write callback collects the body up to a size cap and the progress callback
 * watches the cancel flag; both stop a transfer through their return value, and send() then works
 * out which of them did. A status outside 2xx is still an answer at this level: answerError() is
 * what turns it into an error kind and a text.
 */
#include "platform/backend/HttpClient.hpp"

#include <curl/curl.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <mutex>

namespace backend {

namespace {

struct Transfer {
    std::string* body;
    size_t max;
    bool tooLarge = false;
    std::atomic<bool>* cancelled;
};

size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // Returning fewer bytes than were given makes curl fail the transfer. With max 100, 90 bytes
    // held and 20 arriving, none of the 20 are kept.
    if (t->body->size() + n > t->max) {
        t->tooLarge = true;
        return 0;
    }
    t->body->append(data, n);
    return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Non-zero ends the transfer with CURLE_ABORTED_BY_CALLBACK, which send() reports as
    // Cancelled.
    return static_cast<Transfer*>(user)->cancelled->load() ? 1 : 0;
}

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpClient::HttpClient(HttpTimeouts timeouts) : m_timeouts(timeouts) {
    globalInit();
    m_curl = curl_easy_init();
}

HttpClient::~HttpClient() {
    if (m_curl) curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

void HttpClient::cancel() { m_cancelled->store(true); }

std::string HttpClient::escape(const std::string& text) {
    std::string out;
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : text) {
        // Everything else, even '.', is encoded byte by byte: '/' (0x2F) becomes %2F, so a segment
        // cannot split the path, and a non-ASCII UTF-8 letter becomes one triple per byte.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '~') out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

HttpAnswer HttpClient::send(const std::string& method, const std::string& url, const std::string& body, const std::string& bearer) {
    HttpAnswer answer;
    if (cancelled()) {
        answer.failure = ErrorKind::Cancelled;
        answer.message = "The request was cancelled.";
        return answer;
    }
    auto* curl = static_cast<CURL*>(m_curl);
    if (!curl) {
        answer.failure = ErrorKind::Network;
        answer.message = "cannot start a network request";
        return answer;
    }
    // Clears the last request's options but keeps the live connections for reuse.
    curl_easy_reset(curl);
    Transfer t{&answer.body, m_timeouts.maxAnswerBytes, false, m_cancelled.get()};
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: application/json");
    if (!body.empty()) headers = curl_slist_append(headers, "Content-Type: application/json");
    std::string auth = "Authorization: Bearer " + bearer;
    if (!bearer.empty()) headers = curl_slist_append(headers, auth.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "GET") curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // curl does not copy this body, so it must outlive the perform call. A POST, PUT or PATCH
    // without a body still sets an empty one of length 0.
    if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, m_timeouts.connectMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, m_timeouts.totalMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // curl calls the progress callback only when this is 0; without it cancel() could not reach a
    // running transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    CURLcode rc = curl_easy_perform(curl);
    // curl holds just a pointer to the list, so it may be freed only once the transfer is over.
    curl_slist_free_all(headers);
    if (rc == CURLE_ABORTED_BY_CALLBACK) {
        answer.failure = ErrorKind::Cancelled;
        answer.message = "The request was cancelled.";
    } else if (t.tooLarge) {
        // Tested before the general case, since curl itself reports no more than a write error
        // here.
        answer.failure = ErrorKind::Other;
        answer.message = "the server's answer is too large";
    } else if (rc != CURLE_OK) {
        answer.failure = ErrorKind::Network;
        answer.message = fmt::format("cannot reach the server ({})", curl_easy_strerror(rc));
    } else {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    }
    return answer;
}

ErrorKind answerError(const HttpAnswer& answer, std::string& message) {
    if (answer.failure != ErrorKind::None) {
        message = answer.message;
        return answer.failure;
    }
    if (answer.status >= 200 && answer.status < 300) return ErrorKind::None;
    auto j = nlohmann::json::parse(answer.body, nullptr, false);
    // A body that is not JSON parses to a discarded value without an exception, so an HTML page
    // sent with status 502 gives "the server answered 502".
    message = j.is_object() && j.contains("error") && j["error"].is_string() ? j["error"].get<std::string>()
                                                                              : fmt::format("the server answered {}", answer.status);
    switch (answer.status) {
        case 400:
        case 413: return ErrorKind::InvalidInput;
        case 401:
        case 403: return ErrorKind::Auth;
        case 404: return ErrorKind::NotFound;
        case 429: return ErrorKind::Auth;
        case 502:
        case 503:
        case 504: return ErrorKind::Network;
        default: return ErrorKind::Other;
    }
}

bool isServerUrl(const std::string& url) {
    for (const std::string scheme : {"http://", "https://"})
        if (url.rfind(scheme, 0) == 0) {
            const std::string host = url.substr(scheme.size(), url.find('/', scheme.size()) - scheme.size());
            return !host.empty() && host.front() != ':' && url.find_first_of(" \t\r\n") == std::string::npos;
        }
    return false;
}

}  // namespace backend
