/*
 * Runs backend::Auth against a real temporary data folder, a clock that moves only when a test
 * moves it, and the lowest password hashing cost. Calls to Auth's Async methods go through
 * finished(), and the tests then check the result, message or error kind. The folder is the shared
 * state: tests destroy or rebuild Auth on it, read its files directly, and open a TokenIssuer on
 * it. Statement order inside a test matters, since later checks depend on accounts, codes and
 * sessions left by earlier ones.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <fstream>
#include <memory>
#include <string>

#include "platform/backend/Auth.hpp"
#include "platform/backend/TokenIssuer.hpp"
#include "support/Files.hpp"
#include "support/Tasks.hpp"
#include "support/TempFolder.hpp"

using backend::Auth;
using backend::ErrorKind;
using backend::User;
using testsupport::finished;
using testsupport::readFile;

namespace {

// Copies share one counter through the pointer, so moving the time here also moves it for an Auth
// that is already built. The unit is seconds.
struct Clock {
    std::shared_ptr<std::atomic<int64_t>> now = std::make_shared<std::atomic<int64_t>>(1'800'000'000);
};

backend::AuthOptions fastOptions(const Clock& clock) {
    backend::AuthOptions o;
    o.opsLimit = backend::kPasswordOpsMin;
    o.memLimit = backend::kPasswordMemMin;
    // The lambda captures this copy of the pointer by value, so it keeps the counter alive and
    // does not depend on the caller's Clock reference.
    auto now = clock.now;
    o.clock = [now] { return now->load(); };
    return o;
}

// Every file of the data folder but the outbox (a mail carries its code) and the session file (the
// device's own credential); WAL files included.
std::string accountFiles(const std::filesystem::path& dir) {
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        // Made relative so the names compare against the top of the data folder: the rfind below
        // is a "starts with" test, while "session" must match exactly.
        auto rel = std::filesystem::relative(e.path(), dir).string();
        if (rel.rfind("outbox", 0) == 0 || rel == "session") continue;
        all += readFile(e.path());
    }
    return all;
}

// Returns the 32 characters after the marker, whose own length is the 14 added below. The result
// is empty if no mail has the marker. Directory order is unspecified, so with several mails an
// arbitrary one wins; callers need an outbox holding just one. A missing folder makes the iterator
// throw.
std::string codeFromOutbox(const std::filesystem::path& outbox) {
    std::string code;
    for (const auto& e : std::filesystem::directory_iterator(outbox)) {
        auto text = readFile(e.path());
        auto at = text.find("usable once): ");
        if (at != std::string::npos) code = text.substr(at + 14, 32);
    }
    return code;
}

class AuthTest : public ::testing::Test {
protected:
    // Runs after the fixture's members are built, so auth already exists here. The queue is global
    // to the process and would otherwise carry leftovers from one test into the next.
    void SetUp() override { core::MainQueue::global().clear(); }
    testsupport::TempFolder dir;
    Clock clock;
    // Must stay declared after dir and clock: its initializer uses both, and reverse destruction
    // order closes Auth before the folder object goes.
    std::unique_ptr<Auth> auth = std::make_unique<Auth>(dir.path(), fastOptions(clock));
};

TEST_F(AuthTest, EmailAccountsAndTheGenericCredentialError) {
    auto created = finished(auth->createUserWithEmailAndPasswordAsync("  Mario@Example.com ", "secret-pw"));
    ASSERT_TRUE(created.succeeded()) << created.errorMessage();
    const User u = created.result();
    // Surrounding spaces are trimmed but the letter case is kept as typed, although the lookups
    // below ignore case.
    EXPECT_EQ(u.email, "Mario@Example.com");
    EXPECT_EQ(u.providerId, "password");
    EXPECT_FALSE(u.isAnonymous);
    // from_chars stops at the first character that is not part of a number: "12ab" stops after 2
    // characters, "1234" reaches the end and would fail. An all-digit id too large for the type
    // also reaches the end, so it is caught too.
    long long asNumber = 0;
    EXPECT_NE(std::from_chars(u.userId.data(), u.userId.data() + u.userId.size(), asNumber).ptr,
              u.userId.data() + u.userId.size()) << "a user id must never read as an integer";
    EXPECT_GE(u.userId.size(), 20u);

    // A wrong password, an unknown address and an empty password must give the identical message,
    // so the answer does not reveal whether an address is registered.
    struct Case { std::string email, password; bool ok; std::string message; } cases[] = {
        {"mario@example.com", "secret-pw", true, ""},
        {"  MARIO@EXAMPLE.COM\t", "secret-pw", true, ""},
        {"mario@example.com", "wrong-pw", false, backend::authmsg::kBadCredentials},
        {"nobody@example.com", "secret-pw", false, backend::authmsg::kBadCredentials},
        {"mario@example.com", "", false, backend::authmsg::kBadCredentials},
    };
    for (const auto& c : cases) {
        auto t = finished(auth->signInWithEmailAndPasswordAsync(c.email, c.password));
        EXPECT_EQ(t.succeeded(), c.ok) << c.email;
        if (c.ok) EXPECT_EQ(t.result().userId, u.userId);
        else {
            EXPECT_EQ(t.errorMessage(), c.message) << c.email;
            EXPECT_EQ(t.errorKind(), ErrorKind::Auth);
        }
    }
    auto dup = finished(auth->createUserWithEmailAndPasswordAsync("MARIO@example.com", "another-pw"));
    EXPECT_EQ(dup.errorMessage(), backend::authmsg::kEmailInUse);
    // Five characters are refused and six accepted below for the same address, which also shows
    // that the refused attempt left no account behind.
    auto shortPw = finished(auth->createUserWithEmailAndPasswordAsync("luigi@example.com", "12345"));
    EXPECT_EQ(shortPw.errorMessage(), backend::authmsg::kWeakPassword);
    EXPECT_EQ(shortPw.errorKind(), ErrorKind::InvalidInput);
    auto badMail = finished(auth->createUserWithEmailAndPasswordAsync("not an address", "123456"));
    EXPECT_EQ(badMail.errorMessage(), backend::authmsg::kBadEmail);
    EXPECT_TRUE(finished(auth->createUserWithEmailAndPasswordAsync("luigi@example.com", "123456")).succeeded());

    // No password, and no session token, is kept in the clear.
    auth.reset();
    std::string files = accountFiles(dir.path());
    EXPECT_EQ(files.find("secret-pw"), std::string::npos);
    EXPECT_EQ(files.find("123456"), std::string::npos);
    EXPECT_EQ(files.find(readFile(dir / "session")), std::string::npos);
    // Shows that the search really covered the stored password hashes; without it, the "not found"
    // checks above would also pass on an empty string.
    EXPECT_NE(files.find("$argon2id$"), std::string::npos);
}

TEST_F(AuthTest, TheRememberedUserSurvivesARestartUntilSignOut) {
    auto anon = finished(auth->signInAnonymouslyAsync());
    ASSERT_TRUE(anon.succeeded());
    EXPECT_TRUE(anon.result().isAnonymous);
    // Again on the same device: the same anonymous account.
    EXPECT_EQ(finished(auth->signInAnonymouslyAsync()).result().userId, anon.result().userId);
    // The new Auth is constructed before the assignment destroys the old one, so both briefly have
    // the folder open.
    auth = std::make_unique<Auth>(dir.path(), fastOptions(clock));
    ASSERT_TRUE(auth->currentUser().has_value());
    EXPECT_EQ(auth->currentUser()->userId, anon.result().userId);

    // Read before signOut, because the token is needed afterwards to put it back.
    const std::string token = readFile(dir / "session");
    auth->signOut();
    EXPECT_FALSE(auth->currentUser());
    // The old token is revoked: putting it back does not sign anyone in.
    std::ofstream(dir / "session") << token;
    // The temporary stream above is closed at the end of its statement, so the token is on disk
    // before this Auth starts.
    auth = std::make_unique<Auth>(dir.path(), fastOptions(clock));
    EXPECT_FALSE(auth->currentUser());
    // After sign-out an anonymous sign-in makes a new account.
    EXPECT_NE(finished(auth->signInAnonymouslyAsync()).result().userId, anon.result().userId);
}

TEST_F(AuthTest, ProviderTokensAreCheckedBeforeTheyAreTrusted) {
    // Opened on auth's own folder, which is what makes its tokens acceptable; the forger below
    // uses another folder and is refused.
    backend::TokenIssuer issuer(dir.path());
    ASSERT_TRUE(issuer.isReady());
    // Token times come from the test clock, since expiry is judged by that and not by real time.
    const int64_t now = clock.now->load();
    backend::TokenClaims good{"facebook.com", "klov-facebook-app", "fb-1", "ann@example.com", "Ann", now, now + 600, ""};
    auto ok = finished(auth->signInWithFacebookTokenAsync(issuer.issue(good)));
    ASSERT_TRUE(ok.succeeded()) << ok.errorMessage();
    EXPECT_EQ(ok.result().providerId, "facebook.com");
    EXPECT_EQ(ok.result().displayName, "Ann");
    EXPECT_EQ(finished(auth->signInWithFacebookTokenAsync(issuer.issue(good))).result().userId, ok.result().userId);

    testsupport::TempFolder elsewhere;
    backend::TokenIssuer forger(elsewhere.path());
    auto expired = good;
    expired.expiresAt = now - 1;
    auto otherApp = good;
    otherApp.audience = "someone-else";
    auto tampered = issuer.issue(good);
    // The replacement always differs from the original character: 'A' becomes 'B', anything else
    // becomes 'A'.
    tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
    backend::TokenClaims google{"google.com", "klov-google-web-client", "g-1", "bo@example.com", "Bo", now, now + 600, ""};
    // The google flag picks the sign-in method. The last two rows are properly issued and
    // unexpired, so only the provider mismatch can refuse them.
    struct Case { const char* name; std::string token; bool google; } refused[] = {
        {"forged (another key)", forger.issue(good), false},
        {"expired", issuer.issue(expired), false},
        {"wrong audience", issuer.issue(otherApp), false},
        {"tampered", tampered, false},
        {"garbage", "not a token", false},
        {"a Google token given as Facebook", issuer.issue(google), false},
        {"a Facebook token given as Google", issuer.issue(good), true},
    };
    for (const auto& c : refused) {
        auto t = finished(c.google ? auth->signInWithGoogleIdTokenAsync(c.token) : auth->signInWithFacebookTokenAsync(c.token));
        EXPECT_TRUE(t.isFaulted()) << c.name;
        EXPECT_EQ(t.errorKind(), ErrorKind::Auth) << c.name;
    }
    auto g = finished(auth->signInWithGoogleIdTokenAsync(issuer.issue(google)));
    ASSERT_TRUE(g.succeeded());
    EXPECT_EQ(g.result().providerId, "google.com");
    EXPECT_NE(g.result().userId, ok.result().userId);
}

TEST_F(AuthTest, PasswordResetCodesAreSingleUseAndExpire) {
    ASSERT_TRUE(finished(auth->createUserWithEmailAndPasswordAsync("ann@example.com", "first-pw")).succeeded());
    // Known and unknown addresses get the same answer; only the known one gets mail.
    EXPECT_TRUE(finished(auth->sendPasswordResetEmailAsync("nobody@example.com")).succeeded());
    EXPECT_FALSE(std::filesystem::exists(auth->outboxDir()));
    EXPECT_TRUE(finished(auth->sendPasswordResetEmailAsync(" ANN@example.com ")).succeeded());
    EXPECT_EQ(finished(auth->sendPasswordResetEmailAsync("not-an-address")).errorMessage(), backend::authmsg::kBadEmail);
    std::string code = codeFromOutbox(auth->outboxDir());
    ASSERT_EQ(code.size(), 32u);
    EXPECT_EQ(accountFiles(dir.path()).find(code), std::string::npos) << "the code is stored in the clear";
    // The mail and its folder are its owner's alone, whatever the process's umask.
    namespace fs = std::filesystem;
    // Masking with perms::all drops the set-id and sticky bits, leaving 0700 to compare for the
    // folder and 0600 for the mails.
    EXPECT_EQ(fs::status(auth->outboxDir()).permissions() & fs::perms::all, fs::perms::owner_all);
    for (const auto& mail : fs::directory_iterator(auth->outboxDir()))
        EXPECT_EQ(fs::status(mail.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A refused password must not use up the code, as the next line succeeds with the same one.
    EXPECT_EQ(finished(auth->confirmPasswordResetAsync(code, "short")).errorMessage(), backend::authmsg::kWeakPassword);
    EXPECT_TRUE(finished(auth->confirmPasswordResetAsync(code, "second-pw")).succeeded());
    EXPECT_FALSE(auth->currentUser()) << "a reset signs the account out";
    EXPECT_EQ(finished(auth->confirmPasswordResetAsync(code, "third-pw")).errorMessage(), backend::authmsg::kBadResetCode);
    EXPECT_FALSE(finished(auth->signInWithEmailAndPasswordAsync("ann@example.com", "first-pw")).succeeded());
    EXPECT_TRUE(finished(auth->signInWithEmailAndPasswordAsync("ann@example.com", "second-pw")).succeeded());

    // A code older than an hour is refused.
    std::filesystem::remove_all(auth->outboxDir());
    EXPECT_TRUE(finished(auth->sendPasswordResetEmailAsync("ann@example.com")).succeeded());
    // The outbox was emptied first, so this can only pick up the new code and not the used one.
    std::string late = codeFromOutbox(auth->outboxDir());
    // One second past the 3600-second lifetime.
    clock.now->fetch_add(3601);
    EXPECT_EQ(finished(auth->confirmPasswordResetAsync(late, "fourth-pw")).errorMessage(), backend::authmsg::kBadResetCode);
    // The refused reset left the earlier password in force.
    EXPECT_TRUE(finished(auth->signInWithEmailAndPasswordAsync("ann@example.com", "second-pw")).succeeded());
}

TEST_F(AuthTest, DependencyCheck) {
    auto t = finished(auth->checkDependenciesAsync());
    ASSERT_TRUE(t.succeeded());
    EXPECT_EQ(t.result(), backend::DependencyStatus::Available);
}

}  // namespace
