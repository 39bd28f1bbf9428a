/*
 * Runs the game as a separate headless process on small driver scripts and judges it by exit
 * status and error output, then calls the script parser directly for quoting and malformed lines.
 * The process tests share one helper that writes the script into a temporary folder and starts the
 * UiDemo scene on it. Because the game is a new process for each script, taps and scene changes
 * never carry over from one case to the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/ScriptDriver.hpp"
#include "support/Files.hpp"
#include "support/TempFolder.hpp"

namespace fs = std::filesystem;

namespace {

struct ScriptRun {
    int rc;
    std::string err;
};

// The paths go into the shell command between single quotes, so blanks in them are fine but a
// single quote would break it. The name matters to callers: error messages start with it, as in
// "fail.script:3:".
ScriptRun runScript(const fs::path& dir, const std::string& name, const std::string& script) {
    fs::path file = dir / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before the game opens it.
    std::ofstream(file) << script;
    // What the game writes on its standard error is kept; its standard output is dropped.
    auto run = testsupport::runCommand(std::string("'") + KLOV_EXE + "' --headless --scene UiDemo --data-dir '" +
                                       (dir / "data").string() + "' --script '" + file.string() + "' 2>&1 >/dev/null");
    return {run.status, run.output};
}

}  // namespace

TEST(UiScript, PassingScriptDrivesTheDemoAndExitsZero) {
    testsupport::TempFolder dir;
    fs::path shot = dir / "shots" / "demo.png";
    // Entries count from 0, so "select ddChoice 1" gives the second one, Green. The waits of 0
    // need their condition to hold already, while the change to Boot gets up to 5 seconds. The
    // test itself does not create the "shots" folder.
    ScriptRun r = runScript(dir.path(), "pass.script",
                      "# every command once\n"
                      "expect-scene UiDemo\n"
                      "wait-shown btnTap 0\n"
                      "wait-hidden btnMissing 0\n"
                      "tap btnTap\n"
                      "tap btnTap\n"
                      "wait-text txtCount 1 Taps: 2\n"
                      "expect-text txtCount Taps: 2\n"
                      "type inputName ada lovelace\n"
                      "expect-text inputName ADA LOVELACE\n"
                      "select ddChoice 1\n"
                      "expect-text txtChoice \"Choice: Green\"\n"
                      "touch 60 1500 began\n"
                      "touch 60 1500 ended\n"
                      "wait 0.25\n"
                      "screenshot " + shot.string() + "\n"
                      "wait-scene UiDemo 0\n"
                      "tap btnBoot\n"
                      "wait-scene Boot 5\n"
                      "expect-scene Boot\n");
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(fs::exists(shot));
    EXPECT_GT(fs::file_size(shot), 1000u);
}

TEST(UiScript, FailuresNameTheLineWhatWasExpectedAndWhatWasFound) {
    struct Case {
        const char* script;
        int rc;
        const char* message;
    };
    const Case cases[] = {
        {"tap btnTap\n\nexpect-text txtCount Taps: 5\ntap btnTap\n", 1,
         "fail.script:3: expect-text \"txtCount\": expected \"Taps: 5\", found \"Taps: 1\""},
        {"# wrong scene\nexpect-scene MainMenu\n", 1, "fail.script:2: expect-scene: expected scene \"MainMenu\", found \"UiDemo\""},
        {"tap btnMissing\n", 1, "fail.script:1: tap \"btnMissing\": no object of that name"},
        {"tap txtTitle\n", 1, "fail.script:1: tap \"txtTitle\": the object is not a control"},
        {"select ddChoice 3\n", 1, "fail.script:1: select \"ddChoice\" 3: the dropdown has 3 entries (0 to 2)"},
        {"tap btnBoot\ntap btnTap\n", 1, "fail.script:2: tap \"btnTap\": no object of that name in scene \"Boot\""},
        {"wait soon\n", 2, "fail.script:1: 'soon' is not a number of seconds"},
        {"wait-scene Boot 0.5\ntap btnTap\n", 1, "fail.script:1: wait-scene: expected scene \"Boot\" within 0.5 s, found \"UiDemo\""},
        {"wait-scene Boot later\n", 2, "fail.script:1: 'later' is not a number of seconds"},
        {"jump btnTap\n", 2, "fail.script:1: unknown command 'jump'"},
        {"wait-shown \"Dropdown List\" 0.5\n", 1, "fail.script:1: wait-shown: \"Dropdown List\" was not shown within 0.5 s"},
        {"wait-hidden btnTap 0.5\n", 1, "fail.script:1: wait-hidden: \"btnTap\" was not hidden within 0.5 s"},
        {"tap btnTap\nwait-text txtCount 0.5 Taps: 2\n", 1,
         "fail.script:2: wait-text \"txtCount\": expected \"Taps: 2\" within 0.5 s, found \"Taps: 1\""},
        {"wait-text txtCount soon Taps: 2\n", 2, "fail.script:1: 'soon' is not a number of seconds"},
    };
    testsupport::TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptRun r = runScript(dir.path(), "fail.script", c.script);
        EXPECT_EQ(r.rc, c.rc);
        // A substring search, since the message follows the script's folder and other log lines
        // may surround it.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(UiScript, ParsesQuotesAndRejectsBadLines) {
    std::string error;
    // Accepted here: escaped quotes and \n inside quotes, a "type" with no text, and an indented
    // comment. Only acceptance is checked, not the parsed values.
    auto ok = app::ScriptDriver::parse("s", "expect-text \"Item 1: Green\" \"two\\nlines \\\"q\\\" \"\ntype inputName\n  # note\n", error);
    ASSERT_TRUE(ok) << error;
    struct Bad {
        const char* line;
        const char* message;
    };
    const Bad bad[] = {
        {"tap", "s:1: missing argument (usage: tap NAME)"},
        {"tap a b", "s:1: too many arguments (usage: tap NAME)"},
        {"expect-text \"open", "s:1: unterminated quote"},
        {"touch 1 2 pressed", "s:1: unknown phase 'pressed'"},
        {"touch x 2 began", "s:1: touch needs X and Y"},
        {"select dd one", "s:1: 'one' is not an entry number"},
        {"wait -1", "s:1: '-1' is not a number of seconds"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.line);
        // Emptied so that a message left by the previous line cannot satisfy this one's check.
        error.clear();
        EXPECT_FALSE(app::ScriptDriver::parse("s", b.line, error));
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
    }
}
