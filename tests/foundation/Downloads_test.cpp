// Downloads from a temporary local bucket into a temporary data folder: online, offline with and
// without an earlier file, a missing object, a broken connection, an undecodable picture, shared
// cache files, stale completions, refused names, and the stage load that downloads first.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <limits>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "foundation/clsOptions.hpp"
#include "foundation/clsStages.hpp"
#include "foundation/dbManager.hpp"
#include "platform/backend/Storage.hpp"
#include "platform/core/MainQueue.hpp"
#include "platform/engine/Engine.hpp"
#include "support/TempStore.hpp"
#include "support/Files.hpp"
#include "support/LogCapture.hpp"
#include "support/SceneStandIn.hpp"
#include "support/StageFixture.hpp"
#include "support/TempFolder.hpp"

namespace fs = std::filesystem;
using testsupport::LogCapture;
using testsupport::readFile;
using testsupport::StageFixtureDb;
using testsupport::TempDataFolder;

namespace {

// Drives the dbManager downloads against a bucket that is a plain folder and checks three results:
// the cache file in the data folder, the clsOptions or clsStages field, and whether a lost
// connection was reported. A copy first lands as a .part file; its completion then waits in the
// main queue until a test pumps it, and several tests use that gap to interleave requests. The
// options, stages and queue are global, so the fixture resets or empties them around each test.
// Pictures are told apart by their size, databases by their departure town.
const char* kOffline = "Error. Check internet connection!";

// Writes a w by h picture of one colour, as JPEG for a .jpg name and as PNG for others, creating
// the folders above it. The surface is freed before the assertion, because a failing ASSERT
// returns from this helper at once.
void writePicture(const fs::path& file, int w, int h) {
    fs::create_directories(file.parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 200, 40, 40, 255));
    int rc = file.extension() == ".jpg" ? IMG_SaveJPG(s, file.c_str(), 90) : IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
    ASSERT_EQ(rc, 0) << IMG_GetError();
}

// Looks at the folder's own entries and not below them. Zero after a finished download means that
// its temporary copy was moved or removed.
int partFiles(const fs::path& folder) {
    int n = 0;
    for (auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".part") ++n;  // a finished copy whose completion is not handled yet
    return n;
}

// The members depend on one another in declaration order: the store is built on the folder and the
// engine on the store's services. Destruction runs in reverse, so the folder outlives both; keep
// that order when adding members.
class DownloadsTest : public ::testing::Test {
protected:
    // A lost connection sends the game to "Login": an empty one stands in for it.
    testsupport::SceneStandIn login{"Login", [](engine::World&) {}};

    // These values decide the object names the tests expect: level 3 gives L3, stage 1 gives L3.0
    // because the picture index is the stage id minus one, and the arrival town gives
    // EndStage/L3/Sevilla.jpg.
    void SetUp() override {
        clsOptions::resetForTesting();
        clsStages::resetForTesting();
        fs::create_directories(bucket());
        clsOptions::pilotName = "MARIO";
        clsOptions::level = 3;
        clsStages::idStage = 1;
        clsStages::arrivo = "Sevilla";
    }
    // Queued completions write to the static fields, so they are pumped before the reset; in the
    // other order a late one could leave its picture or error flag to the next test.
    void TearDown() override {
        backend::pumpAll();
        clsOptions::resetForTesting();
        clsStages::resetForTesting();
    }
    fs::path bucket() const { return folder.root() / "bucket"; }
    fs::path data() const { return folder.data(); }

    // Runs a download to its end, as the frame loop would deliver it.
    void run(const backend::Task<void>& t) {
        // Stops the test after 20 seconds instead of hanging. Success of the task does not mean
        // that anything arrived: missing objects and lost connections also end in success, so
        // callers must check the field, the file and the flags.
        ASSERT_TRUE(backend::pumpUntil(t, std::chrono::seconds(20)));
        EXPECT_TRUE(t.succeeded()) << "a download task never fails";
    }
    // The scene is only asked for at this point; no frame is run, so the request stays pending and
    // can be read here.
    bool loginRequested() const { return engine.pendingScene() == "Login"; }

    // The context's storage is the bucket folder (the store's own bucket).
    const core::Services& services() const { return *store.services(); }
    void setOffline(bool offline) { store.services()->reachability->setOffline(offline); }
    // Swaps the storage inside the shared services, so the next download uses the new root. The
    // same reachability object is handed on, which keeps setOffline working after the swap.
    void useBucket(const std::string& root) {
        backend::StorageOptions options;
        options.reachability = store.services()->reachability;
        store.services()->storage = std::make_shared<backend::Storage>(root, options);
    }

    TempDataFolder folder;
    testsupport::TempStore store{folder};
    engine::Engine engine{{.services = store.services()}};  // the screens of the store's context
    LogCapture log;
};

// One row per picture download: how to start it, where its object lies, which cache file it writes
// and which static field it fills. The field is a pointer to the static itself, so a test can both
// clear it and read it through the row.
struct PictureCase {
    const char* name;
    std::function<backend::Task<void>(const core::Services&)> start;
    const char* objectPath;  // below the bucket
    const char* localFile;
    clsOptions::Picture* field;
    engine::FilterMode filter;
};

// The expected paths hold for the level, stage and town set in SetUp. "stage" and "level complete"
// share an object and a cache file but fill different fields, so a loop over the rows has to
// prepare the file anew for each.
std::vector<PictureCase> pictureCases() {
    using F = engine::FilterMode;
    return {
        {"level", [](const core::Services& s) { return dbManager::DownloadBackgroundLevel(s); }, "PresentationScene/ContinentCountry/L3.png",
         "PresentationLevel.png", &clsOptions::presentationLevel, F::Bilinear},
        {"stage", [](const core::Services& s) { return dbManager::DownloadBackgroundStage(s); }, "PresentationScene/LevelMap/L3/L3.0.png",
         "PresentationStage.png", &clsOptions::presentationStage, F::Bilinear},
        {"level complete", [](const core::Services& s) { return dbManager::DownloadBackgroundLevelComplete(s); },
         "PresentationScene/LevelMap/L3/L3.0.png", "PresentationStage.png", &clsOptions::presentationLevelComplete,
         F::Bilinear},
        {"end stage", [](const core::Services& s) { return dbManager::DownloadBackgroundEndStage(s); }, "EndStage/L3/Sevilla.jpg", "EndStage.jpg",
         &clsOptions::Endstage, F::Point},
        {"curve", [](const core::Services& s) { return dbManager::DownloadCurve(s, "hairpin_left"); }, "Curve/hairpin_left.jpg", "hairpin_left.jpg",
         &clsOptions::spriteCurve, F::Point},
        {"tutorial 1", [](const core::Services& s) { return dbManager::DownloadTutorial_1(s, "Tutorial_1_ENG"); }, "Tutorial/Tutorial_1_ENG.png",
         "Tutorial_1_ENG.png", &clsOptions::spriteTutorial_1, F::Point},
        {"tutorial 2", [](const core::Services& s) { return dbManager::DownloadTutorial_2(s, "Tutorial_2_ENG"); }, "Tutorial/Tutorial_2_ENG.png",
         "Tutorial_2_ENG.png", &clsOptions::spriteTutorial_2, F::Point},
        {"tutorial 3", [](const core::Services& s) { return dbManager::DownloadTutorial_3(s, "Tutorial_3_ITA"); }, "Tutorial/Tutorial_3_ITA.png",
         "Tutorial_3_ITA.png", &clsOptions::spriteTutorial_3, F::Point},
        {"tutorial 4", [](const core::Services& s) { return dbManager::DownloadTutorial_4(s, "Tutorial_4_ITA"); }, "Tutorial/Tutorial_4_ITA.png",
         "Tutorial_4_ITA.png", &clsOptions::spriteTutorial_4, F::Point},
    };
}

// The bucket holds a 12 by 7 picture and the data folder a 3 by 3 one, so a width of 12 proves
// that the field came from the download and not from the earlier file.
TEST_F(DownloadsTest, OnlineEachDownloadReplacesItsFileAndSetsItsField) {
    for (const auto& c : pictureCases()) {
        SCOPED_TRACE(c.name);
        writePicture(bucket() / c.objectPath, 12, 7);
        writePicture(data() / c.localFile, 3, 3);  // an earlier download
        run(c.start(services()));
        ASSERT_TRUE(*c.field);
        const auto& picture = **c.field;
        EXPECT_EQ(picture.texture->width(), 12);
        EXPECT_EQ(picture.texture->height(), 7);
        EXPECT_EQ(picture.name, fs::path(c.localFile).stem().string());
        EXPECT_EQ(picture.texture->name(), picture.name);
        EXPECT_EQ(picture.texture->filter(), c.filter);
        EXPECT_EQ(picture.pivot.x, 0.5f);
        EXPECT_EQ(picture.pivot.y, 0.5f);
        EXPECT_EQ(picture.pixelRect().w, 12);
        // Compared byte for byte: the cache file is the object as stored, not a picture encoded
        // again after decoding.
        EXPECT_EQ(readFile(data() / c.localFile), readFile(bucket() / c.objectPath));
    }
    EXPECT_EQ(log.count("connection ok!"), static_cast<int>(pictureCases().size()));
    EXPECT_FALSE(clsOptions::connectionError);
    EXPECT_FALSE(loginRequested());
    EXPECT_EQ(partFiles(data()), 0);
}

TEST_F(DownloadsTest, OfflineShowsThePictureOfTheEarlierDownload) {
    setOffline(true);
    for (const auto& c : pictureCases()) {
        SCOPED_TRACE(c.name);
        // Flag and field are cleared in each round, or the result of the row before would satisfy
        // the checks of this one.
        clsOptions::connectionError = false;
        *c.field = nullptr;
        writePicture(data() / c.localFile, 5, 4);
        run(c.start(services()));
        ASSERT_TRUE(*c.field);
        EXPECT_EQ((*c.field)->texture->width(), 5);
        EXPECT_EQ((*c.field)->texture->filter(), c.filter);
        EXPECT_TRUE(clsOptions::connectionError);
        EXPECT_TRUE(loginRequested());
    }
    EXPECT_EQ(log.count(kOffline), static_cast<int>(pictureCases().size()));
}

// The empty sprite serves as a marker. Comparing the pointers shows that the field was left alone,
// where a null check would not tell a kept sprite from a replaced one.
TEST_F(DownloadsTest, OfflineWithoutAnEarlierFileKeepsTheField) {
    setOffline(true);
    auto before = std::make_shared<engine::Sprite>();
    clsOptions::spriteCurve = before;
    run(dbManager::DownloadCurve(services(), "never_downloaded"));
    EXPECT_EQ(clsOptions::spriteCurve, before);
    EXPECT_TRUE(clsOptions::connectionError);
    EXPECT_TRUE(loginRequested());
}

// A missing object or an undecodable picture is a fault of the content: the player stays where
// they are. Only the refused connection sets connectionError and asks for "Login". In all three
// cases the old sprite and the old cache file must survive.
TEST_F(DownloadsTest, FailuresKeepTheFieldAndOnlyANetworkFailureMeansALostConnection) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool lostConnection;
    } cases[] = {
        {"object missing", [] {}, false},
        {"undecodable picture",
         [this] {
             fs::create_directories(bucket() / "PresentationScene/ContinentCountry");
             std::ofstream(bucket() / "PresentationScene/ContinentCountry/L3.png") << "not a picture";
         },
         false},
        {"no connection to the bucket", [this] { useBucket("http://127.0.0.1:1"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Engine caseEngine({.services = store.services()});  // no scene asked for yet
        fs::remove_all(bucket());
        fs::create_directories(bucket());
        // The last case points the storage at an address, so the folder is put back before each
        // round. arrange() has to come after this and after the bucket is emptied, or its changes
        // would be undone.
        useBucket(bucket().string());
        writePicture(data() / "PresentationLevel.png", 6, 6);
        const std::string earlier = readFile(data() / "PresentationLevel.png");
        auto before = std::make_shared<engine::Sprite>();
        clsOptions::presentationLevel = before;
        clsOptions::connectionError = false;
        c.arrange();

        run(dbManager::DownloadBackgroundLevel(services()));
        EXPECT_EQ(clsOptions::presentationLevel, before);
        EXPECT_EQ(clsOptions::connectionError, c.lostConnection);
        EXPECT_EQ(caseEngine.pendingScene() == "Login", c.lostConnection);
        EXPECT_EQ(readFile(data() / "PresentationLevel.png"), earlier) << "the earlier file stays for offline use";
        EXPECT_EQ(partFiles(data()), 0);
    }
    EXPECT_EQ(log.count("connection ok!"), 1);  // only the undecodable one arrived
}

// Both requests write PresentationStage.png. Each must decode its own copy and not the shared
// file, which by then may hold the other's picture: widths 10 and 20 show which copy was used.
TEST_F(DownloadsTest, TwoDownloadsSharingACacheFileEachDecodeTheirOwnPicture) {
    // The stage picture of stage 1 and the level-complete picture of the stage after: one cache file.
    writePicture(bucket() / "PresentationScene/LevelMap/L3/L3.0.png", 10, 10);
    writePicture(bucket() / "PresentationScene/LevelMap/L3/L3.1.png", 20, 20);
    clsStages::idStage = 1;
    auto stage = dbManager::DownloadBackgroundStage(services());
    // Changed while the first download is still open. The first request must keep the name it
    // formed when called, L3.0 from stage 1, while the second asks for L3.1.
    clsStages::idStage = 2;
    auto complete = dbManager::DownloadBackgroundLevelComplete(services());
    // Let both copies finish before either completion is handled.
    for (int i = 0; i < 2000 && partFiles(data()) < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run(stage);
    run(complete);
    ASSERT_TRUE(clsOptions::presentationStage && clsOptions::presentationLevelComplete);
    EXPECT_EQ(clsOptions::presentationStage->texture->width(), 10);
    EXPECT_EQ(clsOptions::presentationLevelComplete->texture->width(), 20);
    // The shared file ends up with the picture of the later request.
    EXPECT_EQ(readFile(data() / "PresentationStage.png"), readFile(bucket() / "PresentationScene/LevelMap/L3/L3.1.png"));
}

// "first" is requested first but handled last. Its completion may still fill its own cache file,
// but the field belongs to the latest request, so "second" has to stay.
TEST_F(DownloadsTest, ACompletionOlderThanTheLatestRequestIsDropped) {
    writePicture(bucket() / "Curve/first.jpg", 8, 8);
    writePicture(data() / "second.jpg", 16, 16);
    auto first = dbManager::DownloadCurve(services(), "first");
    // Sleeps without pumping, for about two seconds at most. The .part file shows that the copy is
    // done, while its completion stays queued for run(first) below.
    for (int i = 0; i < 2000 && partFiles(data()) < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(partFiles(data()), 1) << "the first copy has arrived, its completion is not handled yet";
    setOffline(true);
    run(dbManager::DownloadCurve(services(), "second"));  // a later request, answered at once from its old file
    setOffline(false);
    run(first);
    ASSERT_TRUE(clsOptions::spriteCurve);
    EXPECT_EQ(clsOptions::spriteCurve->name, "second");
    EXPECT_TRUE(fs::exists(data() / "first.jpg")) << "its own cache file is still written";
}

// Pictures are decoded off the main thread: a request made after the older download has arrived, while
// its picture is still being decoded, is the newer one, and the older picture never replaces its.
TEST_F(DownloadsTest, ARequestMadeWhileTheOlderPictureDecodesWins) {
    writePicture(bucket() / "Curve/first.jpg", 8, 8);
    writePicture(data() / "second.jpg", 16, 16);
    auto first = dbManager::DownloadCurve(services(), "first");
    auto& queue = core::MainQueue::global();
    // Waits on the queue and not on the .part file, because drain() can only run a completion that
    // has already been queued.
    for (int i = 0; i < 2000 && queue.pending() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(queue.pending(), 0u) << "the copy has arrived";
    queue.drain();  // its completion: the decode starts
    // An open task shows that the picture is not delivered yet. If it were finished here, the
    // second request would no longer overlap the decode and the test would prove nothing.
    ASSERT_FALSE(first.isCompleted());
    setOffline(true);
    run(dbManager::DownloadCurve(services(), "second"));  // answered at once from its old file
    setOffline(false);
    run(first);
    ASSERT_TRUE(clsOptions::spriteCurve);
    EXPECT_EQ(clsOptions::spriteCurve->name, "second");
    EXPECT_EQ(readFile(data() / "first.jpg"), readFile(bucket() / "Curve/first.jpg")) << "its own cache file is still written";
    // The superseded download cleans up as well: no temporary copy is left behind.
    EXPECT_EQ(partFiles(data()), 0);
}

// A refused name ends quietly: the task succeeds, the field stays null, no lost connection is
// reported and the data folder gains no file. The names cover climbing out of the folder, a
// subfolder, an empty name and a tutorial name with a path inside.
TEST_F(DownloadsTest, NamesThatAreNotPlainPictureNamesAreRefused) {
    writePicture(folder.root() / "outside.jpg", 4, 4);
    struct Case {
        const char* name;
        std::function<backend::Task<void>(const core::Services&)> start;
        clsOptions::Picture* field;
    } cases[] = {
        {"curve climbing out", [](const core::Services& s) { return dbManager::DownloadCurve(s, "../outside"); }, &clsOptions::spriteCurve},
        {"curve with a folder", [](const core::Services& s) { return dbManager::DownloadCurve(s, "a/b"); }, &clsOptions::spriteCurve},
        {"empty curve", [](const core::Services& s) { return dbManager::DownloadCurve(s, ""); }, &clsOptions::spriteCurve},
        {"finish town with a folder",
         [](const core::Services& s) {
             // This download takes no name; it builds one from the arrival town, so the bad text
             // has to come in through the static field.
             clsStages::arrivo = "../../outside";
             return dbManager::DownloadBackgroundEndStage(s);
         },
         &clsOptions::Endstage},
        {"tutorial", [](const core::Services& s) { return dbManager::DownloadTutorial_2(s, "Tutorial_2_../x"); }, &clsOptions::spriteTutorial_2},
    };
    auto listing = [this] {
        std::set<std::string> names;
        for (auto& e : fs::directory_iterator(data())) names.insert(e.path().filename().string());
        return names;
    };
    const auto before = listing();  // the back end's own files
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.start(services()));
        EXPECT_EQ(*c.field, nullptr);
    }
    EXPECT_FALSE(clsOptions::connectionError);
    EXPECT_TRUE(fs::exists(folder.root() / "outside.jpg"));
    EXPECT_EQ(listing(), before);  // nothing written into the data folder
}

// Walks one data folder through a good download, the test database, refused files and an offline
// request, so the order of the steps matters: each starts from the file the one before left.
TEST_F(DownloadsTest, StageDatabaseDownload) {
    auto stageDb = [](const fs::path& file, const std::string& start) {
        // The fixture database lives only inside this lambda, so it is closed before a download or
        // readFile touches the file.
        StageFixtureDb db(file);
        db.stage(1, 1, StageFixtureDb::basic(start, "Milano", 10));
    };
    stageDb(bucket() / "KLOVdb.s3db", "New");
    stageDb(bucket() / "KLOVdbTest.s3db", "Test");
    stageDb(data() / "KLOVdb.s3db", "Old");
    const std::string fresh = readFile(bucket() / "KLOVdb.s3db");

    run(dbManager::DownloadSqliteDB(services()));
    EXPECT_EQ(readFile(data() / "KLOVdb.s3db"), fresh);
    EXPECT_TRUE(log.contains((data() / "KLOVdb.s3db").string()));

    // This pilot name switches both the object and the local file to KLOVdbTest.s3db; the name is
    // set back before the refusal steps, which work on KLOVdb.s3db.
    clsOptions::pilotName = "KESTREL417";
    run(dbManager::DownloadSqliteDB(services()));
    EXPECT_EQ(readFile(data() / "KLOVdbTest.s3db"), readFile(bucket() / "KLOVdbTest.s3db"));

    // A download that is not a readable stage database never replaces the last good one.
    clsOptions::pilotName = "MARIO";
    const std::string good = readFile(data() / "KLOVdb.s3db");
    // Three ways to be broken: 14 bytes of text, a correct SQLite header followed by junk, and an
    // empty file. The explicit length 16 keeps the zero byte that ends the header, which a plain
    // literal would lose; the second file is thus 4016 bytes long and passes a check of the header
    // alone.
    for (const std::string& broken : {std::string("not a database"), std::string("SQLite format 3\0", 16) + std::string(4000, 'x'),
                                      std::string()}) {
        std::ofstream(bucket() / "KLOVdb.s3db", std::ios::binary | std::ios::trunc) << broken;
        run(dbManager::DownloadSqliteDB(services()));
        EXPECT_EQ(readFile(data() / "KLOVdb.s3db"), good) << "replaced by " << broken.size() << " bytes";
        EXPECT_TRUE(log.contains("is refused"));
    }
    {
        // Emptied first, because SQLite takes an empty file for a new database. The fixture then
        // sets it up and drops one table, which leaves a sound SQLite file that lacks only what
        // the game reads.
        std::ofstream(bucket() / "KLOVdb.s3db", std::ios::trunc);
        StageFixtureDb other(bucket() / "KLOVdb.s3db");
        other.exec("DROP TABLE Stages");
    }
    run(dbManager::DownloadSqliteDB(services()));
    EXPECT_EQ(readFile(data() / "KLOVdb.s3db"), good) << "a database without the Stages table";
    EXPECT_FALSE(clsOptions::connectionError);

    std::ofstream(data() / "KLOVdb.s3db") << "old database";
    setOffline(true);
    // Nothing is pumped between this call and the check, so the task must already be complete when
    // it is returned.
    auto offline = dbManager::DownloadSqliteDB(services());
    EXPECT_TRUE(offline.isCompleted()) << "offline, the download completes at once";
    run(offline);
    EXPECT_EQ(readFile(data() / "KLOVdb.s3db"), "old database");
    EXPECT_TRUE(clsOptions::connectionError);
    EXPECT_TRUE(loginRequested());
    // One message for the whole test: the refused databases above did not count as a lost
    // connection.
    EXPECT_EQ(log.count(kOffline), 1);
}

// The bucket is empty here. An object that is not there leaves the file as it was and, unlike
// being offline, raises no connection error.
TEST_F(DownloadsTest, MissingStageDatabaseObjectKeepsTheFile) {
    std::ofstream(data() / "KLOVdb.s3db") << "old database";
    run(dbManager::DownloadSqliteDB(services()));
    EXPECT_EQ(readFile(data() / "KLOVdb.s3db"), "old database");
    EXPECT_FALSE(clsOptions::connectionError);
}

// Both databases hold level 3, stage 1, the one SetUp selects, but with other towns and lengths.
// Madrid and 25 can only come from the downloaded file, Old and 5 only from the earlier one.
TEST_F(DownloadsTest, StageLoadDownloadsFirstThenReads) {
    {
        StageFixtureDb db(bucket() / "KLOVdb.s3db");
        db.stage(3, 1, StageFixtureDb::basic("Madrid", "Toledo", 25));
    }
    {
        StageFixtureDb old(data() / "KLOVdb.s3db");
        old.stage(3, 1, StageFixtureDb::basic("Old", "File", 5));
    }
    auto load = dbManager::getStageFromDB(services());
    EXPECT_EQ(clsStages::partenza, "") << "the query waits for the download";
    run(load);
    EXPECT_EQ(clsStages::partenza, "Madrid");
    EXPECT_EQ(clsStages::stageLenght, 25);

    // A stage that does not exist: the task completes and nothing changes.
    clsStages::idStage = 9;
    // Neither database has a stage 9. The load still succeeds, and the fields keep the stage read
    // before, so success alone does not show that a stage was loaded.
    run(dbManager::getStageFromDB(services()));
    EXPECT_EQ(clsStages::idStage, 9);
    EXPECT_EQ(clsStages::partenza, "Madrid");
}

TEST_F(DownloadsTest, StageLoadOfflineReadsTheFileOnTheDevice) {
    {
        StageFixtureDb old(data() / "KLOVdb.s3db");
        old.stage(3, 1, StageFixtureDb::basic("Old", "File", 5));
    }
    setOffline(true);
    // No pumping before the checks: offline, both the download step and the query finish inside
    // this call.
    auto load = dbManager::getStageFromDB(services());
    EXPECT_TRUE(load.succeeded()) << "offline, the whole load has finished on return";
    EXPECT_EQ(clsStages::partenza, "Old");
    EXPECT_TRUE(clsOptions::connectionError);
    EXPECT_TRUE(loginRequested());

    fs::remove(data() / "KLOVdb.s3db");
    // With no file to fall back on, the load faults, where a plain download would still succeed.
    // That is why it is pumped directly: run() expects success.
    auto failed = dbManager::getStageFromDB(services());
    ASSERT_TRUE(backend::pumpUntil(failed));
    EXPECT_TRUE(failed.isFaulted());
    EXPECT_NE(failed.errorMessage().find("cannot open"), std::string::npos) << failed.errorMessage();
}

// The stage picture of a stage id at the bottom of the integer range names stage id - 1 without
// overflowing (the sanitizer build stops on an overflow).
TEST_F(DownloadsTest, StagePictureOfTheLowestStageIdDoesNotOverflow) {
    clsOptions::level = 3;
    // The lowest int is -2147483648. One less, -2147483649, does not fit an int, so the picture
    // index has to be computed in a wider type.
    clsStages::idStage = std::numeric_limits<int>::min();
    // The bucket has no such object and the task still succeeds; the name that was formed is read
    // from the log instead.
    run(dbManager::DownloadBackgroundStage(services()));
    EXPECT_TRUE(log.contains("L3.-2147483649.png")) << "the object asked for";
}

}  // namespace
