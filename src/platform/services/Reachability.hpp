#pragma once
// Reachability lives in platform/core (the back end's storage asks it too); this name keeps code
// written against the old one building.
#include "platform/core/Reachability.hpp"

namespace services {
using core::Reachability;
}  // namespace services
