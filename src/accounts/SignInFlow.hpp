#pragma once
// Whether a sign-in or sign-up (or the entry gate after it) is under way: one at a time, so a
// second tap while one runs does nothing. One guard serves the game's run: it outlives the login
// screen's reloads, as a flow that began on one screen may end after it.
class SignInFlow {
public:
    // Starts a flow when none runs; false when one is under way.
    bool begin() {
        if (m_running) return false;
        m_running = true;
        return true;
    }
    void end() { m_running = false; }
    bool running() const { return m_running; }

private:
    bool m_running = false;
};
