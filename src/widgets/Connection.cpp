/*
 * Both functions ask the reachability service afresh, so a screen leaves for the login scene only
 * if the later look finds it offline too.
 */
#include "widgets/Connection.hpp"

#include <spdlog/spdlog.h>

#include "foundation/Scenes.hpp"
#include "platform/core/Services.hpp"

namespace widgets {

void watchConnection(engine::Component& owner, const engine::ObjectRef& noConnection, const char* offlineLog) {
    auto* notice = noConnection.get();
    if (owner.services().reachability->internetReachable()) {
        if (notice) notice->setActive(false);
        return;
    }
    // The activeSelf test keeps the log to once per outage instead of once per frame. Without a
    // notice object nothing is logged, but the second look is still requested.
    if (notice && !notice->activeSelf()) {
        if (offlineLog) spdlog::warn("{}", offlineLog);
        notice->setActive(true);
    }
    owner.invoke("CheckConnectionToLogin", kSecondCheckDelay);
}

void checkConnectionToLogin(const engine::Component& owner, const std::function<void()>& beforeLeaving) {
    if (owner.services().reachability->internetReachable()) {
        spdlog::info("Second check connection ok!");
        return;
    }
    spdlog::warn("Error.Second Check internet connection!");
    if (beforeLeaving) beforeLeaving();
    foundation::loadScene(owner.services(), foundation::kLoginScene);
}

}  // namespace widgets
