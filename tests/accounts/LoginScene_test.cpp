// End to end, as a player on a fresh install: the game started on an empty data folder opens on the
// login screen, a new player signs up and lands in the main menu, quits, and at the next start is
// signed in without asking.
#include <gtest/gtest.h>

#include "support/Files.hpp"
#include "support/TempFolder.hpp"

#ifdef KLOV_EXE

TEST(LoginEndToEnd, SignUpQuitAndComeBackSignedIn) {
    testsupport::TempFolder dir;
    const std::string scripts = std::string(KLOV_SOURCE_DIR) + "/tests/accounts/";
    auto run = [&](const std::string& script) {
        return testsupport::runCommand("env -u KLOV_DATA_DIR -u KLOV_STORE '" KLOV_EXE "' --headless --data-dir '" +
                                       (dir / "data").string() + "' --script '" + scripts + script + "' 2>&1");
    };
    auto first = run("login_signup.klov");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "session"));
    auto again = run("login_again.klov");
    EXPECT_EQ(again.status, 0) << again.output;
    // The password never reaches the data folder in the clear.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "data")) {
        if (e.is_regular_file()) {
            EXPECT_EQ(testsupport::readFile(e.path()).find("secret123"), std::string::npos) << e.path();
        }
    }
}

TEST(LoginEndToEnd, OfflineTheRememberedPlayerStaysOnTheLoginScreen) {
    testsupport::TempFolder dir;
    const std::string scripts = std::string(KLOV_SOURCE_DIR) + "/tests/accounts/";
    auto run = [&](const std::string& script, const std::string& flags) {
        return testsupport::runCommand("env -u KLOV_DATA_DIR -u KLOV_STORE '" KLOV_EXE "' --headless " + flags + " --data-dir '" +
                                       (dir / "data").string() + "' --script '" + scripts + script + "' 2>&1");
    };
    auto signUp = run("login_signup.klov", "");
    ASSERT_EQ(signUp.status, 0) << signUp.output;
    auto offline = run("login_offline.klov", "--offline");
    EXPECT_EQ(offline.status, 0) << offline.output;
    // One load of the login screen and nothing else: no trip to the menu and back.
    std::size_t loads = 0;
    for (auto at = offline.output.find("Loading scene"); at != std::string::npos; at = offline.output.find("Loading scene", at + 1))
        ++loads;
    EXPECT_EQ(loads, 1u) << offline.output;
    EXPECT_EQ(offline.output.find("Loading scene 'MainMenu'"), std::string::npos) << offline.output;
}

TEST(LoginEndToEnd, TheGameOpensOnTheLoginScreen) {
    testsupport::TempFolder dir;
    auto r = testsupport::runCommand("env -u KLOV_DATA_DIR '" KLOV_EXE "' --headless --frames 3 --data-dir '" +
                                     (dir / "data").string() + "' 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Loading scene 'Login'"), std::string::npos) << r.output;
}

#endif
