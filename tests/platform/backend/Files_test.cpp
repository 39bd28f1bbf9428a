/*
 * Checks that a file to be created once ends up complete and from a single maker, first for
 * createFileOnce and then for TokenIssuer, whose instances must agree on one signing key. The two
 * racing tests park their threads on an atomic flag, release them together and repeat this for 20
 * rounds in new folders, since one round can miss a bad interleaving. The test between them uses
 * one thread to check file modes, the umask and a failed creation.
 */
#include "platform/backend/Files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/TokenIssuer.hpp"
#include "support/Files.hpp"
#include "support/TempFolder.hpp"

namespace {

namespace fs = std::filesystem;
using backend::FileOnce;

// The iterator has no set order, so callers compare a single name or only the count.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

// Makers race for one file while readers look at it: a reader finds no file or one maker's whole
// bytes, exactly one maker creates it, and no temporary file is left.
TEST(FileOnce, MakersRacingForOneFileAgreeOnTheFirstAndNoReaderSeesItHalfWritten) {
    constexpr int kMakers = 8, kRounds = 20;
    constexpr size_t kSize = 256 * 1024;
    for (int round = 0; round < kRounds; ++round) {
        testsupport::TempFolder folder;
        const fs::path file = folder / "key";
        std::atomic<bool> go{false}, done{false};
        std::atomic<int> created{0}, exists{0}, torn{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kMakers; ++i)
            threads.emplace_back([&, i] {
                // One letter per maker, from a for maker 0 to h for maker 7, so bytes of two
                // makers in one file can be told apart.
                const std::string bytes(kSize, static_cast<char>('a' + i));
                while (!go) std::this_thread::yield();
                // A result other than Created or Exists is counted in torn, so a failed maker also
                // breaks the check for 0 below.
                const FileOnce r = backend::createFileOnce(file, bytes);
                (r == FileOnce::Created ? created : r == FileOnce::Exists ? exists : torn)++;
            });
        std::thread reader([&] {
            while (!go) std::this_thread::yield();
            while (!done) {
                std::ifstream in(file, std::ios::binary);
                if (!in) continue;  // not made yet
                const std::string seen{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                // A whole file is 262144 equal bytes; a short read or a second letter counts as
                // torn.
                if (seen.size() != kSize || seen.find_first_not_of(seen[0]) != std::string::npos) torn++;
            }
        });
        go = true;
        for (auto& t : threads) t.join();
        // Set after the makers are joined, so the reader watches the whole race and then leaves
        // its loop.
        done = true;
        reader.join();
        ASSERT_EQ(created, 1) << "round " << round;
        ASSERT_EQ(exists, kMakers - 1) << "round " << round;
        ASSERT_EQ(torn, 0) << "round " << round;
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"key"});
    }
}

TEST(FileOnce, AnExistingFileIsLeftAsItIsAndAFailureLeavesNothing) {
    testsupport::TempFolder folder;
    const fs::path file = folder / "secret";
    // The umask belongs to the whole process, so the old value is kept and put back further down.
    const mode_t umask = ::umask(022);  // the modes below as a user's usual umask gives them
    EXPECT_EQ(backend::createFileOnce(file, "first\n"), FileOnce::Created);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(backend::createFileOnce(file, "second\n"), FileOnce::Exists);
    EXPECT_EQ(testsupport::readFile(file), "first\n");
    EXPECT_EQ(backend::createFileOnce(folder / "key.pub", "public\n", 0644), FileOnce::Created);
    ASSERT_EQ(::stat((folder / "key.pub").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ::umask(077);  // the game's: nothing beyond the owner, whatever is asked
    EXPECT_EQ(backend::createFileOnce(folder / "game.pub", "public\n", 0644), FileOnce::Created);
    ASSERT_EQ(::stat((folder / "game.pub").c_str(), &st), 0);
    // 0644 without the 077 bits leaves 0600; under 022 above, 0644 lost nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::umask(umask);

    EXPECT_EQ(backend::createFileOnce(folder / "no-such-folder" / "secret", "x"), FileOnce::Failed);
    // These are secret, key.pub and game.pub; the refused second write left no temporary file
    // behind.
    EXPECT_EQ(namesIn(folder.path()).size(), 3u);
}

// Games (and gateways) sharing one data folder may start together: each gets a working issuer, all
// with the one key that ends up on the disk, and its public half beside it.
TEST(TokenIssuerFiles, IssuersStartingTogetherOnANewFolderShareOneKey) {
    constexpr int kIssuers = 8, kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        testsupport::TempFolder folder;
        std::atomic<bool> go{false};
        // One slot per thread, sized beforehand, so the threads can write without a lock.
        std::vector<std::string> publicKeys(kIssuers), errors(kIssuers);
        std::vector<std::thread> threads;
        for (int i = 0; i < kIssuers; ++i)
            threads.emplace_back([&, i] {
                while (!go) std::this_thread::yield();
                backend::TokenIssuer issuer(folder.path(), "signing.key");
                if (issuer.isReady()) publicKeys[i] = issuer.publicKey();
                else errors[i] = issuer.error();
            });
        go = true;
        for (auto& t : threads) t.join();
        for (int i = 0; i < kIssuers; ++i) ASSERT_EQ(errors[i], "") << "round " << round;
        EXPECT_EQ(std::set<std::string>(publicKeys.begin(), publicKeys.end()).size(), 1u) << "round " << round;
        // Built after the race, so it must take the key from the disk.
        backend::TokenIssuer later(folder.path(), "signing.key");
        EXPECT_EQ(later.publicKey(), publicKeys[0]);
        std::string reason;
        EXPECT_EQ(backend::TokenIssuer::readPublicKey(folder / backend::TokenIssuer::publicKeyFileName("signing.key"), reason),
                  publicKeys[0])
            << reason;
    }
}

}  // namespace
