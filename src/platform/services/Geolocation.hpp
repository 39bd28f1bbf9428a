#pragma once
// The device's country by an IP-geolocation web service: a plain HTTP GET to a configured JSON
// endpoint, on a thread of its own, with a timeout and a cap on the size of the answer. With no
// endpoint configured there is no request and no answer.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace services {

struct GeolocationOptions {
    std::string endpoint;                                // http:// or https:// URL; empty: no service
    std::chrono::milliseconds timeout{5000};             // the whole request, connection included
    std::size_t maxBytes = 64 * 1024;                    // a longer answer is refused
};

// One request. Poll done() from the main thread; once done, the other fields stay as they are.
class GeolocationRequest {
public:
    bool done() const;
    // The request failed on the way (no connection, timeout, answer over the size cap).
    bool networkError() const;
    std::string error() const;  // why, when networkError()
    std::string body() const;   // the answer's body, whatever its status code
    long status() const;        // the HTTP status, 0 when none arrived

    struct State;
    explicit GeolocationRequest(std::shared_ptr<State> state) : m_state(std::move(state)) {}

private:
    std::shared_ptr<State> m_state;
};

// The geolocation client of the service context (services().geolocation): built once on its options.
class Geolocation {
public:
    explicit Geolocation(GeolocationOptions options = {});
    // Cancels the requests still running and waits for their threads.
    ~Geolocation();
    Geolocation(const Geolocation&) = delete;
    Geolocation& operator=(const Geolocation&) = delete;

    const GeolocationOptions& options() const { return m_options; }
    bool configured() const { return !m_options.endpoint.empty(); }
    // Starts a GET to the endpoint; nullptr when no endpoint is configured.
    std::shared_ptr<GeolocationRequest> get();
    // Cancels the requests still running and waits for their threads (at exit, and in tests).
    void shutdown();

    struct Running;

private:
    GeolocationOptions m_options;
    std::unique_ptr<Running> m_running;
};

}  // namespace services
