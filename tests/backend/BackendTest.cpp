/*
 * Configures the whole backend once against a temporary directory, then checks that the database,
 * the storage and the sign-in accounts all ended up under it.
 */
#include <gtest/gtest.h>

#include "TempDir.hpp"
#include "platform/backend/Auth.hpp"
#include "platform/backend/Backend.hpp"
#include "platform/backend/Database.hpp"
#include "platform/backend/Storage.hpp"

TEST(Backend, ConfigureAllPointsEveryServiceAtItsPlace) {
    backendtest::TempDir dir;
    backend::BackendConfig config;
    config.dataDir = dir / "data";
    config.storageRoot = (dir / "bucket").string();
    config.fastPasswordHashing = true;
    ASSERT_TRUE(backend::configureAll(config));
    EXPECT_EQ(backend::Database::instance().storeFile(), dir / "data" / "store.sqlite");
    EXPECT_EQ(backend::Storage::instance().root(), (dir / "bucket").string());
    // The test has written nothing, so this "0" must already be in the newly configured store. The
    // result is read only after pumpUntil has seen the task finish.
    auto t = backend::Database::instance().root().child("UnderMaintenance").getValueAsync();
    ASSERT_TRUE(backend::pumpUntil(t));
    EXPECT_EQ(t.result().value(), "0");
    auto u = backend::Auth::instance().signInAnonymouslyAsync();
    ASSERT_TRUE(backend::pumpUntil(u));
    EXPECT_TRUE(u.succeeded()) << u.errorMessage();
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "accounts.sqlite"));
}
