// The game's command line from the outside: every unusable setting stops the run at once with one
// clear message and a non-zero exit; what the game writes is the player's alone.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/backend/Task.hpp"
#include "platform/services/DeepLinks.hpp"
#include "support/Files.hpp"
#include "support/TempFolder.hpp"

namespace fs = std::filesystem;

#ifdef KLOV_EXE
namespace {
// The arguments go into the shell line as they are, so callers quote paths themselves. With stderr
// joined to stdout, a message is found whichever stream it came from, and the two-frame limit lets
// a run whose settings are accepted end by itself.
testsupport::CommandResult klov(const std::string& args) {
    return testsupport::runCommand(std::string("'") + KLOV_EXE + "' --headless --frames 2 " + args + " 2>&1");
}
}  // namespace

// Each table row is one run of the game, with the exit status and a fragment of the message it
// must give. Status 1 is expected for the broken store and the stage that does not exist, 2 for
// the other rows.
TEST(Settings, UnusableSettingsStopTheRun) {
    testsupport::TempFolder dir;
    const fs::path data = dir / "data";
    // The stream is a temporary, closed at the end of the statement, so the byte is on disk before
    // the game starts. The file serves twice: as a data folder that is no folder, and as the
    // parent of "sub", which cannot be created beneath a regular file.
    std::ofstream(dir / "file") << "x";
    std::ofstream(dir / "broken.sqlite", std::ios::binary) << std::string(8192, 'j');
    fs::create_directories(dir / "folder");
    fs::create_directories(dir / "locked");
    // Read and execute without write: the folder can be listed and entered, but nothing can be
    // created in it.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // A usable data folder for the rows that test another option, so that only that option can
    // stop the run. The trailing space separates it from what follows.
    const std::string d = "--data-dir '" + data.string() + "' ";
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"--data-dir '" + (dir / "file").string() + "'", 2, "it is not a folder"},
        {"--data-dir '" + (dir / "file" / "sub").string() + "'", 2, "cannot create it"},
        {d + "--store '" + (dir / "broken.sqlite").string() + "'", 1, "is not a valid store"},
        {d + "--store '" + (dir / "folder").string() + "'", 2, "it is a folder"},
        {d + "--script '" + (dir / "folder").string() + "'", 2, "--script"},
        {d + "--script '" + (dir / "missing.script").string() + "'", 2, "not a readable file"},
        {d + "--scene NoSuchScene", 2, "there is no scene \"NoSuchScene\""},
        {"--dev-race 99 1", 1, "there is no stage 1 of level 99"},
        {d + "--size 100000x100000", 2, "--size needs WIDTHxHEIGHT, each from 1 to 4096"},
        {d + "--window 0x10", 2, "--window needs WIDTHxHEIGHT"},
        {d + "--frames many", 2, "--frames needs a number"},
        {d + "--dev-race 0 1", 2, "--dev-race needs a level and a stage"},
        {d + "--bogus", 2, "unknown option '--bogus'"},
        {d + "--max-download 0", 2, "--max-download needs a number of MiB"},
        {d + "--link-socket '" + (dir / "nowhere" / "links.sock").string() + "'", 2, "its folder does not exist"},
        {d + "--link-socket '" + (dir / "folder").string() + "'", 2, "it is a folder"},
        {d + "--link-socket '" + (dir / std::string(120, 's')).string() + "'", 2, "the path is longer than 107 bytes"},
        {d + "--link-service ftp://links.example", 2, "--link-service needs an http:// or https:// address"},
        {d + "--backend ftp://x", 2, "--backend needs an http:// or https:// URL"},
        {d + "--backend http://", 2, "--backend needs an http:// or https:// URL"},
        {d + "--backend https://:8080/", 2, "--backend needs an http:// or https:// URL"},
        {d + "--storage-root ftp://x", 2, "--storage-root needs a folder or an http:// or https:// URL"},
        {d + "--storage-root http://", 2, "--storage-root needs a folder or an http:// or https:// URL"},
        {d + "--invite-page 'https://klov.racing/invite?id=evil'", 2, "--invite-page needs an http:// or https:// address"},
    };
    // The checks are EXPECTs, so one failing row does not hide the rows after it; the printed
    // arguments tell which row failed.
    for (const auto& c : cases) {
        auto r = klov(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    }
    if (::geteuid() != 0) {  // the superuser may write anywhere
        auto r = klov("--data-dir '" + (dir / "locked").string() + "'");
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find("the folder is not writable"), std::string::npos) << r.output;
    }
    // The broken store file is left as it was.
    EXPECT_EQ(testsupport::readFile(dir / "broken.sqlite"), std::string(8192, 'j'));
    // Write access comes back only after the run above that needs the folder locked.
    fs::permissions(dir / "locked", fs::perms::owner_all);
}

TEST(Settings, TheDataFolderAndItsFilesAreThePlayersAlone) {
    testsupport::TempFolder dir;
    const fs::path data = dir / "data";
    auto r = klov("--data-dir '" + data.string() + "'");
    // Without a completed run there would be no files to judge, so the test ends here on failure.
    ASSERT_EQ(r.status, 0) << r.output;
    // The mask keeps the nine read, write and execute bits and drops set-id and sticky bits, which
    // a folder may inherit from its parent.
    auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    EXPECT_EQ(mode(data), fs::perms::owner_all);
    // Counted because the loop below would pass without checking anything if the folder were
    // empty.
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        if (entry.is_directory()) {
            EXPECT_EQ(mode(entry.path()), fs::perms::owner_all) << entry.path();
        } else {
            ++files;
            // Only the group and other bits must be clear: 0600 and 0700 both pass, 0640 does not.
            EXPECT_EQ(mode(entry.path()) & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << entry.path();
        }
    }
    EXPECT_GE(files, 2) << "the store and the log at least";
    EXPECT_TRUE(fs::exists(data / "store.sqlite"));
}

// A game listening on the socket named by --link-socket takes the link of a second start, which
// then ends at once.
// A running game's link socket as a busy game leaves it: it takes a connection only after a while
// (or never), then answers the link with '+'; its queue of connections may be full.
class BusyGame {
public:
    // The socket is listening before the constructor returns, so a game started afterwards finds
    // it. A negative takeAfterMs means that no connection is ever accepted.
    BusyGame(const fs::path& socket, int takeAfterMs, bool queueFull) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Copying at most one byte less than the array holds, into a zeroed address, keeps the
        // path terminated.
        std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_fd, 0);
        if (queueFull) {  // one connection waits in the queue: another cannot join it
            m_waiting = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ::connect(m_waiting, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        }
        if (takeAfterMs >= 0)
            m_thread = std::thread([this, takeAfterMs] {
                std::this_thread::sleep_for(std::chrono::milliseconds(takeAfterMs));
                // Blocks until a client connects, and link() and the destructor wait with it; give
                // a delay of zero or more only when a client will come.
                const int c = ::accept(m_fd, nullptr, nullptr);
                char buf[512];
                const ssize_t n = c >= 0 ? ::read(c, buf, sizeof buf) : -1;
                if (n > 0) m_link.assign(buf, static_cast<std::size_t>(n));
                // The answer is sent even when nothing was read. The "!" counts as a use of
                // write's result, which some compilers demand even under a cast to void.
                if (c >= 0) (void)!::write(c, "+", 1), ::close(c);
            });
    }
    ~BusyGame() {
        // The join comes first: the thread still uses m_fd, and destroying a joinable std::thread
        // terminates the program.
        if (m_thread.joinable()) m_thread.join();
        if (m_waiting >= 0) ::close(m_waiting);
        ::close(m_fd);
    }
    // Joining before the read means the thread has finished writing m_link. The text is empty when
    // no thread was started or nothing arrived.
    std::string link() {
        if (m_thread.joinable()) m_thread.join();
        return m_link;
    }

private:
    // -1 means not opened; m_waiting stays so unless a full queue was asked for.
    int m_fd = -1, m_waiting = -1;
    std::thread m_thread;
    std::string m_link;
};

// A second start with a link on the data folder of a running game never runs a second game: it
// waits while the running game is busy and hands the link over, or says the game is busy and ends.
TEST(Settings, ALinkForABusyGameWaitsOrEndsButNeverStartsASecondGame) {
    struct Case {
        const char* what;
        int takeAfterMs;
        bool queueFull;
        int status;
        const char* message;
    };
    for (const Case c : {Case{"a game that answers after a second", 1000, false, 0, "the link went to the game already running"},
                         Case{"a game that never answers", -1, false, 1, "did not answer in time"},
                         Case{"a game whose queue is full", -1, true, 1, "did not answer in time"}}) {
        testsupport::TempFolder dir;
        const fs::path data = dir / "data";
        fs::create_directories(data);
        BusyGame running(data / "links.sock", c.takeAfterMs, c.queueFull);
        // A start that hangs is ended after 30 seconds with status 124, which matches no case and
        // so fails the test.
        auto r = testsupport::runCommand(std::string("timeout 30 '") + KLOV_EXE + "' --headless --frames 2 --data-dir '" +
                                         data.string() + "' --link 'https://klov.racing/invite?id=anna' 2>&1");
        EXPECT_EQ(r.status, c.status) << c.what << ":\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << ":\n" << r.output;
        // An ordinary run creates this file, as the test of the data folder checks, so its absence
        // shows that no second game ran.
        EXPECT_FALSE(fs::exists(data / "store.sqlite")) << c.what << ": a second game ran on the folder";
        // BusyGame never removes its socket file, so only the second start could have.
        EXPECT_TRUE(fs::exists(data / "links.sock")) << c.what << ": the running game's socket is gone";
        // The newline is part of what the second start sends: it ends the link.
        if (c.takeAfterMs >= 0) { EXPECT_EQ(running.link(), "https://klov.racing/invite?id=anna\n") << c.what; }
    }
}

TEST(Settings, TheLinkSocketFlagNamesWhereTheRunningGameListens) {
    testsupport::TempFolder dir;
    const fs::path socket = dir / "other.sock";
    services::DeepLinks running;
    ASSERT_TRUE(running.listen(socket));
    std::vector<std::string> received;
    // The handler holds received by reference, so received must outlive the listening.
    running.setHandler([&](const std::string& link) { received.push_back(link); });
    // This thread is blocked until the second start ends and pumps nothing meanwhile, so the
    // hand-over has to succeed without pumpAll.
    auto r = testsupport::runCommand(std::string("'") + KLOV_EXE + "' --headless --frames 2 --data-dir '" + (dir / "data").string() +
                                     "' --link-socket '" + socket.string() + "' --link 'https://klov.racing/invite?id=anna' 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("the link went to the game already running"), std::string::npos) << r.output;
    // At most 100 rounds of 10 ms, about a second, ending early at the first link.
    for (int i = 0; i < 100 && received.empty(); ++i) {
        backend::pumpAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Comparing the whole list also catches a link delivered twice or one that kept its newline.
    EXPECT_EQ(received, (std::vector<std::string>{"https://klov.racing/invite?id=anna"}));
    EXPECT_FALSE(fs::exists(dir / "data" / "links.sock")) << "the second start opened no socket of its own";
    // Locals are destroyed in reverse order, received before running, so the listening is ended
    // while both still exist.
    running.stopListening();
}
#endif
