/*
 * Holds one process-wide offline switch, atomic so that threads can share it; it starts online and
 * probes no network.
 */
#include "platform/services/Reachability.hpp"

#include <atomic>

namespace services {

namespace {
std::atomic<bool> g_offline{false};
}

bool Reachability::internetReachable() { return !g_offline.load(); }
void Reachability::setOffline(bool offline) { g_offline.store(offline); }
bool Reachability::offline() { return g_offline.load(); }

}  // namespace services
