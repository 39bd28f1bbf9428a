/*
 * Builds a Settings from the environment and the command line, then checks it against the file
 * system. parseSettings reads the environment first and lets flags overwrite it, then validates
 * several of the merged values, so one message serves both sources. checkSettings is a separate
 * later step because it touches the disk and may create the data folder. Both return nullopt on
 * success and otherwise the text of the first problem found.
 */
#include "app/Settings.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <stdexcept>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "platform/backend/HttpClient.hpp"
#include "platform/backend/Tree.hpp"
#include "platform/services/Ads.hpp"

namespace app {

// Relies on std::from_chars, which takes no leading blanks and no plus sign and reports overflow
// as an error. A minus sign is accepted, so callers that need a positive number check the range
// themselves. Empty text fails.
bool toInt(const std::string& s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // Requires the parse to have reached the end of the text: "12x" stops at the x and is refused,
    // though out already holds 12 by then. Callers must not use out after a false.
    return ec == std::errc() && p == s.data() + s.size();
}

namespace {
// Splits at the first lower-case x: "1080x1920" gives 1080 and 1920. "1080x" fails on the empty
// second half, and "1x2x3" fails because "2x3" is not a whole number. Either side may have been
// written even when the result is false.
bool parseSize(const std::string& s, int& w, int& h) {
    auto x = s.find('x');
    return x != std::string::npos && toInt(s.substr(0, x), w) && toInt(s.substr(x + 1), h) && w > 0 && h > 0 &&
           w <= kMaxCanvasSide && h <= kMaxCanvasSide;
}
}  // namespace

// The defaults quoted here are plain text, not taken from Settings, so a changed default such as
// 1080x1920 has to be changed here as well.
std::string usage() {
    return "Usage: klov [options]\n"
           "\n"
           "  --help                 show this help and exit\n"
           "  --version              print the version and exit\n"
           "  --headless             run without a window (software rendering, null audio, simulated clock)\n"
           "  --frames N             stop after N frames\n"
           "  --realtime             with --headless: each frame waits for its time on the wall clock, so\n"
           "                         the back end answers within the game time a script waits\n"
           "  --size WxH             headless canvas size (default 1080x1920)\n"
           "  --window WxH           window size (default 540x960)\n"
           "  --data-dir DIR         persistent data folder (default $XDG_DATA_HOME/klov; env KLOV_DATA_DIR)\n"
           "  --store FILE           the embedded database file (default DATA/store.sqlite; env KLOV_STORE)\n"
           "  --storage-root DIR|URL the file storage bucket (default the build's storage/; env KLOV_STORAGE)\n"
           "  --backend URL          use a klov-server (http://host:port) instead of the embedded store and\n"
           "                         accounts; its bucket too unless --storage-root (env KLOV_BACKEND)\n"
           "  --offline              behave as if the device had no network\n"
           "  --script FILE          drive the game from a script (see README)\n"
           "  --screenshot FILE      write a PNG of the last frame on exit\n"
           "  --snapshot FILE        write the scene snapshot (every object's path, tag, flag, position, text) on exit\n"
           "  --seed N               seed of the game's random choices (default: a new one each run)\n"
           "  --link URL             deliver an incoming link at start (to the game already running on the\n"
           "                         link socket, when there is one, which then takes it)\n"
           "  --link-socket FILE     the local socket a running game takes links on (default DATA/links.sock;\n"
           "                         env KLOV_LINK_SOCKET)\n"
           "  --link-service URL     the deep-link service address of invite links (default\n"
           "                         https://klov.page.link; env KLOV_LINK_SERVICE)\n"
           "  --invite-page URL      the page an invite link opens (default https://klov.racing/invite;\n"
           "                         env KLOV_INVITE_PAGE)\n"
           "  --scene NAME           start in this scene\n"
           "  --geo-endpoint URL     the IP-geolocation JSON endpoint (default none: no country is located;\n"
           "                         env KLOV_GEO_ENDPOINT)\n"
           "  --google-client-id ID  the Google sign-in web client id (env KLOV_GOOGLE_CLIENT_ID)\n"
           "  --test-drivers A,B     driver names that use the test stage database KLOVdbTest.s3db\n"
           "                         (default KESTREL417,KESTREL562; env KLOV_TEST_DRIVERS)\n"
           "  --max-download MB      the largest file one download may write (default 64; env KLOV_MAX_DOWNLOAD_MB)\n"
           "  --dev-race LEVEL STAGE start a race at once, on a fresh temporary data folder and store\n"
           "  --dev-race-dir DIR     with --dev-race: use this new or empty folder instead, and keep it\n"
           "  --ads MODE             how the stand-in video ads behave: normal, fail-load, fail-show,\n"
           "                         close-early, closed-before-reward (default normal; env KLOV_ADS)\n"
           "  --ad-seconds S         how long a shown ad plays before its reward (default 5; 0 to 60)\n"
           "  --verbose              log debug lines\n";
}

// Values go straight into out, so after an error it is partly filled and should not be used.
// Fields that neither a variable nor a flag names keep the defaults they came with. A variable
// that is set but empty still counts as set and replaces the text with an empty one.
std::optional<std::string> parseSettings(int argc, char** argv, Settings& out) {
    if (const char* e = std::getenv("KLOV_STORE")) out.store = e;
    if (const char* e = std::getenv("KLOV_STORAGE")) out.storageRoot = e;
    if (const char* e = std::getenv("KLOV_BACKEND")) out.backend = e;
    if (const char* e = std::getenv("KLOV_TEST_DRIVERS")) out.testDrivers = e;
    // Checked on the spot, because only a number can be stored. A bad value here therefore fails
    // the run even when a valid --max-download follows, unlike KLOV_ADS, which is judged after the
    // flags had their chance to replace it.
    if (const char* e = std::getenv("KLOV_MAX_DOWNLOAD_MB")) {
        int mb = 0;
        if (!toInt(e, mb) || mb < 1 || mb > 4096) return "KLOV_MAX_DOWNLOAD_MB needs a number of MiB from 1 to 4096";
        out.maxDownloadMb = mb;
    }
    if (const char* e = std::getenv("KLOV_GEO_ENDPOINT")) out.geoEndpoint = e;
    if (const char* e = std::getenv("KLOV_GOOGLE_CLIENT_ID")) out.googleClientId = e;
    if (const char* e = std::getenv("KLOV_ADS")) out.ads = e;
    if (const char* e = std::getenv("KLOV_LINK_SOCKET")) out.linkSocket = e;
    if (const char* e = std::getenv("KLOV_LINK_SERVICE")) out.linkService = e;
    if (const char* e = std::getenv("KLOV_INVITE_PAGE")) out.invitePage = e;
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the following argument as the value and moves i past it, so the loop does not read
        // it again as a flag. It takes whatever stands there: "--store --headless" names a file
        // called --headless. At the end of the line it returns false and leaves v alone.
        auto next = [&](std::string& v) -> bool {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        // None of these flags ends the loop. A bad option after --help still returns an error, so
        // the caller sees help set only when the whole line parsed.
        if (a == "--help" || a == "-h") out.help = true;
        else if (a == "--version") out.version = true;
        else if (a == "--headless") out.headless = true;
        else if (a == "--offline") out.offline = true;
        else if (a == "--realtime") out.realtime = true;
        else if (a == "--verbose") out.verbose = true;
        else if (a == "--frames") {
            // Zero is accepted, but negative counts are not, so the default of -1 cannot be given
            // as a flag.
            if (!next(v) || !toInt(v, out.frames) || out.frames < 0) return "--frames needs a number of frames";
        } else if (a == "--size") {
            if (!next(v) || !parseSize(v, out.screenWidth, out.screenHeight))
                return fmt::format("--size needs WIDTHxHEIGHT, each from 1 to {}", kMaxCanvasSide);
        } else if (a == "--window") {
            if (!next(v) || !parseSize(v, out.windowWidth, out.windowHeight))
                return fmt::format("--window needs WIDTHxHEIGHT, each from 1 to {}", kMaxCanvasSide);
        } else if (a == "--data-dir") {
            if (!next(out.dataDir)) return "--data-dir needs a folder";
        } else if (a == "--store") {
            if (!next(out.store)) return "--store needs a file";
        } else if (a == "--storage-root") {
            if (!next(out.storageRoot)) return "--storage-root needs a folder or URL";
        } else if (a == "--backend") {
            if (!next(out.backend)) return "--backend needs a server URL";
        } else if (a == "--script") {
            if (!next(out.script)) return "--script needs a file";
        } else if (a == "--screenshot") {
            if (!next(out.screenshot)) return "--screenshot needs a file";
        } else if (a == "--snapshot") {
            if (!next(out.snapshot)) return "--snapshot needs a file";
        } else if (a == "--seed") {
            if (!next(v)) return "--seed needs a number";
            // std::stoul throws for text without digits and for values too large for unsigned
            // long. The range test throws as well, so one catch gives all these cases the same
            // message.
            try {
                std::size_t used = 0;
                const unsigned long n = std::stoul(v, &used);
                // stoul stops quietly at the first character that is not a digit, so the used
                // length is compared: "12x" uses 2 of 3 characters and is refused. The upper bound
                // keeps the cast to 32 bits from dropping bits: 4294967295 passes, 4294967296 does
                // not.
                if (used != v.size() || n > 0xFFFFFFFFul) throw std::out_of_range("seed");
                out.seed = static_cast<std::uint32_t>(n);
            } catch (const std::exception&) {
                return "--seed needs a whole number from 0 to 4294967295";
            }
        } else if (a == "--link") {
            if (!next(out.link)) return "--link needs a URL";
        } else if (a == "--link-socket") {
            // An empty path is refused because an empty linkSocket means the default place in the
            // data folder.
            if (!next(out.linkSocket) || out.linkSocket.empty()) return "--link-socket needs a file";
        } else if (a == "--link-service") {
            if (!next(out.linkService)) return "--link-service needs a URL";
        } else if (a == "--invite-page") {
            if (!next(out.invitePage)) return "--invite-page needs a URL";
        } else if (a == "--scene") {
            if (!next(out.startScene)) return "--scene needs a scene name";
        } else if (a == "--geo-endpoint") {
            if (!next(out.geoEndpoint)) return "--geo-endpoint needs a URL";
            // rfind with position 0 can match only at the start, so this is a prefix test that
            // does not search the rest of the text. An empty value fails it too.
            if (out.geoEndpoint.rfind("http://", 0) != 0 && out.geoEndpoint.rfind("https://", 0) != 0)
                return "--geo-endpoint needs an http:// or https:// URL";
        } else if (a == "--google-client-id") {
            if (!next(out.googleClientId) || out.googleClientId.empty()) return "--google-client-id needs an id";
        } else if (a == "--test-drivers") {
            if (!next(out.testDrivers)) return "--test-drivers needs NAME,NAME";
        } else if (a == "--max-download") {
            int mb = 0;
            if (!next(v) || !toInt(v, mb) || mb < 1 || mb > 4096) return "--max-download needs a number of MiB from 1 to 4096";
            out.maxDownloadMb = mb;
        } else if (a == "--ads") {
            if (!next(out.ads)) return "--ads needs a mode";
        } else if (a == "--ad-seconds") {
            // Parsed into a local int because the setting is a float and toInt reads whole numbers
            // only. Both ends count: 0 and 60 are accepted.
            int s = 0;
            if (!next(v) || !toInt(v, s) || s < 0 || s > 60) return "--ad-seconds needs a whole number of seconds from 0 to 60";
            out.adSeconds = static_cast<float>(s);
        } else if (a == "--dev-race-dir") {
            if (!next(out.devRaceDir)) return "--dev-race-dir needs a folder";
        } else if (a == "--dev-race") {
            std::string l, s;
            // Consumes two arguments: "--dev-race 3 2" sets level 3 and stage 2. Both must be at
            // least 1, which keeps the default 0 distinct from any value the flag can set.
            if (!next(l) || !next(s) || !toInt(l, out.devRaceLevel) || !toInt(s, out.devRaceStage) ||
                out.devRaceLevel < 1 || out.devRaceStage < 1)
                return "--dev-race needs a level and a stage, both from 1";
        } else {
            // Bare words end up here as well, since the program takes no positional arguments.
            return "unknown option '" + backend::printable(a) + "' (see --help)";
        }
    }
    // Runs after the loop so that it sees the final value from either source: a bad KLOV_ADS is
    // harmless when --ads replaces it with a valid mode.
    if (!services::parseAdBehaviour(out.ads))
        return "--ads needs normal, fail-load, fail-show, close-early or closed-before-reward (also in KLOV_ADS)";
    // Besides the scheme it refuses any character that would start a query or fragment, add a
    // parameter or break the address in a message. The invite page gets its own "?id=" query, so
    // an address that already ends in "?id=7" must not pass.
    auto isWebAddress = [](const std::string& u) {
        return (u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0) &&
               u.find_first_of(" ?#&\t\r\n") == std::string::npos;
    };
    // An empty backend means the embedded store, so there is nothing to check.
    if (!out.backend.empty() && !backend::isServerUrl(out.backend))
        return "--backend needs an http:// or https:// URL with a host (also in KLOV_BACKEND)";
    // The bucket is a folder or a server; anything else written like an address is neither.
    if (out.storageRoot.find("://") != std::string::npos && !backend::isServerUrl(out.storageRoot))
        return "--storage-root needs a folder or an http:// or https:// URL with a host (also in KLOV_STORAGE)";
    // Both go into the invite text the player shares: a plain address, no query of their own.
    if (!out.linkService.empty() && !isWebAddress(out.linkService))
        return "--link-service needs an http:// or https:// address without blanks, '?', '#' or '&'";
    if (!out.invitePage.empty() && !isWebAddress(out.invitePage))
        return "--invite-page needs an http:// or https:// address without blanks, '?', '#' or '&'";
    return std::nullopt;
}

// Empty settings are skipped, since they stand for defaults chosen elsewhere. Only the data folder
// is created here; the other paths are just looked at.
std::optional<std::string> checkSettings(const Settings& settings) {
    namespace fs = std::filesystem;
    // Passing an error_code selects the overloads that do not throw. A failed query then simply
    // reads as false, and only the result of create_directories is read from ec.
    std::error_code ec;
    auto shown = [](const std::string& path) { return backend::printable(path); };
    if (!settings.dataDir.empty()) {
        const fs::path dir = settings.dataDir;
        if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) return fmt::format("--data-dir {}: it is not a folder", shown(dir));
        if (!fs::exists(dir, ec)) {
            // Creates missing parents too, but the owner-only mode below is applied to the last
            // folder alone. A folder that existed before keeps the mode it had.
            fs::create_directories(dir, ec);
            if (ec) return fmt::format("--data-dir {}: cannot create it ({})", shown(dir), ec.message());
            fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
        }
        // Asks the system rather than reading mode bits, so a read-only mount is noticed too.
        // Creating files in a folder needs both write and search permission, hence W_OK and X_OK
        // together.
        if (::access(dir.c_str(), W_OK | X_OK) != 0) return fmt::format("--data-dir {}: the folder is not writable", shown(dir));
    }
    // A missing store file is no error here; only a folder in its place is refused.
    if (!settings.store.empty() && fs::is_directory(settings.store, ec))
        return fmt::format("--store {}: it is a folder", shown(settings.store));
    if (!settings.linkSocket.empty()) {
        const fs::path socket = settings.linkSocket;
        // A local socket's path is short (the system's limit is about a hundred bytes).
        if (settings.linkSocket.size() >= kMaxLinkSocketPath)
            return fmt::format("--link-socket {}: the path is longer than {} bytes", shown(socket), kMaxLinkSocketPath - 1);
        // A bare name such as links.sock has an empty parent path, which is_directory would
        // reject, so the current folder stands in for it.
        const fs::path folder = socket.has_parent_path() ? socket.parent_path() : fs::path(".");
        if (!fs::is_directory(folder, ec)) return fmt::format("--link-socket {}: its folder does not exist", shown(socket));
        if (fs::is_directory(socket, ec)) return fmt::format("--link-socket {}: it is a folder", shown(socket));
    }
    if (!settings.script.empty()) {
        // The first test turns away missing files, folders and pipes; access then checks that this
        // user may read the file.
        if (!fs::is_regular_file(settings.script, ec) || ::access(settings.script.c_str(), R_OK) != 0)
            return fmt::format("--script {}: not a readable file", shown(settings.script));
    }
    return std::nullopt;
}

}  // namespace app
