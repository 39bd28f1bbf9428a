#include "widgets/Connection.hpp"

#include <spdlog/spdlog.h>

#include "platform/core/Services.hpp"
#include "platform/engine/Engine.hpp"

namespace widgets {

void checkConnectionToLogin(const engine::Component& owner, const std::function<void()>& beforeLeaving) {
    if (owner.services().reachability->internetReachable()) {
        spdlog::info("Second check connection ok!");
        return;
    }
    spdlog::warn("Error.Second Check internet connection!");
    if (beforeLeaving) beforeLeaving();
    if (engine::Engine::hasCurrent()) engine::Engine::current().loadScene("Login");
}

}  // namespace widgets
