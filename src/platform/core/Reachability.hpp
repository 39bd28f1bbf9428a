#pragma once
// Whether the device can reach the internet. On this desktop build it is always reachable unless the
// game was started with --offline or a test turns it off.
namespace core {

class Reachability {
public:
    static bool internetReachable();
    static void setOffline(bool offline);
    static bool offline();
};

}  // namespace core
