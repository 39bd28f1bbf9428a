// What the player sees of the race, as scene snapshots of a seeded `--dev-race` run at a few
// moments (counting down, just after "GO!", 10 s in, just after a shift up), compared with the
// checked-in files in tests/race/snapshots/. Any change of what the race shows is a readable diff;
// after an intended change, run the test with KLOV_UPDATE_SNAPSHOTS=1 and review the new files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TempFolder.hpp"

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& file) {
    std::stringstream s;
    s << std::ifstream(file, std::ios::binary).rdbuf();
    return s.str();
}

// The first differing line of two snapshots, for the failure message.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    std::istringstream e(expected), a(actual);
    std::string le, la;
    for (int line = 1;; ++line) {
        const bool me = static_cast<bool>(std::getline(e, le)), ma = static_cast<bool>(std::getline(a, la));
        if (!me && !ma) return "no difference";
        if (!me || !ma || le != la)
            return "line " + std::to_string(line) + ":\n  expected: " + (me ? le : "<end>") + "\n  actual:   " + (ma ? la : "<end>");
    }
}

}  // namespace

#ifdef KLOV_EXE
TEST(GroundZeroSnapshot, ADevelopmentRaceShowsWhatTheCheckedInSnapshotsShow) {
    testsupport::TempFolder dir;
    const char* moments[] = {"countdown", "go", "ten_seconds", "gear_up"};
    const fs::path script = dir / "race.script", err = dir / "err.txt";
    std::ofstream(script) << "wait 1\n"
                             "snapshot " << (dir / "countdown.txt").string() << "\n"
                             "wait 2.8\n"
                             "expect-text CountDownText GO!\n"
                             "snapshot " << (dir / "go.txt").string() << "\n"
                             "wait 6.2\n"
                             "snapshot " << (dir / "ten_seconds.txt").string() << "\n"
                             "tap TrasparentGearUp\n"
                             "wait 0.5\n"
                             "expect-text txtGear 2\n"
                             "snapshot " << (dir / "gear_up.txt").string() << "\n";
    const std::string cmd = "env -u KLOV_DATA_DIR XDG_DATA_HOME='" + (dir / "xdg").string() + "' '" + KLOV_EXE +
                            "' --headless --seed 7 --dev-race 1 1 --script '" + script.string() + "' >/dev/null 2>'" +
                            err.string() + "'";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << readText(err);
    const bool update = std::getenv("KLOV_UPDATE_SNAPSHOTS") != nullptr;
    const fs::path expectedDir = fs::path(KLOV_SOURCE_DIR) / "tests/race/snapshots";
    for (const char* moment : moments) {
        SCOPED_TRACE(moment);
        const std::string actual = readText(dir / (std::string(moment) + ".txt"));
        ASSERT_FALSE(actual.empty());
        const fs::path expectedFile = expectedDir / ("dev_race_" + std::string(moment) + ".txt");
        if (update) std::ofstream(expectedFile, std::ios::binary) << actual;
        const std::string expected = readText(expectedFile);
        EXPECT_TRUE(expected == actual) << expectedFile.string() << " differs at " << firstDifference(expected, actual);
    }
}
#endif
