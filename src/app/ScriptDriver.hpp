#pragma once
// Drives the running game from a small text script, one command a line, between frames (headless or
// in a window). Blank lines and lines starting with '#' are skipped. Commands:
//
//   wait SECONDS               let the game run for this long (unscaled time)
//   tap NAME                   a touch at the centre of the active control NAME (fails when it is
//                              missing, hidden or covered by another control)
//   type NAME TEXT             types TEXT into the input field NAME (its change and end-of-edit
//                              handlers run, as after typing)
//   select NAME INDEX          picks entry INDEX of the dropdown NAME
//   expect-scene NAME          the active scene is NAME
//   wait-scene NAME SECONDS    lets the game run until NAME is the active scene, for SECONDS at most
//                              (what depends on the machine's speed, such as a sign-up's password
//                              hashing, is waited for this way rather than with a fixed wait)
//   wait-shown NAME SECONDS    lets the game run until an object NAME is active in the scene (at most
//   wait-hidden NAME SECONDS   SECONDS), or until none is
//   wait-text NAME SECONDS TEXT  lets the game run until the text of NAME (as expect-text reads it) is
//                              TEXT, for SECONDS at most
//   expect-text NAME TEXT      the text of the label (or input field, or a button's label) NAME is TEXT
//   screenshot FILE            writes a PNG of the last frame
//   snapshot FILE              writes the scene snapshot (platform/engine/Snapshot.hpp) of this moment
//   touch X Y PHASE [FINGER]   a raw touch at reference-canvas pixels (1080 wide, origin bottom left,
//                              y up); PHASE is began, moved, stationary, ended or canceled
//
// NAME and TEXT may be written in double quotes (then \" \\ and \n are understood); otherwise TEXT
// is the rest of the line without its surrounding blanks. Every command but wait and the checks lets
// the game run the frames the touch needs. The first failed command ends the run with
// "FILE:LINE: what was expected, what was found" and exit code 1.
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Engine.hpp"

namespace app {

class ScriptDriver {
public:
    // A syntax error is returned as "FILE:LINE: message".
    static std::optional<ScriptDriver> parse(const std::string& fileName, const std::string& text, std::string& error);
    static std::optional<ScriptDriver> load(const std::string& path, std::string& error);

    // Runs the script after every frame of engine (chains any afterFrame already set).
    void attach(engine::Engine& engine);
    // One step: called after a frame.
    void tick();

    bool finished() const { return m_finished; }
    bool failed() const { return m_failed; }
    // 0 when the script ran to its end, 1 when a command failed or the run stopped early.
    int exitCode() const;
    const std::string& failure() const { return m_failure; }
    // The line of the command running now (for "stopped early" messages).
    int currentLine() const;

    struct Command {
        int line = 0;
        std::string verb;
        std::vector<std::string> args;
    };

private:
    std::optional<std::string> execute(const Command& c);  // an error message on failure
    bool waitOver(const Command& c) const;                 // the condition a wait-... command waits for holds
    void fail(const Command& c, const std::string& message);

    std::string m_file;
    std::vector<Command> m_commands;
    std::size_t m_pc = 0;
    int m_waitFrames = 0;
    double m_waitUntil = -1;
    std::optional<std::size_t> m_waitScene;  // the wait-scene, wait-shown or wait-hidden command running, if any
    bool m_finished = false;
    bool m_failed = false;
    std::string m_failure;
    engine::Engine* m_engine = nullptr;
};

}  // namespace app
