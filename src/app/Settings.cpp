#include "app/Settings.hpp"

#include <charconv>
#include <cstdlib>

namespace app {

namespace {
bool toInt(const std::string& s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

bool parseSize(const std::string& s, int& w, int& h) {
    auto x = s.find('x');
    return x != std::string::npos && toInt(s.substr(0, x), w) && toInt(s.substr(x + 1), h) && w > 0 && h > 0;
}
}  // namespace

std::string usage() {
    return "Usage: klov [options]\n"
           "\n"
           "  --help                 show this help and exit\n"
           "  --version              print the version and exit\n"
           "  --headless             run without a window (software rendering, null audio, simulated clock)\n"
           "  --frames N             stop after N frames\n"
           "  --size WxH             headless canvas size (default 1080x1920)\n"
           "  --window WxH           window size (default 540x960)\n"
           "  --data-dir DIR         persistent data folder (default $XDG_DATA_HOME/klov; env KLOV_DATA_DIR)\n"
           "  --store FILE           the embedded database file (default DATA/store.sqlite; env KLOV_STORE)\n"
           "  --storage-root DIR|URL the file storage bucket (default the build's storage/; env KLOV_STORAGE)\n"
           "  --offline              behave as if the device had no network\n"
           "  --script FILE          drive the game from a script (see README)\n"
           "  --screenshot FILE      write a PNG of the last frame on exit\n"
           "  --link URL             deliver an incoming link at start\n"
           "  --scene NAME           start in this scene\n"
           "  --geo-endpoint URL     the IP-geolocation JSON endpoint (default none: no country is located;\n"
           "                         env KLOV_GEO_ENDPOINT)\n"
           "  --google-client-id ID  the Google sign-in web client id (env KLOV_GOOGLE_CLIENT_ID)\n"
           "  --test-drivers A,B     driver names that use the test stage database KLOVdbTest.s3db\n"
           "                         (default KESTREL417,KESTREL562; env KLOV_TEST_DRIVERS)\n"
           "  --dev-race LEVEL STAGE start a race at once, on a fresh temporary data folder and store\n"
           "  --verbose              log debug lines\n";
}

std::optional<std::string> parseSettings(int argc, char** argv, Settings& out) {
    if (const char* e = std::getenv("KLOV_STORE")) out.store = e;
    if (const char* e = std::getenv("KLOV_STORAGE")) out.storageRoot = e;
    if (const char* e = std::getenv("KLOV_TEST_DRIVERS")) out.testDrivers = e;
    if (const char* e = std::getenv("KLOV_GEO_ENDPOINT")) out.geoEndpoint = e;
    if (const char* e = std::getenv("KLOV_GOOGLE_CLIENT_ID")) out.googleClientId = e;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&](std::string& v) -> bool {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") out.help = true;
        else if (a == "--version") out.version = true;
        else if (a == "--headless") out.headless = true;
        else if (a == "--offline") out.offline = true;
        else if (a == "--verbose") out.verbose = true;
        else if (a == "--frames") {
            if (!next(v) || !toInt(v, out.frames) || out.frames < 0) return "--frames needs a number of frames";
        } else if (a == "--size") {
            if (!next(v) || !parseSize(v, out.screenWidth, out.screenHeight)) return "--size needs WIDTHxHEIGHT";
        } else if (a == "--window") {
            if (!next(v) || !parseSize(v, out.windowWidth, out.windowHeight)) return "--window needs WIDTHxHEIGHT";
        } else if (a == "--data-dir") {
            if (!next(out.dataDir)) return "--data-dir needs a folder";
        } else if (a == "--store") {
            if (!next(out.store)) return "--store needs a file";
        } else if (a == "--storage-root") {
            if (!next(out.storageRoot)) return "--storage-root needs a folder or URL";
        } else if (a == "--script") {
            if (!next(out.script)) return "--script needs a file";
        } else if (a == "--screenshot") {
            if (!next(out.screenshot)) return "--screenshot needs a file";
        } else if (a == "--link") {
            if (!next(out.link)) return "--link needs a URL";
        } else if (a == "--scene") {
            if (!next(out.startScene)) return "--scene needs a scene name";
        } else if (a == "--geo-endpoint") {
            if (!next(out.geoEndpoint)) return "--geo-endpoint needs a URL";
            if (out.geoEndpoint.rfind("http://", 0) != 0 && out.geoEndpoint.rfind("https://", 0) != 0)
                return "--geo-endpoint needs an http:// or https:// URL";
        } else if (a == "--google-client-id") {
            if (!next(out.googleClientId) || out.googleClientId.empty()) return "--google-client-id needs an id";
        } else if (a == "--test-drivers") {
            if (!next(out.testDrivers)) return "--test-drivers needs NAME,NAME";
        } else if (a == "--dev-race") {
            std::string l, s;
            if (!next(l) || !next(s) || !toInt(l, out.devRaceLevel) || !toInt(s, out.devRaceStage) ||
                out.devRaceLevel < 1 || out.devRaceStage < 1)
                return "--dev-race needs a level and a stage, both from 1";
        } else {
            return "unknown option '" + a + "' (see --help)";
        }
    }
    return std::nullopt;
}

}  // namespace app
