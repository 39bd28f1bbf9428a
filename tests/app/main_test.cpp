// The game as main() puts it together: the screenshot of a headless run, and the sign-in
// stand-ins and the geolocation client it builds into the service context from its flags, driven
// end to end by scripts from an empty data folder, with the records read back through klov-db.
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <filesystem>
#include <string>

#include "support/Files.hpp"
#include "support/GeoServer.hpp"
#include "support/KlovDb.hpp"
#include "support/SlowServer.hpp"
#include "support/TempFolder.hpp"

#ifdef KLOV_EXE
namespace {
int runKlov(const std::string& args) {
    return testsupport::runCommand(std::string("'") + KLOV_EXE + "' " + args + " >/dev/null 2>&1").status;
}
}  // namespace

TEST(RenderScreenshot, HeadlessRunWritesAPngOfTheFrame) {
    testsupport::TempFolder folder;
    const auto& dir = folder.path();
    auto file = dir / "frame.png";
    ASSERT_EQ(runKlov("--headless --frames 3 --size 90x160 --data-dir '" + dir.string() + "' --screenshot '" +
                      file.string() + "'"),
              0);
    SDL_Surface* shot = IMG_Load(file.c_str());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->w, 90);
    EXPECT_EQ(shot->h, 160);
    SDL_FreeSurface(shot);

    // A place that cannot be written is an error, not a silent success.
    EXPECT_NE(runKlov("--headless --frames 1 --size 90x160 --data-dir '" + dir.string() + "' --screenshot '" +
                      (dir / "missing" / "frame.png").string() + "'"),
              0);
}
#endif

#if defined(KLOV_EXE) && defined(KLOV_DB_EXE) && defined(KLOV_HAVE_HTTPLIB)

namespace fs = std::filesystem;

namespace {

using testsupport::quoted;

testsupport::CommandResult play(const fs::path& data, const std::string& script, const std::string& flags = {}) {
    const fs::path scripts = fs::path(KLOV_SOURCE_DIR) / "tests" / "app" / "scripts";
    return testsupport::runCommand("env -u KLOV_DATA_DIR -u KLOV_STORE -u KLOV_GEO_ENDPOINT '" KLOV_EXE "' --headless --realtime --data-dir " +
                                   quoted(data) + " " + flags + " --script " + quoted(scripts / script) + " 2>&1");
}

// The one player record of the store: its driver name and country.
std::pair<std::string, std::string> onlyPlayer(const fs::path& data) {
    const auto players = testsupport::klovDbGet(data / "store.sqlite", "Player");
    if (!players.is_object() || players.size() != 1) return {"<" + players.dump() + ">", ""};
    const auto& p = players.begin().value();
    return {p.value("pilota", ""), p.value("country", "")};
}

TEST(Main, SignUpThroughTheGoogleStandInWithTheLocatedCountry) {
    testsupport::TempFolder dir;
    const fs::path data = dir / "data";
    fs::create_directories(data);
    // The geolocation service places the device in Germany.
    testsupport::GeoServer geolocation([](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"status":"success","countryCode":"DE"})", "application/json");
    });
    const auto run = play(data, "google_sign_up.script", "--geo-endpoint " + geolocation.url());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_GT(geolocation.requests(), 0);
    EXPECT_EQ(onlyPlayer(data), std::make_pair(std::string("MARIO ROSSI"), std::string("DE")));
    // The stand-in signed with the key of this data folder, which the accounts service verified.
    EXPECT_TRUE(fs::exists(data / "provider-signing.key"));
}

TEST(Main, SignUpThroughTheFacebookStandInWithoutGeolocation) {
    testsupport::TempFolder dir;
    const fs::path data = dir / "data";
    fs::create_directories(data);
    const auto run = play(data, "facebook_sign_up.script");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(onlyPlayer(data), std::make_pair(std::string("LUCA BIANCHI"), std::string("IT")));
}

// Quitting while downloads are still under way (a slow bucket holds every one) cancels and joins
// them before the services and the log go: the game ends cleanly, with nothing logged after the end.
// The game runs as a player runs it, in a window (of SDL's dummy video driver), whose frames never
// wait for the back end.
TEST(Main, QuittingWhileDownloadsRunEndsCleanly) {
    testsupport::TempFolder dir;
    const fs::path data = dir / "data";
    fs::create_directories(data);
    testsupport::SlowServer bucket;
    const fs::path script = fs::path(KLOV_SOURCE_DIR) / "tests" / "app" / "scripts" / "quit_while_downloading.script";
    const auto run = testsupport::runCommand("env -u KLOV_DATA_DIR -u KLOV_STORE -u KLOV_GEO_ENDPOINT SDL_VIDEODRIVER=dummy "
                                             "ALSOFT_DRIVERS=null timeout 120 '" KLOV_EXE "' --data-dir " + quoted(data) +
                                             " --storage-root " + bucket.url() + " --script " + quoted(script) + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_GT(bucket.begun(), bucket.answered()) << "no download was under way at the quit";
    for (const char* sign : {"runtime error", "Sanitizer", "Segmentation", "terminate called", "services are still held"})
        EXPECT_EQ(run.output.find(sign), std::string::npos) << sign << ":\n" << run.output;
}

}  // namespace

#endif
