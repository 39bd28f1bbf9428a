#include <gtest/gtest.h>

#include "platform/backend/Auth.hpp"
#include "platform/backend/Backend.hpp"
#include "platform/backend/Database.hpp"
#include "platform/backend/Storage.hpp"
#include "support/TempFolder.hpp"

TEST(Backend, OpenServicesPointsEveryServiceAtItsPlace) {
    testsupport::TempFolder dir;
    backend::BackendConfig config;
    config.dataDir = dir / "data";
    config.storageRoot = (dir / "bucket").string();
    config.fastPasswordHashing = true;
    config.offline = true;
    auto opened = backend::openServices(config);
    ASSERT_TRUE(opened.ok);
    const auto& services = *opened.services;
    EXPECT_EQ(services.database->location(), (dir / "data" / "store.sqlite").string());
    EXPECT_EQ(services.storage->root(), (dir / "bucket").string());
    EXPECT_FALSE(services.reachability->internetReachable());
    auto t = services.database->root().child("UnderMaintenance").getValueAsync();
    ASSERT_TRUE(backend::pumpUntil(t));
    EXPECT_EQ(t.result().value(), "0");
    auto u = services.auth->signInAnonymouslyAsync();
    ASSERT_TRUE(backend::pumpUntil(u));
    EXPECT_TRUE(u.succeeded()) << u.errorMessage();
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "accounts.sqlite"));
    // A data folder the back end makes is the player's alone, whoever opened the services.
    EXPECT_EQ(std::filesystem::status(dir / "data").permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    // Offline, the storage faults with a network error (the downloads treat it as a lost connection).
    auto d = services.storage->getFileAsync("KLOVdb.s3db", dir / "x");
    ASSERT_TRUE(backend::pumpUntil(d));
    EXPECT_EQ(d.errorKind(), backend::ErrorKind::Network);
}
