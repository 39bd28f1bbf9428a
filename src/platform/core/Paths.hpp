#pragma once
// Where the game's files are: the persistent data folder and the folders the build generates, and
// the build's version. The engine and the back end both read these.
#include <filesystem>
#include <string>

namespace core {

class Paths {
public:
    // $KLOV_DATA_DIR, else $XDG_DATA_HOME/klov, else ~/.local/share/klov.
    static std::filesystem::path defaultDataFolder();
    // The data folder of this run (created on first use); --data-dir sets it before anything reads it.
    static std::filesystem::path dataFolder();
    static void setDataFolder(std::filesystem::path folder);

    static std::string version();               // the build's version ("1.0.0")
    static std::filesystem::path resources();   // generated art, sounds, music
    static std::filesystem::path storage();     // the generated storage bucket
    static std::filesystem::path fontFile();    // the text font
    static std::filesystem::path sourceTree();  // the checkout the build came from (seed, stage source)
};

}  // namespace core
