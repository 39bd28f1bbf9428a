#pragma once
// A small stage database written by the test itself: table Levels (id, name) and table Stages with
// the 45 column positions the game reads (0 id, 1 Level, 2 Stage, 3 start, 4 finish, 5 length,
// 6 first panorama, 7..12 panorama pairs, 13..22 bridges, 23..32 narrow bridges, 33 cones,
// 34 men at work, 35..44 curves).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

class StageFixtureDb {
public:
    explicit StageFixtureDb(const std::filesystem::path& file) {
        std::filesystem::remove(file);
        EXPECT_EQ(sqlite3_open(file.c_str(), &m_db), SQLITE_OK);
        std::string columns = "id INTEGER PRIMARY KEY, Level INTEGER, Stage INTEGER";
        for (int i = 3; i < 45; ++i) columns += ", c" + std::to_string(i);
        exec("CREATE TABLE Levels (id INTEGER PRIMARY KEY, Name TEXT, Flag TEXT)");
        exec("CREATE TABLE Stages (" + columns + ")");
    }
    ~StageFixtureDb() { sqlite3_close(m_db); }
    StageFixtureDb(const StageFixtureDb&) = delete;
    StageFixtureDb& operator=(const StageFixtureDb&) = delete;

    void exec(const std::string& sql) {
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << " in " << sql;
        sqlite3_free(err);
    }

    void level(int id, const std::string& name) {
        exec("INSERT INTO Levels (id, Name, Flag) VALUES (" + std::to_string(id) + ", '" + name + "', 'flag')");
    }

    // A stage row: position -> SQL literal ("3", "3.6", "'12'", "'Roma'"); unset positions stay NULL.
    void stage(int level, int stage, const std::map<int, std::string>& values) {
        std::string names = "Level, Stage", literals = std::to_string(level) + ", " + std::to_string(stage);
        for (auto& [pos, lit] : values) {
            if (pos < 3) continue;
            names += ", c" + std::to_string(pos);
            literals += ", " + lit;
        }
        exec("INSERT INTO Stages (" + names + ") VALUES (" + literals + ")");
    }

    // A complete, ordinary stage: towns, length, first panorama, one of each optional pair.
    static std::map<int, std::string> basic(const std::string& start, const std::string& finish, int length) {
        return {{3, "'" + start + "'"}, {4, "'" + finish + "'"}, {5, std::to_string(length)}, {6, "'hills'"}};
    }

private:
    sqlite3* m_db = nullptr;
};

}  // namespace testing_support
