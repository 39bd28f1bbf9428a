// The generated resources folder and storage bucket hold everything the game can ask for, for
// every stage and language in the built stage databases; and the stage checker refuses bad data.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "assets/AssetNames.hpp"
#include "platform/engine/Material.hpp"
#include "platform/engine/Texture.hpp"
#include "support/Files.hpp"
#include "support/TempFolder.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Compares the names that the assets functions build, the manifest and both stage databases with
// the files on disk. The AssetsTest fixture sets the engine's resource root and reads the manifest
// before a test body runs, then empties the resource cache. Stage rows are read by column position
// into StageRow, and their names are turned into paths that must exist and decode. The
// StageChecker tests instead run a Python tool as a separate process, on valid and on deliberately
// broken input, and look at its exit status and output.
const fs::path kResources = KLOV_RESOURCE_DIR;
const fs::path kStorage = KLOV_STORAGE_DIR;
const fs::path kSource = KLOV_SOURCE_DIR;

// An empty file counts as missing, so a picture that was created but never filled is reported too.
// With the error_code overloads an absent path gives false instead of an exception.
bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && fs::file_size(p, ec) > 0;
}

// One stage row as the game reads it: by column position.
struct StageRow {
    int level = 0, stage = 0, length = 0;
    std::string from, to;
    std::vector<std::string> panoramas;  // first one, then the changes in order
    // Each name list runs parallel to its km list below: bridges[i] belongs to bridgeKm[i]. The
    // entries are optional so that a half-filled pair is kept and can be reported, not silently
    // dropped.
    std::vector<std::optional<std::string>> bridges, narrow, curves;  // names of the used pairs
    std::vector<std::optional<int>> bridgeKm, narrowKm, curveKm;
};

// Returns a copy, because SQLite's text pointer lasts only until the next step or finalize. The
// type is asked for before the value is read, since a conversion would leave the reported type
// undefined.
std::optional<std::string> textAt(sqlite3_stmt* st, int col) {
    if (sqlite3_column_type(st, col) == SQLITE_NULL) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, col)));
}
// Keeps NULL apart from 0: sqlite3_column_int alone returns 0 for both, and a missing km would
// look like a feature at km 0.
std::optional<int> intAt(sqlite3_stmt* st, int col) {
    if (sqlite3_column_type(st, col) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int(st, col);
}

// Owns one connection and closes it in the destructor. Opening read-only, without the create flag,
// makes a missing file an error instead of a new empty database.
struct StageDbFile {
    sqlite3* db = nullptr;
    explicit StageDbFile(const fs::path& p) {
        if (sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // SQLite can hand back a handle even when the open fails, and that handle must be
            // closed too. The null stored afterwards tells the caller about the failure and turns
            // the destructor's close into a no-op.
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~StageDbFile() { sqlite3_close(db); }
    // Calls fn once per result row; the statement is valid only during that call. The fatal
    // assertion leaves just this function, which is why it returns void: after a query that cannot
    // be prepared, the caller carries on without any rows.
    void each(const char* sql, const std::function<void(sqlite3_stmt*)>& fn) const {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (sqlite3_step(st) == SQLITE_ROW) fn(st);
        sqlite3_finalize(st);
    }
};

// Relies on the column order of the table, since SELECT * is read by number: 6 holds the first
// landscape, 7 to 12 its changes, 13 to 22 the bridges, 23 to 32 the narrow ones and 35 to 44 the
// curves. A column inserted in front of these would shift every value after it.
std::vector<StageRow> readStages(const StageDbFile& db) {
    std::vector<StageRow> rows;
    db.each("SELECT * FROM Stages ORDER BY Level, Stage", [&](sqlite3_stmt* st) {
        StageRow r;
        r.level = sqlite3_column_int(st, 1);
        r.stage = sqlite3_column_int(st, 2);
        r.from = textAt(st, 3).value_or("");
        r.to = textAt(st, 4).value_or("");
        r.length = sqlite3_column_int(st, 5);
        r.panoramas.push_back(textAt(st, 6).value_or(""));
        // c is the km column and c + 1 the code, giving the pairs 7/8, 9/10 and 11/12. A NULL code
        // means an unused change, so the list ends up with one to four landscapes.
        for (int c = 7; c <= 11; c += 2) {
            if (auto code = textAt(st, c + 1)) r.panoramas.push_back(*code);
        }
        auto pairs = [&](int first, auto& km, auto& names) {
            // Reads five pairs: with first = 13, c takes 13, 15, 17, 19 and 21, and the last name
            // is in column 22. A pair is skipped only when both halves are NULL; otherwise both
            // lists grow together, which keeps their indexes aligned.
            for (int c = first; c < first + 10; c += 2) {
                auto k = intAt(st, c);
                auto n = textAt(st, c + 1);
                if (k || n) {
                    km.push_back(k);
                    names.push_back(n);
                }
            }
        };
        pairs(13, r.bridgeKm, r.bridges);
        pairs(23, r.narrowKm, r.narrow);
        pairs(35, r.curveKm, r.curves);
        rows.push_back(std::move(r));
    });
    return rows;
}

// Prefers the system interpreter and falls back to whatever python3 the PATH finds.
std::string python() { return isFile("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// Runs the stage checker on a file; returns its exit status and what it printed.
std::pair<int, std::string> runChecker(const std::string& args) {
    // args is pasted into the shell line unchanged, so callers put the quotes round their paths
    // themselves.
    const std::string cmd = python() + " \"" + (kSource / "tools" / "stagedb.py").string() + "\" " + args + " 2>&1";
    auto run = testsupport::runCommand(cmd);
    return {run.status, run.output};
}

class AssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Resources::setRoot(kResources);
        // Stops before the parse, which would throw on an unopened stream and hide the real cause.
        // A fatal failure in SetUp also keeps the test body from running.
        ASSERT_TRUE(isFile(kResources / "manifest.json")) << "resources not built: " << kResources;
        std::ifstream f(kResources / "manifest.json");
        manifest = json::parse(f);
    }
    void TearDown() override { engine::Resources::clearCache(); }
    json manifest;
};

TEST_F(AssetsTest, EveryManifestEntryExists) {
    for (const char* kind : {"sprites", "materials", "skylines"}) {
        // A key missing from the manifest reads as null, which also counts as empty. Without this
        // check the loop below would pass without having looked at anything.
        ASSERT_FALSE(manifest[kind].empty()) << kind;
        for (const auto& name : manifest[kind]) {
            EXPECT_FALSE(engine::Resources::pathOf(name.get<std::string>()).empty()) << kind << ": " << name;
        }
    }
    // Sound, music and flag names carry no extension, so it is added here; storage entries are
    // used as they stand, relative to the storage folder.
    for (const auto& name : manifest["sounds"]) EXPECT_TRUE(isFile(kResources / (name.get<std::string>() + ".wav"))) << name;
    for (const auto& name : manifest["music"]) EXPECT_TRUE(isFile(kResources / (name.get<std::string>() + ".wav"))) << name;
    for (const auto& name : manifest["flags"]) EXPECT_TRUE(isFile(kResources / (name.get<std::string>() + ".png"))) << name;
    for (const auto& name : manifest["storage"]) EXPECT_TRUE(isFile(kStorage / name.get<std::string>())) << name;
}

TEST_F(AssetsTest, CarsDifficultiesHeadersAndNamedSprites) {
    const auto cars = assets::allCars();
    ASSERT_EQ(cars.size(), 15u);
    // The set drops duplicates, so 15 here as well means that no identifier is listed twice.
    EXPECT_EQ(std::set<std::string>(cars.begin(), cars.end()).size(), 15u);
    for (const auto& id : cars) {
        auto sprite = engine::Resources::loadSprite("Sprites/" + id);
        ASSERT_TRUE(sprite) << id;
        EXPECT_EQ(sprite->name, id);  // the car picture's name is the car identifier
        EXPECT_GT(sprite->texture->height(), sprite->texture->width()) << id << " is seen from above, nose up";
    }
    for (int d = 1; d <= 5; ++d) {
        EXPECT_TRUE(engine::Resources::loadSprite(assets::difficultyPicture(d))) << d;
        EXPECT_TRUE(engine::Resources::loadSprite(assets::difficultyBadge(d))) << d;
    }
    // Difficulties run from 1 to 5; the values just outside, 0 and 6, must give an empty name and
    // not a path to a picture that does not exist.
    EXPECT_TRUE(assets::difficultyPicture(0).empty());
    EXPECT_TRUE(assets::difficultyBadge(6).empty());
    for (const auto& lang : assets::languages()) {
        EXPECT_TRUE(engine::Resources::loadSprite("Sprites/CarShopHeader" + lang)) << lang;
        EXPECT_TRUE(engine::Resources::loadSprite("Sprites/MarketHeader" + lang)) << lang;
        for (int page = 1; page <= 4; ++page) {
            EXPECT_TRUE(isFile(kStorage / "Tutorial" / ("Tutorial_" + std::to_string(page) + "_" + lang + ".png"))) << lang;
        }
    }
    for (const char* name : {"Medal1st", "Medal2nd", "Medal3rd", "Cup1st", "Cup2nd", "Cup3rd", "Podium", "podiumstages",
                             "InsertCoin5", "ManAtWorkDown", "trafficconedown", "EmptyGas", "EmptyHealth", "GasCan",
                             "Fix", "Turbo", "Oil", "trafficcone", "ManAtWork", "Coin"}) {
        EXPECT_TRUE(engine::Resources::loadSprite(std::string("Sprites/") + name)) << name;
    }
}

TEST_F(AssetsTest, SoundsAre16BitPcmWav) {
    // Expects the plain 44-byte header with the format fields at fixed offsets. Multi-byte fields
    // have their low byte first: bytes 16 and 0 at offset 34 give 16 | 0 << 8 = 16 bits.
    auto check = [](const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        ASSERT_TRUE(f) << p;
        unsigned char h[44] = {};
        f.read(reinterpret_cast<char*>(h), sizeof h);
        ASSERT_EQ(f.gcount(), 44) << p;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(h), 4), "RIFF") << p;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(h + 8), 4), "WAVE") << p;
        EXPECT_EQ(h[20] | h[21] << 8, 1) << p << ": PCM";
        EXPECT_EQ(h[34] | h[35] << 8, 16) << p << ": 16 bits";
    };
    for (const auto& name : assets::soundNames()) check(assets::soundFile(name));
    check(assets::musicFile());
    EXPECT_LT(fs::file_size(assets::musicFile()), 2u * 1024 * 1024) << "the music loop stays small";
}

// The engine sounds loop while their pitch follows the speed: the end must run on into the start
// without a click, i.e. no larger jump than between any two neighbouring samples.
TEST_F(AssetsTest, EngineLoopsRepeatWithoutAClick) {
    for (const char* name : {"CarSpeed", "OpponentEngine"}) {
        std::ifstream f(assets::soundFile(name), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // More than 2000 bytes after the header means at least 1000 samples, so front() and back()
        // exist and the largest step comes from a real signal.
        ASSERT_GT(bytes.size(), 44u + 2000u) << name;
        std::vector<int> s;
        // Joins two bytes into one sample, low byte first; the i + 1 bound drops an odd last byte.
        // The uint8_t casts stop a negative char from spreading its sign into the high byte, and
        // int16_t then restores the sign of the whole: 0xFE 0xFF becomes 65534 and then -2.
        for (size_t i = 44; i + 1 < bytes.size(); i += 2)
            s.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
        int largest = 0;
        for (size_t i = 1; i < s.size(); ++i) largest = std::max(largest, std::abs(s[i] - s[i - 1]));
        // The file's own largest step is the limit, so no fixed threshold is needed. Samples 0, 5,
        // 9, 4 have a largest step of 5 and a wrap of 4, which passes.
        EXPECT_LE(std::abs(s.front() - s.back()), largest) << name;
    }
}

TEST_F(AssetsTest, FlagsForEveryCodeAnyCase) {
    std::ifstream f(kSource / "assets" / "flags" / "countries.tsv");
    std::set<std::string> codes;
    for (std::string line; std::getline(f, line);) {
        if (line.empty() || line[0] == '#') continue;
        // Without a tab, find gives npos and substr takes the whole line as the code.
        const std::string code = line.substr(0, line.find('\t'));
        codes.insert(code);
        std::string lower = code;
        // The cast is needed because tolower is undefined for negative values other than EOF,
        // which a plain char may hold.
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(assets::loadFlag(code)) << code;
        EXPECT_TRUE(assets::loadFlag(lower)) << lower;
    }
    // A code listed twice enters the set once, so a duplicate that displaces another code shows up
    // here as a lower count.
    EXPECT_EQ(codes.size(), 249u);
    for (const char* name : {"world", "it", "br", "L3", "jp", "JP", "L5", "CA", "L7", "L8", "L9", "ar"}) {
        auto sprite = assets::loadFlag(name);
        ASSERT_TRUE(sprite) << name;
        // The sprite keeps the spelling it was asked for, even though flagResource turns JP into
        // jp. One sprite shared by both spellings would fail here for one of them.
        EXPECT_EQ(sprite->name, name);
    }
    // Names that cannot be flags give none, and never reach outside the folder.
    for (const char* name : {"", "zz", "../it", "it.png", "Sprites/blue", "i t", "WORLD/"}) {
        EXPECT_FALSE(assets::loadFlag(name)) << name;
    }
    EXPECT_EQ(assets::flagResource("JP"), "jp");
    EXPECT_EQ(assets::flagResource("../jp"), "");
}

// Every stage of both databases: the materials, pictures, skylines and storage objects it names.
TEST_F(AssetsTest, EveryStageOfBothDatabasesFindsItsAssets) {
    for (const char* file : {"KLOVdb.s3db", "KLOVdbTest.s3db"}) {
        SCOPED_TRACE(file);
        StageDbFile db(kStorage / file);
        ASSERT_TRUE(db.db);
        std::vector<int> levels;
        db.each("SELECT * FROM Levels ORDER BY id", [&](sqlite3_stmt* st) {
            levels.push_back(sqlite3_column_int(st, 0));
            EXPECT_FALSE(textAt(st, 1).value_or("").empty()) << "region name of level " << levels.back();
            const std::string level = std::to_string(levels.back());
            EXPECT_TRUE(isFile(kStorage / "PresentationScene" / "ContinentCountry" / ("L" + level + ".png")));
        });
        ASSERT_EQ(levels.size(), 10u);
        const auto rows = readStages(db);
        std::map<int, int> stagesPerLevel;
        // The highest stage number stands for the number of stages, and operator[] starts a new
        // level at 0. A level 4 that ends at stage 5 then needs the six pictures L4.0.png to
        // L4.5.png.
        for (const auto& r : rows) stagesPerLevel[r.level] = std::max(stagesPerLevel[r.level], r.stage);
        for (const auto& [level, n] : stagesPerLevel) {
            EXPECT_GE(n, 5);
            EXPECT_LE(n, 8);
            const std::string l = std::to_string(level);
            for (int k = 0; k <= n; ++k) {  // the stage pictures and the level-complete map
                EXPECT_TRUE(isFile(kStorage / "PresentationScene" / "LevelMap" / ("L" + l) / ("L" + l + "." + std::to_string(k) + ".png")))
                    << level << "." << k;
            }
        }
        // Shared by the rows of one database, so a picture named by many stages is decoded and
        // reported once. Material lookups are entered with "material " in front, which keeps them
        // apart from the path entries that picture() adds.
        std::set<std::string> checked;
        auto picture = [&](const std::string& path) {
            if (!checked.insert(path).second) return;
            auto tex = engine::Resources::loadTexture(path);  // exists and decodes
            EXPECT_TRUE(tex) << path;
            // rfind limited to position 0 is a prefix test. Only pictures under the material
            // prefix must be twice as high as wide, for example 256 by 512.
            if (tex && path.rfind(std::string(assets::kMaterialPrefix), 0) == 0) {
                EXPECT_EQ(tex->height(), 2 * tex->width()) << path;
            }
        };
        for (const auto& r : rows) {
            SCOPED_TRACE("level " + std::to_string(r.level) + " stage " + std::to_string(r.stage));
            // The town becomes part of skyline and end picture paths, so it is checked before any
            // path is built from it. Being fatal, a bad name ends the whole test, and later rows
            // are not looked at.
            ASSERT_TRUE(assets::isPictureName(r.to)) << r.to;
            for (size_t i = 0; i < r.panoramas.size(); ++i) {
                picture(assets::roadMaterial(r.panoramas[i]));
                picture(assets::endMaterial(r.panoramas[i]));
                // Transitions join neighbours only: HILLS, RIVER, CITY need HILLS to RIVER and
                // RIVER to CITY. The last landscape has no successor, and a stage with a single
                // one needs no transition.
                if (i + 1 < r.panoramas.size()) picture(assets::transitionMaterial(r.panoramas[i], r.panoramas[i + 1]));
            }
            picture(assets::riverLakeMaterial());
            if (checked.insert("material " + r.panoramas[0]).second) {  // the race's own lookup finds it too
                EXPECT_TRUE(engine::loadMaterial(assets::roadMaterial(r.panoramas[0]))) << r.panoramas[0];
            }
            for (const auto& name : r.bridges) {
                // The optional is tested first, because reading an empty one is undefined. An
                // empty name here is a km whose picture is missing.
                ASSERT_TRUE(name && assets::isPictureName(*name));
                picture("Sprites/" + *name);
                // A bridge needs a second picture, named with Cover in front; the narrow ones
                // below need just one.
                picture("Sprites/Cover" + *name);
            }
            for (const auto& name : r.narrow) {
                ASSERT_TRUE(name && assets::isPictureName(*name));
                picture("Sprites/" + *name);
            }
            for (const auto& name : r.curves) {
                ASSERT_TRUE(name && assets::isPictureName(*name));
                // Curve pictures are jpg files in the storage folder, so they are decoded straight
                // from disk and bypass the resource lookup that picture() uses.
                const fs::path jpg = kStorage / "Curve" / (*name + ".jpg");
                if (checked.insert(jpg.string()).second) {
                    EXPECT_TRUE(engine::Texture::fromFile(jpg)) << jpg;
                }
            }
            // The reverse of the name checks above: readStages also keeps a pair that has a name
            // but a NULL km, and it is caught here.
            for (auto* km : {&r.bridgeKm, &r.narrowKm, &r.curveKm}) {
                for (const auto& k : *km) EXPECT_TRUE(k.has_value()) << "a picture without its km";
            }
            picture(assets::skyline(r.level, r.to));
            picture(assets::startSkyline(r.level, r.to));
            const fs::path end = kStorage / "EndStage" / ("L" + std::to_string(r.level)) / (r.to + ".jpg");
            if (checked.insert(end.string()).second) {
                EXPECT_TRUE(engine::Texture::fromFile(end)) << end;
            }
        }
    }
}

// A landscape or finish material repeats down the road: its last pixel row must run on into its
// first one like any two neighbouring rows do.
TEST_F(AssetsTest, RoadMaterialsTileVertically) {
    // Mean difference per sampled column, summed over red, green and blue. It reads every fourth
    // column, so a width of 256 gives 64 samples, the same as the divisor 256 / 4.
    auto rowDiff = [](const engine::Texture& t, int a, int b) {
        double sum = 0;
        for (int x = 0; x < t.width(); x += 4) {
            const auto p = t.pixel(x, a), q = t.pixel(x, b);
            sum += 255.0 * (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b));
        }
        return sum / (t.width() / 4);
    };
    // (difference at the wrap, largest difference between neighbouring rows inside)
    auto seam = [&](const engine::Texture& t) {
        // Measures the material against itself: a rough texture may have a larger step at the wrap
        // than a smooth one. The loop starts at 1 because row 0 has no row before it, and the step
        // from the last row back to row 0 is kept out of the maximum.
        double inside = 0;
        for (int y = 1; y < t.height(); ++y) inside = std::max(inside, rowDiff(t, y - 1, y));
        return std::pair{rowDiff(t, t.height() - 1, 0), inside};
    };
    int checked = 0;
    for (const auto& code : manifest["landscapes"]) {
        for (const auto& name : {assets::roadMaterial(code.get<std::string>()), assets::endMaterial(code.get<std::string>())}) {
            auto tex = engine::Resources::loadTexture(name);
            ASSERT_TRUE(tex) << name;
            const auto [wrap, inside] = seam(*tex);
            EXPECT_LE(wrap, inside) << name << " shows a seam where it repeats";
            ++checked;
        }
    }
    // Each landscape contributes two materials, so 20 means ten codes. The count also fails when
    // the manifest lists none and the loop has checked nothing.
    EXPECT_EQ(checked, 20);
    // The check does see a seam: a transition (one landscape below, another above) has one.
    auto cut = engine::Resources::loadTexture(assets::transitionMaterial("HILLS", "CITY"));
    ASSERT_TRUE(cut);
    const auto [wrap, inside] = seam(*cut);
    EXPECT_GT(wrap, inside);
}

TEST(StageChecker, BuiltDatabasesPass) {
    auto [rc, out] = runChecker("check-db \"" + (kStorage / "KLOVdb.s3db").string() + "\"");
    EXPECT_EQ(rc, 0) << out;
    // std::tie assigns the second result to the names bound above. The test database is checked
    // with the extra --test option.
    std::tie(rc, out) = runChecker("check-db \"" + (kStorage / "KLOVdbTest.s3db").string() + "\" --test");
    EXPECT_EQ(rc, 0) << out;
}

// Builds a source that the checker accepts, so a refusal can be put down to the one edit a case
// makes. The positions leave room for that: the last feature is at km 45 of 60, and the closest
// features, at 10 and 15 or 25 and 30, are of different kinds and 5 km apart.
json goodSource() {
    json src = {{"codes", {"CITY", "HILLS", "RIVER", "LAKE"}}, {"levels", json::array()}};
    for (int l = 1; l <= 10; ++l) {
        json stages = json::array();
        for (int s = 1; s <= 5; ++s) {
            // nlohmann turns a brace list into an object only when every entry is a pair that
            // begins with a string. The km comes first in the inner pairs, so bridges stays an
            // array of arrays: [[10, "BridgeStone"], [30, "BridgeWood"]].
            stages.push_back({{"from", "Town " + std::to_string(s)},
                              {"to", "Town " + std::to_string(s + 1)},
                              {"km", 60},
                              {"panoramas", {"HILLS", {20, "RIVER"}, {40, "CITY"}}},
                              {"bridges", {{10, "BridgeStone"}, {30, "BridgeWood"}}},
                              {"narrow", {{25, "NarrowSteel"}}},
                              {"curves", {{15, "CurveLeftHills"}, {45, "CurveRightCity"}}},
                              {"cones", 3},
                              {"men", 1}});
        }
        src["levels"].push_back({{"id", l}, {"name", "REGION " + std::to_string(l)}, {"flag", "it"}, {"stages", stages}});
    }
    return src;
}

fs::path writeTemp(const testsupport::TempFolder& dir, const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before the checker process opens it.
    std::ofstream(p) << text;
    return p;
}

TEST(StageChecker, RefusesBrokenStages) {
    struct Case {
        const char* what;
        std::function<void(json&)> breakIt;
        // Null marks the case that must pass. It shows that the unedited source is accepted.
        const char* message;
    };
    // The edits step over one limit at a time. Bridges at 10 and 14 are 4 km apart where 6 are
    // required, a curve at 58 lies in the last 3 of 60 km, and moving the first bridge to 15 puts
    // it on top of the first curve, although different kinds need 2 km between them.
    const std::vector<Case> cases = {
        {"valid data", [](json&) {}, nullptr},
        {"curve km without its picture name", [](json& s) { s["curves"][0][1] = nullptr; }, "without its picture name"},
        {"bridge picture without its km", [](json& s) { s["bridges"][1][0] = nullptr; }, "without its km"},
        {"two bridges 4 km apart", [](json& s) { s["bridges"] = {{10, "BridgeStone"}, {14, "BridgeSteel"}}; }, "less than 6 km apart"},
        {"two narrow bridges 5 km apart", [](json& s) { s["narrow"] = {{22, "NarrowWood"}, {27, "NarrowWood"}}; }, "less than 6 km apart"},
        {"two curves 2 km apart", [](json& s) { s["curves"] = {{15, "CurveLeftHills"}, {17, "CurveLeftHills"}}; }, "less than 6 km apart"},
        {"feature in the last 3 km", [](json& s) { s["curves"][1][0] = 58; }, "last 3 km"},
        {"landscape change in the last 3 km", [](json& s) { s["panoramas"][2][0] = 59; }, "last 3 km"},
        {"picture name with a slash", [](json& s) { s["bridges"][0][1] = "../Bridge"; }, "outside [A-Za-z0-9_ -]"},
        {"picture name with a quote", [](json& s) { s["narrow"][0][1] = "Narrow'Wood"; }, "outside [A-Za-z0-9_ -]"},
        {"bridge picture that is not drawn", [](json& s) { s["bridges"][0][1] = "BridgeGlass"; }, "is not one of"},
        {"curve of an unknown landscape", [](json& s) { s["curves"][0][1] = "CurveLeftMoon"; }, "CurveLeft<Code>"},
        {"town that is a path", [](json& s) { s["to"] = "../etc"; }, "town"},
        {"unknown landscape code", [](json& s) { s["panoramas"][1][1] = "MOON"; }, "unknown landscape code"},
        {"landscape changes out of order", [](json& s) { s["panoramas"] = {"HILLS", {40, "RIVER"}, {20, "CITY"}}; }, "not after"},
        {"stage too long", [](json& s) { s["km"] = 200; }, "outside 40..160"},
        {"bridge and curve at one km", [](json& s) { s["bridges"][0][0] = 15; }, "less than 2 km apart"},
    };
    testsupport::TempFolder dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json src = goodSource();
        // Indexes count from 0 and the reported numbers from 1, so levels[3] and stages[2] are
        // what the message calls level 4 stage 3. The source is built anew for each case, so edits
        // do not add up.
        c.breakIt(src["levels"][3]["stages"][2]);
        const fs::path p = writeTemp(dir, "case" + std::to_string(n++) + ".json", src.dump());
        auto [rc, out] = runChecker("check \"" + p.string() + "\"");
        if (!c.message) {
            EXPECT_EQ(rc, 0) << out;
            continue;
        }
        EXPECT_EQ(rc, 1) << out;
        EXPECT_NE(out.find("level 4 stage 3"), std::string::npos) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}

TEST(StageChecker, RefusesADatabaseWhoseStageColumnMoved) {
    testsupport::TempFolder dir;
    const fs::path p = dir / "moved.s3db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
    // Extra takes position 2, counted from 0, and pushes Stage to 3. A reader that goes by
    // position, as readStages does, would take Extra for the stage number.
    std::string cols = "id INTEGER, Level INTEGER, Extra TEXT, Stage INTEGER";
    // Adds c4 to c44, which makes 45 columns in all, enough for the highest index that readStages
    // uses, 44. The table is therefore not too narrow, and the moved column is what the message
    // must name.
    for (int i = 4; i < 45; ++i) cols += ", c" + std::to_string(i);
    const std::string sql = "CREATE TABLE Levels (id INTEGER, Name TEXT); CREATE TABLE Stages (" + cols + ");";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    auto [rc, out] = runChecker("check-db \"" + p.string() + "\"");
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("position 2"), std::string::npos) << out;
}

TEST(AssetNames, MaterialAndSkylineNames) {
    EXPECT_EQ(assets::roadMaterial("RIVER"), "Sprites/Panorami/Materials/PanoramaRoadRIVER");
    // The two codes follow each other without a separator, and their order matters: the landscape
    // being left comes first.
    EXPECT_EQ(assets::transitionMaterial("HILLS", "CITY"), "Sprites/Panorami/Materials/PanoramaRoadHILLSCITY");
    // An end material repeats its code as if the landscape changed into itself, then adds END:
    // SNOW, SNOW, END.
    EXPECT_EQ(assets::endMaterial("SNOW"), "Sprites/Panorami/Materials/PanoramaRoadSNOWSNOWEND");
    EXPECT_EQ(assets::riverLakeMaterial(), "Sprites/Panorami/Materials/PanoramaRoadRiverLake");
    EXPECT_EQ(assets::startSkyline(4, "Kyoto"), "Sprites/Skyline/L4/KyotoSTART");
    EXPECT_TRUE(assets::isPictureName("Rio de Janeiro"));
    EXPECT_TRUE(assets::isPictureName("Trois-Rivieres"));
    EXPECT_FALSE(assets::isPictureName(""));
    EXPECT_FALSE(assets::isPictureName("a/b"));
    // The bytes C3 A3 are one accented letter in UTF-8. Letters outside ASCII are refused, so town
    // names have to be written without accents, like Trois-Rivieres above.
    EXPECT_FALSE(assets::isPictureName("S\xC3\xA3o"));
}

}  // namespace
