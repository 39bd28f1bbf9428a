/*
 * Names error kinds as text and drives the main queue by hand for callers without a frame loop.
 * The pump asks the predicate between drains, so continuations run inside the pumping call, on its
 * thread.
 */
#include "platform/backend/Task.hpp"

#include <algorithm>

namespace backend {

const char* errorKindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::None: return "none";
        case ErrorKind::Network: return "network";
        case ErrorKind::NotFound: return "not found";
        case ErrorKind::InvalidInput: return "invalid input";
        case ErrorKind::Storage: return "storage";
        case ErrorKind::Auth: return "auth";
        case ErrorKind::Cancelled: return "cancelled";
        case ErrorKind::Other: return "other";
    }
    return "other";
}

bool pumpUntilImpl(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto& queue = core::MainQueue::global();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (queue.drain() == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now > deadline) return false;
            // Wakes as soon as an answer is posted (a request may finish on another thread).
            queue.waitForItems(std::min(std::chrono::milliseconds(10),
                                        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1)));
        }
    }
    // The completion item and what it posts.
    pumpAll();
    return true;
}

void pumpAll() {
    auto& queue = core::MainQueue::global();
    // The cap ends the loop even when items keep posting new ones.
    for (int i = 0; i < 1000 && queue.drain() > 0; ++i) {
    }
}

}  // namespace backend
