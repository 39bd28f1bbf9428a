#pragma once
// Command-line flags and the settings they override (defaults in code, environment second).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Settings {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool offline = false;
    bool realtime = false;  // headless frames keep pace with the wall clock
    bool verbose = false;
    int frames = -1;
    int screenWidth = 1080;   // headless canvas
    int screenHeight = 1920;
    int windowWidth = 540;    // window mode
    int windowHeight = 960;
    std::string dataDir;
    std::string store;
    std::string storageRoot;
    std::string backend;  // a klov-server URL: its database, accounts and bucket instead of the embedded ones
    std::string script;
    std::string screenshot;
    std::string snapshot;
    std::optional<std::uint32_t> seed;
    std::string link;
    std::string linkSocket;   // where a running game takes links; empty: DATA/links.sock
    std::string linkService;  // the deep-link service's address in invite links; empty: the built-in one
    std::string invitePage;   // the page an invite link opens (its "?id=" query names the player); empty: built-in
    std::string startScene;
    std::string geoEndpoint;     // the IP-geolocation JSON endpoint; empty: no geolocation
    std::string googleClientId;  // the Google sign-in web client id; empty: the built-in one
    std::string testDrivers;  // "NAME,NAME": the driver names that read the test stage database
    long long maxDownloadMb = 64;  // the cap of one file download, in MiB
    int devRaceLevel = 0;
    int devRaceStage = 0;
    std::string devRaceDir;
    std::string ads = "normal";  // how the stand-in ads behave: normal, fail-load, fail-show, close-early, closed-before-reward
    float adSeconds = 5.f;       // how long a shown ad plays before its reward  // the development race's data folder, kept after the run (new or empty)
};

// The largest canvas or window side --size and --window accept.
constexpr int kMaxCanvasSide = 4096;
// A link socket's path is shorter than this many bytes (the size of a local socket address).
constexpr std::size_t kMaxLinkSocketPath = 108;

// Parses argv; on a bad flag returns an error text.
std::optional<std::string> parseSettings(int argc, char** argv, Settings& out);
// Checks the folders and files the settings name before anything opens them (the data folder is
// made when missing, owner-only); returns why one cannot serve.
std::optional<std::string> checkSettings(const Settings& settings);
std::string usage();

// A whole decimal int, nothing before or after it (the numbers of flags and of script commands).
bool toInt(const std::string& s, int& out);

}  // namespace app
