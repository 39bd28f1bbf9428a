#pragma once
// The connection watchdog of a screen and the second look it schedules when it finds itself offline.
#include <functional>

#include "platform/engine/Object.hpp"

namespace widgets {

// How long after an offline frame the second look comes.
inline constexpr float kSecondCheckDelay = 5.f;

// Run every frame by a screen that watches the network. With a network, `noConnection` hides.
// Without one, it shows, and each such frame asks for owner's "CheckConnectionToLogin" (a method
// registered by that name, which calls checkConnectionToLogin) kSecondCheckDelay seconds later.
// `offlineLog`, when given, is logged as the notice comes up.
void watchConnection(engine::Component& owner, const engine::ObjectRef& noConnection, const char* offlineLog = nullptr);

// Still offline: logs it, runs `beforeLeaving` (a screen's own tidy-up) and goes back to the login
// screen. Online again: logs that and stays.
void checkConnectionToLogin(const engine::Component& owner, const std::function<void()>& beforeLeaving = {});

}  // namespace widgets
