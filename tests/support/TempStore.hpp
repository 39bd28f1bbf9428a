#pragma once
// The game's service context on a temporary data folder: a fresh, unseeded embedded store, the
// local authentication service (argon2id at its lowest cost), an empty storage bucket (or one given), the device
// online, a clock that stays where it is set, the stand-in ads, the Facebook and Google sign-in
// stand-ins signing with a key in the data folder, and a geolocation client with no endpoint. Hand services() to the engine
// (EngineConfig::services) or to the call under test. Helpers read, write and wait for the requests
// issued so far, and a query log records every database request.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/backend/Backend.hpp"
#include "platform/backend/Database.hpp"
#include "platform/backend/Storage.hpp"
#include "platform/backend/TokenIssuer.hpp"
#include "platform/core/Services.hpp"
#include "platform/services/Ads.hpp"
#include "platform/services/Geolocation.hpp"
#include "platform/services/ProviderLogin.hpp"
#include "support/Tasks.hpp"
#include "support/TempFolder.hpp"

namespace testsupport {

class TempStore {
public:
    // storageRoot: the bucket (empty: an empty folder beside the data folder).
    explicit TempStore(const TempDataFolder& folder, std::string storageRoot = {}) : m_probeFile(folder.root() / "probe") {
        std::filesystem::create_directories(folder.root() / "bucket");
        backend::BackendConfig config;
        config.dataDir = folder.data();
        config.storageRoot = storageRoot.empty() ? (folder.root() / "bucket").string() : storageRoot;
        config.seedStore = false;
        config.fastPasswordHashing = true;
        config.clock = m_clock;
        m_services = backend::openServices(config).services;
        services::AdsConfig ads;
        ads.countdownSeconds = 1;  // tests watch short videos
        m_services->ads = std::make_shared<services::Ads>(ads);
        m_dataDir = folder.data();
        useProviders({});
        useGeolocation({});
        backend::setRequestObserver([this](const std::string& request) {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        });
    }
    ~TempStore() {
        backend::pumpAll();
        backend::setRequestObserver({});
    }
    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;

    const std::shared_ptr<core::Services>& services() const { return m_services; }
    backend::Database& database() const { return *m_services->database; }
    // The stand-in ads: tell them to misbehave with ads().setBehaviour(...).
    services::Ads& ads() const { return *m_services->ads; }
    // The clock of the context: set it where a test needs a date.
    core::FixedClock& clock() const { return *m_clock; }

    // The sign-in stand-ins of the context built again on options (an empty dataDir: the key in
    // this data folder) and the Google client id the game is registered with.
    void useProviders(services::ProviderOptions options, std::string googleWebClientId = backend::kDefaultGoogleAudience) {
        if (options.dataDir.empty()) options.dataDir = m_dataDir.string();
        services::installProviders(*m_services, std::move(options), std::move(googleWebClientId));
    }
    // The dialog both stand-ins show: tell it what to answer with providerDialog().answerNextWith(...).
    services::ProviderDialog& providerDialog() const { return m_services->facebookLogin->dialog(); }
    services::FacebookLogin& facebookLogin() const { return *m_services->facebookLogin; }
    // The geolocation client of the context built again on options (the old one's requests end).
    void useGeolocation(services::GeolocationOptions options) {
        m_services->geolocation = std::make_shared<services::Geolocation>(std::move(options));
    }
    services::Geolocation& geolocation() const { return *m_services->geolocation; }

    // Waits until every request issued so far, and the requests their continuations issue, have finished.
    void settle(int rounds = 3) const {
        for (int i = 0; i < rounds; ++i) finished(database().root().child("x").getValueAsync());
    }
    nlohmann::json get(const std::string& path) const {
        auto t = finished(database().reference(path).getValueAsync());
        return t.succeeded() ? t.result().value() : nlohmann::json("read failed");
    }
    void set(const std::string& path, const nlohmann::json& value) const { write(database().reference(path), value); }
    // Waits until the storage has answered every download issued so far (it answers in order), and
    // delivers the answers.
    void finishDownloads() const {
        auto probe = m_services->storage->getFileAsync("none", m_probeFile);
        EXPECT_TRUE(backend::pumpUntil(probe)) << "the storage never answered";
    }

    // Every request since the start or the last clearRequests(), one line each ("get X orderByKey
    // equalTo=\"k\"", "set A/B", "update A [b, c]", "remove A"), and the paths of the writes only.
    std::vector<std::string> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    std::vector<std::string> writes() const {
        std::vector<std::string> out;
        for (const auto& r : requests())
            for (const char* verb : {"set ", "remove ", "update "})
                if (r.rfind(verb, 0) == 0) out.push_back(r.substr(std::string(verb).size()));
        return out;
    }
    void clearRequests() {
        std::lock_guard lock(m_mutex);
        m_requests.clear();
    }

private:
    std::shared_ptr<core::FixedClock> m_clock = std::make_shared<core::FixedClock>(std::chrono::system_clock::now());
    std::shared_ptr<core::Services> m_services;
    std::filesystem::path m_dataDir;
    std::filesystem::path m_probeFile;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

}  // namespace testsupport
