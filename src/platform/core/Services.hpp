#pragma once
// The one way into the back end and the device for game code: built once by main() (or by the test
// support), handed to the engine, and read by components through Component::services(). Code that
// is not a component receives it as a parameter. Nothing in the game reaches these through globals.
//
//   services().database->reference("Player").child(uid).getValueAsync()
//   services().auth->currentUser()
//   services().storage->getFileAsync("KLOVdb.s3db", core::Paths::dataFolder() / "KLOVdb.s3db")
//   services().reachability->internetReachable()
//   services().clock->now()
//   services().ads->rewardedVideo().show(world)
//   services().googleSignIn->signIn()
//   services().geolocation->get()
//   foundation::loadScene(services(), foundation::kMainMenuScene)   (through services().screens)
//
// The database, authentication and storage are the back end's interfaces: the embedded store and
// local services by default, a remote server with --backend. Where files go (the data folder) and
// the main-thread queue are in core::Paths and core::MainQueue, shared by the engine and the back end.
// The screens (scene loads, the screen size) are the running engine's: it enters itself in the
// context it is given while it runs and withdraws when it ends; with no engine running there are none.
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/Clock.hpp"
#include "platform/core/Reachability.hpp"
#include "platform/core/Screens.hpp"

namespace backend {
class Database;
class Auth;
class Storage;
}  // namespace backend
namespace services {
class DeepLinks;
class ShareSheet;
class Ads;
class FacebookLogin;
class GoogleSignIn;
class Geolocation;
}  // namespace services

namespace core {

// Calls made when a service context has ended, after its services are released (what the game
// state took from them lets go of it then), newest first. One call per key: setting a key again
// replaces its call. A copy of a context makes the same calls when it ends, so a call must be safe
// to make more than once.
class EndCalls {
public:
    EndCalls() = default;
    EndCalls(const EndCalls&) = default;
    EndCalls& operator=(const EndCalls&) = default;
    ~EndCalls() {
        for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it) it->second();
    }
    void set(const void* key, std::function<void()> call) {
        for (auto& [k, c] : m_calls)
            if (k == key) {
                c = std::move(call);
                return;
            }
        m_calls.emplace_back(key, std::move(call));
    }
    std::size_t size() const { return m_calls.size(); }

private:
    std::vector<std::pair<const void*, std::function<void()>>> m_calls;
};

// Shared by the engine, which holds it; work that finishes later (a download) keeps a weak
// reference (weak_from_this()) and finds the context gone rather than dangling.
struct Services : std::enable_shared_from_this<Services> {
    // First, so it ends last: its calls see the services below released.
    EndCalls whenEnded;
    std::shared_ptr<backend::Database> database;  // the tree database
    std::shared_ptr<backend::Auth> auth;          // accounts and the signed-in user
    std::shared_ptr<backend::Storage> storage;    // the file bucket
    std::shared_ptr<Reachability> reachability = std::make_shared<Reachability>();
    std::shared_ptr<Clock> clock = std::make_shared<Clock>();
    std::shared_ptr<services::DeepLinks> deepLinks;    // links received (invites)
    std::shared_ptr<services::ShareSheet> shareSheet;  // texts the player shares
    std::shared_ptr<services::Ads> ads;                // video ads and the top banner
    // The sign-in stand-ins of the two providers (one dialog and key serve both) and the device's
    // country by IP. None: that sign-in is not offered, or the country is never located.
    std::shared_ptr<services::FacebookLogin> facebookLogin;
    std::shared_ptr<services::GoogleSignIn> googleSignIn;
    std::shared_ptr<services::Geolocation> geolocation;
    // The running engine's screens; none while no engine runs on this context. Not owned: the
    // engine sets and clears it (engine::Engine), nothing else writes it.
    ScreensSlot screens;
};

}  // namespace core
