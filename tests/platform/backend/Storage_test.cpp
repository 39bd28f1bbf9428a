/*
 * Drives Storage::getFileAsync against a plain folder and against an HTTP server run inside the
 * test. After a download the tests look at two things: the error kind the task ends with, and what
 * the destination folder then holds. The HTTP tests share an order: register routes, bind, listen
 * on a second thread, fetch, then stop the server and join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#ifdef KLOV_HAVE_HTTPLIB
#include <httplib.h>
#endif

#include "platform/backend/Storage.hpp"
#include "platform/core/Reachability.hpp"
#include "support/Files.hpp"
#include "support/Tasks.hpp"
#include "support/TempFolder.hpp"

using backend::ErrorKind;
using backend::Storage;
using testsupport::readFile;

namespace {

// Passes the task through testsupport::finished, so callers can read its outcome at once.
backend::Task<void> fetch(Storage& s, const std::string& path, const std::filesystem::path& to) {
    return testsupport::finished(s.getFileAsync(path, to));
}

// Run against both a folder and a URL, so the two kinds of bucket must refuse the same paths.
// InvalidInput, rather than NotFound, shows that the path itself was rejected. "a/../../b" goes
// down one level and up two, ending outside the root.
void checkRefusedPaths(Storage& s, const std::filesystem::path& to) {
    for (const char* bad : {"../secret", "a/../../b", "/etc/passwd", "", "a//b", "./a", "a\\b"}) {
        auto t = fetch(s, bad, to);
        EXPECT_EQ(t.errorKind(), ErrorKind::InvalidInput) << bad;
    }
}

}  // namespace

TEST(StorageLocal, CopiesReportsMissingAndRefusesEscapes) {
    testsupport::TempFolder bucket, data;
    std::filesystem::create_directories(bucket / "Stages");
    // The length 20 is needed: 15 characters, a NUL and "data". Without it the string would end at
    // the NUL, and the test would miss a copy that truncates there.
    std::ofstream(bucket / "Stages" / "KLOVdb.s3db", std::ios::binary) << std::string("SQLite format 3\0data", 20);
    Storage s(bucket.path().string());
    // The "cache" folder does not exist yet, so the download has to create it.
    auto target = data / "cache" / "KLOVdb.s3db";
    std::ofstream(data / "old.png") << "old";
    auto ok = fetch(s, "Stages/KLOVdb.s3db", target);
    ASSERT_TRUE(ok.succeeded()) << ok.errorMessage();
    EXPECT_EQ(readFile(target), std::string("SQLite format 3\0data", 20));
    auto missing = fetch(s, "Stages/none.png", data / "old.png");
    EXPECT_EQ(missing.errorKind(), ErrorKind::NotFound);
    EXPECT_EQ(readFile(data / "old.png"), "old") << "a failed download must leave the old file";
    checkRefusedPaths(s, data / "x");
    // No temporary files are left behind.
    int files = 0;
    // The walk must be recursive because one of the two expected files, the copied database, lies
    // in "cache"; the other is old.png. A leftover from the missing or refused downloads would
    // raise the count.
    for (const auto& e : std::filesystem::recursive_directory_iterator(data.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 2);
    // Offline, the bucket cannot be reached.
    backend::StorageOptions options;
    options.reachability = std::make_shared<core::Reachability>(true);
    // Same root and same object as the copy that succeeded above, so only the reachability option
    // can cause the Network error.
    Storage offline(s.root(), options);
    EXPECT_EQ(fetch(offline, "Stages/KLOVdb.s3db", target).errorKind(), ErrorKind::Network);
}

#ifdef KLOV_HAVE_HTTPLIB
TEST(StorageHttp, DownloadsAndTellsNotFoundFromNetworkFailure) {
    httplib::Server server;
    server.Get("/bucket/Stages/KLOVdb.s3db", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(100000, 'z'), "application/octet-stream");
    });
    // httplib matches routes against the decoded path, so the space is written plainly here even
    // though a URL must carry it encoded.
    server.Get("/bucket/Pictures/with space.png", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("png", "image/png");
    });
    server.Get("/bucket/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
    int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    // listen_after_bind blocks until stop(), hence the thread. From here to the join use EXPECT,
    // not ASSERT: an early return would destroy a joinable thread and terminate the program.
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    testsupport::TempFolder data;
    // The root ends in a slash here and has none in the next test; object paths must join
    // correctly either way.
    Storage s("http://127.0.0.1:" + std::to_string(port) + "/bucket/");
    EXPECT_TRUE(s.isRemote());
    auto ok = fetch(s, "Stages/KLOVdb.s3db", data / "KLOVdb.s3db");
    EXPECT_TRUE(ok.succeeded()) << ok.errorMessage();
    EXPECT_EQ(readFile(data / "KLOVdb.s3db"), std::string(100000, 'z'));
    EXPECT_TRUE(fetch(s, "Pictures/with space.png", data / "p.png").succeeded());
    std::ofstream(data / "keep.png") << "old";
    // No route matches this path, so httplib answers 404, which must map to NotFound; the 503
    // below must map to Network.
    EXPECT_EQ(fetch(s, "Pictures/missing.png", data / "keep.png").errorKind(), ErrorKind::NotFound);
    EXPECT_EQ(readFile(data / "keep.png"), "old");
    EXPECT_EQ(fetch(s, "broken", data / "b").errorKind(), ErrorKind::Network);
    checkRefusedPaths(s, data / "x");
    server.stop();
    thread.join();

    // Nobody listens any more: a network failure, not a missing object.
    auto down = fetch(s, "Stages/KLOVdb.s3db", data / "again");
    EXPECT_EQ(down.errorKind(), ErrorKind::Network) << down.errorMessage();
    EXPECT_FALSE(std::filesystem::exists(data / "again"));
}

// A download past the cap stops with a clear error and writes nothing, whether the server says the
// length first or not; a local bucket keeps the same cap.
TEST(StorageHttp, DownloadsStopAtTheCap) {
    httplib::Server server;
    server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
        // set_content sends a Content-Length, so the size is known before the body arrives.
        res.set_content(std::string(300000, 'b'), "application/octet-stream");
    });
    server.Get("/streamed", [](const httplib::Request&, httplib::Response& res) {
        // Chunked replies carry no length, so the client has to count. The offset grows by 10000 a
        // call: ten chunks reach exactly 100000, and the eleventh passes the cap.
        res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
            if (offset >= 300000) {
                sink.done();
                return true;
            }
            std::string chunk(10000, 's');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    server.Get("/small", [](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(1000, 'k'), "text/plain"); });
    int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    testsupport::TempFolder data, bucket;
    backend::StorageOptions options;
    options.maxDownloadBytes = 100000;
    Storage s("http://127.0.0.1:" + std::to_string(port), options);
    for (const char* object : {"big", "streamed"}) {
        auto t = fetch(s, object, data / object);
        EXPECT_EQ(t.errorKind(), ErrorKind::Storage) << object;
        EXPECT_NE(t.errorMessage().find("larger than the download cap of 100000 bytes"), std::string::npos) << t.errorMessage();
        // This needs an empty folder, so "small" is fetched only after the loop.
        EXPECT_TRUE(std::filesystem::is_empty(data.path())) << object << ": something was left behind";
    }
    EXPECT_TRUE(fetch(s, "small", data / "small").succeeded());
    server.stop();
    thread.join();

    std::ofstream(bucket / "big", std::ios::binary) << std::string(200000, 'l');
    Storage local(bucket.path().string(), options);
    EXPECT_NE(fetch(local, "big", data / "local").errorMessage().find("larger than the download cap"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(data / "local"));
}

// Quitting cancels a stalled download at once, and the downloads queued behind it.
TEST(StorageHttp, QuittingCancelsStalledDownloadsAtOnce) {
    // Declared before the server so that it outlives the handlers that refer to it.
    std::atomic<bool> release{false};
    httplib::Server server;
    server.Get("/stalled", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
            // One byte goes out first, so the transfer has begun before it stalls.
            if (offset == 0) return sink.write("x", 1);
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return false;
        });
    });
    int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    testsupport::TempFolder data;
    auto s = std::make_unique<Storage>("http://127.0.0.1:" + std::to_string(port));
    // Not through fetch, since this transfer cannot end by itself while release is false.
    auto stalled = s->getFileAsync("stalled", data / "a");
    auto queued = s->getFileAsync("stalled", data / "b");
    // Gives the first download time to reach the stall.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto start = std::chrono::steady_clock::now();
    s.reset();  // what quitting does
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    // The tasks outlive the Storage that made them and still report their outcome.
    testsupport::finished(stalled);
    testsupport::finished(queued);
    EXPECT_NE(stalled.errorMessage().find("cancelled"), std::string::npos) << stalled.errorMessage();
    EXPECT_NE(queued.errorMessage().find("cancelled"), std::string::npos) << queued.errorMessage();
    EXPECT_TRUE(std::filesystem::is_empty(data.path()));
    // Must come before stop and join, or the handler would keep looping and the join would never
    // return.
    release = true;
    server.stop();
    thread.join();
}
#endif
