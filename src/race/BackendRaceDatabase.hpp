#pragma once
// The race's database door over the game's tree database (the embedded store or a remote one).
#include "platform/backend/Database.hpp"
#include "race/RaceDatabase.hpp"

namespace race {

class BackendRaceDatabase : public RaceDatabase {
public:
    BackendRaceDatabase() = default;
    explicit BackendRaceDatabase(backend::Database db) : m_db(std::move(db)), m_own(true) {}

    void read(const RaceQuery& query, core::Lifetime owner, Answer answer) override;
    void write(const std::string& path, const nlohmann::json& value) override;

private:
    backend::Database& db() { return m_own ? m_db : backend::Database::instance(); }
    backend::Database m_db;
    bool m_own = false;
};

}  // namespace race
