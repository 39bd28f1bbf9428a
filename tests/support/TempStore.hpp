#pragma once
// The game's database client pointed at a fresh, unseeded store in a temporary folder, with helpers
// to read, write and wait for the requests issued so far (and those their continuations issue).
#include <gtest/gtest.h>

#include <string>

#include "platform/backend/Database.hpp"
#include "support/Tasks.hpp"
#include "support/TempFolder.hpp"

namespace testsupport {

class TempStore {
public:
    explicit TempStore(const TempDataFolder& folder) {
        backend::Database::configure(folder.root() / "store.sqlite", backend::DatabaseOptions::withoutSeed());
    }
    ~TempStore() { backend::pumpAll(); }
    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;

    // Waits until every request issued so far, and the requests their continuations issue, have finished.
    static void settle(int rounds = 3) {
        for (int i = 0; i < rounds; ++i) finished(backend::Database::instance().root().child("x").getValueAsync());
    }
    static nlohmann::json get(const std::string& path) {
        auto t = finished(backend::Database::instance().reference(path).getValueAsync());
        return t.succeeded() ? t.result().value() : nlohmann::json("read failed");
    }
    static void set(const std::string& path, const nlohmann::json& value) {
        write(backend::Database::instance().reference(path), value);
    }
};

}  // namespace testsupport
