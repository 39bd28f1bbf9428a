#pragma once
// The second look at the connection that a screen schedules when it finds itself offline.
#include <functional>

#include "platform/engine/Object.hpp"

namespace widgets {

// Still offline: logs it, runs `beforeLeaving` (a screen's own tidy-up) and goes back to the login
// screen. Online again: logs that and stays.
void checkConnectionToLogin(const engine::Component& owner, const std::function<void()>& beforeLeaving = {});

}  // namespace widgets
