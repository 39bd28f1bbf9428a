#pragma once
// The main-thread queue lives in platform/core (the engine and the back end both use it); these names
// keep code written against the engine's old ones building.
#include "platform/core/MainQueue.hpp"

namespace engine {
using core::Lifetime;
using core::MainQueue;
}  // namespace engine
