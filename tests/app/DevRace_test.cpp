// `klov --dev-race LEVEL STAGE`: a race without the menus, on its own temporary data folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/DevRace.hpp"

namespace fs = std::filesystem;

namespace {

// Checks that a development race keeps to a temporary folder, leaves the player's own data
// untouched and cleans up when it is stopped. The first test calls app::prepareDevRace directly
// and inspects the settings it fills in. The others start the real program, one through the shell
// with an input script, the other by fork and exec so that the child can be signalled by its pid.
// Their working folders carry this process's id, which keeps parallel runs apart.
TEST(DevRace, EveryRunGetsAFreshTemporaryDataFolder) {
    app::Settings a, b;
    a.dataDir = "/home/someone/.local/share/klov";  // what the player's own folder might be
    // A result that tests false means the preparation succeeded. For a it must also replace the
    // folder already set, which the parent_path check below confirms.
    ASSERT_FALSE(app::prepareDevRace(a));
    ASSERT_FALSE(app::prepareDevRace(b));
    EXPECT_NE(a.dataDir, b.dataDir);
    for (const auto* s : {&a, &b}) {
        const fs::path dir = s->dataDir;
        EXPECT_TRUE(fs::is_directory(dir));
        EXPECT_TRUE(fs::is_empty(dir));
        EXPECT_EQ(dir.parent_path(), fs::temp_directory_path());
        EXPECT_EQ(fs::path(s->store).parent_path(), dir);
        EXPECT_EQ(s->startScene, "GroundZero");
    }
}

#ifdef KLOV_EXE
TEST(DevRace, ADevelopmentRaceCanBeDrivenAndLeavesThePlayersDataAlone) {
    const fs::path dir = fs::temp_directory_path() / ("klov_dev_race_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "xdg");
    const fs::path script = dir / "drive.script", shot = dir / "race.png", err = dir / "err.txt";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the program starts. The touch is held for one second between began and ended.
    std::ofstream(script) << "wait 3.8\n"
                             "expect-scene GroundZero\n"
                             "expect-text CountDownText GO!\n"
                             "expect-text txtKmTotali \"/72 KM\"\n"
                             "touch 1000 700 began\n"
                             "wait 1\n"
                             "touch 1000 700 ended\n"
                             "screenshot " + shot.string() + "\n";
    // With KLOV_DATA_DIR unset and XDG_DATA_HOME pointing into the test's folder, a player's data
    // folder made by mistake would show up as xdg/klov. Stderr goes to a file so that a failure
    // can quote it.
    const std::string cmd = "env -u KLOV_DATA_DIR XDG_DATA_HOME='" + (dir / "xdg").string() + "' '" + KLOV_EXE +
                            "' --headless --dev-race 2 1 --script '" + script.string() + "' >/dev/null 2>'" +
                            err.string() + "'";
    const int status = std::system(cmd.c_str());
    std::stringstream errors;
    errors << std::ifstream(err).rdbuf();
    // std::system returns a wait status, and WEXITSTATUS has a meaning only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << errors.str();
    EXPECT_TRUE(fs::exists(shot));
    // The player's own data folder (here under XDG_DATA_HOME) was never made.
    EXPECT_FALSE(fs::exists(dir / "xdg" / "klov"));
    fs::remove_all(dir);
}

// SIGTERM and SIGINT end a development race without leaving its temporary folder behind.
TEST(DevRace, ItsTemporaryFolderGoesOnSigtermAndSigint) {
    for (int sig : {SIGTERM, SIGINT}) {
        const fs::path tmp = fs::temp_directory_path() / ("klov_dev_race_sig_" + std::to_string(::getpid()) + "_" + std::to_string(sig));
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // TMPDIR is changed in the child alone, so its race folder lands inside tmp, where the
        // parent looks for it. The huge frame count keeps the race going until the signal comes.
        // If exec fails, _exit ends the copy without running the test program's own exit handlers.
        if (child == 0) {
            ::setenv("TMPDIR", tmp.c_str(), 1);
            int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            ::execl(KLOV_EXE, KLOV_EXE, "--headless", "--dev-race", "2", "1", "--frames", "100000000", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait until the race runs in its folder (its store is there).
        bool running = false;
        // Up to 3000 waits of 10 ms, so about 30 seconds before giving up.
        for (int i = 0; i < 3000 && !running; ++i) {
            for (const auto& e : fs::directory_iterator(tmp))
                if (fs::exists(e.path() / "store.sqlite")) running = true;
            if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // EXPECT and not ASSERT, because a return here would leave the child running and never
        // waited for.
        EXPECT_TRUE(running) << "signal " << sig;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(child, sig);
        // waitpid blocks until the child has ended, so the listing below sees the final state of
        // the folder. What remains there decides the test, not the exit status.
        int status = 0;
        ::waitpid(child, &status, 0);
        std::string left;
        for (const auto& e : fs::recursive_directory_iterator(tmp)) left += " " + e.path().lexically_relative(tmp).string();
        EXPECT_TRUE(left.empty()) << "signal " << sig << " left behind:" << left;
        fs::remove_all(tmp);
    }
}
#endif

}  // namespace
