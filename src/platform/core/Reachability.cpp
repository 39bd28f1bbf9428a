/*
 * Keeps one process-wide offline flag, atomic so that threads can set and read it without a lock.
 */
#include "platform/core/Reachability.hpp"

#include <atomic>

namespace core {

namespace {
std::atomic<bool> g_offline{false};
}

bool Reachability::internetReachable() { return !g_offline.load(); }
void Reachability::setOffline(bool offline) { g_offline.store(offline); }
bool Reachability::offline() { return g_offline.load(); }

}  // namespace core
