#include "widgets/Connection.hpp"

#include <spdlog/spdlog.h>

#include "foundation/Scenes.hpp"
#include "platform/core/Services.hpp"

namespace widgets {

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
