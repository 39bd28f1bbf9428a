#pragma once
// The game's database client pointed at a fresh, unseeded store in a temporary folder, with helpers
// to wait for the requests issued so far (and those their continuations issue).
#include <gtest/gtest.h>

#include "foundation/TempFolder.hpp"
#include "platform/backend/Database.hpp"

namespace testing_support {

class TempStore {
public:
    explicit TempStore(const TempDataFolder& folder) {
        backend::DatabaseOptions options;
        options.seed = false;
        backend::Database::configure(folder.root() / "store.sqlite", options);
    }
    ~TempStore() { backend::pumpAll(); }

    // Waits until every request issued so far, and the requests their continuations issue, have finished.
    static void settle(int rounds = 3) {
        for (int i = 0; i < rounds; ++i) {
            auto t = backend::Database::instance().root().child("x").getValueAsync();
            EXPECT_TRUE(backend::pumpUntil(t));
        }
    }
    static nlohmann::json get(const std::string& path) {
        auto t = backend::Database::instance().reference(path).getValueAsync();
        EXPECT_TRUE(backend::pumpUntil(t));
        return t.succeeded() ? t.result().value() : nlohmann::json("read failed");
    }
    static void set(const std::string& path, const nlohmann::json& value) {
        auto t = backend::Database::instance().reference(path).setValueAsync(value);
        EXPECT_TRUE(backend::pumpUntil(t));
        EXPECT_TRUE(t.succeeded()) << t.errorMessage();
    }
};

}  // namespace testing_support
