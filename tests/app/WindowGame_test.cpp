// The game in a real window: an X server of its own (Xvfb), the window at its own size (540 x 960)
// and real X mouse and key events (xdotool). Every other test runs headless and taps controls by
// name; this one goes through the window's events, the mouse standing in for the finger and the
// scaling from window pixels to the reference canvas. A fresh player picks the language, signs up
// by e-mail, pages through the tutorial, presses play, goes through the presentation and starts the
// race. The game's script only waits and checks (`wait-shown`, `wait-scene`, `expect-text`) and
// writes a snapshot at each step; this test reads the snapshot for where the next control is,
// clicks it and waits for the game's log to say which control the tap reached.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Files.hpp"
#include "support/TempFolder.hpp"

#if defined(KLOV_EXE)

extern char** environ;

// Named: the test files are compiled in batches, and these helpers' names are common ones.
namespace window_game {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWindowW = 540, kWindowH = 960;          // the game's default window
constexpr float kCanvasW = 1080, kCanvasH = 1920;       // the reference canvas
constexpr auto kStepTimeout = 25s;                      // one step on a loaded machine, at most

// A child process, stopped (TERM, then KILL) when it goes out of scope.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    // argv[0] is looked up on PATH; keepFd, when not -1, stays open in the child as fd 3.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& output,
               int keepFd = -1) {
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0) return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setpgid(0, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            if (keepFd >= 0) ::dup2(keepFd, 3);
            ::execvpe(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        ::close(out);
        return m_pid > 0;
    }
    // The exit status once it has ended, or nothing while it runs.
    std::optional<int> exited() {
        if (m_pid <= 0) return m_status;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return std::nullopt;
        m_pid = -1;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_status;
    }
    std::optional<int> waitExit(std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (auto s = exited()) return s;
            std::this_thread::sleep_for(20ms);
        }
        return exited();
    }
    void stop() {
        if (m_pid <= 0) return;
        ::kill(-m_pid, SIGTERM);
        if (!waitExit(3s)) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// This process's environment with some variables set and some removed.
std::vector<std::string> environment(const std::map<std::string, std::string>& set, const std::set<std::string>& unset) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        if (!set.count(key) && !unset.count(key)) out.push_back(entry);
    }
    for (const auto& [k, v] : set) out.push_back(k + "=" + v);
    return out;
}

bool onPath(const std::string& program) {
    return testsupport::runCommand("command -v " + program + " >/dev/null 2>&1").status == 0;
}

// One object of a scene snapshot: whether it and every parent are active, and where its pivot is.
struct Placed {
    bool shown = false;
    float x = 0, y = 0;
};

// The objects of a snapshot by their name (the last part of the path). Two objects of one name: the
// shown one wins.
std::map<std::string, Placed> readSnapshot(const fs::path& file) {
    std::map<std::string, bool> activeByPath;
    std::map<std::string, Placed> byName;
    std::istringstream in(testsupport::readFile(file));
    std::string line;
    while (std::getline(in, line)) {
        const auto tag = line.find(" tag=");
        const auto act = line.find(" active=");
        const auto pos = line.find(" pos=");
        if (tag == std::string::npos || act == std::string::npos || pos == std::string::npos) continue;
        const std::string path = line.substr(0, tag);
        bool shown = line.compare(act + 8, 1, "1") == 0;
        activeByPath[path] = shown;
        for (auto slash = path.rfind('/'); shown && slash != std::string::npos && slash > 0; slash = path.rfind('/', slash - 1)) {
            auto parent = activeByPath.find(path.substr(0, slash));
            if (parent != activeByPath.end() && !parent->second) shown = false;
        }
        Placed p;
        p.shown = shown;
        std::sscanf(line.c_str() + pos + 5, "%f,%f", &p.x, &p.y);
        const std::string name = path.substr(path.rfind('/') + 1);
        if (!byName.count(name) || (shown && !byName[name].shown)) byName[name] = p;
    }
    return byName;
}

// A PNG with something drawn on it: many distinct colours among its pixels.
int distinctColours(const fs::path& png) {
    SDL_Surface* loaded = IMG_Load(png.c_str());
    if (!loaded) return 0;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!s) return 0;
    std::set<Uint32> colours;
    for (int y = 0; y < s->h; y += 7)
        for (int x = 0; x < s->w; x += 7)
            colours.insert(static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x]);
    SDL_FreeSurface(s);
    return static_cast<int>(colours.size());
}

class WindowGame : public ::testing::Test {
protected:
    testsupport::TempFolder dir;
    Child xserver, game;
    std::string display;
    std::string window;  // the X window id of the game
    fs::path gameLog = dir / "game.log";
    std::size_t tapsSeen = 0;  // "ui: tap on" lines of the log already accounted for
    fs::path lastSnapshot;

    // An X server of its own; false (with the reason) when it cannot start here.
    bool startX(std::string& why) {
        if (!onPath("Xvfb")) {
            why = "Xvfb is not installed (scripts/install-deps installs it)";
            return false;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            why = "no pipe";
            return false;
        }
        // A screen larger than the window: the clicks must be placed relative to the window itself.
        const bool started = xserver.start({"Xvfb", "-displayfd", "3", "-screen", "0", "800x1100x24", "-nolisten", "tcp", "-noreset"},
                                           environment({}, {}), dir / "xvfb.log", fds[1]);
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto end = Clock::now() + 15s;
        while (started && Clock::now() < end && number.find('\n') == std::string::npos) {
            if (::poll(&p, 1, 100) > 0) {
                char buf[32];
                const auto n = ::read(fds[0], buf, sizeof buf);
                if (n <= 0) break;
                number.append(buf, static_cast<std::size_t>(n));
            }
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            why = "Xvfb did not start: " + testsupport::readFile(dir / "xvfb.log");
            return false;
        }
        display = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    testsupport::CommandResult x(const std::string& args) {
        return testsupport::runCommand("DISPLAY=" + display + " timeout 20 xdotool " + args + " 2>&1");
    }

    // Waits for the game to write a snapshot (renamed into place whole) and reads it.
    std::map<std::string, Placed> waitSnapshot(const std::string& name) {
        const fs::path file = dir / (name + ".snap");
        const auto end = Clock::now() + kStepTimeout;
        while (!fs::exists(file)) {
            if (Clock::now() > end || game.exited()) {
                ADD_FAILURE() << "no snapshot " << name << "; the game's log ends with:\n" << logTail();
                return {};
            }
            std::this_thread::sleep_for(20ms);
        }
        lastSnapshot = file;
        return readSnapshot(file);
    }

    std::string logTail() {
        const std::string log = testsupport::readFile(gameLog);
        return log.size() > 3000 ? log.substr(log.size() - 3000) : log;
    }

    // A real click on the control `name` of the snapshot, at its centre in window pixels; then waits
    // until the game's log says the tap reached that very control.
    bool click(const std::map<std::string, Placed>& snapshot, const std::string& name) {
        auto it = snapshot.find(name);
        if (it == snapshot.end() || !it->second.shown) {
            std::string lines;
            std::istringstream in(testsupport::readFile(lastSnapshot));
            for (std::string l; std::getline(in, l);)
                if (l.find("/" + name + " ") != std::string::npos) lines += l.substr(0, 160) + "\n";
            ADD_FAILURE() << name << " is not shown in the snapshot " << lastSnapshot.filename() << ":\n" << lines;
            return false;
        }
        const int wx = static_cast<int>(it->second.x * kWindowW / kCanvasW);
        const int wy = static_cast<int>((kCanvasH - it->second.y) * kWindowH / kCanvasH);
        auto r = x("mousemove --window " + window + " " + std::to_string(wx) + " " + std::to_string(wy) +
                   " mousedown 1 sleep 0.05 mouseup 1");
        if (r.status != 0) {
            ADD_FAILURE() << "xdotool: " << r.output;
            return false;
        }
        return waitTap(name);
    }

    // The next "ui: tap on ..." line of the log names `name`.
    bool waitTap(const std::string& name) {
        const auto end = Clock::now() + kStepTimeout;
        while (Clock::now() < end && !game.exited()) {
            const std::string log = testsupport::readFile(gameLog);
            std::size_t at = 0;
            std::vector<std::string> taps;
            while ((at = log.find("ui: tap on ", at)) != std::string::npos) {
                at += 11;
                taps.push_back(log.substr(at, log.find('\n', at) - at));
            }
            if (taps.size() > tapsSeen) {
                const std::string got = taps[tapsSeen++];
                if (got == name) return true;
                ADD_FAILURE() << "the click meant for " << name << " reached " << got;
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "the click on " << name << " never reached the game; its log ends with:\n" << logTail();
        return false;
    }

    void type(const std::string& text) {
        auto r = x("type --window " + window + " --delay 30 '" + text + "'");
        EXPECT_EQ(r.status, 0) << r.output;
    }

    // Where the tutorial stands after its n-th tap, from the log (1 to 4 the page shown, 99 put
    // away); waits for that line.
    int tutorialAfterTap(int n) {
        const auto end = Clock::now() + kStepTimeout;
        while (Clock::now() < end) {
            const std::string log = testsupport::readFile(gameLog);
            int seen = 0;
            for (std::size_t at = 0; (at = log.find("Tutorial: at ", at)) != std::string::npos; at += 13)
                if (++seen == n) return std::atoi(log.c_str() + at + 13);
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
};

TEST_F(WindowGame, ANewPlayerClicksFromTheLanguageToTheRace) {
    std::string why;
    if (!startX(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(onPath("xdotool")) << "xdotool is not installed (scripts/install-deps installs it)";

    const fs::path shots = dir.path();
    const std::string s = shots.string() + "/";
    {
        std::ofstream script(dir / "window.script");
        script << "wait-shown btnLanguageENG 20\n"
               << "screenshot " << s << "login.png\n"
               << "snapshot " << s << "1.snap\n"
               << "wait-hidden pnlLanguage 20\n"
               << "snapshot " << s << "2.snap\n"
               << "wait-shown btnMail 20\n"
               << "snapshot " << s << "3.snap\n"
               << "wait-shown InEmailSignin 20\n"
               << "snapshot " << s << "4.snap\n"
               << "wait-shown \"Dropdown List\" 20\n"
               << "expect-text InEmailSignin window@example.com\n"
               << "expect-text InNomePilotaSignin KESTREL417\n"
               << "snapshot " << s << "5.snap\n"
               << "wait-scene MainMenu 40\n"
               << "wait-shown btnTutorial 20\n"
               << "wait-hidden pnlLoading 20\n"
               << "wait-text txtNomePilota 20 KESTREL417\n"
               << "snapshot " << s << "6.snap\n"
               << "wait-hidden btnTutorial 20\n"
               << "screenshot " << s << "menu.png\n"
               << "snapshot " << s << "7.snap\n"
               << "wait-scene Presentation 40\n"
               << "wait-shown btnNext 20\n"
               << "snapshot " << s << "8.snap\n"
               << "wait-hidden btnNext 20\n"
               << "snapshot " << s << "9.snap\n"
               << "wait-shown btnTwoHands 20\n"
               << "snapshot " << s << "10.snap\n"
               << "wait-scene GroundZero 40\n"
               << "wait 1\n"
               << "expect-scene GroundZero\n"
               << "screenshot " << s << "race.png\n";
    }
    const auto env = environment({{"DISPLAY", display},
                                  {"SDL_VIDEODRIVER", "x11"},
                                  {"SDL_AUDIODRIVER", "dummy"},
                                  {"ALSOFT_DRIVERS", "null"},
                                  // The X and D-Bus libraries keep buffers to the end of the run, some
                                  // from modules loaded at run time: not ours to free, and every
                                  // headless test checks the game's own memory.
                                  {"ASAN_OPTIONS", "detect_leaks=0"}},
                                 {"KLOV_DATA_DIR", "KLOV_STORE", "KLOV_BACKEND"});
    ASSERT_TRUE(game.start({KLOV_EXE, "--window", std::to_string(kWindowW) + "x" + std::to_string(kWindowH), "--verbose",
                            "--data-dir", (dir / "data").string(), "--seed", "3", "--script", (dir / "window.script").string()},
                           env, gameLog));

    // The window, by its title, and its size.
    auto found = x("search --sync --onlyvisible --name '^KLOV$'");
    ASSERT_EQ(found.status, 0) << found.output << logTail();
    window = found.output.substr(0, found.output.find('\n'));
    auto geometry = x("getwindowgeometry " + window);
    EXPECT_NE(geometry.output.find(std::to_string(kWindowW) + "x" + std::to_string(kWindowH)), std::string::npos) << geometry.output;

    // Language, new player, e-mail.
    auto snap = waitSnapshot("1");
    ASSERT_TRUE(click(snap, "btnLanguageENG"));
    snap = waitSnapshot("2");
    ASSERT_TRUE(click(snap, "btnNewUserStart"));
    snap = waitSnapshot("3");
    ASSERT_TRUE(click(snap, "btnMail"));

    // The sign-up form, typed on the keyboard; the country from the opened list.
    snap = waitSnapshot("4");
    ASSERT_TRUE(click(snap, "InEmailSignin"));
    type("window@example.com");
    ASSERT_TRUE(click(snap, "InPasswordSignin"));
    type("secret123");
    ASSERT_TRUE(click(snap, "InNomePilotaSignin"));
    type("KESTREL417");
    ASSERT_TRUE(click(snap, "CountryList"));
    auto list = waitSnapshot("5");
    std::string country;
    for (const auto& [name, placed] : list)
        if (name.rfind("Item 3: ", 0) == 0 && placed.shown) country = name;
    ASSERT_FALSE(country.empty()) << "no country in the opened list";
    ASSERT_TRUE(click(list, country));
    ASSERT_TRUE(click(snap, "btnSignin"));

    // The main menu: the tutorial's four pages, a click each, and a fifth click puts them away (a
    // click before the pictures have all arrived may be undone by their arrival: the log says where
    // the pager stands after each click).
    snap = waitSnapshot("6");
    for (int clicks = 1, at = 0; at != 99; ++clicks) {
        ASSERT_LE(clicks, 12) << "the tutorial does not page on; its log ends with:\n" << logTail();
        ASSERT_TRUE(click(snap, "btnTutorial"));
        at = tutorialAfterTap(clicks);
        ASSERT_NE(at, -1) << "the tap on the tutorial left no trace in the log";
    }
    snap = waitSnapshot("7");
    ASSERT_TRUE(click(snap, "btnPlay"));

    // The presentation: on to the stage, play, the control mode of the very first stage.
    snap = waitSnapshot("8");
    ASSERT_TRUE(click(snap, "btnNext"));
    snap = waitSnapshot("9");
    ASSERT_TRUE(click(snap, "btnPlay"));
    snap = waitSnapshot("10");
    ASSERT_TRUE(click(snap, "btnTwoHands"));

    // The script ends in the race and the game quits.
    auto status = game.waitExit(std::chrono::duration_cast<std::chrono::milliseconds>(kStepTimeout));
    ASSERT_TRUE(status) << "the game did not end; its log ends with:\n" << logTail();
    EXPECT_EQ(*status, 0) << logTail();
    for (const char* png : {"login.png", "menu.png", "race.png"})
        EXPECT_GT(distinctColours(dir / png), 40) << png << " is blank";
}

}  // namespace window_game

#endif
