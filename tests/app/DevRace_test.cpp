// `klov --dev-race LEVEL STAGE`: a race without the menus, on its own temporary data folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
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

TEST(DevRace, EveryRunGetsAFreshTemporaryDataFolder) {
    app::Settings a, b;
    a.dataDir = "/home/someone/.local/share/klov";  // what the player's own folder might be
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
    // What the end of the process does: both folders go, not only the last one made.
    app::removeDevRaceFolders();
    EXPECT_FALSE(fs::exists(a.dataDir));
    EXPECT_FALSE(fs::exists(b.dataDir));
}

#ifdef KLOV_EXE
TEST(DevRace, ADevelopmentRaceCanBeDrivenAndLeavesThePlayersDataAlone) {
    const fs::path dir = fs::temp_directory_path() / ("klov_dev_race_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "xdg");
    const fs::path script = dir / "drive.script", shot = dir / "race.png", err = dir / "err.txt";
    std::ofstream(script) << "wait 3.8\n"
                             "expect-scene GroundZero\n"
                             "expect-text CountDownText GO!\n"
                             "expect-text txtKmTotali \"/72 KM\"\n"
                             "touch 1000 700 began\n"
                             "wait 1\n"
                             "touch 1000 700 ended\n"
                             "screenshot " + shot.string() + "\n";
    const std::string cmd = "env -u KLOV_DATA_DIR XDG_DATA_HOME='" + (dir / "xdg").string() + "' '" + KLOV_EXE +
                            "' --headless --dev-race 2 1 --script '" + script.string() + "' >/dev/null 2>'" +
                            err.string() + "'";
    const int status = std::system(cmd.c_str());
    std::stringstream errors;
    errors << std::ifstream(err).rdbuf();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << errors.str();
    EXPECT_TRUE(fs::exists(shot));
    // The player's own data folder (here under XDG_DATA_HOME) was never made.
    EXPECT_FALSE(fs::exists(dir / "xdg" / "klov"));
    fs::remove_all(dir);
}

// SIGTERM, SIGINT and SIGHUP end a development race without leaving its temporary folder behind.
// Each signal comes once the race runs (the game has said so in its log).
TEST(DevRace, ItsTemporaryFolderGoesOnSigtermSigintAndSighup) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const fs::path tmp = fs::temp_directory_path() / ("klov_dev_race_sig_" + std::to_string(::getpid()) + "_" + std::to_string(sig));
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        int log[2];
        ASSERT_EQ(::pipe(log), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("TMPDIR", tmp.c_str(), 1);
            int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(log[1], 2);
            ::close(log[0]);
            ::execl(KLOV_EXE, KLOV_EXE, "--headless", "--dev-race", "2", "1", "--frames", "100000000", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(log[1]);
        // Read the game's log until the race has started (at most a minute).
        std::string said;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool racing = false;
        while (!racing && std::chrono::steady_clock::now() < until) {
            pollfd p{log[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(log[0], buf, sizeof buf);
            if (n <= 0) break;
            said.append(buf, static_cast<std::size_t>(n));
            racing = said.find("Loading scene 'GroundZero'") != std::string::npos &&
                     said.find("connection ok!", said.find("Loading scene 'GroundZero'")) != std::string::npos;
        }
        EXPECT_TRUE(racing) << "signal " << sig << ":\n" << said;
        ::kill(child, sig);
        // The rest of the log, so that the game never waits on a full pipe.
        char buf[4096];
        while (::read(log[0], buf, sizeof buf) > 0) {
        }
        ::close(log[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig) << "signal " << sig << ": status " << status;
        std::string left;
        for (const auto& e : fs::recursive_directory_iterator(tmp)) left += " " + e.path().lexically_relative(tmp).string();
        EXPECT_TRUE(left.empty()) << "signal " << sig << " left behind:" << left;
        fs::remove_all(tmp);
    }
}
#endif

}  // namespace
