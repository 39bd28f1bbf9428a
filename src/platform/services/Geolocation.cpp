/*
 * Runs each HTTP GET on its own thread and lets the caller poll for the outcome. get() creates a
 * State shared by the returned request and the thread, and run() fills it and sets done last. The
 * data callback enforces the size cap, while cancelling works through a flag plus a wake-up of
 * curl's wait. Running keeps the threads: finished ones are joined at the next get(), the rest by
 * shutdown(), which the destructor also calls.
 */
#include "platform/services/Geolocation.hpp"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace services {

// The mutex guards the plain fields the thread writes; done and cancel are atomic, so they can be
// polled without it. Shared ownership keeps the state valid whichever of the request and the
// thread ends first.
struct GeolocationRequest::State {
    mutable std::mutex mutex;
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    bool networkError = false;
    std::string error;
    std::string body;
    long status = 0;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
    CURLM* multi = nullptr;  // while the transfer runs (guarded by mutex): woken to cancel at once
    void cancelNow() {
        // Set before the wake-up, so the woken loop finds it. If multi is still null, run() sees
        // the flag before its first step. The lock keeps run() from freeing the handle during the
        // call.
        cancel.store(true);
        std::lock_guard l(mutex);
        if (multi) curl_multi_wakeup(multi);
    }
};

bool GeolocationRequest::done() const { return m_state->done.load(); }
bool GeolocationRequest::networkError() const { std::lock_guard l(m_state->mutex); return m_state->networkError; }
std::string GeolocationRequest::error() const { std::lock_guard l(m_state->mutex); return m_state->error; }
std::string GeolocationRequest::body() const { std::lock_guard l(m_state->mutex); return m_state->body; }
long GeolocationRequest::status() const { std::lock_guard l(m_state->mutex); return m_state->status; }

// The requests still running, with their threads.
struct Geolocation::Running {
    // Guards the list. reap() expects the caller to hold it, while stopAll() locks it itself.
    std::mutex mutex;
    std::vector<std::pair<std::thread, std::shared_ptr<GeolocationRequest::State>>> running;

    // Joins the threads whose request has finished.
    void reap() {
        for (auto it = running.begin(); it != running.end();) {
            if (it->second->done.load()) {
                if (it->first.joinable()) it->first.join();
                it = running.erase(it);
            } else {
                ++it;
            }
        }
    }
    void stopAll() {
        std::vector<std::pair<std::thread, std::shared_ptr<GeolocationRequest::State>>> all;
        {
            std::lock_guard l(mutex);
            all.swap(running);
        }
        // All requests are cancelled before the first join, so the threads wind down side by side
        // and not one after another.
        for (auto& [t, s] : all) s->cancelNow();
        for (auto& [t, s] : all)
            if (t.joinable()) t.join();
    }
};

namespace {

size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<GeolocationRequest::State*>(user);
    const size_t n = size * count;
    std::lock_guard l(s->mutex);
    // With a cap of 65536, a body of 60000 bytes and a new piece of 8000, the sum of 68000 ends
    // the transfer. curl reports that as a write error, so tooLarge records the real reason.
    if (s->body.size() + n > s->maxBytes) {
        s->tooLarge = true;
        return 0;  // stops the transfer
    }
    s->body.append(data, n);
    return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero result aborts the transfer. This is what cancels a request when there is no multi
    // handle to wake.
    return static_cast<GeolocationRequest::State*>(user)->cancel.load() ? 1 : 0;
}

void run(std::shared_ptr<GeolocationRequest::State> s, GeolocationOptions o) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        std::lock_guard l(s->mutex);
        s->networkError = true;
        s->error = "the HTTP client cannot start";
        s->done.store(true);
        return;
    }
    char message[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, o.endpoint.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // Keeps curl from using signals for timeouts, which does not work reliably with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed; its 3xx status is reported as the answer.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(o.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.timeout.count()));
    // Refuses early when the server announces a larger length; onData() counts the bytes when it
    // announces none.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, s.get());
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, s.get());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "KLOV");
    // Through a multi handle, so that a cancel wakes the wait at once rather than at the next
    // progress call (about a second apart while the server is silent).
    CURLcode rc = CURLE_OK;
    CURLM* multi = curl_multi_init();
    if (!multi) {
        rc = curl_easy_perform(curl);
    } else {
        curl_multi_add_handle(multi, curl);
        {
            std::lock_guard l(s->mutex);
            s->multi = multi;
        }
        int active = 1;
        bool finished = false;
        while (active > 0) {
            if (s->cancel.load()) break;
            if (curl_multi_perform(multi, &active) != CURLM_OK) break;
            // A wake-up sent just before this call is not lost: curl then makes the next poll
            // return at once.
            if (active > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE) {
                // The transfer's own result comes only through this message, which must be read
                // before the handle is removed.
                rc = msg->data.result;
                finished = true;
            }
        if (!finished) rc = CURLE_ABORTED_BY_CALLBACK;  // cancelled (or the multi handle failed)
        {
            std::lock_guard l(s->mutex);
            // Cleared under the lock before the cleanup below, so cancelNow() cannot wake a freed
            // handle.
            s->multi = nullptr;
        }
        curl_multi_remove_handle(multi, curl);
        curl_multi_cleanup(multi);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    std::lock_guard l(s->mutex);
    s->status = status;
    // An HTTP error such as 404 still counts as CURLE_OK here: networkError stays false and the
    // body is kept.
    if (rc != CURLE_OK) {
        s->networkError = true;
        // The size case is tested first, since a stop by onData() would otherwise show curl's
        // general write error.
        if (s->tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
            s->error = "the answer is larger than " + std::to_string(o.maxBytes) + " bytes";
        else if (rc == CURLE_OPERATION_TIMEDOUT)
            s->error = "no answer within " + std::to_string(o.timeout.count()) + " ms";
        else
            s->error = message[0] ? message : curl_easy_strerror(rc);
        // A failed transfer may have left part of an answer, which must not be read as a whole
        // one.
        s->body.clear();
    }
    // Stored last, so a caller that sees done finds the final values in the other fields.
    s->done.store(true);
}

}  // namespace

Geolocation::Geolocation(GeolocationOptions options) : m_options(std::move(options)), m_running(std::make_unique<Running>()) {}

Geolocation::~Geolocation() { shutdown(); }

std::shared_ptr<GeolocationRequest> Geolocation::get() {
    // Runs once per process, at the first get(), and so before any request thread uses curl.
    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (m_options.endpoint.empty()) return nullptr;
    auto& r = *m_running;
    std::lock_guard l(r.mutex);
    r.reap();
    auto state = std::make_shared<GeolocationRequest::State>();
    state->maxBytes = m_options.maxBytes;
    if (!curlReady) {
        // No lock is needed: no other thread knows this state yet.
        state->networkError = true;
        state->error = "the HTTP client cannot start";
        state->done.store(true);
    } else {
        r.running.emplace_back(std::thread(run, state, m_options), state);
    }
    return std::make_shared<GeolocationRequest>(state);
}

// May be called more than once: stopAll() empties the list, so a second call finds nothing to
// stop.
void Geolocation::shutdown() { m_running->stopAll(); }

}  // namespace services
