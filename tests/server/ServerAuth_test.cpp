// The accounts' bounds on a real server: failed sign-ins are counted per account first, per client
// address with a higher bound, and the operator's apart; sign-ups, anonymous accounts and reset
// mails are bounded per client address (and reset mails per account) and hour; a proxy names the
// client only when trusted; at most a few password hashes run at once.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/TestServer.hpp"

using nlohmann::json;

namespace {

long long unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class AuthLimits : public ::testing::Test {
protected:
    void start(server::ServerConfig config) {
        clockNow->store(unixNow());
        config.clock = [now = clockNow] { return now->load(); };
        gateway = std::make_unique<testsupport::TestServer>(pg->conninfo(), folder / "server", config);
        ASSERT_TRUE(gateway->started());
        client = std::make_unique<httplib::Client>("127.0.0.1", gateway->server().port());
    }
    void SetUp() override {
        KLOV_NEED_POSTGRES();
        pg = std::make_unique<testsupport::TestDatabase>();
    }
    // The status of an account operation, sent as if through a proxy for `forwardedFor` when given.
    int post(const std::string& op, const json& body, const std::string& forwardedFor = {}) {
        httplib::Headers headers;
        if (!forwardedFor.empty()) headers.emplace("X-Forwarded-For", forwardedFor);
        auto r = client->Post(("/auth/" + op).c_str(), headers, body.dump(), "application/json");
        lastBody = r ? r->body : std::string();
        return r ? r->status : -1;
    }
    std::string secret() {
        std::ifstream in(folder / "server" / "operator.secret");
        std::string s;
        std::getline(in, s);
        return s;
    }
    size_t mails() {
        size_t n = 0;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(folder / "server" / "outbox", ec); !ec && it != std::filesystem::directory_iterator(); ++it) ++n;
        return n;
    }

    testsupport::TempFolder folder;
    std::unique_ptr<testsupport::TestDatabase> pg;
    std::unique_ptr<testsupport::TestServer> gateway;
    std::unique_ptr<httplib::Client> client;
    std::shared_ptr<std::atomic<long long>> clockNow = std::make_shared<std::atomic<long long>>(0);
    std::string lastBody;
};

}  // namespace

// Twenty failed sign-ins with made-up addresses lock out neither the right password of a real
// account nor the operator; the account's own failures slow down that account only; the address's
// bound is higher; the operator's failures are counted apart from the players'.
TEST_F(AuthLimits, SignInFailuresAreCountedPerAccountFirstAndTheOperatorApart) {
    server::ServerConfig config;
    config.failuresPerAccount = 5;
    config.failuresPerClient = 30;
    start(config);
    ASSERT_EQ(post("signUp", {{"email", "ann@example.com"}, {"password", "secret1"}}), 200);
    ASSERT_EQ(post("signUp", {{"email", "bob@example.com"}, {"password", "secret1"}}), 200);
    const json ann{{"email", "ann@example.com"}, {"password", "secret1"}}, bob{{"email", "bob@example.com"}, {"password", "secret1"}};
    for (int i = 0; i < 20; ++i) EXPECT_EQ(post("signIn", {{"email", "made-up" + std::to_string(i) + "@example.com"}, {"password", "guess12"}}), 401);
    EXPECT_EQ(post("signIn", ann), 200) << lastBody;
    EXPECT_EQ(post("operator", {{"secret", secret()}}), 200) << lastBody;
    // Ann's own failures: Ann waits, Bob from the same address does not.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(post("signIn", {{"email", "ann@example.com"}, {"password", "guess12"}}), 401);
    EXPECT_EQ(post("signIn", ann), 429);
    EXPECT_EQ(post("signIn", bob), 200) << lastBody;
    // Wrong operator secrets slow down the operator's sign-in from that address, not the players'.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(post("operator", {{"secret", "guess"}}), 401);
    EXPECT_EQ(post("operator", {{"secret", secret()}}), 429);
    EXPECT_EQ(post("signIn", bob), 200) << lastBody;
    // The address's bound (30 here): 25 failures so far, 5 more and every sign-in from it waits.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(post("signIn", {{"email", "other" + std::to_string(i) + "@example.com"}, {"password", "guess12"}}), 401);
    EXPECT_EQ(post("signIn", bob), 429);
    // An hour later each count starts again.
    clockNow->fetch_add(3601);
    EXPECT_EQ(post("signIn", bob), 200) << lastBody;
}

// The bounds per client address and hour, each in turn: the bound's requests pass, the next is 429,
// another client is not held back, and an hour later the client may go on.
TEST_F(AuthLimits, AccountsAndResetMailsAreBoundedPerClientAndHour) {
    server::ServerConfig config;
    config.signUpsPerHour = 3;
    config.anonymousPerHour = 4;
    config.resetMailsPerClient = 4;
    config.resetMailsPerAccount = 2;
    config.trustedProxies = {"127.0.0.1"};  // the test names its clients with X-Forwarded-For
    start(config);
    int n = 0;
    auto email = [&] { return "p" + std::to_string(n++) + "@example.com"; };
    struct Case {
        const char* what;
        std::function<int(const std::string& client)> send;
        int bound;
    } cases[] = {
        {"sign-ups", [&](const std::string& c) { return post("signUp", {{"email", email()}, {"password", "secret1"}}, c); }, 3},
        {"anonymous accounts", [&](const std::string& c) { return post("anonymous", json::object(), c); }, 4},
        {"reset mails", [&](const std::string& c) { return post("sendReset", {{"email", email()}}, c); }, 4},
    };
    for (const auto& c : cases) {
        clockNow->fetch_add(3600);
        for (int i = 0; i < c.bound; ++i) EXPECT_EQ(c.send("203.0.113.7"), 200) << c.what << " #" << i << ": " << lastBody;
        EXPECT_EQ(c.send("203.0.113.7"), 429) << c.what << ": one past the bound";
        EXPECT_EQ(c.send("203.0.113.8"), 200) << c.what << ": another client: " << lastBody;
        clockNow->fetch_add(3600);
        EXPECT_EQ(c.send("203.0.113.7"), 200) << c.what << ": an hour later: " << lastBody;
    }
    // Reset mails for one account: two an hour, from any client; each that passed wrote one mail.
    clockNow->fetch_add(3600);
    ASSERT_EQ(post("signUp", {{"email", "cy@example.com"}, {"password", "secret1"}}), 200);
    EXPECT_EQ(post("sendReset", {{"email", "cy@example.com"}}, "198.51.100.1"), 200);
    EXPECT_EQ(post("sendReset", {{"email", "CY@example.com"}}, "198.51.100.2"), 200);
    EXPECT_EQ(post("sendReset", {{"email", "cy@example.com"}}, "198.51.100.3"), 429);
    EXPECT_EQ(mails(), 2u);
}

// Only a trusted proxy's X-Forwarded-For names the client: from any other peer the header is the
// client's own claim and changes nothing, so nobody dodges the bounds by writing it.
TEST_F(AuthLimits, TheForwardedClientCountsOnlyBehindATrustedProxy) {
    for (bool trusted : {false, true}) {
        server::ServerConfig config;
        config.anonymousPerHour = 2;
        if (trusted) config.trustedProxies = {"127.0.0.1"};
        start(config);
        clockNow->fetch_add(trusted ? 7200 : 0);
        EXPECT_EQ(post("anonymous", json::object(), "203.0.113.1"), 200);
        EXPECT_EQ(post("anonymous", json::object(), "203.0.113.2"), 200);
        // Behind the proxy these are two clients; without trust both are this test's address.
        EXPECT_EQ(post("anonymous", json::object(), "203.0.113.3"), trusted ? 200 : 429) << (trusted ? "trusted" : "untrusted");
        // The proxy appends the peer it saw: the last address is the one that counts.
        EXPECT_EQ(post("anonymous", json::object(), "203.0.113.1, 203.0.113.9"), trusted ? 200 : 429);
        EXPECT_EQ(post("anonymous", json::object(), "203.0.113.9, 203.0.113.1"), trusted ? 200 : 429);
        EXPECT_EQ(post("anonymous", json::object(), "203.0.113.7, 203.0.113.1"), 429) << "203.0.113.1's third";
        gateway.reset();
    }
}

// Sixteen sign-ups at once with the real argon2id cost (64 MiB each): never more than the bound
// hash at one time, and every one of them gets its account.
TEST(ServerPasswordHashes, AtMostTheBoundRunAtOnce) {
    KLOV_NEED_POSTGRES();
    testsupport::TempFolder folder;
    testsupport::TestDatabase pg;
    server::ServerConfig config;
    config.conninfo = pg.conninfo();
    config.dataDir = folder / "server";
    config.passwordHashesAtOnce = 2;
    config.threads = 32;
    server::KlovServer gateway(config);  // not the test fixture: it makes hashing cheap
    std::string error;
    ASSERT_TRUE(gateway.start(error)) << error;
    std::atomic<int> created{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", gateway.port());
            c.set_read_timeout(120, 0);
            auto r = c.Post("/auth/signUp", json{{"email", "h" + std::to_string(i) + "@example.com"}, {"password", "secret1"}}.dump(), "application/json");
            if (r && r->status == 200) ++created;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(created.load(), 16);
    EXPECT_LE(gateway.auth().hashingPeak(), 2);
    EXPECT_GE(gateway.auth().hashingPeak(), 1);
}

// The counts of past hours and day-old sign-in failures are cleared as the server goes on, so
// requests with made-up addresses do not grow its tables for ever.
TEST_F(AuthLimits, PastCountsAreClearedAsTheServerGoesOn) {
    server::ServerConfig config;
    config.trustedProxies = {"127.0.0.1"};
    start(config);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(post("sendReset", {{"email", "made-up" + std::to_string(i) + "@example.com"}}, "203.0.113." + std::to_string(i)), 200);
        EXPECT_EQ(post("signIn", {{"email", "made-up" + std::to_string(i) + "@example.com"}, {"password", "guess12"}}), 401);
    }
    auto rows = [&](const char* table) {
        pqxx::connection c(pg->conninfo());
        pqxx::nontransaction w(c);
        return w.exec(std::string("SELECT count(*) FROM ") + table)[0][0].as<int>();
    };
    EXPECT_EQ(rows("klov_rates"), 10);            // per client and per address
    EXPECT_EQ(rows("klov_signin_failures"), 6);   // per address and the one client
    clockNow->fetch_add(86400 + 3600);
    EXPECT_EQ(post("signIn", {{"email", "new@example.com"}, {"password", "guess12"}}, "203.0.113.1"), 401);
    EXPECT_EQ(rows("klov_rates"), 0);
    EXPECT_EQ(rows("klov_signin_failures"), 2);  // the new failure's: its address's and its client's
    clockNow->fetch_add(3600);
    EXPECT_EQ(post("anonymous", json::object()), 200);
    EXPECT_EQ(rows("klov_rates"), 1);  // this hour's count of the one request
}
