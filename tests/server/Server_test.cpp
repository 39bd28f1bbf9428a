// klov-server end to end on a real PostgreSQL: who may write what, the refusals of bad requests, the
// accounts, the bucket, and how the game's client meets a server that is gone or slow.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "platform/backend/AccountRules.hpp"
#include "platform/backend/Auth.hpp"
#include "platform/backend/HttpClient.hpp"
#include "platform/backend/RemoteAuth.hpp"
#include "platform/backend/Storage.hpp"
#include "platform/backend/Store.hpp"
#include "platform/core/BuildInfo.hpp"
#include "platform/backend/TokenIssuer.hpp"
#include "support/Files.hpp"
#include "support/Tasks.hpp"
#include "support/TestServer.hpp"

using backend::ErrorKind;
using backend::HttpClient;
using nlohmann::json;
using testsupport::finished;

namespace {

// Whole seconds of the wall clock, the unit of the issue and expiry times in the token claims
// below.
long long unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        KLOV_NEED_POSTGRES();
        pg = std::make_unique<testsupport::TestDatabase>();
        std::filesystem::create_directories(folder / "bucket" / "Stages");
        std::ofstream(folder / "bucket" / "Stages" / "KLOVdb.s3db") << "stage bytes";
        std::ofstream(folder / "secret.txt") << "not in the bucket";
        std::ofstream(folder / "bucket" / "Stages" / "big.s3db") << std::string(1025, 'b');
        server::ServerConfig config;
        config.storageRoot = folder / "bucket";
        config.requestTimeoutSeconds = 2;
        config.maxBodyBytes = 64 * 1024;
        config.maxObjectBytes = 1024;
        // The accounts' clock stands still, so the sign-in slow-down does not depend on when a
        // second ticks over on a busy machine.
        clockNow->store(unixNow());
        config.clock = [now = clockNow] { return now->load(); };
        config.refreshTokenSeconds = 3 * 3600;
        config.seed = false;  // the cases read the whole tree: it holds what they wrote alone
        gateway = std::make_unique<testsupport::TestServer>(pg->conninfo(), folder / "server", config);
        ASSERT_TRUE(gateway->started());
    }

    std::shared_ptr<std::atomic<long long>> clockNow = std::make_shared<std::atomic<long long>>(0);
    HttpClient http;
    std::string url(const std::string& path) { return gateway->url() + path; }
    // The whole tree as the operator sees it.
    json tree() {
        auto a = http.send("GET", url("/.json"), {}, {});
        return json::parse(a.body);
    }
    json post(const std::string& op, const json& body, long* status = nullptr) {
        auto a = http.send("POST", url("/auth/" + op), body.dump(), {});
        if (status) *status = a.status;
        return json::parse(a.body, nullptr, false);
    }

    // Destruction runs upwards from the last member: the server stops before its database is
    // dropped, and the folder goes after both.
    testsupport::TempFolder folder;
    std::unique_ptr<testsupport::TestDatabase> pg;
    std::unique_ptr<testsupport::TestServer> gateway;
};

}  // namespace

TEST_F(ServerTest, RulesDecideWhoWritesWhat) {
    const std::string ann = gateway->playerToken("annUid"), op = gateway->operatorToken();
    // This issuer uses the server's own folder and key name, so the tokens it signs are wrong only
    // in their claims. The next one is the reverse: its claims are right but its key is a
    // different one. Each refusal thus tests one check alone.
    backend::TokenIssuer sameKey(folder / "server", "server-signing.key");
    backend::TokenIssuer otherKey(folder / "elsewhere", "server-signing.key");
    // Issued two hours ago and expired one hour ago, far enough back that a small tolerance for
    // clock differences would not accept it.
    backend::TokenClaims expired{"klov-server", "klov", "annUid", "", "", unixNow() - 7200, unixNow() - 3600, ""};
    backend::TokenClaims otherApp{"klov-server", "another-game", "annUid", "", "", unixNow(), unixNow() + 600, ""};
    // Everything here would pass, the operator role included, if the signature were not checked.
    backend::TokenClaims forgedOperator{"klov-server", "klov", "annUid", "", "", unixNow(), unixNow() + 600, "operator"};
    const std::string record = R"({"pilota":"ANN","tempo":"00:01:00.000"})";
    // The cases run in order on one tree and the accepted writes stay, so the tree expected at the
    // end depends on the whole table.
    struct Case {
        const char* what;
        std::string method, path, body, token;
        // 401 means the token was missing or not accepted, 403 that it was accepted but its holder
        // may not write at that path.
        long status;
    } cases[] = {
        {"own record", "PUT", "/Player/annUid/nToken.json", "5", ann, 200},
        {"own board entry", "PUT", "/Leaderboard/1/WW/LeaderboardStage/L1S1/annUid.json", record, ann, 200},
        {"a counter", "PUT", "/Counter/IT.json", "3", ann, 200},
        {"a day's counter", "PATCH", "/LastAccess/2026-12-27.json", R"({"00000_Counter":2,"annUid":"1:00 PM"})", ann, 200},
        {"another player's record", "PUT", "/Player/bobUid/nToken.json", "5", ann, 403},
        {"another player's board entry", "PUT", "/Leaderboard/1/WW/LeaderboardStage/L1S1/bobUid.json", record, ann, 403},
        {"another player's day entry in a multi-path update", "PATCH", "/LastAccess/2026-12-27.json", R"({"00000_Counter":3,"bobUid":"x"})", ann, 403},
        {"the whole board", "PUT", "/Leaderboard/1/WW/LeaderboardStage/L1S1.json", "{}", ann, 403},
        {"the championship", "PUT", "/Championship/1/annUid.json", "1", ann, 403},
        {"a remote switch", "PUT", "/UnderMaintenance.json", "\"1\"", ann, 403},
        {"unlock cars", "DELETE", "/LevelUnlockCars.json", "", ann, 403},
        {"best value settings", "PATCH", "/BestValueSettings.json", R"({"a":1})", ann, 403},
        {"no token", "PUT", "/Player/annUid/nToken.json", "6", "", 401},
        {"forged token", "PUT", "/Player/annUid/nToken.json", "6", otherKey.issue(forgedOperator), 401},
        {"expired token", "PUT", "/Player/annUid/nToken.json", "6", sameKey.issue(expired), 401},
        {"token of another audience", "PUT", "/Player/annUid/nToken.json", "6", sameKey.issue(otherApp), 401},
        {"garbage token", "PUT", "/Player/annUid/nToken.json", "6", "klov1.AAAA.BBBB", 401},
        {"a forged token reading what anyone may read", "GET", "/Counter.json", "", otherKey.issue(forgedOperator), 401},
        {"operator writes a switch", "PUT", "/UnderMaintenance.json", "\"0\"", op, 200},
    };
    // Refused writes to places already filled carry other values than the accepted ones, so one
    // that slipped through would show in the final tree. The refused day update, for example,
    // sends counter 3 where 2 was stored: the counter alone is allowed, but bobUid's entry must
    // sink the whole update.
    for (const auto& c : cases) {
        auto a = http.send(c.method, url(c.path), c.body, c.token);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
    }
    // Objects compare without regard to key order, so the layout of this text does not matter.
    json expected = json::parse(R"({
        "Counter": {"IT": 3},
        "LastAccess": {"2026-12-27": {"00000_Counter": 2, "annUid": "1:00 PM"}},
        "Leaderboard": {"1": {"WW": {"LeaderboardStage": {"L1S1": {"annUid": {"pilota": "ANN", "tempo": "00:01:00.000"}}}}}},
        "Player": {"annUid": {"nToken": 5}},
        "UnderMaintenance": "0"
    })");
    // The check comes before the write below, which adds km to the same player.
    EXPECT_EQ(tree(), expected);  // nothing refused was written
    // The token may also come as ?auth=, as the hosted database takes it.
    EXPECT_EQ(http.send("PUT", url("/Player/annUid/km.json?auth=" + ann), "1", {}).status, 200);
}

TEST_F(ServerTest, BadRequestsAreRefusedAndWriteNothing) {
    const std::string op = gateway->operatorToken();
    json tooMany = json::object();
    for (int i = 0; i < 1001; ++i) tooMany["p" + std::to_string(i) + "/x"] = i;
    struct Case {
        const char* what;
        std::string method, path, body;
        long status;
    } cases[] = {
        {"oversized body", "PUT", "/big.json", "\"" + std::string(100 * 1024, 'x') + "\"", 413},
        {"deep JSON", "PUT", "/deep.json", std::string(100, '[') + std::string(100, ']'), 400},
        {"deep JSON in a patch", "PATCH", "/deep.json", "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}", 400},
        {"not JSON", "PUT", "/x.json", "{\"a\":", 400},
        {"a key with a dot", "PUT", "/x.json", R"({"a.b":1})", 400},
        {"a path with a #", "PUT", "/x%23y.json", "1", 400},
        {"overlapping update", "PATCH", "/x.json", R"({"a":1,"a/b":2})", 400},
        {"a patch that is not an object", "PATCH", "/x.json", "[1]", 400},
        {"a patch of more paths than a write may change", "PATCH", "/many.json", tooMany.dump(), 400},
        {"an empty segment", "PUT", "/a//b.json", "1", 400},
        {"a repeated equalTo", "GET", "/x.json?orderBy=%22$key%22&equalTo=%22a%22&equalTo=%22b%22", "", 400},
        {"a repeated limit", "GET", "/x.json?orderBy=%22$key%22&limitToFirst=1&limitToFirst=2", "", 400},
        {"unknown route", "PUT", "/x", "1", 404},
    };
    for (const auto& c : cases) {
        auto a = http.send(c.method, url(c.path), c.body, op);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body.substr(0, 200);
    }
    EXPECT_TRUE(tree().is_null());
}

TEST_F(ServerTest, SlowClientIsDroppedAtTheTimeout) {
    // A plain socket is used because the test has to decide when each single byte leaves.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(gateway->server().port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The request is well formed and merely slow: 58 bytes of head and 1000 of body, at two bytes
    // a second, would take about 529 seconds. A byte arrives every half second, so a limit on
    // silence alone would never strike; the 2 seconds have to count for the request as a whole.
    const std::string request = "PUT /slow.json HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, '1');
    auto start = std::chrono::steady_clock::now();
    bool dropped = false;
    // The 8 seconds end the loop if the server never hangs up, so the test then fails on "dropped"
    // and does not run on for minutes.
    for (size_t i = 0; i < request.size() && std::chrono::steady_clock::now() - start < std::chrono::seconds(8); ++i) {
        // Without MSG_NOSIGNAL, a send to a connection the server has closed would raise SIGPIPE
        // and end the whole test program.
        if (::send(fd, &request[i], 1, MSG_NOSIGNAL) != 1) {
            dropped = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        char c;
        // Zero means the server closed its side. With nothing to read the call returns -1 at once,
        // and a byte of an answer gives 1; in both cases the loop goes on.
        if (::recv(fd, &c, 1, MSG_DONTWAIT) == 0) {
            dropped = true;
            break;
        }
    }
    // Taken before the close, so it measures only how long the server put up with the client.
    auto took = std::chrono::steady_clock::now() - start;
    ::close(fd);
    EXPECT_TRUE(dropped);
    EXPECT_LT(took, std::chrono::seconds(6));  // the limit is 2 s; checked every quarter second
    EXPECT_TRUE(tree().is_null());
}

TEST_F(ServerTest, Accounts) {
    long status = 0;
    auto up = post("signUp", {{"email", " Ann@Example.com "}, {"password", "secret1"}}, &status);
    ASSERT_EQ(status, 200) << up.dump();
    EXPECT_EQ(up["email"], "Ann@Example.com");
    EXPECT_FALSE(backend::isValidKey(up["uid"].get<std::string>()) && up["uid"].get<std::string>()[0] >= '0' && up["uid"].get<std::string>()[0] <= '9');
    auto again = post("signUp", {{"email", "ann@example.com"}, {"password", "secret1"}}, &status);
    EXPECT_EQ(status, 400);
    EXPECT_EQ(again["error"], backend::authmsg::kEmailInUse);
    EXPECT_EQ(post("signUp", {{"email", "bo@example.com"}, {"password", "12345"}}, &status)["error"], backend::authmsg::kWeakPassword);
    auto in = post("signIn", {{"email", "ANN@example.com"}, {"password", "secret1"}}, &status);
    ASSERT_EQ(status, 200);
    EXPECT_EQ(in["uid"], up["uid"]);
    // One generic answer for a wrong password and an unknown address.
    auto wrong = post("signIn", {{"email", "ann@example.com"}, {"password", "wrong!!"}}, &status);
    EXPECT_EQ(status, 401);
    auto unknown = post("signIn", {{"email", "nobody@example.com"}, {"password", "wrong!!"}}, &status);
    EXPECT_EQ(status, 401);
    EXPECT_EQ(wrong["error"], unknown["error"]);
    // The ID token names the user to the database; the refresh token renews it once.
    const std::string uid = in["uid"];
    EXPECT_EQ(http.send("PUT", url("/Player/" + uid + "/km.json"), "1", in["idToken"]).status, 200);
    auto renewed = post("refresh", {{"refreshToken", in["refreshToken"]}}, &status);
    ASSERT_EQ(status, 200);
    EXPECT_EQ(renewed["uid"], uid);
    post("refresh", {{"refreshToken", in["refreshToken"]}}, &status);
    EXPECT_EQ(status, 401);  // used up
    post("signOut", {{"refreshToken", renewed["refreshToken"]}}, &status);
    post("refresh", {{"refreshToken", renewed["refreshToken"]}}, &status);
    EXPECT_EQ(status, 401);  // revoked
    auto anon = post("anonymous", json::object(), &status);
    ASSERT_EQ(status, 200);
    EXPECT_TRUE(anon["anonymous"].get<bool>());
    // Repeated failures for one address are slowed down, even with the right password.
    for (int i = 0; i < 5; ++i) post("signIn", {{"email", "ann@example.com"}, {"password", "bad-guess"}}, &status);
    post("signIn", {{"email", "ann@example.com"}, {"password", "secret1"}}, &status);
    EXPECT_EQ(status, 429);
    // Password reset: the same answer for unknown addresses; the code works once.
    EXPECT_EQ(post("sendReset", {{"email", "nobody@example.com"}}, &status), json::object());
    EXPECT_EQ(status, 200);
    post("sendReset", {{"email", "ann@example.com"}}, &status);
    EXPECT_EQ(status, 200);
    std::string code;
    for (const auto& f : std::filesystem::directory_iterator(folder / "server" / "outbox")) {
        std::ifstream in(f.path());
        std::string line;
        while (std::getline(in, line))
            if (auto at = line.find("usable once): "); at != std::string::npos) code = backend::trim(line.substr(at + 14));
    }
    ASSERT_FALSE(code.empty());
    post("confirmReset", {{"code", code}, {"password", "newsecret"}}, &status);
    EXPECT_EQ(status, 200);
    post("confirmReset", {{"code", code}, {"password", "other1"}}, &status);
    EXPECT_EQ(status, 400);
    // The operator signs in with the secret in the server's folder, and only with it.
    std::ifstream secretFile(folder / "server" / "operator.secret");
    std::string secret;
    std::getline(secretFile, secret);
    EXPECT_EQ(post("operator", {{"secret", secret}}, &status).value("uid", ""), "operator");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(post("operator", {{"secret", "guess"}}, &status).value("error", ""), "The operator secret is incorrect.");
    EXPECT_EQ(status, 401);
}

// A refresh token renews a session only within its lifetime: the accounts' clock moved past it
// finds it refused (and gone), while one a second younger still works.
TEST_F(ServerTest, ARefreshTokenPastItsLifetimeIsRefused) {
    long status = 0;
    auto up = post("signUp", {{"email", "dee@example.com"}, {"password", "secret1"}}, &status);
    ASSERT_EQ(status, 200) << up.dump();
    auto second = post("signIn", {{"email", "dee@example.com"}, {"password", "secret1"}}, &status);
    ASSERT_EQ(status, 200);
    const long long start = clockNow->load();
    clockNow->store(start + 3 * 3600 - 1);
    auto renewed = post("refresh", {{"refreshToken", second["refreshToken"]}}, &status);
    EXPECT_EQ(status, 200) << renewed.dump();
    clockNow->store(start + 3 * 3600 + 1);
    auto late = post("refresh", {{"refreshToken", up["refreshToken"]}}, &status);
    EXPECT_EQ(status, 401) << late.dump();
    EXPECT_EQ(late.value("error", ""), backend::authmsg::kBadToken);
    clockNow->store(start);
    post("refresh", {{"refreshToken", up["refreshToken"]}}, &status);
    EXPECT_EQ(status, 401) << "an expired refresh token is used up too";
}

TEST_F(ServerTest, TheGamesAuthClientKeepsItsSession) {
    auto data = folder / "game";
    {
        // The block stands for one run of the game. At its end both objects are gone, so what the
        // later client knows can come only from the data folder.
        auto auth = std::make_shared<backend::RemoteAuth>(gateway->url(), data);
        backend::Auth game(auth);
        auto t = finished(game.createUserWithEmailAndPasswordAsync("cy@example.com", "secret1"));
        ASSERT_TRUE(t.succeeded()) << t.errorMessage();
        EXPECT_FALSE(auth->idToken().empty());
        // A failed sign-in must not disturb the session from the sign-up: the kept user is still
        // expected after the block.
        auto bad = finished(game.signInWithEmailAndPasswordAsync("cy@example.com", "nope123"));
        EXPECT_EQ(bad.errorKind(), ErrorKind::Auth);
        EXPECT_EQ(bad.errorMessage(), backend::authmsg::kBadCredentials);
    }
    // A later launch remembers the user and gets a fresh ID token with the kept refresh token.
    auto auth = std::make_shared<backend::RemoteAuth>(gateway->url(), data);
    ASSERT_TRUE(auth->currentUser().has_value());
    EXPECT_EQ(auth->currentUser()->email, "cy@example.com");
    // The ID token is asked for before the account is used on the database, and the write below
    // succeeds only if it names the same uid as the kept session.
    std::string token = auth->idToken();
    ASSERT_FALSE(token.empty());
    const std::string uid = auth->currentUser()->userId;
    EXPECT_EQ(http.send("PUT", url("/Player/" + uid + "/x.json"), "1", token).status, 200);
    // The reset calls go through the client with the server's outcome.
    backend::Auth game(auth);
    EXPECT_TRUE(finished(game.sendPasswordResetEmailAsync("cy@example.com")).succeeded());
    // A made-up code of 32 letters; the server's refusal has to reach the game as a failed task.
    EXPECT_FALSE(finished(game.confirmPasswordResetAsync(std::string(32, 'a'), "newsecret")).succeeded());
    // Signing out forgets the session here and has the server revoke it: a copy kept elsewhere is dead.
    const auto copy = folder / "copy";
    std::filesystem::create_directories(copy);
    // The copy is made before signing out, which deletes the original.
    std::filesystem::copy_file(data / "server-session", copy / "server-session");
    auth->signOut();
    EXPECT_FALSE(auth->currentUser().has_value());
    EXPECT_FALSE(std::filesystem::exists(data / "server-session"));
    EXPECT_TRUE(finished(game.sendPasswordResetEmailAsync("cy@example.com")).succeeded());  // after the sign-out's call
    backend::RemoteAuth stale(gateway->url(), copy);
    // The copied file alone is enough to name a user. Only asking for an ID token contacts the
    // server, which refuses the revoked refresh token; the client then forgets the user, so the
    // order of these three checks matters.
    ASSERT_TRUE(stale.currentUser().has_value());
    EXPECT_TRUE(stale.idToken().empty());
    EXPECT_FALSE(stale.currentUser().has_value());
}

// Federated sign-in trusts the tokens of the game's Facebook and Google stand-ins only when the
// server was given their public key; the signing key itself never leaves the game's folder.
TEST(ServerProviders, FederatedSignInTrustsTheGivenProviderKeyOnly) {
    KLOV_NEED_POSTGRES();
    testsupport::TempFolder folder;
    testsupport::TestDatabase pg;
    // The server may start before any game made its stand-ins' key.
    const auto pub = folder / "game" / backend::TokenIssuer::publicKeyFileName();
    server::ServerConfig config;
    config.providerKeyFile = pub;
    testsupport::TestServer gateway(pg.conninfo(), folder / "server", config);
    ASSERT_TRUE(gateway.started());
    // Creating the issuer makes its key and puts the public half in the same folder, at the path
    // the running server was given.
    backend::TokenIssuer game(folder / "game");            // the stand-ins' key, in the game's data folder
    backend::TokenIssuer stranger(folder / "elsewhere");  // somebody else's
    ASSERT_TRUE(game.isReady() && stranger.isReady());
    ASSERT_TRUE(std::filesystem::exists(pub));
    HttpClient http;
    // Only the key, the provider and the audience vary. The token is otherwise good for ten
    // minutes, so a refusal comes from one of these three.
    auto exchange = [&](const backend::TokenIssuer& key, const char* provider, const char* audience) {
        backend::TokenClaims c{provider, audience, "ann@example.com", "ann@example.com", "Ann", unixNow(), unixNow() + 600, ""};
        auto a = http.send("POST", gateway.url() + "/auth/federated", json{{"provider", provider}, {"token", key.issue(c)}}.dump(), {});
        return std::make_pair(a.status, json::parse(a.body, nullptr, false));
    };
    auto [status, answer] = exchange(game, backend::kGoogleIssuer, backend::kDefaultGoogleAudience);
    ASSERT_EQ(status, 200) << answer.dump();
    const std::string uid = answer["uid"];
    // A second token for the same identity, as on a later sign-in, must lead to the first account
    // and not create another.
    auto again = exchange(game, backend::kGoogleIssuer, backend::kDefaultGoogleAudience);
    EXPECT_EQ(again.first, 200);
    EXPECT_EQ(again.second["uid"], uid) << "one account per provider identity";
    // The claims are the same as in the accepted call and only the key differs.
    EXPECT_EQ(exchange(stranger, backend::kGoogleIssuer, backend::kDefaultGoogleAudience).first, 401);
    // The key is right this time, but the token names Facebook as its issuer and carries the
    // audience of the Google sign-in.
    EXPECT_EQ(exchange(game, backend::kFacebookIssuer, backend::kDefaultGoogleAudience).first, 401);  // another app's token
    // A key file that holds no key stops the server at start, with the reason.
    std::ofstream(folder / "bad.pub") << "not a key\n";
    // A file that is present but unusable is treated differently from a missing one, which the
    // first server accepted.
    config.providerKeyFile = folder / "bad.pub";
    // The config is used directly now, without TestServer, so it has to name the database itself,
    // and it gets a data folder apart from the running server's.
    config.conninfo = pg.conninfo();
    config.dataDir = folder / "server2";
    // The server class is used directly because its start() hands back the reason as text.
    server::KlovServer broken(config);
    std::string error;
    EXPECT_FALSE(broken.start(error));
    EXPECT_NE(error.find("holds no public key"), std::string::npos) << error;
}

TEST_F(ServerTest, BucketIsServedReadOnly) {
    auto a = http.send("GET", url("/storage/Stages/KLOVdb.s3db"), {}, {});
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "stage bytes");
    EXPECT_EQ(http.send("GET", url("/storage/Stages/none.s3db"), {}, {}).status, 404);
    EXPECT_EQ(http.send("GET", url("/storage/Stages/big.s3db"), {}, {}).status, 413);  // past the object cap
    // Plain ".." parts may be folded away before the path reaches a handler, so the status is left
    // open and only success is ruled out.
    EXPECT_NE(http.send("GET", url("/storage/../secret.txt"), {}, {}).status, 200);
    // The encoded slashes keep the climb inside one segment until it is decoded. From
    // bucket/Stages two steps up lead to the folder with secret.txt, so the path would reach a
    // real file if it were followed.
    EXPECT_EQ(http.send("GET", url("/storage/Stages/..%2F..%2Fsecret.txt"), {}, {}).status, 400);
    // The answer is 404 and not 403: there is no route for writing to the bucket, even for the
    // operator.
    EXPECT_EQ(http.send("PUT", url("/storage/Stages/KLOVdb.s3db"), "x", gateway->operatorToken()).status, 404);
    // The game's storage client downloads from it.
    backend::Storage bucket(gateway->url() + "/storage");
    auto t = finished(bucket.getFileAsync("Stages/KLOVdb.s3db", folder / "copy.s3db"));
    ASSERT_TRUE(t.succeeded()) << t.errorMessage();
    std::ifstream in(folder / "copy.s3db");
    std::string copy;
    std::getline(in, copy);
    EXPECT_EQ(copy, "stage bytes");
}

// A server that is gone or never answers surfaces as a connection error, never as a hang, and
// quitting cancels what is in flight.
TEST(RemoteClient, NetworkFailuresAreConnectionErrors) {
    // A port with nobody listening.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The address is zeroed, so bind gets port 0 and the system picks a free one, which
    // getsockname then writes back into it.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    // The number is kept while the socket is closed, which leaves a port that was free a moment
    // ago and refuses connections.
    int closedPort = ntohs(addr.sin_port);
    ::close(probe);
    // A listener that accepts and then says nothing.
    int mute = ::socket(AF_INET, SOCK_STREAM, 0);
    // The address still holds the first port after getsockname, so it is reset to have a new one
    // picked.
    addr.sin_port = 0;
    ::bind(mute, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(mute, 16);
    ::getsockname(mute, reinterpret_cast<sockaddr*>(&addr), &len);
    // The program never calls accept. The system completes the connections from the listen queue,
    // so a client connects and sends normally and then waits for an answer that does not come.
    int mutePort = ntohs(addr.sin_port);

    // totalMs limits a request as a whole. Each caller sets it to suit what should end its wait:
    // the refusal, the limit itself or a cancel.
    auto client = [](int port, long totalMs) {
        backend::RemoteOptions o;
        o.url = "http://127.0.0.1:" + std::to_string(port);
        o.timeouts.totalMs = totalMs;
        return std::make_shared<backend::RemoteDatabase>(o);
    };
    auto refused = client(closedPort, 2000);
    auto t1 = finished(backend::Database(refused).reference("Player/x").getValueAsync());
    EXPECT_EQ(t1.errorKind(), ErrorKind::Network) << t1.errorMessage();

    auto start = std::chrono::steady_clock::now();
    auto slow = client(mutePort, 700);
    auto t2 = finished(backend::Database(slow).reference("Player/x").setValueAsync(1));
    EXPECT_EQ(t2.errorKind(), ErrorKind::Network) << t2.errorMessage();
    // The limit is 700 ms. The wide margin allows for a busy machine and still tells a timeout
    // from a hang.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // With a limit of 60 seconds, the timeout cannot be what ends these reads within the 3 seconds
    // allowed below; only the cancel can.
    auto quitting = client(mutePort, 60000);
    backend::Database db(quitting);
    auto t3 = db.reference("Player/x").getValueAsync();
    auto t4 = db.reference("Player/y").getValueAsync();
    // This gives the requests time to get under way, so that the cancel meets work in flight.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The clock is restarted after the pause, so that only the cancel is timed.
    start = std::chrono::steady_clock::now();
    quitting->cancel();
    // Both tasks must be done before they are looked at, and two are used to show that one cancel
    // ends more than one request.
    finished(t3);
    finished(t4);
    EXPECT_TRUE(t3.isCanceled());
    EXPECT_TRUE(t4.isCanceled());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    ::close(mute);
}

// A database an earlier server kept (one row per node in klov_nodes) moves into the present layout at
// the first start: every leaf is there, boards answer their queries, and writes go on from there.
TEST(ServerUpgrade, AnEarlierLayoutMovesOverAtTheFirstStart) {
    KLOV_NEED_POSTGRES();
    testsupport::TempFolder folder;
    testsupport::TestDatabase pg;
    {
        // The old table is written before any server runs on this database. The block closes the
        // connection first, so the server meets the data as an earlier one would have left it.
        pqxx::connection c(pg.conninfo());
        pqxx::work w(c);
        w.exec("CREATE TABLE klov_nodes (path text PRIMARY KEY, parent text, key text, leaf boolean, value text)");
        // The root has an empty path and no parent. Inner nodes have leaf false and no value, and
        // leaves hold JSON text, so the text pink is stored with its quotes and the number 7
        // without.
        w.exec("INSERT INTO klov_nodes VALUES ('', NULL, '', false, NULL), ('B', '', 'B', false, NULL), "
               "('B/u1', 'B', 'u1', false, NULL), ('B/u1/tempo', 'B/u1', 'tempo', true, '\"00:01:00.000\"'), "
               "('B/u2', 'B', 'u2', false, NULL), ('B/u2/tempo', 'B/u2', 'tempo', true, '\"00:00:30.000\"'), "
               "('B/u2/car', 'B/u2', 'car', false, NULL), ('B/u2/car/1', 'B/u2/car', '1', true, '\"pink\"'), ('V', '', 'V', true, '7')");
        // Without the commit, the transaction would be rolled back at the end of the block and the
        // server would find an empty database.
        w.commit();
    }
    testsupport::TestServer gateway(pg.conninfo(), folder / "server");
    ASSERT_TRUE(gateway.started());
    HttpClient http;
    // The whole body is compared as text, so this also checks that the moved leaves kept their
    // types and that keys come out in order, car before tempo.
    EXPECT_EQ(http.send("GET", gateway.url() + "/.json", {}, {}).body,
              R"({"B":{"u1":{"tempo":"00:01:00.000"},"u2":{"car":{"1":"pink"},"tempo":"00:00:30.000"}},"V":7})");
    // At 30 seconds u2 comes before u1 at 60, so ordered queries must work on the moved records
    // without their being written again.
    EXPECT_EQ(http.send("GET", gateway.url() + "/B.json?orderBy=%22tempo%22&limitToFirst=1", {}, {}).body,
              R"({"u2":{"car":{"1":"pink"},"tempo":"00:00:30.000"}})");
    // Ten seconds puts the new record ahead of both moved ones, so the next query shows old and
    // new records sorted together.
    EXPECT_EQ(http.send("PUT", gateway.url() + "/B/u3/tempo.json", "\"00:00:10.000\"", gateway.operatorToken()).status, 200);
    EXPECT_EQ(http.send("GET", gateway.url() + "/B.json?orderBy=%22tempo%22&limitToFirst=1", {}, {}).body, R"({"u3":{"tempo":"00:00:10.000"}})");
    pqxx::connection c(pg.conninfo());
    pqxx::nontransaction w(c);
    // to_regclass gives NULL for a table that doesn't exist instead of raising an error, so one
    // query can show that the old name is gone and that the table is kept as klov_nodes_moved.
    EXPECT_TRUE(w.exec("SELECT to_regclass('klov_nodes') IS NULL AND to_regclass('klov_nodes_moved') IS NOT NULL")[0][0].as<bool>());
}

// An invite link makes a friendship with one multi-path update of both players' lists, as the game
// sends it; either may end it the same way. Past their own entry in the other's list, a player
// still writes nothing of another's record.
TEST_F(ServerTest, AnInviteMakesFriendsOnBothSidesAndEitherMayEndIt) {
    const std::string ann = gateway->playerToken("annUid"), bob = gateway->playerToken("bobUid");
    auto annDb = gateway->client(ann), bobDb = gateway->client(bob);
    ASSERT_EQ(http.send("PUT", url("/Player/bobUid/pilota.json"), "\"BOB\"", bob).status, 200);
    // Ann opens Bob's invite link.
    auto invite = finished(annDb.root().updateChildrenAsync({{"Player/annUid/Friends/bobUid", ""}, {"Player/bobUid/Friends/annUid", ""}}));
    ASSERT_TRUE(invite.succeeded()) << invite.errorMessage();
    EXPECT_EQ(json::parse(http.send("GET", url("/Player/annUid/Friends.json"), {}, {}).body), json({{"bobUid", ""}}));
    EXPECT_EQ(json::parse(http.send("GET", url("/Player/bobUid/Friends.json"), {}, {}).body), json({{"annUid", ""}}));
    // What Ann may still not do to Bob's record.
    struct Case {
        const char* what;
        std::string method, path, body;
        long status;
    } cases[] = {
        {"Bob's driver name", "PUT", "/Player/bobUid/pilota.json", "\"ANN\"", 403},
        {"a third player in Bob's list", "PUT", "/Player/bobUid/Friends/cyUid.json", "\"\"", 403},
        {"a third player in a multi-path update", "PATCH", "/.json", R"({"Player/annUid/Friends/cyUid":"","Player/bobUid/Friends/cyUid":""})", 403},
        {"Bob's whole list", "DELETE", "/Player/bobUid/Friends.json", "", 403},
        {"Bob's whole record", "PATCH", "/Player/bobUid.json", R"({"Friends/annUid":"","pilota":"X"})", 403},
        {"a node in her entry", "PUT", "/Player/bobUid/Friends/annUid.json", R"({"tokens":100})", 400},
        {"a long text as her entry", "PUT", "/Player/bobUid/Friends/annUid.json", "\"" + std::string(200, 'x') + "\"", 400},
        {"below her entry", "PUT", "/Player/bobUid/Friends/annUid/x.json", "1", 400},
    };
    for (const auto& c : cases) EXPECT_EQ(http.send(c.method, url(c.path), c.body, ann).status, c.status) << c.what;
    EXPECT_EQ(json::parse(http.send("GET", url("/Player/bobUid.json"), {}, {}).body), json({{"pilota", "BOB"}, {"Friends", {{"annUid", ""}}}}));
    // Bob removes Ann from his friends: both sides at once.
    auto removal = finished(bobDb.root().updateChildrenAsync({{"Player/bobUid/Friends/annUid", nullptr}, {"Player/annUid/Friends/bobUid", nullptr}}));
    ASSERT_TRUE(removal.succeeded()) << removal.errorMessage();
    EXPECT_EQ(http.send("GET", url("/Player/annUid/Friends.json"), {}, {}).body, "null");
    EXPECT_EQ(http.send("GET", url("/Player/bobUid.json"), {}, {}).body, R"({"pilota":"BOB"})");
}

// The counters take numbers only, and what a player writes is small; the values the game writes
// pass (the two-games test runs the game's own against this server), and the operator's writes
// are bounded by the body limit only.
TEST_F(ServerTest, WritesMustHoldWhatTheRulesSayAndStaySmall) {
    const std::string ann = gateway->playerToken("annUid"), op = gateway->operatorToken();
    const std::string big = "\"" + std::string(20 * 1024, 'x') + "\"";
    struct Case {
        const char* what;
        std::string method, path, body, token;
        long status;
    } cases[] = {
        {"a count", "PUT", "/Counter/IT.json", "3", ann, 200},
        {"a text as a count", "PUT", "/Counter/IT.json", "\"many\"", ann, 400},
        {"a node as a count", "PUT", "/Counter/IT.json", R"({"a":1})", ann, 400},
        {"a number below a count", "PUT", "/Counter/IT/a.json", "1", ann, 400},
        {"a text among counts", "PATCH", "/Counter.json", R"({"DE":1,"FR":"x"})", ann, 400},
        {"removing a count", "DELETE", "/Counter/DE.json", "", ann, 200},
        {"a day's count", "PATCH", "/LastPlay/2027-01-03.json", R"({"00000_Counter":4,"annUid":"1:00 PM"})", ann, 200},
        {"a text as a day's count", "PUT", "/LastPlay/2027-01-03/00000_Counter.json", "\"x\"", ann, 400},
        {"a text as a visit count", "PUT", "/LastAccess/2027-01-03/00000_Counter.json", "\"x\"", ann, 400},
        {"a large value of a player", "PUT", "/Player/annUid/note.json", big, ann, 413},
        {"a large value of the operator", "PUT", "/Notes/big.json", big, op, 200},
        {"the operator's whole counters", "PUT", "/Counter.json", R"({"IT":3,"DE":"old text"})", op, 200},
    };
    for (const auto& c : cases) {
        auto a = http.send(c.method, url(c.path), c.body, c.token);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body.substr(0, 200);
    }
    auto t = tree();
    EXPECT_EQ(t["LastPlay"], json::parse(R"({"2027-01-03":{"00000_Counter":4,"annUid":"1:00 PM"}})"));
    EXPECT_FALSE(t.contains("Player"));
}

// A folder the server makes for its keys and mails, and the mails in it, are its user's alone.
TEST_F(ServerTest, TheDataFolderAndTheResetMailsAreTheServersAlone) {
    long status = 0;
    post("signUp", {{"email", "eve@example.com"}, {"password", "secret1"}}, &status);
    ASSERT_EQ(status, 200);
    post("sendReset", {{"email", "eve@example.com"}}, &status);
    ASSERT_EQ(status, 200);
    auto mode = [](const std::filesystem::path& p) {
        struct stat st{};
        return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(folder / "server"), 0700);
    EXPECT_EQ(mode(folder / "server" / "outbox"), 0700);
    int mails = 0;
    for (const auto& f : std::filesystem::directory_iterator(folder / "server" / "outbox")) {
        EXPECT_EQ(mode(f.path()), 0600) << f.path();
        ++mails;
    }
    EXPECT_EQ(mails, 1);
}

// Settings that cannot work stop klov-server at once with a message that names them, instead of a
// server that binds elsewhere, aborts, shares a port with another or serves a missing bucket.
TEST(ServerStartup, BadSettingsAreRefusedWithAClearMessage) {
    KLOV_NEED_POSTGRES();
    testsupport::TempFolder folder;
    testsupport::TestDatabase pg;
    testsupport::TestServer first(pg.conninfo(), folder / "first");
    ASSERT_TRUE(first.started());
    const std::string busy = "127.0.0.1:" + std::to_string(first.server().port());
    struct Case {
        const char* what;
        std::string args, message;
        int status;
    } cases[] = {
        {"a port in use", "--listen " + busy, "cannot listen on " + busy + ": the address is in use", 1},
        {"a port past 65535", "--listen 127.0.0.1:99999", "--listen: the port 99999 is not one of 1 to 65535", 2},
        {"too many threads", "--threads 100000", "--threads needs a number from 1 to 4096", 2},
        {"a missing bucket", "--storage-root /nonexistent", "--storage-root: /nonexistent is not a folder", 2},
        {"a negative rate", "--signups-per-hour -1", "--signups-per-hour needs a number from 0", 2},
    };
    for (const auto& c : cases) {
        const std::string command = std::string("'") + KLOV_SERVER_EXE + "' --db '" + pg.conninfo() + "' --data-dir '" +
                                    (folder / "second").string() + "' --fast-password-hashing " + c.args + " 2>&1";
        auto run = testsupport::runCommand("timeout 20 " + command);
        EXPECT_EQ(run.status, c.status) << c.what << ":\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << ":\n" << run.output;
    }
    // The first server still answers, alone on its port.
    EXPECT_EQ(HttpClient().send("GET", first.url() + "/health", {}, {}).status, 200);
    // The library refuses the same settings.
    server::ServerConfig config;
    config.conninfo = pg.conninfo();
    config.dataDir = folder / "third";
    config.threads = 100000;
    std::string error;
    EXPECT_FALSE(server::KlovServer(config).start(error));
    EXPECT_NE(error.find("threads"), std::string::npos) << error;
    config.threads = 8;
    config.storageRoot = "/nonexistent";
    EXPECT_FALSE(server::KlovServer(config).start(error));
    EXPECT_NE(error.find("/nonexistent is not a folder"), std::string::npos) << error;
}

#if defined(KLOV_DB_EXE)
// The operator's tool imports a file larger than a request may be: in updates within the server's
// limits, the whole file arriving as one import would give; when one is refused it says what was
// written, and a second run finishes it.
TEST_F(ServerTest, TheOperatorsToolImportsALargeFileInUpdatesTheServerTakes) {
    nlohmann::json file = nlohmann::json::object();
    file["CurrentVersion"] = "1.0";
    auto& board = file["Leaderboard"]["1"]["WW"]["LeaderboardKM"];
    for (int i = 0; i < 2000; ++i)
        board["u" + std::to_string(i)] = {{"pilota", "DRIVER" + std::to_string(i)}, {"country", "IT"}, {"kmPercorsi", i * 7 % 1000}};
    file["Note"] = std::string(40 * 1024, 'n');  // a leaf near the limit of this server's bodies (64 KiB)
    for (int i = 0; i < 30; ++i) file["Notes"]["n" + std::to_string(i)] = std::string(20 * 1024, 'a' + i % 26);  // updates this server refuses as too large until they are smaller
    file["Zeta"] = {{"a", 1}};
    const auto path = folder / "import.json";
    std::ofstream(path) << file.dump();
    ASSERT_GT(std::filesystem::file_size(path), 64u * 1024 * 4);
    ASSERT_EQ(http.send("PUT", url("/Leaderboard/1/WW/LeaderboardKM/stale.json"), R"({"kmPercorsi":1})", gateway->operatorToken()).status, 200);
    ASSERT_EQ(http.send("PUT", url("/Kept.json"), "1", gateway->operatorToken()).status, 200);
    const std::string tool = std::string("'") + KLOV_DB_EXE + "' --backend " + gateway->url() + " --operator-secret '" +
                             (folder / "server" / "operator.secret").string() + "' ";
    auto run = testsupport::runCommand(tool + "import '" + path.string() + "' 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("imported 5 children"), std::string::npos) << run.output;
    nlohmann::json expected = file;
    expected["Kept"] = 1;  // not in the file: kept; the stale board entry went with the board
    EXPECT_EQ(tree(), expected);

    // A leaf larger than the server takes stops the import there, and the tool says so.
    file["Note"] = std::string(80 * 1024, 'm');
    file["Leaderboard"]["1"]["WW"]["LeaderboardKM"]["u0"]["pilota"] = "CHANGED";
    std::ofstream(path) << file.dump();
    run = testsupport::runCommand(tool + "import '" + path.string() + "' 2>&1");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("stopped: the request body is too large; 2 children were written whole (the last: Leaderboard); "
                              "nothing from Note on was written"),
              std::string::npos)
        << run.output;
    auto now = tree();
    EXPECT_EQ(now["Leaderboard"]["1"]["WW"]["LeaderboardKM"]["u0"]["pilota"], "CHANGED");
    EXPECT_EQ(now["Note"], std::string(40 * 1024, 'n'));
    // A file the tool refuses writes nothing.
    std::ofstream(path) << R"({"A":1,"B":{"x":1,"x":2}})";
    run = testsupport::runCommand(tool + "import '" + path.string() + "' 2>&1");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("a key appears twice"), std::string::npos) << run.output;
    EXPECT_FALSE(tree().contains("A"));
}
#endif

// A bucket object is sent a piece at a time as it is read: every byte arrives, in order.
TEST(ServerBucket, ALargeObjectArrivesWhole) {
    KLOV_NEED_POSTGRES();
    testsupport::TempFolder folder;
    testsupport::TestDatabase pg;
    std::filesystem::create_directories(folder / "bucket");
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 12));
    std::ofstream(folder / "bucket" / "big.bin", std::ios::binary) << bytes;
    server::ServerConfig config;
    config.storageRoot = folder / "bucket";
    testsupport::TestServer gateway(pg.conninfo(), folder / "server", config);
    ASSERT_TRUE(gateway.started());
    HttpClient http;
    auto a = http.send("GET", gateway.url() + "/storage/big.bin", {}, {});
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body.size(), bytes.size());
    EXPECT_TRUE(a.body == bytes);
}

// A whole-tree read is made from the leaves a page at a time, in key order (keys that read as integers
// first, by number); an answer past the bound is refused with the reason, and large answers being
// made together wait for one another's memory (503, to be tried again) while small ones go on.
TEST(ServerAnswers, LargeReadsAreExactAndBounded) {
    KLOV_NEED_POSTGRES();
    testsupport::TempFolder folder;
    testsupport::TestDatabase pg;
    server::ServerConfig config;
    config.maxAnswerBytes = 400 * 1024;
    config.answerMemoryBytes = 2 * 1024 * 1024;
    config.seed = false;
    testsupport::TestServer gateway(pg.conninfo(), folder / "server", config);
    ASSERT_TRUE(gateway.started());
    HttpClient http(backend::HttpTimeouts{5000, 60000});
    json tree = json::object();
    for (int i = 0; i < 4000; ++i) {
        json& record = tree["B"][std::to_string(i % 3 ? i : 1000000 - i)];
        record = {{"t", i}, {"s", "x" + std::to_string(i) + std::string(50, 'p')}};
        if (i % 7 == 0) record["deep"] = {{"10", true}, {"9", 1.5}, {"a", "z"}};
    }
    tree["B"]["0"] = {{"t", "first"}};
    tree["C"] = 3;
    for (const char* part : {"B", "C"})
        ASSERT_EQ(http.send("PUT", gateway.url() + "/" + part + ".json", tree[part].dump(), gateway.operatorToken()).status, 200);
    const std::string expected = backend::toOrdered(tree).dump();
    ASSERT_GT(expected.size(), 256u * 1024);  // sent as it is read
    ASSERT_LT(expected.size(), 400u * 1024);
    auto a = http.send("GET", gateway.url() + "/.json", {}, {});
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(a.body == expected) << a.body.substr(0, 300);
    // Past the bound of one answer.
    json more = json::object();
    for (int i = 0; i < 5000; ++i) more["k" + std::to_string(i)] = {{"v", std::string(56, 'v')}};
    ASSERT_EQ(http.send("PUT", gateway.url() + "/D.json", more.dump(), gateway.operatorToken()).status, 200);
    ASSERT_EQ(http.send("PUT", gateway.url() + "/E.json", more.dump(), gateway.operatorToken()).status, 200);
    a = http.send("GET", gateway.url() + "/.json", {}, {});
    EXPECT_EQ(a.status, 400);
    EXPECT_NE(a.body.find("the answer would be larger than"), std::string::npos) << a.body;
    EXPECT_EQ(http.send("GET", gateway.url() + "/C.json", {}, {}).body, "3");
    // Large answers at once share the memory of answers; what does not fit is refused for now.
    std::vector<std::thread> readers;
    std::atomic<int> ok{0}, busy{0}, other{0};
    for (int i = 0; i < 16; ++i)
        readers.emplace_back([&] {
            HttpClient mine(backend::HttpTimeouts{5000, 60000});
            auto r = mine.send("GET", gateway.url() + "/D.json", {}, {});
            (r.status == 200 ? ok : r.status == 503 ? busy : other)++;
        });
    for (auto& t : readers) t.join();
    EXPECT_EQ(other, 0);
    EXPECT_GT(busy, 0);
    EXPECT_EQ(http.send("GET", gateway.url() + "/B/0.json", {}, {}).body, R"({"t":"first"})");
    EXPECT_EQ(http.send("GET", gateway.url() + "/D.json", {}, {}).status, 200);  // alone, it fits
}

// The hosted tree takes what the embedded one takes: texts of thousands of characters (ordered right
// among texts that agree in their first hundreds) and paths of many long keys, past the size of one
// entry of PostgreSQL's indexes.
TEST(ServerValues, LongTextsAndLongPathsAreStoredAndOrdered) {
    KLOV_NEED_POSTGRES();
    testsupport::TempFolder folder;
    testsupport::TestDatabase pg;
    server::ServerConfig config;
    config.seed = false;
    testsupport::TestServer gateway(pg.conninfo(), folder / "server", config);
    ASSERT_TRUE(gateway.started());
    HttpClient http;
    const std::string op = gateway.operatorToken();
    // Texts that do not compress (PostgreSQL compresses a long index entry before it measures it).
    std::mt19937 rng(11);
    auto noise = [&](size_t n) {
        std::string t;
        for (size_t i = 0; i < n; ++i) t += static_cast<char>('a' + rng() % 26);
        return t;
    };
    auto put = [&](const std::string& path, const json& v) { return http.send("PUT", gateway.url() + path + ".json", v.dump(), op); };
    auto get = [&](const std::string& path) { return http.send("GET", gateway.url() + path, {}, {}); };
    const std::string text = noise(5000);
    ASSERT_EQ(put("/Long/text", text).status, 200);
    EXPECT_EQ(get("/Long/text.json").body, json(text).dump());
    // Records whose times agree in their first 1,000 characters, entered out of order.
    const std::string common = noise(1000);
    const char* tails[] = {"c", "a", "d", "b"};
    for (int i = 0; i < 4; ++i) ASSERT_EQ(put("/Board/u" + std::to_string(i), json{{"tempo", common + tails[i]}, {"n", i}}).status, 200);
    ASSERT_EQ(put("/Board/short", json{{"tempo", "~"}, {"n", 9}}).status, 200);
    auto keysOf = [](const std::string& body) {
        std::vector<std::string> keys;
        auto j = nlohmann::ordered_json::parse(body);
        for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
        return keys;
    };
    using Keys = std::vector<std::string>;
    EXPECT_EQ(keysOf(get("/Board.json?orderBy=%22tempo%22").body), (Keys{"u1", "u3", "u0", "u2", "short"}));
    EXPECT_EQ(keysOf(get("/Board.json?orderBy=%22tempo%22&limitToFirst=2").body), (Keys{"u1", "u3"}));
    EXPECT_EQ(keysOf(get("/Board.json?orderBy=%22tempo%22&limitToLast=2").body), (Keys{"u2", "short"}));
    EXPECT_EQ(keysOf(get("/Board.json?orderBy=%22tempo%22&equalTo=" + HttpClient::escape(json(common + "d").dump())).body), (Keys{"u2"}));
    for (int i = 0; i < 4; ++i) ASSERT_EQ(put("/Values/v" + std::to_string(i), common + tails[i]).status, 200);
    EXPECT_EQ(keysOf(get("/Values.json?orderBy=%22%24value%22&limitToFirst=3").body), (Keys{"v1", "v3", "v0"}));
    // A path of 10 keys of 700 characters (about as long as a request line may be), and one of 20
    // written by a multi-path update.
    std::string deep, deeper;
    std::vector<std::string> keys;
    for (int i = 0; i < 20; ++i) keys.push_back(noise(700));
    for (int i = 0; i < 10; ++i) deep += "/" + keys[i];
    for (int i = 10; i < 20; ++i) deeper += "/" + keys[i];
    ASSERT_EQ(put(deep + "/x", 1).status, 200);
    ASSERT_EQ(http.send("PATCH", gateway.url() + deep + ".json", json{{"y/z", "2"}, {deeper.substr(1) + "/w", 3}}.dump(), op).status, 200);
    json expected{{"x", 1}, {"y", {{"z", "2"}}}};
    json* at = &expected;
    for (int i = 10; i < 20; ++i) at = &(*at)[keys[i]];
    (*at)["w"] = 3;
    EXPECT_EQ(get(deep + ".json").body, backend::toOrdered(expected).dump());
    ASSERT_EQ(http.send("DELETE", gateway.url() + deep + deeper.substr(0, 701) + ".json", {}, op).status, 200);
    EXPECT_EQ(get(deep + ".json?orderBy=%22%24key%22&limitToLast=1").body, R"({"y":{"z":"2"}})");
    EXPECT_EQ(http.send("DELETE", gateway.url() + deep + "/x.json", {}, op).status, 200);
    EXPECT_EQ(http.send("DELETE", gateway.url() + deep + "/y.json", {}, op).status, 200);
    EXPECT_EQ(get(deep.substr(0, 701) + ".json").body, "null");  // emptied parents went, all the way up
    EXPECT_EQ(keysOf(get("/.json?orderBy=%22%24key%22&limitToFirst=3").body), (Keys{"Board", "Long", "Values"}));
}

// A database made by the server before its indexes held only the first part of long columns: its
// indexes are made anew at the first start, its tree reads and writes on as before.
TEST(ServerUpgrade, IndexesOverWholeColumnsAreMadeAnew) {
    KLOV_NEED_POSTGRES();
    testsupport::TempFolder folder;
    testsupport::TestDatabase pg;
    {
        pqxx::connection c(pg.conninfo());
        pqxx::work w(c);
        w.exec(R"(CREATE TABLE klov_tree (path text COLLATE "C" PRIMARY KEY, parent text COLLATE "C", key text COLLATE "C" NOT NULL,
                  korder bytea NOT NULL, leaf boolean NOT NULL, value text, vorder bytea NOT NULL, leaves text, csort jsonb,
                  deep boolean NOT NULL DEFAULT false);
                  CREATE INDEX klov_tree_by_key ON klov_tree (parent, korder);
                  CREATE INDEX klov_tree_by_value ON klov_tree (parent, vorder, korder);
                  CREATE INDEX klov_tree_inner ON klov_tree (key, parent) WHERE NOT leaf;
                  CREATE INDEX klov_tree_by_tempo_1 ON klov_tree (parent, (COALESCE(decode(csort ->> 'tempo', 'hex'), '\x00'::bytea)), korder);)");
        w.commit();
    }
    {
        testsupport::TestServer first(pg.conninfo(), folder / "server");  // an empty tree written as before
        ASSERT_TRUE(first.started());
    }
    {
        pqxx::connection c(pg.conninfo());
        pqxx::work w(c);
        EXPECT_EQ(w.exec("SELECT count(*) FROM pg_indexes WHERE tablename = 'klov_tree' AND (indexname LIKE 'klov\\_tree\\_by\\_%' OR indexname = 'klov_tree_pkey' OR indexname = 'klov_tree_inner')")[0][0].as<int>(), 0);
    }
    testsupport::TestServer gateway(pg.conninfo(), folder / "server");
    ASSERT_TRUE(gateway.started());
    HttpClient http;
    ASSERT_EQ(http.send("PUT", gateway.url() + "/B/u1.json", R"({"tempo":"2"})", gateway.operatorToken()).status, 200);
    ASSERT_EQ(http.send("PUT", gateway.url() + "/B/u2.json", R"({"tempo":"1"})", gateway.operatorToken()).status, 200);
    std::string slow;
    std::mt19937 rng(3);
    for (int i = 0; i < 3000; ++i) slow += static_cast<char>('3' + rng() % 40);
    ASSERT_EQ(http.send("PUT", gateway.url() + "/B/u3.json", json{{"tempo", slow}}.dump(), gateway.operatorToken()).status, 200);
    EXPECT_EQ(http.send("GET", gateway.url() + "/B.json?orderBy=%22tempo%22&limitToFirst=2", {}, {}).body, R"({"u2":{"tempo":"1"},"u1":{"tempo":"2"}})");
}

namespace {

// The game's seed file with this build's version: what a new server's tree must be.
json seededTree() {
    json seed;
    EXPECT_FALSE(backend::parseJsonText(testsupport::readFile(backend::defaultSeedFile()), seed));
    seed["CurrentVersion"] = core::build::kVersion;
    return seed;
}

json treeOf(const testsupport::TestServer& gateway, const std::string& path = "") {
    return json::parse(HttpClient().send("GET", gateway.url() + "/" + path + ".json", {}, {}).body);
}

}  // namespace

// A new server answers the game's first reads (the remote switches, the unlock levels, the best
// settings) from the seed, with this build as the current version, before any operator wrote a thing;
// another seed file, or none, is the operator's choice.
TEST(ServerSeed, ANewDatabaseStartsWithTheSeedAndThisBuildsVersion) {
    KLOV_NEED_POSTGRES();
    testsupport::TempFolder folder;
    const json seed = seededTree();
    ASSERT_NE(seed.value("CurrentVersion", ""), json::parse(testsupport::readFile(backend::defaultSeedFile())).value("CurrentVersion", ""))
        << "the file's own version must differ from the build's for this test to tell them apart";
    {
        testsupport::TestDatabase pg;
        testsupport::TestServer gateway(pg.conninfo(), folder / "server");
        ASSERT_TRUE(gateway.started());
        for (const char* name : {"CurrentVersion", "UnderMaintenance", "LastAvailableLevel", "LevelUnlockCars", "BestValueSettings"})
            EXPECT_EQ(treeOf(gateway, name), seed.at(name)) << name;  // read as a player who has not signed in
        EXPECT_EQ(treeOf(gateway), seed);
    }
    std::ofstream(folder / "own.json") << R"({"CurrentVersion":"0.1","LastAvailableLevel":4,"News":{"a":"b"}})";
    std::ofstream(folder / "broken.json") << R"({"CurrentVersion":)";
    std::ofstream(folder / "list.json") << R"(["not", "a", "tree"])";
    struct Case {
        const char* what;
        bool seed;
        std::string file;
        json tree;           // what the new server holds
        std::string error;   // or why it does not start
    } cases[] = {
        {"another seed file", true, (folder / "own.json").string(),
         {{"CurrentVersion", core::build::kVersion}, {"LastAvailableLevel", 4}, {"News", {{"a", "b"}}}, {"UnderMaintenance", "0"}}, ""},
        {"no seeding", false, "", nullptr, ""},
        {"a missing file", true, (folder / "missing.json").string(), nullptr, "no seed file at " + (folder / "missing.json").string()},
        {"a file that is no JSON", true, (folder / "broken.json").string(), nullptr, "seed file " + (folder / "broken.json").string()},
        {"a file of no object", true, (folder / "list.json").string(), nullptr, "holds no JSON object"},
    };
    for (const auto& c : cases) {
        testsupport::TestDatabase pg;
        server::ServerConfig config;
        config.conninfo = pg.conninfo();
        config.dataDir = folder / "server";
        config.fastPasswordHashing = true;
        config.threads = 8;
        config.seed = c.seed;
        config.seedFile = c.file;
        server::KlovServer gateway(config);
        std::string error;
        const bool started = gateway.start(error);
        EXPECT_EQ(started, c.error.empty()) << c.what << ": " << error;
        if (!started) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
            // Nothing was half written: a later start with a good file seeds the database.
            testsupport::TestServer next(pg.conninfo(), folder / "server");
            ASSERT_TRUE(next.started()) << c.what;
            EXPECT_EQ(treeOf(next), seed) << c.what;
            continue;
        }
        EXPECT_EQ(json::parse(HttpClient().send("GET", gateway.url() + "/.json", {}, {}).body), c.tree) << c.what;
    }
}

// Once the tree holds anything, it is the operator's and the players': a later start, with whatever
// seed file, writes nothing, even where the operator changed the version or removed a switch.
TEST(ServerSeed, ALaterStartLeavesTheTreeAsItIs) {
    KLOV_NEED_POSTGRES();
    testsupport::TempFolder folder;
    testsupport::TestDatabase pg;
    std::ofstream(folder / "other.json") << R"({"UnderMaintenance":"1","LevelUnlockCars":{"blue":9}})";
    json kept;
    {
        testsupport::TestServer first(pg.conninfo(), folder / "server");
        ASSERT_TRUE(first.started());
        const std::string op = first.operatorToken();
        HttpClient http;
        ASSERT_EQ(http.send("PATCH", first.url() + "/.json", R"({"CurrentVersion":"0.9.0","LevelUnlockCars/blue":4,"UnderMaintenance":null})", op).status, 200);
        ASSERT_EQ(http.send("DELETE", first.url() + "/BestValueSettings.json", {}, op).status, 200);
        ASSERT_EQ(http.send("PUT", first.url() + "/Player/annUid/pilota.json", R"("ANN")", first.playerToken("annUid")).status, 200);
        kept = treeOf(first);
        EXPECT_EQ(kept.value("CurrentVersion", ""), "0.9.0");
        EXPECT_FALSE(kept.contains("UnderMaintenance"));
        EXPECT_FALSE(kept.contains("BestValueSettings"));
    }
    for (const std::string& file : {std::string(), (folder / "other.json").string(), (folder / "missing.json").string()}) {
        server::ServerConfig config;
        config.seedFile = file;
        testsupport::TestServer again(pg.conninfo(), folder / "server", config);
        ASSERT_TRUE(again.started()) << file;
        EXPECT_EQ(treeOf(again), kept) << file;
    }
    // A tree the operator emptied stays empty.
    {
        testsupport::TestServer again(pg.conninfo(), folder / "server");
        ASSERT_EQ(HttpClient().send("DELETE", again.url() + "/.json", {}, again.operatorToken()).status, 200);
    }
    {
        testsupport::TestServer again(pg.conninfo(), folder / "server");
        ASSERT_TRUE(again.started());
        EXPECT_EQ(treeOf(again), nullptr);
    }
    // A tree of one leaf is a tree too.
    testsupport::TestDatabase small;
    {
        server::ServerConfig config;
        config.seed = false;
        testsupport::TestServer first(small.conninfo(), folder / "server", config);
        ASSERT_TRUE(first.started());
        ASSERT_EQ(HttpClient().send("PUT", first.url() + "/Counter/IT.json", "3", first.playerToken("annUid")).status, 200);
    }
    testsupport::TestServer again(small.conninfo(), folder / "server");
    ASSERT_TRUE(again.started());
    EXPECT_EQ(treeOf(again), json::parse(R"({"Counter":{"IT":3}})"));
}

// A database an earlier server made and left empty (the tables there, nothing in the tree) is as new:
// the first start that seeds fills it.
TEST(ServerSeed, AnEmptyDatabaseOfAnEarlierServerIsSeeded) {
    KLOV_NEED_POSTGRES();
    testsupport::TempFolder folder;
    testsupport::TestDatabase pg;
    {
        server::ServerConfig config;
        config.seed = false;
        testsupport::TestServer unseeded(pg.conninfo(), folder / "server", config);
        ASSERT_TRUE(unseeded.started());
        EXPECT_EQ(treeOf(unseeded), nullptr);
    }
    {
        pqxx::connection c(pg.conninfo());
        pqxx::nontransaction w(c);
        w.exec("DROP TABLE klov_tree_meta");  // as an earlier server left it
    }
    testsupport::TestServer gateway(pg.conninfo(), folder / "server");
    ASSERT_TRUE(gateway.started());
    EXPECT_EQ(treeOf(gateway), seededTree());
}

// Gateways started at the same moment on one database, gateway i on the data folder folderOf(i).
using Gateways = std::vector<std::unique_ptr<testsupport::TestServer>>;
template <class FolderOf>
Gateways startTogether(const testsupport::TestDatabase& pg, int count, FolderOf folderOf) {
    Gateways gateways(static_cast<size_t>(count));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < count) std::this_thread::yield();
            server::ServerConfig config;
            config.threads = 8;
            config.dbConnections = 2;
            gateways[static_cast<size_t>(i)] = std::make_unique<testsupport::TestServer>(pg.conninfo(), folderOf(i), config);
        });
    for (auto& t : threads) t.join();
    return gateways;
}

// Gateways started together on one new database: every one starts, and the tree is the seed once.
TEST(ServerSeed, GatewaysStartingTogetherSeedOnce) {
    KLOV_NEED_POSTGRES();
    testsupport::TempFolder folder;
    testsupport::TestDatabase pg;
    const auto gateways = startTogether(pg, 6, [&](int i) { return folder / ("server" + std::to_string(i)); });
    const json seed = seededTree();
    for (auto& g : gateways) {
        ASSERT_TRUE(g->started());
        EXPECT_EQ(treeOf(*g), seed);
    }
    pqxx::connection c(pg.conninfo());
    pqxx::nontransaction w(c);
    EXPECT_EQ(w.exec("SELECT count(*) FROM klov_tree WHERE path = ''")[0][0].as<int>(), 1);
}

// Gateways on one machine may share one new data folder and start together: every one starts, and
// they share its operator secret and signing key, so a token one issues is good at all of them.
TEST(ServerSeed, GatewaysStartingTogetherOnOneNewFolderShareItsKeys) {
    KLOV_NEED_POSTGRES();
    testsupport::TestDatabase pg;
    for (int round = 0; round < 4; ++round) {  // the race is narrow: a few rounds to meet it
        testsupport::TempFolder folder;
        const auto gateways = startTogether(pg, 6, [&](int) { return folder / "server"; });
        for (auto& g : gateways) ASSERT_TRUE(g->started()) << "round " << round;
        const std::string token = gateways[0]->operatorToken();
        backend::HttpClient http;
        for (size_t i = 0; i < gateways.size(); ++i)
            EXPECT_EQ(http.send("PUT", gateways[i]->url() + "/UnderMaintenance.json", "\"0\"", token).status, 200)
                << "round " << round << ", gateway " << i;
    }
}

// klov-server seeds a new database from the file it is given, and says why when it cannot.
TEST(ServerSeed, TheServersSeedOptions) {
    KLOV_NEED_POSTGRES();
    testsupport::TempFolder folder;
    testsupport::TestDatabase pg;
    const std::string base = std::string("timeout 20 '") + KLOV_SERVER_EXE + "' --db '" + pg.conninfo() + "' --data-dir '" +
                             (folder / "server").string() + "' --fast-password-hashing --listen 127.0.0.1:1 ";
    auto missing = testsupport::runCommand(base + "--seed '" + (folder / "missing.json").string() + "' 2>&1");
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_NE(missing.output.find("cannot seed the new database: no seed file at " + (folder / "missing.json").string()), std::string::npos)
        << missing.output;
    auto both = testsupport::runCommand(base + "--seed x.json --no-seed 2>&1");
    EXPECT_EQ(both.status, 2) << both.output;
    EXPECT_NE(both.output.find("--seed and --no-seed cannot both be given"), std::string::npos) << both.output;
    auto help = testsupport::runCommand(std::string("'") + KLOV_SERVER_EXE + "' --help");
    EXPECT_NE(help.output.find("--seed FILE"), std::string::npos);
    EXPECT_NE(help.output.find("--no-seed"), std::string::npos);
}
