// The server's PostgreSQL pool: what a refusal of the database becomes.
#include <gtest/gtest.h>

#include "server/PgPool.hpp"
#include "support/TestServer.hpp"

// A value past one of the database's own limits fails the same way every time: it is refused as bad
// input (a 4xx), never as the database being unavailable (which clients try again).
TEST(PgPool, AValuePastTheDatabasesLimitsIsRefusedAsInput) {
    KLOV_NEED_POSTGRES();
    testsupport::TestDatabase pg;
    server::PgPool pool(pg.conninfo(), 1);
    auto e = pool.run([](pqxx::connection& c) {
        pqxx::work w(c);
        w.exec("CREATE TEMP TABLE t (v text PRIMARY KEY)");
        w.exec("INSERT INTO t SELECT string_agg(md5(i::text), '') FROM generate_series(1, 400) i");  // an index entry of 12,800 bytes
        w.commit();
    });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->kind, backend::ErrorKind::InvalidInput);
    EXPECT_EQ(e->message, "the database cannot store a value this large");
    EXPECT_FALSE(pool.run([](pqxx::connection& c) { pqxx::nontransaction(c).exec("SELECT 1"); }));  // the connection serves on
}
